/*
 * Checks how the lock service uses an auto-reset event as a lock: it waits at most two slices,
 * logs each, and reports Timeout with a closing line if the second does not help. Hold wraps this
 * in an object that releases the lock at the end of its scope. WaitThreadStop polls a flag until
 * it is zero and logs at intervals meanwhile. Waiting goes through a timing object, so slices and
 * sleeps take no real time; the last test uses the default timing with a real thread.
 */
#include "console/shell/LockService.h"

#include <atomic>
#include <thread>

#include "console/shell/tests/ShellFixture.h"

namespace {

using shelltest::InstantSlices;
using Lines = std::vector<std::string>;

class LockServiceTest : public shelltest::ShellTest {};

TEST_F(LockServiceTest, LogsEachSliceAndGivesUpAfterTheSecond) {
  struct Case {
    const char* name;
    bool held;
    int releaseAfterSlice;  // 0: the holder never releases
    vexo::LockResult want;
    Lines lines;
  };
  const std::string during = "CJourFile::Lock - lock during 30 sec";
  // The lock is tried again after the first slice but not after the second: a release during slice
  // 2 still ends in Timeout, with the same three lines as a lock never released.
  const Case cases[] = {
      {"free lock", false, 0, vexo::LockResult::Taken, {}},
      {"released during the first slice", true, 1, vexo::LockResult::Taken, {during}},
      {"released during the second slice",
       true,
       2,
       vexo::LockResult::Timeout,
       {during, during, "CJourFile::Lock - lock not taken"}},
      {"never released",
       true,
       0,
       vexo::LockResult::Timeout,
       {during, during, "CJourFile::Lock - lock not taken"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is compared as a whole, so each row starts with a fresh one.
    TearDown();
    SetUp();
    InstantSlices slices;
    // Slices are numbered from 1, so a releaseAfterSlice of 0 matches none.
    slices.onSlice = [&](vexo::Event& e, int n) {
      if (n == c.releaseAfterSlice) e.Set();
    };
    vexo::LockService locks(*m_log, slices.Timing());
    // A set event is a free lock, and a successful wait clears it, so held means created unset.
    vexo::Event lock(vexo::Event::Mode::Auto, !c.held);
    EXPECT_EQ(locks.Lock(lock, L"CJourFile::Lock"), c.want);
    EXPECT_LE(slices.slicesRunOut, 2);
    EXPECT_EQ(LogLines(), c.lines);
    // A lock taken stays taken until its holder sets it again.
    if (c.want == vexo::LockResult::Taken) {
      EXPECT_FALSE(lock.IsSet());
    }
  }
}

TEST_F(LockServiceTest, HoldReleasesOnlyWhatItTook) {
  InstantSlices slices;
  vexo::LockService locks(*m_log, slices.Timing());
  vexo::Event lock(vexo::Event::Mode::Auto, true);
  {
    const auto hold = locks.Hold(lock, L"LockErrDlg");
    ASSERT_TRUE(hold);
    EXPECT_FALSE(lock.IsSet());
    {
      const auto again = locks.Hold(lock, L"LockErrDlg");  // not recursive: the second taker gives up
      EXPECT_FALSE(again);
    }
    EXPECT_FALSE(lock.IsSet());  // the failed hold did not release the first one's lock
  }
  EXPECT_TRUE(lock.IsSet());
  // All three lines come from the second hold; the first found the lock free and logged nothing.
  EXPECT_EQ(LogLines(), (Lines{"LockErrDlg - lock during 30 sec", "LockErrDlg - lock during 30 sec",
                               "LockErrDlg - lock not taken"}));
}

TEST_F(LockServiceTest, ThreadWaitLogsEvery31SecondsUntilTheFlagClears) {
  struct Case {
    const char* name;
    std::chrono::milliseconds clearsAt;  // on the fake clock; 0: clear before the wait
    std::size_t lines;
  };
  // A line is due after each 31 s: none at 30999 ms, one at 31000, and two by 70 s, at 31 and 62.
  // At exactly 31000 ms the flag clears in the very sleep that makes the line due, and it is still
  // logged.
  const Case cases[] = {
      {"already stopped", std::chrono::milliseconds(0), 0},
      {"stops within 31 s", std::chrono::milliseconds(30'999), 0},
      {"stops at 31 s", std::chrono::milliseconds(31'000), 1},
      {"stops after 70 s", std::chrono::milliseconds(70'000), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::atomic<std::uint32_t> running{c.clearsAt.count() ? 1u : 0u};
    std::chrono::steady_clock::time_point now{};
    int sleeps = 0;
    vexo::LockTiming timing;
    timing.now = [&] { return now; };
    // Sleeping moves the clock on and clears the flag at the set time, so no second thread is
    // needed.
    timing.sleep = [&](std::chrono::milliseconds t) {
      ++sleeps;
      now += t;
      if (now.time_since_epoch() >= c.clearsAt) running = 0;
    };
    vexo::LockService locks(*m_log, timing);
    locks.WaitThreadStop(running, L"CSendRemoteDisp::Refresh");
    EXPECT_EQ(running.load(), 0u);
    EXPECT_EQ(sleeps, c.clearsAt.count());  // one poll a millisecond
    EXPECT_EQ(LogLines(), Lines(c.lines, "CSendRemoteDisp::Refresh - поток не завершается"));
  }
}

TEST_F(LockServiceTest, ThreadWaitReturnsWhenARealWorkerEnds) {
  vexo::LockService locks(*m_log);
  std::atomic<std::uint32_t> running{1};
  std::thread worker([&] { running = 0; });
  locks.WaitThreadStop(running, L"SoundProc");
  EXPECT_EQ(running.load(), 0u);
  // A cleared flag does not end the thread object: destroying a std::thread that was not joined
  // would terminate the program.
  worker.join();
}

}  // namespace
