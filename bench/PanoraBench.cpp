// The lift state panel of 100 lifts of 30 floors on the offscreen platform: a full paint and the
// redraw of one lift's column after an answer, beside the bare fill and picture draw of the same
// columns, so that the panel's own cost shows (goal: at most twice the bare figures).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <deque>
#include <memory>

#include "bench/QtBench.h"
#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/lifttools/widgets/PanoraDlg.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Street.h"

namespace {

using namespace vexo::tooldlg;

// Two of the four timings call the panel control's own redraw methods, and the other two draw
// similar shapes straight into a QImage. All four go through Get, which builds the dialog on first
// use, because widgets need the QApplication that RunWithQt makes. The release callback handed to
// RunWithQt destroys the dialog while that application still exists. The bare runs read size,
// column rectangles and row height from the same dialog, so both sides follow one geometry.
constexpr int kLifts = 100, kFloors = 30;

class Console : public IToolConsole {
 public:
  std::optional<std::int32_t> LiftSubnet(std::uint32_t) override { return 0; }
  void SubscripMsg(std::uint32_t, bool) override {}
};

class Idle : public IPanoraWait {
 public:
  // The interval is ignored: the caller stays blocked until the event is set, and then gets true.
  bool Wait(vexo::Event& timer, std::chrono::milliseconds) override {
    timer.Wait();
    return true;
  }
};

struct Bench {
  Bench() {
    for (int i = 0; i < kLifts; ++i) {
      // A deque does not move its elements when it grows at the end, so a reference to a lift
      // stays valid while later ones are added.
      auto& lift = lifts.emplace_back(&home);
      lift.IdDB = 1 + i;
      lift.ID = vexo::Utf8Text(std::to_wstring(1 + i));
      lift.m_topFloor = kFloors;
    }
    CPanoraDlg::Parts parts;
    parts.extended = true;
    parts.wait = &idle;
    // The width is 100 * 80 + 40 = 8040 pixels. The 100 is written out, so a change of kLifts has
    // to be carried over here by hand.
    parts.screen = QSize(100 * 80 + 40, 1200);
    dialog = new CPanoraDlg(lifts[0], registry, parts);
    for (auto& l : lifts) dialog->AddLift(l);
    dialog->resize(parts.screen);
    // Pending events and a first repaint are dealt with here, so that they do not fall into the
    // first timed pass.
    QApplication::processEvents();
    dialog->Control().repaint();
  }
  // The destructor body runs before the members are destroyed, so the dialog goes while the lifts,
  // registry and wait object it was given still exist.
  ~Bench() { delete dialog; }
  CStreet street{nullptr};
  CHome home{&street};
  std::deque<CLift> lifts;
  Console console;
  ToolRegistry registry{console};
  Idle idle;
  CPanoraDlg* dialog = nullptr;
};
std::unique_ptr<Bench> g_bench;
Bench& Get() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

void BM_FullPaint(benchmark::State& state) {
  Bench& b = Get();
  for (auto _ : state) b.dialog->Control().RedrawAll();
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

// The same columns bare: the background, the shafts, the floor lines, a cabin and a mode picture each.
void BM_BareFullPaint(benchmark::State& state) {
  Bench& b = Get();
  const QSize size = b.dialog->Control().size();
  QImage image(size, QImage::Format_RGB32);
  PanoraPictures pictures;
  const PanoraGeometry& g = b.dialog->Geometry();
  const QPixmap tile = PanoraPictures::Tile();
  for (auto _ : state) {
    QPainter p(&image);
    p.drawTiledPixmap(image.rect(), tile);
    for (int i = 0; i < kLifts; ++i) {
      const PanoraRect r = b.dialog->ColumnRect(static_cast<std::size_t>(i));
      p.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QColor(0, 128, 128));
      for (int n = 0; n < kFloors; ++n)
        p.drawLine(r.left, r.top + 10 + n * g.row, r.right + 20, r.top + 10 + n * g.row);
      p.drawPixmap(r.left + 18, r.top + 12, pictures.Cabin(2, g.cabin));
      p.drawPixmap(r.left + 3, r.bottom, pictures.Mode(0, g.mode));
    }
  }
}
BENCHMARK(BM_BareFullPaint)->Unit(benchmark::kMillisecond);

void BM_CabinUpdate(benchmark::State& state) {
  Bench& b = Get();
  for (auto _ : state) b.dialog->Control().RedrawColumn(42);
}
BENCHMARK(BM_CabinUpdate)->Unit(benchmark::kMicrosecond);

void BM_BareCabinUpdate(benchmark::State& state) {
  Bench& b = Get();
  QImage image(b.dialog->Control().size(), QImage::Format_RGB32);
  PanoraPictures pictures;
  const PanoraGeometry& g = b.dialog->Geometry();
  const PanoraRect r = b.dialog->ColumnRect(42);
  for (auto _ : state) {
    QPainter p(&image);
    // The fill starts 18 above the shaft, and the height adds those 18 back plus g.mode, so it
    // reaches r.top + r.Height() + g.mode and leaves room under the shaft for the mode picture.
    p.fillRect(QRect(r.left - 15, r.top - 18, g.column, r.Height() + 18 + g.mode), QColor(0, 128, 128));
    for (int n = 0; n < kFloors; ++n)
      p.drawLine(r.left, r.top + 10 + n * g.row, r.right + 20, r.top + 10 + n * g.row);
    p.drawPixmap(r.left + 18, r.top + 12, pictures.Cabin(2, g.cabin));
    p.drawPixmap(r.left + 3, r.bottom, pictures.Mode(0, g.mode));
  }
}
BENCHMARK(BM_BareCabinUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return vexo::bench::RunWithQt(argc, argv, [] { g_bench.reset(); }); }
