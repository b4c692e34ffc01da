/*
 * Hands sound blocks from producers to waiting consumers under one mutex, waking one consumer per
 * block.
 */
#include "common/link/lu/AudioQueue.h"

bool CAudioQueue::Put(const Block& block) {
  {
    std::lock_guard lock(m_lock);
    m_blocks.push_back(block);
  }
  m_notEmpty.notify_one();
  return true;
}

bool CAudioQueue::Get(Block& out) {
  std::unique_lock lock(m_lock);
  ++m_waiting;
  // The wait releases the lock, and the condition is tested again after every wake-up.
  m_notEmpty.wait(lock, [this] { return !m_blocks.empty(); });
  --m_waiting;
  out = m_blocks.front();
  m_blocks.pop_front();
  return true;
}

std::size_t CAudioQueue::Size() const {
  std::lock_guard lock(m_lock);
  return m_blocks.size();
}

std::size_t CAudioQueue::Waiting() const {
  std::lock_guard lock(m_lock);
  return m_waiting;
}
