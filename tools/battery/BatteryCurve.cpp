/*
 * Turns battery points into lines, labels and curve vertices for a painter. LayOutCurve first
 * fixes the plot area and the voltage grid, then places the curve, the markers at test ends and
 * the closing labels on that scale. The points hold raw counts, which the factor k turns into
 * volts, so maximum and k must belong to the same unit.
 */
#include "tools/battery/BatteryCurve.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/text/Format.h"

namespace vexo::battery {

namespace {

constexpr std::int32_t kTick = 10;

struct Step {
  int volts, parts;  // the label step and how many divisions the height holds
};

}  // namespace

int ScaleMaximum(const Target& target, std::int32_t unitType) {
  return !target.SlotAddressing() && unitType != 12 ? 6 : 15;
}

std::wstring Elapsed(OleDate from, OleDate to) {
  // Dates count in days; rounding keeps a difference such as 1.9999 s from showing as 1 s.
  const auto seconds = static_cast<long long>(std::llround((to.Value() - from.Value()) * 86400.0));
  // Adding a day before the second modulo handles negative spans: -10 s becomes 86390, shown as
  // 23:59:50.
  const long long inDay = ((seconds % 86400) + 86400) % 86400;
  return Format(L"%02d:%02d:%02d", static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                static_cast<int>(inDay % 60));
}

CurveLayout LayOutCurve(const LogicalRect& r, int maximum, double k, const std::vector<Point>& points) {
  CurveLayout out;
  const std::int32_t x0 = r.left + 200, x1 = r.right - 200, y0 = r.bottom + 200, ytop = r.top - 100;
  const std::int32_t w = std::abs(r.right - r.left - 400), h = std::abs(y0 - ytop);
  static constexpr std::array<Step, 4> k15{{{1, 15}, {3, 5}, {5, 3}, {15, 1}}};
  static constexpr std::array<Step, 4> k6{{{1, 6}, {2, 3}, {3, 2}, {6, 1}}};
  const auto& steps = maximum == 6 ? k6 : k15;
  out.maximum = maximum;
  out.step = steps.back().volts;
  out.division = h;
  // Takes the finest step whose divisions are at least 100 units high. With maximum 15 and h =
  // 1000, step 1 gives 66 and fails, step 3 gives 200 and is used. If none fits, the defaults
  // above leave one division of the full height.
  for (const Step& s : steps) {
    if (h / s.parts >= 100) {
      out.step = s.volts;
      out.division = h / s.parts;
      break;
    }
  }
  out.lines.push_back({PenKind::kAxis, x0, y0 - kTick, x0, ytop + kTick});
  out.lines.push_back({PenKind::kAxis, x0 - kTick, y0, x1, y0});
  out.labels.push_back({TextAlign::kCentreBelow, x0, y0 - kTick, L"0:00:00"});
  out.labels.push_back({TextAlign::kRightBaseline, x0 - kTick, y0, L"0"});
  std::int32_t y = y0;
  for (int v = out.step; v <= maximum; v += out.step) {
    y += out.division;
    out.lines.push_back({PenKind::kGrid, x0 - kTick, y, x1, y});
    out.labels.push_back({TextAlign::kRightBaseline, x0 - kTick, y, Format(L"%d", v)});
  }
  // A single point would make dx divide by zero, and an empty list has no back() to label.
  if (points.size() < 2) return out;
  // Points are spaced evenly by index, not by time; the time shows only in the labels.
  const double dx = static_cast<double>(w) / static_cast<double>(points.size() - 1);
  // Logical units per raw count: division 200, step 3 and k 0.0642 give 4.28, so 100 counts rise
  // 428 units.
  const double s = static_cast<double>(out.division) / out.step * k;
  out.curve.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    out.curve.push_back({x0 + static_cast<std::int32_t>(std::lround(static_cast<double>(i) * dx)),
                         y0 + static_cast<std::int32_t>(std::lround(points[i].present * s))});
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Only a running point followed by a stopped one gets a marker, placed at the later point.
    if (!(points[i - 1].flags & 1) || (points[i].flags & 1)) continue;
    const std::uint8_t f = points[i].flags;
    const PenKind pen = (f & 2) ? PenKind::kGood : (f & 4) ? PenKind::kBad : PenKind::kNoResult;
    const std::int32_t x = out.curve[i].x;
    out.lines.push_back({pen, x, y0 - kTick, x, ytop + kTick});
    out.labels.push_back({TextAlign::kCentreBelow, x, y0 - kTick, Elapsed(points[0].time, points[i].time)});
  }
  const CurveXY last = out.curve.back();
  out.labels.push_back(
      {TextAlign::kLeftBaseline, last.x, last.y, Format(L"%.1f", points.back().present * k)});
  out.labels.push_back(
      {TextAlign::kCentreBelow, last.x, y0 - kTick, Elapsed(points[0].time, points.back().time)});
  return out;
}

std::wstring StatusLine(const BatteryProcedure& p, const std::wstring& nextTestText) {
  const auto next = p.NextTest().ToParts();
  if (!next) return {};
  std::wstring line = Format(L"Uzar=%.1f", p.Uzar()) + Format(L"        Ustart=%.1f", p.Ustart());
  if (!p.Running())
    line += Format(L"        Ufinish=%.1f", p.Ufinish()) + nextTestText +
            Format(L"%02d.%02d.%04d %02d:%02d", next->day, next->month, next->year, next->hour, next->minute);
  return line;
}

}  // namespace vexo::battery
