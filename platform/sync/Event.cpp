#include "platform/sync/Event.h"

namespace vexo {

void Event::Set() {
  {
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

void Event::Wait() {
  std::unique_lock lock(m_mutex);
  m_cv.wait(lock, [this] { return m_set; });
  if (!m_manual) m_set = false;
}

bool Event::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  if (!m_cv.wait_for(lock, timeout, [this] { return m_set; })) return false;
  if (!m_manual) m_set = false;
  return true;
}

bool Event::IsSet() const {
  std::lock_guard lock(m_mutex);
  return m_set;
}

}  // namespace vexo
