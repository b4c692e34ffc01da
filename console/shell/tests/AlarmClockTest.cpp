/*
 * Tests the alarm clock's planning, ringing and operator command, and the sound it plays, without
 * waiting for real time. The clock runs on a ManualTimerQueue, so timers fire only when a test
 * calls Advance, and recorders collect the sounds and button posts. Take empties a recorder, so
 * each check sees only what happened since the previous one. Mode, alarm time and present time
 * come from callbacks, which lets a test change them under a running clock. The last test puts
 * AlarmSound on a fake audio backend instead.
 */
#include "console/shell/AlarmClock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/FakeAudioBackend.h"
#include "platform/messages/MessageSink.h"
#include "platform/resources/ResSound.h"
#include "platform/testsupport/TempDir.h"

using namespace std::chrono_literals;

namespace vexo {
namespace {

// Notes the order of sound calls. The mutex is needed because the racing test stops the ring from
// two threads.
class RecordingSound : public IAlarmSound {
 public:
  void PlayLoop() override { Note("play"); }
  void Stop() override { Note("stop"); }
  std::vector<std::string> Take() {
    // Handing out and clearing happen under one lock, so an event noted meanwhile lands in this
    // result or the next, never in both.
    std::lock_guard lock(m_mutex);
    return std::exchange(m_events, {});
  }

 private:
  void Note(std::string what) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(what));
  }
  std::mutex m_mutex;
  std::vector<std::string> m_events;
};

class ButtonSink : public IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    std::lock_guard lock(m_mutex);
    // Other messages and other commands are ignored; a nonzero lParam is kept as true.
    if (message == kMsgAlarmButton && wParam == std::uintptr_t(kCmdAlarmClock))
      m_pressed.push_back(lParam != 0);
  }
  std::vector<bool> Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_pressed, {});
  }

 private:
  std::mutex m_mutex;
  std::vector<bool> m_pressed;
};

struct ClockFixture : ::testing::Test {
  ManualTimerQueue queue;
  RecordingSound sound;
  ButtonSink button;
  int mode = 1;
  // Only the time of day counts: with the clock at 07:00 in 2024, this 1990 date still means one
  // hour ahead.
  OleDate timer = OleDate::FromParts(1990, 1, 1, 8, 0, 0);
  int alarmAdmin = 5;
  OleDate now = OleDate::FromParts(2024, 3, 5, 7, 0, 0);
  std::vector<std::wstring> log;
  std::vector<std::wstring> asked;
  bool answer = true;
  // Declared after the members its callbacks and pointers use, so it is built last and destroyed
  // first. The callbacks read the fields at each call, not at construction.
  AlarmClock clock{AlarmClock::Parts{&queue, &sound, &button, [this] { return mode; },
                                     [this] { return timer; }, [this] { return alarmAdmin; },
                                     [this] { return now; },
                                     [this](const std::wstring& t) { log.push_back(t); }}};
  bool Command(bool onTimer = true) {
    return clock.Command(onTimer, L"Включить будильник, установленый на ",
                         L"Выключить будильник, установленый на ", [this](const std::wstring& q) {
                           // Recorded before answering, so the size of asked also shows whether a
                           // question was put at all.
                           asked.push_back(q);
                           return answer;
                         });
  }
};

TEST(PlanAlarm, DelaysAndPeriods) {
  const auto at = [](int h, int m, int s) { return OleDate::FromParts(2024, 3, 5, h, m, s); };
  const auto day = OleDate::FromParts(1990, 1, 1, 8, 0, 0);
  // In work mode the due time is the way to the next occurrence: at 08:00:01 for 08:00:00 that is
  // a day less one second, 86399000 ms. In the other modes AlarmAdmin is a number of minutes for
  // both values: 5 gives 300000.
  struct Row {
    const char* name;
    int mode;
    OleDate timer;
    int alarmAdmin;
    OleDate now;
    // Empty when the plan must refuse; periodMs is then not compared.
    std::optional<std::int64_t> dueMs;
    std::int64_t periodMs;
  } rows[] = {
      {"work mode, an hour ahead", 2, day, 0, at(7, 0, 0), 3600000, 86400000},
      {"work mode, at the present second: a day later", 2, day, 0, at(8, 0, 0), 86400000, 86400000},
      {"work mode, passed: tomorrow", 2, day, 0, at(8, 0, 1), 86399000, 86400000},
      {"work mode, invalid Timer does not start", 2, OleDate::Invalid(), 0, at(8, 0, 0), std::nullopt, 0},
      {"settings mode, AlarmAdmin 5", 1, day, 5, at(8, 0, 0), 300000, 300000},
      {"configuration mode, AlarmAdmin 2", 3, day, 2, at(8, 0, 0), 120000, 120000},
      {"settings mode, AlarmAdmin 0 does not start", 1, day, 0, at(8, 0, 0), std::nullopt, 0},
      {"settings mode, negative AlarmAdmin does not start", 1, day, -3, at(8, 0, 0), std::nullopt, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const AlarmPlan plan = PlanAlarm(r.mode, r.timer, r.alarmAdmin, r.now);
    // An assertion, not an expectation, because the code below dereferences dueMs on the strength
    // of it.
    ASSERT_EQ(plan.schedule.has_value(), r.dueMs.has_value());
    if (!plan.schedule) {
      EXPECT_FALSE(plan.refusal.empty()) << "a clock that does not start says why";
      continue;
    }
    EXPECT_EQ(plan.schedule->due.count(), *r.dueMs);
    EXPECT_EQ(plan.schedule->period.count(), r.periodMs);
  }
}

TEST_F(ClockFixture, OutsideWorkModeRingsEveryFiveMinutesFor30Seconds) {
  clock.Start();
  ASSERT_TRUE(clock.IsRunning());
  EXPECT_TRUE(clock.Armed());
  // One millisecond short of the five minutes from alarmAdmin 5, so the next step pins the exact
  // moment of the ring.
  queue.Advance(299999ms);
  EXPECT_TRUE(sound.Take().empty());
  queue.Advance(1ms);
  EXPECT_EQ(sound.Take(), (std::vector<std::string>{"play"}));
  queue.Advance(29999ms);
  EXPECT_TRUE(sound.Take().empty());
  queue.Advance(1ms);
  EXPECT_EQ(sound.Take(), (std::vector<std::string>{"stop"}));
  EXPECT_TRUE(clock.Armed()) << "the 30-second stop keeps the clock armed";
  // The period runs from the first ring and 30000 ms of it have passed, so 300000 - 30000 = 270000
  // ms remain.
  queue.Advance(270000ms);
  EXPECT_EQ(sound.Take(), (std::vector<std::string>{"play"})) << "the next ring, 300 s after the first";
  EXPECT_EQ(button.Take(), (std::vector<bool>{true, true, true}));
}

TEST_F(ClockFixture, AClockThatCannotStartLogsWhy) {
  alarmAdmin = 0;
  clock.Start();
  EXPECT_FALSE(clock.IsRunning());
  // A refused start must leave no timer behind.
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_EQ(log.size(), 1u);
  mode = 2;
  timer = OleDate::Invalid();
  clock.Start();
  EXPECT_FALSE(clock.IsRunning());
  // The log is not cleared in between, so two means one new line for the second refusal.
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ClockFixture, StatesUnderTheCommand) {
  // Each row: what the operator does, then what the next two firings sound.
  struct Row {
    const char* name;
    int mode;
    bool ringing;  // the command comes while a ring sounds
    bool answer;
    bool onTimer;
    std::vector<std::string> atCommand;  // sound events the command causes
    bool armedAfter;
    // Empty for a silent firing: a disarmed clock skips one ring, and that firing arms it again
    // for the next.
    std::vector<std::string> firstFiring;
    std::vector<std::string> secondFiring;
    std::size_t questions;
  } rows[] = {
      {"settings mode, idle: disarmed without asking, next firing silent",
       1,
       false,
       true,
       true,
       {},
       false,
       {},
       {"play"},
       0},
      {"settings mode, ringing: silenced and left disarmed",
       1,
       true,
       true,
       true,
       {"stop"},
       false,
       {},
       {"play"},
       0},
      {"work mode, ringing, Yes: silenced and disarmed",
       2,
       true,
       true,
       true,
       {"stop"},
       false,
       {},
       {"play"},
       1},
      {"work mode, ringing, No: keeps ringing",
       2,
       true,
       false,
       true,
       {},
       true,
       {"stop", "play"},
       {"stop", "play"},
       1},
      {"work mode, idle, Yes: disarmed", 2, false, true, true, {}, false, {}, {"play"}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Fresh objects for each row, so an armed state or a timer of one row cannot affect the next.
    ManualTimerQueue q;
    RecordingSound s;
    ButtonSink b;
    int m = r.mode;
    std::vector<std::wstring> questions;
    // At 07:59:00 with the alarm at 08:00:00 work mode first rings after 60000 ms, and an
    // AlarmAdmin of 1 gives the settings mode the same delay.
    AlarmClock c{AlarmClock::Parts{&q,
                                   &s,
                                   &b,
                                   [&] { return m; },
                                   [] { return OleDate::FromParts(1990, 1, 1, 8, 0, 0); },
                                   [] { return 1; },
                                   [] { return OleDate::FromParts(2024, 3, 5, 7, 59, 0); },
                                   {}}};
    c.Start();
    // Work mode repeats daily; settings mode repeats after AlarmAdmin's one minute.
    const std::chrono::milliseconds period = r.mode == 2 ? 86400000ms : 60000ms;
    const std::chrono::milliseconds first = r.mode == 2 ? 60000ms : 60000ms;
    if (r.ringing) {
      q.Advance(first);
      // Also empties the recorder, so the check after the command sees only what the command
      // caused.
      ASSERT_EQ(s.Take(), (std::vector<std::string>{"play"}));
    }
    const bool armed = c.Command(r.onTimer, L"on ", L"off ", [&](const std::wstring& text) {
      questions.push_back(text);
      return r.answer;
    });
    EXPECT_EQ(armed, r.armedAfter);
    EXPECT_EQ(questions.size(), r.questions);
    EXPECT_EQ(s.Take(), r.atCommand);
    // Runs to the next firing (a ring still sounding ends on its way).
    q.Advance(r.ringing ? period : first);
    // A row that was ringing has its first firing behind it, hence the full period above. When the
    // operator answered No, the old ring reaches its 30-second stop on the way, which gives stop
    // and then play.
    EXPECT_EQ(s.Take(), r.firstFiring) << "first firing";
    EXPECT_TRUE(c.Armed()) << "every firing arms the clock";
    q.Advance(period);
    EXPECT_EQ(s.Take(), r.secondFiring) << "second firing";
  }
}

TEST_F(ClockFixture, WorkModeQuestionsCarryTheTimerTime) {
  mode = 2;
  timer = OleDate::FromParts(1990, 1, 1, 8, 5, 9);
  clock.Start();
  answer = false;
  // Answering No to switching off leaves the clock armed, so the command returns true.
  EXPECT_TRUE(Command());
  clock.SetArmed(false);
  answer = true;
  // Returns without a question, which the list of two questions below confirms.
  EXPECT_FALSE(Command(false)) << "arming is offered only when OnTimer is on";
  EXPECT_TRUE(Command(true));
  // The armed clock offered switching off first, and the disarmed one switching on. The time is
  // taken from the Timer value with two digits for each part.
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"Выключить будильник, установленый на 08:05:09 ?",
                                              L"Включить будильник, установленый на 08:05:09 ?"}));
  alarmAdmin = 5;
  // The clock is not restarted; the command asks for the mode when it runs.
  mode = 1;
  clock.SetArmed(false);
  EXPECT_FALSE(Command()) << "outside work mode the command only disarms";
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ClockFixture, RacingStopsDeleteTheStopTimerOnce) {
  // The real timer thread's 30-second stop and the operator's disarm at once: one of them ends
  // the ring, and the sound is stopped exactly once, many times over.
  for (int round = 0; round < 200; ++round) {
    clock.Start();
    // The first ring with alarmAdmin 5, so a 30-second stop timer is now pending.
    queue.Advance(300000ms);
    ASSERT_EQ(sound.Take(), (std::vector<std::string>{"play"}));
    // The handler is called directly, since the manual queue would fire it only inside Advance and
    // could not race with the command.
    std::thread timerThread([&] { clock.StopTimerFired(); });
    // The fixture is in settings mode, so this disarms without a question.
    Command();
    timerThread.join();
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"stop"}));
    EXPECT_EQ(queue.Count(), 1u) << "only the period timer is left";
    // Passes the moment of the 30-second stop to show that its timer is really gone. At 330000 ms
    // the next period firing, due at 600000, is still ahead.
    queue.Advance(30000ms);
    EXPECT_TRUE(sound.Take().empty());
    // Ends the period timer, so the next round's Start begins from an empty queue.
    clock.Stop();
  }
}

// Checks which sound is looped by comparing samples: the file's when it can be read, otherwise
// those of built-in sound 131.
TEST(AlarmSound, PlaysClockWavOrElseTheBuiltInSound131Looped) {
  ManualAudioClock audioClock;
  FakeAudioBackend backend(audioClock);
  backend.SetDevices({}, {L"Speakers"});
  const auto builtin = LoadResSound(131);
  ASSERT_TRUE(builtin) << "the program has the built-in alarm clock sound";
  const auto builtinSound = ReadWave(*builtin);
  ASSERT_TRUE(builtinSound);
  EXPECT_GT(builtinSound->Duration(), 500ms);

  vexo::test::TempDir dir;
  const auto file = dir.Path() / "clock.wav";
  // A short 8-bit file distinguishable from the built-in sound.
  std::vector<std::uint8_t> wav = {'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W', 'A', 'V', 'E',
                                   'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                                   0x40, 0x1F, 0,   0,   0x40, 0x1F, 0, 0, 1,   0,   8,   0,
                                   'd',  'a',  't', 'a', 4,    0,    0, 0, 1,   2,   3,   4};
  // The temporary stream closes at the end of this statement, so the file is complete before
  // AlarmSound opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));

  struct Row {
    const char* name;
    // Empty stands for no file found; a path that does not exist must lead to the same built-in
    // sound.
    std::optional<std::filesystem::path> file;
    std::vector<std::uint8_t> samples;
  } rows[] = {
      {"clock.wav found", file, {1, 2, 3, 4}},
      {"no clock.wav", std::nullopt, builtinSound->samples},
      {"clock.wav gone since start-up", dir.Path() / "missing.wav", builtinSound->samples},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new backend for each row, so Played holds only this row's loop and its stop.
    FakeAudioBackend fake(audioClock);
    fake.SetDevices({}, {L"Speakers"});
    AlarmSound alarm(fake, r.file);
    alarm.PlayLoop();
    EXPECT_TRUE(fake.Looping());
    std::thread([&] { alarm.Stop(); }).join();  // stopped from another thread
    EXPECT_FALSE(fake.Looping());
    const auto played = fake.Played();
    // Asserted because the lines below index both entries.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].kind, PlayedSound::Kind::kLoop);
    EXPECT_EQ(played[0].sound.samples, r.samples);
    EXPECT_EQ(played[1].kind, PlayedSound::Kind::kStopLoop);
  }
}

}  // namespace
}  // namespace vexo
