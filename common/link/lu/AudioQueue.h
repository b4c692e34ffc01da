#pragma once
// First-in-first-out queue of sound blocks between the voice threads. Any number of threads may
// Put; Get blocks without limit until a block is there, so a consumer holding the lock always
// finds data. The owner stops every thread that uses the queue before destroying it.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

class CAudioQueue {
 public:
  struct Block {
    std::uint32_t m_word = 0;
    std::array<std::uint8_t, 2048> m_sound{};
  };

  bool Put(const Block& block);
  // Waits for a block, hands back the oldest and removes it.
  bool Get(Block& out);
  std::size_t Size() const;
  // Consumers waiting in Get at this moment.
  std::size_t Waiting() const;

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_notEmpty;
  std::deque<Block> m_blocks;
  std::size_t m_waiting = 0;
};
