/*
 * Checks how incoming events become queue items and how a tool port's calls reach the dispatch
 * server. The first test puts events through an InpEventTarget into a real CInpEventQueue and
 * drains it; the second calls the conversion directly. The queue's locks come from a LockService
 * built on the fixture's log and on lock slices that do not wait. The last test connects a root to
 * a fake dispatch server and looks at what the fake received.
 */
#include "console/shell/ServerTargets.h"

#include <deque>

#include "common/link/errors/ErrorXML.h"
#include "console/model/tests/ServerFixture.h"
#include "console/shell/tests/ShellFixture.h"

namespace {

using shelltest::InstantSlices;

class ServerTargetsTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_locks = std::make_unique<vexo::LockService>(*m_log, m_slices.Timing());
    m_queue = std::make_unique<CInpEventQueue>(*m_locks);
  }
  // Reverse order of SetUp: the queue was built on the lock service, and the lock service on the
  // log that the base fixture closes.
  void TearDown() override {
    m_queue.reset();
    m_locks.reset();
    ShellTest::TearDown();
  }
  std::deque<CInpEvent> TakeAll() {
    std::deque<CInpEvent> out;
    m_queue->TakeAll(out);
    return out;
  }

  InstantSlices m_slices;
  std::unique_ptr<vexo::LockService> m_locks;
  std::unique_ptr<CInpEventQueue> m_queue;
};

TEST_F(ServerTargetsTest, TheSinksItemsReachTheQueueFieldByField) {
  InpEventTarget target(*m_queue);
  vexo::InputEvent e;
  // Negative and wider than 32 bits, so a key narrowed on its way through the queue would fail the
  // comparison below.
  e.key = -81985529216486895;
  e.id = 42;
  e.time = vexo::OleDate(45000.5);
  e.faultBits.Parse(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6});
  e.fields = {1, 2, 3, 4, 5};
  e.text = L"Вызов диспетчера";
  e.origin = 9;
  target.Put(e);

  vexo::InputEvent packet;
  packet.kind = 26;
  packet.id = 77;
  packet.param = 3;
  packet.body = {0xA1, 0xB2, 0xC3};
  target.Put(packet);

  const auto items = TakeAll();
  ASSERT_EQ(items.size(), 2u);
  const CInpEvent& j = items[0];
  EXPECT_EQ(j.Kind, 0u);
  EXPECT_EQ(j.Key, -81985529216486895);
  EXPECT_EQ(j.IdLift, 42u);
  EXPECT_EQ(j.Time, vexo::OleDate(45000.5));
  EXPECT_EQ(j.FaultBits, e.faultBits);
  // The five numbers of e.fields land in order in AuxByte, AuxNumber, Flags, Status and Class.
  EXPECT_EQ(j.AuxByte, 1u);
  EXPECT_EQ(j.AuxNumber, 2u);
  // kJourFaultBit is masked out, so this compares just the part of Flags that came from the third
  // field.
  EXPECT_EQ(j.Flags & ~kJourFaultBit, 3u);
  EXPECT_EQ(j.Status, 4u);
  EXPECT_EQ(j.Class, 5u);
  EXPECT_EQ(j.Text, L"Вызов диспетчера");
  EXPECT_EQ(j.Origin, 9u);
  const CInpEvent& p = items[1];
  EXPECT_EQ(p.Kind, 26u);
  EXPECT_EQ(p.IdLift, 77u);
  EXPECT_EQ(p.Param, 3u);
  EXPECT_EQ(p.Body[0], 0xA1);
  EXPECT_EQ(p.Body[2], 0xC3);
  // Three bytes were sent, so the byte right after them must read as zero.
  EXPECT_EQ(p.Body[3], 0);
}

TEST_F(ServerTargetsTest, ABodyNeverRunsPastTheItemsRoom) {
  vexo::InputEvent e;
  e.kind = 26;
  e.param = 300;  // lies
  // Both the claimed 300 and the real 200 bytes exceed the room: Param must come out as kBodySize,
  // with the last byte of the body still filled.
  e.body.assign(200, 0x5A);
  const CInpEvent item = InpEventTarget::ToInpEvent(e);
  EXPECT_EQ(item.Param, CInpEvent::kBodySize);
  EXPECT_EQ(item.Body.back(), 0x5A);
}

// The tool port's server reaches the dispatch server through the root.
class RootToolServerTest : public vexo::testing::ServerRootFixture {};

TEST_F(RootToolServerTest, SubscriptionsAndDataGoThroughTheRootsOperations) {
  auto dsp = std::make_shared<vexo::testing::FakeDsp>();
  // The root gets the same fake that the test holds, so its recorded lift and bytes can be read
  // after each call.
  auto root = MakeRoot([&](std::shared_ptr<IVEXODsp>& out) {
    out = dsp;
    return vexo::S_OK;
  });
  root->ConnectServer();
  RootToolServer server(*root);
  EXPECT_TRUE(server.SubscripMsg(5, true));
  EXPECT_EQ(dsp->lastLift, 5u);
  const std::uint8_t data[] = {0x0A, 0x0B};
  EXPECT_TRUE(server.SendMsg(5, 3, data));
  EXPECT_EQ(dsp->lastBytes, (vexo::Bytes{0x0A, 0x0B}));

  // A second refusal reaches the tool port, which logs and shows it.
  dsp->Script("SendMsg", {vexo::E_FAIL, vexo::E_FAIL});
  EXPECT_THROW(server.SendMsg(5, 3, data), ErrorXML);
}

}  // namespace
