#pragma once
// A conversation the dispatch server kept, streamed back as voice payloads of 97 bytes and ended
// by one of any other length: PlayWav plays it on the sound card, SaveWav writes it into a WAVE
// file. Each drains a queue of its own on a thread of its own, so the remote link's receive
// thread only queues (PutFrame, any thread); Start and Stop belong to the GUI thread. A stream
// that ends by itself stops its player or recorder, which frees the device or finishes the file;
// Stop after that does nothing. The progress counts are read by the player dialog.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "common/link/lu/PackQueue.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/WaveWriter.h"
#include "platform/codec/G723Codec.h"
#include "platform/sync/Event.h"

namespace vexo {

// The packets both queue: a payload, the end of the stream, and the wake that Stop puts.
struct RecordedPacket {
  static constexpr std::int32_t kVoice = 124;
  static constexpr std::int32_t kEnd = 125;
  static constexpr std::size_t kEndByte = 123;
  static constexpr std::uint8_t kEndMark = 254;
  static CPackQueue::Packet Voice(std::span<const std::uint8_t> payload);
  static CPackQueue::Packet End();
  static CPackQueue::Packet Wake() { return Voice({}); }
  static bool IsEnd(const CPackQueue::Packet& packet);
};

// The 1920 bytes of PCM a payload stands for: its speech frames decoded, every other frame the
// near-silent block.
std::array<std::int16_t, kVoiceBlockSamples> DecodePayload(G723Codec& codec,
                                                           std::span<const std::uint8_t> payload);

class PlayWav {
 public:
  // Blocks of 1920 bytes the device holds ahead of what sounds.
  static constexpr int kBlocks = 6;
  static constexpr const char* kThreadName = "PlayWav::OutWav";

  // The output device index (-1 the default) is read at each start.
  PlayWav(IAudioBackend& audio, std::function<int()> output);
  ~PlayWav();
  PlayWav(const PlayWav&) = delete;
  PlayWav& operator=(const PlayWav&) = delete;

  // Stops first when running; ErrorXML when the sound card cannot be opened.
  void Start();
  // 97 bytes: a payload to play; any other length ends the stream. Always true.
  bool PutFrame(std::span<const std::uint8_t> data);
  void Stop();
  bool Running() const { return m_running.load(); }
  // Blocks the device has taken since the start.
  std::uint32_t Blocks() const { return m_blocks.load(); }
  // Waits (bounded) until the thread of the last start has left; false when the bound ran out.
  bool WaitEnded(std::chrono::milliseconds bound) { return m_ended.Wait(bound); }

 private:
  void OutWav();
  void Release();

  IAudioBackend& m_audio;
  std::function<int()> m_output;
  std::atomic<bool> m_running{false};
  std::atomic<std::uint32_t> m_blocks{0};
  CPackQueue m_queue;
  G723Codec m_codec;  // the thread's, reset before it starts
  std::mutex m_deviceLock;
  std::unique_ptr<IPlaybackStream> m_device;
  Event m_ended{Event::Mode::Manual, true};
  std::thread m_thread;
};

class SaveWav {
 public:
  static constexpr const char* kThreadName = "SaveWav::OutWav";
  // The main log's line for a failing close step.
  using Log = std::function<void(const std::wstring& line)>;

  explicit SaveWav(Log log);
  ~SaveWav();
  SaveWav(const SaveWav&) = delete;
  SaveWav& operator=(const SaveWav&) = delete;

  // Starts a new file at the path (replaced only when the stream is finished); ErrorXML
  // "SaveWav::Start: rc=%d" with the failing step.
  void Start(const std::filesystem::path& path);
  bool PutFrame(std::span<const std::uint8_t> data);
  // Finishes the file (sizes written, renamed into place) and waits for the thread.
  void Stop();
  // The file is open.
  bool Running() const { return m_open.load(); }
  // Payloads taken since the start.
  std::uint32_t Packets() const { return m_packets.load(); }
  bool WaitEnded(std::chrono::milliseconds bound) { return m_ended.Wait(bound); }

 private:
  void OutWav();
  void CloseFile();

  Log m_log;
  std::atomic<bool> m_open{false};
  std::atomic<std::uint32_t> m_packets{0};
  CPackQueue m_queue;
  G723Codec m_codec;
  std::mutex m_fileLock;
  WaveStreamWriter m_file;
  Event m_ended{Event::Mode::Manual, true};
  std::thread m_thread;
};

}  // namespace vexo
