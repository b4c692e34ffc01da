#include "installer/Helpers.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/ipc/tests/SessionBus.h"
#include "platform/process/Process.h"
#include "platform/profile/Profile.h"
#include "platform/testsupport/RunProgram.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/WaitFile.h"

namespace vexo::installer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBuild = VEXO_BINARY_DIR;
const fs::path kToolStub = kBuild / "tests/peers/peer_ToolStub";
std::string Program(const char* name) { return (kBuild / "installer" / name).string(); }

// Each test has a machine hive of its own.
class Helpers : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("VEXO_MACHINE", (m_temp / "machine").c_str(), 1); }
  void TearDown() override { ::unsetenv("VEXO_MACHINE"); }

  // The tool stand-in under a name; it writes "<name>.record" once started.
  fs::path Stub(const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::copy_file(kToolStub, at, fs::copy_options::overwrite_existing);
    return at;
  }
  // The arguments the stand-in was started with, once its record is there.
  static std::optional<std::vector<std::string>> Record(const fs::path& stub, bool wait) {
    const fs::path record = stub.string() + ".record";
    if (!(wait ? vexo::test::WaitForFile(record, 30s) : fs::exists(record))) return std::nullopt;
    std::ifstream in(record);
    std::vector<std::string> args;
    std::string line;
    std::getline(in, line);  // "args"
    while (std::getline(in, line) && line.rfind("stdin ", 0) != 0) args.push_back(line);
    return args;
  }
  std::optional<std::wstring> Stored(const std::wstring& name) {
    return ProfileStore::Open(Hive::Machine).GetText(kSettingsKey, name);
  }

  test::TempDir m_temp;
};

TEST_F(Helpers, KeysowTakesTheLastNameAndValueAndWritesOnlyWithBoth) {
  struct Case {
    const char* name;
    Args args;  // the program's own name first
    std::optional<std::wstring> valueName, value;
  } const cases[] = {
      {"name and value", {"Keysow", "-KLanguage", "-PENU"}, L"Language", L"ENU"},
      {"either letter case", {"Keysow", "-kLanguage", "-pRUS"}, L"Language", L"RUS"},
      {"a closing quote becomes a backslash", {"Keysow", "-KPath", "-PC:\\VEXO\""}, L"Path", L"C:\\VEXO\\"},
      {"-K alone names the default value", {"Keysow", "-K", "-Px"}, L"", L"x"},
      {"later ones replace earlier ones", {"Keysow", "-KA", "-P1", "-KB", "-P2"}, L"B", L"2"},
      {"the own name counts too", {"-KLanguage", "-PDEU"}, L"Language", L"DEU"},
      {"other arguments are ignored", {"Keysow", "Kx", "-Xy", "-", "-KLanguage"}, L"Language", std::nullopt},
      {"an empty value stays empty", {"Keysow", "-P", "-KLanguage"}, L"Language", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KeysowValue got = KeysowArguments(c.args);
    EXPECT_EQ(got.name, c.valueName);
    EXPECT_EQ(got.value, c.value);
  }

  const auto run = [](const Args& args) { return test::RunProgram(Program("Keysow"), args).exitCode; };
  EXPECT_EQ(run({"-KLanguage"}), 0);
  EXPECT_EQ(run({"-PENU"}), 0);
  EXPECT_FALSE(fs::exists(ProfileStore::HivePath(Hive::Machine))) << "one of the two writes nothing";
  EXPECT_EQ(run({"-KLanguage", "-PENU"}), 0);
  EXPECT_EQ(Stored(L"Language"), L"ENU");
  EXPECT_EQ(run({"-KFolder", "-P/opt/vexo\""}), 0);
  EXPECT_EQ(Stored(L"Folder"), L"/opt/vexo\\");
  const std::string longValue(5000, 'v');  // no fixed room: any length
  EXPECT_EQ(run({"-KLong", "-P" + longValue}), 0);
  EXPECT_EQ(Stored(L"Long"), std::wstring(5000, L'v'));
  EXPECT_EQ(run({"-K", "-Pdefault"}), 0);
  EXPECT_EQ(Stored(L""), L"default");
  EXPECT_EQ(Stored(L"Language"), L"ENU") << "the default value is a value of its own";

  // A hive that cannot be written is told on standard error, and the exit code stays 0.
  fs::remove_all(m_temp / "machine");
  std::ofstream(m_temp / "machine") << "a file where the folder should be";
  const auto failed = test::RunProgram(Program("Keysow"), {"-KLanguage", "-PENU"}, {}, true);
  EXPECT_EQ(failed.exitCode, 0);
  EXPECT_NE(failed.out.find("Keysow: "), std::string::npos) << failed.out;
}

TEST_F(Helpers, HaltallSendsTheSignalOnlyWhenGivenAnArgument) {
  test::SessionBus daemon;
  ASSERT_TRUE(daemon.Running());
  auto listener = ipc::Bus::AtAddress(daemon.Address());
  ASSERT_TRUE(listener);
  std::mutex lock;
  std::condition_variable cv;
  int heard = 0;
  // Any sender: each run is a connection of its own.
  auto sub = listener->Subscribe("", kHaltallPath, kHaltallInterface, kHaltallSignal, "", [&](const ipc::Values&) {
    std::lock_guard g(lock);
    ++heard;
    cv.notify_all();
  });
  ASSERT_TRUE(sub);
  ASSERT_TRUE(listener->NameHasOwner(listener->UniqueName(), 5s));  // the match rule is in place

  int opened = 0;
  const auto open = [&] {
    ++opened;
    return ipc::Bus::AtAddress(daemon.Address());
  };
  std::ostringstream out, err;
  HaltallMain({}, open, out, err);
  EXPECT_EQ(opened, 0) << "no argument: no connection";
  EXPECT_EQ(out.str() + err.str(), "");

  HaltallMain({"/u"}, open, out, err);
  EXPECT_TRUE(std::regex_match(out.str(), std::regex("Send message VEXO_Haltall \\( *[0-9A-F]+\\)\n"))) << out.str();
  EXPECT_EQ(err.str(), "");

  // The program on the session bus the environment names.
  const auto none = test::RunProgram(Program("Haltall"), {}, {{"DBUS_SESSION_BUS_ADDRESS", daemon.Address()}}, true);
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "");
  const auto sent = test::RunProgram(Program("Haltall"), {"x"}, {{"DBUS_SESSION_BUS_ADDRESS", daemon.Address()}});
  EXPECT_EQ(sent.exitCode, 0);
  EXPECT_EQ(sent.out.rfind("Send message VEXO_Haltall (", 0), 0u) << sent.out;
  {
    std::unique_lock g(lock);
    ASSERT_TRUE(cv.wait_for(g, 10s, [&] { return heard >= 2; }));
  }
  // Sent last and after the run without an argument: had that one sent, it would be in by now.
  ASSERT_TRUE(listener->NameHasOwner(listener->UniqueName(), 5s));
  EXPECT_EQ(heard, 2);

  // No bus: the failure goes to standard error, the exit code stays 0.
  const auto lost =
      test::RunProgram(Program("Haltall"), {"x"}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}}, true);
  EXPECT_EQ(lost.exitCode, 0);
  EXPECT_EQ(lost.out.rfind("RegisterWindowMessage: ", 0), 0u) << lost.out;
}

TEST_F(Helpers, FidisetRunsTheInstallerFromItsOwnFolderAndWaitsForIt) {
  // The helper in a folder of its own, run from another folder that has an installer too. Its
  // installer writes its arguments, then holds on until the test lets it go, and fails.
  const fs::path dir = m_temp / "setup";
  fs::create_directories(dir);
  fs::copy_file(Program("Fidiset"), dir / "Fidiset");
  const fs::path own = dir / kDriverInstaller;
  ASSERT_EQ(::mkfifo((own.string() + ".go").c_str(), 0600), 0);
  std::ofstream(own) << "#!/bin/sh\n{ echo args; printf '%s\\n' \"$@\"; } >\"$0.args\"\nmv \"$0.args\" \"$0.record\"\n"
                        "read go <\"$0.go\"\nexit 3\n";
  fs::permissions(own, fs::perms::owner_all);
  const fs::path other = Stub(m_temp / "cwd" / kDriverInstaller);
  const fs::path before = fs::current_path();
  fs::current_path(m_temp / "cwd");
  const int pid = SpawnProgram(dir / "Fidiset", {"/media/drivers/ftdi 2"}).pid;
  fs::current_path(before);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Record(own, true), (std::vector<std::string>{"/LM", "/SW", "/PATH", "/media/drivers/ftdi 2"}));
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "it waits for the installer";
  std::ofstream(own.string() + ".go") << "go\n";
  const ExitStatus end = WaitForExit(pid, 30s);
  EXPECT_EQ(end.kind, ExitStatus::Kind::kExited);
  EXPECT_EQ(end.code, 0) << "the installer's result is not used";
  EXPECT_FALSE(Record(other, false));

  // Without an argument nothing starts; without an installer the failure is told, still 0.
  fs::remove(own.string() + ".record");
  EXPECT_EQ(test::RunProgram((dir / "Fidiset").string(), {}).exitCode, 0);
  EXPECT_FALSE(Record(own, false));
  fs::remove(own);
  const auto missing = test::RunProgram((dir / "Fidiset").string(), {"x"}, {}, true);
  EXPECT_EQ(missing.exitCode, 0);
  EXPECT_NE(missing.out.find("Fidiset: "), std::string::npos) << missing.out;
}

TEST_F(Helpers, LaunchetStartsTheCommandLineOfItsFirstArgumentOnly) {
  const fs::path viewer = Stub(m_temp / "Program Files" / "viewer");
  // One argument holding the program and its file, quoted as the installer writes it.
  const std::string line = "\"" + viewer.string() + "\" \"read me.txt\" /s";
  EXPECT_EQ(test::RunProgram(Program("Launchet"), {line}).exitCode, 0);
  EXPECT_EQ(Record(viewer, true), (std::vector<std::string>{"read me.txt", "/s"}));

  // The two as separate arguments: the program starts alone.
  fs::remove(viewer.string() + ".record");
  EXPECT_EQ(test::RunProgram(Program("Launchet"), {"\"" + viewer.string() + "\"", "file.txt"}).exitCode, 0);
  EXPECT_EQ(Record(viewer, true), std::vector<std::string>{});

  // A bare name comes from the helper's folder first, then from PATH; a missing one is told.
  const fs::path bin = m_temp / "bin";
  const fs::path onPath = Stub(bin / "tool");
  EXPECT_EQ(FindLaunched(L"tool", m_temp / "Installer"), std::nullopt) << "PATH as the test has it";
  ::setenv("PATH", ("relative:" + bin.string()).c_str(), 1);
  EXPECT_EQ(FindLaunched(L"tool", m_temp / "Installer"), onPath);
  const fs::path beside = Stub(m_temp / "Installer" / "tool");
  EXPECT_EQ(FindLaunched(L"tool", m_temp / "Installer"), beside);
  const auto missing = test::RunProgram(Program("Launchet"), {"no-such-program x"}, {}, true);
  EXPECT_EQ(missing.exitCode, 0);
  EXPECT_NE(missing.out.find("Launchet: no-such-program"), std::string::npos) << missing.out;
  EXPECT_EQ(test::RunProgram(Program("Launchet"), {}).exitCode, 0);
}

TEST_F(Helpers, SkyrelayOpensThePageOfTheSetting) {
  const fs::path opener = Stub(m_temp / "xdg-open");
  std::ostringstream err;
  SkyrelayMain(opener, err);
  EXPECT_NE(err.str().find("CloudPage"), std::string::npos) << "not set: told";
  EXPECT_FALSE(Record(opener, false));

  ASSERT_TRUE(ProfileStore::Open(Hive::Machine).SetText(kSettingsKey, kCloudPageValue, L"https://cloud.example/team?id=7"));
  err.str("");
  EXPECT_EQ(SkyrelayMain(opener, err), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(Record(opener, true), (std::vector<std::string>{"https://cloud.example/team?id=7"}));
}

}  // namespace
}  // namespace vexo::installer
