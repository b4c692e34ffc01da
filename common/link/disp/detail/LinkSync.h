#pragma once
// Lock and thread-end helpers shared by the dispatcher link classes, whose locks are auto-reset
// events taken through a virtual Lock and whose threads clear their own identifier when ending.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/sync/Event.h"

namespace vexo::detail {

// Holds an event lock taken through the owner's Lock; setting the event releases it.
class EventLock {
 public:
  template <typename Owner>
  EventLock(Owner& owner, Event& event, const wchar_t* label) : m_event(event) {
    owner.Lock(event, label);
  }
  ~EventLock() { Release(); }
  EventLock(const EventLock&) = delete;
  EventLock& operator=(const EventLock&) = delete;
  void Release() {
    if (m_held) m_event.Set();
    m_held = false;
  }

 private:
  Event& m_event;
  bool m_held = true;
};

// Joins a thread; a thread stopping its own link from inside (a reaction to a lost peer) is
// already past its loop and is let go instead.
inline void JoinUnlessSelf(std::thread& t) {
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) {
    t.detach();
  } else {
    t.join();
  }
}

}  // namespace vexo::detail
