// The rights tables of a user and of a group offscreen: columns, cell clicks by the mouse, the
// saving road of Enter, Esc and the close box, and the widths and placement kept in the
// profile; a screenshot of each under the build folder.
#include "console/users/widgets/RightsDialogs.h"

#include <QTest>

#include <filesystem>

#include <gtest/gtest.h>

#include "console/users/tests/UsersFixture.h"
#include "platform/profile/AppProfile.h"
#include "platform/testsupport/TempDir.h"

namespace {

// Grabs the window as it stands and does not show it; the tests call show first.
void Screenshot(QWidget& window, const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

// Answers each closing question with the answer set at that moment, so a test can change it
// between two closes of the same window. The questions are kept in asked; an empty list proves
// that none came.
struct Boxes : vexo::UserBoxes {
  void Message(const std::wstring&, vexo::UserBoxIcon) override {}
  CloseAnswer AskYesNoCancel(const std::wstring& text) override {
    asked.push_back(text);
    return answer;
  }
  CloseAnswer answer = CloseAnswer::kYes;
  std::vector<std::wstring> asked;
};

// visualRect gives the place within the viewport as scrolled now, so the cell must be brought into
// view first, or the click could fall outside the visible part.
void ClickCell(RightsList& list, int row, int column) {
  const QModelIndex index = list.model()->index(row, column);
  list.scrollTo(index);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
}

// The marked row numbers joined by spaces, such as "0 18" for access and right 18, or an empty
// string when the column has no mark.
std::string MarkedRows(RightsList& list, int column) {
  std::string out;
  for (int r = 0; r < list.rowCount(); ++r)
    if (list.Marked(r, column)) out += (out.empty() ? "" : " ") + std::to_string(r);
  return out;
}

// Each test gets its own profile file in a fresh folder. The folder must be declared before the
// profile, which takes its path while being built and is destroyed first.
class RightsDialogsTest : public ::testing::Test, public vexo::test::UsersFixture {
 protected:
  vexo::test::TempDir dir;
  vexo::AppProfile profile{L"Zarvo", dir.Path() / "hive.xml"};
  Boxes boxes;
};

}  // namespace

// Every right starts with mask 3, the bits of groups 1 and 2. Column 1 is group 0, which has no
// bit and so shows no marks; column 2 is group 1, bit 0, marked in all 23 rows.
TEST_F(RightsDialogsTest, UnmarkingAccessEmptiesTheColumnAndSavingClearsEveryMask) {
  CUserDisp& user = User(L"disp1");
  user.Access.fill(3);
  CDialRightGroups dialog(user, table, false, boxes, profile);
  dialog.show();
  RightsList& list = *dialog.List();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Доступ и права на группы лифтов пользователя - disp1"));
  ASSERT_EQ(list.columnCount(), 7);  // names, five groups, names again
  EXPECT_EQ(list.horizontalHeaderItem(2)->text(), QStringLiteral("Ленина"));
  EXPECT_EQ(list.item(18, 6)->text(), list.item(18, 0)->text());
  EXPECT_EQ(MarkedRows(list, 1), "");  // group 0 has no bit
  EXPECT_EQ(MarkedRows(list, 2), "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22");
  Screenshot(dialog, "DialRightGroups.png");
  // Row 0 is access itself; taking it away takes all rights of that column with it.
  ClickCell(list, 0, 2);
  EXPECT_EQ(MarkedRows(list, 2), "");
  ClickCell(list, 5, 6);  // the names repeated last hold no marks
  EXPECT_EQ(list.item(5, 6)->text(), list.item(5, 0)->text());
  // Escape goes through the saving question, which is answered yes here, so the dialog stores and
  // ends with 1 and not as a cancel.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(boxes.asked, (std::vector<std::wstring>{L"Сохранить ?"}));
  EXPECT_EQ(dialog.result(), 1);
  for (std::size_t r = 0; r < user.Access.size(); ++r) {
    SCOPED_TRACE(r);
    // Only the bit of the emptied column is gone: 3 - 1 = 2, so the other group keeps its rights.
    EXPECT_EQ(user.Access[r], 2u);
  }
  EXPECT_TRUE(user.m_modified);
}

// Without a change the close box ends with 2 and asks nothing. After a click, Cancel keeps the
// window and its pending change, so the second close asks again; No then ends with 2 and the
// user's mask for right 7 stays 0.
TEST_F(RightsDialogsTest, ClosingUnchangedEndsUnaskedAndCancelKeepsTheWindow) {
  CDialRightGroups dialog(User(L"disp1"), table, false, boxes, profile);
  dialog.show();
  dialog.close();
  EXPECT_TRUE(boxes.asked.empty());
  EXPECT_EQ(dialog.result(), 2);
  EXPECT_FALSE(dialog.isVisible());
  CDialRightGroups changed(User(L"disp1"), table, false, boxes, profile);
  changed.show();
  ClickCell(*changed.List(), 7, 4);
  boxes.answer = CloseAnswer::kCancel;
  changed.close();
  EXPECT_TRUE(changed.isVisible());
  boxes.answer = CloseAnswer::kNo;
  changed.close();
  EXPECT_FALSE(changed.isVisible());
  EXPECT_EQ(changed.result(), 2);
  EXPECT_EQ(User(L"disp1").Access[7], 0u);
}

// The rows are rights and the columns are users here, for one group. Marking right 18 for a user
// without access marks row 0 as well, and saving writes the bit of group 5, which is 16, into just
// these two masks.
TEST_F(RightsDialogsTest, TheGroupsTableHasNoAdministratorAndNvramUnloadBringsAccess) {
  auto& group = *static_cast<CGroupDisp*>(table.Groups.m_children.at(3));
  ASSERT_EQ(group.Number, 5);
  CDialRightUsers dialog(group, table, true, boxes, profile);
  dialog.show();
  RightsList& list = *dialog.List();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Доступ и права пользователей на группу лифтов - Садовая"));
  QStringList columns;
  for (int c = 1; c < list.columnCount(); ++c) columns << list.horizontalHeaderItem(c)->text();
  EXPECT_FALSE(columns.contains(QStringLiteral("ADMIN")));
  EXPECT_EQ(columns.size(), 5);
  // The names fill column 0, hence the + 1. An unknown name gives -1 + 1 = 0, which the assertion
  // below catches before the names column is clicked.
  const int disp3 = static_cast<int>(columns.indexOf(QStringLiteral("disp3"))) + 1;
  ASSERT_GT(disp3, 0);
  EXPECT_EQ(list.MarkText(), QStringLiteral("X"));
  ClickCell(list, 18, disp3);
  EXPECT_EQ(MarkedRows(list, disp3), "0 18");
  Screenshot(dialog, "DialRightUsers.png");
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), 1);
  const CUserDisp& user = User(L"disp3");
  for (std::size_t r = 0; r < user.Access.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(user.Access[r], r == 0 || r == 18 ? 16u : 0u);
  }
  // Saving flags just the users whose column changed.
  EXPECT_FALSE(User(L"disp1").m_modified);
}

// The width list starts at column 1; the names column 0 is 500 wide and not part of it. "120,80,"
// therefore sets columns 1 and 2, while the others keep 70 and the repeated names 500.
TEST_F(RightsDialogsTest, WidthsAndPlacementComeFromTheProfileAndGoBack) {
  ASSERT_TRUE(profile.WriteProfileString(L"Param", L"WidthColRightGroups", L"120,80,"));
  ASSERT_TRUE(profile.WriteProfileString(L"Param", L"WinRightGroups", L"400,300,20"));
  {
    CDialRightGroups dialog(User(L"disp1"), table, false, boxes, profile);
    const QRect before = dialog.geometry();
    RightsList& list = *dialog.List();
    EXPECT_EQ(list.columnWidth(0), 500);
    EXPECT_EQ(list.columnWidth(1), 120);
    EXPECT_EQ(list.columnWidth(2), 80);
    EXPECT_EQ(list.columnWidth(3), 70);
    EXPECT_EQ(list.columnWidth(5), 70);
    EXPECT_EQ(list.columnWidth(6), 500);
    EXPECT_EQ(dialog.geometry(), before);  // three numbers: no placement
    list.setColumnWidth(3, 90);
    dialog.show();
    dialog.close();
  }
  // Written back in full, six numbers for columns 1 to 6 each followed by a comma, including the
  // 90 set by hand.
  EXPECT_EQ(profile.GetProfileString(L"Param", L"WidthColRightGroups"), L"120,80,90,70,70,500,");
  // The four numbers are bottom, right, top and left. Left 50 and top 100 give the corner, 610 -
  // 50 = 560 the width and 500 - 100 = 400 the height.
  ASSERT_TRUE(profile.WriteProfileString(L"Param", L"WinRightGroups", L"500,610,100,50"));
  CDialRightGroups again(User(L"disp1"), table, false, boxes, profile);
  EXPECT_EQ(again.geometry(), QRect(50, 100, 560, 400));
  // An empty first number and a number without its closing comma both set nothing: each column
  // keeps 70.
  for (const wchar_t* text : {L",120", L"120"}) {
    ASSERT_TRUE(profile.WriteProfileString(L"Param", L"WidthColRightUsers", text));
    CDialRightUsers users(*static_cast<CGroupDisp*>(table.Groups.m_children.at(1)), table, false, boxes,
                          profile);
    for (int c = 1; c < users.List()->columnCount(); ++c) EXPECT_EQ(users.List()->columnWidth(c), 70);
  }
}

// Settings (row 2) grey every other right but access. Control (row 1) greys rows 3 to 8, the even
// rows from 10 to 20, then 21 and 22. The mark in row 2 is taken away before row 1 is marked, so
// each shading is seen alone.
TEST_F(RightsDialogsTest, AUsersTableGreysWhatSettingsOrControlImply) {
  CUserDisp& user = User(L"disp3");
  CDialRightGroups dialog(user, table, false, boxes, profile);
  dialog.show();
  RightsList& list = *dialog.List();
  // Lists the rows of a column whose background is one of the two greys: 192 on even rows, 224 on
  // odd ones.
  const auto grey = [&](int column) {
    std::string rows;
    for (int r = 0; r < list.rowCount(); ++r) {
      const QColor c = list.CellBackground(r, column);
      if (c == QColor(192, 192, 192) || c == QColor(224, 224, 224))
        rows += (rows.empty() ? "" : " ") + std::to_string(r);
    }
    return rows;
  };
  EXPECT_EQ(grey(2), "");
  ClickCell(list, 2, 2);
  EXPECT_EQ(grey(2), "1 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22");
  ClickCell(list, 2, 2);
  ClickCell(list, 1, 2);
  EXPECT_EQ(grey(2), "3 4 5 6 7 8 10 12 14 16 18 20 21 22");
  // The shading follows the marks of its own column, so the neighbour stays plain.
  EXPECT_EQ(grey(3), "");
}
