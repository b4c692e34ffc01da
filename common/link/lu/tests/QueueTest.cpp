/*
 * Runs three queues under several threads. CAudioQueue and CPackQueue make Get wait until
 * something is put, while CLockedQueue returns an empty optional at once and lets a caller hold
 * its lock over several operations. Where many threads share a blocking queue, items are tagged
 * with producer and index, and each consumer ends on a stop item of its own, queued after the
 * producers have finished.
 */
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/lu/AudioQueue.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "common/link/lu/PackQueue.h"

namespace {

// Returns once `n` consumers sit in their wait: no sleeps, just yielding until they are there.
template <class Queue>
void AwaitWaiting(const Queue& q, std::size_t n) {
  while (q.Waiting() < n) std::this_thread::yield();
}

// Puts the low byte of the word at index 0 of the sound and the next byte at index 2047, so a copy
// that stops early shows.
CAudioQueue::Block AudioBlock(std::uint32_t word) {
  CAudioQueue::Block b;
  b.m_word = word;
  b.m_sound[0] = static_cast<std::uint8_t>(word);
  b.m_sound[2047] = static_cast<std::uint8_t>(word >> 8);
  return b;
}

// Fills the data whatever the length says, so bytes past m_len that come through the queue are
// visible.
CPackQueue::Packet Packet(std::int32_t len, std::uint32_t tag, std::uint8_t fill = 0xAB) {
  CPackQueue::Packet p;
  p.m_len = len;
  p.m_data.fill(fill);
  p.m_tag = tag;
  return p;
}

// Each of `producers` threads puts `each` tags (producer << 16 | index) through `put`.
template <class Put>
void Produce(std::uint32_t producers, std::uint32_t each, Put put) {
  std::vector<std::thread> threads;
  for (std::uint32_t p = 0; p < producers; ++p)
    threads.emplace_back([&, p] {
      for (std::uint32_t i = 0; i < each; ++i) put(p << 16 | i);
    });
  // Joining here means that whatever the caller puts next stands behind every tag.
  for (auto& t : threads) t.join();
}

}  // namespace

TEST(CAudioQueue, GetBlocksUntilPutAndKeepsOrder) {
  CAudioQueue q;
  std::atomic<bool> got = false;
  CAudioQueue::Block out;
  std::thread consumer([&] {
    q.Get(out);
    got = true;
  });
  // Without this wait the check of got could run before the consumer reached Get and would prove
  // nothing.
  AwaitWaiting(q, 1);
  EXPECT_FALSE(got);
  q.Put(AudioBlock(7));
  consumer.join();
  EXPECT_EQ(out.m_word, 7u);
  EXPECT_EQ(out.m_sound[0], 7);

  q.Put(AudioBlock(0x101));
  q.Put(AudioBlock(0x202));
  ASSERT_TRUE(q.Get(out));
  EXPECT_EQ(out.m_word, 0x101u);
  EXPECT_EQ(out.m_sound[2047], 1);
  ASSERT_TRUE(q.Get(out));
  EXPECT_EQ(out.m_word, 0x202u);
  EXPECT_EQ(q.Size(), 0u);

  // A third Get waits again.
  std::thread third([&] { q.Get(out); });
  AwaitWaiting(q, 1);
  q.Put(AudioBlock(3));
  third.join();
  EXPECT_EQ(out.m_word, 3u);
}

TEST(CAudioQueue, ManyProducersAndConsumersLoseNothing) {
  // The stop word cannot be a tag, since the highest is 3 << 16 | 499.
  constexpr std::uint32_t kProducers = 4, kEach = 500, kConsumers = 3, kStop = 0xFFFFFFFF;
  CAudioQueue q;
  std::mutex seenLock;
  std::vector<std::uint32_t> seen;
  std::vector<std::thread> consumers;
  for (std::uint32_t c = 0; c < kConsumers; ++c)
    consumers.emplace_back([&] {
      std::vector<std::uint32_t> mine;
      // Starts at -1 so that index 0 passes the greater-than check.
      std::vector<std::int64_t> last(kProducers, -1);
      for (CAudioQueue::Block b; q.Get(b) && b.m_word != kStop;) {
        const std::uint32_t producer = b.m_word >> 16, n = b.m_word & 0xFFFF;
        EXPECT_GT(std::int64_t(n), last[producer]);  // each producer's blocks stay in order
        last[producer] = n;
        mine.push_back(b.m_word);
      }
      std::lock_guard lock(seenLock);
      seen.insert(seen.end(), mine.begin(), mine.end());
    });
  Produce(kProducers, kEach, [&](std::uint32_t tag) { q.Put(AudioBlock(tag)); });
  // A consumer takes one stop block and ends, so there must be one for each or a join would hang.
  for (std::uint32_t c = 0; c < kConsumers; ++c) q.Put(AudioBlock(kStop));
  for (auto& t : consumers) t.join();
  // The vector counts repeats and the set does not; both at 2000 means nothing was lost or
  // delivered twice.
  EXPECT_EQ(seen.size(), kProducers * kEach);
  EXPECT_EQ(std::set<std::uint32_t>(seen.begin(), seen.end()).size(), kProducers * kEach);
}

TEST(CPackQueue, PutKeepsOnlyLengthsFrom0To256) {
  struct Case {
    const char* name;
    std::int32_t len;
    std::int32_t wantLen;
    std::uint32_t wantTag;
  };
  // A length out of range does not fail Put: an empty packet with tag 0 is queued in its place.
  const Case cases[] = {
      {"empty", 0, 0, 5},          {"short", 3, 3, 5},       {"full", 256, 256, 5},
      {"one too long", 257, 0, 0}, {"300 bytes", 300, 0, 0}, {"negative", -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPackQueue q;
    EXPECT_TRUE(q.Put(Packet(c.len, 5)));
    // Stale contents, so the loop below shows that Get overwrites the whole array, with zeros past
    // the length.
    CPackQueue::Packet out = Packet(9, 9, 0xEE);
    ASSERT_TRUE(q.Get(out));
    EXPECT_EQ(out.m_len, c.wantLen);
    EXPECT_EQ(out.m_tag, c.wantTag);
    for (std::int32_t i = 0; i < CPackQueue::kMaxData; ++i)
      ASSERT_EQ(out.m_data[i], i < c.wantLen ? 0xAB : 0) << i;
  }
}

TEST(CPackQueue, ClearLeavesAWaitingConsumerWaiting) {
  CPackQueue q;
  q.Put(Packet(1, 1));
  q.Put(Packet(1, 2));
  q.Clear();
  EXPECT_EQ(q.Size(), 0u);
  CPackQueue::Packet out;
  bool got = false;
  std::thread consumer([&] { got = q.Get(out); });
  AwaitWaiting(q, 1);
  q.Clear();  // must not wake it with nothing to take
  q.Put(Packet(2, 3));
  consumer.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(out.m_tag, 3u);
}

TEST(CPackQueue, ManyProducersAndConsumersLoseNothing) {
  constexpr std::uint32_t kProducers = 4, kEach = 500, kConsumers = 3, kStop = 0xFFFFFFFF;
  CPackQueue q;
  std::mutex seenLock;
  std::set<std::uint32_t> seen;
  // Counts deliveries, since the set alone would hide a packet taken twice.
  std::atomic<std::size_t> received = 0;
  std::vector<std::thread> consumers;
  for (std::uint32_t c = 0; c < kConsumers; ++c)
    consumers.emplace_back([&] {
      for (;;) {
        CPackQueue::Packet p;
        if (!q.Get(p)) continue;  // another consumer took it between the two waits
        if (p.m_tag == kStop) return;
        EXPECT_EQ(p.m_len, 4);
        ++received;
        std::lock_guard lock(seenLock);
        seen.insert(p.m_tag);
      }
    });
  Produce(kProducers, kEach, [&](std::uint32_t tag) { q.Put(Packet(4, tag)); });
  for (std::uint32_t c = 0; c < kConsumers; ++c) q.Put(Packet(0, kStop));
  for (auto& t : consumers) t.join();
  EXPECT_EQ(received, kProducers * kEach);
  EXPECT_EQ(seen.size(), kProducers * kEach);
}

TEST(CLockedQueue, KeepsOrder) {
  CLockedQueue<CPackLU> q;
  EXPECT_FALSE(q.Get().has_value());
  for (std::uint8_t i = 1; i <= 3; ++i) {
    CPackLU p;
    ASSERT_TRUE(p.Append(std::vector<std::uint8_t>(5, i)));
    q.Put(p);
  }
  for (std::uint8_t i = 1; i <= 3; ++i) {
    const auto p = q.Get();
    ASSERT_TRUE(p.has_value());
    // Byte 0 is the leading byte and byte 1 the count, so this is the first byte of the block.
    EXPECT_EQ(p->Raw()[2], i);
  }
  EXPECT_FALSE(q.Get().has_value());
}

TEST(CLockedQueue, LockedRunsOfOperationsDoNotInterleave) {
  constexpr int kThreads = 4, kEach = 1000;
  CLockedQueue<int> q;
  std::atomic<int> taken = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        {
          // The lock lasts until the closing brace and is gone before Get. The size is sure to
          // grow by exactly two only if no other thread gets in between.
          auto locked = q.Lock();
          const auto before = locked.Items().size();
          locked.Items().push_back(t);
          locked.Items().push_back(t);
          ASSERT_EQ(locked.Items().size(), before + 2);
          ASSERT_EQ(locked.Items().back(), t);
        }
        // Get cannot find the queue empty here, as every thread adds two before it takes one: 8000
        // put, 4000 taken, 4000 left.
        if (q.Get()) ++taken;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken, kThreads * kEach);
  EXPECT_EQ(q.Size(), std::size_t(kThreads * kEach));
  q.Clear();
  EXPECT_EQ(q.Size(), 0u);
}
