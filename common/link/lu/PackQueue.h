#pragma once
// First-in-first-out queue of short voice packets between threads. Any number of threads may
// Put; Get first waits without limit for "not empty", then takes the lock, so a second consumer
// may find the queue emptied meanwhile and gets false. A packet whose length lies outside 0 to
// 256 is queued with length 0 and no data. The owner stops every thread using the queue before
// destroying it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/sync/Event.h"

class CPackQueue {
 public:
  static constexpr std::int32_t kMaxData = 256;
  struct Packet {
    std::int32_t m_len = 0;
    std::array<std::uint8_t, kMaxData> m_data{};
    std::uint32_t m_tag = 0;
  };

  bool Put(const Packet& packet);
  // True with the oldest packet; false when another consumer took the last one first.
  bool Get(Packet& out);
  // Removes every packet; a waiting consumer goes on waiting.
  void Clear();
  std::size_t Size() const;
  // Consumers waiting for "not empty" at this moment.
  std::size_t Waiting() const;

 private:
  vexo::Event m_notEmpty{vexo::Event::Mode::Manual};
  // "Not empty" is set and reset only while this is held, so no consumer sleeps while data wait.
  mutable std::mutex m_lock;
  std::deque<Packet> m_packets;
  std::size_t m_waiting = 0;
};
