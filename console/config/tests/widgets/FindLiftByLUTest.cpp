// The find-a-lift dialog as the operator uses it: the sources of the root, the fields each source
// shows, the refusal of the first opening's subnet, Enter as the search, and its picture.
#include <filesystem>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/tests/EntryTestPark.h"
#include "console/config/widgets/FindLiftByLU.h"

namespace {

using Dialog = vexo::FindLiftDialog;

constexpr const wchar_t* kPark =
    L"<PULT Name=\"Парк\" Providers=\"7\"><DISP Name=\"Д1\" IdDB=\"100\"><STREET Name=\"Ленина\">"
    L"<HOME Name=\"1\"><LIFT Name=\"п1\" IdDB=\"1\" SubNet=\"1\" UM=\"2\" Slot=\"1\" Addr=\"1\"/>"
    L"</HOME></STREET></DISP></PULT>";

TEST(FindLiftByLUWindowTest, SourcesSwitchTheFieldsAndEnterSearches) {
  vexo::test::EntryTestPark park;
  park.Load(kPark);
  vexo::testing::FakeBoxes boxes;
  vexo::FindLiftValues store;
  CFindLiftByLU dialog(park.root, boxes, nullptr, store);
  dialog.show();
  QApplication::processEvents();
  ASSERT_EQ(dialog.Sources()->count(), 3);
  EXPECT_EQ(dialog.Sources()->itemText(2).toStdWString(), vexo::ConfigString(34255));
  EXPECT_TRUE(dialog.Control(Dialog::kNetGroup)->isVisible());
  EXPECT_FALSE(dialog.Control(Dialog::kSupportGroup)->isVisible());
  EXPECT_FALSE(dialog.Control(Dialog::kDirectGroup)->isVisible());
  EXPECT_EQ(dialog.Edit(Dialog::kSubNet)->text(), QStringLiteral("-1"));
  {
    const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString((folder / "find_lift_by_lu.png").string())));
  }

  // The first opening's subnet is refused; the dialog stays.
  dialog.Edit(Dialog::kAddr)->setText(QStringLiteral("1"));
  dialog.SearchButton()->click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, vexo::DialogExchange::RangeText(0, 65534));
  EXPECT_TRUE(dialog.isVisible());

  // The direct connection's identifier, confirmed with Enter.
  dialog.Sources()->setCurrentIndex(2);
  EXPECT_FALSE(dialog.Control(Dialog::kNetGroup)->isVisible());
  EXPECT_TRUE(dialog.Control(Dialog::kDirectGroup)->isVisible());
  dialog.Edit(Dialog::kIdent)->setText(QStringLiteral("4242"));
  QTest::keyClick(dialog.Edit(Dialog::kIdent), Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Kind(), 3);
  EXPECT_EQ(store.source, 2);
  EXPECT_EQ(store.ident, 4242);
  EXPECT_EQ(boxes.shown.size(), 1u);
}

}  // namespace
