/*
 * Keeps one flag that Set raises before it notifies; a wait that succeeds goes through TakeLocked,
 * which clears the flag again in auto mode.
 */
#include "platform/sync/Event.h"

#include "platform/sync/Spin.h"

namespace vexo {

void Event::Set() {
  {
    // Changed under the mutex, so a waiter between its test and its sleep cannot miss the notify
    // that follows.
    std::lock_guard lock(m_mutex);
    m_set = true;
  }
  if (m_manual)
    m_cv.notify_all();
  else
    m_cv.notify_one();
}

void Event::Reset() {
  std::lock_guard lock(m_mutex);
  m_set = false;
}

bool Event::TakeLocked() {
  if (!m_set.load(std::memory_order_relaxed)) return false;
  if (!m_manual) m_set.store(false, std::memory_order_relaxed);
  return true;
}

bool Event::SpinTake() {
  // Watches without the mutex, so a relaxed load is enough: the lock taken next orders the data
  // and the flag is tested again under it.
  if (!SpinUntil([this] { return m_set.load(std::memory_order_relaxed); }, kSpin)) return false;
  std::lock_guard lock(m_mutex);
  return TakeLocked();  // false when another waiter took it first
}

void Event::Wait(Spin spin) {
  if (spin == Spin::Yes && SpinTake()) return;
  std::unique_lock lock(m_mutex);
  m_cv.wait(lock, [this] { return m_set.load(std::memory_order_relaxed); });
  TakeLocked();
}

bool Event::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  if (!m_cv.wait_for(lock, timeout, [this] { return m_set.load(std::memory_order_relaxed); })) return false;
  TakeLocked();
  return true;
}

bool Event::IsSet() const {
  std::lock_guard lock(m_mutex);
  return m_set;
}

}  // namespace vexo
