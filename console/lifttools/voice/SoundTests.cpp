/*
 * Drives the two voice self-tests through one sequence: Start, then Feed or SwitchToPlayback, then
 * repeated IsRunning calls until one answers false, then Stop. Fed bytes pass through a
 * BlockGatherer, which hands whole sample blocks to the test's ring: the soft test codes them
 * itself, the hard one codes them here first. IsRunning is const yet advances playback, so each
 * call uses up a group.
 */
#include "console/lifttools/voice/SoundTests.h"

#include "common/link/errors/ErrorXML.h"
#include "console/lifttools/voice/MultiGGS.h"
#include "platform/text/Text.h"

namespace vexo {

void BlockGatherer::Add(std::span<const std::uint8_t> bytes,
                        const std::function<void(CopyWav::Block)>& whole) {
  for (const std::uint8_t b : bytes) {
    // The low byte is kept across calls, so a piece may end in the middle of a sample: 0x34 at the
    // end of one and 0x12 at the start of the next give 0x1234.
    if (m_low < 0) {
      m_low = b;
      continue;
    }
    m_block[m_count++] = static_cast<std::int16_t>(static_cast<std::uint16_t>(m_low | (b << 8)));
    m_low = -1;
    if (m_count == m_block.size()) {
      whole(CopyWav::Block(m_block));
      m_count = 0;
    }
  }
}

// A lone low byte is dropped. After the call the count is 0, so flushing again on the next poll
// adds nothing.
void BlockGatherer::Flush(const std::function<void(CopyWav::Block)>& whole) {
  m_low = -1;
  if (m_count == 0) return;
  std::fill(m_block.begin() + static_cast<std::ptrdiff_t>(m_count), m_block.end(), std::int16_t(0));
  whole(CopyWav::Block(m_block));
  m_count = 0;
}

SoftSoundTest::SoftSoundTest(IAudioBackend& audio, std::function<WaveDevices()> devices,
                             std::function<void(const std::wstring&)> report)
    : m_test(audio, std::move(devices)), m_report(std::move(report)) {}

void SoftSoundTest::Start(int, int, const std::wstring&) {
  m_gather.Clear();
  m_playing = false;
  try {
    m_test.Start();
    // Set only once the test has started; an ErrorXML leaves it false, and Feed and IsRunning then
    // do nothing.
    m_running = true;
  } catch (const ErrorXML& e) {
    m_running = false;
    if (m_report) m_report(e.Text());
  }
}

void SoftSoundTest::SwitchToPlayback() {
  m_test.StopRecording();
  m_playing = true;
}

void SoftSoundTest::Feed(std::span<const std::uint8_t> block) {
  if (!m_running) return;
  SwitchToPlayback();
  m_gather.Add(block, [this](CopyWav::Block b) { m_test.Append(b); });
}

void SoftSoundTest::Stop() {
  m_test.Stop();
  m_running = false;
  m_playing = false;
}

bool SoftSoundTest::IsRunning() const {
  if (!m_running) return false;
  if (!m_playing) return true;
  // Flushed before PlayNext, so that a last partial block is in the ring before the ring can be
  // found empty.
  m_gather.Flush([this](CopyWav::Block b) { m_test.Append(b); });
  return m_test.PlayNext();
}

HardSoundTest::HardSoundTest(VoiceDeviceParts parts, std::function<void(const std::wstring&)> report,
                             LinkClock& clock)
    : m_test(std::move(parts), clock), m_report(std::move(report)) {}

void HardSoundTest::Start(int volIn, int volOut, const std::wstring& port) {
  m_gather.Clear();
  m_playing = false;
  // The coder carries state from block to block, so each run starts it afresh.
  m_coder.Init_G723_1();
  try {
    m_test.Start(static_cast<std::uint8_t>(volIn), static_cast<std::uint8_t>(volOut), ToUtf8(port));
    m_running = true;
  } catch (const ErrorXML& e) {
    m_running = false;
    if (m_report) m_report(e.Text());
  }
}

void HardSoundTest::SwitchToPlayback() {
  m_test.StopRecording();
  m_playing = true;
}

// Codes one block to a 96-byte group and appends it as if the device had sent it.
void HardSoundTest::Code(CopyWav::Block block) const {
  TestHardGGS::Group group{};
  CodeBlock(m_coder, block, group);
  m_test.Append(group);
}

void HardSoundTest::Feed(std::span<const std::uint8_t> block) {
  if (!m_running) return;
  SwitchToPlayback();
  m_gather.Add(block, [this](CopyWav::Block b) { Code(b); });
}

void HardSoundTest::Stop() {
  m_test.Stop();
  m_running = false;
  m_playing = false;
}

bool HardSoundTest::IsRunning() const {
  if (!m_running) return false;
  if (!m_playing) return true;
  m_gather.Flush([this](CopyWav::Block b) { Code(b); });
  return m_test.SendNext();
}

}  // namespace vexo
