/*
 * Passes packets between threads through a locked deque and a manual event. Put stores and sets
 * the event under the lock. Get waits outside the lock, then takes the oldest packet.
 */
#include "common/link/lu/PackQueue.h"

#include <algorithm>

namespace {

// The length rule of the queue: only 0 to 256 bytes travel; anything else is an empty packet.
void CopyPacket(const CPackQueue::Packet& from, CPackQueue::Packet& to) {
  to = CPackQueue::Packet();
  if (from.m_len < 0 || from.m_len > CPackQueue::kMaxData) return;
  to.m_len = from.m_len;
  std::copy_n(from.m_data.begin(), from.m_len, to.m_data.begin());
  to.m_tag = from.m_tag;
}

}  // namespace

bool CPackQueue::Put(const Packet& packet) {
  std::lock_guard lock(m_lock);
  CopyPacket(packet, m_packets.emplace_back());
  m_notEmpty.Set();
  return true;
}

bool CPackQueue::Get(Packet& out) {
  {
    std::lock_guard lock(m_lock);
    ++m_waiting;
  }
  // Waiting with the lock held would block Put, the very call that sets the event.
  m_notEmpty.Wait();
  std::lock_guard lock(m_lock);
  --m_waiting;
  bool got = false;
  if (!m_packets.empty()) {
    CopyPacket(m_packets.front(), out);
    m_packets.pop_front();
    got = true;
  }
  // Also runs after a lost race; while packets remain the event stays set for other consumers.
  if (m_packets.empty()) m_notEmpty.Reset();
  return got;
}

void CPackQueue::Clear() {
  std::lock_guard lock(m_lock);
  m_packets.clear();
  m_notEmpty.Reset();
}

std::size_t CPackQueue::Size() const {
  std::lock_guard lock(m_lock);
  return m_packets.size();
}

std::size_t CPackQueue::Waiting() const {
  std::lock_guard lock(m_lock);
  return m_waiting;
}
