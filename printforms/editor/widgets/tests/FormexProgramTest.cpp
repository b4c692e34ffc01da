// The installed Formex run as the console runs it, offscreen, beside the installed Kolum.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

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
    std::filesystem::copy_file(std::string(VEXO_TEST_DATA) + "/statlift.tbl", temp / "LBT1.tmp");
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
  const std::string shot = std::string(VEXO_BINARY_DIR) + "/Formex-program.png";
  std::filesystem::remove(shot);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("VEXO_SCREENSHOT", shot.c_str(), 1);
  // Formex's standard output goes to a pipe of ours: it says when the picture is written.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const int saved = ::dup(1);
  ::dup2(out[1], 1);
  const auto started = vexo::SpawnProgram(
      kFormex, {"-o" + Path("TBL1.tmp"), "-i" + Path("LBT1.tmp"), "-p" + kCommon, "-bStatLift", "-w", "-d", "-t"});
  ::dup2(saved, 1);
  ::close(saved);
  ::close(out[1]);
  ::unsetenv("VEXO_SCREENSHOT");
  ASSERT_GT(started.pid, 0);
  // The picture is taken once the report is shown; the output ends early only on a fault.
  std::string said;
  for (pollfd p{out[0], POLLIN, 0}; said.find("Screenshot of the main window") == std::string::npos &&
                                    ::poll(&p, 1, 60000) > 0;) {
    char buffer[256];
    const auto n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ASSERT_NE(said.find("Screenshot of the main window"), std::string::npos) << said;
  ASSERT_TRUE(std::filesystem::exists(shot));
  EXPECT_TRUE(std::filesystem::exists(temp / "TBL1.tmp"));
  ASSERT_TRUE(vexo::SendInterrupt(started.pid));
  const auto status = vexo::WaitForExit(started.pid, std::chrono::seconds(60));
  ::close(out[0]);
  EXPECT_EQ(status.kind, vexo::ExitStatus::Kind::kExited);
  EXPECT_EQ(status.code, 0);
  EXPECT_FALSE(std::filesystem::exists(temp / "TBL1.tmp"));
  EXPECT_FALSE(std::filesystem::exists(temp / "LBT1.tmp"));
}

}  // namespace
