#pragma once
// A machine without sound for the tests: no devices; a self-test runs from Start until Stop; the
// ring is silent.
#include "console/shell/ConnectPorts.h"

namespace vexo {

// A machine without sound: no devices; a test runs from Start until Stop; the ring is silent.
class NullSoundTest final : public ISoundTest {
 public:
  void Start(int, int, const std::wstring&) override { m_running = true; }
  void SwitchToPlayback() override {}
  void Feed(std::span<const std::uint8_t>) override {}
  void Stop() override { m_running = false; }
  bool IsRunning() const override { return m_running; }

 private:
  bool m_running = false;
};

class NullConnectAudio final : public IConnectAudio {
 public:
  std::vector<std::wstring> WaveInNames() const override { return {}; }
  std::vector<std::wstring> WaveOutNames() const override { return {}; }
  ISoundTest& SoftTest() override { return m_soft; }
  ISoundTest& HardTest() override { return m_hard; }
  void PlayLoop(int) override {}
  void StopSound() override {}

 private:
  NullSoundTest m_soft;
  NullSoundTest m_hard;
};

}  // namespace vexo
