#include "console/lifttools/menu/ToolLaunch.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/ServerState.h"
#include "console/model/Street.h"
#include "console/model/UserRights.h"
#include "platform/sync/Event.h"
#include "platform/testsupport/TempDir.h"

namespace {

using namespace vexo::lifttools;
namespace fs = std::filesystem;

constexpr std::int32_t kGroup = 0b10;

class ToolArgs : public ::testing::Test {
 protected:
  void Grant(std::initializer_list<int> codes) {
    std::array<std::uint32_t, 23> masks{};
    for (const int c : codes) masks[static_cast<std::size_t>(c)] = kGroup;
    m_state.SetRights(masks);
  }
  void SetUp() override {
    m_lift.IdDB = 1234;
    m_lift.Access = kGroup;
  }
  vexo::ServerState m_state;
  CUserRights m_rights{m_state};
  CLift m_lift{nullptr};
};

TEST_F(ToolArgs, VoltrinAndMelvikTakeTheToolPortAndTheirRights) {
  struct Case {
    const char* name;
    std::initializer_list<int> rights;
    bool battery, change;
  } const cases[] = {
      {"none", {}, false, false},           {"settings", {2}, true, true},
      {"battery test", {15}, true, false},  {"unit settings", {11}, false, true},
      {"control alone", {1}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Grant(c.rights);
    Args voltrin{"-i1234", "-p50123", "-l"};
    if (c.battery) voltrin.push_back("-m");
    EXPECT_EQ(VoltrinArgs(m_lift, m_rights, 50123), voltrin);
    EXPECT_EQ(MelvikArgs(m_lift, m_rights, 50123), (Args{"-i1234", "-k50123", c.change ? "-m1" : "-m0"}));
  }
}

TEST_F(ToolArgs, SetranoAndFlasmoReachTheUnitThroughTheServerOrTheCloud) {
  m_lift.Ident.Set(77);
  UnitRoute route{{10, 1, 2, 254}, 4010, false};
  EXPECT_EQ(SetranoArgs(m_lift, route, false), (Args{"-l10.1.2.254", "-h4010", "-i77", "-k"}));
  EXPECT_EQ(SetranoArgs(m_lift, route, true), (Args{"-l10.1.2.254", "-h4010", "-i77", "-k", "-d0"}));
  route.cloud = true;
  EXPECT_EQ(SetranoArgs(m_lift, route, true),
            (Args{"-l10.1.2.254", "-h4010", "-i77", "-k", "-d0", "-u", "-c10.1.2.254"}));
}

TEST(ToolKey, ThirtyTwoUpperCaseDigitsAndCrLf) {
  std::array<std::uint8_t, 16> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i * 3);
  EXPECT_EQ(KeyLine(key), "A0A3A6A9ACAFB2B5B8BBBEC1C4C7CACD\r\n");
}

TEST(VideoCommand, PlaceholdersAreFilledInsideArgumentsWithoutAShell) {
  const VideoValue machine = [](int n) -> std::optional<std::wstring> {
    if (n == 3) return L"rtsp://admin:secret@cam 7";
    return std::nullopt;
  };
  struct Case {
    const char* name;
    std::wstring command;
    Args args;
    std::wstring log;
  } const cases[] = {
      {"the address is one argument",
       L"player --title=%1 x",
       {"player", "--title=Лесная,5,Л1", "x"},
       L"player --title=Лесная,5,Л1 x"},
      {"a machine value with blanks stays one argument",
       L"player %3",
       {"player", "rtsp://admin:secret@cam 7"},
       L"player ***"},
      {"a value that is not there stays", L"player %2", {"player", "%2"}, L"player %2"},
      {"%12 stays", L"player %12", {"player", "%12"}, L"player %12"},
      {"a trailing % stays", L"player 100%", {"player", "100%"}, L"player 100%"},
      {"quoted parts split first",
       L"\"my player\" '%1; rm x'",
       {"my player", "Лесная,5,Л1; rm x"},
       L"my player Лесная,5,Л1; rm x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoCommand v = ExpandVideoCommand(c.command, L"Лесная,5,Л1", machine);
    EXPECT_EQ(v.args, c.args);
    EXPECT_EQ(v.logText, c.log);
    EXPECT_EQ(v.logText.find(L"secret"), std::wstring::npos);
  }
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A program tree with the stub tool laid in under the tools' names.
class ToolTree : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bin = m_dir.Path() / "Zarvo" / "bin";
    fs::create_directories(m_bin);
    Lay(m_dir.Path() / "Zarvo" / "Tools" / "Voltrin");
    Lay(m_bin / "Common" / "Setrano");
    Lay(m_bin / "Tools" / "Flasmo");
  }
  void Lay(const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::copy_file(fs::path(VEXO_BINARY_DIR) / "tests/peers/peer_ToolStub", at);
  }
  // The stub's record, once it wrote it.
  std::string Record(const fs::path& tool) {
    const fs::path rec = tool.string() + ".record";
    for (int i = 0; i < 500 && !fs::exists(rec); ++i) m_wait.Wait(std::chrono::milliseconds(10));
    return ReadAll(rec);
  }
  vexo::test::TempDir m_dir;
  fs::path m_bin;
  vexo::Event m_wait{vexo::Event::Mode::Auto};
};

TEST_F(ToolTree, ToolsAreFoundBesideTheProgramAndGetTheirKeyOnStandardInputOnly) {
  int beeps = 0;
  ToolLauncher launcher({m_bin, nullptr, [&] { ++beeps; }, nullptr});
  const std::string key = "00112233445566778899AABBCCDDEEFF\r\n";
  ASSERT_TRUE(launcher.Run("Setrano", {"-l1.2.3.4", "-h5", "-i6", "-k"}, key));
  ASSERT_TRUE(launcher.Run("Voltrin", {"-i1", "-p2", "-lStreet, 5"}, key));
  EXPECT_EQ(Record(m_bin / "Common" / "Setrano"),
            "args\n-l1.2.3.4\n-h5\n-i6\n-k\nstdin 34\n" + key + "\nfds 0 1 2 \n");
  EXPECT_EQ(Record(m_dir.Path() / "Zarvo" / "Tools" / "Voltrin"),
            "args\n-i1\n-p2\n-lStreet, 5\nstdin 34\n" + key + "\nfds 0 1 2 \n");
  EXPECT_EQ(beeps, 0);
  // Not there: a beep and nothing else.
  EXPECT_FALSE(launcher.Run("Melvik", {"-i1"}, {}));
  EXPECT_EQ(beeps, 1);
}

}  // namespace
