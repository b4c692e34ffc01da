#pragma once
// Win32-style event: manual-reset (stays set until Reset) or auto-reset (one waiter takes it and
// it clears). The links use auto-reset events created signalled as locks and manual-reset ones as
// "not empty" flags. Any thread may call any member. Move-only by being non-copyable and owned.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vexo {

class Event {
 public:
  enum class Mode { Auto, Manual };
  enum class Spin { No, Yes };
  explicit Event(Mode mode, bool signalled = false) : m_manual(mode == Mode::Manual), m_set(signalled) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits until set; an auto-reset event is cleared by the wait that takes it. A spinning wait
  // watches for kSpin before it sleeps: for a thread whose latency counts, on a lock held for a
  // short step. Not for every thread: one that sleeps finds more work waiting when it wakes and
  // takes it at once, a spinner takes it piece by piece.
  void Wait(Spin spin = Spin::No);
  // False when the time ran out first. A zero timeout only tests. Sleeps at once: a timed wait
  // is a timer's or a stop's, and is rarely ended soon.
  bool Wait(std::chrono::milliseconds timeout);
  bool IsSet() const;

  // How long a wait watches the event before it sleeps.
  static constexpr std::chrono::microseconds kSpin{20};

 private:
  // Takes the event when it is set (under the mutex).
  bool TakeLocked();
  // Spins for kSpin while the event stays clear; true when it was taken meanwhile.
  bool SpinTake();
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  const bool m_manual;
  std::atomic<bool> m_set;  // written under the mutex, read without it only by the spin
};

// The Win32 critical section: a lock the same thread may enter again.
using CriticalSection = std::recursive_mutex;

}  // namespace vexo
