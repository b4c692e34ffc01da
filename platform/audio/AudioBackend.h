#pragma once
// The machine's sound devices as the console uses them: the input and output device lists (the
// connection dialog's names; the settings "NumWavIn" and "NumWavOut" index them), whether an
// output device exists, a sound played to its end or looped, and a tone. "No device" is an
// ordinary state: the lists are empty, a play returns false at once and a tone is silent but
// takes its time, as a ring of tones must.
// Two implementations: PortAudioBackend (the machine's) and FakeAudioBackend (tests).
// Play and Tone block the calling thread until the sound ends; every call may come from any
// thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/Wave.h"

namespace vexo {

// The voice link's streams: 8000 Hz, mono, 16-bit signed, in blocks of 960 samples (120 ms).
inline constexpr int kVoiceRate = 8000;
inline constexpr std::size_t kVoiceBlockSamples = 960;

// Why a voice stream did not open: no device at all, the device refused to be used (taken, or
// forbidden), or the library failed with a code.
struct StreamError {
  enum class Kind { kNone, kNoDevice, kRefused, kFailed };
  Kind kind = Kind::kNone;
  int code = 0;
  std::wstring text;  // the library's, for kFailed
};

// A running capture: closing (destroying) it stops the blocks and waits until no callback runs.
class ICaptureStream {
 public:
  virtual ~ICaptureStream() = default;
};

// A running playback: Write blocks until the samples have been taken by the device.
class IPlaybackStream {
 public:
  virtual ~IPlaybackStream() = default;
  // False when the device failed.
  virtual bool Write(std::span<const std::int16_t> samples) = 0;
};

class IAudioBackend {
 public:
  using CaptureBlock = std::function<void(std::span<const std::int16_t> block)>;

  virtual ~IAudioBackend() = default;
  // In the machine's fixed order.
  virtual std::vector<std::wstring> InputNames() = 0;
  virtual std::vector<std::wstring> OutputNames() = 0;
  virtual bool HasOutput() = 0;
  // Plays the sound to its end on the output of the index (-1 or past the end: the default
  // device); false when it could not play (no device, or the device refused the format).
  virtual bool Play(const WaveSound& sound, int output = -1) = 0;
  // Starts the sound over and over without waiting, in place of a loop already playing.
  virtual bool PlayLoop(const WaveSound& sound, int output = -1) = 0;
  virtual void StopLoop() = 0;
  // A sine of the frequency (Hz) for the time on the default output, waiting until it ends.
  virtual void Tone(int frequency, std::chrono::milliseconds duration) = 0;

  // Starts recording from the input of the index (-1 or past the end: the default); each
  // 960-sample block goes to onBlock on the backend's capture thread. Nothing, with the reason,
  // when it could not start.
  virtual std::unique_ptr<ICaptureStream> OpenCapture(int input, CaptureBlock onBlock, StreamError* error) {
    (void)input;
    (void)onBlock;
    if (error) *error = {StreamError::Kind::kNoDevice, 0, {}};
    return nullptr;
  }
  // Opens the output of the index for blocking writes of voice samples.
  virtual std::unique_ptr<IPlaybackStream> OpenPlayback(int output, StreamError* error) {
    (void)output;
    if (error) *error = {StreamError::Kind::kNoDevice, 0, {}};
    return nullptr;
  }
};

// The device a settings index picks in a list of `count`: the index when it is in the list, else
// -1, the default device.
constexpr int PickDevice(int index, std::size_t count) {
  return index >= 0 && static_cast<std::size_t>(index) < count ? index : -1;
}

}  // namespace vexo
