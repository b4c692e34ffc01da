// The battery window's redraw of a day of blocks (43,200 points, one per 2 s) through the view's
// drawing beside a single QPainter::drawPolyline of the same points with the same pen, into the
// same offscreen image. The drawing should cost at most twice the polyline.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "bench/QtBench.h"
#include "tools/battery/widgets/VoltrinView.h"

namespace {

using namespace vexo::battery;

constexpr int kPoints = 43200;

std::vector<Point> Day() {
  std::vector<Point> points;
  points.reserve(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const auto present = static_cast<std::uint8_t>(190 + 10 * std::sin(i / 500.0));
    const std::uint8_t flags = (i / 3000) % 2 ? 1 : 2;  // a test every 100 minutes
    points.push_back({vexo::OleDate(46000.0 + i * 2.0 / 86400.0), present, 190, 200, 180, 10, flags, 12});
  }
  return points;
}

const LogicalRect kArea{0, 0, 2540, -1524};  // 1000 × 600 pixels at 96 dpi

void BM_OnDraw(benchmark::State& state) {
  const auto points = Day();
  QImage image(1000, 600, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawCurve(painter, kArea, 96, 15, 0.0632, points);
  }
}
BENCHMARK(BM_OnDraw)->Unit(benchmark::kMillisecond);

void BM_Polyline(benchmark::State& state) {
  const CurveLayout layout = LayOutCurve(kArea, 15, 0.0632, Day());
  std::vector<QPoint> curve;
  for (const CurveXY& p : layout.curve) curve.emplace_back(p.x, p.y);
  QImage image(1000, 600, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(96 / 254.0, -96 / 254.0);
    painter.setPen(QPen(QColor(0, 0, 255), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(curve.data(), static_cast<int>(curve.size()));
  }
}
BENCHMARK(BM_Polyline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vexo::bench::RunWithQt(argc, argv); }
