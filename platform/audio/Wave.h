#pragma once
// WAVE files (RIFF, PCM): the sound of a file or of a built-in resource as its format and its
// samples. The reader trusts nothing in the file: every chunk's length is checked against what
// the file holds, and a file that is cut short, lies about a length, is not PCM or has a format
// the sound card cannot take (other than 8 or 16 bit, mono or stereo) is refused with its reason;
// nothing is read past the bytes given. Plain values; any thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vexo {

struct WaveSound {
  std::uint16_t channels = 1;         // 1 or 2
  std::uint32_t rate = 22050;         // frames per second
  std::uint16_t bits = 16;            // 8 (unsigned) or 16 (signed, little-endian)
  std::vector<std::uint8_t> samples;  // whole frames only

  std::size_t FrameBytes() const { return std::size_t(channels) * (bits / 8); }
  std::size_t Frames() const { return FrameBytes() ? samples.size() / FrameBytes() : 0; }
  // How long it plays, to the millisecond.
  std::chrono::milliseconds Duration() const {
    return std::chrono::milliseconds(rate ? Frames() * 1000 / rate : 0);
  }
  bool operator==(const WaveSound&) const = default;
};

enum class WaveError {
  kNone,
  kUnreadable,  // the file could not be read, or is too large to be a sound
  kNotRiff,     // no "RIFF" ... "WAVE" header
  kCutShort,    // a chunk's length runs past the end of the file
  kNoFormat,    // no "fmt " chunk before the samples, or one too short
  kNotPcm,      // compressed or otherwise not plain PCM
  kBadFormat,   // channels, bits, rate or block size that no device plays
  kNoData,      // no "data" chunk
};

// A short English text for the log.
std::wstring_view WaveErrorText(WaveError error);

// The sound in the bytes of a WAVE file; nothing, with the reason in *error when given.
std::optional<WaveSound> ReadWave(std::span<const std::uint8_t> file, WaveError* error = nullptr);
// The same for a file on disk (at most kMaxWaveFile bytes).
std::optional<WaveSound> ReadWaveFile(const std::filesystem::path& path, WaveError* error = nullptr);
inline constexpr std::size_t kMaxWaveFile = 64u << 20;

}  // namespace vexo
