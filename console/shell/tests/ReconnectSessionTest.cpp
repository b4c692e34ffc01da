/*
 * Drives the reconnect dialog's session without a window or real time: the timers move only when a
 * test advances them, and recorders stand in for the host and the view. OnInitDialog starts the
 * ring and, for a countdown above zero, the numbers on the button. The session then ends through
 * the countdown, the button or the cancel, and the tests compare the order of the host calls. The
 * last two tests put the real ConnectAudio over a fake sound card to check what is played.
 */
#include "console/shell/ReconnectSession.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/shell/ConnectAudio.h"
#include "console/shell/tests/NullConnectAudio.h"
#include "console/shell/tests/ConnectTestSupport.h"
#include "console/shell/tests/ShellFixture.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/resources/ResSound.h"

namespace {

using namespace connecttest;

// Keeps the host calls in order. The quiet flag lives here and not in the session, so it carries
// over from one dialog to the next.
class HostRecorder : public vexo::IReconnectHost {
 public:
  void StopRoot() override { calls.push_back("stop root"); }
  void Restart() override { calls.push_back("restart"); }
  void Quit() override { calls.push_back("quit"); }
  bool Quiet() const override { return quiet; }
  void SetQuiet() override { quiet = true; }
  std::vector<std::string> calls;
  bool quiet = false;
};

class ViewRecorder : public vexo::ReconnectView {
 public:
  // Each text is kept, so a test sees every step of the countdown and not just the last number.
  void SetButtonText(const std::wstring& text) override { texts.push_back(text); }
  void End() override { ++ended; }
  std::vector<std::wstring> texts;
  int ended = 0;
};

class ReconnectTest : public shelltest::ShellTest {
 protected:
  std::unique_ptr<vexo::ReconnectSession> Open(int countdown) {
    auto s = std::make_unique<vexo::ReconnectSession>(countdown, host, audio, timers, *m_log, view);
    // The timer callback holds a bare pointer, so the returned session must stay alive while the
    // timers advance. It is connected before OnInitDialog, which may set timers at once. A second
    // Open replaces the callback.
    timers.onTimer = [raw = s.get()](int id) { raw->OnTimer(id); };
    s->OnInitDialog(L"Подключиться");
    return s;
  }
  HostRecorder host;
  AudioDouble audio;
  DrivenTimers timers;
  ViewRecorder view;
};

TEST_F(ReconnectTest, CountsDownOnTheButtonAndRestartsAtZero) {
  auto s = Open(3);
  EXPECT_EQ(audio.loops, (std::vector<int>{132}));
  EXPECT_TRUE(audio.playing);
  // One millisecond short of three seconds the button has shown 3, 2 and 1, and nothing has been
  // restarted yet.
  timers.Advance(std::chrono::milliseconds(2999));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(view.texts, (std::vector<std::wstring>{L"Подключиться 3", L"Подключиться 2", L"Подключиться 1"}));
  timers.Advance(std::chrono::milliseconds(1));
  // The order counts: the root is stopped before the new instance is started, and this one quits
  // last.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"stop root", "restart", "quit"}));
  EXPECT_FALSE(audio.playing);
  EXPECT_EQ(view.ended, 1);
  // Advancing past the end shows that the countdown timer no longer fires a second restart.
  timers.Advance(std::chrono::seconds(5));
  EXPECT_EQ(host.calls.size(), 3u);  // one restart only
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Retry connect"}));
}

TEST_F(ReconnectTest, WithoutACountdownTheButtonHasNoNumberAndNothingHappensByItself) {
  auto s = Open(0);
  EXPECT_TRUE(view.texts.empty());
  EXPECT_FALSE(timers.IsSet(vexo::kTimerCountdown));
  timers.Advance(std::chrono::minutes(5));
  EXPECT_TRUE(host.calls.empty());
  s->OnReconnect();  // the button still works
  EXPECT_EQ(host.calls, (std::vector<std::string>{"stop root", "restart", "quit"}));
}

TEST_F(ReconnectTest, TheQuietSwitchSilencesThisAndLaterRingsAndCancelEndsTheConsole) {
  auto s = Open(10);
  s->OnQuietRing();
  EXPECT_TRUE(host.quiet);
  EXPECT_FALSE(audio.playing);
  // Cancelling quits without stopping the root or restarting, and the countdown of ten must not
  // fire in the twenty seconds that follow.
  s->OnCancel();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"quit"}));
  EXPECT_EQ(view.ended, 1);
  timers.Advance(std::chrono::seconds(20));
  EXPECT_EQ(host.calls.size(), 1u);

  // The first dialog has already rung, so its entry is removed; anything found afterwards could
  // only come from the later dialog, which asks the same host whether to be quiet.
  audio.loops.clear();
  auto later = Open(10);
  EXPECT_TRUE(audio.loops.empty());
}

TEST_F(ReconnectTest, TheRingLoopsOnTheSoundCardUntilTheDialogEnds) {
  vexo::ManualAudioClock clock;
  vexo::FakeAudioBackend card(clock);
  card.SetDevices({}, {L"Динамики"});
  vexo::NullSoundTest soundSoft, soundHard;
  vexo::ConnectAudio sound(card, soundSoft, soundHard);
  // Built by hand because Open is tied to the audio double, while this test needs ConnectAudio
  // over the fake card.
  auto s = std::make_unique<vexo::ReconnectSession>(5, host, sound, timers, *m_log, view);
  timers.onTimer = [raw = s.get()](int id) { raw->OnTimer(id); };
  s->OnInitDialog(L"Подключиться");
  EXPECT_TRUE(card.Looping());
  timers.Advance(std::chrono::milliseconds(4999));
  EXPECT_TRUE(card.Looping());
  s->OnCancel();
  EXPECT_FALSE(card.Looping());
  const auto played = card.Played();
  // Exactly two entries mean that the loop was started once and not again on each countdown tick.
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].kind, vexo::PlayedSound::Kind::kLoop);
  EXPECT_EQ(played[0].sound, *vexo::ReadWave(*vexo::LoadResSound(vexo::kReconnectRing)));
  EXPECT_EQ(played[1].kind, vexo::PlayedSound::Kind::kStopLoop);
}

TEST(ConnectAudio, LoopsOnlyASoundTheProgramHasOnADeviceThatExists) {
  vexo::ManualAudioClock clock;
  vexo::FakeAudioBackend card(clock);
  vexo::NullSoundTest soundSoft, soundHard;
  vexo::ConnectAudio sound(card, soundSoft, soundHard);
  // A loop needs both an output device and a known sound number: 132 fails here for want of a
  // device, 999 and -1 fail later for want of a sound, and 136 plays once both are there.
  sound.PlayLoop(132);  // no device yet
  EXPECT_FALSE(card.Looping());
  card.SetDevices({}, {L"Динамики"});
  sound.PlayLoop(999);
  sound.PlayLoop(-1);
  EXPECT_FALSE(card.Looping());
  sound.PlayLoop(136);
  EXPECT_TRUE(card.Looping());
  sound.StopSound();
  EXPECT_FALSE(card.Looping());
}

}  // namespace
