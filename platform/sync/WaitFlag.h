#pragma once
// Waiting for a thread that clears its flag as it ends: the links' stop paths. Polls each
// millisecond; calls late() once when the wait passes the limit, then goes on waiting, since the
// thread's objects must outlive it. Any thread but the flag's own.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vexo {

template <typename T>
void WaitFlagCleared(const std::atomic<T>& flag, std::chrono::milliseconds limit,
                     const std::function<void()>& late = {}) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool told = false;
  while (flag.load() != 0) {
    if (!told && late && std::chrono::steady_clock::now() >= deadline) {
      told = true;
      late();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace vexo
