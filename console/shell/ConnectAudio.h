#pragma once
// The connection and reconnect dialogs' sound card over the machine's sound devices: the device
// lists in the backend's order and the reconnect ring, one of the program's built-in sounds played
// in a loop until StopSound, and the voice path's two self-tests. GUI thread.
#include "console/shell/ConnectPorts.h"
#include "platform/audio/AudioBackend.h"

namespace vexo {

class ConnectAudio final : public IConnectAudio {
 public:
  // The backend and the tests must outlive this.
  ConnectAudio(IAudioBackend& backend, ISoundTest& soft, ISoundTest& hard)
      : m_backend(backend), m_softTest(soft), m_hardTest(hard) {}
  ~ConnectAudio() override { StopSound(); }

  std::vector<std::wstring> WaveInNames() const override { return m_backend.InputNames(); }
  std::vector<std::wstring> WaveOutNames() const override { return m_backend.OutputNames(); }
  ISoundTest& SoftTest() override { return m_softTest; }
  ISoundTest& HardTest() override { return m_hardTest; }
  // Nothing without an output device or for a number the program has no sound of.
  void PlayLoop(int resource) override;
  void StopSound() override { m_backend.StopLoop(); }

 private:
  IAudioBackend& m_backend;
  ISoundTest& m_softTest;
  ISoundTest& m_hardTest;
};

}  // namespace vexo
