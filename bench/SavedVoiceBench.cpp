// Ten hours of stored talk frames decoded and written as one WAV file by the saved talks' export,
// against the G.723.1 decoder alone on the same frames in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "console/lifttools/voice/MultiGGS.h"
#include "platform/codec/G723Codec.h"
#include "reports/app/SavedVoiceExport.h"

namespace {

using vexo::tavrin::StoredFrame;
constexpr std::size_t kTenHours = 10 * 3600 * 1000 / 120;  // stored frames of 120 ms

// A second of tone, coded once, repeated for the whole talk.
const std::vector<StoredFrame>& Frames() {
  static const std::vector<StoredFrame> frames = [] {
    vexo::G723Codec codec;
    std::vector<StoredFrame> out;
    int n = 0;
    for (int f = 0; f < 9; ++f) {
      std::array<std::int16_t, 960> pcm{};
      for (auto& s : pcm) s = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * (n++) / 8000.0));
      StoredFrame frame{};
      CodeBlock(codec, std::span<const std::int16_t, 960>(pcm), frame);
      out.push_back(frame);
    }
    return out;
  }();
  return frames;
}

struct Repeated final : vexo::tavrin::IRowSource<StoredFrame> {
  std::size_t next = 0;
  bool Next(StoredFrame& row) override {
    if (next == kTenHours) return false;
    row = Frames()[next++ % Frames().size()];
    return true;
  }
};

void BM_ExportTenHours(benchmark::State& state) {
  const auto file = std::filesystem::temp_directory_path() / "vexo-bench-talk.wav";
  vexo::G723Codec codec;
  const std::atomic<std::uint8_t> abort{0};
  for (auto _ : state) {
    Repeated frames;
    const auto result = vexo::tavrin::WriteTalkFile(file, frames, codec, abort);
    if (!result.written) state.SkipWithError("the file was not written");
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_ExportTenHours)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecoderAlone(benchmark::State& state) {
  vexo::G723Codec codec;
  std::array<std::int16_t, vexo::G723Codec::kFrameSamples> pcm{};
  for (auto _ : state) {
    codec.Init_G723_1();
    for (std::size_t n = 0; n < kTenHours; ++n) {
      const StoredFrame& frame = Frames()[n % Frames().size()];
      for (std::size_t k = 0; k < 4; ++k)
        codec.Decoder_G723_1(pcm, std::span<const std::uint8_t, 24>(frame.data() + k * 24, 24));
      benchmark::DoNotOptimize(pcm);
    }
  }
}
BENCHMARK(BM_DecoderAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
