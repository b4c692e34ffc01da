// The alarm windows' logic: the unviewed-faults window's placement and Enter, the notification
// rule's events, boxes and OK, the operator's message.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "common/link/lu/FaultBits.h"
#include "console/shell/NewErrorLogic.h"
#include "console/shell/NotifyRule.h"
#include "console/shell/OperMsg.h"
#include "console/shell/tests/DrainFixture.h"
#include "console/shell/tests/RecordingRuleStore.h"
#include "platform/profile/AppProfile.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"

using shelltest::Calls;
using shelltest::RuleStore;
using shelltest::DrainTest;
using shelltest::Id;
using vexo::EnterResult;
using vexo::ErrPos;

namespace {

// Rows of the window over a plain vector; a null entry is a row whose lift is gone.
class Rows : public vexo::INewErrorRows {
 public:
  // The tests read lifts.size() directly afterwards, so a row taken out by DeleteRow must really
  // shrink the vector and move the later rows up by one.
  int RowCount() const override { return static_cast<int>(lifts.size()); }
  // at() throws on a row outside the list, so asking for row 0 of an empty window fails the test
  // instead of reading past the end.
  CLift* RowLift(int row) const override { return lifts.at(static_cast<std::size_t>(row)); }
  void DeleteRow(int row) override { lifts.erase(lifts.begin() + row); }
  std::vector<CLift*> lifts;
};

// Writes each action down as text with the lift's id, in the order of the calls, so one vector
// comparison checks which actions ran, on which lift and in what order. AutoClose is a plain
// answer that the test sets beforehand.
class Actions : public vexo::INewErrorActions {
 public:
  bool AutoClose() const override { return autoClose; }
  void CloseWindow() override { calls.push_back("close"); }
  void Drop(CLift& lift) override { calls.push_back("drop " + Id(&lift)); }
  void BlinkViews(CLift& lift) override { calls.push_back("blink " + Id(&lift)); }
  void RunDrivLift(CLift& lift) override { calls.push_back("open " + Id(&lift)); }
  bool autoClose = false;
  Calls calls;
};

}  // namespace

// The text runs height, width, top, left, while ErrPos is filled left, top, width, height, so the
// order is reversed: "300,200,10,20" becomes {20, 10, 200, 300}. Negative top and left are
// accepted, but a height of 0 or a width of -5 makes the whole text count as no placement.
TEST(NewErrorPlacement, ReadsFourNumbersWithASizeOrNothing) {
  struct Row {
    const char* name;
    const wchar_t* text;
    std::optional<ErrPos> want;
  } rows[] = {
      {"height_width_top_left", L"300,200,10,20", ErrPos{20, 10, 200, 300}},
      {"blanks_before_numbers", L" 300, 200, 10, 20", ErrPos{20, 10, 200, 300}},
      {"off_screen_to_the_left", L"300,200,-10,-20", ErrPos{-20, -10, 200, 300}},
      {"empty", L"", std::nullopt},
      {"three_numbers", L"300,200,10", std::nullopt},
      {"not_numbers", L"a,b,c,d", std::nullopt},
      {"blank_before_a_comma", L"300 ,200,10,20", std::nullopt},
      {"no_height", L"0,200,10,20", std::nullopt},
      {"negative_width", L"300,-5,10,20", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(vexo::ParseErrPos(r.text), r.want);
  }
  // Formatting has to give the numbers in the order that parsing reads, or a saved window would
  // come back with its sides swapped.
  EXPECT_EQ(vexo::FormatErrPos(ErrPos{20, 10, 200, 300}), L"300,200,10,20");
}

TEST(NewErrorPlacement, LivesInTheProfilesSettings) {
  vexo::test::TempDir temp;
  vexo::AppProfile profile(L"Zarvo", temp / "Profile.txt");
  EXPECT_EQ(vexo::LoadErrPos(profile), std::nullopt);
  ASSERT_TRUE(vexo::SaveErrPos(profile, ErrPos{20, 10, 200, 300}));
  // A separate store opened on the same file shows what reached the disk, under the section built
  // with the profile's name, rather than what the profile object may hold in memory.
  const vexo::ProfileStore store(temp / "Profile.txt");
  EXPECT_EQ(store.GetText(L"VEXO\\Zarvo\\Settings", L"ErrPos"), L"300,200,10,20");
  EXPECT_EQ(vexo::LoadErrPos(profile), (ErrPos{20, 10, 200, 300}));
  ASSERT_TRUE(vexo::ResetErrPos(profile));
  EXPECT_EQ(vexo::ProfileStore(temp / "Profile.txt").GetText(L"VEXO\\Zarvo\\Settings", L"ErrPos"), L"");
  // After a reset, loading reports no placement, just as it did before the first save.
  EXPECT_EQ(vexo::LoadErrPos(profile), std::nullopt);
}

// The half is cut off, not rounded: 9 points make 13.5 and give 13, 11 make 16.5 and give 16. Zero
// stays zero.
TEST(NewErrorPlacement, BigPanelFontIsHalfAgainInWholePoints) {
  const std::pair<int, int> rows[] = {{8, 12}, {9, 13}, {10, 15}, {11, 16}, {0, 0}};
  for (const auto& [points, want] : rows) {
    SCOPED_TRACE(points);
    EXPECT_EQ(vexo::BigPanelFontSize(points), want);
  }
}

class NewErrorEnterTest : public DrainTest {};

// Only row 0 decides what Enter does, and a row behind it is left alone. Enter itself deletes a
// row only when its lift is gone; after an open or a drop the row count stays the same. The window
// closes only if that deletion empties the list and auto close is on.
TEST_F(NewErrorEnterTest, TakesTheFirstRowWhateverItHolds) {
  struct Row {
    const char* name;
    std::vector<CLift*> lifts;
    bool autoClose;
    bool controllerNumbered;
    EnterResult want;
    Calls wantCalls;
    std::size_t wantRows;
  } rows[] = {
      {"empty list", {}, true, false, EnterResult::kNothing, {}, 0},
      {"lift first", {lift, controller}, true, false, EnterResult::kOpened, {"blink 40", "open 40"}, 2},
      {"intercom-only device first", {controller, lift}, true, false, EnterResult::kDropped, {"drop 41"}, 2},
      {"device addressed by number is a lift",
       {controller},
       true,
       true,
       EnterResult::kOpened,
       {"blink 41", "open 41"},
       1},
      {"lost lift, the last row, auto close", {nullptr}, true, false, EnterResult::kClosed, {"close"}, 0},
      {"lost lift, the last row, no auto close", {nullptr}, false, false, EnterResult::kRowDeleted, {}, 0},
      {"lost lift before others", {nullptr, lift}, true, false, EnterResult::kRowDeleted, {}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The fixture's controller serves every row of the table, so its number is set anew each time.
    // With 0 it is an intercom-only device and is dropped; with 7 it is treated as a lift, blinked
    // and opened.
    controller->IDPro = r.controllerNumbered ? 7 : 0;
    Rows window;
    window.lifts = r.lifts;
    Actions actions;
    actions.autoClose = r.autoClose;
    // For {nullptr, lift} with auto close on, the lost row goes and one row remains, so the result
    // is kRowDeleted and no action is recorded, not even for the lift that moved up to row 0.
    EXPECT_EQ(vexo::NewErrorEnter(window, actions), r.want);
    EXPECT_EQ(actions.calls, r.wantCalls);
    EXPECT_EQ(window.lifts.size(), r.wantRows);
  }
}

// Runs the same Enter logic with the real actions over the services, to tie its decisions to the
// alarm list, the control window and the root's auto-close setting. Closing goes through the
// callback, counted here in closes.
TEST_F(NewErrorEnterTest, ActsThroughTheServices) {
  int closes = 0;
  vexo::ServicesNewErrorActions actions(*services, [&] { ++closes; });
  alarms.Add(*controller);
  alarms.Add(*lift);
  // Drops whatever filling the alarm list recorded, so the exact comparison below sees only what
  // Enter caused.
  calls.clear();
  Rows window;
  window.lifts = {controller};
  EXPECT_EQ(vexo::NewErrorEnter(window, actions), EnterResult::kDropped);
  EXPECT_EQ(TakeCalls(), (Calls{"drop 41"}));
  EXPECT_EQ(alarms.Find(*controller), vexo::IAlarmList::kNotFound);
  window.lifts = {lift};
  EXPECT_EQ(vexo::NewErrorEnter(window, actions), EnterResult::kOpened);
  // TakeCalls empties the record as it returns it, so the result is kept in a local for the two
  // searches that follow.
  const Calls seen = TakeCalls();
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), "control window 40") != seen.end());
  // Either a blink or a redraw of the lift in the block view satisfies the check, so the test does
  // not depend on which of the two the services choose.
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), "block blink") != seen.end() ||
              std::find(seen.begin(), seen.end(), "block draw 40") != seen.end());
  // The actions object was built before this change and still obeys it, so the setting is read at
  // the time of Enter and not copied at construction. Setting it back to 0 below leaves closes at
  // 1.
  root.AvtoCloseNewErr = 1;
  window.lifts = {nullptr};
  EXPECT_EQ(vexo::NewErrorEnter(window, actions), EnterResult::kClosed);
  EXPECT_EQ(closes, 1);
  root.AvtoCloseNewErr = 0;
  window.lifts = {nullptr};
  EXPECT_EQ(vexo::NewErrorEnter(window, actions), EnterResult::kRowDeleted);
  EXPECT_EQ(closes, 1);
}

// The services tell windows apart by the pointer passed to CloseNewError. Without that comparison,
// a late close from an old window would make them forget the current one, and the next request
// would open a duplicate.
TEST_F(NewErrorEnterTest, AWindowClosedByTheServicesDoesNotForgetItsSuccessor) {
  services->m_mode = vexo::kModeWork;
  services->OnOpenNewErrors(false);
  ASSERT_EQ(windows.newErrors.size(), 1u);
  const vexo::INewError* first = windows.newErrors[0].get();
  services->OnOpenNewErrors(false);  // open already: no second one
  // The list keeps windows that have been closed, so its size counts how many were ever opened,
  // not how many are open now.
  EXPECT_EQ(windows.newErrors.size(), 1u);
  services->CloseNewError(first);
  services->OnOpenNewErrors(false);
  ASSERT_EQ(windows.newErrors.size(), 2u);
  // The first window's late word that it went leaves the second as the open one.
  services->CloseNewError(first);
  services->OnOpenNewErrors(false);
  EXPECT_EQ(windows.newErrors.size(), 2u);
  // Closing with the pointer of the current window does clear it, so the next request opens a
  // third.
  services->CloseNewError(windows.newErrors[1].get());
  services->OnOpenNewErrors(false);
  EXPECT_EQ(windows.newErrors.size(), 3u);
}

TEST_F(NewErrorEnterTest, AClosedToolDialogBringsTheFaultsWindowBackInWorkModeOnly) {
  services->m_mode = vexo::kModeWork;
  // Called before any faults window exists, to show that a missing window is tolerated in work
  // mode too.
  services->ToolDialogGone();  // no faults window: nothing to bring back
  services->OnOpenNewErrors(false);
  // Opening the window records calls of its own; they must go before the first row is compared.
  calls.clear();
  const struct {
    const char* name;
    int mode;
    bool active;
  } rows[] = {{"work", vexo::kModeWork, true},
              {"settings", vexo::kModeSettings, false},
              {"administration", vexo::kModeConfig, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    services->m_mode = r.mode;
    services->ToolDialogGone();
    EXPECT_EQ(TakeCalls(), r.active ? Calls{"faults window active"} : Calls{});
  }
}

// The codes do not follow the fault number by a fixed step: fault 5 gives 133 but fault 6 gives
// 144. They therefore have to be looked up, and a number outside 0 to 42 gives -1.
TEST(NotifyRule, FaultBitsHaveTheirEightBitCodes) {
  const std::pair<int, int> rows[] = {{0, 128},  {5, 133},   {6, 144},   {17, 165},  {23, 181}, {24, 224},
                                      {39, 239}, {40, 0xC0}, {41, 0xD4}, {42, 0xD5}, {43, -1},  {-1, -1}};
  for (const auto& [fault, code] : rows) {
    SCOPED_TRACE(fault);
    EXPECT_EQ(vexo::FaultBitEventCode(fault), code);
  }
}

TEST(NotifyRule, ListsTheConsoleEventsThenTheFaultBits) {
  EventTextTable texts;
  // Each text carries its own index, so an item that took its text by position in the list instead
  // of by event code would show the wrong number.
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = L"event " + std::to_wstring(i);
  // These 22 codes are offered in either case. The 19 in the next list join them only when some
  // lift is not addressed by number; codes such as 7 and 20 belong to neither.
  const std::vector<int> always{1,  2,  3,  4,  8,  12, 13, 14, 15, 16, 17,
                                18, 19, 22, 23, 30, 36, 39, 40, 41, 44, 45};
  std::vector<int> unnumbered{5, 6, 9, 10, 11, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 42, 43, 46};
  struct Row {
    const char* name;
    bool anyUnnumbered;
    std::vector<int> wantConsole;
  } rows[] = {{"every lift addressed by number", false, always},
              {"a lift not addressed by number", true, {}}};
  rows[1].wantConsole = always;
  rows[1].wantConsole.insert(rows[1].wantConsole.end(), unnumbered.begin(), unnumbered.end());
  // The extra codes are merged in numeric order, not appended: 5 and 6 come between 4 and 8.
  std::sort(rows[1].wantConsole.begin(), rows[1].wantConsole.end());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto list = vexo::NotifyEventList(texts, r.anyUnnumbered);
    // The 43 fault bits, 0 to 42, follow the console events, which makes 22 + 43 = 65 items in the
    // first case and 41 + 43 = 84 in the second.
    ASSERT_EQ(list.size(), r.wantConsole.size() + 43);
    std::vector<int> console;
    for (std::size_t i = 0; i < r.wantConsole.size(); ++i) console.push_back(list[i].code);
    EXPECT_EQ(console, r.wantConsole);
    for (int fault = 0; fault <= 42; ++fault) {
      const auto& item = list[r.wantConsole.size() + static_cast<std::size_t>(fault)];
      EXPECT_EQ(item.code, vexo::FaultBitEventCode(fault));
      // The code is padded to three places and followed by one blank, so event 1 reads "  1 event
      // 1" while a fault code of three digits starts at the edge. ParseNotifyEvent has to undo
      // exactly this form.
      EXPECT_EQ(item.item, vexo::Format(L"%3d ", item.code) + CFaultBits::GetText(fault));
    }
  }
  const auto list = vexo::NotifyEventList(texts, true);
  EXPECT_EQ(list[0].item, L"  1 event 1");
  // A chosen item gives back its code and text.
  for (const auto& e : list) {
    const auto chosen = vexo::ParseNotifyEvent(e.item);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->first, e.code);
    EXPECT_EQ(vexo::Format(L"%3d ", chosen->first) + chosen->second, e.item);
  }
  // A code with no text after it is not accepted as an event.
  EXPECT_EQ(vexo::ParseNotifyEvent(L" 12 "), std::nullopt);
}

TEST_F(NewErrorEnterTest, TheParkDecidesTheIntercomOnlyEvents) {
  EXPECT_TRUE(vexo::AnyLiftNotAddressedByNumber(root));
  // The cast is to a reference and throws for a node of another type, so this loop relies on
  // LiftIndex holding only CLiftB objects. Every lift needs a number, since a single one without
  // it keeps the answer true.
  for (CNodeB* node : root.LiftIndex) dynamic_cast<CLiftB&>(*node).IDPro = 3;
  EXPECT_FALSE(vexo::AnyLiftNotAddressedByNumber(root));
}

// Two things can narrow the boxes. A connection that excludes SMS and SIP takes both away from a
// fault bit but leaves its alarm boxes, and the server-errors flag overrides the event code: 148
// normally enables all three groups, yet with the flag only SMS remains.
TEST(NotifyRule, BoxesFollowTheEventAndTheConnection) {
  struct Row {
    const char* name;
    std::int32_t code;
    std::uint32_t flags;
    bool excludes;
    bool alarm, sip, sms;
  } rows[] = {
      {"console event", 1, 0, false, false, false, true},
      {"lift event", 8, 0, false, true, false, true},
      {"call fault bit", 148, 0, false, true, true, true},
      {"call fault bit without SMS and SIP", 148, 0, true, true, false, false},
      {"server errors", 148, CEventMsg::kFlagServerErrors, false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CEventMsg m;
    m.NumMsg = r.code;
    m.Flags = r.flags;
    const vexo::NotifyEnables e = vexo::NotifyEnablesFor(m, r.excludes);
    EXPECT_EQ(e.alarmBoxes, r.alarm);
    EXPECT_EQ(e.sip, r.sip);
    EXPECT_EQ(e.sms, r.sms);
  }
}

// Ok returns 1 after a save, 2 when it ends without one, and nothing when the operator cancels or
// the rule is not valid. An existing rule without changes ends at once with no question, while a
// new rule is asked about even if nothing was touched.
TEST(NotifyRule, OkSavesOnlyWhatIsAskedAndValid) {
  using vexo::SaveAnswer;
  struct Row {
    const char* name;
    bool existing;
    bool change;
    std::int32_t code;
    bool serverErrors;
    SaveAnswer answer;
    std::optional<int> want;
    bool wantAsked;
    std::vector<std::string> wantSaves;
    bool wantWarned;
  } rows[] = {
      {"existing unchanged", true, false, 5, false, SaveAnswer::kYes, 2, false, {}, false},
      {"existing changed, cancel", true, true, 5, false, SaveAnswer::kCancel, std::nullopt, true, {}, false},
      {"new, no", false, false, 5, false, SaveAnswer::kNo, 2, true, {}, false},
      {"new without an event", false, false, 0, false, SaveAnswer::kYes, std::nullopt, true, {}, true},
      {"new about the server's errors",
       false,
       false,
       0,
       true,
       SaveAnswer::kYes,
       1,
       true,
       {"create new"},
       false},
      {"existing changed, yes", true, true, 148, false, SaveAnswer::kYes, 1, true, {"save existing"}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RuleStore store;
    store.rule.NumMsg = r.code;
    store.rule.Comment = L"old";
    vexo::NotifyRuleEdit edit(store, r.existing, false);
    // Loaded comes before Choose: a choice made after it counts as a change, and an existing rule
    // with no later choice is taken as unchanged.
    edit.Loaded();
    if (r.change) edit.Choose(r.code, L"chosen");
    vexo::NotifyForm form = edit.Form();
    // Only the server-errors box is overwritten; the other boxes stay as Form filled them.
    for (auto& [control, checked] : form.boxes)
      if (control == vexo::kBoxServerErrors) checked = r.serverErrors;
    bool asked = false;
    std::wstring warned;
    // The question comes before the check of the event. For a new rule with code 0 the answer is
    // yes, then the warning appears and nothing is saved; with the server-errors box checked the
    // same code 0 is accepted and saved.
    const auto result = edit.Ok(
        form,
        [&] {
          asked = true;
          return r.answer;
        },
        [&](const std::wstring& text) { warned = text; });
    EXPECT_EQ(result, r.want);
    EXPECT_EQ(asked, r.wantAsked);
    EXPECT_EQ(store.saves, r.wantSaves);
    EXPECT_EQ(warned, r.wantWarned ? L"Не выбрано событие" : L"");
    // The rule itself changes only when it is saved.
    EXPECT_EQ(store.rule.Comment, r.wantSaves.empty() ? L"old" : (r.change ? L"chosen" : L"old"));
  }
}

// Each box owns one bit of Flags, and saving must rewrite those bits alone. Box 1041 owns bit 3,
// so checking only it turns the starting value into 1<<20 | 8: the bits of the unchecked boxes are
// cleared and bit 20, which has no box, survives.
TEST(NotifyRule, SavedFormSetsItsBitsAndKeepsTheOthers) {
  struct Row {
    const char* name;
    std::vector<std::pair<int, bool>> boxes;
    std::uint32_t wantFlags;
  } rows[] = {
      {"nothing checked", {}, 1u << 20},
      {"repeat on end", {{1041, true}}, 1u << 20 | 1u << 3},
      {"all lifts", {{1066, true}}, 1u << 20 | 1u << 5},
      {"not in service", {{1074, true}}, 1u << 20 | 1u << 7},
      {"point name", {{1072, true}}, 1u << 20 | 1u << 6},
      {"sms email popup", {{1067, true}, {1068, true}, {1069, true}}, 1u << 20 | 0b111},
      {"sip http telegram", {{1109, true}, {1126, true}, {1127, true}}, 1u << 20 | 0b111u << 8},
      {"server errors", {{1071, true}}, 1u << 20 | 1u << 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RuleStore store;
    store.rule.NumMsg = 8;
    store.rule.Flags = 1u << 20 | 0x7FF;  // every box's bit set, and one no box holds
    vexo::NotifyRuleEdit edit(store, false, false);
    vexo::NotifyForm form = edit.Form();
    // Every box is cleared first, so a table row names exactly the boxes that are checked when the
    // form is saved.
    for (auto& [control, checked] : form.boxes) {
      checked = false;
      for (const auto& [c, on] : r.boxes)
        if (c == control) checked = on;
    }
    form.delay = L"15 ";
    form.filter = L"ЛШ";
    form.annot = L"срочно";
    // No warning callback is passed. That works because event 8 is set and the answer is yes, so
    // Ok has nothing to warn about.
    ASSERT_EQ(edit.Ok(
                  form, [] { return vexo::SaveAnswer::kYes; }, nullptr),
              1);
    EXPECT_EQ(store.rule.Flags, r.wantFlags);
    EXPECT_EQ(store.rule.DelayNext, 15);
    EXPECT_EQ(store.rule.Filter, L"ЛШ");
    EXPECT_EQ(store.rule.Annot, L"срочно");
    // The test box has its own field and no bit in Flags, so it is checked apart from the table
    // above.
    EXPECT_EQ(store.rule.Test, 0u);
  }
  RuleStore store;
  store.rule.NumMsg = 8;
  vexo::NotifyRuleEdit edit(store, false, false);
  vexo::NotifyForm form = edit.Form();
  EXPECT_EQ(form.delay, L"0 ");
  for (auto& [control, checked] : form.boxes)
    if (control == vexo::kBoxTest) checked = true;
  // A delay that is not a number does not stop the save; the rule ends up with a delay of 0.
  form.delay = L"soon";
  ASSERT_EQ(edit.Ok(
                form, [] { return vexo::SaveAnswer::kYes; }, nullptr),
            1);
  EXPECT_EQ(store.rule.Test, 1u);
  EXPECT_EQ(store.rule.DelayNext, 0);
}

class OperMsgTest : public DrainTest {};

TEST_F(OperMsgTest, OffersTheThirteenPreparedTexts) {
  const auto texts = vexo::OperMsgTexts();
  ASSERT_EQ(texts.size(), 13u);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    // rfind with position 0 looks only at the start of the text, so this is a prefix check. The
    // period is part of the prefix, which keeps "1." from matching a text that starts with "13.".
    EXPECT_EQ(texts[i].rfind(std::to_wstring(i + 1) + L".", 0), 0u);
  }
  EXPECT_EQ(texts[0], L"1.Освобождение пассажира, заблокированного в лифте");
  EXPECT_EQ(texts[12], L"13.Устранение мелких (незначительных) неисправностей");
}

// The text goes into the journal unchanged, including the number of a prepared one, up to 255
// characters. A longer text is cut without an error: 300 letters are journaled as 255 and the call
// still succeeds. An empty text is refused, and lift 0 is passed on as it is.
TEST_F(OperMsgTest, JournalsTheTextAsItStands) {
  const std::wstring prepared = vexo::OperMsgTexts()[1];
  struct Row {
    const char* name;
    std::uint32_t lift;
    std::wstring text;
    bool want;
    std::wstring wantText;
  } rows[] = {
      {"prepared text about a lift", 40, prepared, true, prepared},
      {"own text about no lift", 0, L"Обход дома", true, L"Обход дома"},
      {"empty text", 40, L"", false, L""},
      {"too long", 0, std::wstring(300, L'ж'), true, std::wstring(255, L'ж')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The events are cleared for each row because exactly one is expected below, and a refused
    // text must leave none.
    rootOps.events.clear();
    EXPECT_EQ(vexo::SendOperMsg(*services, r.lift, r.text), r.want);
    if (!r.want) {
      EXPECT_TRUE(rootOps.events.empty());
      continue;
    }
    ASSERT_EQ(rootOps.events.size(), 1u);
    const CJourRecord& e = rootOps.events[0];
    // Flags, class and status are the same for every operator message; only the lift and the text
    // vary.
    EXPECT_EQ(e.Flags, 3u);
    EXPECT_EQ(e.Class, 11u);
    EXPECT_EQ(e.Status, 44u);
    EXPECT_EQ(e.IdLift, r.lift);
    EXPECT_EQ(e.Text, r.wantText);
    EXPECT_EQ(e.FaultBits, CFaultBits());
  }
}
