/*
 * Checks the battery curve's layout against results worked out by hand: the scale's maximum and
 * grid step, the place of the points, and the marker at a test's end. Small helpers build the
 * drawing area and the points and pick the grid's labels out of a layout, so each test states its
 * input and the expected result.
 */
#include "tools/battery/BatteryCurve.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vexo::battery {
namespace {

// A client area of w × h logical units, as the screen gives it (top 0, y upwards).
LogicalRect Area(std::int32_t w, std::int32_t h) { return {0, 0, w, -h}; }

// Grid labels are told from the others by their alignment; "0" is left out, so the expected lists
// begin with the first step.
std::vector<std::wstring> GridLabels(const CurveLayout& l) {
  std::vector<std::wstring> out;
  for (const CurveLabel& c : l.labels)
    if (c.align == TextAlign::kRightBaseline && c.text != L"0") out.push_back(c.text);
  return out;
}

// Dates count in days, so seconds are divided by 86400; the whole number 46000 puts second 0 at
// midnight.
Point At(double seconds, std::uint8_t present, std::uint8_t flags) {
  return {OleDate(46000.0 + seconds / 86400.0), present, 0, 0, 0, 0, flags, 0};
}

TEST(BatteryCurve, TheScaleAndItsStepFollowTheModeTheUnitAndTheHeight) {
  Target line{Mode::kConsole, 0, 0, 7, 1}, slot{Mode::kComm, 1, 2, 3, 0}, direct{Mode::kDirect};
  // The second argument matters for the line target, where 14 gives 6 and 12 gives 15; the slot
  // target gives 15 for both.
  EXPECT_EQ(ScaleMaximum(line, 14), 6);
  EXPECT_EQ(ScaleMaximum(line, 12), 15);
  EXPECT_EQ(ScaleMaximum(slot, 12), 15);
  EXPECT_EQ(ScaleMaximum(slot, 14), 15);
  EXPECT_EQ(ScaleMaximum(direct, 20), 6);
  struct Case {
    const char* name;
    int maximum;
    std::int32_t height;
    std::vector<std::wstring> labels;
  };
  // Margins take 300 units of the height. 1800 leaves 1500, or 100 for each volt; 800 leaves 500,
  // five divisions of 100; 700 leaves 400, where five would get 80 each, so three are expected.
  const Case cases[] = {
      {"6 V, tall", 6, 1300, {L"1", L"2", L"3", L"4", L"5", L"6"}},
      {"15 V, tall",
       15,
       1800,
       {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10", L"11", L"12", L"13", L"14", L"15"}},
      {"15 V, low: steps of 3", 15, 800, {L"3", L"6", L"9", L"12", L"15"}},
      {"15 V, lower: steps of 5", 15, 700, {L"5", L"10", L"15"}},
      {"6 V, very low: one step", 6, 250, {L"6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveLayout l = LayOutCurve(Area(3000, c.height), c.maximum, 0.0632, {});
    EXPECT_EQ(GridLabels(l), c.labels);
    // The top label lies at the top of the height (y0 = bottom + 200, ytop = top - 100).
    const std::int32_t h = std::abs(c.height - 300);
    // Whole-number divisions lose less than one unit each, so the tolerance is the number of
    // steps: 1000 / 6 gives 166, and six of them reach 996, 4 short.
    EXPECT_LE(std::abs(l.lines.back().y1 - (-c.height + 200 + h)), static_cast<int>(c.labels.size()));
    // Without points the grid is still drawn, but no curve.
    EXPECT_TRUE(l.curve.empty());
  }
}

TEST(BatteryCurve, PointsSpreadOverTheWidthAndStandByTheirVoltage) {
  // 40 mm wide or narrower: the width's magnitude is used.
  for (std::int32_t width : {2400, 100}) {
    SCOPED_TRACE(width);
    const CurveLayout l = LayOutCurve(Area(width, 1300), 6, 0.017, {At(0, 0, 0), At(2, 100, 0)});
    // An assertion, since the lines below index both points.
    ASSERT_EQ(l.curve.size(), 2u);
    EXPECT_EQ(l.curve[0].x, 200);
    // Width 2400 leaves 2000, so the last point lies at 2200; width 100 gives -300, taken as 300,
    // and the point lies at 500.
    EXPECT_EQ(l.curve[1].x, 200 + std::abs(width - 400));
    EXPECT_EQ(l.curve[0].y, -1100);
    // 1 V per division of 166 units: 100 counts of 0.017 V are 1.7 V.
    EXPECT_EQ(l.curve[1].y, -1100 + static_cast<std::int32_t>(std::lround(100 * 166 * 0.017)));
    // The last point's voltage and elapsed time are expected as the final two labels, in this
    // order.
    EXPECT_EQ(l.labels[l.labels.size() - 2].text, L"1.7");
    EXPECT_EQ(l.labels.back().text, L"00:00:02");
  }
}

TEST(BatteryCurve, AnEndedTestLeavesAMarkerColouredByItsResult) {
  struct Case {
    const char* name;
    std::uint8_t flags;
    PenKind pen;
  };
  // 6 carries both result bits, 2 and 4, and good is expected to win.
  const Case cases[] = {{"good", 2, PenKind::kGood},
                        {"bad", 4, PenKind::kBad},
                        {"good and bad", 6, PenKind::kGood},
                        {"stopped, no result", 0, PenKind::kNoResult}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Flag 1 is set at the second point and gone at the third, where the marker is expected; the
    // fourth repeats the third's flags and must not add another.
    const std::vector<Point> points{At(0, 200, 0), At(3600, 190, 1), At(90000, 180, c.flags),
                                    At(90002, 180, c.flags)};
    const CurveLayout l = LayOutCurve(Area(2400, 1300), 15, 0.0632, points);
    std::vector<CurveLine> markers;
    // Axis and grid lines share the list with the markers and are told apart by their pen.
    std::copy_if(l.lines.begin(), l.lines.end(), std::back_inserter(markers),
                 [](const CurveLine& m) { return m.pen != PenKind::kAxis && m.pen != PenKind::kGrid; });
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].pen, c.pen);
    EXPECT_EQ(markers[0].x1, l.curve[2].x);
    // The day drops out of the elapsed time.
    EXPECT_TRUE(std::any_of(l.labels.begin(), l.labels.end(),
                            [](const CurveLabel& t) { return t.text == L"01:00:00"; }));
  }
}

}  // namespace
}  // namespace vexo::battery
