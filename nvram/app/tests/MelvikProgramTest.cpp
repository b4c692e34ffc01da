// The program Melvik as a user starts it, offscreen: a stop request ends it cleanly whatever
// window is open.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/process/Process.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/WaitFile.h"

namespace {

using namespace std::chrono_literals;

TEST(MelvikProgram, AStopRequestEndsItWhileTheConnectionDialogIsOpen) {
  vexo::test::TempDir home;
  const char* old = std::getenv("VEXO_HOME");
  const std::string saved = old ? old : "";
  ::setenv("VEXO_HOME", home.Path().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // No switches: the connection dialog asks for the unit.
  const vexo::SpawnResult started = vexo::SpawnProgramWithInput(MELVIK_PROGRAM, {}, "");
  old ? ::setenv("VEXO_HOME", saved.c_str(), 1) : ::unsetenv("VEXO_HOME");
  ASSERT_GT(started.pid, 0);
  // The log is opened once the stop request is caught.
  const auto log = home.Path() / "MelvikLogs" / "Melvik_0000001.Log";
  ASSERT_TRUE(vexo::test::WaitForFile(log, 20s));
  ::kill(started.pid, SIGTERM);
  const vexo::ExitStatus status = vexo::WaitForExit(started.pid, 20s);
  EXPECT_EQ(status.kind, vexo::ExitStatus::Kind::kExited);
  EXPECT_EQ(status.code, 0);
  std::ifstream in(log, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Stop"), std::string::npos);
}

}  // namespace
