/*
 * Checks a bounded queue of input events that producers fill with Put and a reader empties with
 * Read or TakeAll, each step under a lock from the lock service. A full queue gives up its oldest
 * item rather than refuse the new one, and counts the loss for the reader to log. The fixture's
 * InstantSlices can make the lock fail through neverTake; the last test uses real locks and
 * threads instead. AuxNumber serves here as a sequence number that shows which items survived and
 * in what order.
 */
#include "console/shell/InpEventQueue.h"

#include <thread>

#include "console/shell/tests/ShellFixture.h"

namespace {

using shelltest::InstantSlices;

CInpEvent Control(std::uint32_t kind, std::uint32_t lift, std::uint32_t seq) {
  CInpEvent e;
  e.Kind = kind;
  e.IdLift = lift;
  e.AuxNumber = seq;
  return e;
}

class InpEventQueueTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_locks = std::make_unique<vexo::LockService>(*m_log, m_slices.Timing());
    m_queue = std::make_unique<CInpEventQueue>(*m_locks);
  }
  void TearDown() override {
    // The queue was built on the lock service and the service on the log, so they go in reverse
    // order, the base fixture last.
    m_queue.reset();
    m_locks.reset();
    ShellTest::TearDown();
  }

  InstantSlices m_slices;
  std::unique_ptr<vexo::LockService> m_locks;
  std::unique_ptr<CInpEventQueue> m_queue;
};

TEST_F(InpEventQueueTest, TakingCopiesTheWholeItemAndDecodesItsStatus) {
  CInpEvent e = Control(6, 42, 1);
  e.Status = 0xA5;  // fault-bit event: group 2, number 5
  e.Flags = kJourByOperator;
  e.Text = L"дверь";
  e.Param = 3;
  e.Body[0] = 0x12;
  e.Body[2] = 0x34;
  e.Body[127] = 0x56;  // past the parameter, yet copied: the body goes whole
  ASSERT_TRUE(m_queue->Put(e));

  CInpEvent out;
  ASSERT_TRUE(m_queue->Read(out));
  EXPECT_EQ(out.Kind, 6u);
  EXPECT_EQ(out.IdLift, 42u);
  EXPECT_EQ(out.Text, L"дверь");
  EXPECT_EQ(out.Param, 3u);
  EXPECT_EQ(out.Body, e.Body);
  // The event put in sets neither Code, the fault flag nor StateB; they come from its status.
  EXPECT_EQ(out.Code, 17u);
  EXPECT_TRUE(out.Flags & kJourFaultBit);
  EXPECT_EQ(out.StateB, 1u);

  // A failed Read must leave the caller's item alone, so the last one taken is kept for
  // comparison.
  CInpEvent untouched = out;
  EXPECT_FALSE(m_queue->Read(out));
  EXPECT_EQ(out.Text, untouched.Text);
  EXPECT_EQ(out.Kind, untouched.Kind);
}

TEST_F(InpEventQueueTest, AFullQueueDropsItsOldestAndTheReaderLogsTheCount) {
  // Two more than fit, so numbers 0 and 1 are pushed out and the first Read gives 2. Put still
  // returns true: losing an old item is no failure of the new one.
  for (std::uint32_t i = 0; i < CInpEventQueue::kMaxItems + 2; ++i)
    ASSERT_TRUE(m_queue->Put(Control(1, 7, i)));
  EXPECT_EQ(m_queue->GetDropped(), 2u);
  CInpEvent out;
  ASSERT_TRUE(m_queue->Read(out));
  EXPECT_EQ(out.AuxNumber, 2u);
  ASSERT_TRUE(m_queue->Read(out));
  EXPECT_EQ(out.AuxNumber, 3u);
  // Counted once, at the first take after the drops.
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{"CInpEventQueue::Read - 2 events dropped, the queue was full"});
}

// The room a holding producer asks for: what fits below the bound, nothing while the lock is not
// taken, and what a take frees.
TEST_F(InpEventQueueTest, RoomIsWhatFitsBelowTheBound) {
  CInpEventQueue small(*m_locks, 3);
  EXPECT_TRUE(small.HasRoom(3));
  EXPECT_FALSE(small.HasRoom(4));
  ASSERT_TRUE(small.Put(Control(1, 7, 0)));
  ASSERT_TRUE(small.Put(Control(1, 7, 1)));
  // Two of three places are taken, which leaves room for one item but not for two.
  EXPECT_TRUE(small.HasRoom(1));
  EXPECT_FALSE(small.HasRoom(2));
  m_slices.neverTake = true;
  // Even a request for no places fails, so false may also mean that the lock was not taken.
  EXPECT_FALSE(small.HasRoom(0));
  m_slices.neverTake = false;
  std::deque<CInpEvent> taken;
  EXPECT_EQ(small.TakeAll(taken), 2u);
  EXPECT_TRUE(small.HasRoom(3));
  // The bound is the one it was made with: a fourth item still drops the oldest.
  for (std::uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(small.Put(Control(1, 7, i)));
  EXPECT_EQ(small.GetDropped(), 1u);
}

TEST_F(InpEventQueueTest, ALockNotTakenRefusesThePut) {
  m_slices.neverTake = true;
  EXPECT_FALSE(m_queue->Put(Control(1, 7, 0)));
  // The lock works again, so the Read below fails because the queue is empty, which proves that
  // the refused item was not kept.
  m_slices.neverTake = false;
  CInpEvent out;
  EXPECT_FALSE(m_queue->Read(out));
  EXPECT_EQ(LogLines().back(), "CInpEventQueue::Put - lock not taken");
}

TEST_F(InpEventQueueTest, ItemsKeepEachProducersOrderWhileTheReaderTakes) {
  vexo::LockService realLocks(*m_log);
  CInpEventQueue queue(realLocks);
  constexpr std::uint32_t kProducers = 4, kEach = 5000;
  std::vector<std::thread> producers;
  for (std::uint32_t p = 0; p < kProducers; ++p)
    producers.emplace_back([&queue, p] {
      for (std::uint32_t i = 0; i < kEach; ++i) queue.Put(Control(1, p, i));
    });
  std::vector<std::uint32_t> next(kProducers, 0);
  std::uint32_t taken = 0;
  CInpEvent out;
  while (taken < kProducers * kEach) {
    // An empty queue only means that the producers are behind, so the reader tries again until it
    // has all 20000 items.
    if (!queue.Read(out)) continue;
    ASSERT_LT(out.IdLift, kProducers);
    // next holds the number due from each producer, so a lost, repeated or swapped item fails
    // here. The order between producers is left open.
    ASSERT_EQ(out.AuxNumber, next[out.IdLift]) << "producer " << out.IdLift;
    ++next[out.IdLift];
    ++taken;
  }
  for (auto& p : producers) p.join();
  EXPECT_FALSE(queue.Read(out));
  EXPECT_EQ(queue.GetDropped(), 0u);
}

}  // namespace
