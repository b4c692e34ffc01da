#pragma once
// A WAVE file written as a stream of voice samples (PCM, mono, 8000 Hz, 16 bits). The samples go
// to a temporary file beside the target; Close writes the two chunk sizes, flushes the file to
// disk and renames it into place, so a crash mid-stream leaves no file whose header lies about
// its length. Open and Close name the step that failed (0: none). One thread at a time.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

namespace vexo {

class WaveStreamWriter {
 public:
  // Steps of Open.
  static constexpr int kCreate = 1;     // the temporary file
  static constexpr int kRiff = 2;       // "RIFF" .. "WAVE"
  static constexpr int kFmtChunk = 3;   // "fmt " and its size
  static constexpr int kFmtBytes = 4;   // the 16 format bytes
  static constexpr int kDataChunk = 6;  // "data" and its size
  // Steps of Close.
  static constexpr int kFlush = 1;  // the buffered samples
  static constexpr int kDataSize = 2;
  static constexpr int kRiffSize = 3;
  static constexpr int kSync = 4;    // to disk
  static constexpr int kRename = 5;  // into place

  WaveStreamWriter() = default;
  ~WaveStreamWriter();  // an open stream is abandoned: the temporary goes, the target is untouched
  WaveStreamWriter(const WaveStreamWriter&) = delete;
  WaveStreamWriter& operator=(const WaveStreamWriter&) = delete;

  // Starts the file with an empty "data" chunk; on failure nothing is left on disk.
  int Open(const std::filesystem::path& path);
  bool IsOpen() const { return m_file != nullptr; }
  // False when the bytes could not be written (the stream stays open; Close reports it).
  bool Append(std::span<const std::int16_t> samples);
  // Finishes the file; goes through every step and returns the first that failed. Nothing when
  // not open.
  int Close();
  std::uint32_t DataBytes() const { return m_dataBytes; }

 private:
  void Abandon();

  std::FILE* m_file = nullptr;
  std::filesystem::path m_target;
  std::filesystem::path m_temp;
  std::uint32_t m_dataBytes = 0;
  bool m_failed = false;
};

}  // namespace vexo
