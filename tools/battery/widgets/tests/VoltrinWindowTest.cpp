// The battery window offscreen against the simulated unit over Voltrin's own V7 link: a good and a
// bad test drawn (pictures in the build folder), printed to PDF and read back; and the installed
// program on its roads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "tools/battery/widgets/VoltrinView.h"

namespace vexo::battery {
namespace {

using namespace std::chrono_literals;

// Goes both to the simulated unit's command line and to Voltrin's input, so that the two ends of
// the link agree.
constexpr char kUnitKey[] = "A1B2C3D4E5F60718293A4B5C6D7E8F90";

// Runs the event loop while waiting, because link messages arrive as posted events and the
// procedure would stand still without it. The condition is tested before the deadline, so one that
// already holds succeeds at once.
bool Until(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Limited to 20 ms a round, so that a steady stream of events cannot hold off the deadline
    // check.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Returns standard output alone: a caller that wants errors or the exit status has to add them in
// the command. If the shell cannot be started the result is empty.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(unit.Port(), 0);
    // The key is handed over as a line of input, as the console would do; the -k switch below
    // carries no value.
    std::istringstream in(std::string(kUnitKey) + "\n");
    ASSERT_TRUE(app.InitInstance({L"-g77", L"-e127.0.0.1", Format(L"-h%d", unit.Port()), L"-k", L"-lЛифт 3"},
                                 in, {dir.Path(), dir.Path(), {3, 2, 0, 0}, {}, {}}));
    frame = std::make_unique<CMainFrame>(app);
    ASSERT_TRUE(frame->View().OnInitialUpdate());
    frame->show();
  }
  void TearDown() override {
    // The frame goes first, since the view's destructor still calls CloseLink on the application.
    frame.reset();
    app.ExitInstance();
  }
  BatteryProcedure& P() { return *frame->View().Procedure(); }
  // The status timer fires until the running test has ended, then twice more.
  bool RunTest() {
    // Clicks the real button, so the frame's connection to OnStart is tested too.
    frame->Start().click();
    if (!Until([&] { return P().Running(); })) return false;
    // Calls the timer handler directly instead of waiting for real intervals. Each round waits for
    // a new point before the next tick, and the limit of 12 rounds stops a test that would not
    // end.
    for (int i = 0; i < 12 && P().Running(); ++i) {
      const std::size_t n = P().Curve().size();
      P().OnTimer(kTimerStatus);
      if (!Until([&] { return P().Curve().size() > n; })) return false;
    }
    // The curve has to keep growing after the test has ended.
    for (int i = 0; i < 2; ++i) {
      const std::size_t n = P().Curve().size();
      P().OnTimer(kTimerStatus);
      if (!Until([&] { return P().Curve().size() > n; })) return false;
    }
    return !P().Running();
  }

  // Declared first and therefore destroyed last, after the application and window that talk to it.
  // Its ident matches the -g77 given in SetUp.
  vexo::test::UnitSimProcess unit{{"--ident", "77", "--key", kUnitKey, "--identify", "--type", "12"}};
  vexo::test::TempDir dir;
  CVoltrinApp app;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(Window, AGoodAndABadTestAreDrawnPrintedAndShownInTheStatusLine) {
  // SetUp has sent the first request, but no battery block has been handled yet: Start is hidden
  // and the status line empty.
  EXPECT_FALSE(frame->StartShown());
  EXPECT_TRUE(frame->statusBar()->currentMessage().isEmpty());
  ASSERT_TRUE(Until([&] { return !P().Curve().empty(); }));
  EXPECT_TRUE(frame->Start().isEnabled());
  EXPECT_TRUE(frame->StartShown());
  const QString status = frame->statusBar()->currentMessage();
  EXPECT_TRUE(status.startsWith(QStringLiteral("Uzar=12.0        Ustart=0.0        Ufinish=0.0")))
      << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("Время выполнения следующего теста: "))) << status.toStdString();

  ASSERT_TRUE(RunTest());
  EXPECT_EQ(frame->State().text(), QStringLiteral("хорошее"));
  // The pictures are saved for a person to look at; the test checks only that saving works.
  const auto good = std::filesystem::path(VEXO_BINARY_DIR) / "voltrin_good.png";
  ASSERT_TRUE(frame->grab().save(QString::fromStdString(good.string())));

  const auto pdf = std::filesystem::path(VEXO_BINARY_DIR) / "voltrin_good.pdf";
  // PrintToPdf judges success by the file's existence, so a PDF from an earlier run has to go
  // first.
  std::filesystem::remove(pdf);
  ASSERT_TRUE(frame->PrintToPdf(QString::fromStdString(pdf.string())));
  // Needs pdftotext on the machine; without it the output is empty and the searches below fail.
  const std::string text = Shell("pdftotext -layout '" + pdf.string() + "' -");
  EXPECT_NE(text.find("Лифт 3 "), std::string::npos) << text;
  EXPECT_NE(text.find("15"), std::string::npos) << text;

  // Switches the running unit over, so the second test uses the same window and link and must
  // replace the earlier verdict.
  unit.Command("unit battery-bad 1");
  ASSERT_TRUE(RunTest());
  EXPECT_EQ(frame->State().text(), QStringLiteral("плохое"));
  const auto bad = std::filesystem::path(VEXO_BINARY_DIR) / "voltrin_bad.png";
  ASSERT_TRUE(frame->grab().save(QString::fromStdString(bad.string())));
}

TEST(Program, TheInstalledVoltrinSaysWhatIsMissingAndRunsOnItsOwnV7Link) {
  const std::string program = std::string(TOOLS_TREE) + "/Zarvo/Voltrin";
  ASSERT_TRUE(std::filesystem::exists(program)) << program;
  vexo::test::TempDir home;
  // A temporary HOME keeps the run apart from the user's own settings.
  const std::string env = "HOME='" + home.Path().string() + "' QT_QPA_PLATFORM=offscreen ";
  // Input is empty, standard error is merged in, and the shell prints the exit status because
  // Shell does not return it.
  EXPECT_NE(Shell(env + "'" + program + "' -i5 2>&1 </dev/null; echo \"exit $?\"")
                .find("Мissing -p<Zarvo port>\nexit 1"),
            std::string::npos);
  EXPECT_NE(Shell(env + "'" + program + "' -n1 -u-1 -s3 2>&1 </dev/null").find("Не указан ключ -u<номер_УМ>"),
            std::string::npos);

  vexo::test::UnitSimProcess unit({"--ident", "78", "--key", kUnitKey, "--identify", "--type", "14"});
  const auto shot = std::filesystem::path(VEXO_BINARY_DIR) / "voltrin_program.png";
  std::filesystem::remove(shot);
  // With exec the program replaces the shell, so the process held here is Voltrin itself.
  vexo::test::PeerProcess voltrin(
      "/bin/sh", {"-c", env + "VEXO_SCREENSHOT='" + shot.string() + "' exec '" + program +
                            "' -g78 -e127.0.0.1 -h" + std::to_string(unit.Port()) + " -k -lЛифт"});
  ASSERT_TRUE(voltrin.WriteLine(kUnitKey));
  // The program prints this line after the picture has been saved, so the file can be checked
  // straight away.
  ASSERT_TRUE(voltrin.WaitLines([](const std::string& l) { return l.rfind("Screenshot", 0) == 0; }, 1, 20s));
  EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
}  // namespace vexo::battery

// The tests bring their own main because QApplication has to exist before a fixture builds widgets
// and until the last test is over.
int main(int argc, char** argv) {
  // Listing the tests needs no display either.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
