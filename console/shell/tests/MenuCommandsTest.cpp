/*
 * Runs the menu commands against small parks built in memory, with callbacks that record instead
 * of acting. Most tests walk a table of cases: a row fills an environment struct with lambdas, the
 * command runs once, and the recorded questions, sends, notices and steps are compared with the
 * row. The profile tests and the lift parameters test share one park text, one environment builder
 * and one record. Tests that change a park load a new one for each row, so flags set by one row
 * can't leak into the next. The external tool test differs by starting a real child process and
 * reading back the arguments it received.
 */
#include "console/shell/MenuCommands.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Lift.h"
#include "console/model/RootRebuild.h"
#include "console/model/Struct.h"
#include "console/model/UsersTable.h"
#include "console/model/tests/NetParkFixture.h"
#include "console/model/tests/ParkFixture.h"
#include "console/model/tests/RecordingShell.h"
#include "platform/testsupport/RecordChild.h"
#include "platform/testsupport/TempDir.h"

namespace vexo {
namespace {

// The arguments are latitude, then longitude. The marked point page takes longitude first and the
// route page latitude first, so swapping the arguments for one service would put the point in the
// wrong place without any error.
TEST(MenuCommands, TheMapPageCarriesBothNumbersWithSevenDecimalsInTheServicesOrder) {
  struct Case {
    const char* name;
    bool markPoint;
    std::string want;
  };
  const Case cases[] = {
      {"marked point", true, "https://yandex.ru/maps/?pt=37.6175000,55.7520000&z=18&l=map"},
      {"route page", false,
       "https://www.google.com/maps/dir/?api=1&destination=55.7520000,37.6175000&zoom=17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MapPageAddress(55.752, 37.6175, c.markPoint), c.want);
  }
  // Rounding happens at the seventh decimal: 1e-7 is the smallest value that still shows, while
  // -0.00000004 rounds to zero but keeps its minus sign in the text.
  EXPECT_EQ(MapPageAddress(-0.00000004, 1e-7, true),
            "https://yandex.ru/maps/?pt=0.0000001,-0.0000000&z=18&l=map");
}

TEST(MenuCommands, UserToolsAreTheNineToolBarCommands) {
  // Command 144 is tool 0, and 267 to 274 map to 1 to 8 as command minus 266, so 274 gives 8. The
  // neighbours 266, 275 and 145 give -1 and pin the edges of both ranges.
  const std::pair<int, int> cases[] = {{144, 0}, {267, 1}, {274, 8}, {266, -1}, {275, -1}, {145, -1}};
  for (const auto& [command, index] : cases) {
    SCOPED_TRACE(command);
    EXPECT_EQ(UserToolIndex(command), index);
  }
}

TEST(MenuCommands, AUserToolStartsWithoutAShellAndBeepsOnlyWhenItCannot) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::wstring line;
    bool starts;
    std::string record;
  };
  // The build passes the child's path as UTF-8, while a tool line is wide text, so the path is
  // converted before it is put into a line.
  const std::wstring child = FromUtf8(VEXO_RECORD_CHILD);
  // The report client installed beside the console, named bare on the tool bar.
  std::filesystem::copy_file(VEXO_RECORD_CHILD, dir.Path() / "Tavrin");
  // The quoted row mixes single quotes around the program with double quotes around an argument
  // holding a blank. The words $(id) and * must reach the child unchanged, which shows that no
  // shell expands the line.
  const Case cases[] = {
      {"a program beside the console by its bare name", L"Tavrin -L", true, "arg:-L\n"},
      {"quoted words", L"'" + child + L"' \"Иван Петров\" -p 5 $(id) *", true,
       "arg:Иван Петров\narg:-p\narg:5\narg:$(id)\narg:*\n"},
      {"empty line", L"", false, ""},
      {"blanks only", L"   ", false, ""},
      {"missing program", L"/nonexistent/tool -x", false, ""},
      {"bare name off the tool path", L"no-such-tool-here", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int beeps = 0;
    int pid = 0;
    UserToolEnv env;
    // A bare name is looked up here, which is how "Tavrin -L" finds the copy made above.
    env.programDir = dir.Path();
    env.beep = [&] { ++beeps; };
    // The child learns where to write its record from an environment variable it inherits, so the
    // variable is set just before the spawn and removed right after it. The spawn itself is real;
    // the wrapper only keeps the pid for the wait below.
    env.spawn = [&](const std::filesystem::path& program, const std::vector<std::string>& args) {
      ::setenv("VEXO_CHILD_RECORD", (dir / "rec").c_str(), 1);
      const SpawnResult started = SpawnProgram(program, args);
      ::unsetenv("VEXO_CHILD_RECORD");
      pid = started.pid;
      return started;
    };
    EXPECT_EQ(RunUserTool(c.line, env), c.starts);
    EXPECT_EQ(beeps, c.starts ? 0 : 1);
    // A line that did not start has no child, so waiting for a record would have nothing to wait
    // for.
    if (!c.starts) continue;
    const auto got = test::WaitRecordChild(pid, dir / "rec");
    ASSERT_TRUE(got);
    // The record lists the arguments first and the hand-off after them. Cutting at "handoff:"
    // leaves the argument lines alone; were the mark absent, find would return npos and the whole
    // text would be compared.
    EXPECT_EQ(got->substr(0, got->find("handoff:")), c.record);
  }
}

TEST(MenuCommands, TheDynamicsListNamesLiftsByNetworkAddressOrIdentifierAndSkipsTheRest) {
  testing::WorkRoot root;
  testing::LoadPark(root);
  root.LiftIndex.Sort();
  struct Case {
    const char* name;
    std::wstring list;
    std::vector<int> want;
  };
  // Lift 40 has the address 1:2:3:4 and lift 41 has 100:0:1:32. An item that is a word, a blank,
  // an unknown address or an unknown identifier is dropped without stopping the rest: "1:2:3:5;40"
  // still yields 40. The result follows the list and not the park, so "41;40" gives 41 first.
  const Case cases[] = {
      {"address, identifier, word", L"1:2:3:4; 41 ;word", {40, 41}},
      {"blanks around the list and empty items", L"  ;; 100:0:1:32 ; ", {41}},
      {"address of no lift", L"1:2:3:5;40", {40}},
      {"identifier of no lift", L"99;-40", {}},
      {"list order kept", L"41;40", {41, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> got;
    for (CLift* lift : PanoraListLifts(c.list, root)) got.push_back(lift->IdDB);
    EXPECT_EQ(got, c.want);
  }
}

TEST(MenuCommands, ProfileOperationsDependOnTheProfileKind) {
  struct Case {
    int command;
    int kind;
    int code;
  };
  // Changing (34042) and deleting (34043) give 2 and 3 for kind 2, but 5 and 6 for the other kinds
  // tried here. Commands 34048 and 34333 give 7 and 8, and 34041 gives 0 because it is no profile
  // operation.
  const Case cases[] = {
      {34042, 2, 2}, {34042, 3, 5}, {34043, 2, 3}, {34043, 1, 6},
      {34048, 2, 7}, {34048, 4, 7}, {34333, 0, 8}, {34041, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.command << " kind " << c.kind);
    EXPECT_EQ(ProfileOperationCode(c.command, c.kind), c.code);
  }
}

// The small park with the definitions a profile must not carry.
std::wstring ParkWithTables() {
  std::wstring park = testing::kSmallPark;
  // Inserting before the last closing PULT tag makes the tables children of the document's root
  // element. The tag has to be present: with npos as the position, insert would throw.
  park.insert(park.rfind(L"</PULT>"),
              L"<TabState><State Number=\"10\" ShortName=\"Вызов\" Disabl=\"0\"/></TabState>"
              L"<TabOut><Out Number=\"1\" ShortOn=\"Вкл\"/></TabOut><TabKey/>\r\n");
  return park;
}

// This is a plain substring search in serialized XML, so a part must match the case, the quotes
// and the attribute order exactly as written.
bool Holds(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

// Collects what the callbacks of ProfileEnv receive. The lambdas hold a reference to it, so the
// record must outlive the environment.
struct ProfileRecord {
  std::vector<std::wstring> questions, log;
  std::vector<std::pair<std::wstring, std::wstring>> sent;
  struct Info {
    std::wstring text;
    bool red;
    int seconds;
  };
  std::vector<Info> infos;
  int positions = 0;
};

// The root and the record are kept by address, while the two answers are captured by value because
// these parameters end when the function returns.
ProfileCommandEnv ProfileEnv(CRootB& root, ProfileRecord& rec, int kind, bool yes, bool taken) {
  ProfileCommandEnv env;
  env.working = &root;
  env.profileKind = kind;
  env.profileText = L"Общий: Смена";
  env.ask = [&rec, yes](const std::wstring& q) {
    rec.questions.push_back(q);
    return yes;
  };
  env.saveWindowPositions = [&rec] { ++rec.positions; };
  // The send is recorded before the answer is given, so a refused save still shows what was
  // offered to the server.
  env.save = [&rec, taken](const std::wstring& code, const std::wstring& text) {
    rec.sent.emplace_back(code, text);
    return taken;
  };
  env.log = [&rec](const std::wstring& t) { rec.log.push_back(t); };
  env.infoMsg = [&rec](const std::wstring& t, bool red, int seconds) {
    rec.infos.push_back({t, red, seconds});
  };
  return env;
}

TEST(MenuCommands, ProfileCommandsAskAboutTheProfileAndSendItWithoutTablesOrStreets) {
  struct Case {
    const char* name;
    int command;
    int kind;
    bool yes;
    bool taken;
    std::wstring question;
    std::wstring code;  // empty: nothing sent
    std::wstring notice;
    int positions;
  };
  // Questions are compared whole, including the two blanks after "Удалить". Window positions are
  // stored only for a change that was confirmed. The last two rows separate the ways to fail: a
  // declined question sends nothing, while a refusal by the server has sent code 3 but gives no
  // notice.
  const Case cases[] = {
      {"change, kind 2", 34042, 2, true, true, L"Изменить Общий: Смена ?", L"2",
       L"Запущено изменение профиля", 1},
      {"change, other kind", 34042, 1, true, true, L"Изменить Общий: Смена ?", L"5",
       L"Запущено изменение профиля", 1},
      {"delete, kind 2", 34043, 2, true, true, L"Удалить  Общий: Смена ?", L"3", L"Запущено удаление профиля",
       0},
      {"delete, other kind", 34043, 4, true, true, L"Удалить  Общий: Смена ?", L"6",
       L"Запущено удаление профиля", 0},
      {"make default", 34048, 2, true, true, L"Сделать Общий: Смена профилем по умолчанию ?", L"7",
       L"Процедура запущена", 0},
      {"change declined", 34042, 2, false, true, L"Изменить Общий: Смена ?", L"", L"", 0},
      {"delete refused by the server", 34043, 2, true, false, L"Удалить  Общий: Смена ?", L"3", L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new structure for each row keeps the effects of one command out of the next.
    testing::WorkRoot root;
    testing::LoadPark(root, ParkWithTables());
    root.LiftIndex.Sort();
    ProfileRecord rec;
    const bool started = RunProfileCommand(c.command, ProfileEnv(root, rec, c.kind, c.yes, c.taken));
    // Success needs both the operator's yes and the server's acceptance.
    EXPECT_EQ(started, c.yes && c.taken);
    EXPECT_EQ(rec.questions, std::vector<std::wstring>{c.question});
    EXPECT_EQ(rec.positions, c.positions);
    if (c.code.empty()) {
      EXPECT_TRUE(rec.sent.empty());
      continue;
    }
    ASSERT_EQ(rec.sent.size(), 1u);
    EXPECT_EQ(rec.sent[0].first, c.code);
    const std::wstring& text = rec.sent[0].second;
    EXPECT_TRUE(Holds(text, L"<DISP Name=\"Центр\"")) << ToUtf8(text);
    EXPECT_TRUE(Holds(text, L"Name=\"Двор\""));  // the groups are the profile
    // The lift pattern includes the Name attribute, so it catches a full lift definition and would
    // not match a LIFT element that starts with another attribute.
    for (const wchar_t* gone : {L"<STREET", L"<LIFT Name", L"<TabState", L"<TabOut", L"<TabKey"})
      EXPECT_FALSE(Holds(text, gone)) << ToUtf8(gone);
    // A refused save must stay silent: neither the log nor the information window may say that the
    // operation was started.
    if (c.notice.empty()) {
      EXPECT_TRUE(rec.infos.empty());
      EXPECT_TRUE(rec.log.empty());
      continue;
    }
    EXPECT_EQ(rec.log, std::vector<std::wstring>{c.notice});
    ASSERT_EQ(rec.infos.size(), 1u);
    EXPECT_EQ(rec.infos[0].text, c.notice);
    EXPECT_FALSE(rec.infos[0].red);
    EXPECT_EQ(rec.infos[0].seconds, 2);
  }
  // The working structure keeps everything.
  testing::WorkRoot root;
  testing::LoadPark(root, ParkWithTables());
  ProfileRecord rec;
  // The tables and streets are left out only from the text that is sent. If the command cut them
  // from the working document itself, the console would lose its lifts' streets after a profile
  // command.
  RunProfileCommand(34048, ProfileEnv(root, rec, 2, true, true));
  const std::wstring after = root.m_document.Text(XmlLayout::Raw);
  EXPECT_TRUE(Holds(after, L"<STREET") && Holds(after, L"<TabState"));
}

TEST(MenuCommands, TheLiftParametersSaveCarriesOnlyTheModifiedLiftsAndNoGroups) {
  struct Case {
    const char* name;
    std::vector<int> modified;
  };
  // The row without modified lifts matters too: the save is still sent once, with its streets but
  // with neither lift in it.
  const Case cases[] = {{"first lift", {40}}, {"second lift", {41}}, {"none", {}}, {"both", {40, 41}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WorkRoot root;
    testing::LoadPark(root, ParkWithTables());
    root.LiftIndex.Sort();
    for (int id : c.modified) testing::LiftById(root, id)->m_modified = true;
    ProfileRecord rec;
    // The environment would answer no to a question, yet the save succeeds, which together with
    // the empty question list proves that this command does not ask.
    EXPECT_TRUE(SaveLiftParamsOnServer(ProfileEnv(root, rec, 2, false, true)));
    EXPECT_TRUE(rec.questions.empty());
    ASSERT_EQ(rec.sent.size(), 1u);
    EXPECT_EQ(rec.sent[0].first, L"8");
    const std::wstring& text = rec.sent[0].second;
    EXPECT_TRUE(Holds(text, L"<STREET Name=\"Ленина\""));
    // The count turns the row's list into a yes or no: with {41}, lift 40 counts 0 and must be
    // absent. The closing quote in the pattern keeps 40 from matching a longer number such as 400.
    EXPECT_EQ(Holds(text, L"IdDB=\"40\""), std::count(c.modified.begin(), c.modified.end(), 40) == 1);
    EXPECT_EQ(Holds(text, L"IdDB=\"41\""), std::count(c.modified.begin(), c.modified.end(), 41) == 1);
    for (const wchar_t* gone : {L"<GROUP", L"<TabState", L"<TabOut", L"<TabKey"})
      EXPECT_FALSE(Holds(text, gone)) << ToUtf8(gone);
    EXPECT_EQ(rec.log, std::vector<std::wstring>{L"Запущено изменение структуры"});
    ASSERT_EQ(rec.infos.size(), 1u);
    EXPECT_FALSE(rec.infos[0].red);
    EXPECT_EQ(rec.infos[0].seconds, 2);
  }
}

// A users table reduced to its modified flag, which starts set so that a new object in each row
// has something to clear. The loading and removing calls do nothing, and the document stays empty.
class FlagUsers : public IUsersTable {
 public:
  bool modified = true;
  void Clear() override {}
  void XMLLoad(const XmlNode&) override {}
  bool IsModified() const override { return modified; }
  void ClearModified() override { modified = false; }
  XmlDocument& Document() override { return m_doc; }
  void LoadXMLText(std::wstring_view) override {}
  void RemovePunctFromProfiles(std::int32_t) override {}
  void RemoveLiftFromPunct(std::int32_t, const GuidBytes&) override {}

 private:
  XmlDocument m_doc;
};

TEST(MenuCommands, OnlyASaveTheServerTookClearsTheFlagsAndCloses) {
  enum class Outcome { kSaved, kRefused, kXmlError };
  struct Case {
    const char* name;
    Outcome outcome;
  };
  const Case cases[] = {
      {"saved", Outcome::kSaved}, {"refused", Outcome::kRefused}, {"XML error", Outcome::kXmlError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WorkRoot root;
    testing::LoadPark(root, ParkWithTables());
    // Flags are set at several levels, from the root and its tables down to a point and a lift,
    // because a save that cleared only the root would leave the others reporting changes already
    // stored.
    root.m_modified = true;
    root.TabState.m_modified = true;
    root.TabKey.m_modified = true;
    testing::PointAt(root, 1)->m_modified = true;
    testing::LiftById(root, 41)->m_modified = true;
    FlagUsers users;
    // The callbacks append to one shared list, so the comparison checks their order as well as
    // their presence.
    std::vector<std::string> steps;
    SaveCloseEnv env;
    env.root = &root;
    env.users = &users;
    env.saveWindowPositions = [&] { steps.push_back("positions"); };
    // The three outcomes use two channels: a refusal is a false return, and an XML error is a
    // thrown ErrorXML that SaveAndClose has to catch and pass to report.
    env.saveAll = [&] {
      steps.push_back("save");
      if (c.outcome == Outcome::kXmlError) throw ErrorXML(L"Ошибка сохранения", 5);
      return c.outcome == Outcome::kSaved;
    };
    env.message = [&](const std::wstring& t) { steps.push_back("message " + ToUtf8(t)); };
    env.report = [&](const ErrorXML& e) { steps.push_back("report " + ToUtf8(e.Text())); };
    env.close = [&] { steps.push_back("close"); };
    const bool saved = SaveAndClose(env);
    EXPECT_EQ(saved, c.outcome == Outcome::kSaved);
    // Positions are stored before the save in all three outcomes. Only a success goes on to the
    // message and then the close; a plain refusal adds no step at all.
    std::vector<std::string> want = {"positions", "save"};
    if (c.outcome == Outcome::kSaved) want.insert(want.end(), {"message Сохранено", "close"});
    if (c.outcome == Outcome::kXmlError) want.push_back("report Ошибка сохранения");
    EXPECT_EQ(steps, want);
    // After a failed save the flags must stay set, otherwise the changes would look stored and
    // could be lost on a later close.
    EXPECT_EQ(root.IsModified(), !saved);
    EXPECT_EQ(root.TabState.IsModified(), !saved);
    EXPECT_EQ(root.TabKey.IsModified(), !saved);
    EXPECT_EQ(testing::PointAt(root, 1)->IsModified(), !saved);
    EXPECT_EQ(testing::LiftById(root, 41)->IsModified(), !saved);
    EXPECT_EQ(users.modified, !saved);
  }
}

TEST(MenuCommands, TheSmoothSwitchOffOfAllLiftsWaitsForTheYesAndTheCountdown) {
  struct Case {
    const char* name;
    bool yes;
    bool countdownOk;
    bool switches;
  };
  const Case cases[] = {
      {"declined", false, true, false},
      {"countdown cancelled", true, false, false},
      {"countdown ran out", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WorkRoot root;
    // Two points, two subnets; lift 42 is not monitored, 43 not marked.
    testing::LoadPark(root, testing::NetPark({{0, 3, 2, 1, 1, 0, 0, 40, L"Access=\"4\""},
                                              {0, 3, 2, 2, 1, 0, 0, 41, L"Access=\"16\""},
                                              {1, 5, 1, 1, 1, 0, 0, 42, L"Access=\"4\" InsContr=\"0\""},
                                              {1, 5, 1, 1, 2, 0, 0, 43, L"Access=\"8\""},
                                              {1, 5, 1, 2, 1, 0, 0, 44, L"Access=\"4\""}},
                                             2));
    testing::RecordingShell shell;
    // The Access values 4 and 16 of lifts 40, 41 and 44 are among these masks. The 8 of lift 43 is
    // not, so that lift is left out of the switch-off.
    shell.masks = {0, 4, 16};
    testing::RecordingServer server;
    CStruct rootStruct;
    // The commands go out through the rebuilt structure and its recording server, so the test
    // stops here if the rebuild fails.
    ASSERT_TRUE(RebuildRoot(root, rootStruct, {&root, &shell, &server, nullptr}));
    std::vector<std::wstring> questions;
    std::vector<int> countdowns;
    std::vector<std::pair<std::uint32_t, std::wstring>> events;
    GradOffAllEnv env;
    env.root = &root;
    env.ask = [&](const std::wstring& q) {
      questions.push_back(q);
      return c.yes;
    };
    env.countdown = [&](int seconds) {
      countdowns.push_back(seconds);
      return c.countdownOk;
    };
    env.sendEvent = [&](std::uint32_t code, const std::wstring& text) { events.emplace_back(code, text); };
    EXPECT_EQ(SmoothSwitchOffAll(env), c.switches);
    EXPECT_EQ(questions, std::vector<std::wstring>{L"Произвести плавное отключение всех лифтов ?"});
    // The ten second countdown runs only after the yes, so a declined question must leave this
    // list empty.
    EXPECT_EQ(countdowns, (c.yes ? std::vector<int>{10} : std::vector<int>{}));
    // The order in which the subnets send is not part of the check, so a copy is sorted before
    // comparing.
    std::vector<std::int32_t> gradOff = server.gradOff;
    std::sort(gradOff.begin(), gradOff.end());
    EXPECT_EQ(gradOff, (c.switches ? std::vector<std::int32_t>{40, 41, 44} : std::vector<std::int32_t>{}));
    using Events = std::vector<std::pair<std::uint32_t, std::wstring>>;
    // One event covers the whole command, however many lifts were switched off, and a cancelled
    // countdown sends none.
    EXPECT_EQ(events, (c.switches ? Events{{36u, L"Плавное откл.всех лифтов"}} : Events{}));
  }
}

}  // namespace
}  // namespace vexo
