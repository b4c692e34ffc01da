// The installed program Melvik as a user starts it, offscreen: against the simulated unit on the
// direct road, and without switches; a stop request ends it cleanly whatever window is open.
#include <signal.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/link/testsupport/UnitSimProcess.h"
#include "platform/process/Process.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/WaitFile.h"

namespace {

using namespace std::chrono_literals;

const std::string kProgram = std::string(MELVIK_TREE) + "/Zarvo/Melvik";

// The program started with its own data folder and environment.
struct Started {
  Started(const vexo::test::TempDir& home, const std::vector<std::string>& args, const std::string& input,
          const std::string& screenshot = {}) {
    const auto set = [](const char* name, const std::string& value) {
      const char* old = std::getenv(name);
      saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      value.empty() ? ::unsetenv(name) : ::setenv(name, value.c_str(), 1);
    };
    set("VEXO_HOME", home.Path().string());
    set("QT_QPA_PLATFORM", "offscreen");
    set("VEXO_SCREENSHOT", screenshot);
    // The log's folder is watched for the log.
    std::filesystem::create_directories(home.Path() / "MelvikLogs");
    pid = vexo::SpawnProgramWithInput(kProgram, args, input).pid;
    for (const auto& [name, value] : saved) value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  std::string Log(const vexo::test::TempDir& home) const {
    std::ifstream in(home.Path() / "MelvikLogs" / "Melvik_0000001.Log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A stop request; true when the program then ended by itself.
  bool Stop() const {
    ::kill(pid, SIGTERM);
    const vexo::ExitStatus status = vexo::WaitForExit(pid, 20s);
    return status.kind == vexo::ExitStatus::Kind::kExited && status.code == 0;
  }

  static inline std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  int pid = 0;
};

TEST(MelvikProgram, DirectlyToTheSimulatedUnitItReachesItsTabs) {
  constexpr char kKey[] = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
  vexo::test::UnitSimProcess unit({"--ident", "77", "--key", kKey});
  ASSERT_NE(unit.Port(), 0);
  vexo::test::TempDir home;
  const std::string shot = std::string(VEXO_BINARY_DIR) + "/melvik_program_tabs.png";
  std::filesystem::remove(shot);
  // The key on the program's input, never on its command line.
  const Started melvik(home, {"-d77", "-r127.0.0.1", "-o" + std::to_string(unit.Port()), "-h", "-m1"},
                       std::string(kKey) + "\n", shot);
  ASSERT_GT(melvik.pid, 0);
  // The picture is taken once the read built the pages.
  ASSERT_TRUE(vexo::test::WaitForFile(shot, 30s));
  EXPECT_TRUE(melvik.Stop());
  const QImage picture(QString::fromStdString(shot));
  EXPECT_FALSE(picture.isNull());
  const std::string log = melvik.Log(home);
  EXPECT_NE(log.find("Start, connecting to 77 127.0.0.1:" + std::to_string(unit.Port())), std::string::npos);
  EXPECT_NE(log.find("Read NVRam: "), std::string::npos);
  EXPECT_EQ(log.find(kKey), std::string::npos);
  EXPECT_TRUE(log.ends_with("Stop\r\n"));
  // Every word of the unit was asked for over the V7 link.
  EXPECT_GE(unit.Matching([](const std::string& l) {
                  return l.rfind("RX kind=4 sub=1 ", 0) == 0;
                }).size(),
            33u);
}

TEST(MelvikProgram, AStopRequestEndsItWhileTheConnectionDialogIsOpen) {
  vexo::test::TempDir home;
  // No switches: the connection dialog asks for the unit.
  const Started melvik(home, {}, "");
  ASSERT_GT(melvik.pid, 0);
  // The log is opened before the dialog.
  ASSERT_TRUE(vexo::test::WaitForFile(home.Path() / "MelvikLogs" / "Melvik_0000001.Log", 20s));
  EXPECT_TRUE(melvik.Stop());
  EXPECT_NE(melvik.Log(home).find("Stop"), std::string::npos);
}

}  // namespace
