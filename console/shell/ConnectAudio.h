#pragma once
// The connection and reconnect dialogs' sound card over the machine's sound devices: the device
// lists in the backend's order and the reconnect ring, one of the program's built-in sounds played
// in a loop until StopSound. The intercom self-tests are not built yet and stay silent. GUI
// thread.
#include "console/shell/ConnectPorts.h"
#include "platform/audio/AudioBackend.h"

namespace vexo {

class ConnectAudio final : public IConnectAudio {
 public:
  // The backend must outlive this.
  explicit ConnectAudio(IAudioBackend& backend) : m_backend(backend) {}
  ~ConnectAudio() override { StopSound(); }

  std::vector<std::wstring> WaveInNames() const override { return m_backend.InputNames(); }
  std::vector<std::wstring> WaveOutNames() const override { return m_backend.OutputNames(); }
  ISoundTest& SoftTest() override { return m_soft; }
  ISoundTest& HardTest() override { return m_hard; }
  // Nothing without an output device or for a number the program has no sound of.
  void PlayLoop(int resource) override;
  void StopSound() override { m_backend.StopLoop(); }

 private:
  IAudioBackend& m_backend;
  NullSoundTest m_soft;
  NullSoundTest m_hard;
};

}  // namespace vexo
