/*
 * Exercises both timer queues. The manual one is moved by Advance, so runs can be compared exactly
 * with their times. The threaded one meets the test through promises: a callback reports that it
 * has begun, and may then block until the test releases it. Waits of up to ten seconds only bound
 * a failure; a passing run goes on as soon as the callback reports.
 */
#include "platform/threads/TimerQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace vexo {
namespace {

TEST(ManualTimerQueue, RunsDueTimersInTimeOrderAndRepeatsPeriodicOnes) {
  ManualTimerQueue queue;
  std::vector<std::string> runs;
  // Reads the clock from inside the callback, so each entry shows the time the timer fell due, not
  // the 1000 ms that Advance was asked for.
  auto note = [&](std::string what) { runs.push_back(what + "@" + std::to_string(queue.Now().count())); };
  queue.Create(300ms, 300ms, [&] { note("every300"); });
  const auto once = queue.Create(500ms, 0ms, [&] { note("once500"); });
  queue.Advance(1000ms);
  EXPECT_EQ(runs, (std::vector<std::string>{"every300@300", "once500@500", "every300@600", "every300@900"}))
      << "order is by time";
  EXPECT_FALSE(queue.Find(once)) << "a one-shot timer is gone after it ran";
  EXPECT_EQ(queue.Count(), 1u);
}

TEST(ManualTimerQueue, ACallbackMayDeleteItsOwnTimerAndMakeAnother) {
  ManualTimerQueue queue;
  int ticks = 0;
  ITimerQueue::TimerId self = 0;
  ITimerQueue::TimerId made = 0;
  // The callback reads self, which is assigned only after Create returns; this holds because
  // nothing runs before Advance.
  self = queue.Create(100ms, 100ms, [&] {
    ++ticks;
    EXPECT_TRUE(queue.Delete(self));
    // Made at 100 ms and due at 150 ms, so it still runs within the same Advance and gives the
    // second tick.
    made = queue.Create(50ms, 0ms, [&] { ++ticks; });
  });
  queue.Advance(1000ms);
  EXPECT_EQ(ticks, 2);
  EXPECT_NE(made, 0u);
  EXPECT_FALSE(queue.Delete(self));
}

TEST(TimerQueue, RepeatsOnItsOwnThreadUntilDeleted) {
  std::promise<std::thread::id> third;
  std::atomic<int> ticks{0};
  // Last, so that it stops its thread before the callback's locals go.
  TimerQueue queue;
  const auto id = queue.Create(1ms, 1ms, [&] {
    // Only the third tick may set the promise, since ticks go on until Delete and a second
    // set_value would throw.
    if (++ticks == 3) third.set_value(std::this_thread::get_id());
  });
  auto f = third.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_NE(f.get(), std::this_thread::get_id());
  EXPECT_TRUE(queue.Delete(id));
  EXPECT_FALSE(queue.Delete(id));
}

TEST(TimerQueue, DeleteDoesNotWaitForARunningCallback) {
  std::promise<void> entered;
  std::promise<void> release;
  auto releaseFuture = release.get_future();
  // Last, so that it stops its thread before the callback's locals go.
  TimerQueue queue;
  const auto id = queue.Create(0ms, 0ms, [&] {
    entered.set_value();
    releaseFuture.wait();
  });
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  // The one-shot timer left the queue when it fell due; deleting it now returns at once.
  EXPECT_FALSE(queue.Delete(id));
  const auto periodic = queue.Create(1h, 1h, [] {});
  EXPECT_TRUE(queue.Delete(periodic));
  // Must come before the queue is destroyed, which ends its thread and so needs the blocked
  // callback to return.
  release.set_value();
}

TEST(TimerQueue, ShutdownWaitsForARunningCallbackAndNothingFiresAfterIt) {
  std::promise<void> entered;
  std::promise<void> release;
  auto releaseFuture = release.get_future();
  std::atomic<int> calls{0};
  std::atomic<bool> finished{false};
  // Last, so that it stops its thread before the callback's locals go.
  TimerQueue queue;
  queue.Create(0ms, 1ms, [&] {
    // Only the first call reports and blocks; a later one would set the promise twice.
    if (++calls == 1) {
      entered.set_value();
      releaseFuture.wait();
    }
    finished = true;
  });
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  // Shutdown blocks until the callback returns, so it runs on a second thread while this one gives
  // the release.
  std::thread owner([&] { queue.Shutdown(); });
  release.set_value();
  owner.join();
  EXPECT_TRUE(finished.load()) << "Shutdown returned while a callback still ran";
  const int after = calls.load();
  std::atomic<bool> late{false};
  queue.Create(0ms, 0ms, [&] { late = true; });
  queue.Shutdown();  // a second call does nothing
  EXPECT_EQ(calls.load(), after);
  EXPECT_FALSE(late.load());
}

}  // namespace
}  // namespace vexo
