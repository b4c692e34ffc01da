/*
 * Tests the reconnect dialog on driven timers, with a host that counts what it is asked to do.
 * Open passes the countdown in seconds and routes the timer ticks to the dialog's session. The
 * tests then advance the time or press buttons and read the host's counters, the audio double and
 * the log.
 */
#include "console/app/dialogs/DialReconnect.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "console/app/dialogs/tests/DialogTestSupport.h"
#include "console/shell/tests/ConnectTestSupport.h"
#include "console/shell/tests/ShellFixture.h"

namespace {

using namespace connecttest;

// The counters show how often a call came, not in which order. The quiet flag is real state:
// SetQuiet stores it and Quiet gives it back to the dialog.
class Host : public vexo::IReconnectHost {
 public:
  void StopRoot() override { ++stops; }
  void Restart() override { ++restarts; }
  void Quit() override { ++quits; }
  bool Quiet() const override { return quiet; }
  void SetQuiet() override { quiet = true; }
  int stops = 0, restarts = 0, quits = 0;
  bool quiet = false;
};

class DialReconnectTest : public shelltest::ShellTest {
 protected:
  // A countdown of 0 means that no automatic reconnect takes place.
  std::unique_ptr<CDialReconnect> Open(int countdown) {
    auto d = std::make_unique<CDialReconnect>(L"Связь прервалась: нет ответа сервера", countdown, host, audio,
                                              *m_log, nullptr, &timers);
    timers.onTimer = [raw = d.get()](int id) { raw->Session().OnTimer(id); };
    d->show();
    return d;
  }
  Host host;
  AudioDouble audio;
  DrivenTimers timers;
};

TEST_F(DialReconnectTest, RingsCountsDownAndRestartsTheConsole) {
  auto d = Open(2);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Переподключение"));
  EXPECT_EQ(d->ReconnectButton()->text(), QStringLiteral("Подключиться 2"));
  EXPECT_TRUE(audio.playing);
  dialogtest::SaveScreenshot(*d, "reconnect.png");
  timers.Advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(d->ReconnectButton()->text(), QStringLiteral("Подключиться 1"));
  // Silencing stops the sound but not the countdown: the button went from 2 to 1 in the first
  // second, and the next second still restarts.
  QTest::mouseClick(d->QuietButton(), Qt::LeftButton);
  EXPECT_TRUE(host.quiet);
  EXPECT_FALSE(audio.playing);
  timers.Advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(host.restarts, 1);
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.quits, 1);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Retry connect"}));
}

TEST_F(DialReconnectTest, WithoutACountdownOnlyTheButtonsAct) {
  auto d = Open(0);
  EXPECT_EQ(d->ReconnectButton()->text(), QStringLiteral("Подключиться"));
  // A whole minute passes without a restart, so the Escape below is what ends the dialog, by
  // quitting alone.
  timers.Advance(std::chrono::minutes(1));
  EXPECT_EQ(host.restarts, 0);
  QTest::keyClick(d.get(), Qt::Key_Escape);
  EXPECT_EQ(host.quits, 1);
  EXPECT_EQ(host.restarts, 0);
  EXPECT_FALSE(d->isVisible());
}

}  // namespace
