/*
 * Passes events from the receiving threads to one reader through a bounded deque under a single
 * named lock. Put copies an item in at the back; Read takes the front item and TakeAll swaps the
 * whole deque out, and both decode the status only after the lock is released, so that producers
 * wait as little as possible. Drops at the bound go into a running total and into a second count,
 * which the next successful take logs and resets.
 */
#include "console/shell/InpEventQueue.h"

#include "console/shell/JourFile.h"
#include "platform/text/Format.h"

CInpEventQueue::CInpEventQueue(vexo::LockService& locks, std::size_t bound)
    : m_locks(locks), m_bound(bound) {}

CInpEventQueue::~CInpEventQueue() {
  // A producer still inside Put finishes its copy before the items go.
  const auto hold = m_locks.Hold(m_lock, L"CInpEventQueue::~CInpEventQueue");
  m_items.clear();
}

bool CInpEventQueue::Put(const CInpEvent& event) {
  const auto hold = m_locks.Hold(m_lock, L"CInpEventQueue::Put");
  if (!hold) return false;
  // At the bound one item goes for each that comes: with 100,000 queued, the oldest is popped and
  // the append makes 100,000 again.
  if (m_items.size() >= m_bound) {
    m_items.pop_front();
    ++m_dropped;
    ++m_droppedUnlogged;
  }
  CInpEvent& item = m_items.emplace_back();
  AssignRecord(item, event);
  item.Kind = event.Kind;
  item.Param = event.Param;
  item.Body = event.Body;
  return true;
}

bool CInpEventQueue::HasRoom(std::size_t n) {
  const auto hold = m_locks.Hold(m_lock, L"CInpEventQueue::Put");
  return hold && m_items.size() + n <= m_bound;
}

std::size_t CInpEventQueue::GetCount() {
  const auto hold = m_locks.Hold(m_lock, L"CInpEventQueue::Read");
  return hold ? m_items.size() : 0;
}

std::size_t CInpEventQueue::TakeAll(std::deque<CInpEvent>& out) {
  out.clear();
  std::uint64_t dropped = 0;
  {
    const auto hold = m_locks.Hold(m_lock, L"CInpEventQueue::Read");
    if (!hold) return 0;
    // out is empty here, so the swap also empties the queue, without copying an item under the
    // lock.
    out.swap(m_items);
    dropped = m_droppedUnlogged;
    m_droppedUnlogged = 0;
  }
  if (dropped)
    m_locks.Log().Put(vexo::Format(L"CInpEventQueue::Read - %u events dropped, the queue was full", dropped));
  for (CInpEvent& item : out) item.DecodeStatus();
  return out.size();
}

bool CInpEventQueue::Read(CInpEvent& out) {
  std::uint64_t dropped = 0;
  {
    const auto hold = m_locks.Hold(m_lock, L"CInpEventQueue::Read");
    if (!hold || m_items.empty()) return false;
    CInpEvent& front = m_items.front();
    AssignRecord(out, front);
    out.Kind = front.Kind;
    out.Param = front.Param;
    out.Body = front.Body;
    m_items.pop_front();
    dropped = m_droppedUnlogged;
    m_droppedUnlogged = 0;
  }
  if (dropped)
    m_locks.Log().Put(vexo::Format(L"CInpEventQueue::Read - %u events dropped, the queue was full", dropped));
  out.DecodeStatus();
  return true;
}
