// Relayout of a generated dispatch point of 2,000 lifts (25 streets of 20 houses of 4 lifts) at
// two panel sizes: the street panel, the connection panel (rebuilt from the lifts) and the
// automatic groups, beside a single one-pass layout of each panel, so that the cost of the
// sizing loop shows. A relayout should stay well under 100 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "console/model/tests/ParkFixture.h"

namespace {

struct Park {
  vexo::testing::WorkRoot root;
  CPunct* point = nullptr;
  Park() {
    vexo::testing::LoadPark(root, vexo::FromAnsi(vexo::testing::ParkFileBytes(1, 25, 20, 4)));
    point = static_cast<CPunct*>(root.m_children.at(0));
  }
};

Park& TheParkOf2000() {
  static Park park;
  return park;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1280, 800})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

void BM_StreetPanelRelayout(benchmark::State& state) {
  CPunct& p = *TheParkOf2000().point;
  for (auto _ : state)
    if (!p.LayoutStreets(0, static_cast<std::int32_t>(state.range(0)),
                         static_cast<std::int32_t>(state.range(1))))
      state.SkipWithError("street panel did not lay out");
}
BENCHMARK(BM_StreetPanelRelayout)->Apply(Sizes);

void BM_StreetPanelOnePass(benchmark::State& state) {
  CPunct& p = *TheParkOf2000().point;
  p.LayoutStreets(0, static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(p.TryLayoutStreets());
}
BENCHMARK(BM_StreetPanelOnePass)->Apply(Sizes);

void BM_PanelMapRebuildAndRelayout(benchmark::State& state) {
  CPunct& p = *TheParkOf2000().point;
  for (auto _ : state) {
    p.m_panelMap.Build(p);
    if (!p.m_panelMap.Layout(0, static_cast<std::int32_t>(state.range(0)),
                             static_cast<std::int32_t>(state.range(1))))
      state.SkipWithError("connection panel did not lay out");
  }
}
BENCHMARK(BM_PanelMapRebuildAndRelayout)->Apply(Sizes);

void BM_PanelMapOnePass(benchmark::State& state) {
  CPunct& p = *TheParkOf2000().point;
  p.m_panelMap.Build(p);
  p.m_panelMap.Layout(0, static_cast<std::int32_t>(state.range(0)),
                      static_cast<std::int32_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(p.m_panelMap.TryLayout());
}
BENCHMARK(BM_PanelMapOnePass)->Apply(Sizes);

void BM_AutoBuildGroups(benchmark::State& state) {
  CPunct& p = *TheParkOf2000().point;
  for (auto _ : state)
    if (!p.AutoBuildGroups(static_cast<std::int32_t>(state.range(0)),
                           static_cast<std::int32_t>(state.range(1)), false))
      state.SkipWithError("no automatic groups");
}
BENCHMARK(BM_AutoBuildGroups)->Apply(Sizes);

}  // namespace
BENCHMARK_MAIN();
