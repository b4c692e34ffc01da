// One paint's pass of the drive statistics chart: the slot values of 72 days of ten-minute rows
// (10,368 rows) in ten-minute slots. Beside it, one linear walk over the rows that computes each
// row's share once, the floor of any method; a restart of the walk for every slot (slots × rows), and the
// walk that keeps its start past the rows already behind, as the chart paints.
#include <benchmark/benchmark.h>

#include "console/config/GrafStatData.h"

namespace {

namespace gs = vexo::grafstat;

constexpr int kDays = 72, kWidth = 600;
const double kStart = vexo::OleDate::FromParts(2026, 1, 1).Value();

const std::vector<gs::Row>& Rows() {
  static const std::vector<gs::Row> rows = [] {
    std::vector<gs::Row> out;
    gs::RowBuilder b(out);
    std::uint32_t starts = 0;
    for (int k = 0; k <= kDays * 144; ++k) {
      starts += static_cast<std::uint32_t>(k % 7);
      b.Add({vexo::OleDate(kStart + k * kWidth * gs::kSecond), {starts, starts * 9, starts * 2, starts * 5}});
    }
    return out;
  }();
  return rows;
}

void LinearWalk(benchmark::State& state) {
  const auto& rows = Rows();
  for (auto _ : state) {
    // Each row's share once, with the arithmetic of a slot's share.
    std::int64_t sum = 0;
    for (const gs::Row& r : rows) {
      const std::int64_t overlap = r.endSecond - (r.endSecond - r.seconds);
      sum += static_cast<std::int64_t>(
          static_cast<double>(overlap * r.increments[0]) / static_cast<double>(r.seconds) + 0.5);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}

void RestartedWalk(benchmark::State& state) {
  const auto& rows = Rows();
  const double end = kStart + kDays;
  for (auto _ : state) {
    std::int64_t largest = 0;
    for (double t = kStart; t < end; t += kWidth * gs::kSecond) {
      std::size_t first = 0;
      largest = std::max(largest, gs::ValueOfSlot(rows, 0, vexo::OleDate(t), kWidth, first).value);
    }
    benchmark::DoNotOptimize(largest);
  }
}

void MovingStart(benchmark::State& state) {
  const auto& rows = Rows();
  for (auto _ : state) {
    const auto values = gs::SlotValues(rows, 0, vexo::OleDate(kStart), vexo::OleDate(kStart + kDays), kWidth);
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["slots"] = static_cast<double>(
      gs::SlotValues(Rows(), 0, vexo::OleDate(kStart), vexo::OleDate(kStart + kDays), kWidth).size());
}

BENCHMARK(LinearWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(RestartedWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(MovingStart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
