#pragma once
// The input event queue between the threads that receive events (the dispatch server's callback
// sink, the remote link's receiver) and the GUI thread, which empties it on its queue timer. First
// in, first out, items held by value, one named lock held only for one copy in or out; there is no
// "not empty" event: the reader polls.
//
// A slow GUI thread never blocks a producer, and the queue never grows past its bound (100,000
// items): a producer that can hold its sender asks HasRoom first; a Put at the bound drops the
// oldest item and counts it, and the reader writes the count to the main log at its next take.
// Any thread may Put; one reader takes.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "console/model/JourRecord.h"
#include "console/shell/LockService.h"
#include "platform/sync/Event.h"

// One queue item: a journal event (kind 0) or a control message of the server (any other kind),
// whose first Param bytes of the body are its payload.
struct CInpEvent : CJourRecord {
  static constexpr std::size_t kBodySize = 128;

  std::uint32_t Kind = 0;
  std::uint32_t Param = 0;
  std::array<std::uint8_t, kBodySize> Body{};
};

class CInpEventQueue {
 public:
  static constexpr std::size_t kMaxItems = 100'000;

  explicit CInpEventQueue(vexo::LockService& locks, std::size_t bound = kMaxItems);
  CInpEventQueue(const CInpEventQueue&) = delete;
  CInpEventQueue& operator=(const CInpEventQueue&) = delete;
  ~CInpEventQueue();

  // Appends a copy at the back (dropping the oldest at the bound). False when the lock was not
  // taken: the caller drops the event.
  bool Put(const CInpEvent& event);
  // Whether n more items fit below the bound now; false when the lock was not taken.
  bool HasRoom(std::size_t n);
  // Takes the front item into out and decodes its record's status; false when the queue is empty
  // or the lock was not taken (out unchanged).
  bool Read(CInpEvent& out);
  // Moves every item queued now into out (emptied first) in one short hold of the lock, then
  // decodes their records' status; the drain's way, so that producers never wait while a
  // burst is taken one item at a time. The number taken; 0 when the lock was not taken.
  std::size_t TakeAll(std::deque<CInpEvent>& out);
  // The items queued now (under the reader's lock); 0 when the lock was not taken. The drain
  // takes no more than this in one tick, so producers that never pause cannot hold it for ever.
  std::size_t GetCount();
  // Items dropped at the bound since the queue was made.
  std::uint64_t GetDropped() const { return m_dropped.load(); }

 private:
  vexo::LockService& m_locks;
  const std::size_t m_bound;
  vexo::Event m_lock{vexo::Event::Mode::Auto, true};
  std::deque<CInpEvent> m_items;
  std::atomic<std::uint64_t> m_dropped{0};
  std::uint64_t m_droppedUnlogged = 0;  // under the lock
};
