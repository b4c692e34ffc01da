#include "common/link/log/StringQueue.h"

#include <thread>
#include <utility>

void CStringQueue::Push(std::wstring line) {
  const std::uint64_t ticket = m_pushed.fetch_add(1);
  Slot& slot = m_slots[ticket % kSlots];
  {
    std::lock_guard lock(slot.lock);
    // A push delayed by a whole turn of the ring finds a newer line here: its own was among the
    // oldest and is dropped.
    if (slot.ticket <= ticket) {
      slot.ticket = ticket + 1;
      std::swap(slot.line, line);
    }
  }
  // The line it replaced (already taken, or dropped) is freed outside the slot's lock.
  const int sleep = m_sleeping.load();
  if ((sleep == kAsleep || (sleep == kNapping && Waiting() >= kWakeAt)) &&
      m_sleeping.exchange(kAwake) != kAwake)
    m_wake.Set();
}

std::optional<std::wstring> CStringQueue::Take() {
  std::wstring line;
  if (!TakeInto(line)) return std::nullopt;
  return line;
}

bool CStringQueue::TakeInto(std::wstring& line) {
  std::lock_guard take(m_takeLock);
  while (true) {
    const std::uint64_t pushed = m_pushed.load();
    std::uint64_t next = m_taken.load();
    if (next == pushed) return false;
    // The oldest go while more than the keep limit wait behind the newest.
    if (pushed - next > kKeepLimit + 1) next = pushed - (kKeepLimit + 1);
    Slot& slot = m_slots[next % kSlots];
    std::unique_lock lock(slot.lock);
    if (slot.ticket == next + 1) {
      std::swap(slot.line, line);
      slot.line.clear();
      m_taken.store(next + 1);
      return true;
    }
    if (slot.ticket > next + 1) {
      // Overwritten by a newer line while we looked: this one was dropped.
      m_taken.store(next + 1);
      continue;
    }
    // Its ticket is drawn but the line not yet in: the pusher is between the two steps.
    m_taken.store(next);
    lock.unlock();
    std::this_thread::yield();
  }
}

void CStringQueue::WaitNotEmpty() {
  m_sleeping.store(kAsleep);
  // A push after this sees the flag; a push before it is seen here.
  if (m_pushed.load() != m_taken.load()) {
    m_sleeping.store(kAwake);
    return;
  }
  m_wake.Wait();
  m_sleeping.store(kAwake);
}

void CStringQueue::Nap(std::chrono::milliseconds most) {
  m_sleeping.store(kNapping);
  if (Waiting() < kWakeAt) m_wake.Wait(most);
  m_sleeping.store(kAwake);
}

std::size_t CStringQueue::Waiting() const {
  const std::uint64_t pushed = m_pushed.load();
  const std::uint64_t taken = m_taken.load();
  return pushed > taken ? std::size_t(pushed - taken) : 0;
}

std::size_t CStringQueue::Size() const {
  const std::size_t waiting = Waiting();
  return waiting > kKeepLimit + 1 ? kKeepLimit + 1 : waiting;
}
