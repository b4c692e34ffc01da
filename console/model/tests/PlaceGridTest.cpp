/*
 * Exercises the placement grid through its public calls: Reset sets the size, Mark fills a
 * rectangle, and FindFree, IsSet and GetExtent read the cells back. The last test drives
 * PlaceInTries, which places a list of blocks and enlarges the grid when one does not fit. Cells
 * are addressed as column then row, and sizes as width then height.
 */
#include "console/model/PlaceGrid.h"

#include <gtest/gtest.h>

TEST(PlaceGrid, FindFreeScansColumnsFirst) {
  CPlaceGrid g;
  g.Reset(3, 2);
  g.Mark(0, 0, 1, 2);
  std::int32_t c = -1, r = -1;
  ASSERT_TRUE(g.FindFree(c, r, 1, 1));
  EXPECT_EQ(c, 1);
  EXPECT_EQ(r, 0);
  g.Mark(1, 0, 1, 1);
  ASSERT_TRUE(g.FindFree(c, r, 1, 1));
  EXPECT_EQ(c, 1);  // down the column before the next one
  EXPECT_EQ(r, 1);
  ASSERT_TRUE(g.FindFree(c, r, 1, 2));
  EXPECT_EQ(c, 2);
  EXPECT_EQ(r, 0);
  ASSERT_TRUE(g.FindFree(c, r, 2, 1));
  EXPECT_EQ(c, 1);
  EXPECT_EQ(r, 1);
  // Cell (2, 0) is now the last free one, so a block two rows high has no place left.
  g.Mark(1, 1, 2, 1);
  EXPECT_FALSE(g.FindFree(c, r, 1, 2));
  EXPECT_FALSE(g.FindFree(c, r, 4, 1));  // wider than the grid
  EXPECT_FALSE(g.FindFree(c, r, 1, 3));
  ASSERT_TRUE(g.FindFree(c, r, 0, 1));  // nothing to cover: the first place in bounds
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);
  g.Reset(0, 5);
  EXPECT_FALSE(g.FindFree(c, r, 0, 0));
  g.Reset(-3, 5);
  EXPECT_FALSE(g.FindFree(c, r, 1, 1));
}

TEST(PlaceGrid, MarkOutsideTheGridDoesNothing) {
  struct Case {
    const char* name;
    std::int32_t c, r, w, h;
  };
  const Case cases[] = {
      {"left of it", -1, 0, 2, 1},
      {"above it", 0, -1, 1, 2},
      {"past the right", 3, 0, 2, 1},
      {"past the bottom", 0, 2, 1, 2},
      {"no width", 0, 0, 0, 1},
      {"negative width", 1, 1, -1, 1},
      {"huge", 0, 0, 2147483647, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPlaceGrid g;
    g.Reset(4, 3);
    // A rectangle partly outside is refused whole, not clipped: from column 3 with width 2 it
    // would end at 5 of 4, and even the inside cell (3, 0) must stay clear.
    g.Mark(c.c, c.r, c.w, c.h);
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 3; ++y) EXPECT_FALSE(g.IsSet(x, y)) << x << "," << y;
  }
  CPlaceGrid g;
  g.Reset(4, 3);
  g.Mark(2, 1, 2, 2);  // touching both far edges is inside
  EXPECT_TRUE(g.IsSet(3, 2));
  EXPECT_TRUE(g.IsSet(2, 1));
  EXPECT_FALSE(g.IsSet(1, 1));
}

TEST(PlaceGrid, CellsFromIndex80000CountAsFree) {
  CPlaceGrid g;
  g.Reset(1000, 100);  // 100,000 cells declared, 80,000 held
  g.Mark(0, 0, 1000, 100);
  // Cells are counted along the rows: (999, 79) has index 79 * 1000 + 999 = 79,999, the last one
  // held, and (0, 80) has index 80,000.
  EXPECT_TRUE(g.IsSet(999, 79));
  EXPECT_FALSE(g.IsSet(0, 80));
  std::int32_t c = -1, r = -1;
  ASSERT_TRUE(g.FindFree(c, r, 1, 1));
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 80);
  g.GetExtent(c, r);
  EXPECT_EQ(c, 999);
  EXPECT_EQ(r, 79);
}

TEST(PlaceGrid, ExtentIsTheLargestSetColumnAndRow) {
  CPlaceGrid g;
  g.Reset(10, 10);
  std::int32_t c = -1, r = -1;
  g.GetExtent(c, r);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);
  g.Mark(7, 1, 1, 1);
  g.Mark(2, 5, 2, 1);
  g.GetExtent(c, r);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(r, 5);
}

TEST(PlaceGrid, TriesGrowTheGridUntilEveryBlockFits) {
  CPlaceGrid g;
  CPlaceGrid::Block blocks[] = {{6, 4}, {4, 3}};
  std::int32_t columns = 8, rows = 5;
  ASSERT_TRUE(g.PlaceInTries(blocks, 2, columns, rows, 1));
  EXPECT_EQ(blocks[1].column, 0);
  EXPECT_EQ(blocks[1].row, 4);  // fits only once the grid is 10 x 7
  EXPECT_EQ(columns, 6);
  EXPECT_EQ(rows, 7);

  CPlaceGrid::Block wide[] = {{30, 1}};
  columns = 5;
  rows = 5;
  // A block 30 wide does not fit in 15 columns. On failure its column reads -1, and columns and
  // rows return the enlarged size, not the used extent.
  EXPECT_FALSE(g.PlaceInTries(wide, 1, columns, rows, 2));
  EXPECT_EQ(wide[0].column, -1);
  EXPECT_EQ(columns, 15);
  EXPECT_EQ(rows, 15);

  CPlaceGrid::Block one[] = {{1, 1}};
  columns = 400;
  rows = 400;  // more cells than the grid holds: it keeps its size, 0 x 0 here
  // Without this the grid would keep the size of the previous call, where a 1 x 1 block finds a
  // place.
  g.Reset(0, 0);
  EXPECT_FALSE(g.PlaceInTries(one, 1, columns, rows, 1));
  EXPECT_EQ(columns, 410);
}
