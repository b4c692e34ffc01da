// The additional parameters' windows offscreen: the last-value combo and note, the sheet's pages,
// Apply, Cancel and the checks on leaving a page, the stop names list with its in-place edit and
// the user event name; screenshots of the full sheet, a cloud console's sheet and the stop names.
#include <filesystem>
#include <memory>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/tests/EntryTestPark.h"
#include "console/config/tests/widgets/MenuWatch.h"
#include "console/config/widgets/LastControls.h"
#include "console/config/widgets/NameFloor.h"
#include "console/config/widgets/ParamLiftSheet.h"
#include "console/model/Lift.h"

namespace {

namespace pl = vexo::pl;
using vexo::BoxAnswer;

// Showing the window and running the pending events lets the layout settle before the grab. The
// window stays open afterwards, which later steps of a test may rely on.
void Screenshot(QWidget& window, const char* name) {
  window.show();
  QApplication::processEvents();
  const std::filesystem::path dir = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((dir / name).string())));
}

// The dialog or page a field tells when it took its last value.
class Owner final : public QWidget {
 public:
  // Grows by one for each notice delivered, not for each one posted, so tests run the events
  // before they expect a new count.
  int told = 0;

 protected:
  // The event is counted and still passed on, so the widget behaves as any other.
  bool event(QEvent* e) override {
    if (e->type() == vexo::kLastTakenEvent) ++told;
    return QWidget::event(e);
  }
};

using vexo::testing::MenuWatch;

// The choice changes the text at once, but the owner is told through a posted event. The second
// round takes a value equal to the present text and must still tell the owner, though the text
// itself does not change.
TEST(LastControlsWindow, RightClickOffersTheLastValueAndTellsTheOwnerAfterwards) {
  Owner owner;
  // Declared after its parent so that it is destroyed first; the other way round the owner would
  // delete a child that lives on the stack.
  vexo::CLastBox box(L"ЖЭК-5", &owner, &owner);
  box.addItems({QStringLiteral("А"), QStringLiteral("Б")});
  box.setEditText(QStringLiteral("старое"));
  owner.show();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first take" : "taken again, same text");
    // Must exist before the press: the press does not return until the menu is gone, and the watch
    // is what chooses the item and closes it.
    MenuWatch watch(true);
    // Sent to the line edit inside the combo, since that is the widget under the operator's mouse.
    QTest::mousePress(box.lineEdit(), Qt::RightButton);
    EXPECT_EQ(watch.Items(), QStringList{QStringLiteral("ЖЭК-5")});
    EXPECT_EQ(box.currentText(), QStringLiteral("ЖЭК-5"));
    // Posted: the owner hears of it once the menu has gone.
    EXPECT_EQ(owner.told, round);
    QApplication::processEvents();
    // In the first round the count goes from 0 to 1, in the second from 1 to 2.
    EXPECT_EQ(owner.told, round + 1);
  }
  // Taking the last value fills the text only; it does not add a row to the list.
  EXPECT_EQ(box.count(), 2);
  EXPECT_EQ(box.itemText(0), QStringLiteral("А"));
}

// With nothing remembered, the right click, Ctrl+Q and Ctrl+R must all leave the fields and the
// owner alone.
TEST(LastControlsWindow, AnEmptyLastValueShowsNoMenu) {
  Owner owner;
  vexo::CLastBox box(L"", &owner, &owner);
  vexo::CLastEdit note(L"", &owner, &owner);
  owner.show();
  MenuWatch watch(false);
  QTest::mousePress(box.lineEdit(), Qt::RightButton);
  QTest::keyClick(&note, Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClick(&note, Qt::Key_R, Qt::ControlModifier);
  // The watch looks every 10 ms, so 100 ms give it several chances to catch a menu that should not
  // be there.
  QTest::qWait(100);
  EXPECT_TRUE(watch.Items().isEmpty());
  EXPECT_EQ(owner.told, 0);
  EXPECT_TRUE(note.toPlainText().isEmpty());
}

TEST(LastControlsWindow, NoteTakesItsLastValueByCtrlQAndByItsMenu) {
  Owner owner;
  vexo::CLastEdit note(L"ключ у консьержа", &owner, &owner);
  owner.show();
  QTest::keyClick(&note, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(note.toPlainText(), QStringLiteral("ключ у консьержа"));
  // Emptied so that the text found after the menu can only come from the menu.
  note.clear();
  MenuWatch watch(true);
  QTest::keyClick(&note, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(watch.Items(), QStringList{QStringLiteral("ключ у консьержа")});
  EXPECT_EQ(note.toPlainText(), QStringLiteral("ключ у консьержа"));
  QApplication::processEvents();
  // Two takes, two notices. The menu's own event handling may have delivered the first one early,
  // so only the total is checked.
  EXPECT_EQ(owner.told, 2);
}

// Holds a park with three lifts in one house, and what the sheets share: the remembered values,
// the message boxes and a count of save calls. A test that needs the cloud calls Load again.
class SheetWindows : public ::testing::Test {
 protected:
  SheetWindows() { Load(false); }
  void Load(bool cloud, const std::wstring& first = L"") {
    // The old park is destroyed here, so a CLift& taken before the call must not be used after it.
    park = std::make_unique<vexo::test::EntryTestPark>();
    park->root.UseCloud = cloud;
    park->Load(
        L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"1\">"
        L"<LIFT Name=\"п. 1\" ID=\"1\" SubNet=\"3\" UM=\"2\" Slot=\"1\" Addr=\"5\" Owner=\"ЖЭК\" "
        L"JobYear=\"2010\" " +
        first +
        L"/><LIFT Name=\"п. 2\" ID=\"2\" SubNet=\"3\" UM=\"2\" Slot=\"1\" Addr=\"6\" JobYear=\"1999\" "
        L"Model=\"ПП-0411\"/><LIFT Name=\"п. 3\" ID=\"3\" SubNet=\"3\" UM=\"2\" Slot=\"1\" Addr=\"7\" "
        L"JobYear=\"2010\"/></HOME></STREET></DISP></PULT>");
  }
  CLift& Lift(std::size_t i) { return park->Lift(park->Home(0, 0, 0), i); }
  // By default both bits of 6 are set. The tests below show what they do: 4 or 0 leaves the
  // reference page alone, so it is bit 2 that brings the other pages.
  std::unique_ptr<ParamLift> Sheet(CLift& lift, std::uint32_t features = 6) {
    return std::make_unique<ParamLift>(
        lift, vexo::ParamLiftLogic::Env{park->root, features, memory, [this] { ++saved; }}, &boxes);
  }
  // The page is an index among the pages shown, not a fixed number: the reference page is 3 in the
  // full sheet, 2 under the cloud and 0 without the other pages. A control of another type gives
  // null.
  template <typename T>
  static T* Field(ParamLift& sheet, std::size_t page, int control) {
    return qobject_cast<T*>(sheet.Page(page).Control(control));
  }
  static QStringList Tabs(const ParamLift& sheet) {
    QStringList tabs;
    for (int i = 0; i < sheet.Tabs()->count(); ++i) tabs << sheet.Tabs()->tabText(i);
    return tabs;
  }

  std::unique_ptr<vexo::test::EntryTestPark> park;
  // Outlives the sheets, which get it through their environment; what a test puts in before making
  // a sheet is what the fields offer.
  vexo::ParamReferMemory memory;
  vexo::testing::FakeBoxes boxes;
  int saved = 0;
};

// Four pages with features 6, one with 4, and three for a cloud console, which has no SIP page
// even with 6.
TEST_F(SheetWindows, PagesFollowTheServersBitAndTheCloud) {
  auto full = Sheet(Lift(0));
  EXPECT_EQ(Tabs(*full), (QStringList{QStringLiteral("SIP"), QStringLiteral("Статистика работы приводов"),
                                      QStringLiteral("Видеофон"), QStringLiteral("Справочные параметры")}));
  EXPECT_EQ(full->windowTitle(), QString::fromStdWString(Lift(0).GetNameWithNumber()));
  auto* password = Field<QLineEdit>(*full, 0, pl::kSipPasswd);
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(full->ApplyButton()->isEnabled());
  Screenshot(*full, "ParamLift.png");
  auto refer = Sheet(Lift(0), 4);
  EXPECT_EQ(Tabs(*refer), QStringList{QStringLiteral("Справочные параметры")});
  Load(true);
  auto cloud = Sheet(Lift(0));
  EXPECT_EQ(Tabs(*cloud), (QStringList{QStringLiteral("Статистика работы приводов"),
                                       QStringLiteral("Видеофон"), QStringLiteral("Справочные параметры")}));
  // The reference page has moved up one place, as SIP is gone.
  cloud->Tabs()->setCurrentIndex(2);
  Screenshot(*cloud, "ParamLift-cloud.png");
}

// Follows a remembered owner from the menu through the Apply button to the lift itself.
TEST_F(SheetWindows, ReferencePageListsTheParkAndOffersTheLastValue) {
  memory.last[0] = L"ТСЖ Заря";
  auto sheet = Sheet(Lift(0), 0);
  auto* year = Field<QComboBox>(*sheet, 0, pl::kJobYear);
  ASSERT_NE(year, nullptr);
  // The three lifts have 2010, 1999 and 2010: the repeated year is listed once, and the order is
  // that of first appearance, not of size.
  ASSERT_EQ(year->count(), 2);
  EXPECT_EQ(year->itemText(0), QStringLiteral("2010"));
  EXPECT_EQ(year->itemText(1), QStringLiteral("1999"));
  EXPECT_EQ(year->currentText(), QStringLiteral("2010"));
  auto* owner = Field<QComboBox>(*sheet, 0, 1093);
  EXPECT_EQ(owner->currentText(), QStringLiteral("ЖЭК"));
  EXPECT_EQ(owner->lineEdit()->maxLength(), 255);
  sheet->show();
  EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
  MenuWatch watch(true);
  QTest::mousePress(owner->lineEdit(), Qt::RightButton);
  EXPECT_EQ(owner->currentText(), QStringLiteral("ТСЖ Заря"));
  // The page hears of the taken value by a posted event, so Apply can only turn on after the
  // events have run.
  QApplication::processEvents();
  EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
  QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_EQ(Lift(0).Owner, L"ТСЖ Заря");
  EXPECT_EQ(saved, 1);
}

// Yes does not save: it returns to the sheet with the typed text in place. No closes it. In both
// cases the lift keeps its empty value.
TEST_F(SheetWindows, CancelAfterAChangeAsks) {
  struct Case {
    const char* name;
    BoxAnswer answer;
    bool open;
  } cases[] = {{"yes keeps the typed values", BoxAnswer::Yes, true},
               {"no closes unchanged", BoxAnswer::No, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own boxes, so the question is counted once per sheet and the answer cannot
    // leak into the next.
    vexo::testing::FakeBoxes ask;
    ask.answer = c.answer;
    ParamLift sheet(Lift(0), {park->root, 0, memory, [this] { ++saved; }}, &ask);
    sheet.show();
    Field<QComboBox>(sheet, 0, 1095)->lineEdit()->insert(QStringLiteral("Петров"));
    EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
    QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(ask.asked, std::vector<std::wstring>{L"Сохранить ?"});
    EXPECT_EQ(sheet.isVisible(), c.open);
    EXPECT_EQ(Field<QComboBox>(sheet, 0, 1095)->currentText(), QStringLiteral("Петров"));
    EXPECT_TRUE(std::as_const(Lift(0)).Refs().ServBrig.empty());
  }
  EXPECT_EQ(saved, 0);
}

// Apply writes to the lift at once and becomes the new starting point: Cancel then has nothing to
// ask about and does not take the value back.
TEST_F(SheetWindows, ApplyThenCancelKeepsTheAppliedValues) {
  auto sheet = Sheet(Lift(0));
  sheet->show();
  // The page is brought to the front first, because a mouse click needs a visible widget.
  sheet->Tabs()->setCurrentIndex(1);
  QTest::mouseClick(Field<QCheckBox>(*sheet, 1, pl::kExclStat), Qt::LeftButton);
  EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
  QTest::mouseClick(sheet->ApplyButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
  EXPECT_TRUE(Lift(0).ExclStat);
  QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
  EXPECT_TRUE(boxes.asked.empty());
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_TRUE(Lift(0).ExclStat);
  // OK on the reference page ran this callback once in the earlier test; applying this flag does
  // not.
  EXPECT_EQ(saved, 0);
}

// An address and login without a password may not leave the page, neither by another tab nor by
// OK. Adding the password lets the same sheet close.
TEST_F(SheetWindows, AHalfSipAccountKeepsItsPageOnTop) {
  auto sheet = Sheet(Lift(0));
  sheet->show();
  QTest::keyClicks(Field<QLineEdit>(*sheet, 0, pl::kSipUrl), QStringLiteral("sip:101@pbx"));
  QTest::keyClicks(Field<QLineEdit>(*sheet, 0, pl::kSipLogin), QStringLiteral("101"));
  sheet->Tabs()->setCurrentIndex(3);
  // The switch to page 3 was undone by the check.
  EXPECT_EQ(sheet->Tabs()->currentIndex(), 0);
  EXPECT_EQ(boxes.LastText(), L"Не задан логин или пароль");
  QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
  EXPECT_TRUE(sheet->isVisible());
  QTest::keyClicks(Field<QLineEdit>(*sheet, 0, pl::kSipPasswd), QStringLiteral("secret1"));
  // displayText() gives what is painted, the mask, while text() would give the typed characters.
  EXPECT_NE(Field<QLineEdit>(*sheet, 0, pl::kSipPasswd)->displayText(), QStringLiteral("secret1"));
  QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(std::as_const(Lift(0)).Refs().SIPPasswd, L"secret1");
}

// Enter does not start a new line in the note but closes the sheet, and with the result of Cancel
// rather than of OK.
TEST_F(SheetWindows, EnterInTheNoteClosesTheSheet) {
  auto sheet = Sheet(Lift(0), 0);
  sheet->show();
  auto* note = qobject_cast<QPlainTextEdit*>(sheet->Page(0).Control(pl::kNote));
  ASSERT_NE(note, nullptr);
  QTest::keyClick(note, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

// ---- stop names

struct FloorEdit {
  // Types into row's in-place editor and ends the edit with Enter.
  static void Type(CNameFloor& dialog, int row, const QString& keys) {
    QTableWidget* list = dialog.List();
    list->setCurrentCell(row, 0);
    list->editItem(list->item(row, 0));
    QLineEdit* editor = nullptr;
    // Editors are children of the viewport. One from an earlier edit may still wait there for
    // deletion, so only the visible one counts.
    for (QLineEdit* e : list->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    // Leaves this helper only; the calling test goes on to its own checks.
    ASSERT_NE(editor, nullptr);
    // Selected so that the keys replace the old name instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, keys);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits from the event loop.
    QApplication::processEvents();
  }
};

// Goes through reading, a refused name, a filtered key and the joined text, all on one dialog.
TEST(NameFloorWindow, ShowsNinetyNineStopsAndEditsInPlace) {
  vexo::testing::FakeBoxes boxes;
  CNameFloor dialog(L" -1 ;1;2 ", &boxes);
  QTableWidget* list = dialog.List();
  ASSERT_EQ(list->rowCount(), 99);
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("Наименование"));
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QStringLiteral("Остановка"));
  // The spaces around each name are cut: " -1 " shows as "-1". Three names fill rows 0 to 2 and
  // the other 96 stay empty.
  EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("-1"));
  EXPECT_EQ(list->item(2, 0)->text(), QStringLiteral("2"));
  EXPECT_EQ(list->item(3, 0)->text(), QString());
  // Rows count from 0 and stops from 1; the stop column is for reading only.
  EXPECT_EQ(list->item(98, 1)->text(), QStringLiteral("99"));
  EXPECT_FALSE(list->item(5, 1)->flags() & Qt::ItemIsEditable);
  Screenshot(dialog, "CNameFloor.png");

  // Four characters against a limit of three: the cell goes back to "1" and the dialog does not
  // count as changed.
  FloorEdit::Type(dialog, 1, QStringLiteral("abcd"));
  EXPECT_EQ(boxes.LastText(), L"Наименование должно содержать не более 3 символов");
  EXPECT_EQ(list->item(1, 0)->text(), QStringLiteral("1"));
  EXPECT_FALSE(dialog.Changed());
  // ";" would split the stop in two: the editor does not take it.
  FloorEdit::Type(dialog, 1, QStringLiteral("a;b"));
  EXPECT_EQ(list->item(1, 0)->text(), QStringLiteral("ab"));
  EXPECT_TRUE(dialog.Changed());
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
  // Once changed, the text is built anew from the cells: without the spaces, and without
  // separators for the 96 empty rows at the end.
  EXPECT_EQ(dialog.Text(), L"-1;ab;2");
}

// Typing the same name again is no change, so the text comes back exactly as given, spaces
// included, and not as "1;2".
TEST(NameFloorWindow, ClosingUnchangedKeepsTheText) {
  vexo::testing::FakeBoxes boxes;
  CNameFloor dialog(L" 1 ; 2 ", &boxes);
  dialog.show();
  FloorEdit::Type(dialog, 0, QStringLiteral("1"));
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.Changed());
  EXPECT_EQ(dialog.Text(), L" 1 ; 2 ");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The name must reach three places on Enter: the root's field, the attribute of its element and
// the modified mark. Escape must reach none of them.
TEST(NaimSostWindow, PresetEntryIsStoredAsTheRootsName) {
  vexo::test::EntryTestPark park;
  park.Load(L"<PULT Name=\"Парк\" NameLock=\"Старое\"/>");
  CNaimSost dialog(park.root);
  EXPECT_EQ(dialog.Name()->currentText(), QStringLiteral("Старое"));
  Screenshot(dialog, "CNaimSost.png");
  // Picks the first preset in place of the stored name the dialog opened with.
  dialog.Name()->setCurrentIndex(0);
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(park.root.NameLock, L"Пожарная опасность");
  EXPECT_EQ(park.root.m_element.GetAttribute(L"NameLock"), L"Пожарная опасность");
  EXPECT_TRUE(park.root.m_modified);

  CNaimSost cancelled(park.root);
  cancelled.Name()->setEditText(QStringLiteral("Другое"));
  QTest::keyClick(&cancelled, Qt::Key_Escape);
  EXPECT_EQ(park.root.NameLock, L"Пожарная опасность");
}

}  // namespace
