// One 120-ms block of the loudspeaker link: the microphone's block through the link (speech
// detector, coding, payload, a sender that drops the message) and a received payload into the
// speaker's queue, beside the codec and the detector alone on the same frames. Each case also
// counts the 99th percentile of one block, against the 120 ms a block lasts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "console/lifttools/voice/MultiGGS.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/codec/G723Codec.h"
#include "platform/codec/VoiceDetector.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::int16_t> Speechlike(int index) {
  // Two tones under a syllable's envelope: the detector hears speech, the coder has work.
  std::vector<std::int16_t> v(CopyWav::kBlockSamples);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = double(i + index * v.size()) / 8000.0;
    const double envelope = 0.6 + 0.4 * std::sin(2 * 3.14159265358979 * 4 * t);
    v[i] = std::int16_t(envelope * (6000 * std::sin(2 * 3.14159265358979 * 400 * t) +
                                    2000 * std::sin(2 * 3.14159265358979 * 1300 * t)));
  }
  return v;
}

// The 99th percentile of the per-block times, in microseconds.
class Percentile {
 public:
  void Add(Clock::duration d) { m_us.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  void Report(benchmark::State& state) {
    if (m_us.empty()) return;
    std::sort(m_us.begin(), m_us.end());
    state.counters["p99_us"] = m_us[std::min(m_us.size() - 1, m_us.size() * 99 / 100)];
    state.counters["p50_us"] = m_us[m_us.size() / 2];
  }

 private:
  std::vector<double> m_us;
};

struct Link {
  Link() {
    audio.SetDevices({L"mic"}, {L"speaker"});
    MultiGGS::Parts p;
    p.audio = &audio;
    p.detectors = &detectors;
    p.devices = [] { return vexo::WaveDevices{}; };
    // The short form's detector counts speech while the operator talks.
    p.options = [] { return vexo::VoiceOptions{true, false}; };
    p.send = [this](const CDispMsg& m) { sent += m.Length(); };
    p.post = [](std::uint32_t, std::uintptr_t) {};
    p.direction = &direction;
    card = std::make_unique<MultiGGS>(std::move(p));
    card->Start(7);
    direction = vexo::kTalking;
  }
  ~Link() { card->Stop(); }
  vexo::ManualAudioClock clock;
  vexo::FakeAudioBackend audio{clock};
  vexo::WebRtcVoiceDetectorFactory detectors;
  std::atomic<std::uint8_t> direction{0};
  std::size_t sent = 0;
  std::unique_ptr<MultiGGS> card;
};

void BM_LinkCapturedBlock(benchmark::State& state) {
  Link link;
  std::vector<std::vector<std::int16_t>> blocks;
  for (int i = 0; i < 16; ++i) blocks.push_back(Speechlike(i));
  Percentile p;
  std::size_t n = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    link.audio.Capture(blocks[n++ % blocks.size()]);
    p.Add(Clock::now() - start);
  }
  benchmark::DoNotOptimize(link.sent);
  p.Report(state);
}
BENCHMARK(BM_LinkCapturedBlock)->Unit(benchmark::kMicrosecond);

void BM_LinkReceivedPayload(benchmark::State& state) {
  Link link;
  vexo::G723Codec coder;
  std::vector<std::vector<std::uint8_t>> payloads;
  for (int i = 0; i < 16; ++i) {
    std::vector<std::uint8_t> payload(97);
    const auto pcm = Speechlike(i);
    CodeBlock(coder, CopyWav::Block(pcm.data(), CopyWav::kBlockSamples),
              std::span<std::uint8_t, vexo::kVoiceGroupBytes>(payload.data(), vexo::kVoiceGroupBytes));
    payload[96] = '_';
    payloads.push_back(std::move(payload));
  }
  Percentile p;
  std::size_t n = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    link.card->PutFrame(7, payloads[n++ % payloads.size()]);
    p.Add(Clock::now() - start);
  }
  p.Report(state);
}
BENCHMARK(BM_LinkReceivedPayload)->Unit(benchmark::kMicrosecond);

// The same work without the link: detector and coder on the four frames of a block.
void BM_BareDetectAndCode(benchmark::State& state) {
  vexo::WebRtcVoiceDetector detector;
  detector.SetMode(3);
  vexo::G723Codec coder;
  std::vector<std::vector<std::int16_t>> blocks;
  for (int i = 0; i < 16; ++i) blocks.push_back(Speechlike(i));
  std::array<std::uint8_t, 96> group{};
  Percentile p;
  std::size_t n = 0;
  int speech = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto& block = blocks[n++ % blocks.size()];
    for (std::size_t f = 0; f < 4; ++f) {
      std::span<const std::int16_t, 240> frame(block.data() + f * 240, 240);
      speech += detector.IsSpeech(frame) ? 1 : 0;
      coder.Coder_G723_1(frame, std::span(group).subspan(f * 24).first<24>());
    }
    benchmark::DoNotOptimize(group.data());
    p.Add(Clock::now() - start);
  }
  benchmark::DoNotOptimize(speech);
  p.Report(state);
}
BENCHMARK(BM_BareDetectAndCode)->Unit(benchmark::kMicrosecond);

void BM_BareDecode(benchmark::State& state) {
  vexo::G723Codec coder, decoder;
  std::vector<std::array<std::uint8_t, 96>> groups(16);
  for (int i = 0; i < 16; ++i) {
    const auto pcm = Speechlike(i);
    for (std::size_t f = 0; f < 4; ++f)
      coder.Coder_G723_1(std::span<const std::int16_t, 240>(pcm.data() + f * 240, 240),
                         std::span(groups[i]).subspan(f * 24).first<24>());
  }
  std::array<std::int16_t, 960> pcm{};
  Percentile p;
  std::size_t n = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto& group = groups[n++ % groups.size()];
    for (std::size_t f = 0; f < 4; ++f)
      decoder.Decoder_G723_1(std::span<std::int16_t, 240>(pcm.data() + f * 240, 240),
                             std::span<const std::uint8_t>(group).subspan(f * 24).first<24>());
    benchmark::DoNotOptimize(pcm.data());
    p.Add(Clock::now() - start);
  }
  p.Report(state);
}
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
