/*
 * Calls callbacks when their time comes, in two ways: TimerQueue on a thread of its own by the
 * real clock, ManualTimerQueue inside Advance by a clock that the caller moves. Both keep their
 * timers under a mutex, pick the earliest due, and release the lock around the callback.
 */
#include "platform/threads/TimerQueue.h"

#include <algorithm>

namespace vexo {

TimerQueue& TimerQueue::Default() {
  static TimerQueue queue;
  return queue;
}

// Run may start before this constructor returns, so the members it uses must be initialized ahead
// of m_thread.
TimerQueue::TimerQueue() : m_thread([this] { Run(); }) {}

TimerQueue::~TimerQueue() { Shutdown(); }

void TimerQueue::Shutdown() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_cv.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

ITimerQueue::TimerId TimerQueue::Create(std::chrono::milliseconds due, std::chrono::milliseconds period,
                                        Callback callback) {
  if (!callback) return 0;
  TimerId id = 0;
  {
    std::lock_guard lock(m_mutex);
    id = m_next++;
    m_timers[id] = Timer{Clock::now() + std::max(due, std::chrono::milliseconds(0)),
                         std::max(period, std::chrono::milliseconds(0)),
                         std::make_shared<Callback>(std::move(callback))};
  }
  // Wakes the thread to look again, as the new timer may be due before the one it is waiting for.
  m_cv.notify_all();
  return id;
}

// Does not wait for a callback that is already running. The timer thread is not woken either: it
// wakes at the old time, looks again and finds the timer gone.
bool TimerQueue::Delete(TimerId id) {
  std::lock_guard lock(m_mutex);
  return m_timers.erase(id) > 0;
}

void TimerQueue::Run() {
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    auto next = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
      if (next == m_timers.end() || it->second.due < next->second.due) next = it;
    if (next == m_timers.end()) {
      m_cv.wait(lock);
      continue;
    }
    if (const Clock::time_point due = next->second.due; Clock::now() < due) {
      // A copy: the timer may be deleted while the wait has the lock given back.
      m_cv.wait_until(lock, due);
      continue;  // a timer may have come or gone meanwhile
    }
    // Shares ownership, so the callback outlives its timer if that is erased here or deleted
    // during the call. The next due time counts from the last due time, not from now, so delays do
    // not add up.
    std::shared_ptr<Callback> callback = next->second.callback;
    if (next->second.period.count() > 0)
      next->second.due += next->second.period;
    else
      m_timers.erase(next);
    // Unlocked, so that the callback may create and delete timers, its own among them.
    lock.unlock();
    (*callback)();
    lock.lock();
  }
}

ITimerQueue::TimerId ManualTimerQueue::Create(std::chrono::milliseconds due, std::chrono::milliseconds period,
                                              Callback callback) {
  if (!callback) return 0;
  std::lock_guard lock(m_mutex);
  const TimerId id = m_next++;
  m_timers[id] =
      Timer{m_now + std::max(due, std::chrono::milliseconds(0)),
            std::max(period, std::chrono::milliseconds(0)), std::make_shared<Callback>(std::move(callback))};
  return id;
}

bool ManualTimerQueue::Delete(TimerId id) {
  std::lock_guard lock(m_mutex);
  return m_timers.erase(id) > 0;
}

// With a timer due at 10 ms and a period of 10, advancing from 0 by 25 calls it at 10 and 20, then
// leaves the clock at 25 and the timer due at 30. During a callback Now() gives that timer's due
// time, and a timer created there runs in the same call if it falls due by the end.
void ManualTimerQueue::Advance(std::chrono::milliseconds time) {
  std::unique_lock lock(m_mutex);
  const auto end = m_now + time;
  for (;;) {
    auto next = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
      if (next == m_timers.end() || it->second.due < next->second.due) next = it;
    if (next == m_timers.end() || next->second.due > end) break;
    m_now = next->second.due;
    std::shared_ptr<Callback> callback = next->second.callback;
    if (next->second.period.count() > 0)
      next->second.due += next->second.period;
    else
      m_timers.erase(next);
    lock.unlock();
    (*callback)();
    lock.lock();
  }
  m_now = end;
}

std::chrono::milliseconds ManualTimerQueue::Now() const {
  std::lock_guard lock(m_mutex);
  return m_now;
}

std::size_t ManualTimerQueue::Count() const {
  std::lock_guard lock(m_mutex);
  return m_timers.size();
}

std::optional<ManualTimerQueue::Info> ManualTimerQueue::Find(TimerId id) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_timers.find(id);
  if (it == m_timers.end()) return std::nullopt;
  // Gives the time left from the manual clock, not the absolute due time.
  return Info{it->second.due - m_now, it->second.period};
}

}  // namespace vexo
