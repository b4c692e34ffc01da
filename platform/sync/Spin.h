#pragma once
// A short busy wait before a thread goes to sleep. Loopback replies and locks held for one send
// arrive within tens of microseconds; a sleep and its wake-up cost as much again, so a waiter
// that watches a moment first takes them without either. Never on a single processor, where
// the spinning thread only keeps the one that would end its wait from running, and never by
// more threads at once than half the processors, so that spinners leave room to the threads
// they wait for.
#include <atomic>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vexo {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

namespace detail {

inline int SpinSeats() {
  static const int seats = static_cast<int>(std::thread::hardware_concurrency() / 2);
  return seats;
}

inline std::atomic<int>& Spinners() {
  static std::atomic<int> spinners{0};
  return spinners;
}

}  // namespace detail

// True as soon as ready() holds, false when the budget passed first (or no seat was free).
template <typename Ready>
bool SpinUntil(const Ready& ready, std::chrono::microseconds budget) {
  if (ready()) return true;
  auto& spinners = detail::Spinners();
  if (budget.count() <= 0 || spinners.fetch_add(1, std::memory_order_relaxed) >= detail::SpinSeats()) {
    spinners.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  struct Seat {
    std::atomic<int>& spinners;
    ~Seat() { spinners.fetch_sub(1, std::memory_order_relaxed); }
  } seat{spinners};
  const auto until = std::chrono::steady_clock::now() + budget;
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      CpuRelax();
      if (ready()) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

}  // namespace vexo
