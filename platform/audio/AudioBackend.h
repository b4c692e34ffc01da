#pragma once
// The machine's sound devices as the console uses them: the input and output device lists (the
// connection dialog's names; the settings "NumWavIn" and "NumWavOut" index them), whether an
// output device exists, a sound played to its end or looped, and a tone. "No device" is an
// ordinary state: the lists are empty, a play returns false at once and a tone is silent.
// Two implementations: PortAudioBackend (the machine's) and FakeAudioBackend (tests).
// Play and Tone block the calling thread until the sound ends; every call may come from any
// thread.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/audio/Wave.h"

namespace vexo {

class IAudioBackend {
 public:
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
};

// The device a settings index picks in a list of `count`: the index when it is in the list, else
// -1, the default device.
constexpr int PickDevice(int index, std::size_t count) {
  return index >= 0 && static_cast<std::size_t>(index) < count ? index : -1;
}

}  // namespace vexo
