/*
 * Runs a client connection from CoCreateComm against a component living in a child process, on a
 * session bus started for the test. Text lines written to the peer steer it, and the lines it
 * prints show which calls reached it; packets travelling the other way end in a sink. The one test
 * follows the component through its life in order: absent, answering, refusing, sending, gone.
 */
#include "common/link/comm/dbus/CommBus.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/link/dsp/dbus/DspBus.h"
#include "common/link/testsupport/PeerProcess.h"
#include "platform/ipc/tests/SessionBus.h"

namespace {

using namespace std::chrono_literals;

class CommPeer : public vexo::test::PeerProcess {
 public:
  CommPeer() : PeerProcess(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_Comm", {}) {}
  bool Ready() { return NextLine(10s) == "ready"; }
  // Waits for as many "ok" lines as commands were written so far, so that the answer to an earlier
  // command is not taken for this one's.
  bool Command(const std::string& line) {
    return WriteLine(line) && WaitLines([](const std::string& l) { return l == "ok"; }, ++m_oks, 10s);
  }
  bool Saw(const std::string& line) {
    return WaitLines([&](const std::string& l) { return l == line; }, 1, 10s);
  }

 private:
  std::size_t m_oks = 0;
};

class Sink : public ICommReceive {
 public:
  // Copies the bytes, because the span only borrows them for the length of the call, and wakes
  // WaitPackets.
  vexo::HRESULT Packet(std::uint32_t tag, std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(m_mutex);
    m_packets.push_back({tag, {bytes.begin(), bytes.end()}});
    m_cv.notify_all();
    return vexo::S_OK;
  }
  vexo::HRESULT Notice(std::uint32_t) override { return vexo::S_OK; }
  bool WaitPackets(std::size_t n) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, 10s, [&] { return m_packets.size() >= n; });
  }
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> m_packets;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
};

TEST(CommBus, CallsTravelAndTheComponentsRefusalIsToldFromItsLoss) {
  vexo::test::SessionBus bus;
  ASSERT_TRUE(bus.Running());
  std::unique_ptr<ICommSend> none;
  EXPECT_EQ(CoCreateComm(none, 2s), vexo::dsp::kNoServer);

  auto peer = std::make_unique<CommPeer>();
  ASSERT_TRUE(peer->Ready());
  std::unique_ptr<ICommSend> c;
  ASSERT_EQ(CoCreateComm(c, 10s), vexo::S_OK);
  auto sink = std::make_shared<Sink>();
  std::uint32_t cookie = 0;
  ASSERT_EQ(c->Advise(sink, cookie), vexo::S_OK);
  EXPECT_EQ(c->Connect(L"Клиент"), vexo::S_OK);
  EXPECT_TRUE(peer->Saw("call Connect Клиент"));
  const std::vector<std::uint8_t> bytes{0x00, 0x0A, 0x0B};
  EXPECT_EQ(c->SendPack(7, 255, bytes), vexo::S_OK);
  EXPECT_TRUE(peer->Saw("call SendPack 7 255 000A0B"));

  ASSERT_TRUE(peer->Command("fail SendPack 0x80004005"));
  EXPECT_EQ(c->SendPack(7, 255, bytes), vexo::E_FAIL);
  ASSERT_TRUE(peer->Command("packet 9 0102"));
  ASSERT_TRUE(sink->WaitPackets(1));
  // m_packets is read without the lock here; WaitPackets has already seen the only packet the peer
  // was told to send.
  EXPECT_EQ(sink->m_packets[0], (std::pair<std::uint32_t, std::vector<std::uint8_t>>{9, {1, 2}}));

  peer.reset();  // the component goes away
  // The client still holds its connection. Any failure code will do except E_FAIL, which the
  // component itself answered above as its refusal.
  const vexo::HRESULT lost = c->SendPack(7, 255, bytes);
  EXPECT_TRUE(vexo::FAILED(lost));
  EXPECT_NE(lost, vexo::E_FAIL);
}

}  // namespace
