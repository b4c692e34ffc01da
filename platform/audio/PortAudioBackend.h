#pragma once
// The machine's sound devices through PortAudio (ALSA on Debian). The device lists are those of
// the default host interface, in PortAudio's order, taken when the backend is made; a device
// plugged in later is seen by the next backend. Without a sound card the lists are empty, plays
// return false at once and tones are silent: a PC has no speaker beep to fall back on. A loop
// plays on PortAudio's own callback thread. The library's chatter on standard error (ALSA and
// JACK probing for devices that are not there) is kept off the console's output.
#include <memory>
#include <mutex>

#include "platform/audio/AudioBackend.h"

namespace vexo {

class PortAudioBackend final : public IAudioBackend {
 public:
  PortAudioBackend();
  ~PortAudioBackend() override;
  PortAudioBackend(const PortAudioBackend&) = delete;
  PortAudioBackend& operator=(const PortAudioBackend&) = delete;

  std::vector<std::wstring> InputNames() override;
  std::vector<std::wstring> OutputNames() override;
  bool HasOutput() override;
  bool Play(const WaveSound& sound, int output) override;
  bool PlayLoop(const WaveSound& sound, int output) override;
  void StopLoop() override;
  void Tone(int frequency, std::chrono::milliseconds duration) override;
  // Capture runs on PortAudio's callback thread in 960-sample blocks; playback is a blocking
  // stream.
  std::unique_ptr<ICaptureStream> OpenCapture(int input, CaptureBlock onBlock, StreamError* error) override;
  std::unique_ptr<IPlaybackStream> OpenPlayback(int output, StreamError* error) override;

  // Whether PortAudio started at all (false leaves a backend without devices).
  bool Initialised() const { return m_initialised; }

 private:
  struct Device {
    int index;
    std::wstring name;
  };
  struct Loop;
  class Capture;
  class Playback;
  int InputDevice(int input) const;
  // PortAudio's device for the index in the output list; negative when there is none.
  int OutputDevice(int output) const;
  // The sine played on the default output.
  void PlayTone(int frequency, std::chrono::milliseconds duration);

  bool m_initialised = false;
  std::vector<Device> m_inputs;
  std::vector<Device> m_outputs;
  int m_defaultOutput = -1;
  int m_defaultInput = -1;
  std::mutex m_streams;  // PortAudio opens and closes one stream at a time
  std::unique_ptr<Loop> m_loop;
};

}  // namespace vexo
