#pragma once
// The line queue of a log: any thread pushes, the log's one writer takes. It keeps at most the
// newest 101 lines, dropping the oldest, so a writer that falls behind bounds the memory instead
// of blocking the callers.
//
// Callers do not queue behind one another: each push draws a ticket and fills its own slot of a
// ring, under that slot's lock alone. The writer is woken only when it sleeps, and while it naps
// after writing only once a batch of lines waits: at the remote log's rates a wake per line cost
// the receive thread more than its sends. Take is for one taker at a time (the writer); others
// wait for it.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sync/Event.h"

class CStringQueue {
 public:
  // Before a line is added the oldest go while more than this many wait.
  static constexpr std::size_t kKeepLimit = 100;

  CStringQueue() = default;
  CStringQueue(const CStringQueue&) = delete;
  CStringQueue& operator=(const CStringQueue&) = delete;

  void Push(std::wstring line);
  // The oldest line, if any.
  std::optional<std::wstring> Take();
  // The oldest line into `line`, whose old room goes to the line's slot: the pusher that fills the
  // slot next frees it on its own thread, where the block came from and where the allocator keeps
  // it at hand. False when none waits.
  bool TakeInto(std::wstring& line);
  // A writer's nap ends early once this many lines wait.
  static constexpr std::size_t kWakeAt = 32;

  // Blocks until a line waits or Wake was called.
  void WaitNotEmpty();
  // Blocks until kWakeAt lines wait, Wake was called or the time passed.
  void Nap(std::chrono::milliseconds most);
  // Wakes a waiting writer without adding a line.
  void Wake() { m_wake.Set(); }
  std::size_t Size() const;

 private:
  // More slots than lines kept, so a kept line's slot is never reused while it waits.
  static constexpr std::size_t kSlots = 128;
  static_assert(kSlots > kKeepLimit + 1);

  struct alignas(64) Slot {
    std::mutex lock;
    // The ticket of the line held, plus one; 0 while the slot never held one.
    std::uint64_t ticket = 0;
    std::wstring line;
  };

  // Tickets drawn by Push so far; the next line's ticket.
  alignas(64) std::atomic<std::uint64_t> m_pushed{0};
  // The next ticket to take, behind which every line was taken or dropped.
  alignas(64) std::atomic<std::uint64_t> m_taken{0};
  std::mutex m_takeLock;
  enum Sleep : int { kAwake, kAsleep, kNapping };
  std::size_t Waiting() const;

  std::atomic<int> m_sleeping{kAwake};
  vexo::Event m_wake{vexo::Event::Mode::Auto, false};
  std::array<Slot, kSlots> m_slots;
};
