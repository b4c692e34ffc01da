/*
 * Checks the adapter that turns input from two sources into items of one queue: the sink passes
 * separate arguments, the remote link passes CDispMsg messages. Packets of kind 13 are profile
 * results and go to the GUI sink as a posted message instead. The tests call a producer method,
 * then drain the queue or look at the recorded posts. The closing flag is handed over as a
 * callable, so a change of m_closing takes effect after the producers are made.
 */
#include "console/shell/InpProducers.h"

#include <numeric>
#include <optional>

#include "console/shell/tests/ShellFixture.h"

namespace {

using shelltest::InstantSlices;
using shelltest::RecordingSink;

// Bytes 1, 2, 3 and so on, so that a shifted copy shows. The values wrap after 255: in a run of
// 300 the 256th byte is 0 and the next is 1.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t(1));
  return bytes;
}

// Writes the fields in the order kind, value, length, bytes; && stops at the first that fails. The
// length is an argument of its own so that a test can make it disagree with the bytes that follow.
CDispMsg Packet8(std::uint8_t kind, std::uint32_t value, std::uint8_t length,
                 std::span<const std::uint8_t> bytes) {
  CDispMsg m;
  m.Begin(kTypeDispPacket);
  EXPECT_TRUE(m.PutU8(kind) && m.PutU32(value) && m.PutU8(length) && m.PutBytes(bytes));
  return m;
}

class InpProducersTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_locks = std::make_unique<vexo::LockService>(*m_log, m_slices.Timing());
    m_queue = std::make_unique<CInpEventQueue>(*m_locks);
    m_gui = std::make_unique<RecordingSink>();
    m_producers = std::make_unique<InpProducers>(*m_queue, *m_gui, [this] { return m_closing; });
  }
  void TearDown() override {
    // The producers refer to the queue and the queue to the locks, so they are released in that
    // order.
    m_producers.reset();
    m_queue.reset();
    m_locks.reset();
    ShellTest::TearDown();
  }
  // Takes items until Read fails. A lock not taken also ends the loop, so neverTake must be off
  // for the result to mean anything.
  std::vector<CInpEvent> Drain() {
    std::vector<CInpEvent> items;
    CInpEvent e;
    while (m_queue->Read(e)) items.push_back(e);
    return items;
  }

  InstantSlices m_slices;
  std::unique_ptr<RecordingSink> m_gui;
  bool m_closing = false;
  std::unique_ptr<vexo::LockService> m_locks;
  std::unique_ptr<CInpEventQueue> m_queue;
  std::unique_ptr<InpProducers> m_producers;
};

TEST_F(InpProducersTest, PacketsBecomeControlItemsOrProfileResults) {
  enum class From { Sink, Remote };
  struct Case {
    const char* name;
    From from;
    std::uint32_t kind;
    std::uint32_t value;
    std::size_t bytes;
    std::optional<std::uint8_t> lyingLength;   // remote only: the length byte, when it lies
    std::optional<std::uint32_t> wantParam;    // none: nothing queued
    std::optional<std::uintptr_t> wantPosted;  // wParam of 32782
  };
  // A parameter is cut at 128 bytes, as the rows with 300 and 200 show. Kind 0 is dropped from
  // either source, while kind 14 is queued from the sink only. A length byte of 10 over 4 bytes
  // loses the whole packet; a length of 2 over the same 4 keeps the first 2.
  const Case cases[] = {
      {"sink, 300 bytes", From::Sink, 5, 77, 300, {}, 128, {}},
      {"sink, 5 bytes", From::Sink, 5, 77, 5, {}, 5, {}},
      {"sink, no bytes", From::Sink, 2, 77, 0, {}, 0, {}},
      {"sink, kind 0", From::Sink, 0, 77, 5, {}, {}, {}},
      {"sink, kind 13", From::Sink, 13, 2, 5, {}, {}, 2},
      {"sink, kind 14 is queued", From::Sink, 14, 77, 1, {}, 1, {}},
      {"remote, 200 bytes", From::Remote, 9, 78, 200, {}, 128, {}},
      {"remote, 4 bytes", From::Remote, 9, 78, 4, {}, 4, {}},
      {"remote, kind 0", From::Remote, 0, 78, 4, {}, {}, {}},
      {"remote, kind 13", From::Remote, 13, 4, 4, {}, {}, 4},
      {"remote, kind 14 is the link's", From::Remote, 14, 1, 3, {}, {}, {}},
      {"remote, length past the end", From::Remote, 9, 78, 4, 10, {}, {}},
      {"remote, length short of the end", From::Remote, 9, 78, 4, 2, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one test, so the fixture is rebuilt by hand to give each an empty queue and
    // no earlier posts. The framework's own TearDown then matches the last SetUp.
    TearDown();
    SetUp();
    const auto bytes = Counting(c.bytes);
    if (c.from == From::Sink) {
      m_producers->SinkPacket(c.kind, c.value, bytes);
    } else {
      // The length travels as one byte, so a remote row cannot state more than 255; the longest
      // here has 200.
      CDispMsg m =
          Packet8(std::uint8_t(c.kind), c.value, c.lyingLength.value_or(std::uint8_t(c.bytes)), bytes);
      m_producers->RemotePacket(m);
    }
    const auto items = Drain();
    // Must be an ASSERT: items[0] is read below and does not exist when nothing was queued.
    ASSERT_EQ(items.size(), c.wantParam ? 1u : 0u);
    if (c.wantParam) {
      const CInpEvent& e = items[0];
      EXPECT_EQ(e.Kind, c.kind);
      EXPECT_EQ(e.IdLift, c.value);
      // Packets carry key 0, the value with which RemoteEvent refuses an event.
      EXPECT_EQ(e.Key, 0);
      EXPECT_EQ(e.Param, *c.wantParam);
      std::array<std::uint8_t, CInpEvent::kBodySize> want{};
      std::copy_n(bytes.begin(), *c.wantParam, want.begin());  // past the parameter: zero
      EXPECT_EQ(e.Body, want);
    }
    const auto posted = m_gui->Posted();
    ASSERT_EQ(posted.size(), c.wantPosted ? 1u : 0u);
    if (c.wantPosted) {
      EXPECT_EQ(posted[0].message, 32782u);
      EXPECT_EQ(posted[0].wParam, *c.wantPosted);
    }
  }
}

TEST_F(InpProducersTest, SinkEventsTakeTheirArgumentsInTheSinksOrder) {
  // Two more bytes than the item takes: the count below is 4 and the last flag kept is 0x08.
  const std::uint8_t faults[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};
  const vexo::OleDate when = vexo::OleDate::FromParts({2024, 3, 5, 7, 8, 9});
  // The key comes as two halves, the low one first. The numbers all differ, so two swapped
  // arguments would fail a check below.
  ASSERT_TRUE(m_producers->SinkEvent(0x89ABCDEF, 0x81234567, 42, when, faults, 0xA1, 0xB2C3, 0x06, 0x85, 11,
                                     L"Авария", 3));
  const auto items = Drain();
  ASSERT_EQ(items.size(), 1u);
  const CInpEvent& e = items[0];
  EXPECT_EQ(e.Kind, 0u);
  EXPECT_EQ(e.Key, std::int64_t(0x8123456789ABCDEFull));  // high half over low: a negative key
  EXPECT_EQ(e.IdLift, 42u);
  EXPECT_EQ(e.Time, when);
  EXPECT_EQ(e.FaultBits.m_count, 4u);
  EXPECT_EQ(e.FaultBits.m_flags[3], 0x08);
  EXPECT_EQ(e.AuxByte, 0xA1u);
  EXPECT_EQ(e.AuxNumber, 0xB2C3u);
  // Only the low four bits are compared, so a flag that decoding the status adds above them does
  // not matter.
  EXPECT_EQ(e.Flags & 0x0F, 0x06u);
  EXPECT_EQ(e.Status, 0x85u);
  EXPECT_EQ(e.Class, 11u);
  EXPECT_EQ(e.Text, L"Авария");
  EXPECT_EQ(e.Origin, 3u);
  EXPECT_EQ(e.Param, 0u);
}

TEST_F(InpProducersTest, RemoteEventsNeedAKey) {
  CDispMsg::Event ev;
  ev.key = 0x0102030405060708ull;
  ev.lift = 42;
  ev.time = vexo::OleDate::FromParts({2024, 3, 5, 7, 8, 9});
  ev.n1 = 0x05;
  ev.b1 = 1;  // origin
  ev.b2 = 2;  // class
  ev.b3 = 3;  // status
  ev.b4 = 4;  // auxiliary byte
  ev.w1 = 0x0506;
  ev.text = L"Вызов";
  CDispMsg m;
  ASSERT_TRUE(m.MakeEventRecord(ev));
  EXPECT_TRUE(m_producers->RemoteEvent(m));
  // The record is otherwise the one accepted above, so the zero key alone causes the refusal.
  ev.key = 0;
  ASSERT_TRUE(m.MakeEventRecord(ev));
  EXPECT_FALSE(m_producers->RemoteEvent(m));
  // A key but the message ends inside the lift field.
  ev.key = 9;
  ASSERT_TRUE(m.MakeEventRecord(ev));
  // Keeps the first 17 bytes and writes that length into the first two, low byte first, so the
  // message agrees with its own size and only the lift field is incomplete.
  std::vector<std::uint8_t> head(m.Bytes().begin(), m.Bytes().begin() + 17);
  head[0] = 17;
  head[1] = 0;
  CDispMsg cut;
  // The cut message is still accepted as a message, so the refusal below comes from RemoteEvent
  // reading past its end.
  ASSERT_TRUE(cut.CopyFrom(head));
  EXPECT_FALSE(m_producers->RemoteEvent(cut));

  const auto items = Drain();
  ASSERT_EQ(items.size(), 1u);
  const CInpEvent& e = items[0];
  EXPECT_EQ(e.Key, 0x0102030405060708);
  EXPECT_EQ(e.IdLift, 42u);
  EXPECT_EQ(e.Time, ev.time);
  EXPECT_EQ(e.Origin, 1u);
  EXPECT_EQ(e.Class, 2u);
  EXPECT_EQ(e.Status, 3u);
  EXPECT_EQ(e.AuxByte, 4u);
  EXPECT_EQ(e.AuxNumber, 0x0506u);
  EXPECT_EQ(e.Text, L"Вызов");
}

TEST_F(InpProducersTest, TheSinkDropsWhileTheConsoleClosesButTheRemoteLinkDoesNot) {
  m_closing = true;
  const std::uint8_t bytes[] = {1, 2};
  EXPECT_FALSE(m_producers->SinkEvent(1, 0, 42, vexo::OleDate::Null(), {}, 0, 0, 0, 0, 0, L"", 0));
  EXPECT_FALSE(m_producers->SinkPacket(5, 42, bytes));
  // Profile results are held back as well, although they would bypass the queue.
  EXPECT_FALSE(m_producers->SinkPacket(13, 1, bytes));
  EXPECT_TRUE(Drain().empty());
  EXPECT_TRUE(m_gui->Posted().empty());
  // The same kind, value and bytes as the sink packet refused above, so only the source makes the
  // difference.
  CDispMsg m = Packet8(5, 42, 2, bytes);
  EXPECT_TRUE(m_producers->RemotePacket(m));
  EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(InpProducersTest, AnEventWhoseLockIsNotTakenIsCounted) {
  // The packet and the event both fail at the queue's lock, and each adds one to the count. The
  // later success leaves it at 2: the count is a running total, not a state.
  m_slices.neverTake = true;
  const std::uint8_t bytes[] = {1};
  EXPECT_FALSE(m_producers->SinkPacket(5, 42, bytes));
  EXPECT_FALSE(m_producers->SinkEvent(1, 0, 42, vexo::OleDate::Null(), {}, 0, 0, 0, 0, 0, L"", 0));
  EXPECT_EQ(m_producers->GetDropped(), 2u);
  m_slices.neverTake = false;
  EXPECT_TRUE(m_producers->SinkPacket(5, 42, bytes));
  EXPECT_EQ(m_producers->GetDropped(), 2u);
}

}  // namespace
