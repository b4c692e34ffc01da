#pragma once
// First-in-first-out list of lift-unit packets or V7 frames guarded by a lock only: the owner
// puts and takes elements itself and wakes its consumer by a window message, never by an event.
// Any thread may call any member. The owner stops every thread using the queue before
// destroying it.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

template <class T>
class CLockedQueue {
 public:
  // Holds the lock for several operations in a row; the elements are reachable only through it.
  class Locked {
   public:
    std::deque<T>& Items() { return m_queue.m_items; }

   private:
    friend class CLockedQueue;
    explicit Locked(CLockedQueue& q) : m_queue(q), m_guard(q.m_lock) {}
    CLockedQueue& m_queue;
    std::lock_guard<std::mutex> m_guard;
  };

  Locked Lock() { return Locked(*this); }

  void Put(T item) {
    std::lock_guard lock(m_lock);
    m_items.push_back(std::move(item));
  }
  // The oldest element, or nothing when the list is empty.
  std::optional<T> Get() {
    std::lock_guard lock(m_lock);
    if (m_items.empty()) return std::nullopt;
    std::optional<T> item(std::move(m_items.front()));
    m_items.pop_front();
    return item;
  }
  void Clear() {
    std::lock_guard lock(m_lock);
    m_items.clear();
  }
  std::size_t Size() const {
    std::lock_guard lock(m_lock);
    return m_items.size();
  }

 private:
  mutable std::mutex m_lock;
  std::deque<T> m_items;
};
