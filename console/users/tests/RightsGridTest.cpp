// The rights grids' rules: clicks and marks, the changed flag, the repaint, and the background of
// every cell in both grids.
#include "console/users/RightsGrid.h"

#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace vexo::rights;

// Keeps marks as a set of row and column pairs, so a cell that was not set, even one outside the
// grid, reads as unmarked. Column 0 holds the names, and a write to it throws, which turns a stray
// mark by the grid into a test failure.
class Marks : public RightsCells {
 public:
  explicit Marks(int columns) : m_columns(columns) {}
  int RowCount() const override { return kRowCount; }
  int ColumnCount() const override { return m_columns; }
  bool Marked(int row, int column) const override { return m_marked.count({row, column}) != 0; }
  void SetMarked(int row, int column, bool marked) override {
    if (column == 0) throw std::logic_error("the names column holds no marks");
    if (marked)
      m_marked.insert({row, column});
    else
      m_marked.erase({row, column});
  }
  // The marked rows of a column, as "0 7".
  std::string Column(int column) const {
    // Rows are walked upwards, so the text does not depend on the order of the clicks; a column
    // without marks gives an empty string.
    std::string out;
    for (int r = 0; r < kRowCount; ++r)
      if (Marked(r, column)) out += (out.empty() ? "" : " ") + std::to_string(r);
    return out;
  }

 private:
  int m_columns;
  std::set<std::pair<int, int>> m_marked;
};

}  // namespace

// Each case runs in both grids, since the marks must come out the same and only the repaint
// differs. In the case that empties a whole column, the earlier clicks leave rows 0, 2, 7 and 22
// marked in column 1 and rows 0 and 3 in column 2; the click on access then changes four cells and
// leaves column 2 alone.
TEST(RightsGrid, ClicksFollowAccessBothWays) {
  struct Click {
    int row, column;
  };
  struct Case {
    const char* name;
    std::vector<Click> before;  // clicks that set the column up, one grid
    Click click;
    std::string column1, column2;  // marked rows after the click
    std::size_t changedCells;
  };
  const Case cases[] = {
      {"empty access takes the mark alone", {}, {0, 1}, "0", "", 1},
      {"switch-on without access marks it and access", {}, {7, 1}, "0 7", "", 2},
      {"a right beside access marks only itself", {{0, 1}}, {7, 1}, "0 7", "", 1},
      {"marked access empties its whole column", {{7, 1}, {2, 1}, {22, 1}, {3, 2}}, {0, 1}, "", "0 3", 4},
      {"marked access alone empties itself", {{0, 1}}, {0, 1}, "", "", 1},
      {"another marked right empties only itself", {{7, 1}, {2, 1}}, {7, 1}, "0 2", "", 1},
      {"the last right of the table", {}, {22, 2}, "", "0 22", 2},
  };
  for (const GridKind kind : {GridKind::kGroups, GridKind::kUsers}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (kind == GridKind::kGroups ? " (groups)" : " (users)"));
      Marks marks(3);
      RightsGrid grid(kind);
      for (const Click& b : c.before) grid.Click(marks, b.row, b.column);
      // Set-up clicks raise the flag, and without this reset the check of Changed() below would
      // prove nothing.
      grid.ClearChanged();
      const ClickResult result = grid.Click(marks, c.click.row, c.click.column);
      EXPECT_EQ(marks.Column(1), c.column1);
      EXPECT_EQ(marks.Column(2), c.column2);
      EXPECT_EQ(result.changed.size(), c.changedCells);
      EXPECT_TRUE(grid.Changed());
      // A mark in the groups grid can change the shading of other rows, so all of it is repainted;
      // the users grid has no shading and needs just the changed cells.
      EXPECT_EQ(result.repaint, kind == GridKind::kGroups ? Repaint::kAll : Repaint::kChangedCells);
    }
  }
}

TEST(RightsGrid, ClicksOutsideTheRightsChangeNothingNotEvenTheFlag) {
  struct Case {
    const char* name;
    int row, column;
  };
  // Rows run from 0 to 22 and columns from 0 to 2, so row 23 and column 3 are the first ones
  // outside.
  const Case cases[] = {{"names column", 7, 0},
                        {"names column, access", 0, 0},
                        {"below the rows", 23, 1},
                        {"no row", -1, 1},
                        {"past the columns", 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Marks marks(3);
    // Set on the cells and not through the grid, which leaves the grid's flag down; the mark must
    // survive the ignored click.
    marks.SetMarked(7, 1, true);
    RightsGrid grid(GridKind::kGroups);
    const ClickResult result = grid.Click(marks, c.row, c.column);
    EXPECT_FALSE(grid.Changed());
    EXPECT_TRUE(result.changed.empty());
    EXPECT_EQ(result.repaint, Repaint::kNothing);
    EXPECT_EQ(marks.Column(1), "7");
  }
}

TEST(RightsGrid, ChangedCellsAreTheOnesTheUsersGridRepaints) {
  Marks marks(2);
  RightsGrid grid(GridKind::kUsers);
  // The vectors are compared in order: the clicked cell comes first, then the access it brought
  // along. Emptying a column lists its cells by row, here 0, 4, 9, although 9 was marked before 4.
  EXPECT_EQ(grid.Click(marks, 9, 1).changed, (std::vector<Cell>{{9, 1}, {0, 1}}));
  grid.Click(marks, 4, 1);
  const auto changed = grid.Click(marks, 0, 1).changed;
  EXPECT_EQ(marks.Column(1), "");
  EXPECT_EQ(changed, (std::vector<Cell>{{0, 1}, {4, 1}, {9, 1}}));
}

TEST(RightsGrid, GroupsShadeWhatControlOrSettingsImply) {
  // The shaded rows of a column by the marks it holds, "." for not shaded, "#" for shaded.
  struct Case {
    const char* name;
    std::vector<int> marked;
    int column;
    const char* rows;  // rows 0 to 22
  };
  // Row 1 is control and row 2 settings. Control shades rows 3 to 8, the even rows from 10 to 20,
  // and 21 and 22. Settings shade row 1 and rows 3 to 22, and win when both are marked. Shading
  // ends at column 32.
  const Case cases[] = {
      {"no mark", {}, 1, "......................."},
      {"access alone", {0}, 1, "......................."},
      {"control", {0, 1}, 1, "...######.#.#.#.#.#.###"},
      {"settings", {0, 2}, 1, ".#.####################"},
      {"settings over control", {0, 1, 2}, 1, ".#.####################"},
      {"control in column 32", {0, 1}, 32, "...######.#.#.#.#.#.###"},
      {"settings in column 33", {0, 2}, 33, "......................."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Marks marks(40);
    for (const int r : c.marked) marks.SetMarked(r, c.column, true);
    std::string groups, users, names;
    for (int r = 0; r < kRowCount; ++r) {
      groups += Shaded(GridKind::kGroups, marks, r, c.column) ? '#' : '.';
      users += Shaded(GridKind::kUsers, marks, r, c.column) ? '#' : '.';
      names += Shaded(GridKind::kGroups, marks, r, 0) ? '#' : '.';
    }
    EXPECT_EQ(groups, c.rows);
    EXPECT_EQ(users, ".......................");
    EXPECT_EQ(names, ".......................");
    // The neighbouring column has its own marks.
    for (int r = 0; r < kRowCount; ++r) EXPECT_FALSE(Shaded(GridKind::kGroups, marks, r, c.column + 1));
  }
}

TEST(RightsGrid, BackgroundsByParityAndShade) {
  Marks marks(34);
  marks.SetMarked(2, 1, true);   // settings: shades 1, 3..22
  marks.SetMarked(2, 33, true);  // past the shaded columns
  struct Case {
    const char* name;
    GridKind kind;
    int row, column;
    Rgb want;
  };
  // Parity picks the colour first: even rows get 255, 255, 192 and odd ones white. Shade replaces
  // that with 192 grey on even rows and 224 grey on odd ones.
  const Case cases[] = {
      {"odd shaded", GridKind::kGroups, 1, 1, {224, 224, 224}},
      {"even shaded", GridKind::kGroups, 4, 1, {192, 192, 192}},
      {"settings itself", GridKind::kGroups, 2, 1, {255, 255, 192}},
      {"access row", GridKind::kGroups, 0, 1, {255, 255, 192}},
      {"column 33 even", GridKind::kGroups, 4, 33, {255, 255, 192}},
      {"column 33 odd", GridKind::kGroups, 3, 33, {255, 255, 255}},
      {"names even", GridKind::kGroups, 22, 0, {255, 255, 192}},
      {"names odd", GridKind::kGroups, 21, 0, {255, 255, 255}},
      {"users odd", GridKind::kUsers, 1, 1, {255, 255, 255}},
      {"users even", GridKind::kUsers, 4, 1, {255, 255, 192}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Background(c.kind, marks, c.row, c.column), c.want);
  }
}
