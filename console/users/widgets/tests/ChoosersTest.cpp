// The six choosers offscreen: what they list, the check boxes, confirming with and without a
// choice; a screenshot of each under the build folder.
#include "console/users/widgets/Choosers.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include <gtest/gtest.h>

#include "console/users/Rights.h"
#include "console/users/tests/UsersFixture.h"

namespace {

using namespace vexo::choose;

// Shows the window itself, so callers may pass a dialog that was never shown; it is still visible
// afterwards.
void Screenshot(QWidget& window, const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  window.show();
  EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

// Keeps the text of each message so that a test can check which refusals came up and in what
// order. One object serves all dialogs of a test, so the texts add up.
struct Boxes : vexo::UserBoxes {
  void Message(const std::wstring& text, vexo::UserBoxIcon) override { shown.push_back(text); }
  CloseAnswer AskYesNoCancel(const std::wstring&) override { return CloseAnswer::kCancel; }
  std::vector<std::wstring> shown;
};

// Top-level items in display order, so comparing with a list checks the order as well.
QStringList Texts(QTreeWidget& tree) {
  QStringList texts;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) texts << tree.topLevelItem(i)->text(0);
  return texts;
}

QStringList Texts(QComboBox& list) {
  QStringList texts;
  for (int i = 0; i < list.count(); ++i) texts << list.itemText(i);
  return texts;
}

// Sets the check box directly, without the mouse. The text must be in the tree: without a match
// value(0) is null. Of equal texts the first is taken.
void Check(QTreeWidget& tree, const QString& text) {
  tree.findItems(text, Qt::MatchExactly).value(0)->setCheckState(0, Qt::Checked);
}

// Finds the OK button by its object name and clicks it; the tests use this on dialogs that are not
// shown yet, too.
void ClickOk(QDialog& dialog) {
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("b1")), Qt::LeftButton);
}

class ChoosersWindowsTest : public ::testing::Test, public vexo::test::UsersFixture {
 protected:
  Boxes boxes;
};

}  // namespace

// Each group stands for one bit of the mask, bit number - 1. Checking the first and the third item
// gives 1 + 16 = 17, as "Садовая с" is group 5.
TEST_F(ChoosersWindowsTest, AddGroupListsOnlyUngrantedGroupsOneToThirtyTwo) {
  CDialAddGroup all(table, 0, L"", boxes);
  EXPECT_EQ(Texts(*all.Tree()), (QStringList{"Ленина центр", "Мира м", "Садовая с"}));
  EXPECT_EQ(all.windowTitle(), QStringLiteral("Добавить доступ к группам лифтов"));
  Check(*all.Tree(), "Ленина центр");
  Check(*all.Tree(), "Садовая с");
  ClickOk(all);
  EXPECT_EQ(all.result(), 1);
  EXPECT_EQ(all.m_result, 17u);
  Screenshot(all, "DialAddGroup.png");
  // With all 32 bits granted nothing is left to list, so OK can only bring up the message and must
  // keep the dialog open.
  CDialAddGroup granted(table, 0xFFFFFFFFu, L"Права", boxes);
  EXPECT_EQ(granted.windowTitle(), QStringLiteral("Права"));
  EXPECT_EQ(granted.Tree()->topLevelItemCount(), 0);
  granted.show();
  ClickOk(granted);
  EXPECT_TRUE(granted.isVisible());
  EXPECT_EQ(boxes.shown, (std::vector<std::wstring>{L"Не выбрано ни одной группы"}));
}

// 18 is 2 + 16, so the second and third items start checked. Unlike when adding groups, OK with
// nothing checked is a valid answer here: it ends with 1 and an empty mask.
TEST_F(ChoosersWindowsTest, MembershipShowsTheMaskAndMayEmptyIt) {
  CDialMemberGroup dialog(table, 18);
  const auto* tree = dialog.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(tree->topLevelItem(1)->checkState(0), Qt::Checked);
  EXPECT_EQ(tree->topLevelItem(2)->checkState(0), Qt::Checked);
  Screenshot(dialog, "DialMemberGroup.png");
  dialog.Tree()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  dialog.Tree()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  ClickOk(dialog);
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(dialog.m_result, 0u);
}

// The masks are indexed by right and hold one bit per group; 3 asks about the first two groups.
// Right 6 has mask 1, so the second group still lacks it and it is offered. Right 7 has mask 3, so
// both groups hold it and it is left out.
TEST_F(ChoosersWindowsTest, AddRightOffersWhatOneOfTheGroupsLacksAndWantsAChoice) {
  Masks masks{};
  masks[6] = 1;
  masks[7] = 3;
  CDialAddRight dialog(3, masks, boxes);
  const QStringList texts = Texts(*dialog.Tree());
  EXPECT_EQ(texts.size(), 21);
  EXPECT_TRUE(texts.contains(QString::fromStdWString(RightText(6))));
  EXPECT_FALSE(texts.contains(QString::fromStdWString(RightText(7))));
  dialog.show();
  ClickOk(dialog);
  EXPECT_EQ(boxes.shown, (std::vector<std::wstring>{L"Не выбрано ни одного права"}));
  EXPECT_TRUE(dialog.isVisible());
  Check(*dialog.Tree(), QString::fromStdWString(RightText(6)));
  ClickOk(dialog);
  EXPECT_EQ(dialog.result(), 1);
  // The answer carries both requested groups, not just the one that lacked the right.
  EXPECT_EQ(dialog.m_result[6], 3u);
  EXPECT_EQ(dialog.m_result[7], 0u);
  Screenshot(dialog, "DialAddRight.png");
}

// OK with nothing checked ends with 2 and asks for no choice. With disp1 checked, the bit of group
// 5 (16) joins the access mask: 19 is 16 + 3, so the bits it had before stay.
TEST_F(ChoosersWindowsTest, AddUsersHidesThoseWhoseChainHoldsTheGroup) {
  CDialAddUsers none(table, 5);
  EXPECT_EQ(Texts(*none.Tree()), (QStringList{"blocked", "disp1", "new"}));
  ClickOk(none);
  EXPECT_EQ(none.result(), 2);
  CDialAddUsers dialog(table, 5);
  Check(*dialog.Tree(), "disp1");
  Screenshot(dialog, "DialAddUsers.png");
  ClickOk(dialog);
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(User(L"disp1").Access[0], 19u);
  EXPECT_TRUE(User(L"disp1").m_justAdded);
}

TEST_F(ChoosersWindowsTest, DefaultProfileAndSourceUserWantASelection) {
  CDialSelDefaultProfil profiles(table, User(L"blocked"), boxes);
  EXPECT_EQ(Texts(*profiles.List()), (QStringList{"Общий", "Общий", "Свой"}));
  profiles.show();
  ClickOk(profiles);
  EXPECT_TRUE(profiles.isVisible());
  // Two profiles share the text "Общий", so the choice is made by index and not by text.
  profiles.List()->setCurrentIndex(2);
  Screenshot(profiles, "DialSelDefaultProfil.png");
  ClickOk(profiles);
  EXPECT_EQ(profiles.result(), 1);
  EXPECT_EQ(profiles.m_result, L"Свой");

  CDialSelModelUser source(table, User(L"disp3"), boxes);
  EXPECT_EQ(Texts(*source.List()), (QStringList{"blocked", "disp1", "disp1\\disp2"}));
  source.show();
  ClickOk(source);
  EXPECT_TRUE(source.isVisible());
  // The first message is still there from the profile dialog above, because both dialogs report to
  // the same boxes.
  EXPECT_EQ(boxes.shown,
            (std::vector<std::wstring>{L"Не выбран профиль", L"Не выбран пользователь - прототип"}));
  source.List()->setCurrentIndex(2);
  Screenshot(source, "DialSelModelUser.png");
  ClickOk(source);
  // The answer points at the document's own user, found by the item that shows its path
  // "disp1\disp2".
  EXPECT_EQ(source.m_result, &User(L"disp2"));
  // For disp1 neither the user itself nor disp2, which the path above puts under it, is offered as
  // a source.
  CDialSelModelUser first(table, User(L"disp1"), boxes);
  EXPECT_EQ(Texts(*first.List()), (QStringList{"blocked"}));
}
