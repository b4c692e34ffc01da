// The alarm windows over the shell's services: the window of unviewed faults, the notification
// rule dialog and the operator's message, offscreen, each with a screenshot.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "console/app/dialogs/NewError.h"
#include "console/app/dialogs/NotifyDial.h"
#include "console/app/dialogs/OperMsg.h"
#include "console/app/dialogs/tests/DialogTestSupport.h"
#include "console/shell/tests/DrainFixture.h"
#include "console/shell/tests/RecordingRuleStore.h"
#include "platform/testsupport/TempDir.h"

using shelltest::Calls;
using shelltest::RuleStore;
using shelltest::Id;

namespace {

// Runs the events, deferred deletes included, until the window is gone.
bool PumpUntilGone(const QPointer<CNewError>& window) {
  // Plain event processing leaves deleteLater requests waiting for the return to an event loop
  // that a test body does not have, so they are sent by hand on each round. The QPointer turns
  // null once the window is really destroyed.
  return dialogtest::PumpUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  });
}

// Paints a plain square whose hue depends on the resource number, so different icons can be told
// apart in the screenshots: 1 gives hue 37, 10 gives 370 % 360 = 10. The number must not be
// negative, or the hue leaves its range.
QPixmap Swatch(std::int32_t resource, QSize size) {
  QPixmap p(size);
  p.fill(QColor::fromHsv(static_cast<int>(resource * 37 % 360), 200, 220));
  return p;
}

// The windows the services open: the real unviewed-faults window over the test's alarm list.
class Windows : public vexo::IShellWindows {
 public:
  // The factory is called when the services ask for a window, not here, so it sees the fixture's
  // state of that moment.
  Windows(Calls& calls, std::function<CNewError*()> create) : m_calls(calls), m_create(std::move(create)) {}
  // Records the request and opens nothing; tests read the call list to see which device was asked
  // for.
  std::unique_ptr<vexo::IDrivLift> CreateDrivLift(CLift& lift, bool) override {
    m_calls.push_back("control window " + Id(&lift));
    return nullptr;
  }
  vexo::IPanora* CreatePanora(CLift&, bool, bool) override { return nullptr; }
  // Counts the windows made and remembers the latest. The services get a plain pointer, while the
  // QPointer lets tests see the deletion.
  vexo::INewError* CreateNewError() override {
    ++created;
    window = m_create();
    return window.data();
  }
  bool AskAdminPassword() override { return true; }
  bool AskYesNo(const std::wstring&) override { return false; }
  void Warning(const std::wstring&) override {}
  void RunReconnect(const std::wstring&) override {}
  int created = 0;
  QPointer<CNewError> window;

 private:
  Calls& m_calls;
  std::function<CNewError*()> m_create;
};

// Runs a second AppServices, made from the base fixture's parts with the window factory replaced,
// so that the real window works against recorded calls and a profile in a temporary directory.
class NewErrorTest : public shelltest::DrainTest {
 protected:
  void SetUp() override {
    DrainTest::SetUp();
    // The base SetUp has to come first: it provides the services whose parts are copied here.
    vexo::ShellParts parts = services->Parts();
    parts.windows = &qtWindows;
    own = std::make_unique<vexo::AppServices>(parts, vexo::ShellSettings{});
    own->Views().block = &block;
    own->Views().street = &street;
    own->m_mode = vexo::kModeWork;
    // An emptied window stays open by default; the test of automatic closing sets this to 1
    // itself.
    root.AvtoCloseNewErr = 0;
  }
  void TearDown() override {
    // The window holds a pointer to `own`, so it goes before the services do. Deleting null is
    // harmless when a test opened nothing or the window is already gone.
    delete qtWindows.window.data();
    own.reset();
    DrainTest::TearDown();
  }
  // Goes through the services as the program would and returns the window they hold open, new or
  // existing.
  CNewError* Open() {
    own->OnOpenNewErrors(true);
    return qtWindows.window.data();
  }
  // The text is height, width, top, left: "300,200,10,20" is a window 200 wide and 300 high at x
  // 20, y 10.
  void SetErrPos(const std::wstring& text) {
    ASSERT_TRUE(profile.WriteProfileString(L"Settings", L"ErrPos", text));
  }
  std::wstring ErrPosText() { return profile.GetProfileString(L"Settings", L"ErrPos", L"<none>"); }
  std::vector<std::wstring> RowTexts(CNewError& w) {
    std::vector<std::wstring> out;
    for (int i = 0; i < w.List()->topLevelItemCount(); ++i)
      out.push_back(w.List()->topLevelItem(i)->text(0).toStdWString());
    return out;
  }

  vexo::test::TempDir temp;
  // Declared after `temp`, whose directory its path uses; members are built in the order of
  // declaration.
  vexo::AppProfile profile{L"Zarvo", temp / "Profile.txt"};
  CAlarmList alarmList{AlarmListEnv{nullptr, &sink, &root}};
  bool bigPanel = false;
  Windows qtWindows{
      calls, [this] {
        // bigPanel is read at each opening, so a test can change it between two windows.
        return new CNewError(CNewError::Parts{own.get(), &alarmList, bigPanel, Swatch, profile}, nullptr);
      }};
  std::unique_ptr<vexo::AppServices> own;
};

}  // namespace

TEST_F(NewErrorTest, StandsWhereErrPosSaysAndWritesTheRestoredRectangleBack) {
  SetErrPos(L"300,200,10,20");
  CNewError* w = Open();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->geometry(), QRect(20, 10, 200, 300));
  EXPECT_EQ(w->List()->geometry(), QRect(0, 0, 200, 300));
  // Moved by hand so that the text written at closing must differ from the one read: x 30, y 40,
  // 250 by 350 becomes "350,250,40,30".
  w->setGeometry(30, 40, 250, 350);
  EXPECT_EQ(w->List()->geometry(), QRect(0, 0, 250, 350));
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_EQ(ErrPosText(), L"350,250,40,30");
  // The alarm list lets go of the window at once, while the object itself is deleted later by the
  // event loop; hence the wait below.
  EXPECT_EQ(alarmList.Window(), nullptr);
  ASSERT_TRUE(PumpUntilGone(qtWindows.window));
  // Gone from the services too: the next alarm opens a new one.
  EXPECT_TRUE(Open());
  EXPECT_EQ(qtWindows.created, 2);
  CNewError::ResetPos(profile);
  EXPECT_EQ(ErrPosText(), L"");
}

// Modeless and owned by the main window, so that it stays above it instead of falling behind.
TEST_F(NewErrorTest, StaysAboveTheMainWindowThatOwnsIt) {
  QWidget main;
  main.show();
  // Made directly, because the fixture's factory passes no parent.
  auto* w = new CNewError(CNewError::Parts{own.get(), &alarmList, false, Swatch, profile}, &main);
  EXPECT_EQ(w->windowType(), Qt::Dialog);
  EXPECT_FALSE(w->isModal());
  // The test does not show the window itself, so a native window here means that the constructor
  // has already brought it up.
  ASSERT_NE(w->windowHandle(), nullptr);
  EXPECT_EQ(w->windowHandle()->transientParent(), main.windowHandle());
  delete w;
}

TEST_F(NewErrorTest, AnUnreadablePlacementLeavesTheTemplatesOwn) {
  // In turn: empty, not numbers, three numbers instead of four, height 0 and width -1.
  const wchar_t* rows[] = {L"", L"a,b,c,d", L"300,200,10", L"0,200,10,20", L"300,-1,10,20"};
  for (const wchar_t* text : rows) {
    SCOPED_TRACE(vexo::ToUtf8(text));
    SetErrPos(text);
    CNewError* w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->size(), QSize(CNewError::kTemplateWidth, CNewError::kTemplateHeight));
    // Closed and awaited before the next row; a window still open would be reused and the new text
    // not read.
    w->reject();
    ASSERT_TRUE(PumpUntilGone(qtWindows.window));
  }
}

TEST_F(NewErrorTest, ABigPanelHasHalfAgainTheFontAndBigIcons) {
  CNewError* normal = Open();
  ASSERT_TRUE(normal);
  const int points = normal->font().pointSize();
  EXPECT_EQ(normal->List()->iconSize(), QSize(16, 16));
  normal->reject();
  ASSERT_TRUE(PumpUntilGone(qtWindows.window));
  bigPanel = true;
  CNewError* big = Open();
  ASSERT_TRUE(big);
  // Integer arithmetic rounds down: 9 points would give 1350 / 100 = 13.
  EXPECT_EQ(big->font().pointSize(), points * 150 / 100);
  EXPECT_EQ(big->List()->iconSize(), QSize(32, 32));
  alarmList.Add(*lift);
  dialogtest::SaveScreenshot(*big, "NewErrorBigPanel.png");
}

TEST_F(NewErrorTest, OpensOnlyInWorkModeAndOnce) {
  own->m_mode = vexo::kModeSettings;
  // Outside work mode the message is ignored, so the factory is not called.
  own->OnThreadMessage(vexo::kMsgOpenNewErrors, 0, 0);
  EXPECT_EQ(qtWindows.created, 0);
  own->m_mode = vexo::kModeWork;
  own->OnThreadMessage(vexo::kMsgOpenNewErrors, 0, 0);
  // A repeated message and a direct call with false both find the window already open, and the
  // count stays at 1.
  own->OnThreadMessage(vexo::kMsgOpenNewErrors, 0, 0);
  own->OnOpenNewErrors(false);
  EXPECT_EQ(qtWindows.created, 1);
  EXPECT_EQ(alarmList.Window(), qtWindows.window->List());
}

TEST_F(NewErrorTest, RowsFollowTheAlarmList) {
  // The slot's number is the last part of the address in the controller's row, "0:0:3".
  controller->CDev::Slot = &slot;
  slot.Number = 3;
  slot.m_faults.m_count = 4;
  slot.m_faults.m_flags[0] = 0x08;  // the line's fault
  // Added before the window opens, so this row must come from the list's existing content; the
  // controller below is added to a window already open.
  alarmList.Add(*lift);
  CNewError* w = Open();
  ASSERT_TRUE(w);
  EXPECT_EQ(RowTexts(*w), (std::vector<std::wstring>{lift->GetDisplayName2()}));
  EXPECT_EQ(w->List()->headerItem()->text(0), QStringLiteral("Адрес"));
  EXPECT_EQ(w->List()->columnWidth(0), 300);
  alarmList.Add(*controller);
  EXPECT_EQ(RowTexts(*w),
            (std::vector<std::wstring>{lift->GetDisplayName2(), L"Неисправность ЛШ КЛШ в слоте 0:0:3"}));
  EXPECT_FALSE(w->List()->topLevelItem(1)->icon(0).isNull());
  dialogtest::SaveScreenshot(*w, "NewError.png");
  EXPECT_TRUE(alarmList.Drop(*lift, true));
  EXPECT_EQ(RowTexts(*w), (std::vector<std::wstring>{L"Неисправность ЛШ КЛШ в слоте 0:0:3"}));
  // Without AvtoCloseNewErr the empty window stays.
  EXPECT_TRUE(alarmList.Drop(*controller, true));
  EXPECT_TRUE(RowTexts(*w).empty());
  // Gives a posted close the chance to run; without this the visibility check could pass too
  // early.
  QApplication::processEvents();
  EXPECT_TRUE(w->isVisible());
}

TEST_F(NewErrorTest, TheLastRowGoneClosesItWhenTheRootSaysSo) {
  root.AvtoCloseNewErr = 1;
  alarmList.Add(*lift);
  CNewError* w = Open();
  ASSERT_TRUE(w);
  // Gives the closing window a known place, so that the saved text can be recognised by its left
  // edge of 50.
  w->setGeometry(50, 60, 200, 100);
  EXPECT_TRUE(alarmList.Drop(*lift, true));
  EXPECT_EQ(alarmList.Window(), nullptr);
  ASSERT_TRUE(PumpUntilGone(qtWindows.window));
  EXPECT_EQ(vexo::ParseErrPos(ErrPosText())->left, 50);
  EXPECT_TRUE(Open());
  EXPECT_EQ(qtWindows.created, 2);
}

TEST_F(NewErrorTest, TheServicesCloseItOnTheSwitchToSettings) {
  CNewError* w = Open();
  ASSERT_TRUE(w);
  own->OnSwitchMode();
  EXPECT_EQ(own->m_mode, vexo::kModeSettings);
  EXPECT_EQ(alarmList.Window(), nullptr);
  ASSERT_TRUE(PumpUntilGone(qtWindows.window));
  // This test writes no placement itself, so anything but the default shows that closing through
  // the services saved one.
  EXPECT_NE(ErrPosText(), L"<none>");
}

TEST_F(NewErrorTest, EnterTakesTheFirstRowAndNeverCloses) {
  CNewError* w = Open();
  ASSERT_TRUE(w);
  // With no rows Enter has nothing to act on, and the window must survive that too.
  QTest::keyClick(w->List(), Qt::Key_Return);
  EXPECT_EQ(w->LastEnter(), vexo::EnterResult::kNothing);
  alarms.Add(*controller);
  alarmList.Add(*lift);
  alarmList.Add(*controller);
  ASSERT_EQ(w->List()->topLevelItemCount(), 2);
  // The lift's row came first; the selection does not matter.
  w->List()->setCurrentItem(w->List()->topLevelItem(1));
  // Drops the calls made while filling the lists, so that what follows belongs to the key press.
  calls.clear();
  QTest::keyClick(w->List(), Qt::Key_Return);
  EXPECT_EQ(w->LastEnter(), vexo::EnterResult::kOpened);
  const Calls seen = TakeCalls();
  // Looked up one by one, since other calls may be recorded beside them; 40 is the lift's id.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "block select 40"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "control window 40"), seen.end());
  EXPECT_TRUE(w->isVisible());
  alarmList.Drop(*lift, true);
  // Sent to the window instead of the list, and with the keypad's key, to cover the other way in.
  // With the lift gone the controller's row is first, and Enter drops it instead of opening a
  // control window.
  QTest::keyClick(w, Qt::Key_Enter);
  EXPECT_EQ(w->LastEnter(), vexo::EnterResult::kDropped);
  EXPECT_EQ(TakeCalls(), (Calls{"drop 41"}));
  EXPECT_TRUE(w->isVisible());
}

namespace {

// Opens the rule dialog over a recording store. `answer` is what the save question returns,
// `asked` counts how often it was put and `warned` keeps the last warning; the callbacks read and
// write them by reference, so a test may change the answer after opening.
class NotifyDialTest : public ::testing::Test {
 protected:
  NotifyDialTest() {
    // Gives every code a text of its own, so that an event is recognisable in the list.
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = L"Событие " + std::to_wstring(i);
  }
  std::unique_ptr<CNotifyDial> Open(bool existing, bool readOnly) {
    CNotifyDial::Parts parts{&store, &texts, true,
                             [this] {
                               ++asked;
                               return answer;
                             },
                             [this](const std::wstring& text) { warned = text; }};
    auto d = std::make_unique<CNotifyDial>(parts, existing, readOnly);
    d->show();
    return d;
  }
  // Searches by the item's data, which is the event code, because the position in the list need
  // not match it; -1 means the code is not listed.
  int IndexOf(CNotifyDial& d, int code) { return d.Events()->findData(code); }

  EventTextTable texts;
  RuleStore store;
  vexo::SaveAnswer answer = vexo::SaveAnswer::kYes;
  int asked = 0;
  std::wstring warned;
};

}  // namespace

TEST_F(NotifyDialTest, ShowsTheRuleAndItsEvents) {
  store.rule.NumMsg = 148;
  store.rule.Comment = L"Вызов диспетчера";
  store.rule.Filter = L"подъезд";
  store.rule.DelayNext = 15;
  // Bits 0 and 8, together 257, show as the ticked boxes 1067 and 1109.
  store.rule.Flags = 1u << 0 | 1u << 8;
  auto d = Open(true, false);
  EXPECT_EQ(d->Code()->text(), QStringLiteral("148 "));
  EXPECT_EQ(d->Events()->currentText(), QStringLiteral("Вызов диспетчера"));
  EXPECT_EQ(d->Delay()->text(), QStringLiteral("15 "));
  EXPECT_EQ(d->Filter()->text(), QStringLiteral("подъезд"));
  EXPECT_TRUE(d->Box(1067)->isChecked());
  EXPECT_TRUE(d->Box(1109)->isChecked());
  EXPECT_TRUE(d->Box(1109)->isEnabled());
  EXPECT_TRUE(d->Box(1072)->isEnabled());
  EXPECT_EQ(d->Events()->count(), static_cast<int>(vexo::NotifyEventList(texts, true).size()));
  // Filling the controls from the rule must not count as an edit, or closing an untouched rule
  // would ask about saving.
  EXPECT_FALSE(d->Edit().Changed());
  dialogtest::SaveScreenshot(*d, "NotifyDial.png");
  // The server's own errors name no event.
  d->Box(1071)->click();
  EXPECT_EQ(d->Events()->count(), 0);
  EXPECT_FALSE(d->Events()->isEnabled());
  EXPECT_TRUE(d->Code()->text().isEmpty());
  EXPECT_TRUE(d->Edit().Changed());
  // The second click brings the event list back, but the test does not expect the earlier code to
  // return.
  d->Box(1071)->click();
  EXPECT_TRUE(d->Events()->isEnabled());
  EXPECT_GT(d->Events()->count(), 0);
}

TEST_F(NotifyDialTest, ChoosingAnEventTakesItsCodeAndText) {
  // Code 1 leaves boxes 1072 and 1109 disabled; code 148 enables them, so the switch is visible in
  // the test.
  store.rule.NumMsg = 1;
  auto d = Open(true, false);
  EXPECT_FALSE(d->Box(1072)->isEnabled());
  EXPECT_FALSE(d->Box(1109)->isEnabled());
  const int at = IndexOf(*d, 148);
  ASSERT_GE(at, 0);
  d->Events()->setCurrentIndex(at);
  // setCurrentIndex does not emit activated, which Qt keeps for the user's own choice, so the test
  // emits it.
  emit d->Events()->activated(at);
  EXPECT_EQ(d->Code()->text(), QStringLiteral("148 "));
  EXPECT_TRUE(d->Box(1072)->isEnabled());
  EXPECT_TRUE(d->Box(1109)->isEnabled());
  // The combo first shows the list's entry, which begins with the code; the bare event text
  // replaces it from a later event, so the test has to wait.
  ASSERT_TRUE(
      dialogtest::PumpUntil([&] { return !d->Events()->currentText().startsWith(QStringLiteral("148")); }));
  EXPECT_EQ(d->Events()->currentText().toStdWString(), d->Edit().Work().Comment);
  QTest::mouseClick(d->OkButton(), Qt::LeftButton);
  EXPECT_EQ(d->result(), 1);
  EXPECT_EQ(store.saves, (std::vector<std::string>{"save existing"}));
  EXPECT_EQ(store.rule.NumMsg, 148);
}

TEST_F(NotifyDialTest, OkEndsOnlyAsTheAnswersAllow) {
  // The rows cross a new or existing rule with an edit and an answer. For example, a new rule with
  // code 0 and the answer Yes is asked about once, then warned of the missing event: nothing is
  // saved and the dialog stays open.
  struct Row {
    const char* name;
    bool existing;
    std::int32_t code;
    bool touch;
    vexo::SaveAnswer answer;
    int wantResult;  // 0: still open
    int wantAsked;
    std::vector<std::string> wantSaves;
    bool wantWarned;
  } rows[] = {
      {"existing unchanged", true, 8, false, vexo::SaveAnswer::kYes, 2, 0, {}, false},
      {"cancel to the question", true, 8, true, vexo::SaveAnswer::kCancel, 0, 1, {}, false},
      {"new closed with no", false, 8, false, vexo::SaveAnswer::kNo, 2, 1, {}, false},
      {"new without an event", false, 0, false, vexo::SaveAnswer::kYes, 0, 1, {}, true},
      {"new with an event", false, 8, false, vexo::SaveAnswer::kYes, 1, 1, {"create new"}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh store, counter and warning for each row, so that nothing carries over from the one
    // before.
    store = RuleStore();
    store.rule.NumMsg = r.code;
    asked = 0;
    warned.clear();
    answer = r.answer;
    auto d = Open(r.existing, false);
    d->setResult(0);
    // One typed character is enough to make an existing rule changed; a new rule is asked about
    // without it.
    if (r.touch) QTest::keyClicks(d->Annot(), "x");
    QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    EXPECT_EQ(d->result(), r.wantResult);
    EXPECT_EQ(d->isVisible(), r.wantResult == 0);
    EXPECT_EQ(asked, r.wantAsked);
    EXPECT_EQ(store.saves, r.wantSaves);
    EXPECT_EQ(warned, r.wantWarned ? L"Не выбрано событие" : L"");
  }
}

TEST_F(NotifyDialTest, ReadOnlyAndTheConnectionsExclusionDisable) {
  store.rule.NumMsg = 148;
  // The exclusion disables 1067 and 1109 but leaves 1068 usable, unlike read-only mode below.
  store.excludes = true;
  {
    auto d = Open(true, false);
    EXPECT_FALSE(d->Box(1067)->isEnabled());
    EXPECT_FALSE(d->Box(1109)->isEnabled());
    EXPECT_TRUE(d->Box(1068)->isEnabled());
  }
  // Taken back so that whatever is disabled next is due to read-only mode alone.
  store.excludes = false;
  auto d = Open(true, true);
  for (QWidget* w : d->findChildren<QWidget*>()) {
    // The controls under test have names beginning with "c"; labels, inner widgets and other
    // children are skipped.
    if (!w->objectName().startsWith(QLatin1Char('c'))) continue;
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_FALSE(w->isEnabled());
  }
  EXPECT_FALSE(d->OkButton()->isEnabled());
  dialogtest::SaveScreenshot(*d, "NotifyDialReadOnly.png");
}

class OperMsgDialTest : public shelltest::DrainTest {};

TEST_F(OperMsgDialTest, SavesTheChosenTextAsItStands) {
  COperMsg d(*services, 40);
  d.show();
  ASSERT_EQ(d.Combo()->count(), 13);
  EXPECT_TRUE(d.Combo()->currentText().isEmpty());
  dialogtest::SaveScreenshot(d, "OperMsg.png");
  // Saving with an empty text neither writes an event nor closes the dialog.
  QTest::mouseClick(d.SaveButton(), Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(rootOps.events.empty());
  // Indexes start at 0, so 4 is the entry numbered 5, and that number stays in the saved text.
  d.Combo()->setCurrentIndex(4);
  QTest::mouseClick(d.SaveButton(), Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  ASSERT_EQ(rootOps.events.size(), 1u);
  const CJourRecord& e = rootOps.events[0];
  EXPECT_EQ(e.Text, L"5.Отключение лифта для проведения технического обслуживания");
  // The id given to the constructor ends up in the record; the next test does the same with 0.
  EXPECT_EQ(e.IdLift, 40u);
  EXPECT_EQ(e.Flags, 3u);
  EXPECT_EQ(e.Class, 11u);
  EXPECT_EQ(e.Status, 44u);
}

TEST_F(OperMsgDialTest, TakesAtMost255Characters) {
  COperMsg d(*services, 0);
  d.show();
  d.Combo()->setFocus();
  // Typed into the combo's own line edit: of 300 characters 255 are kept, and the text need not be
  // in the list to be saved.
  QTest::keyClicks(d.Combo()->lineEdit(), QString(300, QLatin1Char('a')));
  EXPECT_EQ(d.Combo()->currentText().size(), 255);
  QTest::mouseClick(d.SaveButton(), Qt::LeftButton);
  ASSERT_EQ(rootOps.events.size(), 1u);
  EXPECT_EQ(rootOps.events[0].IdLift, 0u);
  EXPECT_EQ(rootOps.events[0].Text, std::wstring(255, L'a'));
}
