/*
 * Runs a capture stream and a playback thread around the hooks of a derived class. Recorded blocks
 * go from the backend's callback to OnInput; PlayThread fetches blocks with GetOutput and writes
 * them to the playback stream. m_running ends both directions, and Stop takes them down in a fixed
 * order.
 */
#include "console/lifttools/voice/CopyWav.h"

#include <algorithm>
#include <cstring>

#include "common/link/errors/ErrorXML.h"

namespace vexo {

std::span<const std::int16_t, 240> NearSilentBlock() {
  // Mostly 0 and +-2, a few larger: the hiss of an open line rather than a dead one.
  static const std::array<std::int16_t, 240> block = [] {
    std::array<std::int16_t, 240> b{};
    // The fixed seed makes the block the same in each run; the low four bits of x pick one of the
    // 16 values.
    std::uint32_t x = 0x2545F491u;
    for (auto& s : b) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      static constexpr std::int16_t kValues[16] = {0, 0, -2, 2, 0, 2, -2, 0, 4, -2, 0, 2, -6, 0, 2, -4};
      s = kValues[x & 15];
    }
    return b;
  }();
  return block;
}

}  // namespace vexo

CopyWav::CopyWav(vexo::IAudioBackend& audio, std::function<vexo::WaveDevices()> devices)
    : m_audio(audio), m_devices(std::move(devices)) {}

CopyWav::~CopyWav() = default;

void CopyWav::Start() {
  if (m_running) Stop();
  // Set before the capture opens, since the callback drops blocks while this is false.
  m_running = true;
  const vexo::WaveDevices devices = m_devices ? m_devices() : vexo::WaveDevices{};
  auto fail = [&](const vexo::StreamError& e, std::uint32_t missing) {
    m_capture.reset();
    m_running = false;
    switch (e.kind) {
      case vexo::StreamError::Kind::kNoDevice:
        return ErrorXML(StrFromRes(missing), 0);
      case vexo::StreamError::Kind::kRefused:
        return ErrorXML(StrFromRes(34298), 0);
      default:
        return ErrorXML(
            L"CopyWav::Start " + e.text + L" rc=" + std::to_wstring(static_cast<std::uint32_t>(e.code)), 0);
    }
  };
  vexo::StreamError error;
  m_capture = m_audio.OpenCapture(
      devices.input,
      [this](std::span<const std::int16_t> recorded) {
        if (!m_running) return;
        std::array<std::int16_t, kBlockSamples> block{};
        // OnInput takes exactly 960 samples: a shorter recording is padded with zeros, a longer
        // one cut.
        std::copy_n(recorded.begin(), std::min(recorded.size(), kBlockSamples), block.begin());
        OnInput(Block(block));
      },
      &error);
  if (!m_capture) throw fail(error, 34078);
  m_playback = m_audio.OpenPlayback(devices.output, &error);
  if (!m_playback) throw fail(error, 34079);
  m_player = std::thread([this] { PlayThread(); });
}

void CopyWav::PlayThread() {
  CAudioQueue::Block block;
  while (m_running && GetOutput(block)) {
    if (!m_running) break;
    const std::size_t bytes = std::min<std::size_t>(block.m_word, kBlockBytes);
    // Skipped rather than taken as the end; the loop condition decides whether to go on.
    if (bytes < 2) continue;  // a wake-up
    std::array<std::int16_t, kBlockSamples> samples{};
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::memcpy(samples.data(), block.m_sound.data(), bytes & ~std::size_t(1));
    m_playback->Write(std::span<const std::int16_t>(samples.data(), bytes / 2));
  }
}

void CopyWav::Stop() {
  if (!m_running.exchange(false)) return;
  m_capture.reset();  // returns once no capture callback runs
  // Wakes a GetOutput that waits, else the join below could hang. The playback stream goes after
  // the join because the thread writes to it.
  OnStop();
  if (m_player.joinable()) m_player.join();
  m_playback.reset();
}
