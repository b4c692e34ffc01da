#include "platform/sync/Event.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/threads/ThreadPool.h"

using namespace std::chrono_literals;
using vexo::Event;

TEST(Event, AutoResetReleasesOneWaiterAndClears) {
  Event e(Event::Mode::Auto, true);
  EXPECT_TRUE(e.Wait(0ms));
  EXPECT_FALSE(e.Wait(0ms));  // taken by the first wait
  e.Set();
  EXPECT_TRUE(e.IsSet());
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
  e.Set();
  a.join();
  b.join();
  EXPECT_EQ(woke, 2);
  EXPECT_TRUE(e.Wait(0ms));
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
  shortItem.Wait();
  EXPECT_FALSE(longItem.Wait(20ms));
  go.Set();
  longItem.Wait();
  EXPECT_TRUE(longItem.Done());
  EXPECT_EQ(n, 2);
  vexo::WorkHandle empty;
  EXPECT_TRUE(empty.Wait(0ms));
}
