/*
 * Drives a DrivSession with a recording server, a fake console and hand-fired timers, then
 * compares what it did with the expected lines. The server and the console write to one shared
 * Calls list, so a test can check the order of server commands, journal events, voice device steps
 * and questions together. Timers run no clock: a test calls OnTimer once per tick and asks whether
 * a timer is still running. Many cases start a link, clear the list and then check just the step
 * of interest. Result stays empty until something closes the window, and then tells how it ended.
 */
#include "console/lifttools/drivlift/DrivSession.h"

#include <gtest/gtest.h>

#include "console/lifttools/drivlift/tests/DrivDoubles.h"

namespace vexo::drivlift {
namespace {

using test::Calls;
using test::FakeConsole;
using test::FakeTimers;
using test::RecordingServer;
using test::RightsTable;
using test::With;

// One session with its doubles. The members are built in declaration order, whatever the
// constructor's list says: calls comes before the server and console that write to it, and the
// session stands last because it is given all the others. Moving session up would hand it objects
// not yet constructed.
struct Window {
  explicit Window(RightsTable rights = With({1}), DrivSettings s = Defaults())
      : settings(s), session(settings, rights.Rights(), server, console, timers) {}
  // A talk limit of 3 means three kTimerTalk ticks end a link, few enough to fire by hand. A panel
  // time of 0 keeps the panel timer from starting, and unit type 14 lets ClickOutput work, which
  // type 6 does not.
  static DrivSettings Defaults() {
    DrivSettings s;
    s.timeGGS = 3;
    s.timeDriv = 0;
    s.unitType = 14;
    return s;
  }
  // Only what the server and the journal saw.
  std::vector<std::string> Sent() const {
    // rfind with position 0 can match at the start of a line alone, so it serves as a prefix test.
    // Voice device, subscription, password and question lines drop out; check calls.lines directly
    // when those matter.
    std::vector<std::string> out;
    for (const auto& l : calls.lines)
      if (l.rfind("MngOutput", 0) == 0 || l.rfind("event", 0) == 0 || l.rfind("OnGGS", 0) == 0 ||
          l.rfind("OffGGS", 0) == 0)
        out.push_back(l);
    return out;
  }
  Calls calls;
  RecordingServer server{calls};
  FakeConsole console{calls};
  FakeTimers timers;
  DrivSettings settings;
  DrivSession session;
};

// A lift is switched off only after its cabin, or an intercom, has been talked to through this
// window. Until then the command opens a cabin link instead. A machine-room link does not count,
// since nobody in the car has been heard. Types 1 and 2 skip the step.
TEST(DrivSession, SwitchOffTalksToTheCabinFirstUnlessAnEscalator) {
  struct Row {
    const char* name;
    std::int32_t typ;
    std::uint32_t earlierLink;  // 99 none
    bool linksInstead;
  };
  const Row rows[] = {
      {"lift, no link yet", 0, 99, true},
      {"lift after a machine-room link", 0, kMachineRoom, true},
      {"lift after a cabin link", 0, kCabin, false},
      {"lift after an intercom link", 3, 7, false},
      {"escalator at once", 1, 99, false},
      {"moving walk at once", 2, 99, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DrivSettings s = Window::Defaults();
    s.typ = row.typ;
    Window w(With({6}), s);
    // 99 cannot be replaced by 0 here, because 0 is a real target: the machine-room link is sent
    // as OnGGS 0.
    if (row.earlierLink != 99) {
      w.session.StartVoice(row.earlierLink, L"7 Подъезд");
      w.session.EndVoice();
    }
    // The earlier link left its own OnGGS and event lines, which Sent would otherwise return along
    // with those of the command.
    w.calls.lines.clear();
    // Index 2 is the switch-off. It returns false even when the command goes out, unlike the
    // switch-on, which returns true and ends the window.
    EXPECT_FALSE(w.session.Execute(2));
    if (row.linksInstead) {
      // No MngOutput goes out on this path: the lift keeps running and the operator is left in the
      // cabin link. Once that talk has ended, the same command follows the "lift after a cabin
      // link" row and sends MngOutput 0 0.
      EXPECT_EQ(w.Sent(), (std::vector<std::string>{"OnGGS 1", "event 12 T12"}));
      EXPECT_TRUE(w.session.InVoice());
    } else {
      EXPECT_EQ(w.Sent(), (std::vector<std::string>{"MngOutput 0 0", "event 19 T19"}));
    }
  }
}

// A wrong password leaves the window open with nothing sent and no result, so the operator can try
// again in the same window. The second attempt asks again instead of remembering the first, hence
// two password lines.
TEST(DrivSession, SwitchOnAsksThePasswordEveryTime) {
  Window w(With({7}), [] {
    DrivSettings s = Window::Defaults();
    // Right 7 alone is not enough for a lift: with onLift at 0 the switch-on is refused before the
    // password is asked.
    s.onLift = 1;
    return s;
  }());
  w.console.passwordOk = false;
  EXPECT_FALSE(w.session.Execute(1));
  EXPECT_TRUE(w.Sent().empty());
  EXPECT_FALSE(w.session.Result());
  w.console.passwordOk = true;
  EXPECT_TRUE(w.session.Execute(1));
  EXPECT_EQ(w.calls.Count("password 1"), 2);
  EXPECT_EQ(w.Sent(), (std::vector<std::string>{"MngOutput 1 0", "event 18 T18"}));
  EXPECT_EQ(w.session.Result(), kEndClosed);
}

// Changing the option and closing go together. If the option were set during a link, when the
// window cannot close, the setting and the window on screen would disagree.
TEST(DrivSession, TheShortFormItemSetsTheOptionAndClosesButNotDuringALink) {
  {
    SCOPED_TRACE("idle");
    Window w;
    EXPECT_TRUE(w.session.SwitchToShortForm());
    EXPECT_EQ(w.calls.Count("short form on"), 1);
    EXPECT_EQ(w.calls.Count("short form off"), 0);
    EXPECT_EQ(w.session.Result(), kEndClosed);
  }
  {
    SCOPED_TRACE("during a cabin link");
    Window w(With({3}));
    w.session.StartVoice(kCabin);
    ASSERT_TRUE(w.session.InVoice());
    EXPECT_FALSE(w.session.SwitchToShortForm());
    EXPECT_EQ(w.calls.Count("short form on"), 0) << "the option waits for a window that can close";
    EXPECT_FALSE(w.session.Result());
    // Ending the link is all it takes: the refused attempt leaves nothing behind, and the next one
    // on the same session succeeds.
    w.session.EndVoice();
    EXPECT_TRUE(w.session.SwitchToShortForm());
    EXPECT_EQ(w.calls.Count("short form on"), 1);
  }
}

// Each refusal row grants rights that belong to other commands, so a check against the wrong right
// would show up. Index 0 is no command at all and stays silent even with the control right.
TEST(DrivSession, CommandsWithoutTheirRightSendNothing) {
  struct Row {
    const char* name;
    RightsTable rights;
    std::int32_t onLift;
    int index;
  };
  const Row rows[] = {
      {"switch on without 7", With({6, 3}), 1, 1},
      {"switch on of a lift without OnLift", With({7}), 0, 1},
      {"switch off without 6", With({7, 3}), 1, 2},
      {"smooth without 6", With({7}), 1, 3},
      {"nothing at 0", With({1}), 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DrivSettings s = Window::Defaults();
    s.onLift = row.onLift;
    // Smooth switch-off is allowed by the settings, which leaves the missing right 6 as the reason
    // its row is refused.
    s.canSmoothOff = true;
    Window w(row.rights, s);
    EXPECT_FALSE(w.session.Execute(row.index));
    // The whole list is checked here, not Sent, so a password prompt or a question shown before
    // the refusal fails the test too.
    EXPECT_TRUE(w.calls.lines.empty());
  }
}

// Stop goes out as the plain switch-off command with its event 19. Rights 1 and 2 stand in for
// right 6, while rights 3 and 7 together do not.
TEST(DrivSession, StopButtonNeedsTheSwitchOffRight) {
  struct Row {
    const char* name;
    RightsTable rights;
    bool sends;
  };
  const Row rows[] = {{"no right", With({3, 7}), false},
                      {"right 6", With({6}), true},
                      {"control", With({1}), true},
                      {"settings", With({2}), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DrivSettings s = Window::Defaults();
    // An escalator is switched off at once. With a lift, the first Stop could open a cabin link
    // instead and the expected lines would not match.
    s.typ = 1;
    Window w(row.rights, s);
    w.session.Stop();
    EXPECT_EQ(w.Sent().empty(), !row.sends);
    if (row.sends) {
      EXPECT_EQ(w.Sent(), (std::vector<std::string>{"MngOutput 0 0", "event 19 T19"}));
    }
  }
}

// A click asks first, then sends, then journals if the output wants it. The third number sent is
// the output's mask: 1 for index 0 and 8 for index 1, so it is not simply 1 shifted by the index.
// The first number is the new state.
TEST(DrivSession, OutputsSendTheirMaskAndJournalOnlyWhenAsked) {
  OutputDef def;
  def.defined = true;
  def.longOn = L"Включить свет";
  def.longOff = L"Выключить свет";
  struct Row {
    const char* name;
    int index;
    // The state before the click. The command is its opposite: B with on = true sends MngOutput 0
    // and journals event 40 with the switch-off text.
    bool on, insLog;
    std::vector<std::string> sent;
  };
  const Row rows[] = {
      {"A on", 0, false, true, {"MngOutput 1 4 1 0 0 0", "event 39 Включить свет"}},
      {"B on", 1, false, true, {"MngOutput 1 4 8 0 0 0", "event 39 Включить свет"}},
      {"B off", 1, true, true, {"MngOutput 0 4 8 0 0 0", "event 40 Выключить свет"}},
      {"B off unlogged", 1, true, false, {"MngOutput 0 4 8 0 0 0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w;
    def.insLog = row.insLog;
    w.session.ClickOutput(row.index, def, row.on);
    // The question uses the text of the action about to happen, so an output that is on asks with
    // longOff.
    EXPECT_TRUE(w.calls.Has("ask " + test::Narrow(row.on ? def.longOff : def.longOn) + " ?"));
    EXPECT_EQ(w.Sent(), row.sent);
  }
  // Answering no stops everything after the question: neither the command nor the event is sent.
  Window refused;
  refused.console.yes = false;
  refused.session.ClickOutput(0, def, false);
  EXPECT_TRUE(refused.Sent().empty());
  Window other([] { return With({1}); }(),
               [] {
                 DrivSettings s = Window::Defaults();
                 // For this unit type the click ends before the question, so the list stays empty,
                 // whereas a refusal by the user still leaves the question in it.
                 s.unitType = 6;
                 return s;
               }());
  other.session.ClickOutput(0, def, false);
  EXPECT_TRUE(other.calls.lines.empty());
}

// The text names what a click would do, not the present state: an output that is on gets the
// switch-off wording. With no definition the button is numbered from 1, so index 1 reads "Выход
// 2", and it stays disabled whatever the flags say.
TEST(DrivSession, OutputButtonTexts) {
  const OutputView undefinedB = ViewOutput({}, 1, false, true, true);
  EXPECT_EQ(undefinedB.text, L"Включить Выход 2");
  EXPECT_FALSE(undefinedB.enabled);
  EXPECT_EQ(ViewOutput({}, 0, true, true, true).text, L"Выключить Выход 1");
  OutputDef def;
  def.defined = true;
  def.shortOn = L"Вкл";
  def.shortOff = L"Выкл";
  EXPECT_EQ(ViewOutput(def, 0, true, true, true).text, L"Выкл");
  EXPECT_TRUE(ViewOutput(def, 0, true, true, true).enabled);
  EXPECT_TRUE(ViewOutput(def, 0, true, true, true).showOnIcon);
  // Either of the last two flags being false disables the button by itself, and so does the
  // definition's disabled mark.
  EXPECT_FALSE(ViewOutput(def, 0, false, false, true).enabled);
  EXPECT_FALSE(ViewOutput(def, 0, false, true, false).enabled);
  def.disabled = true;
  EXPECT_FALSE(ViewOutput(def, 0, false, true, true).enabled);
}

// When time runs out the session ends the link itself and adds a fixed explanation to event 14.
// The reason prompt is skipped although askReason is on, so an unattended console is not held up
// by a question.
TEST(DrivSession, TalkLimitEndsWithItsSuffixAndNoReason) {
  DrivSettings s = Window::Defaults();
  s.askReason = true;
  Window w(With({3}), s);
  w.session.StartVoice(kCabin);
  EXPECT_TRUE(w.timers.Runs(kTimerTalk));
  // With timeGGS at 3 the third tick ends the link. The timer is stopped in the same step, so a
  // later tick cannot end it twice.
  for (int i = 0; i < 3; ++i) w.session.OnTimer(kTimerTalk);
  EXPECT_FALSE(w.session.InVoice());
  EXPECT_FALSE(w.timers.Runs(kTimerTalk));
  EXPECT_FALSE(w.calls.Has("reason"));
  EXPECT_TRUE(w.calls.Has("beep"));
  EXPECT_TRUE(w.calls.Has("log tmWaitGGS"));
  EXPECT_EQ(w.Sent().back(), "event 14 T14 Закончилось разрешённое время разговора");
  EXPECT_EQ(w.calls.lines.back(), "event 14 T14 Закончилось разрешённое время разговора");
}

// The reason, when given, is appended to the text of event 14. Cancelling and an empty answer both
// give the plain event, and neither keeps the link open.
TEST(DrivSession, EndButtonAsksTheReasonWhenTheConsoleWantsIt) {
  struct Row {
    const char* name;
    bool ask;
    std::optional<std::wstring> reason;
    std::string event;
  };
  const Row rows[] = {
      {"no asking", false, L"x", "event 14 T14"},
      {"reason given", true, L"пассажир застрял", "event 14 T14 пассажир застрял"},
      {"reason cancelled", true, std::nullopt, "event 14 T14"},
      {"reason empty", true, L"", "event 14 T14"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DrivSettings s = Window::Defaults();
    s.askReason = row.ask;
    Window w(With({3}), s);
    w.console.reason = row.reason;
    w.session.StartVoice(kMachineRoom);
    // One tick of the three allowed leaves the link up, so it is the button that ends it and not
    // the limit.
    w.session.OnTimer(kTimerTalk);
    w.session.EndVoice();
    EXPECT_EQ(w.calls.Has("reason"), row.ask);
    EXPECT_EQ(w.Sent(), (std::vector<std::string>{"OnGGS 0", "event 13 T13", "OffGGS", row.event}));
  }
}

// The panel time limits the whole window, and a running link does not hold it back. Event 17 is
// journalled on opening even when no time is set.
TEST(DrivSession, PanelTimerRunsOnlyWithATimeAndEndsTheLinkAndTheWindow) {
  Window none;
  none.session.OnOpenTimer();
  EXPECT_FALSE(none.timers.Runs(kTimerPanel));
  EXPECT_EQ(none.Sent(), (std::vector<std::string>{"event 17 T17"}));

  DrivSettings s = Window::Defaults();
  s.timeDriv = 2;
  // A talk limit far above the two ticks used here makes sure the panel timer is what ends the
  // link.
  s.timeGGS = 100;
  Window w(With({3}), s);
  w.session.OnOpenTimer();
  EXPECT_TRUE(w.timers.Runs(kTimerPanel));
  w.session.StartVoice(kCabin);
  w.session.OnTimer(kTimerPanel);
  EXPECT_TRUE(w.session.InVoice());
  // The second tick reaches timeDriv = 2. The link goes first, with its own explanation in event
  // 14, and then the window closes; Close alone would be refused while the link is up.
  w.session.OnTimer(kTimerPanel);
  EXPECT_FALSE(w.session.InVoice());
  EXPECT_FALSE(w.timers.Runs(kTimerPanel));
  EXPECT_TRUE(w.calls.Has("event 14 T14 Закончилось разрешённое время работы с панелью управления лифтом"));
  EXPECT_TRUE(w.calls.Has("log tmWaitDriv"));
  EXPECT_EQ(w.session.Result(), kEndClosed);
}

// Losing the voice link is not an ordinary end: the device stops, sound 136 plays and event 14
// carries the failure text, but no OffGGS goes to the server.
TEST(DrivSession, VoiceFailureStopsTheVoicePlaysTheSoundAndJournals) {
  Window w(With({3}));
  w.session.StartVoice(kCabin);
  w.calls.lines.clear();
  w.session.OnVoiceFailed();
  EXPECT_FALSE(w.session.InVoice());
  EXPECT_FALSE(w.timers.Runs(kTimerTalk));
  EXPECT_TRUE(w.calls.Has("voice stop"));
  EXPECT_TRUE(w.calls.Has("sound 136"));
  EXPECT_EQ(w.calls.lines.back(), "event 14 T14 не удалось включить голосовую связь");
  EXPECT_FALSE(w.calls.Has("OffGGS"));
}

// The full list fixes the order for an intercom: server first, then the journal, then the device,
// and the unit's data is unsubscribed last. Ending the link subscribes again.
TEST(DrivSession, VoiceLinkOrderTextsAndSubscription) {
  Window w(With({3}));
  w.session.StartVoice(5, L"5 Подъезд");
  EXPECT_EQ(w.calls.lines, (std::vector<std::string>{"OnGGS 5", "event 12 Включение ГГС с 5 Подъезд",
                                                     "voice start", "voice busy", "SubscripDial 0"}));
  EXPECT_EQ(w.session.EndText(), L"Выключение ГГС с 5 Подъезд");
  EXPECT_EQ(w.session.LastTarget(), 5);
  EXPECT_TRUE(w.session.VoiceUsed());
  const Enabling during = w.session.CurrentEnabling();
  // During a link the end button is usable, while the cabin and close buttons are not.
  EXPECT_FALSE(during.cabin);
  EXPECT_FALSE(during.close);
  EXPECT_TRUE(during.endVoice);
  EXPECT_FALSE(w.session.Close());  // closing during a link does nothing
  EXPECT_FALSE(w.session.Result());
  w.session.EndVoice();
  EXPECT_EQ(w.session.EndText(), L"Выключить ГГС");
  EXPECT_TRUE(w.session.Subscribed());

  Window room(With({3}));
  room.session.StartVoice(kMachineRoom);
  EXPECT_EQ(room.calls.lines.front(), "OnGGS 0");
  // A machine-room link journals at the very end, not right after OnGGS as the intercom link does.
  // It also leaves VoiceUsed false, which is why it does not open the way to a switch-off.
  EXPECT_EQ(room.calls.lines.back(), "event 13 T13");
  EXPECT_EQ(room.session.EndText(), L"Выключить ГГС с МП");
  EXPECT_FALSE(room.session.VoiceUsed());
}

// The sound card polls the push-to-talk key unless the direct-talk button switches the direction;
// the serial device has its own key and neither.
TEST(DrivSession, TheVoiceDeviceDecidesTheTalkKeyAndTheDirectButton) {
  struct Row {
    const char* name;
    bool serial, direct;
    bool polls, directShown;
    const char* text;
  };
  const Row rows[] = {
      {"sound card", false, false, true, true, "hint listen"},
      {"sound card, direct talk", false, true, false, true, "Слушайте, нажмите чтобы говорить"},
      {"serial device", true, false, false, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DrivSettings s = Window::Defaults();
    s.serialVoice = row.serial;
    s.directTalk = row.direct;
    Window w(With({3}), s);
    w.session.StartVoice(kCabin);
    EXPECT_EQ(w.timers.Runs(kTimerPushToTalk), row.polls);
    EXPECT_EQ(w.session.DirectShown(), row.directShown);
    EXPECT_EQ(test::Narrow(w.session.DirectText()), row.text);
    // Ending the link must stop the key polling and hide the button as well, or a later tick would
    // act on a link that is gone.
    w.session.EndVoice();
    EXPECT_FALSE(w.timers.Runs(kTimerPushToTalk));
    EXPECT_FALSE(w.session.DirectShown());
  }
}

// The link starts in the listening direction, so the first tick with the key up changes nothing.
// Pressing gives direction 95 and releasing gives 80; a tick that finds the key as it was sends
// nothing, which keeps the device from being switched on every poll.
TEST(DrivSession, ThePushToTalkKeyTalksWhileHeldAndTellsOnlyChanges) {
  Window w(With({3}));
  w.session.StartVoice(kCabin);
  w.calls.lines.clear();
  const struct {
    bool down;
    std::vector<std::string> calls;
    const char* text;
  } steps[] = {
      {false, {}, "hint listen"},
      {true, {"direction 95"}, "hint talk"},
      {true, {}, "hint talk"},
      {false, {"direction 80"}, "hint listen"},
  };
  for (const auto& step : steps) {
    w.console.keyDown = step.down;
    w.session.OnTimer(kTimerPushToTalk);
    EXPECT_EQ(w.calls.lines, step.calls);
    EXPECT_EQ(test::Narrow(w.session.DirectText()), step.text);
    w.calls.lines.clear();
  }
}

// A voice device that cannot start leaves the window idle: no talk timer, the unit's data still
// subscribed, the voice buttons usable; its text is shown when it has one.
TEST(DrivSession, AVoiceDeviceThatCannotStartLeavesTheWindowIdle) {
  struct Row {
    const char* name;
    std::uint32_t target;
    std::wstring error;
    bool reported;
  };
  const Row rows[] = {
      {"cabin with a text", kCabin, L"Нет звуковой карты", true},
      {"machine room without a text", kMachineRoom, L"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w(With({3}));
    w.console.voiceFails = true;
    w.console.voiceError = row.error;
    w.session.StartVoice(row.target);
    EXPECT_FALSE(w.session.InVoice());
    EXPECT_FALSE(w.timers.Runs(kTimerTalk));
    EXPECT_FALSE(w.timers.Runs(kTimerPushToTalk));
    EXPECT_FALSE(w.calls.Has("SubscripDial 0"));
    EXPECT_FALSE(w.calls.Has("voice busy"));
    EXPECT_EQ(w.calls.Has("error " + test::Narrow(row.error)), row.reported);
    // The cabin button must come back, otherwise one failed start would block another attempt from
    // this window.
    EXPECT_TRUE(w.session.CurrentEnabling().cabin);
    EXPECT_EQ(w.session.EndText(), L"Выключить ГГС");
  }
}

// The mode is journalled once, when the window goes, and only when it ends changed: set under
// kind 3, cleared under kind 1.
TEST(DrivSession, TheReactionModeIsJournalledWhenTheWindowGoesChanged) {
  struct Row {
    const char* name;
    bool atOpen;
    int toggles;
    std::vector<std::string> events;
  };
  const Row rows[] = {
      {"set", false, 1, {"event 44 включен режим \"реакция только на вызов\""}},
      {"cleared", true, 1, {"event 44 выключен режим \"реакция только на вызов\" kind 1"}},
      {"set and cleared again", false, 2, {}},
      {"untouched", true, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window w;
    w.session.InitReaction(row.atOpen);
    std::wstring text = DrivSession::ReactionText(row.atOpen);
    for (int i = 0; i < row.toggles; ++i) text = w.session.ToggleReaction();
    // The button text names the mode a press would set, so it is the opposite of the current one:
    // when only calls are reacted to, it offers all events.
    EXPECT_EQ(text, DrivSession::ReactionText(w.session.OnlyCall()));
    // An odd number of toggles flips the starting mode: opened true and toggled once gives true !=
    // true, which is false.
    EXPECT_EQ(w.session.OnlyCall(), row.atOpen != (row.toggles % 2 == 1));
    // Clearing just before OnDestroy proves that the event comes from there and not from the
    // toggles.
    w.calls.lines.clear();
    w.session.OnDestroy();
    EXPECT_EQ(w.calls.lines, row.events);
  }
  EXPECT_EQ(DrivSession::ReactionText(true), L"Установить реакцию на все события");
}

// The video phone's program starts in any case; only a call the unit is not answering itself,
// over the remote link, gets the short cabin link, which leaves the window idle.
TEST(DrivSession, TheVideoPhoneWakesTheCabinOnlyForACallOverTheRemoteLink) {
  struct Row {
    const char* name;
    bool remote, callDue;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {"a call", true, true, {"tool 1113", "OnGGS 1", "voice start", "pause 1000", "voice stop", "OffGGS"}},
      {"no call", true, false, {"tool 1113"}},
      {"a direct server", false, true, {"tool 1113"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DrivSettings s = Window::Defaults();
    s.remoteLink = row.remote;
    Window w(With({3}), s);
    // Offers tool 1113 to the session; its start is the first line in all three rows.
    w.console.tools = {1113};
    w.session.VideoPhone(row.callDue);
    EXPECT_EQ(w.calls.lines, row.calls);
    EXPECT_FALSE(w.session.InVoice());
    EXPECT_FALSE(w.timers.Runs(kTimerTalk));
  }
}

// Right 3 opens the voice buttons and right 22 the fault reset. Right 7 opens neither, yet execute
// stays enabled. ResetFaults checks its right again, so calling it directly without right 22 sends
// nothing.
TEST(DrivSession, EnablingFollowsTheRights) {
  Window none(With({7}));
  Enabling e = none.session.ComputeEnabling(true);
  EXPECT_FALSE(e.cabin);
  EXPECT_FALSE(e.machineRoom);
  EXPECT_FALSE(e.intercoms);
  EXPECT_FALSE(e.resetFaults);
  EXPECT_TRUE(e.execute);
  Window all(With({3, 22}));
  e = all.session.ComputeEnabling(true);
  EXPECT_TRUE(e.cabin);
  EXPECT_TRUE(e.resetFaults);
  EXPECT_FALSE(e.endVoice);
  Window barred(With({3}));
  EXPECT_FALSE(barred.session.ResetFaults());
  EXPECT_FALSE(barred.calls.Has("CleanErr"));
}

// The two OnFirstData calls differ in their second argument alone, and only the true one starts
// the timer, set to 10. The timer fires once: it stops itself and opens the link, here to target
// 0.
TEST(DrivSession, AutomaticLinkStartsByItsTimer) {
  CFaultBits faults;
  faults.m_count = 8;
  faults.m_flags[4] = 0b10;  // fault 25
  Window w(With({3}));
  w.session.OnFirstData(true, false, true, faults, false);
  EXPECT_FALSE(w.timers.Runs(kTimerAutoLink));
  w.session.OnFirstData(true, true, true, faults, false);
  ASSERT_TRUE(w.timers.Runs(kTimerAutoLink));
  EXPECT_EQ(w.timers.running[kTimerAutoLink], 10);
  w.session.OnTimer(kTimerAutoLink);
  EXPECT_FALSE(w.timers.Runs(kTimerAutoLink));
  EXPECT_EQ(w.calls.lines.front(), "OnGGS 0");
}

// Both ways out send the server command, then the event, then drop the subscription, and each
// leaves its own result. Without a fault, Postpone shows a message and the window stays open.
TEST(DrivSession, PostponeAndResetEndTheWindow) {
  Window none;
  EXPECT_FALSE(none.session.Postpone(false));
  EXPECT_EQ(none.calls.lines, (std::vector<std::string>{"inform На лифте нет неисправностей"}));
  Window w;
  EXPECT_TRUE(w.session.Postpone(true));
  EXPECT_EQ(w.calls.lines, (std::vector<std::string>{"Postpone", "event 15 T15", "SubscripDial 0"}));
  EXPECT_EQ(w.session.Result(), kEndPostponed);
  Window r(With({22}));
  EXPECT_TRUE(r.session.ResetFaults());
  EXPECT_EQ(r.calls.lines, (std::vector<std::string>{"CleanErr", "event 16 T16", "SubscripDial 0"}));
  EXPECT_EQ(r.session.Result(), kEndFaultsReset);
}

}  // namespace
}  // namespace vexo::drivlift
