// The structure editors' windows offscreen: Enter runs the closing routine of the output and
// extra-input dialogs, the fill of real fields counts as no change, the group's two boxes, the key
// dialog's ways out, the common parameters by connection; a screenshot of each window.
#include <filesystem>
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/tests/FakeEntryEditors.h"
#include "console/config/widgets/EntryLists.h"
#include "console/config/widgets/RootDialogs.h"
#include "console/config/widgets/StructDialogs.h"
#include "console/model/tests/TestRoot.h"
#include "console/views/OwnerDrawn.h"

namespace {

using vexo::BoxAnswer;
using vexo::EntryEdit;
namespace ed = vexo::ed;
namespace rt = vexo::rt;

// Shows the window and lets pending events run, so that its layout is done before the grab. The
// window stays open afterwards, and tests that send keys or ask isVisible rely on that.
void Screenshot(QWidget& window, const char* name) {
  window.show();
  QApplication::processEvents();
  const std::filesystem::path dir = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((dir / name).string())));
}

// Asks the dialog for the control behind an id. qobject_cast gives null when the control is of
// another class than the test expects.
template <typename T>
T* Field(vexo::EditorDialog& dialog, int control) {
  return qobject_cast<T*>(dialog.Control(control));
}

QPushButton* Button(QWidget& dialog, int id) { return dialog.findChild<QPushButton*>(QString::number(id)); }

// Loads one small structure from XML that the tests edit through the real dialogs. Each test gets
// a fresh fixture, so a change stored by one is not seen by the next.
class Windows : public ::testing::Test {
 protected:
  Windows() {
    m_root.Load(
        L"<PULT Name=\"Парк\" GUID=\"0123456789ABCDEF0123456789ABCDEF\">"
        L"<DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"1\" Lat=\"55.5\" Long=\"37.25\"/>"
        L"<HOME Name=\"2\"/></STREET><GROUP Name=\"Двор\" Number=\"1\" NoBorder=\"1\"/></DISP>"
        L"<DISP Name=\"Север\"/>"
        L"<TabState><State Number=\"35\" ShortName=\"Вода\" GroupSost=\"4\"/></TabState>"
        L"<TabOut><Out Number=\"1\" ShortOn=\"Свет\" LongOn=\"Включить свет\"/></TabOut>"
        L"<TabKey><Key Number=\"5\" Owner=\"Петров\"/><Key Number=\"6\"/></TabKey>"
        L"</PULT>");
    // Load only supplies the document; this call builds the points, houses and tables from its
    // root element.
    m_root.XMLLoad(m_root.m_element);
  }
  // Children are kept in document order behind a base pointer, so the cast is right only as long
  // as the root's children are points. A wrong index throws from at.
  CPunctB& Point(std::size_t i) { return *static_cast<CPunctB*>(m_root.m_children.at(i)); }
  CHomeB& House(std::size_t i) {
    // Child 0 of the first point is the street. The group is kept apart under RootGroup, so it
    // does not shift this index.
    return *static_cast<CHomeB*>(static_cast<CNodeTreeB*>(Point(0).m_children.at(0))->m_children.at(i));
  }
  std::wstring Text() const { return m_root.m_document.Text(vexo::XmlLayout::Raw); }

  TestRoot m_root;
  vexo::testing::FakeBoxes m_boxes;
};

TEST_F(Windows, EnterStoresTheOutputAndTheExtraInputLikeEscape) {
  {
    COutB entry(0, &m_root.TabOut);
    CCustomOut dialog(entry, m_root.TabOut, EntryEdit::New, &m_boxes);
    Screenshot(dialog, "CustomOutNew.png");
    auto* number = Field<QComboBox>(dialog, ed::kNumber);
    // One number is offered for a new output. Number 1 is already in the table, and the entry ends
    // up with 2.
    ASSERT_EQ(number->count(), 1);
    number->setCurrentIndex(0);
    QTest::keyClicks(Field<QLineEdit>(dialog, ed::kOutShortOn), "On");
    // The key goes to the line edit and must still reach the dialog's closing routine, which asks
    // once and then stores.
    QTest::keyClick(Field<QLineEdit>(dialog, ed::kOutShortOn), Qt::Key_Return);
    EXPECT_EQ(m_boxes.asked.size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(entry.Defined);
    EXPECT_EQ(entry.Number, 2);
    EXPECT_EQ(entry.ShortOn, L"On");
  }
  {
    // Empties the record of boxes, so that nothing from the output dialog carries over into this
    // part.
    m_boxes = {};
    CStateB entry(0, &m_root.TabState);
    CCustomSost dialog(entry, m_root.TabState, EntryEdit::New, &m_boxes);
    Screenshot(dialog, "CustomSostNew.png");
    // The box shows the number less 31: the loaded 35 appears as "4" in the test below. Index 2 is
    // the entry "3" and so gives 34. The level is its index plus 2, so index 0 gives 2, and the
    // loaded 4 is index 2.
    Field<QComboBox>(dialog, ed::kNumber)->setCurrentIndex(2);
    Field<QComboBox>(dialog, ed::kSostLevel)->setCurrentIndex(0);
    QTest::keyClick(&dialog, Qt::Key_Enter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(entry.Number, 34);
    EXPECT_EQ(entry.GroupSost, 2);
  }
}

// Filling a field fires the same change signals as typing. The three dialogs are left by Escape,
// by the close box and by button 2, and none may ask, which proves that the fill was not taken for
// an edit.
TEST_F(Windows, AnUnchangedEntryLeavesUnaskedThoughItsFieldsWereFilled) {
  CCustomOut out(*m_root.TabOut.Find(1), m_root.TabOut, EntryEdit::Change, &m_boxes);
  Screenshot(out, "CustomOutChange.png");
  EXPECT_EQ(Field<QLineEdit>(out, ed::kOutLongOn)->text(), QStringLiteral("Включить свет"));
  // The number of an existing entry is fixed; it can be picked only for a new one.
  EXPECT_FALSE(Field<QComboBox>(out, ed::kNumber)->isEnabled());
  QTest::keyClick(&out, Qt::Key_Escape);
  EXPECT_EQ(out.result(), QDialog::Rejected);
  CCustomSost sost(*m_root.TabState.Find(35), m_root.TabState, EntryEdit::Change, &m_boxes);
  Screenshot(sost, "CustomSostChange.png");
  EXPECT_EQ(Field<QComboBox>(sost, ed::kNumber)->currentText(), QStringLiteral("4"));
  EXPECT_EQ(Field<QComboBox>(sost, ed::kSostLevel)->currentIndex(), 2);
  sost.close();
  EXPECT_EQ(sost.result(), QDialog::Rejected);
  EditHouse house(House(0), &m_boxes);
  Screenshot(house, "EditHouse.png");
  Button(house, 2)->click();
  EXPECT_EQ(house.result(), QDialog::Rejected);
  EXPECT_TRUE(m_boxes.asked.empty());

  // A change by the operator: "Отменить" asks, and Yes stores.
  EditHouse again(House(0), &m_boxes);
  again.show();
  // Replaces the loaded 55.5. This single edit is enough to turn the cancel button into a
  // question, and the answer Yes makes the result Accepted.
  Field<QLineEdit>(again, ed::kHomeLat)->setText(QStringLiteral("55.125"));
  Button(again, 2)->click();
  EXPECT_EQ(m_boxes.asked.size(), 1u);
  EXPECT_EQ(again.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(House(0).Lat, 55.125);
}

TEST_F(Windows, TheGroupsBorderAndTransparencyExcludeEachOther) {
  CEditGroup dialog(*Point(0).RootGroup.SubGroups.at(0), &m_boxes);
  Screenshot(dialog, "EditGroup.png");
  auto* border = Field<QCheckBox>(dialog, ed::kGroupNoBorder);
  auto* transparent = Field<QCheckBox>(dialog, ed::kGroupTransparent);
  // Ticked from the start because the group was loaded with NoBorder set to 1.
  ASSERT_TRUE(border->isChecked());
  // Ticking one box clears the other, but clearing a box does not tick its partner. The clicks go
  // through transparent only, then neither, then border only, so both may be off but not both on.
  transparent->click();
  EXPECT_TRUE(transparent->isChecked());
  EXPECT_FALSE(border->isChecked());
  transparent->click();
  EXPECT_FALSE(transparent->isChecked());
  EXPECT_FALSE(border->isChecked()) << "unchecking leaves the other";
  border->click();
  EXPECT_TRUE(border->isChecked());
}

TEST_F(Windows, TheKeysCloseBoxStoresUnaskedAndItsCancelNever) {
  // The iterator yields a pointer, so the second star gives the stored key itself. It is the first
  // in the table, with the owner "Петров", and the dialogs write straight to it.
  CKeyB& key = **m_root.TabKey.begin();
  {
    CEditKey dialog(key, &m_boxes);
    Screenshot(dialog, "EditKey.png");
    Field<QLineEdit>(dialog, ed::kKeyOwner)->setText(QStringLiteral("Сидоров"));
    // Button 2 drops the edit without a question, so the key still has its old owner when the
    // second dialog opens.
    Button(dialog, 2)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(key.Owner, L"Петров");
  }
  CEditKey dialog(key, &m_boxes);
  dialog.show();
  Field<QLineEdit>(dialog, ed::kKeyOwner)->setText(QStringLiteral("Сидоров"));
  // Closing the window is not a cancel here: it stores the edit and gives Accepted, also without
  // asking.
  dialog.close();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(key.Owner, L"Сидоров");
  EXPECT_TRUE(m_boxes.asked.empty());
}

TEST_F(Windows, PointNodeAndOutputsListShow) {
  EditPult pult(Point(0), 2, &m_boxes);
  Screenshot(pult, "EditPult.png");
  EXPECT_FALSE(Field<QLineEdit>(pult, ed::kPultName)->isEnabled());
  EXPECT_TRUE(Field<QCheckBox>(pult, ed::kPultSpeak)->isEnabled());
  EditNode node(L"Новая улица", L"Ленина", &m_boxes);
  Screenshot(node, "EditNode.png");
  EXPECT_EQ(node.windowTitle(), QStringLiteral("Новая улица"));
  vexo::test::FakeEntryEditors editors;
  CDialOut list(m_root.TabOut, QStringLiteral("п. 1"), editors);
  Screenshot(list, "DialOut.png");
  // One row for the single output in the loaded table.
  EXPECT_EQ(list.List().rowCount(), 1);
  // The list does not open the output dialog itself but calls the editors' interface, so the fake
  // can record the request.
  Button(list, CDialOut::kAdd)->click();
  ASSERT_EQ(editors.m_calls.size(), 1u);
  EXPECT_EQ(editors.m_calls[0].editor, "CustomOut");
}

TEST_F(Windows, CommonParametersFollowTheConnection) {
  struct Case {
    const char* name;
    bool cloud, domain;
    bool nameEnabled, periodsEnabled, notifyShown;
    const char* shot;
  };
  // The name can be edited only when neither connection flag is set. The periods are locked by the
  // cloud alone, and the notification boxes appear for the cloud alone.
  const Case cases[] = {
      {"server", false, false, true, true, false, "EditRoot.png"},
      {"cloud", true, false, false, false, true, "EditRootCloud.png"},
      {"domain", false, true, false, true, false, "EditRootDomain.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both flags are set before the dialog is built and in each round, so nothing is left over
    // from the previous case.
    m_root.UseCloud = c.cloud;
    m_root.UseDomain = c.domain;
    EditRoot dialog(m_root, nullptr, &m_boxes);
    Screenshot(dialog, c.shot);
    EXPECT_EQ(Field<QLineEdit>(dialog, rt::kName)->isEnabled(), c.nameEnabled);
    EXPECT_EQ(Field<QLineEdit>(dialog, rt::kSavVoice)->isEnabled(), c.periodsEnabled);
    for (const int box : {rt::kGCM, rt::kPush, rt::kEmail, rt::kPost, rt::kTelegr})
      EXPECT_EQ(Field<QCheckBox>(dialog, box)->isVisible(), c.notifyShown) << box;
    dialog.close();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "unchanged";
  }
  EXPECT_TRUE(m_boxes.asked.empty());
}

TEST_F(Windows, TheAlarmTimeKeepsItsNoTimeState) {
  // An invalid date means that no alarm time is set; the control shows this as an unticked box.
  m_root.Timer = vexo::OleDate::Invalid();
  int resets = 0;
  // The second argument is a callback that the dialog runs on a successful save; the counter shows
  // that it runs once. The dialog further down passes null in its place.
  CEditRootTune dialog(
      m_root, [&] { ++resets; }, &m_boxes);
  Screenshot(dialog, "EditRootTune.png");
  auto* timer = Field<vexo::TimeOrNone>(dialog, rt::kTimer);
  EXPECT_FALSE(timer->Box()->isChecked());
  EXPECT_EQ(Field<QLineEdit>(dialog, rt::kGuid)->text(), QString::fromStdWString(GuidToText(m_root.GUID)));
  // An unrelated setting is changed, so that the save really happens and the missing time has to
  // survive it instead of turning into midnight.
  Field<QCheckBox>(dialog, rt::kLockOut)->click();
  Button(dialog, 1)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(m_root.LockOut, 1);
  EXPECT_FALSE(m_root.Timer.IsValid());
  EXPECT_EQ(resets, 1);

  CEditRootTune set(m_root, nullptr, &m_boxes);
  auto* time = Field<vexo::TimeOrNone>(set, rt::kTimer);
  // The box comes first because it decides whether there is a time at all; the edit only says
  // which one.
  time->Box()->click();
  time->Edit()->setTime(QTime(6, 45, 0));
  set.accept();
  EXPECT_EQ(set.result(), QDialog::Accepted);
  // Only the time of day matters, so it is stored on a fixed date, 1 January 1990.
  EXPECT_EQ(m_root.Timer, vexo::OleDate::FromParts(1990, 1, 1, 6, 45, 0));
}

}  // namespace

namespace {

// Switch b gives the hand cursor to the save and cancel buttons of the dialogs that draw them as
// cursor buttons, and to no others.
TEST_F(Windows, SwitchBGivesTheCursorButtonsTheHand) {
  // Each case holds a function that makes its dialog, not the dialog itself, so that it is built
  // after the switch has been set. The house dialog stands for those whose buttons ignore the
  // switch.
  const struct {
    const char* name;
    bool switchB;
    std::function<std::unique_ptr<QDialog>()> make;
    bool hand;
  } cases[] = {
      {"point, switch on", true, [this] { return std::make_unique<EditPult>(Point(0), 2, &m_boxes); }, true},
      {"node, switch on", true, [this] { return std::make_unique<EditNode>(L"Улица", L"Ленина", &m_boxes); },
       true},
      {"common parameters, switch on", true, [this] { return std::make_unique<EditRoot>(m_root, nullptr, &m_boxes); },
       true},
      {"house, switch on", true, [this] { return std::make_unique<EditHouse>(House(0), &m_boxes); }, false},
      {"point, switch off", false, [this] { return std::make_unique<EditPult>(Point(0), 2, &m_boxes); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vexo::views::SetHandCursorButtons(c.switchB);
    const std::unique_ptr<QDialog> dialog = c.make();
    for (const char* button : {"1", "2"}) {
      auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
      ASSERT_NE(b, nullptr) << button;
      // Qt sets this attribute when a widget is given a cursor of its own; without it the button
      // just inherits its parent's.
      EXPECT_EQ(b->testAttribute(Qt::WA_SetCursor), c.hand) << button;
      // The hand is drawn from a bitmap, so its shape is BitmapCursor and not Qt's stock pointing
      // hand.
      if (c.hand) EXPECT_EQ(b->cursor().shape(), Qt::BitmapCursor) << button;
    }
  }
  // The switch is shared by the whole process, so it is turned off again for the tests that
  // follow.
  vexo::views::SetHandCursorButtons(false);
}

}  // namespace
