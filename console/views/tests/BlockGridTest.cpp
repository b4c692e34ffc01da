/*
 * Checks the arithmetic that fits slot blocks into a window, gives each address its rectangle and
 * turns a point back into a block and address. LayoutBlockGrid makes the grid and the other
 * functions read it, so their results depend on the layout made first. Blocks count from 0 and
 * addresses from 1; a block holds 8 columns and 4 rows of cells. Rectangles are left, top, right,
 * bottom in window pixels.
 */
#include "console/views/BlockGrid.h"

#include <gtest/gtest.h>

#include "console/views/TabGrid.h"

namespace {

using namespace vexo::views;

// A block is its share of the area less 6 in width and 2 in height: seven slots in 1000 x 600 give
// 1000 / 2 - 6 = 494 and 600 / 4 - 2 = 148. Cells are then 494 / 8 = 61 and 148 / 4 = 37, rounded
// down. Either side under 6 makes the grid not ready, though its sizes are still filled in.
TEST(BlockGrid, FitsTheSlotsIntoTheArea) {
  struct Want {
    std::int32_t cols, rows, blockWidth, blockHeight, cellWidth, cellHeight;
    bool ready;
  };
  struct Case {
    const char* name;
    std::int32_t count, w, h;
    Want want;
  } const cases[] = {
      {"two slots side by side in a wide window", 2, 800, 200, {2, 1, 394, 198, 49, 49, true}},
      {"two slots one above the other in a square", 2, 400, 400, {1, 2, 394, 198, 49, 49, true}},
      {"seven slots", 7, 1000, 600, {2, 4, 494, 148, 61, 37, true}},
      {"cells of 6 x 6", 1, 54, 26, {1, 1, 48, 24, 6, 6, true}},
      {"cells 5 wide", 1, 53, 26, {1, 1, 47, 24, 5, 6, false}},
      {"cells 5 high", 1, 54, 25, {1, 1, 48, 23, 6, 5, false}},
      {"blocks of negative width", 3, 10, 300, {1, 3, 4, 98, 0, 24, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BlockGrid g = LayoutBlockGrid(c.count, 0, c.w, c.h);
    EXPECT_EQ(g.cols, c.want.cols);
    EXPECT_EQ(g.rows, c.want.rows);
    EXPECT_EQ(g.blockWidth, c.want.blockWidth);
    EXPECT_EQ(g.blockHeight, c.want.blockHeight);
    EXPECT_EQ(g.cellWidth, c.want.cellWidth);
    EXPECT_EQ(g.cellHeight, c.want.cellHeight);
    EXPECT_EQ(g.ready, c.want.ready);
  }
}

// With no slots there is nothing to fit, so the grid is ready whatever the area. In both
// situations the lookups must give empty rectangles and -1.
TEST(BlockGrid, NoSlotsIsReadyAndEmptyWhileNoAreaIsNotReady) {
  struct Case {
    const char* name;
    std::int32_t count, w, h;
    bool ready;
  } const cases[] = {
      {"no slots", 0, 640, 480, true},         {"no slots, no area", 0, -5, -5, true},
      {"an area of 1 px", 2, 640, 1, false},   {"no height", 2, 640, 0, false},
      {"negative height", 2, 640, -9, false},  {"no width", 2, 0, 480, false},
      {"negative width", 2, -640, 480, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BlockGrid g = LayoutBlockGrid(c.count, 20, c.w, c.h);
    EXPECT_EQ(g.ready, c.ready);
    EXPECT_EQ(g.cols, 0);
    EXPECT_EQ(g.cellWidth, 0);
    EXPECT_EQ(BlockRect(g, 0), PanelRect{});
    EXPECT_EQ(BlockCell(g, 0, 1), PanelRect{});
    EXPECT_EQ(HitBlock(g, 30, 40), -1);
  }
}

// Two blocks of 394 x 178 side by side below a strip of 20; cells of 49 x 44.
TEST(BlockGrid, AddressesRunFromTopLeftToBottomRightOfTheirBlock) {
  const BlockGrid g = LayoutBlockGrid(2, 20, 800, 180);
  ASSERT_EQ(g.cols, 2);
  ASSERT_EQ(g.cellWidth, 49);
  ASSERT_EQ(g.cellHeight, 44);
  // The second block starts at 394, directly after the first; the pixels left over stay at the
  // right of the window.
  EXPECT_EQ(BlockRect(g, 1), (PanelRect{394, 20, 788, 198}));
  struct Case {
    const char* name;
    std::int32_t block, addr;
    PanelRect want;
  } const cases[] = {
      {"1 top left", 1, 1, {394, 20, 443, 64}},
      {"8 top right", 1, 8, {737, 20, 786, 64}},
      {"9 starts the second row", 1, 9, {394, 64, 443, 108}},
      {"32 bottom right", 1, 32, {737, 152, 786, 196}},
      {"32 of the first block", 0, 32, {343, 152, 392, 196}},
      {"0 has no cell", 1, 0, {}},
      {"33 has no cell", 1, 33, {}},
      {"negative has no cell", 1, -7, {}},
      {"no such block", 2, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BlockCell(g, c.block, c.addr), c.want);
  }
}

TEST(BlockGrid, HitsABlockAndACellButNotTheirMargins) {
  // The cells cover 392 x 176 of each 394 x 178 block, so x = 787 lies in the second block but
  // past its last cell, which ends at 786.
  const BlockGrid g = LayoutBlockGrid(2, 20, 800, 180);
  struct Case {
    const char* name;
    std::int32_t x, y;
    std::int32_t block, addr;
  } const cases[] = {
      {"address 1", 418, 42, 1, 1},
      {"address 32", 761, 174, 1, 32},
      {"address 32 of the first block", 367, 174, 0, 32},
      {"a cell's margin", 441, 80, 1, 0},
      {"the block's left margin", 395, 80, -1, 0},
      {"the block's bottom margin", 418, 196, -1, 0},
      {"between the last cell and the block's edge", 787, 80, -1, 0},
      {"right of the blocks", 792, 80, -1, 0},
      {"in the tab strip", 418, 10, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t block = HitBlock(g, c.x, c.y);
    EXPECT_EQ(block, c.block);
    PanelRect inner;
    // When no block was hit, the cell test is still asked about block 1 and must refuse the point
    // by itself.
    EXPECT_EQ(HitBlockCell(g, c.block < 0 ? 1 : c.block, c.x, c.y, &inner), c.addr);
    if (c.addr > 0) {
      EXPECT_EQ(inner, Shrunk(BlockCell(g, c.block, c.addr), 3));
    }
  }
}

TEST(BlockGrid, AnAddressPast32IsNotFoundInTheNextBlock) {
  // One block above the other: address 33 of the first would sit on 1 of the second.
  const BlockGrid g = LayoutBlockGrid(2, 0, 400, 400);
  const PanelRect first = BlockCell(g, 1, 1);
  // The middle is (24, 222). Measured from the first block, 222 / 49 gives row 4, past its last
  // row 3.
  const std::int32_t x = (first.left + first.right) / 2, y = (first.top + first.bottom) / 2;
  EXPECT_EQ(HitBlock(g, x, y), 1);
  EXPECT_EQ(HitBlockCell(g, 1, x, y), 1);
  EXPECT_EQ(HitBlockCell(g, 0, x, y), 0);
}

}  // namespace
