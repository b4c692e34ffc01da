#pragma once
// Win32-style event: manual-reset (stays set until Reset) or auto-reset (one waiter takes it and
// it clears). The links use auto-reset events created signalled as locks and manual-reset ones as
// "not empty" flags. Any thread may call any member. Move-only by being non-copyable and owned.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vexo {

class Event {
 public:
  enum class Mode { Auto, Manual };
  explicit Event(Mode mode, bool signalled = false) : m_manual(mode == Mode::Manual), m_set(signalled) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits until set; an auto-reset event is cleared by the wait that takes it.
  void Wait();
  // False when the time ran out first. A zero timeout only tests.
  bool Wait(std::chrono::milliseconds timeout);
  bool IsSet() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  const bool m_manual;
  bool m_set;
};

// The Win32 critical section: a lock the same thread may enter again.
using CriticalSection = std::recursive_mutex;

}  // namespace vexo
