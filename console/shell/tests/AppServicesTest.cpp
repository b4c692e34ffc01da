#include "console/shell/tests/DrainFixture.h"

namespace shelltest {
namespace {

// A call, kind 1, stays listed while its window is open, and the result decides afterwards:
// kDrivPostponed removes it and moves the lift to column 2, any other result leaves it. An alarm
// of kind 3 is removed before the window opens, whatever the result.
TEST_F(DrainTest, TheControlWindowDecidesTheListWhenItCloses) {
  struct Case {
    const char* name;
    std::int32_t kind;
    int result;
    bool wantListed;
    std::int32_t wantColumn;
  };
  const Case cases[] = {
      {"a call stays after any other result", 1, 1, true, 1},
      {"a postponed call leaves with column 2", 1, vexo::kDrivPostponed, false, 2},
      {"another alarm leaves before the window opens", 3, 1, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lift->m_alarmKind = c.kind;
    lift->m_alarmColumn = 1;
    alarms.lifts = {lift};
    windows.drivResult = c.result;
    bool listedWhileOpen = true;
    // This runs while the window is open, the only moment at which leaving before and leaving
    // after can be told apart.
    windows.whileOpen = [&] { listedWhileOpen = alarms.Find(*lift) != vexo::IAlarmList::kNotFound; };
    services->RunDrivLift(*lift);
    EXPECT_EQ(listedWhileOpen, c.kind == 1);
    EXPECT_EQ(alarms.Find(*lift) != vexo::IAlarmList::kNotFound, c.wantListed);
    EXPECT_EQ(lift->m_alarmColumn, c.wantColumn);
    EXPECT_EQ(calls.back(), "street draw 40");
    EXPECT_FALSE(services->DrivLiftShows(*lift));
  }
}

TEST_F(DrainTest, RunDrivLiftWithAWindowOpenDoesNothing) {
  Calls nested;
  windows.whileOpen = [&] {
    // Clears what opening the first window recorded, so nested holds only the effects of the
    // second call, and there must be none.
    calls.clear();
    services->RunDrivLift(*controller);
    nested = TakeCalls();
    // Without arguments the message is 32794. Both posts go to 40, the lift whose window is open,
    // and not to the controller that was refused.
    services->PostToDrivLift();
    services->PostToDrivLift(32795, 3);
  };
  services->RunDrivLift(*lift);
  EXPECT_TRUE(nested.empty());
  EXPECT_TRUE(Called("post 40 32794"));
  EXPECT_TRUE(Called("post 40 32795 3"));
}

// For a change of view kind, wParam is the old kind and lParam the new one: 2 and 6 close kind 2,
// open kind 6 and refresh both tree images. Equal kinds do nothing, and from kind 4 there is
// nothing to close, so only the opening and the images remain.
TEST_F(DrainTest, ThreadMessagesReachTheirHandlers) {
  struct Case {
    const char* name;
    int mode;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    Calls want;
  };
  const Case cases[] = {
      {"lost, no answer", 2, 32774, 2, 0, {"reconnect Связь прервалась - сервер не отвечает (2)"}},
      {"lost, server's disconnect", 2, 32774, 3, 0, {"reconnect Связь прервалась - сервер отключил (3)"}},
      {"server's disconnect in a configuration console", 3, 32774, 3, 0, {}},
      {"tool link ended", 2, 32784, 0, 0, {"tool links swept"}},
      {"relayout", 2, 32796, 0, 0, {"block painter relayout", "street painter relayout"}},
      {"status file", 2, 32798, 0, 0, {"load status"}},
      {"equal view kinds", 2, 32845, 6, 6, {}},
      {"view kind changes",
       2,
       32845,
       2,
       6,
       {"close kind 2", "open kind 6", "tree image 40", "tree image 41"}},
      {"from a kind without a template", 2, 32845, 4, 3, {"open kind 3", "tree image 40", "tree image 41"}},
      {"new faults in work mode", 2, 32846, 0, 0, {"faults window", "faults window active"}},
      {"new faults in settings mode", 1, 32846, 0, 0, {}},
      {"right click", 2, 32854, 3, 0, {"block message 32854 3", "street message 32854 3"}},
      {"street columns", 2, 34299, 0, 0, {"close kind 6", "open kind 6"}},
      {"unknown", 2, 12345, 0, 0, {}},
  };
  // The view-kind rows expect tree images to be refreshed, so the tree has to be attached first.
  services->Views().tree = &tree;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services->m_mode = c.mode;
    // A faults window left by an earlier row would keep the new-faults row from opening its own.
    services->CloseNewError();
    calls.clear();
    services->OnThreadMessage(c.message, c.wParam, c.lParam);
    EXPECT_EQ(TakeCalls(), c.want);
  }
}

TEST_F(DrainTest, ProfileResultsAreLoggedAndShown) {
  struct Case {
    std::uintptr_t result;
    std::uint32_t text;
    bool red;
    int seconds;
  };
  // Results 1 to 3 are shown in red; only 4 is not, and it carries a time of 2 seconds. A result
  // outside this table, such as 5 below, shows no notice.
  const Case cases[] = {{1, 34100, true, 0}, {2, 34101, true, 0}, {3, 34102, true, 0}, {4, 34103, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    shell.notices.clear();
    services->OnThreadMessage(vexo::kMsgProfileResult, c.result, 0);
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].text, StrFromRes(c.text));
    EXPECT_EQ(shell.notices[0].red, c.red);
    EXPECT_EQ(shell.notices[0].seconds, c.seconds);
    EXPECT_EQ(shell.logged.back(), StrFromRes(c.text));
  }
  shell.notices.clear();
  services->OnThreadMessage(vexo::kMsgProfileResult, 5, 0);
  EXPECT_TRUE(shell.notices.empty());
}

TEST_F(DrainTest, TheStartUpListOpensThePanelsOfTheLiftsItNames) {
  // Blanks around a number are ignored, and "x" and 999 name no lift and are skipped. The first
  // lift found, 41, opens a panel, and 40 joins that same panel, once only although two entries
  // begin with it.
  services->Settings().dynamicsList = L" 41 ; x;40abc; 999;40 ";
  services->OnThreadMessage(vexo::kMsgShowDynamics, 0, 0);
  EXPECT_EQ(TakeCalls(), (Calls{"panel for 41", "panel takes 40", "panel restored"}));
  // With only blanks in the list no panel is opened from it, and the dynamics command runs
  // instead.
  services->Settings().dynamicsList = L"  ";
  services->OnThreadMessage(vexo::kMsgShowDynamics, 0, 0);
  EXPECT_EQ(TakeCalls(), (Calls{"dynamics command"}));
  services->Settings().newDinamics = true;
  services->ShowPanoraDlg(*lift);
  // The services must be told that the panel closed; only then does the second request for the
  // same lift open a new one.
  services->ClosePanora(windows.panels.back().get());
  services->ShowPanoraDlg(*lift);
  EXPECT_EQ(TakeCalls(), (Calls{"extended panel for 40", "extended panel for 40"}));
}

// The password is asked before anything else is touched, so a cancel leaves no closed windows and
// no journal event behind.
TEST_F(DrainTest, ACancelledPasswordKeepsWorkMode) {
  windows.passwordOk = false;
  services->OnSwitchMode();
  EXPECT_EQ(services->m_mode, vexo::kModeWork);
  EXPECT_EQ(TakeCalls(), (Calls{"password"}));
  EXPECT_TRUE(rootOps.events.empty());
}

TEST_F(DrainTest, TheModeSwitchGoesToSettingsAndBack) {
  // An open faults window and a running alarm clock are prepared so that the switch has something
  // to close and to stop.
  services->OnOpenNewErrors(false);
  alarmClock.running = true;
  root.AlarmAdmin = 5;
  calls.clear();
  services->OnSwitchMode();
  EXPECT_EQ(services->m_mode, vexo::kModeSettings);
  EXPECT_EQ(TakeCalls(), (Calls{"password", "faults window closed", "close all", "disconnect", "menu 221",
                                "alarm clock stop", "alarm clock start", "button 32812 pressed", "border on",
                                "button 32777 pressed", "buttons of mode 1", "default views"}));
  ASSERT_EQ(rootOps.events.size(), 1u);
  EXPECT_EQ(rootOps.events[0].Status, 4u);
  EXPECT_EQ(rootOps.events[0].Flags, 3u);
  EXPECT_EQ(rootOps.events[0].Text, services->m_eventTexts[4]);

  // These changes and the yes answers lead the way back through both questions. The saving that
  // follows each question has to be finished before the menu and views of work mode appear, and
  // "start work" comes last.
  services->m_liftParamsChanged = true;
  lift->m_modified = true;
  windows.answerYes = true;
  root.OnTimer = 0;
  services->OnSwitchMode();
  EXPECT_EQ(services->m_mode, vexo::kModeWork);
  const Calls got = TakeCalls();
  const Calls want = {"close all",        "ask " + vexo::ToUtf8(StrFromRes(34333)),
                      "save on server",   "save placement",
                      "rebuild",          "ask " + vexo::ToUtf8(StrFromRes(34332)),
                      "rebuild",          "save structure",
                      "menu 220",         "border off",
                      "alarm clock stop", "button 32812 up",
                      "button 32777 up",  "buttons of mode 2",
                      "default views",    "start work"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(rootOps.events.back().Status, 3u);
}

// A lift that belongs to no group is reported by its address, but the warning does not hold back
// the save. In work mode SaveSettings does nothing at all.
TEST_F(DrainTest, SaveSettingsWarnsOfUngroupedLiftsAndSavesAnyway) {
  services->m_mode = vexo::kModeSettings;
  point->TypViewLift = 5;
  point->RootGroup.SubGroups.RemoveLift(lift);
  services->SaveSettings();
  EXPECT_EQ(TakeCalls(), (Calls{"warning " + vexo::ToUtf8(StrFromRes(33211) + L": " + lift->GetAddress()),
                                "rebuild", "save structure"}));
  services->m_mode = vexo::kModeWork;
  services->SaveSettings();
  EXPECT_TRUE(calls.empty());
}

TEST_F(DrainTest, TheFilterKeepsQuietPointsAndNoNewsGroups) {
  EXPECT_TRUE(services->LiftPassesFilter(*lift));
  // A no-news group counts only in a point that shows free groups; nested groups count too.
  point->RootGroup.SubGroups[0]->SubGroups[0]->NoNewError = 1;
  EXPECT_TRUE(services->LiftPassesFilter(*controller));
  point->TypViewLift = 5;
  EXPECT_FALSE(services->LiftPassesFilter(*controller));
  EXPECT_TRUE(services->LiftPassesFilter(*lift));
  // This is a setting of the whole point, so it stops the lift although its group is not marked.
  point->SpeakGDP = 0;
  EXPECT_FALSE(services->LiftPassesFilter(*lift));
}

// Each lift that leaves is handled on its own, but the two views blink only once, at the end of
// the step. The controller leaves too, because its fault is not among the reported ones.
TEST_F(DrainTest, TheBlinkStepLetsGoOfLiftsWhoseAlarmIsOver) {
  lift->OnlyCall = 1;
  lift->m_alarmKind = 3;  // an only-call lift stays only in a call or a fire
  controller->m_faultState = 1;
  slot.m_faults.m_count = 1;
  slot.m_faults.m_flags[0] = 0x08;
  alarms.lifts = {lift, controller};
  services->BlinkStep();  // phase 0
  EXPECT_EQ(TakeCalls(), (Calls{"leave 40", "block draw 40", "street draw 40", "leave 41", "block blink",
                                "street blink"}));
  // With the reported bit set for the controller and the lift's kind changed to 2, both have a
  // reason to stay, and they do so over two further steps.
  controller->ReportedForWrite().m_flags |= 0x10;
  lift->m_alarmKind = 2;
  alarms.lifts = {lift, controller};
  services->BlinkStep();
  services->BlinkStep();
  EXPECT_EQ(alarms.lifts.size(), 2u);
}

TEST_F(DrainTest, TheTalkHintFollowsTheKeyAndTheVoice) {
  struct Case {
    int key;
    bool talking;
    std::wstring want;
  };
  // The hint names the configured key and changes with the voice state: 162 is the left Ctrl, 32
  // the space bar, 96 the zero. Key 17 has no wording, so its hint is empty even while talking.
  const Case cases[] = {
      {162, true, L"Говорите, отпустите левый Ctrl чтобы слушать"},
      {162, false, L"Слушайте, нажмите и удерживайте левый Ctrl чтобы говорить"},
      {32, true, L"Говорите, отпустите пробел чтобы слушать"},
      {96, false, L"Слушайте, нажмите и удерживайте ноль чтобы говорить"},
      {17, true, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    services->Settings().talkKey = c.key;
    console.talking = c.talking;
    EXPECT_EQ(services->GetTalkHint(), c.want);
  }
}

TEST_F(DrainTest, AnOperatorEventCarriesTheTimeAndOnlyFaultBitsThatFit) {
  CFaultBits bits;
  bits.m_count = 2;
  bits.m_flags[1] = 5;
  EXPECT_TRUE(services->SendEvent(1, 11, 40, 44, L"текст", bits));
  // A count of 9 is more than the record can hold. The event is still journaled, but its fault
  // bits are dropped altogether, not cut to the part that fits.
  bits.m_count = 9;
  services->SendEvent(3, 0, 0, 36, L"", bits);
  ASSERT_EQ(rootOps.events.size(), 2u);
  const CJourRecord& r = rootOps.events[0];
  EXPECT_EQ(r.Key, 0);
  EXPECT_EQ(r.IdLift, 40u);
  EXPECT_EQ(r.Time, clock.local);
  EXPECT_EQ(r.Class, 11u);
  EXPECT_EQ(r.Status, 44u);
  EXPECT_EQ(r.Text, L"текст");
  EXPECT_EQ(r.FaultBits.m_count, 2u);
  EXPECT_EQ(rootOps.events[1].FaultBits.m_count, 0u);
}

TEST_F(DrainTest, TheCurrentLiftIsTheFirstViewsInWorkModeOnly) {
  street.current = controller;
  block.current = lift;
  EXPECT_EQ(services->GetCurrentLift(), controller);
  // A missing street view is passed over and the block view answers instead. Outside work mode
  // there is no current lift, even though the block view still has one.
  services->Views().street = nullptr;
  EXPECT_EQ(services->GetCurrentLift(), lift);
  services->m_mode = vexo::kModeSettings;
  EXPECT_EQ(services->GetCurrentLift(), nullptr);
}

}  // namespace
}  // namespace shelltest
