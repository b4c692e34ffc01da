/*
 * Checks which sound follows which event, when a waiting event sounds again, and what happens
 * without a device, with bad files or with a lost lock. CSound plays on its own thread from a
 * queue with one place, so the fixture's taken callback records each kind the thread takes and
 * Probe waits on that record. Playing, pausing and the limits between sounds run on one manual
 * clock, which lets the tests assert exact milliseconds. Waves and tones are read back from the
 * fake backend.
 */
#include "console/lifttools/voice/Sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "console/shell/ShellPorts.h"
#include "console/shell/tests/ShellFixture.h"
#include "platform/audio/FakeAudioBackend.h"
#include "platform/resources/ResSound.h"
#include "platform/testsupport/TempDir.h"

namespace {

using namespace std::chrono_literals;
using vexo::PlayedSound;

// The console's clock over the sound card's: a pause on the sound thread passes on it too.
class SoundClock : public vexo::ShellClock {
 public:
  explicit SoundClock(vexo::ManualAudioClock& clock) : m_clock(clock) {}
  std::chrono::milliseconds Steady() const override { return m_clock.Now(); }
  vexo::OleDate LocalNow() const override { return vexo::OleDate::FromParts(2024, 3, 5, 7, 8, 9); }
  // Advances the shared clock instead of waiting, so a pause takes no real time yet still shows in
  // the measured durations.
  void Sleep(std::chrono::milliseconds time) override { m_clock.Advance(time); }

 private:
  vexo::ManualAudioClock& m_clock;
};

// Both results are dereferenced unchecked, so the id must name a resource that exists and parses
// as a wave.
vexo::WaveSound Builtin(int id) { return *vexo::ReadWave(*vexo::LoadResSound(id)); }

struct Tone {
  int hz;
  long long ms;
  bool operator==(const Tone&) const = default;
};

class SoundTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Starts at second 1000, the base for the times in the reminder tests.
    clock.Set(1'000'000ms);
    timing = slices.Timing();
    // The thread wait polls a real thread: it yields instead of sleeping, and a test may act there.
    timing.sleep = [this](std::chrono::milliseconds) {
      // The hook is emptied before it is called, so it runs once however often the wait polls.
      if (onStopWait) std::exchange(onStopWait, nullptr)();
      std::this_thread::yield();
    };
    locks = std::make_unique<vexo::LockService>(*m_log, timing);
  }
  void TearDown() override {
    // The sound goes first: it holds a raw pointer to the lock service, and its callback uses
    // m_mutex and m_taken, which are declared after it and would otherwise be destroyed before it.
    sound.reset();
    locks.reset();
    ShellTest::TearDown();
  }
  // Call after any change to locks, since the raw pointer is copied into the parts here. With
  // device false the fake gets no devices, and the sound falls back to tones.
  void Make(bool device = true, bool soundsOn = true, std::filesystem::path dir = {}) {
    if (device) fake.SetDevices({L"Микрофон"}, {L"Динамики"});
    CSound::Parts parts;
    parts.audio = &fake;
    parts.clock = &shellClock;
    parts.locks = locks.get();
    parts.programDir = std::move(dir);
    parts.soundsOn = soundsOn;
    // Runs when the sound thread takes a kind, before that kind is played; the lock is needed
    // because the test thread reads the same list.
    parts.taken = [this](std::int32_t kind) {
      std::lock_guard lock(m_mutex);
      m_taken.push_back(kind);
      m_changed.notify_all();
    };
    sound = std::make_unique<CSound>(parts);
  }
  // The first kind the thread took since the last probe: what was queued then, or 0 when nothing
  // was. A 0 is put behind it, and the probe waits until the queue is empty again: for the 0 when
  // it was queued, else for what held its place.
  std::int32_t Probe() {
    // Example: after PutEvent(1) the ring may still hold the place, so the 0 is refused and the
    // wait ends when the ring is taken. If the ring was already taken, the 0 goes in and the wait
    // ends with it. Either way the first new entry is the ring.
    const bool queued = sound->Put(CSound::kNone);
    std::unique_lock lock(m_mutex);
    const bool done = m_changed.wait_for(lock, 10s, [&] {
      if (!queued) return m_taken.size() > m_seen;
      return std::find(m_taken.begin() + static_cast<std::ptrdiff_t>(m_seen), m_taken.end(), CSound::kNone) !=
             m_taken.end();
    });
    EXPECT_TRUE(done);
    if (!done) return -1;
    const std::int32_t first = m_taken[m_seen];
    // Skips everything taken so far, the 0 included, so the next probe starts behind it.
    m_seen = m_taken.size();
    return first;
  }
  std::vector<std::int32_t> Taken() {
    std::lock_guard lock(m_mutex);
    return m_taken;
  }
  std::vector<Tone> Tones() const {
    std::vector<Tone> tones;
    for (const auto& p : fake.Played())
      if (p.kind == PlayedSound::Kind::kTone) tones.push_back({p.frequency, p.duration.count()});
    return tones;
  }
  std::vector<vexo::WaveSound> Waves() const {
    std::vector<vexo::WaveSound> waves;
    for (const auto& p : fake.Played())
      if (p.kind == PlayedSound::Kind::kWave) waves.push_back(p.sound);
    return waves;
  }

  // Declared before shellClock and fake, which are both built on it and must not outlive it.
  vexo::ManualAudioClock clock;
  SoundClock shellClock{clock};
  vexo::FakeAudioBackend fake{clock};
  shelltest::InstantSlices slices;
  vexo::LockTiming timing;
  std::function<void()> onStopWait;
  std::unique_ptr<vexo::LockService> locks;
  std::unique_ptr<CSound> sound;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::int32_t> m_taken;
  std::size_t m_seen = 0;  // taken before the last probe ended
};

TEST_F(SoundTest, EachEventClassRingsItsSound) {
  struct Case {
    int eventClass;
    int resource;  // 0: nothing
  };
  const Case cases[] = {{1, 132}, {2, 133},  {3, 133}, {4, 133},  {12, 133}, {5, 135}, {6, 135}, {8, 135},
                        {9, 135}, {11, 135}, {7, 134}, {10, 134}, {0, 0},    {13, 0},  {14, 0},  {-1, 0}};
  Make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eventClass);
    const auto before = Waves().size();
    sound->PutEvent(c.eventClass);
    EXPECT_EQ(Probe(), c.resource ? CSound::KindOfClass(c.eventClass) : CSound::kNone);
    // The second probe's 0 can be taken only once the thread is done with the sound, so the wave
    // list is complete when it is read.
    if (c.resource) Probe();  // the play ends before the thread takes the next
    const auto waves = Waves();
    ASSERT_EQ(waves.size(), before + (c.resource ? 1 : 0));
    if (c.resource) {
      EXPECT_EQ(waves.back(), Builtin(c.resource));
    }
  }
}

TEST_F(SoundTest, TwoEventsInOneTickWhileASoundWaitsGiveOneSound) {
  Make();
  fake.Hold();
  sound->PutEvent(1);
  ASSERT_TRUE(fake.WaitBegun(1));  // the ring plays; the queue is empty again
  sound->PutEvent(5);
  sound->PutEvent(7);  // dropped: the alarm still waits
  fake.Release();
  ASSERT_TRUE(fake.WaitBegun(2));
  // The alarm has only begun here. The probe returns after its 0 is taken, which puts the final
  // kNone in the list.
  Probe();
  EXPECT_EQ(Taken(), (std::vector<std::int32_t>{CSound::kRing, CSound::kAlarm, CSound::kNone}));
  EXPECT_EQ(Waves(), (std::vector<vexo::WaveSound>{Builtin(132), Builtin(135)}));
}

TEST_F(SoundTest, AWaitingClassSoundsAgainOnlyAfterItsLimit) {
  // The limit must be exceeded, not just reached: class 5 is silent at 30 s and sounds at 31 s,
  // class 2 is silent at 5 s and sounds at 6 s.
  struct Case {
    const char* name;
    int waiting;
    std::chrono::seconds after;
    bool sounds;
  };
  const Case cases[] = {
      {"alarm at 30 s", 5, 30s, false},
      {"alarm at 31 s", 5, 31s, true},
      {"class 11 at 30 s", 11, 30s, false},
      {"stunned at 5 s", 2, 5s, false},
      {"stunned at 6 s", 2, 6s, true},
      {"class 12 at 6 s", 12, 6s, true},
      {"ring at 6 s", 1, 6s, true},
      {"warning at 31 s", 7, 31s, true},
      {"nothing waiting, a day later", 13, 100001s, false},
  };
  Make(true, false);  // sounds off: only what is queued counts
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Class 13 has no sound of its own, so the ring sets the time of the last sound for that row.
    sound->PutEvent(c.waiting == 13 ? 1 : c.waiting);  // the last sound
    Probe();
    Probe();
    clock.Advance(c.after);
    sound->Remind(c.waiting, CSound::kNoClass);
    EXPECT_EQ(Probe(), c.sounds ? CSound::KindOfClass(c.waiting) : CSound::kNone);
  }
}

TEST_F(SoundTest, ARemindRoundsToWholeSecondsAndANewClassSoundsAtOnce) {
  Make(true, false);
  clock.Set(1'000'999ms);
  sound->PutEvent(5);  // the last sound at second 1000
  Probe();
  clock.Set(1'031'000ms);  // 30.001 s later, but second 1031: more than 30
  sound->Remind(5, CSound::kNoClass);
  EXPECT_EQ(Probe(), CSound::kAlarm);
  sound->Remind(5, 7);  // a new event sounds now, whatever waits
  EXPECT_EQ(Probe(), CSound::kWarning);
  clock.Advance(29s);  // the new one was the last sound
  sound->Remind(5, CSound::kNoClass);
  EXPECT_EQ(Probe(), CSound::kNone);
  sound->PutEvent(20);  // no class: the time of the last sound stays
  // Now 31 s after the warning, so the alarm sounds. Had class 20 reset the time, only 2 s would
  // have passed and the alarm would stay silent.
  clock.Advance(2s);
  sound->Remind(5, CSound::kNoClass);
  EXPECT_EQ(Probe(), CSound::kAlarm);
}

TEST_F(SoundTest, AFirstWaitingAlarmSoundsAtOnce) {
  Make(true, false);
  sound->Remind(2, CSound::kNoClass);
  EXPECT_EQ(Probe(), CSound::kStunned);
}

TEST_F(SoundTest, WithoutAnOutputDeviceTonesPlay) {
  std::vector<Tone> ring;
  // 16 pairs of 300 ms tones last 9600 ms; with the 2500 ms pause in the middle the ring takes
  // 12100 ms.
  for (int i = 0; i < 16; ++i) ring.insert(ring.end(), {{3000, 300}, {2000, 300}});
  struct Case {
    int eventClass;
    std::vector<Tone> tones;
    long long ms;
  };
  const Case cases[] = {{1, ring, 12100},
                        {2, {{2000, 600}, {1000, 2000}}, 2600},
                        {5, {{1000, 1250}}, 1250},
                        {7, {{1000, 1500}}, 1500}};
  Make(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eventClass);
    const auto before = Tones().size();
    const auto start = clock.Now();
    sound->PutEvent(c.eventClass);
    Probe();
    // The first probe can return while the tones still play; the second returns after them, so the
    // clock shows the full duration.
    Probe();
    const auto tones = Tones();
    EXPECT_EQ(std::vector<Tone>(tones.begin() + static_cast<std::ptrdiff_t>(before), tones.end()), c.tones);
    EXPECT_EQ((clock.Now() - start).count(), c.ms);
  }
  EXPECT_TRUE(Waves().empty());
}

TEST_F(SoundTest, TheRingPausesBetweenItsHalves) {
  Make(false);
  const auto start = clock.Now();
  sound->PutEvent(1);
  Probe();
  Probe();
  const auto played = fake.Played();
  ASSERT_EQ(played.size(), 32u);
  // Entry 15 is the last tone of the first half and starts after 15 × 300 = 4500 ms. The next one
  // starts after 16 × 300 = 4800 ms plus the pause.
  EXPECT_EQ(played[15].at - start, 4500ms);
  EXPECT_EQ(played[16].at - start, 4800ms + 2500ms);
}

// Builds a PCM wave file with a 44-byte header. The cut bytes come off the end while the sizes in
// the header stay, so a cut file promises more data than it holds.
std::vector<std::uint8_t> FileBytes(const vexo::WaveSound& s, std::size_t cut = 0) {
  std::vector<std::uint8_t> b;
  auto u16 = [&](unsigned v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(t[i]));
  };
  tag("RIFF");
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 bytes of header, plus the
  // samples.
  u32(std::uint32_t(36 + s.samples.size()));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(s.channels);
  u32(s.rate);
  u32(std::uint32_t(s.rate * s.FrameBytes()));
  u16(unsigned(s.FrameBytes()));
  u16(s.bits);
  tag("data");
  u32(std::uint32_t(s.samples.size()));
  b.insert(b.end(), s.samples.begin(), s.samples.end());
  b.resize(b.size() - cut);
  return b;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(SoundTest, AFileFoundAtStartPlaysAndARefusedOneGivesTheBuiltInSoundLoggedOnce) {
  vexo::test::TempDir dir;
  const vexo::WaveSound own{2, 8000, 8, std::vector<std::uint8_t>(1600, 0x90)};
  WriteFile(dir / "ringin.wav", FileBytes(own));
  // The data chunk claims 1600 bytes but 1590 are there, which gets the file refused.
  WriteFile(dir / "Alarm.wav", FileBytes(own, 10));  // cut short
  Make(true, true, dir.Path());
  WriteFile(dir / "Warn.wav", FileBytes(own));  // too late: the files were looked for at start
  // Class 5 comes twice to show that the refusal is logged once, and class 2 has no file at all.
  for (const int cls : {1, 5, 5, 2, 7}) {
    sound->PutEvent(cls);
    Probe();
    Probe();
  }
  EXPECT_EQ(Waves(),
            (std::vector<vexo::WaveSound>{own, Builtin(135), Builtin(135), Builtin(133), Builtin(134)}));
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Alarm.wav - a chunk runs past the end of the file"), std::string::npos)
      << lines[0];
}

TEST_F(SoundTest, WithSoundsOffKindsAreTakenAndNothingPlays) {
  Make(true, false);
  sound->PutEvent(1);
  EXPECT_EQ(Probe(), CSound::kRing);
  sound->PutEvent(5);
  EXPECT_EQ(Probe(), CSound::kAlarm);
  EXPECT_TRUE(fake.Played().empty());
}

TEST_F(SoundTest, StopEndsTheThreadDropsWhatWaitsAndASecondStopDoesNothing) {
  Make();
  fake.Hold();
  sound->PutEvent(1);
  ASSERT_TRUE(fake.WaitBegun(1));
  sound->PutEvent(5);                       // waits behind the ring
  // Releasing from inside the wait guarantees that Stop was already under way when the ring ended,
  // so the alarm behind it must be dropped, not played.
  onStopWait = [this] { fake.Release(); };  // the ring ends once Stop waits for the thread
  sound->Stop();
  EXPECT_EQ(Waves(), (std::vector<vexo::WaveSound>{Builtin(132)}));
  sound->Stop();
  sound->PutEvent(7);  // no thread takes it
  EXPECT_EQ(Waves().size(), 1u);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(SoundTest, AnIdleThreadStopsAtOnce) {
  Make();
  sound->Stop();
  EXPECT_TRUE(fake.Played().empty());
  EXPECT_TRUE(Taken().size() <= 1u);  // at most the 0 that woke it
}

TEST_F(SoundTest, ALostQueueLockCostsTheSoundNotTheConsole) {
  slices.neverTake = true;
  // Replaced before Make, which hands the pointer on; these locks are never obtained, so Put gives
  // up and nothing reaches the queue.
  locks = std::make_unique<vexo::LockService>(*m_log, slices.Timing());
  Make();
  sound->PutEvent(1);
  sound->Stop();
  EXPECT_TRUE(fake.Played().empty());
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "CSound::Put - lock during 30 sec");
  EXPECT_EQ(lines[2], "CSound::Put - lock not taken");
}

}  // namespace
