#pragma once
// The two voice-path self-tests as the connection and voice-loop dialogs drive them: Start
// records, SwitchToPlayback (or the first block of the built-in test sound, Feed) turns to
// playing back, and each IsRunning, asked by the dialog's 100-ms step, plays the next frame
// group; it answers false once none is left, and the dialog stops the test. The sound card's test
// loops through the G.723.1 coder and decoder; the serial device's through the device. Start's
// failure is reported and leaves the test stopped. GUI thread.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "console/lifttools/voice/TestHardGGS.h"
#include "console/lifttools/voice/TestSoftGGS.h"
#include "console/shell/ConnectPorts.h"
#include "platform/codec/G723Codec.h"

namespace vexo {

// Gathers the test sound's pieces into whole 120-ms blocks.
class BlockGatherer {
 public:
  // Calls `whole` for each block the bytes complete (16-bit samples, low byte first).
  void Add(std::span<const std::uint8_t> bytes, const std::function<void(CopyWav::Block)>& whole);
  // The rest, padded with silence, when there is any.
  void Flush(const std::function<void(CopyWav::Block)>& whole);
  void Clear() { m_count = 0; }

 private:
  std::array<std::int16_t, CopyWav::kBlockSamples> m_block{};
  std::size_t m_count = 0;
  int m_low = -1;  // a sample's low byte waiting for its high byte
};

class SoftSoundTest final : public ISoundTest {
 public:
  SoftSoundTest(IAudioBackend& audio, std::function<WaveDevices()> devices,
                std::function<void(const std::wstring&)> report);
  void Start(int volIn, int volOut, const std::wstring& port) override;
  void SwitchToPlayback() override;
  void Feed(std::span<const std::uint8_t> block) override;
  void Stop() override;
  bool IsRunning() const override;

 private:
  mutable TestSoftGGS m_test;
  std::function<void(const std::wstring&)> m_report;
  mutable BlockGatherer m_gather;
  bool m_running = false;
  mutable bool m_playing = false;
};

class HardSoundTest final : public ISoundTest {
 public:
  HardSoundTest(VoiceDeviceParts parts, std::function<void(const std::wstring&)> report,
                LinkClock& clock = SystemLinkClock());
  // The levels are the device's two start parameters; the port is its device name.
  void Start(int volIn, int volOut, const std::wstring& port) override;
  void SwitchToPlayback() override;
  void Feed(std::span<const std::uint8_t> block) override;
  void Stop() override;
  bool IsRunning() const override;

 private:
  void Code(CopyWav::Block block) const;

  mutable TestHardGGS m_test;
  std::function<void(const std::wstring&)> m_report;
  mutable BlockGatherer m_gather;
  mutable G723Codec m_coder;
  bool m_running = false;
  mutable bool m_playing = false;
};

}  // namespace vexo
