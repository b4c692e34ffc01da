/*
 * Checks events as signals and as locks between real threads, then the busy wait beneath them and
 * the thread pool's handles. The timing checks use wide margins, so that a loaded machine does not
 * fail them.
 */
#include "platform/sync/Event.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sync/Spin.h"
#include "platform/threads/ThreadPool.h"

using namespace std::chrono_literals;
using vexo::Event;

TEST(Event, AutoResetReleasesOneWaiterAndClears) {
  Event e(Event::Mode::Auto, true);
  EXPECT_TRUE(e.Wait(0ms));
  EXPECT_FALSE(e.Wait(0ms));  // taken by the first wait
  e.Set();
  EXPECT_TRUE(e.IsSet());
  // Drops a signal that no wait has taken, so the next wait runs out.
  e.Reset();
  EXPECT_FALSE(e.Wait(10ms));
}

TEST(Event, ManualResetStaysSetForAllWaiters) {
  Event e(Event::Mode::Manual);
  std::atomic<int> woke = 0;
  std::thread a([&] {
    e.Wait();
    ++woke;
  });
  std::thread b([&] {
    e.Wait();
    ++woke;
  });
  // May come before or after either thread reaches its wait; the event stays set, so both pass in
  // any order.
  e.Set();
  a.join();
  b.join();
  EXPECT_EQ(woke, 2);
  EXPECT_TRUE(e.Wait(0ms));
}

// Waiters that watch the event before sleeping race to take it; one alone may.
TEST(Event, AnAutoResetEventTakenAsALockAdmitsOneHolderAtATime) {
  Event lock(Event::Mode::Auto, true);
  // A plain int that only the event protects: overlapping holders could lose increments, and the
  // total would miss 4 * 20000 = 80000.
  int count = 0;
  std::atomic<int> inside = 0, overlaps = 0;
  constexpr int kThreads = 4, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // Odd rounds spin and even ones sleep at once, so both ways of taking the event compete.
        lock.Wait(i % 2 ? Event::Spin::Yes : Event::Spin::No);
        if (inside.fetch_add(1) != 0) ++overlaps;
        ++count;
        // Lowered before Set, or the next holder would count an overlap that never was.
        inside.fetch_sub(1);
        lock.Set();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(count, kThreads * kRounds);
  EXPECT_TRUE(lock.Wait(0ms));
}

TEST(Spin, EndsWhenReadyOrWhenTheBudgetIsSpentAndGivesItsSeatBack) {
  std::atomic<bool> ready = false;
  std::thread setter([&] {
    std::this_thread::sleep_for(2ms);
    ready = true;
  });
  // A budget far above the setter's delay: a spin that ignored the flag would take it whole.
  const auto t0 = std::chrono::steady_clock::now();
  bool seen = false;
  // A busy machine may hold the setter back for a while, far less than the budget.
  while (!seen && std::chrono::steady_clock::now() - t0 < 60s)
    seen = vexo::SpinUntil([&] { return ready.load(); }, std::chrono::microseconds(20'000'000));
  setter.join();
  EXPECT_TRUE(seen);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);

  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_FALSE(vexo::SpinUntil([] { return false; }, std::chrono::microseconds(3000)));
  // Without seats the budget is never spent, so no minimum time can be asked.
  EXPECT_GE(std::chrono::steady_clock::now() - t1, vexo::detail::SpinSeats() > 0 ? 3ms : 0ms);
  // The condition is tested before the budget, so even a zero budget reports a ready one.
  EXPECT_TRUE(vexo::SpinUntil([] { return true; }, std::chrono::microseconds(0)));
  EXPECT_EQ(vexo::detail::Spinners().load(), 0);
}

TEST(ThreadPool, HandlesWaitForShortAndLongItems) {
  std::atomic<int> n = 0;
  Event go(Event::Mode::Manual);
  auto longItem = vexo::ThreadPool::Global().Queue(
      [&] {
        go.Wait();
        ++n;
      },
      vexo::ThreadPool::Kind::LongRunning);
  auto shortItem = vexo::ThreadPool::Global().Queue([&] { ++n; });
  // Must return while the long item is still held on go, so a long item may not keep a short one
  // from running.
  shortItem.Wait();
  EXPECT_FALSE(longItem.Wait(20ms));
  go.Set();
  // Both items use locals of this test, so they must have ended before it returns.
  longItem.Wait();
  EXPECT_TRUE(longItem.Done());
  EXPECT_EQ(n, 2);
  // A handle with no work behind it counts as finished.
  vexo::WorkHandle empty;
  EXPECT_TRUE(empty.Wait(0ms));
}
