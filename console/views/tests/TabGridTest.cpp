/*
 * Checks a grid that spreads lift cells over the area below a tab strip. LayoutTabGrid turns a
 * count, a top offset and an area into columns, rows and a cell size. TabCell maps an index to its
 * rectangle, HitTabCell maps a point back to an index, and WalkCells carries an arrow key from
 * cell to cell through a hit callback. The later tests pass a layout's result on to these
 * functions, and each test builds its own grid.
 */
#include "console/views/TabGrid.h"

#include <gtest/gtest.h>

namespace {

using namespace vexo::views;

// The sizes are compared even when ready is false, because cells under 6 pixels on a side still
// report their numbers: 100 lifts in 100 x 40 give 15 columns of 6 x 5.
struct Fit {
  std::int32_t cols, rows, cellWidth, cellHeight;
  bool ready;
};

TEST(TabGrid, FitsAllLiftsIntoTheArea) {
  // For 100 lifts in 1000 x 500, 14 columns need 8 rows, and 1000 / 14 = 71 by 500 / 8 = 62 is the
  // cell. At the cap of 128 the columns follow from the width alone: one lift in a width of 1000
  // gets 1000 / 128 = 7 columns, more than there are lifts.
  struct Case {
    const char* name;
    std::int32_t count, w, h;
    Fit want;
  } const cases[] = {
      {"100 lifts in 1000 x 500, grown where they fit", 100, 1000, 500, {14, 8, 71, 62, true}},
      {"20 lifts, both sides grown", 20, 1000, 300, {8, 3, 125, 100, true}},
      {"one lift in a wide window stops at 128", 1, 1000, 200, {7, 1, 128, 128, true}},
      {"capped cells recount the columns from the width", 10, 2000, 300, {15, 1, 128, 128, true}},
      {"a capped width alone recounts too, the height is not grown", 12, 2000, 200, {15, 1, 128, 99, true}},
      {"exactly 6 x 6", 1, 6, 6, {1, 1, 6, 6, true}},
      {"5 wide is too small", 1, 5, 6, {1, 1, 5, 6, false}},
      {"5 high is too small", 100, 100, 40, {15, 7, 6, 5, false}},
      {"an area of 2 px", 1, 1000, 2, {22, 1, 45, 2, false}},
      {"a capped height over no width", 1, 1, 1000, {1, 1, 0, 128, false}},
      {"more lifts than pixels", 1000000, 10, 10, {1000, 1000, 0, 0, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TabGrid g = LayoutTabGrid(c.count, 0, c.w, c.h);
    EXPECT_EQ(g.cols, c.want.cols);
    EXPECT_EQ(g.rows, c.want.rows);
    EXPECT_EQ(g.cellWidth, c.want.cellWidth);
    EXPECT_EQ(g.cellHeight, c.want.cellHeight);
    EXPECT_EQ(g.ready, c.want.ready);
  }
}

TEST(TabGrid, NoLiftsIsReadyAndEmptyWhileNoAreaIsNotReady) {
  struct Case {
    const char* name;
    std::int32_t count, w, h;
    bool ready;
  } const cases[] = {
      {"no lifts", 0, 640, 480, true},        {"no lifts, no area", 0, 0, 0, true},
      {"negative count", -3, 640, 480, true}, {"an area of 1 px", 5, 640, 1, false},
      {"no height", 5, 640, 0, false},        {"negative height", 5, 640, -20, false},
      {"no width", 5, 0, 480, false},         {"negative width", 5, -640, 480, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With the top at 20, the point (10, 30) tried below lies where a first cell would be, so -1
    // has to come from the grid being empty.
    const TabGrid g = LayoutTabGrid(c.count, 20, c.w, c.h);
    EXPECT_EQ(g.ready, c.ready);
    EXPECT_EQ(g.cols, 0);
    EXPECT_EQ(g.rows, 0);
    EXPECT_EQ(g.cellWidth, 0);
    EXPECT_EQ(g.cellHeight, 0);
    EXPECT_EQ(TabCell(g, 0), PanelRect{});
    EXPECT_EQ(HitTabCell(g, 10, 30), -1);
  }
}

TEST(TabGrid, CellsFillRowByRowBelowTheTabs) {
  // Cells are 71 x 62 in 14 columns. Index 99 is row 7, column 1, so its left is 71 and its top 20
  // + 7 * 62 = 454.
  const TabGrid g = LayoutTabGrid(100, 20, 1000, 500);
  struct Case {
    const char* name;
    std::int32_t index;
    PanelRect want;
  } const cases[] = {
      {"first", 0, {0, 20, 71, 82}},        {"end of the first row", 13, {923, 20, 994, 82}},
      {"second row", 14, {0, 82, 71, 144}}, {"last", 99, {71, 454, 142, 516}},
      {"past the last", 100, {}},           {"negative", -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TabCell(g, c.index), c.want);
  }
  // Too small to show: no cell at all.
  EXPECT_EQ(TabCell(LayoutTabGrid(100, 20, 100, 40), 0), PanelRect{});
}

// Five lifts in two columns of 120 x 66: the last row holds one.
TEST(TabGrid, HitsACellButNotItsMargin) {
  const TabGrid g = LayoutTabGrid(5, 20, 240, 200);
  ASSERT_EQ(g.cols, 2);
  ASSERT_EQ(g.cellWidth, 120);
  ASSERT_EQ(g.cellHeight, 66);
  struct Case {
    const char* name;
    // Cell 0 without its margin of 3 spans x 3 to 117 and y 23 to 83, right and bottom excluded.
    // Points left of the window or in the tab strip need their own rejection, since -60 / 120 is 0
    // in C++ and would pass for column 0.
    std::int32_t x, y, want;
  } const cases[] = {
      {"middle of the first", 60, 53, 0},
      {"inner top left corner", 3, 23, 0},
      {"left margin", 2, 30, -1},
      {"top margin", 30, 22, -1},
      {"inner bottom right corner", 116, 82, 0},
      {"right margin", 117, 50, -1},
      {"bottom margin", 50, 83, -1},
      {"second column", 123, 23, 1},
      {"last", 60, 170, 4},
      {"empty end of the last row", 180, 170, -1},
      {"right of the grid", 250, 50, -1},
      {"left of the window", -60, 50, -1},
      {"in the tab strip", 60, 10, -1},
      {"below the grid", 60, 300, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelRect inner;
    EXPECT_EQ(HitTabCell(g, c.x, c.y, &inner), c.want);
    if (c.want >= 0) {
      EXPECT_EQ(inner, Shrunk(TabCell(g, c.want), 3));
    }
  }
  // A grid too small to show hits nothing, though its cells would hold the point.
  const TabGrid small = LayoutTabGrid(100, 0, 100, 40);
  EXPECT_EQ(HitTabCell(small, 3, 2), -1);
}

TEST(TabGrid, ArrowKeysWalkCellsSkippingTheEmptyEndAndStopAtTheEdge) {
  const TabGrid g = LayoutTabGrid(5, 20, 240, 200);
  const auto hit = [&](std::int32_t x, std::int32_t y) { return HitTabCell(g, x, y); };
  struct Case {
    const char* name;
    std::int32_t from;
    ArrowKey key;
    std::int32_t want;
  } const cases[] = {
      {"right", 0, ArrowKey::Right, 1},
      {"right at the edge", 1, ArrowKey::Right, -1},
      {"left", 1, ArrowKey::Left, 0},
      {"left at the edge", 0, ArrowKey::Left, -1},
      {"down", 0, ArrowKey::Down, 2},
      {"down into the last row", 2, ArrowKey::Down, 4},
      {"down onto the empty end", 3, ArrowKey::Down, -1},
      {"right onto the empty end", 4, ArrowKey::Right, -1},
      {"up", 4, ArrowKey::Up, 2},
      {"up into the tabs", 1, ArrowKey::Up, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The limits are the grid's width and 20 + 200 = 220. From cell 3, centre (180, 119), Down
    // tries y 185, the empty end, and then 251, which is outside.
    EXPECT_EQ(WalkCells(c.key, TabCell(g, c.from), g.cellWidth, g.cellHeight, 240, 220, hit), c.want);
  }
}

TEST(TabGrid, AWalkPassesPositionsWithoutALift) {
  // Every other position holds one.
  std::vector<std::pair<std::int32_t, std::int32_t>> tried;
  const auto hit = [&](std::int32_t x, std::int32_t y) {
    tried.push_back({x, y});
    return x >= 200 ? 7 : -1;
  };
  // The walk starts at the rectangle's centre, (25, 20), and adds one cell width per step, so the
  // fourth try, x 225, is the first to hit.
  EXPECT_EQ(WalkCells(ArrowKey::Right, {0, 0, 50, 40}, 50, 40, 1000, 1000, hit), 7);
  EXPECT_EQ(tried,
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{75, 20}, {125, 20}, {175, 20}, {225, 20}}));
  // Steps of no length go nowhere instead of round for ever.
  for (ArrowKey key : {ArrowKey::Left, ArrowKey::Up, ArrowKey::Right, ArrowKey::Down})
    EXPECT_EQ(WalkCells(key, {10, 10, 10, 10}, 0, 0, 1000, 1000, hit), -1);
}

}  // namespace
