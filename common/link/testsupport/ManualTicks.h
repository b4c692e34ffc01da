#pragma once
// A links' clock whose reply-window ticks the test lets pass one by one; its other times are the
// system's, for a derived clock to drive.
#include <condition_variable>
#include <mutex>

#include "platform/sync/Event.h"
#include "platform/time/LinkClock.h"

namespace vexo::test {

class ManualTicks : public LinkClock {
 public:
  bool WaitTick(Event& stop) override {
    std::unique_lock lock(m_mutex);
    m_left = false;  // a timer thread of a link started again
    m_idle = true;
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return m_pending > 0 || stop.IsSet(); });
    m_idle = false;
    if (stop.IsSet()) return false;
    --m_pending;
    return true;
  }
  void Wake() override {
    std::lock_guard lock(m_mutex);
    m_cv.notify_all();
  }
  void Left() override {
    std::lock_guard lock(m_mutex);
    m_left = true;
    m_cv.notify_all();
  }
  // Lets n ticks pass, each handled before the next; false when the timer thread has left.
  bool Advance(int n = 1) {
    std::unique_lock lock(m_mutex);
    for (int i = 0; i < n; ++i) {
      m_cv.wait(lock, [&] { return m_idle || m_left; });
      if (m_left) return false;
      ++m_pending;
      m_cv.notify_all();
      m_cv.wait(lock, [&] { return (m_pending == 0 && m_idle) || m_left; });
    }
    return !m_left;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_pending = 0;
  bool m_idle = false;
  bool m_left = false;
};

}  // namespace vexo::test
