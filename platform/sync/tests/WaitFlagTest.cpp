#include "platform/sync/WaitFlag.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(WaitFlagCleared, LogsOnceWhenLateAndWaitsOn) {
  std::atomic<std::uint32_t> flag = 1;
  std::atomic<int> calls = 0;
  // Cleared only once the wait has told of it, and a few polls later: a second call would show.
  std::thread owner([&] {
    while (calls == 0) std::this_thread::yield();
    const auto until = std::chrono::steady_clock::now() + 20ms;
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
    flag = 0;
  });
  vexo::WaitFlagCleared(flag, 0ms, [&] { ++calls; });
  owner.join();
  EXPECT_EQ(flag.load(), 0u);
  EXPECT_EQ(calls.load(), 1);
}

TEST(WaitFlagCleared, AClearedFlagIsNeverLate) {
  std::atomic<std::int32_t> flag = 0;
  int calls = 0;
  vexo::WaitFlagCleared(flag, 0ms, [&] { ++calls; });
  EXPECT_EQ(calls, 0);
}
