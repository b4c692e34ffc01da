// The street view of a dispatch point of 2,000 lifts (25 streets of 20 houses of 4 lifts) on the
// offscreen platform: one cell painted by the lift painter (goal below 0.2 ms), the blink of 500
// alarm lifts (below 20 ms) and a relayout with the picture set rebuilt (below 50 ms), each
// beside the bare fill and image draw of the same cells, so that the painter's own cost shows.
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include "bench/QtBench.h"
#include "console/views/StreetView.h"
#include "console/views/tests/ViewFixture.h"

namespace {

using namespace vexo::views;

class NoDialogs : public ViewDialogs {
 public:
  std::optional<std::uint32_t> ChooseColour(std::uint32_t, QWidget*) override { return std::nullopt; }
  void Stop(const std::wstring&, QWidget*) override {}
  int TrackMenu(const std::vector<MenuItem>&, const QPoint&, QWidget*) override { return 0; }
};

struct Bench {
  vexo::testing::ViewPark park{vexo::FromAnsi(vexo::testing::ParkFileBytes(2, 25, 20, 4))};
  NoDialogs dialogs;
  CStreetView view{CStreetView::Parts{&park.host, &dialogs, nullptr, nullptr, nullptr}};
  std::vector<CLift*> lifts;

  Bench() {
    view.resize(1600, 1000);
    view.show();
    view.OnInitialUpdate();
    view.Image();
    for (CNodeB* l : park.Point(0).Lifts) lifts.push_back(static_cast<CLift*>(l));
    for (std::size_t i = 0; i < lifts.size(); i += 4) {
      lifts[i]->m_alarmKind = static_cast<std::int32_t>(1 + i % 11);
      if (park.host.alarms.lifts.size() < 500) park.host.alarms.lifts.push_back(lifts[i]);
    }
  }
};

// Made at the first benchmark's need and freed by main while the application still exists: a
// widget must not outlive it.
std::unique_ptr<Bench> g_bench;

Bench& TheBench() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

void BM_DrawLiftPerCell(benchmark::State& state) {
  Bench& b = TheBench();
  std::size_t i = 0;
  for (auto _ : state) {
    b.view.DrawLift(b.lifts[i]);
    i = (i + 1) % b.lifts.size();
  }
  state.counters["cells"] = static_cast<double>(b.lifts.size());
}
BENCHMARK(BM_DrawLiftPerCell)->Unit(benchmark::kMicrosecond);

// One painter opened per cell as DrawLift does, a fill and a picture.
void BM_BareFillAndImagePerCell(benchmark::State& state) {
  Bench& b = TheBench();
  QImage* surface = b.view.Surface();
  const QImage& picture = b.view.m_ImageList.at(3);
  std::size_t i = 0;
  for (auto _ : state) {
    const QRect cell = ToQRect(b.lifts[i]->m_cellRect);
    QPainter p(surface);
    p.fillRect(cell, QColor(0xC0, 0xC0, 0xC0));
    p.drawImage(cell.topLeft() + QPoint(b.view.m_nOffX, b.view.m_nOffY), picture);
    i = (i + 1) % b.lifts.size();
  }
}
BENCHMARK(BM_BareFillAndImagePerCell)->Unit(benchmark::kMicrosecond);

void BM_InvertBlinking500(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) b.view.InvertBlinking();
  state.counters["lifts"] = static_cast<double>(b.park.host.alarms.lifts.size());
}
BENCHMARK(BM_InvertBlinking500)->Unit(benchmark::kMillisecond);

void BM_BareInvert500(benchmark::State& state) {
  Bench& b = TheBench();
  QImage* surface = b.view.Surface();
  for (auto _ : state) {
    QPainter p(surface);
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    for (const CLift* lift : b.park.host.alarms.lifts)
      p.fillRect(lift->m_cellRect.left + b.view.m_nOffX, lift->m_cellRect.top + b.view.m_nOffY,
                 b.view.m_nImgWidth, b.view.m_nImgHeight, Qt::black);
  }
}
BENCHMARK(BM_BareInvert500)->Unit(benchmark::kMillisecond);

void BM_RelayoutWithBuildImages(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) b.view.RelayoutView(false);
  state.counters["cell"] = b.view.m_nCellWidth;
}
BENCHMARK(BM_RelayoutWithBuildImages)->Unit(benchmark::kMillisecond);

void BM_BuildImagesOnly(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) b.view.BuildImages();
}
BENCHMARK(BM_BuildImagesOnly)->Unit(benchmark::kMillisecond);

// The whole panel painted, for comparison with the per-cell figures.
void BM_FullPaint(benchmark::State& state) {
  Bench& b = TheBench();
  for (auto _ : state) {
    b.view.update();
    QPainter p(b.view.Surface());
    b.view.OnDraw(p);
  }
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vexo::bench::RunWithQt(argc, argv, [] { g_bench.reset(); }); }
