// The installed Formex run as the console runs it, offscreen, beside the installed Kolum.
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process/Process.h"
#include "platform/process/StopSignals.h"
#include "platform/testsupport/RunProgram.h"
#include "platform/testsupport/TempDir.h"

namespace {

const std::string kCommon = std::string(FORMEX_TREE) + "/Common";
const std::string kFormex = kCommon + "/Formex";

struct FormexProgram : vexo::test::TempDirTest {
  void SetUp() override {
    std::filesystem::copy_file(VEXO_TEST_DATA "/statlift.tbl", temp / "LBT1.tmp");
    ::setenv("VEXO_HOME", (temp / "home").c_str(), 1);
  }
  std::string Path(const char* name) { return (temp / name).string(); }
};

TEST_F(FormexProgram, WithoutKolumOnTheFolderListItSaysSoAndShowsNoWindow) {
  std::filesystem::create_directories(temp / "empty");
  const auto r = vexo::test::RunProgram(
      kFormex, {"-o" + Path("TBL1.tmp"), "-i" + Path("LBT1.tmp"), "-p" + Path("empty"), "-bStatLift", "-w", "-d"},
      {{"QT_QPA_PLATFORM", "offscreen"}, {"VEXO_SCREENSHOT", Path("shot.png")}}, true);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Formex: Не найден генератор печатных форм KOLUM.EXE"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(temp / "shot.png"));
  // -d: the console's data file is this program's to delete, even when nothing was formed.
  EXPECT_FALSE(std::filesystem::exists(temp / "LBT1.tmp"));
}

TEST_F(FormexProgram, ShowsTheFormedReportAndCleansUpWhenClosed) {
  const std::string shot = VEXO_BINARY_DIR "/Formex-program.png";
  std::filesystem::remove(shot);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("VEXO_SCREENSHOT", shot.c_str(), 1);
  const auto started = vexo::SpawnProgram(
      kFormex, {"-o" + Path("TBL1.tmp"), "-i" + Path("LBT1.tmp"), "-p" + kCommon, "-bStatLift", "-w", "-d", "-t"});
  ::unsetenv("VEXO_SCREENSHOT");
  ASSERT_GT(started.pid, 0);
  // The picture is taken once the report is shown; the program exits early only on a fault.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(shot) && std::chrono::steady_clock::now() < until &&
         ::waitpid(started.pid, nullptr, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(shot));
  EXPECT_TRUE(std::filesystem::exists(temp / "TBL1.tmp"));
  ASSERT_TRUE(vexo::SendInterrupt(started.pid));
  const auto status = vexo::WaitForExit(started.pid, std::chrono::seconds(60));
  EXPECT_EQ(status.kind, vexo::ExitStatus::Kind::kExited);
  EXPECT_EQ(status.code, 0);
  EXPECT_FALSE(std::filesystem::exists(temp / "TBL1.tmp"));
  EXPECT_FALSE(std::filesystem::exists(temp / "LBT1.tmp"));
}

}  // namespace
