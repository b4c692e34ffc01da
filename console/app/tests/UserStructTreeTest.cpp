// The user structure dialog hosting the users' lifts tree: a double-clicked lift ends it with 1
// and the lift, Enter with 1 and no lift, Escape with 2.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "console/app/dialogs/UserStruct.h"
#include "console/users/tests/UsersFixture.h"
#include "console/users/widgets/StructTrees.h"

namespace {

using namespace vexo::access;

void Key(QWidget& widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
}

void DoubleClick(QWidget& widget, QPoint at) {
  const QPointF global = widget.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &dbl);
}

class UserStructTreeTest : public ::testing::Test, public vexo::test::UsersFixture {
 protected:
  // The dialog on disp1's lifts in mode 1 with access chosen, driven by the action once it runs.
  std::pair<int, std::intptr_t> Run(const std::function<void(CUserStruct&, CTreeUserStruct&)>& act) {
    Chosen chosen{};
    chosen[0] = true;
    CUserStruct* host = nullptr;
    auto tree = std::make_unique<CTreeUserStruct>(park, table, UserLiftsMode::kEveryChosen, chosen,
                                                  [&](int m, std::intptr_t l) { host->OnMessage(m, l); });
    CTreeUserStruct& treeRef = *tree;
    CUserStruct dialog(std::move(tree), treeRef, L"disp1", L"1");
    host = &dialog;
    QTimer::singleShot(0, [&] { act(dialog, treeRef); });
    // A step that misses fails the test instead of leaving the dialog open.
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(99); });
    const int result = dialog.exec();
    return {result, dialog.Chosen()};
  }
};

}  // namespace

TEST_F(UserStructTreeTest, ADoubleClickedLiftEndsWithItEnterWithoutEscapeWithTwo) {
  const auto picked = Run([](CUserStruct&, CTreeUserStruct& tree) {
    tree.expandAll();
    QTreeWidgetItem* item =
        tree.findItems(QStringLiteral("п2 - b"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(item, nullptr);
    tree.scrollToItem(item);
    DoubleClick(*tree.viewport(), tree.visualItemRect(item).center());
  });
  EXPECT_EQ(picked.first, 1);
  EXPECT_EQ(picked.second, reinterpret_cast<std::intptr_t>(&park.Lift(2)));
  const auto enter = Run([](CUserStruct& dialog, CTreeUserStruct&) { Key(dialog, Qt::Key_Return); });
  EXPECT_EQ(enter, (std::pair<int, std::intptr_t>{1, 0}));
  const auto escape = Run([](CUserStruct& dialog, CTreeUserStruct&) { Key(dialog, Qt::Key_Escape); });
  EXPECT_EQ(escape.first, 2);
  EXPECT_EQ(escape.second, 0);
}
