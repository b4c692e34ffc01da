// The rights tables' columns, marks and saving, and the remembered widths and placement.
#include "console/users/RightsTables.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/users/RightsGrid.h"
#include "console/users/tests/UsersFixture.h"
#include "platform/text/Text.h"

namespace {

using namespace vexo::rights;

// One column of the grid over a user's marks on a group, as the table holds them.
class Column : public RightsCells {
 public:
  // Works on a copy, so clicks do not touch the user until Marks() is given to StoreMarks.
  explicit Column(const ColumnMarks& marks) : m_marks(marks) {}
  int RowCount() const override { return kRowCount; }
  int ColumnCount() const override { return 2; }
  bool Marked(int row, int column) const override { return column == 1 && m_marks[row]; }
  // The column is ignored because column 1 is the only one with marks; the row must be a valid
  // index.
  void SetMarked(int row, int, bool marked) override { m_marks[row] = marked; }
  const ColumnMarks& Marks() const { return m_marks; }

 private:
  ColumnMarks m_marks;
};

class RightsTablesTest : public ::testing::Test, public vexo::test::UsersFixture {};

}  // namespace

TEST_F(RightsTablesTest, ColumnsAreEveryGroupAndEveryUserButAdministrators) {
  std::vector<std::wstring> groups, users;
  for (const CGroupDisp* g : GroupColumns(table)) groups.push_back(g->Name);
  for (const CUserDisp* u : UserColumns(table)) users.push_back(u->Name);
  EXPECT_EQ(groups, (std::vector<std::wstring>{L"Ноль", L"Ленина", L"Мира", L"Садовая", L"Лишняя"}));
  EXPECT_EQ(std::count(users.begin(), users.end(), L"ADMIN"), 0);
  EXPECT_EQ(users.size(), 5u);
}

TEST_F(RightsTablesTest, MarksNeedAccessAndGroupsWithoutABitAreEmpty) {
  CUserDisp& user = User(L"disp2");
  // Bit 0 stands for group 1. MarksOf looks at access first, so this bit in mask 3 gives no mark
  // while the same bit in mask 0 is clear.
  user.Access[3] = 1;  // a right on group 1 without access to it
  EXPECT_EQ(MarksOf(user, 1), ColumnMarks{});
  ColumnMarks five{};
  five[0] = five[6] = true;
  EXPECT_EQ(MarksOf(user, 5), five);
  CUserDisp& admin = User(L"ADMIN");
  // Masks have 32 bits, for groups 1 to 32. Groups 0 and 33 read as empty and are refused on
  // saving, with neither the masks nor the modified flag changed.
  EXPECT_EQ(MarksOf(admin, 33), ColumnMarks{});
  EXPECT_EQ(MarksOf(admin, 0), ColumnMarks{});
  EXPECT_FALSE(StoreMarks(admin, 33, ColumnMarks{}));
  EXPECT_FALSE(StoreMarks(admin, 0, ColumnMarks{}));
  EXPECT_EQ(admin.Access[0], 0xFFFFFFFFu);
  EXPECT_FALSE(admin.m_modified);
}

TEST_F(RightsTablesTest, UnmarkingAccessThenSavingClearsTheBitInEveryMask) {
  CUserDisp& user = User(L"ADMIN");  // every mask but 0 and 1 is empty: fill them
  user.Access.fill(0xFFFFFFFFu);
  Column column(MarksOf(user, 2));
  RightsGrid grid(GridKind::kGroups);
  // Access is already marked, so this click empties the column, and saving then has to clear the
  // group's bit in each mask.
  grid.Click(column, kRowAccess, 1);
  EXPECT_EQ(column.Marks(), ColumnMarks{});
  ASSERT_TRUE(StoreMarks(user, 2, column.Marks()));
  for (std::size_t r = 0; r < user.Access.size(); ++r) {
    SCOPED_TRACE(r);
    // Group 2 is bit 1, value 2: 0xFFFFFFFF without it is 0xFFFFFFFD, which is -3 as a signed
    // number and so begins the saved text.
    EXPECT_EQ(user.Access[r], 0xFFFFFFFDu);
  }
  EXPECT_TRUE(user.m_modified);
  EXPECT_EQ(user.m_element.GetAttribute(L"Access").value_or(L"").substr(0, 3), L"-3,");
}

TEST_F(RightsTablesTest, MarkingNvramUnloadBringsAccessAndSavingSetsBothMasks) {
  CUserDisp& user = User(L"disp3");
  Column column(MarksOf(user, 5));
  RightsGrid grid(GridKind::kUsers);
  grid.Click(column, 18, 1);
  ASSERT_TRUE(StoreMarks(user, 5, column.Marks()));
  for (std::size_t r = 0; r < user.Access.size(); ++r) {
    SCOPED_TRACE(r);
    // Group 5 is bit 4, so its value is 16. A row number is also the index of its mask: 18 was
    // clicked, and 0 is the access that the click added.
    EXPECT_EQ(user.Access[r], r == 0 || r == 18 ? 16u : 0u);
  }
  // Saving the same marks again changes nothing.
  user.m_modified = false;
  EXPECT_FALSE(StoreMarks(user, 5, column.Marks()));
  EXPECT_FALSE(user.m_modified);
}

TEST(RightsTables, WidthsTakeANumberOnlyWhenACommaFollows) {
  struct Case {
    const char* name;
    const wchar_t* text;
    std::vector<int> widths;
  };
  // A width counts only once its comma is read, so in "120,80" the 80 is dropped. Zero and
  // negative widths give the default 70 and reading goes on, while a word or an empty place ends
  // it and leaves the rest at 70.
  const Case cases[] = {
      {"two numbers, the rest default", L"120,80,", {120, 80, 70, 70}},
      {"leading comma", L",120", {70, 70, 70, 70}},
      {"no comma", L"120", {70, 70, 70, 70}},
      {"the last without a comma", L"120,80", {120, 70, 70, 70}},
      {"non-positive ones default, the rest still read", L"0,-5,90,", {70, 70, 90, 70}},
      {"more numbers than columns", L"1,2,3,4,5,6,", {1, 2, 3, 4}},
      {"a word stops the reading", L"100,x,90,", {100, 70, 70, 70}},
      {"empty", L"", {70, 70, 70, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseWidths(c.text, 4), c.widths);
  }
  // The trailing comma is needed, since ParseWidths would drop the last width without it.
  EXPECT_EQ(FormatWidths({500, 120, 70}), L"500,120,70,");
  EXPECT_EQ(ParseWidths(FormatWidths({5, 6}), 2), (std::vector<int>{5, 6}));
}

TEST(RightsTables, APlacementIsFourNumbersBottomRightTopLeft) {
  // The text runs opposite to the struct's fields: 400 comes first in the text and last in the
  // struct. Negative numbers are accepted.
  EXPECT_EQ(ParsePlacement(L"400,300,20,10"), (Placement{10, 20, 300, 400}));
  EXPECT_EQ(ParsePlacement(L"-4,3,-2,1"), (Placement{1, -2, 3, -4}));
  // A missing, empty or non-numeric part or a wrong separator refuses the whole text; no part gets
  // a default.
  for (const wchar_t* text : {L"400,300,20", L"", L"a,b,c,d", L"400,300,,10", L"400;300;20;10"}) {
    SCOPED_TRACE(vexo::ToUtf8(text));
    EXPECT_EQ(ParsePlacement(text), std::nullopt);
  }
  EXPECT_EQ(FormatPlacement({10, 20, 300, 400}), L"400,300,20,10");
}
