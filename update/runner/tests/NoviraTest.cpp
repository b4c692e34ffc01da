// The runner's rules against the service played in this process, a recording frame and a set
// clock.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "update/runner/NoviraApp.h"
#include "update/runner/ParamRules.h"
#include "update/runner/SavedUpdates.h"
#include "update/runner/tests/FakeNovira.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::novira {
namespace {

using namespace std::chrono_literals;
using renovo::LoadResText;
using test::E_FAIL;
using test::S_OK;

// Fixture whose service, frame and clock are shared by the cases of one test, while each case
// builds its own app. GoogleTest makes a fresh fixture per test, so only the loops have to reset
// what an earlier case left in the service script, the frame's boxes or the temporary folder.
class Runner : public ::testing::Test {
 protected:
  // Builds an app that has parsed nothing yet, for tests that call ParseCommandLine themselves.
  // The one frame serves as two of the constructor's arguments, so screen actions and posted
  // messages are recorded in one place.
  std::unique_ptr<CNoviraApp> App(std::vector<std::string> args = {"-dhttps://h/Soft.xml", "-sVEXO"},
                                  std::wstring folder = L"/opt/vexo/Zarvo/") {
    NoviraSetup setup{folder, "/opt/vexo/Zarvo/Novira", std::move(args), m_temp / "SaveList.txt",
                      m_service.Connector()};
    return std::make_unique<CNoviraApp>(std::move(setup), m_frame, m_frame, m_clock);
  }
  // Parsed and started, idle.
  std::unique_ptr<CNoviraApp> Started(std::vector<std::string> args = {"-dhttps://h/Soft.xml", "-sVEXO"}) {
    auto app = App(std::move(args));
    // EXPECT and not ASSERT: the fatal macros contain a bare return and do not compile in a
    // function that returns a value.
    EXPECT_TRUE(app->InitInstance(std::chrono::milliseconds(0)));
    return app;
  }
  // Copies only the texts, for checks that do not care about codes and times.
  std::vector<std::wstring> NoticeTexts(CNoviraApp& app) {
    std::vector<std::wstring> out;
    for (const auto& n : app.Notices().Copy()) out.push_back(n.text);
    return out;
  }

  vexo::test::TempDir m_temp;
  test::FakeService m_service;
  test::FakeFrame m_frame;
  test::FakeClock m_clock;
};

// An hour out of range is noted and the run goes on, while a missing description or name ends
// parsing with a box. The hour stays 2 wherever no usable -h was given.
TEST_F(Runner, CommandLineSwitchesAndTheirFaults) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool goesOn;
    int hour;
    std::vector<std::wstring> notices;
    std::vector<std::wstring> boxes;
  };
  const std::wstring badHour = LoadResText(2008);
  // The switch letters differ in their rules: /D and /H work in upper case, -S does not count as
  // the name. -hx9 reads as hour 0, which is in range and so brings no notice, whereas 25 and -1
  // leave the 2 and are noted. Arguments that match no switch are passed over.
  const Case cases[] = {
      {"hour 25", {"-dU", "-sS", "-h25"}, true, 2, {badHour}, {}},
      {"an hour without digits", {"-dU", "-sS", "-hx9"}, true, 0, {}, {}},
      {"a negative hour", {"-dU", "-sS", "-h-1"}, true, 2, {badHour}, {}},
      {"slashes and upper case", {"/DU", "/sS", "/H7", "plain", "-x"}, true, 7, {}, {}},
      {"an upper-case S is not the name", {"-dU", "-SS"}, false, 2, {}, {LoadResText(2010)}},
      {"no description", {"-sS"}, false, 2, {}, {LoadResText(2009)}},
      {"a bad hour is noted before the missing name ends it",
       {"-dU", "-h30"},
       false,
       2,
       {badHour},
       {LoadResText(2010)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The frame outlives the case, so boxes of the previous one would be compared again. Notices
    // need no clearing, since they belong to the new app.
    m_frame.boxes.clear();
    auto app = App(c.args);
    EXPECT_EQ(app->ParseCommandLine(), c.goesOn);
    EXPECT_EQ(app->Line().m_nHourStart, c.hour);
    EXPECT_EQ(NoticeTexts(*app), c.notices);
    EXPECT_EQ(m_frame.boxes, c.boxes);
  }
  // The cases compare against LoadResText on both sides and would accept a wrong resource. This
  // literal pins one text itself.
  EXPECT_EQ(LoadResText(2010), L"Не задан ключ -s<наименование ПО>");
}

// The configured hour wins when it lies in range, otherwise the hour of -h is taken. With -h5, a
// configured 30 becomes 5 and a configured 4 stays 4.
TEST_F(Runner, StartReadsTheConfigurationAndAnHourOutOfRangeTakesTheCommandLines) {
  struct Case {
    const char* name;
    std::wstring config;
    bool available;
    int hour;
    std::wstring tipStart;
  };
  // Without a service the configuration keeps the hour -1, yet the tip names 05, so the fallback
  // to the command line also has to work when nothing could be read.
  const Case cases[] = {
      {"hour 30", L"<Renovo HourStart=\"30\"/>", true, 5,
       L"Обновление ПО VEXO  будет запущено в 05:30\r\n(/opt/vexo/Zarvo/)"},
      {"hour 4", L"<Renovo HourStart=\"4\"/>", true, 4, L"Обновление ПО VEXO  будет запущено в 04:30"},
      {"manual only", L"<Renovo HourStart=\"4\" ManualOnly=\"1\"/>", true, 4,
       L"Автоматическое обновление ПО VEXO запрещёно"},
      {"no service", L"", false, -1, L"Обновление ПО VEXO  будет запущено в 05:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_service.script.config = c.config;
    m_service.script.available = c.available;
    m_frame.boxes.clear();
    auto app = Started({"-dU", "-sVEXO", "-h5"});
    EXPECT_EQ(app->Config().HourStart, c.hour);
    // rfind with position 0 can match only at the very start, which makes it a prefix test. The
    // rest of the tip is left open here and in the similar checks below.
    EXPECT_EQ(m_frame.tip.rfind(c.tipStart, 0), 0u) << ToUtf8(m_frame.tip);
    EXPECT_EQ(m_frame.icon, TrayIcon::kIdle);
    EXPECT_FALSE(app->Connected()) << "start-up only reads the configuration";
    EXPECT_FALSE(m_frame.timers.contains(kTimerKeepAlive));
    // An unreachable service costs exactly one box and does not stop the start: Started still
    // expects InitInstance to succeed.
    EXPECT_EQ(m_frame.boxes.size(), c.available ? 0u : 1u);
    if (!c.available) {
      // Both numbers are the same HRESULT, printed once as a signed decimal and once in hex:
      // 0x800706ba is "RPC server unavailable".
      EXPECT_EQ(m_frame.boxes[0].rfind(L"CoCreateInstance: -2147023174 (0x800706ba)", 0), 0u)
          << ToUtf8(m_frame.boxes[0]);
    }
  }
}

// The folder alone has 202 characters, so the tip must be cut inside it, whatever the text before
// it.
TEST_F(Runner, TheTipEndsAfter127Characters) {
  auto app = App({"-dU", "-sVEXO"}, L"/" + std::wstring(200, L'z') + L"/");
  ASSERT_TRUE(app->ParseCommandLine());
  app->Start();
  EXPECT_EQ(m_frame.tip.size(), 127u);
  // The folder line must begin right after the first text. Its formatted length equals that of the
  // raw template, because the replacements add up: "VEXO" is 4 for the 2 of %s and "02" is 2 for
  // the 4 of %02d.
  EXPECT_EQ(m_frame.tip.find(L"\r\n(/zzz"), LoadResText(2001).size()) << "VEXO fills %s, 02 %02d";
}

// FirstRunDelay takes today's moment only if it is strictly ahead. NextRunDelay counts to
// tomorrow's date in either case, so a run that has just fired cannot be scheduled again for the
// same day.
TEST(RunDelay, TodayWhenAheadElseTomorrowAndAfterARunAlwaysTomorrow) {
  struct Case {
    const char* name;
    OleDate now;
    int hour, minute;
    std::chrono::milliseconds first, next;
  };
  const auto at = [](int h, int m, int s) { return OleDate::FromParts(2024, 4, 3, h, m, s); };
  // At 09:00 with 10:57 the first run is 1 h 57 min away and the next one 24 h more. At 10:40:00
  // sharp today's moment no longer counts and both give 24 h, while one second earlier the first
  // delay is 1 s.
  const Case cases[] = {
      {"at 11:00, hour 10: tomorrow", at(11, 0, 0), 10, 37, 23h + 37min, 23h + 37min},
      {"at 09:00, hour 10: today", at(9, 0, 0), 10, 57, 1h + 57min, 25h + 57min},
      {"the very moment: tomorrow", at(10, 40, 0), 10, 40, 24h, 24h},
      {"a second before: today", at(10, 39, 59), 10, 40, 1s, 24h + 1s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstRunDelay(c.now, c.hour, c.minute), c.first);
    EXPECT_EQ(NextRunDelay(c.now, c.hour, c.minute), c.next);
  }
  // The drawn number is wrapped at 21 and added to 37: 20 gives 57, and 21 starts again at 37.
  EXPECT_EQ(RunMinute(0), 37);
  EXPECT_EQ(RunMinute(20), 57);
  EXPECT_EQ(RunMinute(21), 37);
}

// ManualOnly stops the scheduled run but leaves the menu item, DisableUpdate does the reverse. In
// both cases the timer is still set for the next day.
TEST_F(Runner, TheScheduledRunHonoursManualOnlyAndDisableUpdateOnlyHidesTheMenuItem) {
  struct Case {
    const char* name;
    std::wstring config;
    bool runs;
    bool menuHasUpdate;
  };
  const Case cases[] = {
      {"plain", L"<Renovo HourStart=\"10\"/>", true, true},
      {"manual only", L"<Renovo HourStart=\"10\" ManualOnly=\"1\"/>", false, true},
      {"updates disabled", L"<Renovo HourStart=\"10\" DisableUpdate=\"1\"/>", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_service.script.config = c.config;
    // Count below looks through all recorded calls, so those of the previous case have to go
    // first.
    m_service.calls.clear();
    m_clock.now = OleDate::FromParts(2024, 4, 3, 9, 0, 0);
    m_clock.draw = 3;
    auto app = Started();
    // Draw 3 gives minute 40, so from 09:00 the run at 10:40 is 1 h 40 min away.
    EXPECT_EQ(m_frame.timers.at(kTimerSchedule), 1h + 40min);
    bool hasUpdate = false;
    for (const auto& item : app->Menu()) hasUpdate |= item.id == cmd::kUpdate;
    EXPECT_EQ(hasUpdate, c.menuHasUpdate);

    m_clock.now = OleDate::FromParts(2024, 4, 3, 10, 40, 0);
    // A different draw shows that the minute is drawn anew at each scheduling: 5 gives 42, which
    // from 10:40 is 24 h and 2 min.
    m_clock.draw = 5;
    app->OnTimer(kTimerSchedule);
    EXPECT_EQ(m_service.Count(L"StartUpdate"), c.runs ? 1u : 0u);
    EXPECT_EQ(m_frame.timers.at(kTimerSchedule), 24h + 2min) << "rescheduled for tomorrow at 10:42";
    EXPECT_EQ(app->Connected(), c.runs);
    app->ShowIdleTip();
  }
}

// On completion the texts noted since the run began decide what follows. If one names the runner,
// the list is saved, a new runner is started with -l and this one closes; otherwise the list is
// shown. If one names the notifier, a broadcast goes out before either.
TEST_F(Runner, AnUpdateRunsItsCourseAndACompletionNamingTheRunnerRestartsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    test::Notices notices;
    std::vector<std::string> events;
  };
  const std::vector<std::string> base{"-dhttps://h/Soft.xml", "-sVEXO"};
  const std::string start = "start /opt/vexo/Zarvo/Novira -dhttps://h/Soft.xml -sVEXO";
  // Names are found in any case and inside longer texts, as in "Нужно обновить: Zarvo/NOVIRA".
  // "Zarvo/Zarvo" does not contain the name and leads to the list. A runner that already has -l
  // passes it on once, not twice.
  const Case cases[] = {
      {"nothing of ours", base, {{4, L"Zarvo/Zarvo"}, {1, L"Обновление завершено"}}, {"list"}},
      {"the runner", base, {{4, L"Нужно обновить: Zarvo/NOVIRA"}, {1, L"done"}}, {start + " -l", "close"}},
      {"the runner and the notifier",
       base,
       {{3, L"bin/notification"}, {4, L"Zarvo/Novira"}, {1, L"done"}},
       {"broadcast", start + " -l", "close"}},
      {"the notifier only", base, {{3, L"bin/Notification"}, {1, L"done"}}, {"broadcast", "list"}},
      {"a restarted runner keeps one -l",
       {"-dhttps://h/Soft.xml", "-sVEXO", "-l"},
       {{4, L"Novira"}, {1, L"done"}},
       {start + " -l", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_frame.events.clear();
    m_service.script.notices = {};
    // A restart case saves its notices here. Left in place, the file would be loaded by the later
    // case started with -l, and its count of kept notices would be wrong.
    std::filesystem::remove(m_temp / "SaveList.txt");
    auto app = Started(c.args);
    // Drops whatever the start itself put on record, so that the events compared below come from
    // the run alone.
    m_frame.events.clear();
    // Entry 0 names the runner but lies before RunStart. If the search began at the top of the
    // list, the first case would restart instead of showing the list.
    app->Note(L"Novira before the run does not count");
    m_service.script.notices = c.notices;
    app->DoUpdate();
    EXPECT_EQ(m_frame.tip.rfind(LoadResText(2002).substr(0, 20), 0), 0u) << ToUtf8(m_frame.tip);
    EXPECT_EQ(m_frame.icon, TrayIcon::kWorking);
    EXPECT_TRUE(app->Connected());
    EXPECT_TRUE(m_frame.timers.contains(kTimerKeepAlive));
    // The target handed to the service is the program's folder followed by "..\", that is, its
    // parent.
    EXPECT_EQ(m_service.calls.back(), L"StartUpdate https://h/Soft.xml /opt/vexo/Zarvo/..\\");
    // The notices have already arrived when DoUpdate returns, but the completion is merely posted.
    // Nothing is acted on until Pump delivers the message, which is why the app still counts as
    // connected just above.
    EXPECT_EQ(m_frame.posted, std::vector<std::uint32_t>{kMsgComplete}) << "copying and replacing only kept";
    m_frame.Pump(*app);
    EXPECT_EQ(m_frame.events, c.events);
    EXPECT_FALSE(app->Connected());
    EXPECT_EQ(m_frame.icon, TrayIcon::kIdle);
    const auto kept = app->Notices().Copy();
    // Two entries come before the service's own: the note made above and the line DoUpdate writes
    // for the run. RunStart is therefore 2, the index of the first notice from the service.
    ASSERT_EQ(kept.size(), 2 + c.notices.size());
    EXPECT_EQ(kept[1].text, LoadResText(cmd::kUpdate));
    EXPECT_EQ(app->RunStart(), 2u);
    if (c.events.back() == "close") {
      // The new runner finds its history only in this file, so the saved list has to match the
      // kept one entry for entry, including the notices from before the run.
      CNoticeList saved;
      saved.Load(m_temp / "SaveList.txt", m_clock.now);
      EXPECT_EQ(saved.Copy(), kept) << "saved before the new runner starts";
    }
  }
}

// Codes 3, 4 and 5 are only added to the list. The three others post a message that ends the
// connection, but shutdown, unlike the completions, does not open the list.
TEST_F(Runner, NoticesOtherThanCompletionsChangeNothingOnScreenAndShutdownOnlyResetsTheTip) {
  struct Case {
    const char* name;
    std::uint32_t code;
    std::vector<std::uint32_t> posted;
    std::vector<std::string> events;
    bool connected;
  };
  const Case cases[] = {
      {"copying", 3, {}, {}, true},
      {"replacing", 4, {}, {}, true},
      {"an error", 5, {}, {}, true},
      {"shutdown", 2, {kMsgShutdown}, {}, false},
      {"check complete", 7, {kMsgCheckComplete}, {"list"}, false},
      {"erase complete", 9, {kMsgEraseComplete}, {"list"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no notices scripted, the check started below stays under way, and the single
    // notification sent by hand is the only one that can change anything.
    m_service.script.notices = {};
    auto app = Started();
    app->DoCheck();
    EXPECT_EQ(m_frame.tip.rfind(LoadResText(2012).substr(0, 20), 0), 0u);
    const std::wstring workingTip = m_frame.tip;
    m_frame.events.clear();
    // A sink of the test's own, tied to the app's list and the recording frame, so any code can be
    // sent without the service playing it.
    CReceive sink(app->Notices(), m_frame, m_clock);
    EXPECT_EQ(sink.Notification(c.code, 0, L"Novira"), S_OK);
    EXPECT_EQ(m_frame.posted, c.posted);
    // Delivers what was posted. For the first three codes there is nothing to deliver, so
    // connection and tip must be as before.
    m_frame.Pump(*app);
    EXPECT_EQ(m_frame.events, c.events);
    EXPECT_EQ(app->Connected(), c.connected);
    // One comparison covers both directions: the tip is unchanged exactly when the run goes on,
    // and replaced when it has ended.
    EXPECT_EQ(m_frame.tip == workingTip, c.connected);
    EXPECT_EQ(app->Notices().Copy().back(), (CNotice{c.code, 0, L"Novira", m_clock.now}));
  }
}

// A failure to reach the service and a refused start end differently on screen. The first leaves a
// failure tip, 2003 for an update and 2020 for a check, the second goes back to the idle tip. Both
// show one box, and the same text is kept as a notice.
TEST_F(Runner, FailedStartsAreBoxedNotedAndLeaveTheRunnerIdle) {
  struct Case {
    const char* name;
    bool update;
    bool available;
    std::wstring box;
    std::uint32_t tip;
  };
  const Case cases[] = {
      {"update, no service", true, false, L"CoCreateInstance: ", 2003},
      {"check, no service", false, false, L"CoCreateInstance: ", 2020},
      {"update refused", true, true, LoadResText(2007) + L": -2147467259 (0x80004005) - ", 2001},
      {"check refused", false, true, LoadResText(2019) + L": -2147467259 (0x80004005) - ", 2001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the service back in order so that the start succeeds. The fault is set only afterwards
    // and hits the run alone.
    m_service.script = {};
    auto app = Started();
    m_service.script.available = c.available;
    m_service.script.start = E_FAIL;
    const std::wstring idle = m_frame.tip;
    // Only boxes raised by the run may count for the size check below.
    m_frame.boxes.clear();
    c.update ? app->DoUpdate() : app->DoCheck();
    ASSERT_EQ(m_frame.boxes.size(), 1u);
    EXPECT_EQ(m_frame.boxes[0].rfind(c.box, 0), 0u) << ToUtf8(m_frame.boxes[0]);
    // Box and notice must carry the identical text, so the list still tells what the closed box
    // said.
    EXPECT_EQ(NoticeTexts(*app).back(), m_frame.boxes[0]);
    EXPECT_FALSE(app->Connected());
    EXPECT_EQ(m_frame.tip, c.tip == 2001 ? idle : app->Tip(c.tip));
  }
}

// A lost service is waited for with pauses of 5 s doubling up to 10 minutes, never by restarts.
TEST_F(Runner, ALostServiceIsReconnectedWithGrowingPausesAndNoRestart) {
  // The connection has to be up first, since it is the keep-alive tick of a running update that
  // notices the loss.
  auto app = Started();
  app->DoUpdate();
  ASSERT_TRUE(app->Connected());
  // The failing call makes the next keep-alive tick find the service gone, and switching
  // availability off makes each later attempt to reconnect fail too.
  m_service.script.application = renovo::RPC_S_SERVER_UNAVAILABLE;
  m_service.script.available = false;
  app->OnTimer(kTimerKeepAlive);
  EXPECT_FALSE(app->Connected());
  ASSERT_EQ(m_frame.boxes.size(), 1u);
  EXPECT_EQ(m_frame.boxes[0].rfind(L"Error connect to Renovo: -2147023174 (0x800706ba)", 0), 0u)
      << ToUtf8(m_frame.boxes[0]);
  EXPECT_EQ(m_frame.icon, TrayIcon::kError);
  // The two timers replace each other: while the service is away only the reconnect timer is set.
  EXPECT_FALSE(m_frame.timers.contains(kTimerKeepAlive));
  std::vector<std::chrono::milliseconds> waits{m_frame.timers.at(kTimerReconnect)};
  // Each failed attempt sets the following pause itself. The first pause came from the loss, so
  // nine ticks give ten values.
  for (int i = 0; i < 9; ++i) {
    app->OnTimer(kTimerReconnect);
    waits.push_back(m_frame.timers.at(kTimerReconnect));
  }
  // Doubling from 5 s reaches 320 s at the seventh pause. The next would be 640 s and is held at
  // 600 s from then on.
  const std::vector<std::chrono::milliseconds> expected{5s, 10s, 20s, 40s, 80s, 160s, 320s, 600s, 600s, 600s};
  EXPECT_EQ(waits, expected);
  EXPECT_EQ(m_frame.boxes.size(), 1u) << "one box for the outage";
  EXPECT_TRUE(m_frame.events.empty()) << "no restart";

  m_service.script = {};
  // An hour not used before in this test, so finding 6 in the configuration proves that
  // reconnecting read it again and did not keep the old copy.
  m_service.script.config = L"<Renovo HourStart=\"6\"/>";
  app->OnTimer(kTimerReconnect);
  EXPECT_FALSE(m_frame.timers.contains(kTimerReconnect));
  // Coming back means idle and not connected: the attempt reads the configuration, lets go of the
  // service and restores the idle tip.
  EXPECT_FALSE(app->Connected());
  EXPECT_EQ(app->Config().HourStart, 6) << "the configuration read anew";
  EXPECT_EQ(m_frame.tip, app->Tip(2001));

  // The next outage starts from 5 s again.
  app->DoUpdate();
  // A plain E_FAIL also counts as a lost service, not just the RPC error used above. The pause is
  // 5 s and not 600 s because the successful attempt reset it.
  m_service.script.application = E_FAIL;
  app->OnTimer(kTimerKeepAlive);
  EXPECT_EQ(m_frame.timers.at(kTimerReconnect), 5s);
}

// Id 0 stands for a separator, and a default of 0 means that no entry is marked.
TEST_F(Runner, TheMenuFollowsTheConnectionTheFlagsAndTheList) {
  struct Case {
    const char* name;
    std::wstring config;
    bool notices;
    bool connected;
    std::vector<std::uint32_t> ids;
    std::uint32_t byDefault;
  };
  // 2006 appears only when there are notices to show. With updates disabled 2000 goes away and
  // 2011 becomes the default in its place. While connected, just two commands remain behind a
  // leading separator.
  const Case cases[] = {
      {"idle", L"<Renovo/>", false, false, {2011, 2000, 0, 2016, 0, 2013, 57664, 0, 57665}, 2000},
      {"idle with notices",
       L"<Renovo/>",
       true,
       false,
       {2011, 2000, 0, 2006, 2016, 0, 2013, 57664, 0, 57665},
       2000},
      {"updates disabled",
       L"<Renovo DisableUpdate=\"1\"/>",
       false,
       false,
       {2011, 0, 2016, 0, 2013, 57664, 0, 57665},
       2011},
      {"working", L"<Renovo/>", true, true, {0, 2013, 57664}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_service.script.config = c.config;
    auto app = Started();
    if (c.notices) app->Note(L"x");
    if (c.connected) {
      // The connection alone switches the menu; no update or check has to be running.
      ASSERT_TRUE(app->Connect());
    }
    std::vector<std::uint32_t> ids;
    std::uint32_t byDefault = 0;
    for (const auto& item : app->Menu()) {
      ids.push_back(item.id);
      if (item.isDefault) byDefault = item.id;
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(byDefault, c.byDefault);
    // While connected the first entry is the separator, hence the empty text. Otherwise it is the
    // command with the name from -s appended.
    EXPECT_EQ(app->Menu()[0].text, c.connected ? L"" : LoadResText(2011) + L" VEXO");
  }
}

// The list opens by itself only if -l was given and something was loaded. A missing or empty file
// is no error and shows nothing.
TEST_F(Runner, WithTheShowListSwitchTheSavedNoticesAreLoadedAndShown) {
  struct Case {
    const char* name;
    const char* file;  // none: no file
    std::vector<std::string> args;
    std::size_t kept;
    std::vector<std::string> events;
  };
  // The second case has a good file but no switch, so the file must stay unread. The third also
  // shows that -L works in upper case.
  const Case cases[] = {
      {"saved notices",
       "1;0;03.04.24 09:05:07;a\r\n0;0;03.04.24 09:05:08;b\r\n",
       {"-dU", "-sS", "-l"},
       2,
       {"list"}},
      {"no switch", "1;0;03.04.24 09:05:07;a\r\n", {"-dU", "-sS"}, 0, {}},
      {"no file", nullptr, {"-dU", "-sS", "-L"}, 0, {}},
      {"an empty file", "", {"-dU", "-sS", "-l"}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(m_temp / "SaveList.txt");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the app reads it. Binary mode keeps the \r\n as written.
    if (c.file) std::ofstream(m_temp / "SaveList.txt", std::ios::binary) << c.file;
    m_frame.events.clear();
    auto app = Started(c.args);
    EXPECT_EQ(app->Notices().Count(), c.kept);
    EXPECT_EQ(m_frame.events, c.events);
  }
}

// A line is code;option;time;text. Only the first three semicolons separate, so the text may
// contain more of them. Reading never fails as a whole: unreadable numbers become 0, and an
// unreadable time becomes the moment passed in.
TEST(SaveList, LinesReadAsTheyWereWrittenAndBrokenOnesKeepWhatReads) {
  // Almost nine months after the written time, so a fallback to it cannot be mistaken for a time
  // that was read.
  const OleDate now = OleDate::FromParts(2025, 1, 2, 3, 4, 5);
  const OleDate made = OleDate::FromParts(2024, 4, 3, 9, 5, 7);
  struct Case {
    const char* name;
    std::string line;
    CNotice notice;
  };
  // The text depends on the time: if the time does not read, the text is dropped with it. That
  // holds for a wrong format such as 09-05-07 and for a date that does not exist, such as 31
  // February.
  const Case cases[] = {
      {"whole", "3;0;03.04.24 09:05:07;Копирование: a", {3, 0, L"Копирование: a", made}},
      {"only a code", "7", {7, 0, L"", now}},
      {"code and option", "5;12", {5, 12, L"", now}},
      {"a text with semicolons", "1;2;03.04.24 09:05:07;a;b;;c", {1, 2, L"a;b;;c", made}},
      {"no text after the time", "1;2;03.04.24 09:05:07", {1, 2, L"", made}},
      {"a time that does not read keeps no text", "1;2;03.04.24 09-05-07;text", {1, 2, L"", now}},
      {"no real date", "1;2;31.02.24 09:05:07;text", {1, 2, L"", now}},
      {"garbage", "x;y;z;w", {0, 0, L"", now}},
      {"empty", "", {0, 0, L"", now}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseNoticeLine(c.line, now), c.notice);
  }
  EXPECT_EQ(NoticeLine({3, 0, L"Копирование: a", made}), "3;0;03.04.24 09:05:07;Копирование: a");
}

// Load appends, so entries already in the list keep their place ahead of the loaded ones.
TEST(SaveList, ASavedListReadsBackWholeAfterWhatIsAlreadyThere) {
  vexo::test::TempDir temp;
  const OleDate now = OleDate::FromParts(2025, 1, 2, 3, 4, 5);
  CNoticeList list;
  list.Append({3, 0, L"a;b", OleDate::FromParts(2024, 4, 3, 9, 5, 7)});
  // This entry does not survive the round trip unchanged: its line break would split the record,
  // and its year loses the century.
  list.Append({0, 0, L"line\r\nend", OleDate::FromParts(1999, 12, 31, 23, 59, 59)});
  list.Save(temp / "SaveList.txt");
  std::ifstream in(temp / "SaveList.txt", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // Carriage return and line feed each become one blank, hence the two between "line" and "end".
  // Every notice thus stays on a line of its own.
  EXPECT_EQ(bytes, "3;0;03.04.24 09:05:07;a;b\r\n0;0;31.12.99 23:59:59;line  end\r\n");

  CNoticeList back;
  back.Append({9, 9, L"kept", now});
  back.Load(temp / "SaveList.txt", now);
  const auto read = back.Copy();
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].text, L"kept");
  EXPECT_EQ(read[1], list.Copy()[0]);
  // 1999 is written as 99 and comes back as 2099, so years before 2000 are not restored.
  EXPECT_EQ(read[2].time, OleDate::FromParts(2099, 12, 31, 23, 59, 59)) << "two-digit years are 20xx";

  CNoticeList none;
  none.Load(temp / "missing.txt", now);
  EXPECT_EQ(none.Count(), 0u);
  list.Save("/proc/none/SaveList.txt");  // cannot be written: nothing happens
}

// This search decides on the restart after an update, with RunStart as its first index. That index
// equals the count as long as the run has brought no notice, so an index at or past the end must
// simply find nothing.
TEST(NoticeList, MentionsFindsANameInAnyCaseFromTheIndexOn) {
  CNoticeList list;
  list.Append({4, 0, L"Zarvo/Zarvo", {}});
  list.Append({4, 0, L"Замена: Zarvo/NOVIRA", {}});
  struct Case {
    const char* name;
    std::size_t first;
    const wchar_t* file;
    bool found;
  };
  // Only entry 1 names the runner. Ignoring case has to cover Cyrillic letters as well, as
  // "ЗАМЕНА" against "Замена" shows.
  const Case cases[] = {
      {"from the start", 0, L"Novira", true},
      {"from the entry", 1, L"novira", true},
      {"index equal to the count", 2, L"Novira", false},
      {"past the count", 5, L"Novira", false},
      {"Cyrillic in any case", 0, L"ЗАМЕНА", true},
      {"not there", 0, L"Notification", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list.Mentions(c.first, c.file), c.found);
  }
}

// Follows one history from fetching to undoing. Fetching connects only for the call, while a
// started undo stays connected until its completion arrives.
TEST_F(Runner, SavedUpdatesAreFetchedNewestFirstAndTheUndoIsHandedToTheWorkingState) {
  // The entries are given as February 2024, April 2024, January 2023, neither ascending nor
  // descending, so a mere reversal would not pass as sorting.
  m_service.script.updates =
      L"<Updates><Update Date=\"2024.02.01 10:00:00\" Path=\"Update_b\"><File Name=\"Zarvo\\Zarvo\" "
      L"Param=\"v1\"/></Update>"
      L"<Update Date=\"2024.04.03 09:05:07\" Path=\"Update_c\"/><Update Date=\"2023.01.05 08:00:00\" "
      L"Path=\"Update_a\"/></Updates>";
  auto app = Started();
  auto items = FetchUpdates(*app);
  ASSERT_TRUE(items);
  EXPECT_FALSE(app->Connected());
  std::vector<std::wstring> titles;
  for (const auto& item : *items) titles.push_back(UpdateTitle(item));
  const std::vector<std::wstring> sorted{L"2024.04.03 09:05:07 (Update_c)", L"2024.02.01 10:00:00 (Update_b)",
                                         L"2023.01.05 08:00:00 (Update_a)"};
  EXPECT_EQ(titles, sorted) << ToUtf8(m_service.script.updates);
  ASSERT_EQ((*items)[1].files.size(), 1u);
  EXPECT_EQ(FileTitle((*items)[1].files[0]), L"Zarvo\\Zarvo v1");
  EXPECT_EQ(UndoQuestion((*items)[0], false), LoadResText(2017) + L" 2024.04.03 09:05:07 (Update_c) ?");

  // The last argument chooses between the two kinds of undo: false rolls the update back, true
  // erases it.
  EXPECT_TRUE(StartUndo(*app, (*items)[0], false));
  EXPECT_TRUE(app->Connected()) << "until the rollback completes";
  EXPECT_EQ(m_service.calls.back(), L"RollbackUpdate /opt/vexo/Zarvo/..\\");
  // The service is told which update is meant by its date, so the value has to arrive exactly as
  // it was fetched.
  EXPECT_EQ(m_service.lastDate, (*items)[0].Date.Value());
  EXPECT_EQ(NoticeTexts(*app).back(), LoadResText(2017) + L" 2024.04.03 09:05:07");
  EXPECT_EQ(m_frame.tip, app->Tip(2022));
  app->ShowIdleTip();

  struct Failure {
    const char* name;
    test::FakeService::Script script;
    bool erase;
    std::wstring box;
    std::uint32_t tip;
  };
  test::FakeService::Script gone, refused;
  gone.available = false;
  refused.start = E_FAIL;
  // Rollback and erase each have their own tip for an unreachable service, 2023 and 2026. For the
  // refused erase only box and connection are checked.
  const Failure failures[] = {
      {"rollback, no service", gone, false, L"CoCreateInstance", 2023},
      {"erase, no service", gone, true, L"CoCreateInstance", 2026},
      {"erase refused", refused, true, LoadResText(2024), 2001},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    m_frame.boxes.clear();
    m_service.script = f.script;
    EXPECT_FALSE(StartUndo(*app, (*items)[2], f.erase));
    ASSERT_EQ(m_frame.boxes.size(), 1u);
    EXPECT_EQ(m_frame.boxes[0].rfind(f.box + L": ", 0), 0u) << ToUtf8(m_frame.boxes[0]);
    EXPECT_FALSE(app->Connected());
    if (f.tip != 2001) {
      EXPECT_EQ(m_frame.tip, app->Tip(f.tip));
    }
  }
}

// The optional keeps two outcomes apart that would otherwise look alike: an empty list means there
// is nothing to undo, no value means the fetch failed and a box has already said why.
TEST_F(Runner, AnEmptyHistoryIsAnEmptyListAndAFailureNone) {
  struct Case {
    const char* name;
    HRESULT hr;
    std::wstring updates;
    bool fetched;
    std::wstring box;
  };
  // In the last case the call itself succeeds and only the returned text is broken, so the result
  // code alone does not settle whether the fetch worked.
  const Case cases[] = {
      {"empty history", S_OK, L"<Updates/>", true, L""},
      {"refused", E_FAIL, L"", false, LoadResText(2007) + L": -2147467259"},
      {"not XML", S_OK, L"<Updates", false, LoadResText(renovo::str::kLoadXml)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_frame.boxes.clear();
    m_service.script.getUpdates = c.hr;
    m_service.script.updates = c.updates;
    auto app = Started();
    const auto items = FetchUpdates(*app);
    EXPECT_EQ(items.has_value(), c.fetched);
    if (items) {
      EXPECT_TRUE(items->empty());
    }
    EXPECT_EQ(m_frame.boxes.size(), c.fetched ? 0u : 1u);
    if (!c.fetched) {
      EXPECT_EQ(m_frame.boxes[0].rfind(c.box, 0), 0u) << ToUtf8(m_frame.boxes[0]);
    }
    // The connection is given up on each of these paths, including the failed ones.
    EXPECT_FALSE(app->Connected());
  }
}

// Two messages tell the faults apart: one for text that is no whole number, one for a number
// outside 0 to 23.
TEST(ParamHour, WholeNumbersFrom0To23) {
  struct Case {
    const char* name;
    std::wstring text;
    std::optional<int> hour;
    std::wstring message;
  };
  // Blanks around the number are accepted, letters after it are not. 99999999999 does not fit a
  // 32-bit int and gets the message for "no whole number", not the one for the range.
  const Case cases[] = {
      {"plain", L"7", 7, L""},
      {"blanks", L" 23 ", 23, L""},
      {"zero", L"0", 0, L""},
      {"24", L"24", std::nullopt, L"Введите целое число от 0 до 23."},
      {"negative", L"-1", std::nullopt, L"Введите целое число от 0 до 23."},
      {"empty", L"", std::nullopt, L"Введите целое число."},
      {"letters after", L"7a", std::nullopt, L"Введите целое число."},
      {"huge", L"99999999999", std::nullopt, L"Введите целое число."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HourCheck check = CheckHour(c.text);
    EXPECT_EQ(check.hour, c.hour);
    EXPECT_EQ(check.message, c.message);
  }
}

// An address or name already in the configuration is sent back unchanged. If it is empty, the
// values of -d and -s fill the gap.
TEST_F(Runner, SavedParametersKeepTheirAddressAndNameOrTakeTheCommandLines) {
  struct Case {
    const char* name;
    std::wstring config;
    HRESULT setConfig;
    std::wstring sent;  // part of the sent text
  };
  const Case cases[] = {
      {"empty ones", L"<Renovo HourStart=\"3\" GUID=\"0123456789ABCDEF0123456789ABCDEF\"/>", S_OK,
       L"PathStruct=\"https://h/Soft.xml\" NameSoft=\"VEXO\""},
      {"set ones", L"<Renovo PathStruct=\"https://other/S.xml\" NameSoft=\"Другое\"/>", S_OK,
       L"PathStruct=\"https://other/S.xml\" NameSoft=\"Другое\""},
      {"refused", L"<Renovo/>", E_FAIL, L"HourStart=\"9\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_service.script.config = c.config;
    m_service.script.setConfig = c.setConfig;
    m_frame.boxes.clear();
    auto app = Started();
    // SaveParams works on an open connection and closes it itself, whether the service accepts the
    // parameters or refuses them.
    ASSERT_TRUE(app->Connect());
    const auto failed = SaveParams(*app, {9, true, false});
    // The returned optional holds a value on failure and is empty on success. A negative HRESULT
    // is a failure.
    EXPECT_EQ(failed.has_value(), c.setConfig < 0);
    EXPECT_FALSE(app->Connected());
    // SetConfig must be the last call recorded, so nothing further is asked of the service after
    // it, even when it refuses.
    const std::wstring sent = m_service.calls.back();
    EXPECT_EQ(sent.rfind(L"SetConfig ", 0), 0u);
    EXPECT_NE(sent.find(c.sent), std::wstring::npos) << ToUtf8(sent);
    EXPECT_NE(sent.find(L"ManualOnly=\"1\""), std::wstring::npos) << ToUtf8(sent);
    if (failed) {
      ASSERT_EQ(m_frame.boxes.size(), 1u);
      EXPECT_EQ(m_frame.boxes[0].rfind(L"m_pIRenovo->SetConfig: -2147467259 (0x80004005)", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace vexo::novira
