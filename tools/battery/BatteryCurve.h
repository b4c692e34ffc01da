#pragma once
// The battery window's picture without a painter: axes, grid and labels, a marker where each test
// ended and the voltage curve, in logical units of 0.1 mm with y growing upwards, laid out in a
// drawing rectangle (the client area on screen, the page when printing); and the status line.
// The window only paints what this lays out.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/battery/BatteryProcedure.h"

namespace vexo::battery {

// In logical units; bottom lies below top, so bottom < top.
struct LogicalRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

enum class PenKind { kAxis, kGrid, kCurve, kGood, kBad, kNoResult };
enum class TextAlign { kCentreBelow, kRightBaseline, kLeftBaseline };

struct CurveLine {
  PenKind pen;
  std::int32_t x1, y1, x2, y2;
};
struct CurveLabel {
  TextAlign align;
  std::int32_t x, y;
  std::wstring text;
};
struct CurveXY {
  std::int32_t x, y;
};

struct CurveLayout {
  int maximum = 15, step = 1, division = 0;
  std::vector<CurveLine> lines;  // axes, grid, markers, in drawing order
  std::vector<CurveLabel> labels;
  std::vector<CurveXY> curve;  // one vertex per point, drawn with the curve pen
};

// 6 V in line addressing and direct mode for a unit type other than 12, else 15 V.
int ScaleMaximum(const Target& target, std::int32_t unitType);
CurveLayout LayOutCurve(const LogicalRect& r, int maximum, double voltsPerCount,
                        const std::vector<Point>& points);
// "%H:%M:%S" of the time since `from`, the hours counted within a day.
std::wstring Elapsed(OleDate from, OleDate to);
// Empty until the first battery block; then the last block's voltages and, when no test runs,
// Ufinish and the next test's time.
std::wstring StatusLine(const BatteryProcedure& procedure, const std::wstring& nextTestText);

}  // namespace vexo::battery
