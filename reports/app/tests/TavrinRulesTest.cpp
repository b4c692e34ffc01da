/*
 * Checks the rules Tavrin follows at its start, while waiting for workers, in keeping its link
 * alive and in its list of recent files, with no server and no real clock. Most tests walk a table
 * of cases, each named in the failure output by SCOPED_TRACE. FakeWait and FakeLink hand out an
 * Env() whose functions work on the fake's own fields, so a test sets those fields, runs the rule
 * and reads the result back from them; the fake has to outlive the rule that uses it. The language
 * table is shared by the whole process, so the test that loads one puts the built-in texts back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/resources/LangLib.h"
#include "reports/app/KeepAlive.h"
#include "reports/app/RecentFiles.h"
#include "reports/app/TavrinLineInfo.h"
#include "reports/app/TavrinRules.h"
#include "reports/app/tests/TavrinTestSupport.h"

using namespace vexo;
using namespace vexo::tavrin;

using tavrin_test::TempDir;

namespace {

// Cuts each wide character to one byte, so it suits ASCII text only; it makes mismatches readable
// in the test output.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

}  // namespace

TEST(TavrinLineInfo, ReadsTheSwitchesInEitherCaseAndPrefix) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    // L turns on both logs and R the packet log alone, and switches add up, so /r with -L gives
    // both. A bare L without a prefix is a plain argument.
    bool detail, packets;
    std::wstring host;
  } cases[] = {
      {"nothing", {}, false, false, L""},
      {"-l", {L"-l"}, true, true, L""},
      {"/L", {L"/L"}, true, true, L""},
      {"R alone", {L"-R"}, false, true, L""},
      {"r and L", {L"/r", L"-L"}, true, true, L""},
      {"host glued to C", {L"-Ccloud.example"}, false, false, L"cloud.example"},
      {"host glued to c", {L"/ccloud.example"}, false, false, L"cloud.example"},
      {"-C alone keeps the default", {L"-C"}, false, false, L""},
      {"plain arguments and other switches", {L"file.rtf", L"-x", L"L"}, false, false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = CTavrinLineInfo::Parse(c.args);
    EXPECT_EQ(info.m_detailLog, c.detail);
    EXPECT_EQ(info.m_packetLog, c.packets);
    EXPECT_EQ(Narrow(info.m_host), Narrow(c.host));
  }
}

TEST(TavrinStart, FolderCheckAcceptsTheThreeNamesInAnyCase) {
  struct Case {
    const char* name;
    std::filesystem::path folder;
    bool notice;
  } cases[] = {
      {"release in lower case", "/opt/vexo/release/", false},
      {"Debug", "/opt/vexo/Debug", false},
      {"ZARVO", "/opt/vexo/ZARVO/", false},
      {"other", "/home/op/bin/", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the last folder name counts. A path ending in a slash has an empty filename(), so the
    // slash has to be dropped before the name is taken; the notice text shows the folder without
    // it too.
    const auto notice = FolderNotice(c.folder);
    EXPECT_EQ(notice.has_value(), c.notice);
    if (notice) {
      EXPECT_EQ(*notice, L"Программа запущена из нестандартной папки /home/op/bin");
    }
  }
}

TEST(TavrinStart, LanguageLibraryOfTheSameOrANewerVersionIsTaken) {
  // Versions compare as numbers from the left: 2.9.99 is refused because 9 is less than 10,
  // however high its third number, while as text "9" would sort after "10".
  const ModuleVersion program{2, 10, 4, 0};
  struct Case {
    const char* name;
    ModuleVersion library;
    LibraryLoad want;
  } cases[] = {
      {"2.10 of another build", {2, 10, 77, 3}, LibraryLoad::kLoaded},
      {"3.0", {3, 0, 0, 0}, LibraryLoad::kLoaded},
      {"2.9", {2, 9, 99, 0}, LibraryLoad::kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A table loaded by an earlier case would otherwise remain, and the refused case expects the
    // built-in text.
    SetTavrinTable(nullptr);
    TempDir dir;
    {
      // The inner block closes the stream, so the library is fully written before it is loaded.
      std::ofstream out(dir.Path() / "TavrinRC", std::ios::binary);
      out << WriteLangLib(c.library, {{kStrLinkLost, L"Link lost"}});
    }
    std::vector<std::wstring> logged, shown;
    const auto got = LoadTavrinRC(dir.Path(), program,
                                  {[&](const std::wstring& t) { logged.push_back(t); },
                                   [&](const std::wstring& t) { shown.push_back(t); }});
    EXPECT_EQ(got, c.want);
    if (c.want == LibraryLoad::kLoaded) {
      EXPECT_EQ(ResText(kStrLinkLost), L"Link lost");
      EXPECT_TRUE(shown.empty());
    } else {
      // The built-in texts stay.
      EXPECT_EQ(ResText(kStrLinkLost), L"Связь прервалась");
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], L"Version of TavrinRC.dll is bad");
      // A refusal goes once to the log and once to the screen, with the same text.
      EXPECT_EQ(logged, shown);
    }
  }
  SetTavrinTable(nullptr);
}

TEST(TavrinStart, MissingLibraryIsSilentAndAMissingTextNamesItsNumber) {
  TempDir dir;
  int reports = 0;
  // Serves as both the log and the message function, so the zero below covers both.
  auto count = [&](const std::wstring&) { ++reports; };
  EXPECT_EQ(LoadTavrinRC(dir.Path(), {2, 10, 0, 0}, {count, count}), LibraryLoad::kMissing);
  // Only a library beside the program counts: a relative folder is never searched.
  EXPECT_EQ(LoadTavrinRC(".", {2, 10, 0, 0}, {count, count}), LibraryLoad::kMissing);
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(ResText(12345), L"String12345");
}

TEST(TavrinStart, FormPathIsAbsoluteUnderTheProgramTree) {
  // The forms come from BLANK inside the program folder and from Common beside it, joined by a
  // semicolon. A slash at the end of the folder changes nothing.
  EXPECT_EQ(FormPath("/opt/vexo/Zarvo/"), L"/opt/vexo/Zarvo/BLANK;/opt/vexo/Common");
  EXPECT_EQ(FormPath("/opt/vexo/Zarvo"), L"/opt/vexo/Zarvo/BLANK;/opt/vexo/Common");
}

TEST(TavrinStart, DatabaseNamesAndConnectParameters) {
  // Both flags decide the second name: with the second flag set the first one chooses between
  // VEXOCLOUD and DARIRIREZI, and with only the first set it is VEXODOMAIN.
  EXPECT_EQ(Narrow(MakeDatabaseNames(false, true).second), "VEXOCLOUD");
  EXPECT_EQ(Narrow(MakeDatabaseNames(true, true).second), "DARIRIREZI");
  EXPECT_EQ(Narrow(MakeDatabaseNames(true, false).second), "VEXODOMAIN");
  EXPECT_EQ(Narrow(MakeDatabaseNames(false, false).first), "VEXODISP");

  struct Case {
    const char* name;
    // The fourth value asks for a trusted login and the fifth for PostgreSQL. The trusted flag
    // empties the user for SQL Server only: the PostgreSQL case has it set and keeps its user.
    // Only PostgreSQL gets the database and driver filled in here.
    DbSettings settings;
    std::wstring database;
    ConnectParams want;
  } cases[] = {
      {"PostgreSQL: lower-case database and its driver",
       {L"db:5433", L"rep", L"pw", 1, true},
       L"VEXOCLOUD",
       {L"db:5433", L"rep", L"pw", L"Tavrin", L"pc\\op", L"vexocloud", L"PostgreSQL Unicode"}},
      {"SQL Server, trusted: no user",
       {L"sql", L"rep", L"pw", 1, false},
       L"VEXODISP",
       {L"sql", L"", L"pw", L"Tavrin", L"pc\\op", L"", L""}},
      {"SQL Server with a login",
       {L"sql", L"rep", L"pw", 0, false},
       L"VEXODISP",
       {L"sql", L"rep", L"pw", L"Tavrin", L"pc\\op", L"", L""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = MakeConnectParams(c.settings, L"pc\\op", c.database);
    EXPECT_EQ(std::tie(p.server, p.user, p.password, p.application, p.workstation, p.database, p.driver),
              std::tie(c.want.server, c.want.user, c.want.password, c.want.application, c.want.workstation,
                       c.want.database, c.want.driver));
  }
  // A missing computer or user name leaves its side empty, but the backslash stays.
  EXPECT_EQ(WorkstationText(std::nullopt, L"op"), L"\\op");
  EXPECT_EQ(WorkstationText(L"pc", std::nullopt), L"pc\\");
}

namespace {

// A clock that moves by a step on every look, and a flag that clears after some looks.
struct FakeWait {
  explicit FakeWait(std::chrono::milliseconds stepSize) : step(stepSize) {}
  WaitEnv Env() {
    WaitEnv env;
    env.log = [this](const std::wstring& l) { lines.push_back(l); };
    // Time moves only when it is looked at, and the first look already returns one step, not zero.
    env.now = [this] { return at += step; };
    env.sleep = [this] {
      // With clearAfter at 0 the flag is never cleared; with 65 the 65th sleep clears it.
      if (clearAfter > 0 && --clearAfter == 0) flag = 0;
    };
    return env;
  }
  std::chrono::milliseconds step;
  std::chrono::steady_clock::time_point at{};
  std::vector<std::wstring> lines;
  // Nonzero means workers are still running; the wait succeeds when it reaches zero.
  std::atomic<std::uint32_t> flag{1};
  int clearAfter = 0;
};

}  // namespace

TEST(TavrinWait, ReturnsAtOnceLogsEveryThirtySecondsAndGivesUpAtItsLimit) {
  {
    FakeWait w(std::chrono::seconds(1));
    // With nothing running the wait succeeds without a log line.
    w.flag = 0;
    EXPECT_TRUE(WaitWorkers(w.flag, L"CSendDisp::m_hThread", w.Env()));
    EXPECT_TRUE(w.lines.empty());
  }
  {
    // 65 looks of one second: two slices of more than 30 seconds.
    FakeWait w(std::chrono::seconds(1));
    // With one second a look, lines fall due after about 31 and 62 seconds; a third would need
    // about 93, and the flag clears before that.
    w.clearAfter = 65;
    EXPECT_TRUE(WaitWorkers(w.flag, L"CSendDisp::m_hThread", w.Env()));
    EXPECT_EQ(w.lines, (std::vector<std::wstring>{L"CSendDisp::m_hThreadthread not be completed",
                                                  L"CSendDisp::m_hThreadthread not be completed"}));
  }
  {
    // The flag is never cleared here, so only the 60-second limit can end the wait. Lines about
    // the slow thread may come first, so only the last one is checked.
    FakeWait w(std::chrono::seconds(10));
    EXPECT_FALSE(WaitWorkers(w.flag, L"W", w.Env(), std::chrono::seconds(60)));
    ASSERT_FALSE(w.lines.empty());
    EXPECT_EQ(w.lines.back(), L"W - the wait is given up");
    // Giving up leaves the flag as it was: the workers still count as running.
    EXPECT_EQ(w.flag.load(), 1u);
  }
}

namespace {

// Stands in for the connection: state is what givenUp reports, and the counters and lists record
// what the keep-alive did. Its clock stands still, so the age of the last send is exactly what the
// test sets.
struct FakeLink {
  KeepAliveEnv Env() {
    KeepAliveEnv env;
    env.givenUp = [this] { return state; };
    env.lastSend = [this] { return last; };
    env.sendEmpty = [this] { ++sent; };
    env.stopTimer = [this] { ++stops; };
    env.postLinkLost = [this](std::uintptr_t w) { posted.push_back(w); };
    env.log = [this](const std::wstring& l) { lines.push_back(l); };
    env.now = [this] { return now; };
    return env;
  }
  int state = 0, sent = 0, stops = 0;
  OleDate now = OleDate::FromParts(2026, 5, 1, 12, 0, 0);
  // Takes its value from now, so it must stay declared after it.
  OleDate last = now;
  std::vector<std::uintptr_t> posted;
  std::vector<std::wstring> lines;
};

// An OleDate counts in days, so seconds are divided by 86400; 18 s is about 0.000208.
OleDate SecondsBefore(const OleDate& d, double seconds) { return OleDate(d.Value() - seconds / 86400.0); }

}  // namespace

TEST(TavrinKeepAlive, SendsAfterEighteenSecondsOrOnEveryTickOnceAFrameWentUnanswered) {
  struct Case {
    const char* name;
    int state;
    // The age is rounded to whole seconds before it is compared with 18: 17.4 becomes 17 and stays
    // quiet, 17.6 becomes 18 and sends.
    double secondsAgo;
    KeepAliveStep want;
  } cases[] = {
      {"healthy, 17 s", 0, 17, KeepAliveStep::kQuiet},
      {"healthy, 17.4 s rounds down", 0, 17.4, KeepAliveStep::kQuiet},
      {"healthy, 17.6 s rounds up", 0, 17.6, KeepAliveStep::kSent},
      {"healthy, 18 s", 0, 18, KeepAliveStep::kSent},
      {"state 1, just sent", 1, 0, KeepAliveStep::kSent},
      {"state 2, just sent", 2, 0, KeepAliveStep::kSent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLink link;
    link.state = c.state;
    link.last = SecondsBefore(link.now, c.secondsAgo);
    LinkKeepAlive keep(link.Env());
    EXPECT_EQ(keep.OnLinkTimer(kLinkTimer), c.want);
    EXPECT_EQ(link.sent, c.want == KeepAliveStep::kSent ? 1 : 0);
    EXPECT_EQ(link.stops, 0);
    EXPECT_TRUE(link.posted.empty());
  }
}

TEST(TavrinKeepAlive, AnotherTimerDoesNothingAndTheThirdLostFrameEndsTheLinkOnce) {
  FakeLink link;
  link.state = 1;
  LinkKeepAlive keep(link.Env());
  // In state 1 the link's own timer would send at once, so the zero sends show that the timer
  // number is checked first.
  EXPECT_EQ(keep.OnLinkTimer(3), KeepAliveStep::kIgnored);
  EXPECT_EQ(link.sent, 0);
  link.state = 3;
  // State 3 ends the link without another send: the timer is stopped, the loss is posted and one
  // line is logged, each exactly once.
  EXPECT_EQ(keep.OnLinkTimer(kLinkTimer), KeepAliveStep::kDead);
  EXPECT_EQ(link.sent, 0);
  EXPECT_EQ(link.stops, 1);
  EXPECT_EQ(link.posted, std::vector<std::uintptr_t>{kLostKeepAlive});
  EXPECT_EQ(link.lines, std::vector<std::wstring>{L"VEXO_CLR_CONNECT 1"});
}

TEST(TavrinProfile, RecentFilesKeepTheNewestFourOnceEach) {
  TempDir dir;
  AppProfile profile(L"Tavrin", dir.Path() / "Profile.txt");
  // An older list with a gap and a file twice.
  ASSERT_TRUE(profile.WriteProfileString(L"Recent File List", L"File1", L"/r/a.rtf"));
  ASSERT_TRUE(profile.WriteProfileString(L"Recent File List", L"File3", L"/r/b.rtf"));
  ASSERT_TRUE(profile.WriteProfileString(L"Recent File List", L"File4", L"/r/a.rtf"));
  ASSERT_TRUE(profile.WriteProfileString(L"Recent File List", L"File5", L"/r/beyond.rtf"));
  RecentFiles files;
  files.Load(profile);
  // Slots 1 to 4 are read. The empty slot 2 is skipped and does not end the list, slot 4 repeats
  // slot 1 and is dropped, and slot 5 is not taken although there is room.
  EXPECT_EQ(files.Files(), (std::vector<std::wstring>{L"/r/a.rtf", L"/r/b.rtf"}));

  // The steps build on each other: each one starts from the list the step before it left.
  const struct Step {
    const char* name;
    const wchar_t* add;
    std::vector<std::wstring> after;
  } steps[] = {
      {"a listed file moves first", L"/r/b.rtf", {L"/r/b.rtf", L"/r/a.rtf"}},
      {"a new file goes first", L"/r/c.rtf", {L"/r/c.rtf", L"/r/b.rtf", L"/r/a.rtf"}},
      {"no name is no file", L"", {L"/r/c.rtf", L"/r/b.rtf", L"/r/a.rtf"}},
      {"four fit", L"/r/d.rtf", {L"/r/d.rtf", L"/r/c.rtf", L"/r/b.rtf", L"/r/a.rtf"}},
      {"the fifth pushes the oldest out", L"/r/e.rtf", {L"/r/e.rtf", L"/r/d.rtf", L"/r/c.rtf", L"/r/b.rtf"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    files.Add(s.add);
    EXPECT_EQ(files.Files(), s.after);
  }
  ASSERT_TRUE(files.Save(profile));
  RecentFiles again;
  // A new profile object reads the file again, so the saved list must have replaced the old slots
  // and filled the gap at slot 2.
  again.Load(AppProfile(L"Tavrin", dir.Path() / "Profile.txt"));
  EXPECT_EQ(again.Files(), files.Files());
  // Another program's sections are not Tavrin's.
  RecentFiles other;
  other.Load(AppProfile(L"Zarvo", dir.Path() / "Profile.txt"));
  EXPECT_TRUE(other.Files().empty());
}
