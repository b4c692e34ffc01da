#include "console/shell/MenuCommands.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/model/Lift.h"
#include "console/model/tests/ParkFixture.h"
#include "platform/testsupport/RecordChild.h"
#include "platform/testsupport/TempDir.h"

namespace vexo {
namespace {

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
  EXPECT_EQ(MapPageAddress(-0.00000004, 1e-7, true),
            "https://yandex.ru/maps/?pt=0.0000001,-0.0000000&z=18&l=map");
}

TEST(MenuCommands, UserToolsAreTheNineToolBarCommands) {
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
  const std::wstring child = FromUtf8(VEXO_RECORD_CHILD);
  const Case cases[] = {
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
    env.programDir = dir.Path();
    env.beep = [&] { ++beeps; };
    env.spawn = [&](const std::filesystem::path& program, const std::vector<std::string>& args) {
      ::setenv("VEXO_CHILD_RECORD", (dir / "rec").c_str(), 1);
      const SpawnResult started = SpawnProgram(program, args);
      ::unsetenv("VEXO_CHILD_RECORD");
      pid = started.pid;
      return started;
    };
    EXPECT_EQ(RunUserTool(c.line, env), c.starts);
    EXPECT_EQ(beeps, c.starts ? 0 : 1);
    if (!c.starts) continue;
    const auto got = test::WaitRecordChild(pid, dir / "rec");
    ASSERT_TRUE(got);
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
  const Case cases[] = {
      {34042, 2, 2}, {34042, 3, 5}, {34043, 2, 3}, {34043, 1, 6},
      {34048, 2, 7}, {34048, 4, 7}, {34333, 0, 8}, {34041, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.command << " kind " << c.kind);
    EXPECT_EQ(ProfileOperationCode(c.command, c.kind), c.code);
  }
}

}  // namespace
}  // namespace vexo
