// The membership tree and the user's lifts tree offscreen: the items, the context commands with
// their questions, the right and double clicks; a screenshot of each under the build folder.
#include <QMenu>
#include <QTest>

#include <filesystem>

#include <gtest/gtest.h>

#include "console/users/tests/UsersFixture.h"
#include "console/users/widgets/StructTrees.h"

namespace {

using namespace vexo::access;

// Saves what the widget draws as a picture under the build folder. create_directories is no error
// when the folder exists, so tests may run in any order. The extension in the name picks the image
// format, and a failed save marks the test failed but lets it go on.
void Screenshot(QWidget& window, const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

// Answers the trees' questions without a window. Messages and questions land in the same list, so
// its size counts both.
struct Boxes : vexo::UserBoxes {
  void Message(const std::wstring& text, vexo::UserBoxIcon) override { asked.push_back(text); }
  CloseAnswer AskYesNoCancel(const std::wstring& text) override {
    asked.push_back(text);
    return CloseAnswer::kCancel;
  }
  bool AskYesNo(const std::wstring& text) override {
    asked.push_back(text);
    return yes;
  }
  // The answer to the next AskYesNo; a test flips it between clicks to go through refusal and
  // consent on one tree.
  bool yes = true;
  std::vector<std::wstring> asked;
};

// Searches the whole tree for an exact text, collapsed branches included, and returns the first
// match or null. Tests use null as proof that an item has gone.
QTreeWidgetItem* Find(QTreeWidget& tree, const QString& text) {
  const auto items = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return items.isEmpty() ? nullptr : items.first();
}

// Scrolls first, because visualItemRect is in viewport coordinates and changes with the scroll
// position. The point is meant for mouse events sent to the viewport, not to the tree itself.
QPoint Centre(QTreeWidget& tree, QTreeWidgetItem* item) {
  tree.scrollToItem(item);
  return tree.visualItemRect(item).center();
}

class StructTreesTest : public ::testing::Test, public vexo::test::UsersFixture {
 protected:
  // Looks a group up by its Number, not by its place in the list. It returns a reference and so
  // has no null to give; an unknown number throws, which gtest reports as a failure of the test.
  CGroupDisp& Group(int number) {
    for (CNodeB* n : table.Groups.m_children)
      if (auto* g = static_cast<CGroupDisp*>(n); g->Number == number) return *g;
    throw std::logic_error("no group");
  }
  Boxes boxes;
};

}  // namespace

TEST_F(StructTreesTest, AGroupInOneHouseShowsOnePointStreetAndHouseUnderItsCaption) {
  // The flag picks the side: true lists the lifts the group can reach, false those it cannot, and
  // the caption changes with it.
  CGroupStruct window(park, Group(5), true, boxes);
  window.show();
  CTreeGroupStruct& tree = *window.Tree();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Доступны для Садовая"));
  // ASSERT, not EXPECT, since the next lines dereference the item they fetch and must not run on
  // an empty tree.
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem* point = tree.topLevelItem(0);
  EXPECT_EQ(point->text(0), QStringLiteral("Окраина"));
  ASSERT_EQ(point->childCount(), 1);
  ASSERT_EQ(point->child(0)->childCount(), 1);
  EXPECT_EQ(point->child(0)->child(0)->child(0)->text(0), QStringLiteral("п9 - g"));
  EXPECT_EQ(tree.size(), window.size() - QSize(4, 4));
  CGroupStruct others(park, Group(2), false, boxes);
  EXPECT_EQ(others.windowTitle(), QStringLiteral("Недоступны для Мира"));
  // A group with nothing to list gives an empty tree, not an error.
  CGroupStruct none(park, Group(33), false, boxes);
  EXPECT_EQ(none.Tree()->topLevelItemCount(), 0);
  tree.expandAll();
  Screenshot(window, "GroupStruct.png");
}

TEST_F(StructTreesTest, ContextCommandsMoveLiftsAndAskForWholeNodes) {
  CGroupStruct window(park, Group(2), false, boxes);
  window.show();
  CTreeGroupStruct& tree = *window.Tree();
  tree.expandAll();
  std::vector<QString> menus;
  int pick = 0;
  // Takes the place of the popup, which would otherwise wait for a user. It notes the first item's
  // text and returns pick as the chosen command, 0 being none. pick is captured by reference, so
  // changing it later steers the next click.
  tree.m_runMenu = [&](QMenu& menu, const QPoint&) {
    menus.push_back(menu.actions().value(0) ? menu.actions()[0]->text() : QString());
    return pick;
  };
  // Empty space: no menu.
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, QPoint(5, tree.viewport()->height() - 3));
  EXPECT_TRUE(menus.empty());
  // A house, answered No: nothing changes and the item stays.
  boxes.yes = false;
  pick = 2936;
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, Centre(tree, Find(tree, QStringLiteral("дом 1"))));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], QStringLiteral("Включить лифты дома в группу"));
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0], L"Включить лифты дома в группу ?");
  EXPECT_NE(Find(tree, QStringLiteral("дом 1")), nullptr);
  // Lift 1 still has just its old bit, and m_modified shows that the refused command did not touch
  // the record.
  EXPECT_EQ(park.Lift(1).Access, 1);
  EXPECT_FALSE(park.Lift(1).m_modified);
  // Yes: the house's lifts join and its item goes.
  boxes.yes = true;
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, Centre(tree, Find(tree, QStringLiteral("дом 1"))));
  EXPECT_EQ(Find(tree, QStringLiteral("дом 1")), nullptr);
  // Group n owns bit n - 1 of Access, so joining group 2 adds 2 to the old 1, giving 3.
  EXPECT_EQ(park.Lift(1).Access, 3);
  // Lift 5 stands in the same house, which shows that the command on a house reaches more than one
  // lift.
  EXPECT_EQ(park.Lift(5).Access, 3);
  EXPECT_TRUE(park.Lift(5).m_modified);
  // One lift, unasked.
  pick = 2925;
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, Centre(tree, Find(tree, QStringLiteral("п9 - g"))));
  EXPECT_EQ(menus.back(), QStringLiteral("Включить лифт в группу"));
  // Still the two questions about the house: the single lift's command asked nothing.
  EXPECT_EQ(boxes.asked.size(), 2u);
  // 18 is 16 + 2: the lift keeps group 5 and gains group 2, so joining adds a bit and does not
  // overwrite the mask.
  EXPECT_EQ(park.Lift(9).Access, 18);
  EXPECT_EQ(Find(tree, QStringLiteral("п9 - g")), nullptr);
  // A command of another kind than the remembered node does nothing.
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, Centre(tree, Find(tree, QStringLiteral("Мира"))));
  // The right click left a street as the remembered node, while 2925 is the command for one lift.
  // The kinds differ, so the street stays and lift 4 keeps Access 0.
  tree.OnCommand(2925);
  EXPECT_NE(Find(tree, QStringLiteral("Мира")), nullptr);
  EXPECT_EQ(park.Lift(4).Access, 0);
}

TEST_F(StructTreesTest, MembersMenuExcludesAndImagesFollowTyp) {
  CGroupStruct window(park, Group(1), true, boxes);
  window.show();
  CTreeGroupStruct& tree = *window.Tree();
  tree.expandAll();
  int offered = 0;
  tree.m_runMenu = [&](QMenu& menu, const QPoint&) {
    // Each menu action carries its command number as data; returning 0 afterwards means that
    // looking at the menu runs nothing.
    offered = menu.actions()[0]->data().toInt();
    return 0;
  };
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, Centre(tree, Find(tree, QStringLiteral("Центр"))));
  EXPECT_EQ(offered, 2931);
  // "Typ" 5 draws as the other lifts, "Typ" 1 not.
  const QImage other = Find(tree, QStringLiteral("пб - e"))->icon(0).pixmap(16, 16).toImage();
  const QImage typ1 = Find(tree, QStringLiteral("па - a"))->icon(0).pixmap(16, 16).toImage();
  const QImage typ3 = Find(tree, QStringLiteral("п3 - c"))->icon(0).pixmap(16, 16).toImage();
  // QImage compares pixels, so these lines check the drawn pictures and not the identity of the
  // icons.
  EXPECT_NE(other, typ1);
  EXPECT_NE(other, typ3);
  CGroupStruct others(park, Group(5), false, boxes);
  // The same lift seen from the list of those outside group 5: its picture does not depend on
  // which list shows it.
  const QImage plainOther = Find(*others.Tree(), QStringLiteral("пб - e"))->icon(0).pixmap(16, 16).toImage();
  EXPECT_EQ(other, plainOther);
}

TEST_F(StructTreesTest, TheUsersTreeHandsADoubleClickedLiftToItsHost) {
  // Declared before the tree, whose callback refers to it, so it outlives the tree.
  std::vector<std::pair<int, std::intptr_t>> posted;
  Chosen chosen{};
  chosen[0] = true;
  CTreeUserStruct tree(park, table, UserLiftsMode::kEveryChosen, chosen,
                       [&](int m, std::intptr_t l) { posted.emplace_back(m, l); });
  tree.resize(300, 400);
  tree.Init(L"disp1", L"");
  tree.show();
  tree.expandAll();
  EXPECT_EQ(Find(tree, QStringLiteral("п0 - z")), nullptr);
  // The second value follows the level of the selected node: 0 before any selection, 3 for a
  // house, 4 for a lift.
  EXPECT_EQ(tree.GetSelectedLift().second, 0);
  // A house selects only.
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, Centre(tree, Find(tree, QStringLiteral("дом 2"))));
  // Runs the event loop before checking, so that a notice posted by mistake would have arrived by
  // now.
  QCoreApplication::processEvents();
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(tree.GetSelectedLift().second, 3);
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, Centre(tree, Find(tree, QStringLiteral("п2 - b"))));
  EXPECT_TRUE(posted.empty());  // posted, not sent
  QCoreApplication::processEvents();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, 0x8014);
  // The host gets the lift's address as an integer. It is the record in park itself, so it is good
  // for as long as park holds that lift.
  EXPECT_EQ(posted[0].second, reinterpret_cast<std::intptr_t>(&park.Lift(2)));
  EXPECT_EQ(tree.GetSelectedLift().second, 4);
  Screenshot(tree, "UserStruct.png");
  // The unknown user's tree is empty; an empty chosen set for mode 1 lets every lift pass.
  tree.Init(L"nobody", L"");
  EXPECT_EQ(tree.topLevelItemCount(), 0);
}
