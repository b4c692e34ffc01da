/*
 * Checks the compact lift window, DrivLiftNew, and the free functions that work out its pictures,
 * texts and enabled items. Menu choices enter through OnMenu and go either to the shared
 * DrivSession, which talks to the server, or to the IShortTools double. Server, console and tools
 * write to one Calls list, so the first effect of an item can be told from later ones. Car fields
 * and detector data go the other way, into picture and status numbers read back from the form. The
 * pure functions are tested with tables, the rest through a complete window.
 */
#include "console/lifttools/drivlift/DrivShort.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/lifttools/drivlift/tests/DrivDoubles.h"

namespace vexo::drivlift {
namespace {

using test::Calls;
using test::FakeConsole;
using test::FakeTimers;
using test::RecordingServer;
using test::RightsTable;
using test::With;

// Writes each tool call to the shared list, so its place among server and console lines is
// visible. The reaction mode is held as plain state and not recorded: tests read onlyCall or the
// journal event instead.
class RecordingTools : public IShortTools {
 public:
  explicit RecordingTools(Calls& calls) : m_calls(calls) {}
  void ShowServiceRequest() override { m_calls.Add("service request"); }
  void ShowOperMsg() override { m_calls.Add("operator message"); }
  void OpenStation() override { m_calls.Add("station terminal"); }
  void OpenKeypad() override { m_calls.Add("keypad"); }
  void RunMelvik() override { m_calls.Add("melvik"); }
  void SetShortForm(bool on) override { m_calls.Add(on ? "short form on" : "short form off"); }
  bool OnlyCall() const override { return onlyCall; }
  void SetOnlyCall(bool on) override { onlyCall = on; }
  bool onlyCall = false;

 private:
  Calls& m_calls;
};

// The form together with the session behind it. Declaration order is construction order: calls
// precedes the doubles that write to it, granted and settings precede the session, and the form
// comes last because it is given the session.
struct ShortWindow {
  explicit ShortWindow(RightsTable rights = With({1}), std::int32_t unitType = 14,
                       ShortMenuInput menu = Menu())
      : granted(rights.Rights()),
        settings(Settings(unitType, menu)),
        session(settings, granted, server, console, timers),
        form(session, granted, menu, tools, console) {}
  // Everything is allowed by default, so a test that wants a refusal changes one field or the
  // rights. Type 0 is a lift, which needs onLift = 1 to be switched on.
  static ShortMenuInput Menu() {
    ShortMenuInput m;
    m.serviceRequest = true;
    m.typ = 0;
    m.onLift = 1;
    m.canSmoothOff = true;
    return m;
  }
  // The type and the two switching permissions are copied from the menu input, so the menu's
  // greying and the session's own checks work from the same facts. Set separately, they could
  // disagree and a test would pass for the wrong reason.
  static DrivSettings Settings(std::int32_t unitType, const ShortMenuInput& menu) {
    DrivSettings s;
    s.timeGGS = 30;
    s.unitType = unitType;
    s.typ = menu.typ;
    s.onLift = menu.onLift;
    s.canSmoothOff = menu.canSmoothOff;
    return s;
  }
  // Drops the subscription and voice device lines that come with a link, and keeps server,
  // journal, console and tool lines. An empty result therefore means that an item had no effect
  // outside the window.
  std::vector<std::string> Outside() const {
    std::vector<std::string> out;
    for (const auto& l : calls.lines)
      if (l.rfind("SubscripDial", 0) != 0 && l.rfind("voice", 0) != 0) out.push_back(l);
    return out;
  }
  Calls calls;
  RecordingServer server{calls};
  FakeConsole console{calls};
  FakeTimers timers;
  RecordingTools tools{calls};
  DrivRights granted;
  DrivSettings settings;
  DrivSession session;
  DrivLiftNew form;
};

// The rows fix an order of precedence. Stored alarm 10 wins over missing power, missing power over
// motion, and motions 1 to 3 over the door; motion 4 leaves the door to decide. {3, 1, 0, 0} gives
// 4 because motion 1 hides door 3. A load or door out of range falls back to the starting picture
// 2.
TEST(DrivShort, CabinPictureFollowsDoorsMotionLoadAndPower) {
  struct Row {
    const char* name;
    // The order matters, since the rows fill these four fields by position.
    CarFields car;  // door, motion, load, no power
    bool intercomOnly;
    // Alarm 10 alone changes the picture, and not for an intercom-only device; 9 leaves door 1 at
    // picture 8.
    std::int32_t alarm;
    int index;
  };
  const Row rows[] = {
      {"nothing known yet", {0, 0, 0, 0}, false, 0, 2},
      {"door 1, empty", {1, 4, 0, 0}, false, 0, 8},
      {"door 1, load 3", {1, 4, 3, 0}, false, 0, 32},
      {"door 2, load 1", {2, 4, 1, 0}, false, 0, 27},
      {"door 3, load 2", {3, 4, 2, 0}, false, 0, 25},
      {"door 4, empty", {4, 4, 0, 0}, false, 0, 2},
      {"door 4, load 2, standing", {4, 4, 2, 0}, false, 0, 12},
      {"door 4, load 3", {4, 4, 3, 0}, false, 0, 14},
      {"moving 1 replaces the door", {3, 1, 0, 0}, false, 0, 4},
      {"moving 2, load 2", {4, 2, 2, 0}, false, 0, 19},
      {"moving 3, load 3", {1, 3, 3, 0}, false, 0, 23},
      {"load outside 0..3 leaves the start", {1, 2, 4, 0}, false, 0, 2},
      {"negative load too", {2, 4, -1, 0}, false, 0, 2},
      {"door outside 1..4", {5, 4, 1, 0}, false, 0, 2},
      {"no power over everything", {1, 1, 1, 1}, false, 0, 5},
      {"stored alarm 10 over no power", {1, 1, 1, 1}, false, 10, 7},
      {"another alarm leaves the picture", {1, 4, 0, 0}, false, 9, 8},
      {"an intercom-only device keeps its cabin", {1, 4, 0, 0}, true, 10, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CabinPictureIndex(row.car, row.intercomOnly, row.alarm), row.index);
  }
}

// The index is worked out afresh from each set of fields. After {1, 1, 2, 0} gives 16, the
// standing car with door 4 gives 12, the same as in the table above, so nothing of the motion
// lingers.
TEST(DrivShort, CarFieldsReplaceThePictureEachTime) {
  ShortWindow w;
  EXPECT_EQ(w.form.CabinIndex(), 2);
  w.form.OnCarFields({1, 1, 2, 0}, false, 0);
  EXPECT_EQ(w.form.CabinIndex(), 16);
  w.form.OnCarFields({4, 4, 2, 0}, false, 0);
  EXPECT_EQ(w.form.CabinIndex(), 12);
}

// The name comes first, then the level's number and the count in brackets. The name need not be a
// number, as the basement at level 1 of 12 shows.
TEST(DrivShort, FloorTextNamesTheLevelAndCounts) {
  EXPECT_EQ(FloorText(L"3", 3, 9), L"3 (3/9)");
  EXPECT_EQ(FloorText(L"Подвал", 1, 12), L"Подвал (1/12)");
}

// The items greyed for a user or a console; every other item of the menu is enabled.
TEST(DrivShort, MenuGreysWhatTheUserOrConsoleMayNotUse) {
  struct Row {
    const char* name;
    RightsTable rights;
    ShortMenuInput menu;
    std::vector<int> greyed;
  };
  // Takes the service request flag, the type, the switch-on permission and the smooth-off
  // permission, in that order.
  const auto menu = [](bool request, std::int32_t typ, std::int32_t onLift, bool smooth) {
    ShortMenuInput m;
    m.serviceRequest = request;
    m.typ = typ;
    m.onLift = onLift;
    m.canSmoothOff = smooth;
    return m;
  };
  const std::vector<int> none;
  // Rights 1 and 2 each open the whole menu. Otherwise 22 opens the reset, 6 both switch-offs and
  // 7 the switch-on, while the station needs 8 or 9 and the keypad and melvik need 10 or 11. An
  // escalator ignores onLift = 0, which greys the switch-on of a lift.
  const Row rows[] = {
      {"control right, everything allowed", With({1}), menu(true, 0, 1, true), none},
      {"settings right grants all too", With({2}), menu(true, 0, 1, true), none},
      {"no service requests", With({1}), menu(false, 0, 1, true), {kItemServiceRequest}},
      {"no smooth switch-off", With({1}), menu(true, 0, 1, false), {kItemSmoothOff}},
      {"a lift may not be switched on", With({1}), menu(true, 0, 0, true), {kItemSwitchOn}},
      {"an escalator may", With({1}), menu(true, 1, 0, true), none},
      {"no rights at all",
       With({}),
       menu(true, 0, 1, true),
       {kItemResetFaults, kItemSmoothOff, kItemSwitchOff, kItemSwitchOn, kItemStation, kItemKeypad,
        kItemMelvik}},
      {"reset right only",
       With({22}),
       menu(true, 0, 1, true),
       {kItemSmoothOff, kItemSwitchOff, kItemSwitchOn, kItemStation, kItemKeypad, kItemMelvik}},
      {"switch-off right only",
       With({6}),
       menu(true, 0, 1, true),
       {kItemResetFaults, kItemSwitchOn, kItemStation, kItemKeypad, kItemMelvik}},
      {"switch-on right only",
       With({7}),
       menu(true, 0, 1, true),
       {kItemResetFaults, kItemSmoothOff, kItemSwitchOff, kItemStation, kItemKeypad, kItemMelvik}},
      {"station view right", With({8, 22, 6, 7}), menu(true, 0, 1, true), {kItemKeypad, kItemMelvik}},
      {"station change right", With({9, 22, 6, 7}), menu(true, 0, 1, true), {kItemKeypad, kItemMelvik}},
      {"unit view right", With({10, 22, 6, 7}), menu(true, 0, 1, true), {kItemStation}},
      {"unit change right", With({11, 22, 6, 7}), menu(true, 0, 1, true), {kItemStation}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The first argument stands for a window with no link running and the second for a reaction
    // mode that is not fixed, so the reaction item is part of the count below.
    const auto enabling = ShortMenuEnabling(true, false, row.menu, row.rights.Rights());
    std::vector<int> greyed;
    for (const auto& [item, on] : enabling)
      if (!on) greyed.push_back(item);
    std::vector<int> expected = row.greyed;
    // Both lists are sorted because the rows name items in reading order, which need not be the
    // order of the menu.
    std::sort(expected.begin(), expected.end());
    std::sort(greyed.begin(), greyed.end());
    EXPECT_EQ(greyed, expected);
    // An item left out of the result would not show up as greyed, so the size is checked as well.
    EXPECT_EQ(enabling.size(), 13u);
  }
}

// A fixed mode removes the reaction item altogether instead of greying it. The full form item
// stays last in the full list.
TEST(DrivShort, TheReactionItemIsMissingWhenTheModeIsFixed) {
  const auto items = ShortMenuItems(true);
  EXPECT_EQ(std::count(items.begin(), items.end(), kItemReaction), 0);
  const auto all = ShortMenuItems(false);
  EXPECT_EQ(std::count(all.begin(), all.end(), kItemReaction), 1);
  EXPECT_EQ(all.back(), kItemFullForm);
}

// The window holds the control right, so the running link is the one thing that can refuse these
// items. Greying alone would not be enough: OnMenu is called directly and must refuse too.
TEST(DrivShort, AVoiceLinkGreysTheWholeMenuAndBlocksItsItems) {
  ShortWindow w;
  w.form.StartVoice(kCabin);
  ASSERT_TRUE(w.session.InVoice());
  for (const auto& [item, on] : w.form.MenuEnabling(false)) {
    SCOPED_TRACE(item);
    EXPECT_FALSE(on);
  }
  // Starting the link wrote its own OnGGS and event, which Outside would keep.
  w.calls.lines.clear();
  EXPECT_FALSE(w.form.OnMenu(kItemFullForm));
  EXPECT_FALSE(w.form.OnMenu(kItemSwitchOn));
  EXPECT_FALSE(w.form.OnMenu(kItemStation));
  EXPECT_TRUE(w.Outside().empty());
}

// The handlers do not trust the greying: each checks its item's right again.
TEST(DrivShort, ItemsDoNothingWithoutTheirRight) {
  struct Row {
    const char* name;
    int item;
    // Rights 1 and 2 must stay out of these sets, since either would grant the item and spoil the
    // refusal.
    RightsTable without;  // every right but the item's
    RightsTable with;
    std::string done;  // the first thing the item does when allowed
  };
  // The expected line is the item's first effect, not its last. Switch-off shows OnGGS 1 because a
  // lift whose cabin has not been spoken to gets a link first, and switch-on shows the password
  // prompt that comes before its command.
  const Row rows[] = {
      {"smooth switch-off", kItemSmoothOff, With({7, 22, 8, 10}), With({6}), "GradOff"},
      {"switch-off", kItemSwitchOff, With({7, 22, 8, 10}), With({6}), "OnGGS 1"},
      {"switch-on", kItemSwitchOn, With({6, 22, 8, 10}), With({7}), "password 1"},
      {"station terminal", kItemStation, With({6, 7, 10, 11}), With({9}), "station terminal"},
      {"keypad", kItemKeypad, With({6, 7, 8, 9}), With({10}), "keypad"},
      {"melvik", kItemMelvik, With({6, 7, 8, 9}), With({11}), "melvik"},
      {"reset faults", kItemResetFaults, With({6, 7, 8, 10}), With({22}), "CleanErr"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      ShortWindow w(row.without);
      EXPECT_FALSE(w.form.OnMenu(row.item));
      EXPECT_TRUE(w.Outside().empty());
    }
    {
      ShortWindow w(row.with);
      // The return value is left unchecked because it tells whether the window closed, which
      // differs between items that all did their work.
      w.form.OnMenu(row.item);
      ASSERT_FALSE(w.Outside().empty());
      EXPECT_EQ(w.Outside().front(), row.done);
    }
  }
}

// The control right does not override the lift's own setting: with canSmoothOff false the command
// stays unsent.
TEST(DrivShort, SmoothSwitchOffNeedsTheLiftToAllowIt) {
  ShortMenuInput menu = ShortWindow::Menu();
  menu.canSmoothOff = false;
  ShortWindow w(With({1}), 14, menu);
  w.form.OnMenu(kItemSmoothOff);
  EXPECT_TRUE(w.Outside().empty());
}

// The opposite of the session's short form item: the option is turned off before the window
// closes, so that the next one can open in the full form.
TEST(DrivShort, TheFullFormItemClearsTheOptionAndCloses) {
  ShortWindow w;
  EXPECT_TRUE(w.form.OnMenu(kItemFullForm));
  EXPECT_TRUE(w.calls.Has("short form off"));
  EXPECT_EQ(w.session.Result(), kEndClosed);
}

// A refused password keeps the window open and the command unsent; the same window then accepts a
// second try and closes with it.
TEST(DrivShort, SwitchOnClosesOnlyAfterThePassword) {
  ShortWindow w;
  w.console.passwordOk = false;
  EXPECT_FALSE(w.form.OnMenu(kItemSwitchOn));
  EXPECT_FALSE(w.calls.Has("MngOutput 1 0"));
  w.console.passwordOk = true;
  EXPECT_TRUE(w.form.OnMenu(kItemSwitchOn));
  EXPECT_TRUE(w.calls.Has("MngOutput 1 0"));
  EXPECT_EQ(w.session.Result(), kEndClosed);
}

// The second argument tells whether the lift has a fault. Without one the user gets a message and
// the window stays, so the item can be chosen again.
TEST(DrivShort, PostponeNeedsAFault) {
  ShortWindow w;
  EXPECT_FALSE(w.form.OnMenu(kItemPostpone, false));
  EXPECT_TRUE(w.calls.Has("inform На лифте нет неисправностей"));
  EXPECT_TRUE(w.form.OnMenu(kItemPostpone, true));
  EXPECT_EQ(w.session.Result(), kEndPostponed);
}

// Both conditions must hold: a unit of type 14, and right 3 or the control right. StartPit checks
// them itself, so a call that bypasses the greyed button still starts nothing.
TEST(DrivShort, ThePitLinkIsOnlyForAUnitWithAPitAndTheVoiceRight) {
  struct Row {
    const char* name;
    RightsTable rights;
    std::int32_t unitType;
    bool links;
  };
  const Row rows[] = {
      {"unit 14 with the voice right", With({3}), 14, true},
      {"unit 14 through the control right", With({1}), 14, true},
      {"unit 14 without the voice right", With({6, 7}), 14, false},
      {"unit 12", With({3}), 12, false},
      {"unit 11", With({1}), 11, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShortWindow w(row.rights, row.unitType);
    EXPECT_EQ(w.form.VoiceEnabling().pit, row.links);
    w.form.StartPit();
    EXPECT_EQ(w.session.InVoice(), row.links);
    if (!row.links) {
      EXPECT_TRUE(w.Outside().empty());
      // Without a link there are no server lines or end text to compare.
      continue;
    }
    // The pit is reached as target 253 and shares event 13 with the machine room, while cabin and
    // intercom links use event 12.
    EXPECT_EQ(w.Outside(), (std::vector<std::string>{"OnGGS 253", "event 13 Включение ГГС с приямком"}));
    EXPECT_EQ(w.session.EndText(), L"Выключение ГГС с приямком");
  }
}

// The pit is not the car, so talking to it says nothing about passengers. The switch-off that
// follows still opens a cabin link and holds the command back.
TEST(DrivShort, APitLinkDoesNotCountAsATalkWithTheCabin) {
  ShortWindow w;
  w.form.StartPit();
  w.session.EndVoice();
  w.calls.lines.clear();
  w.form.OnMenu(kItemSwitchOff);
  EXPECT_TRUE(w.calls.Has("OnGGS 1"));
  EXPECT_FALSE(w.calls.Has("MngOutput 0 0"));
}

// A link disables the four voice targets, whatever the unit. The cabin button is the exception: it
// goes off only for unit 11 during a link, and a missing voice right does not touch it. The pit
// also needs unit 14.
TEST(DrivShort, VoiceControlsFollowTheLinkAndTheUnit) {
  struct Row {
    const char* name;
    // True when no link is running.
    bool on;
    bool right;
    std::int32_t unitType;
    ShortVoice expected;  // cabin, machine room, pit, intercoms, cabin button
  };
  const Row rows[] = {
      {"idle, unit 14", true, true, 14, {true, true, true, true, true}},
      {"idle, unit 11", true, true, 11, {true, true, false, true, true}},
      {"idle without the right", true, false, 14, {false, false, false, false, true}},
      {"in a link, unit 12 keeps its picture", false, true, 12, {false, false, false, false, true}},
      {"in a link, unit 14 keeps its picture", false, true, 14, {false, false, false, false, true}},
      {"in a link, unit 11", false, true, 11, {false, false, false, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ShortVoice v = ShortVoiceEnabling(row.on, row.right, row.unitType);
    EXPECT_EQ(v.cabin, row.expected.cabin);
    EXPECT_EQ(v.machineRoom, row.expected.machineRoom);
    EXPECT_EQ(v.pit, row.expected.pit);
    EXPECT_EQ(v.intercoms, row.expected.intercoms);
    EXPECT_EQ(v.cabinButton, row.expected.cabinButton);
  }
}

// Status 3 means no link. Within one, listening gives 0 whatever the detector hears, and talking
// gives 1 in silence or 2 once speech frames are counted: kTalk with 2 frames gives 2, kListen
// with 3 frames still 0.
TEST(DrivShort, VoiceStatusFollowsTheDirectionAndTheDetector) {
  struct Row {
    const char* name;
    std::int32_t direction;
    std::uintptr_t frames;
    int status;
  };
  const Row rows[] = {
      {"listening", kListen, 0, 0},
      {"listening while speech is heard", kListen, 3, 0},
      {"talking, silence", kTalk, 0, 1},
      {"talking, speech", kTalk, 2, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShortWindow w;
    EXPECT_EQ(w.form.VoiceStatus(), 3);
    // Detector data arriving before the link must not change the status, or the form would show a
    // direction for a link that does not exist.
    w.form.OnDetector(row.direction, row.frames);
    EXPECT_EQ(w.form.VoiceStatus(), 3) << "no link, nothing shown";
    w.form.StartVoice(kCabin);
    w.form.OnDetector(row.direction, row.frames);
    EXPECT_EQ(w.form.VoiceStatus(), row.status);
  }
  ShortWindow w;
  w.form.StartVoice(kCabin);
  // A change of direction alone carries no frame count, so talking starts out as silence.
  w.form.OnDirection(kTalk);
  EXPECT_EQ(w.form.VoiceStatus(), 1);
  w.form.OnDetector(77, 5);  // neither direction: left as it is
  EXPECT_EQ(w.form.VoiceStatus(), 1);
  w.form.OnDirection(kListen);
  EXPECT_EQ(w.form.VoiceStatus(), 0);
}

// The two kinds of device use different sources. A lift goes by its stored alarm and ignores the
// status fault; an intercom-only device goes by the status fault and ignores the stored number, so
// 5 without a fault still shows the display.
TEST(DrivShort, StatePictureShowsTheAlarmOfALiftInFault) {
  struct Row {
    const char* name;
    bool intercomOnly, statusFault;
    std::int32_t stored;
    StatePicture picture;
  };
  const Row rows[] = {
      {"a lift with a stored alarm", false, false, 3, StatePicture::Alarm},
      {"a lift without", false, true, 0, StatePicture::Display},
      {"an intercom-only device in fault", true, true, 0, StatePicture::Alarm},
      {"an intercom-only device not in fault", true, false, 5, StatePicture::Display},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ChooseStatePicture(row.intercomOnly, row.statusFault, row.stored), row.picture);
  }
}

// The mode is compared with the one at opening when the window goes, so two toggles cancel out and
// leave no event.
TEST(DrivShort, TheReactionToggleIsJournalledWhenTheWindowGoes) {
  struct Row {
    const char* name;
    bool atOpening;
    int toggles;
    std::string event;  // empty: none
  };
  const Row rows[] = {
      {"switched on", false, 1, "event 44 включен режим \"реакция только на вызов\""},
      {"switched off", true, 1, "event 44 выключен режим \"реакция только на вызов\" kind 1"},
      {"switched back", false, 2, ""},
      {"untouched", true, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Calls calls;
    RecordingServer server{calls};
    FakeConsole console{calls};
    FakeTimers timers;
    RecordingTools tools{calls};
    // The mode is set before the form exists, so that it counts as the mode at opening.
    // ShortWindow builds its tools and form in one go and leaves no room for this, which is why
    // the parts are put together by hand.
    tools.onlyCall = row.atOpening;
    const DrivRights rights = With({1}).Rights();
    DrivSession session(DrivSettings{}, rights, server, console, timers);
    DrivLiftNew form(session, rights, ShortWindow::Menu(), tools, console);
    for (int i = 0; i < row.toggles; ++i) form.OnMenu(kItemReaction);
    // The text offers the mode that a press would bring, so it is checked against the opposite of
    // what the tools now hold.
    EXPECT_EQ(form.ReactionText(),
              tools.onlyCall ? L"Установить реакцию на все события" : L"Установить реакцию только на вызов");
    form.OnDestroyed();
    // Count matches on part of a line, since the event's text follows the number. Counting also
    // catches an event journalled twice, which Has would let through.
    EXPECT_EQ(calls.Count("event 44"), row.event.empty() ? 0 : 1);
    if (!row.event.empty()) {
      EXPECT_TRUE(calls.Has(row.event));
    }
  }
}

}  // namespace
}  // namespace vexo::drivlift
