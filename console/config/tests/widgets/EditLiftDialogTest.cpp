// The lift parameters and intercom windows offscreen: the fields of the way to the unit shown,
// a typed change stored through Enter, the last stored reference values offered, the closing
// timer, an address choice filling the names; a screenshot of each window.
#include <filesystem>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "console/config/IntercomText.h"
#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/tests/EntryTestPark.h"
#include "console/config/tests/FakeEntryEditors.h"
#include "console/config/tests/widgets/MenuWatch.h"
#include "console/config/widgets/DialListIntercom.h"
#include "console/config/widgets/EditLiftDialog.h"
#include "console/config/widgets/LastControls.h"
#include "console/config/widgets/ListIntercom.h"
#include "console/config/widgets/NameFloor.h"
#include "console/model/Lift.h"
#include "console/model/TabTermDevB.h"

namespace {

using vexo::EditorEnd;
using vexo::EntryEdit;
using vexo::testing::MenuWatch;
namespace el = vexo::el;
namespace ic = vexo::ic;

void Screenshot(QWidget& window, const char* name) {
  // The window stays shown afterwards. Tests rely on this: a child's isVisible is true only while
  // its window is shown.
  window.show();
  QApplication::processEvents();
  const std::filesystem::path dir = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((dir / name).string())));
}

template <typename T>
T* Field(vexo::EditorDialog& dialog, int control) {
  // Gives null when the control is of another class. Most callers use the result at once, so the
  // type named in a call has to match the dialog's control.
  return qobject_cast<T*>(dialog.Control(control));
}

// Two lifts of one house serve as opposites. Lift 0 has a network address, an owner and one
// intercom at 254; lift 1 has zeros for its address, a service number and no owner. The root's
// TimeDriv of 30 is the source of the closing time. The memory and the recorded questions belong
// to the fixture, so they carry over from one dialog to the next within a test.
class LiftWindows : public ::testing::Test {
 protected:
  LiftWindows() {
    park.Load(
        L"<PULT Name=\"Парк\" Providers=\"7\" TimeDriv=\"30\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\">"
        L"<HOME Name=\"1\"><LIFT Name=\"п. 1\" ID=\"1\" SubNet=\"3\" UM=\"2\" Slot=\"1\" Addr=\"5\" "
        L"Owner=\"ЖЭК\" "
        L"Model=\"ПП-0411\" JobYear=\"1990\" Lat=\"55.75\"><TabDev><Dev Address=\"254\" Short=\"Кабина\" "
        L"Full=\"Кабина лифта\"/></TabDev></LIFT>"
        L"<LIFT Name=\"п. 2\" ID=\"2\" IDPro=\"12\" SubNet=\"0\" UM=\"0\" Slot=\"0\" Addr=\"0\"/>"
        L"</HOME></STREET></DISP></PULT>");
  }
  CLift& Lift(std::size_t i) { return park.Lift(park.Home(0, 0, 0), i); }
  // Mode 3 lets the fields be edited, mode 2 is the work mode. Each dialog gets the same memory,
  // which is how one dialog's stored values reach the next.
  vexo::EditLiftLogic::Env Env(int mode = 3) { return {park.root, mode, memory, {}, {}, {}}; }

  vexo::test::EntryTestPark park;
  vexo::EditLiftMemory memory;
  vexo::testing::FakeBoxes boxes;
};

TEST_F(LiftWindows, ATypedChangeIsStoredThroughEnter) {
  EditLift dialog(Lift(0), EntryEdit::Change, Env(), {}, &boxes);
  EXPECT_EQ(Field<QLineEdit>(dialog, el::kAddr)->text(), QStringLiteral("5"));
  EXPECT_EQ(Field<QComboBox>(dialog, 1093)->currentText(), QStringLiteral("ЖЭК"));
  Screenshot(dialog, "EditLift.png");
  EXPECT_TRUE(dialog.Control(el::kNetGroup)->isVisible());
  EXPECT_FALSE(dialog.Control(el::kServiceGroup)->isVisible());
  EXPECT_FALSE(dialog.Timer().isActive());
  Field<QComboBox>(dialog, el::kSource)->setCurrentIndex(1);
  // Qt sends activated only for a choice made by the user, so after setCurrentIndex the test has
  // to send it itself; the dialog then swaps the two groups.
  emit Field<QComboBox>(dialog, el::kSource)->activated(1);
  EXPECT_FALSE(dialog.Control(el::kNetGroup)->isVisible());
  EXPECT_TRUE(dialog.Control(el::kServiceGroup)->isVisible());
  Field<QLineEdit>(dialog, el::kIDPro)->setText(QStringLiteral("44"));
  Field<QComboBox>(dialog, 1095)->setEditText(QStringLiteral("Иванов"));
  QTest::keyClick(&dialog, Qt::Key_Return);
  // Enter on a changed dialog puts one question before storing; the fake boxes answer it so that
  // the change is kept.
  EXPECT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Lift(0).IDPro, 44);
  EXPECT_EQ(std::as_const(Lift(0)).Refs().ServBrig, L"Иванов");
}

TEST_F(LiftWindows, InWorkModeTheDialogClosesItselfAfterTheDialogTime) {
  EditLift dialog(Lift(0), EntryEdit::Change, Env(2), {}, &boxes);
  ASSERT_TRUE(dialog.Timer().isActive());
  // TimeDriv is in seconds and the timer in milliseconds: 30 becomes 30000.
  EXPECT_EQ(dialog.Timer().interval(), 30000);
  EXPECT_FALSE(dialog.Control(el::kName)->isEnabled());
  dialog.show();
  // Called directly instead of waiting half a minute. The dialog closes as rejected, stops its
  // timer and asks nothing.
  dialog.OnTimer();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.Timer().isActive());
  EXPECT_TRUE(boxes.asked.empty());
}

TEST_F(LiftWindows, TheReferenceFieldsOfferWhatTheLastStoredLiftHad) {
  {
    EditLift first(Lift(0), EntryEdit::Change, Env(), {}, &boxes);
    auto* brigadier = qobject_cast<vexo::CLastBox*>(first.Control(1095));
    ASSERT_NE(brigadier, nullptr);
    EXPECT_TRUE(brigadier->Last().empty());
    // The spaces around the name are there to be trimmed: the next dialog offers and stores the
    // bare name.
    brigadier->setEditText(QStringLiteral(" Петров "));
    Field<QPlainTextEdit>(first, el::kComment)->setPlainText(QStringLiteral("ключ у консьержа"));
    QTest::keyClick(&first, Qt::Key_Return);
    ASSERT_EQ(first.result(), QDialog::Accepted);
  }
  // The first dialog asked its own question; without clearing, the count at the end would be two.
  boxes.asked.clear();
  EditLift second(Lift(1), EntryEdit::Change, Env(), {}, &boxes);
  second.show();
  auto* brigadier = Field<QComboBox>(second, 1095);
  EXPECT_TRUE(brigadier->currentText().isEmpty());
  {
    // This watch takes the offered entry, as the text afterwards shows. The one for the owner
    // below only reads the menu, so lift 1 must end without an owner.
    MenuWatch watch(true);
    QTest::mousePress(brigadier->lineEdit(), Qt::RightButton);
    EXPECT_EQ(watch.Items(), QStringList{QStringLiteral("Петров")});
  }
  EXPECT_EQ(brigadier->currentText(), QStringLiteral("Петров"));
  {
    // The owner, whose value the first lift kept, is offered as it was.
    MenuWatch watch(false);
    QTest::mousePress(Field<QComboBox>(second, 1093)->lineEdit(), Qt::RightButton);
    EXPECT_EQ(watch.Items(), QStringList{QStringLiteral("ЖЭК")});
  }
  auto* note = Field<QPlainTextEdit>(second, el::kComment);
  // Ctrl+Q is the note's way of taking the last value, in place of the menu that the boxes have.
  QTest::keyClick(note, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(note->toPlainText(), QStringLiteral("ключ у консьержа"));
  // Enter in the note ends the dialog as the dialog's own Enter: the taken values are a change.
  QTest::keyClick(note, Qt::Key_Return);
  // The note's Enter reaches the dialog only through the event loop, so the result is not there
  // before this call.
  QApplication::processEvents();
  EXPECT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(second.result(), QDialog::Accepted);
  EXPECT_EQ(std::as_const(Lift(1)).Refs().ServBrig, L"Петров");
  EXPECT_EQ(Lift(1).Comment, L"ключ у консьержа");
  EXPECT_TRUE(Lift(1).Owner.empty());
}

// Taking the last value is the operator's change even where the field already held it.
TEST_F(LiftWindows, TakingTheLastValueIsAChangeEvenOfTheSameText) {
  // Slot 0 of the history belongs to the owner box, control 1093. It is filled with the text that
  // lift 0 already has, so that comparing texts alone would find no change.
  memory.history[0] = L"ЖЭК";
  EditLift dialog(Lift(0), EntryEdit::Change, Env(), {}, &boxes);
  dialog.show();
  auto* owner = qobject_cast<vexo::CLastBox*>(dialog.Control(1093));
  ASSERT_NE(owner, nullptr);
  ASSERT_EQ(owner->currentText(), QStringLiteral("ЖЭК"));
  owner->TakeLast();
  QApplication::processEvents();
  // Even Escape has to ask here, and the fake's answer stores the dialog, hence Accepted.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LiftWindows, TheButtonsOpenTheCallersWindows) {
  int lists = 0;
  EditLift::Windows windows{
      [](const std::wstring& text) -> std::optional<std::wstring> { return text + L";3"; },
      [&](CLift&) { ++lists; }};
  EditLift dialog(Lift(0), EntryEdit::Change, Env(), windows, &boxes);
  qobject_cast<QPushButton*>(dialog.Control(el::kIntercoms))->click();
  EXPECT_EQ(lists, 1);
  qobject_cast<QPushButton*>(dialog.Control(el::kFloorNames))->click();
  // The returned names wait in the dialog's logic; the lift itself is checked only after the
  // dialog has ended.
  EXPECT_EQ(dialog.Logic().StopNames(), L";3");
  // Rejecting with a pending change asks as well, and the answer still brings the names into the
  // lift.
  dialog.reject();
  EXPECT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(Lift(0).NameFloor, L";3");
}

TEST_F(LiftWindows, AnAddressChoiceFillsTheEmptyNames) {
  CTabTermDevB& table = Lift(0).TabTermDev();
  // The entry is not put into the table: the dialog fills it, and the test reads it directly.
  auto entry = std::make_unique<CTermDevB>(&table);
  CIntercom dialog(*entry, table, EntryEdit::New, &boxes);
  auto* list = Field<QComboBox>(dialog, ic::kAddress);
  ASSERT_GT(list->count(), 2);
  EXPECT_EQ(list->itemText(0), QStringLiteral("253 Приямок/Перевозка пожарных подразделений"));
  // Index 0 is address 253 and index 1 is 252, as the stored address confirms. The table itself
  // already holds 254.
  list->setCurrentIndex(1);
  emit list->activated(1);
  EXPECT_EQ(Field<QLineEdit>(dialog, ic::kShort)->text(), QStringLiteral("ПУ"));
  Screenshot(dialog, "CIntercom.png");
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(entry->Address, 252);
  EXPECT_EQ(entry->Name, L"Переговорное устройство");
}

TEST_F(LiftWindows, TheStopNamesButtonOpensTheStopNamesList) {
  Lift(0).NameFloor = L"-1;1;2";
  EditLift dialog(Lift(0), EntryEdit::Change, Env(), {}, &boxes);
  dialog.show();
  struct Round {
    const char* name;
    QString typed;  // none: closed without an edit
    std::wstring names;
  } rounds[] = {{"closed unchanged", QString(), L"-1;1;2"},
                {"stop 2 renamed", QStringLiteral("1a"), L"-1;1a;2"}};
  // Both rounds use one dialog, so the second starts from the names that the first left unchanged.
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.name);
    int rows = 0;
    // The click below does not return while the names window is open. The work on that window is
    // therefore queued beforehand and runs inside its modal loop; the captured locals are still
    // alive then.
    QTimer::singleShot(0, [&] {
      auto* names = qobject_cast<CNameFloor*>(QApplication::activeModalWidget());
      ASSERT_NE(names, nullptr);
      rows = names->List()->rowCount();
      // A null text means no edit, which differs from typing an empty name. Rows count from 0, so
      // row 1 is the second name: -1;1;2 becomes -1;1a;2.
      if (!r.typed.isNull()) ASSERT_TRUE(names->EndEdit(1, r.typed.toStdWString()));
      names->close();
    });
    qobject_cast<QPushButton*>(dialog.Control(el::kFloorNames))->click();
    // The list has 99 rows although only three names are stored. It also proves that the queued
    // work ran, since rows starts at 0.
    EXPECT_EQ(rows, 99);
    EXPECT_EQ(dialog.Logic().StopNames(), r.names);
  }
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Lift(0).NameFloor, L"-1;1a;2");
}

}  // namespace

namespace {

TEST_F(LiftWindows, TheIntercomListMarksWhatTheUnitDidNotReport) {
  CTabTermDevB& table = Lift(0).TabTermDev();
  auto second = std::make_unique<CTermDevB>(&table);
  // The table now has 254 from the park and 251 from here; the reader below reports 254 alone,
  // which leaves 251 to be marked.
  second->Address = 251;
  table.Add(std::move(second));
  vexo::test::FakeEntryEditors editors;
  {
    // With false as the third argument the unit cannot be asked, and the button stays disabled
    // even though a reader is given.
    CDialListIntercom off(table, editors, false, [] { return std::optional<std::set<std::int32_t>>{{254}}; });
    EXPECT_FALSE(off.Button(CDialListIntercom::kExisting)->isEnabled());
  }
  int reads = 0;
  CDialListIntercom dialog(table, editors, true, [&] {
    ++reads;
    return std::optional<std::set<std::int32_t>>{{254}};
  });
  ASSERT_EQ(dialog.List().rowCount(), 2);
  ASSERT_EQ(dialog.List().columnCount(), 3);
  ASSERT_NE(dialog.List().item(1, 0), nullptr);
  // 254 stands in row 1 although 251 was added after it: the rows do not follow the order of
  // adding.
  EXPECT_EQ(dialog.List().item(1, 0)->text(), QStringLiteral("254"));
  Screenshot(dialog, "CDialListIntercom.png");
  ASSERT_TRUE(dialog.Button(CDialListIntercom::kExisting)->isEnabled());
  dialog.Button(CDialListIntercom::kExisting)->click();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(table.Find(251)->m_mark, kIntercomUnreported);
  EXPECT_EQ(table.Find(254)->m_mark, 0u);
  // The mark is only for the display; it must not make the entry count as changed.
  EXPECT_FALSE(table.Find(251)->m_modified);
  dialog.Button(CDialListIntercom::kAdd)->click();
  ASSERT_EQ(editors.m_calls.size(), 1u);
  EXPECT_EQ(editors.m_calls[0].mode, EntryEdit::New);
}

}  // namespace
