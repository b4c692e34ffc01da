// The serial voice link against the simulated voice device of tests/peers.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "console/lifttools/voice/ComMultiGGS.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using vexo::test::Line;

// Runs the link against a simulator in its own process. What the link sends to the server is
// parsed and kept in sent, guarded by mutex, while the simulator's printed lines show what reached
// the device.
class DevicePeerFixture : public ::testing::Test {
 protected:
  DevicePeerFixture() {
    ComMultiGGS::Parts p;
    p.send = [this](const CDispMsg& m) {
      CDispMsg copy = m;
      CDispMsg::Voice v;
      EXPECT_TRUE(copy.ParseVoice(v));
      std::lock_guard lock(mutex);
      sent.push_back(v);
      arrived.notify_all();
    };
    link = std::make_unique<ComMultiGGS>(std::move(p));
  }
  void SetUp() override {
    // The simulator prints "PTY " and the name of its port; the name is what follows those four
    // characters, and Start needs it.
    ASSERT_TRUE(peer.WaitLines(Line("PTY"), 1, 10s));
    for (const auto& l : peer.Lines())
      if (l.rfind("PTY ", 0) == 0) port = l.substr(4);
  }
  // The next message to the server after the first `after`; nullopt when none came.
  std::optional<CDispMsg::Voice> NextSent(std::size_t after) {
    // The list only grows, so an index taken from SentCount stays valid while later messages
    // arrive.
    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, 10s, [&] { return sent.size() > after; })) return std::nullopt;
    return sent[after];
  }
  std::size_t SentCount() {
    std::lock_guard lock(mutex);
    return sent.size();
  }

  vexo::test::PeerProcess peer{std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_UnitSim", {"--serial", "--lifetime", "30"}};
  std::string port;
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<CDispMsg::Voice> sent;
  // Declared last and so destroyed first, while the mutex and list its callback uses still exist.
  std::unique_ptr<ComMultiGGS> link;
};

Bytes Counting(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

TEST_F(DevicePeerFixture, RelaysBetweenTheDeviceAndTheServer) {
  ASSERT_FALSE(port.empty());
  ASSERT_NO_THROW(link->Start(7, 7, port, 42));
  ASSERT_TRUE(peer.WaitLines(Line("START", {{"a", 7}, {"b", 7}}), 1, 10s));

  struct Case {
    const char* name;
    std::string command;
    std::optional<Bytes> payload;
  };
  // A short frame is expected as 60 counted bytes and 37 zeros, filling the 97-byte payload.
  Bytes sixty = Counting(60);
  sixty.resize(97, 0);
  const Case cases[] = {
      {"60 bytes", "voice 60", sixty},
      {"kind 4 is not relayed", "send 4 1 0 0 0102030405", std::nullopt},
      {"97 bytes", "voice 97", Counting(97)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = SentCount();
    peer.WriteLine(c.command);
    peer.WriteLine("voice 97");  // always relayed: the case has had its turn once it is there
    auto first = NextSent(before);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->lift, 42u);
    EXPECT_EQ(first->data, c.payload.value_or(Counting(97)));
    // Takes the marker frame too. Otherwise it could arrive after the next case has read its count
    // and pass for that case's result.
    if (c.payload) {
      auto second = NextSent(before + 1);
      ASSERT_TRUE(second);
      EXPECT_EQ(second->data, Counting(97));
    }
  }

  // The server's voice reaches the device, whose echo comes back.
  const std::size_t before = SentCount();
  Bytes payload(97, 0x44);
  // A last byte unlike the rest shows that the payload came back whole and in order.
  payload[96] = '_';
  ASSERT_TRUE(link->PutFrame(42, payload));
  // 110 is the 97-byte payload behind a 13-byte header.
  ASSERT_TRUE(peer.WaitLines(Line("RX", {{"kind", 7}, {"len", 110}}), 1, 10s));
  auto echo = NextSent(before);
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->data, payload);

  link->Stop();
  link->Stop();
  peer.WriteLine("send 4 1 0 0 -");
  peer.WriteLine("quit");
  // Waits for two because the kind 4 case above already caused one. By the second, the simulator
  // has worked on past the stops, and its STOP lines can be counted.
  peer.WaitLines(Line("TX", {{"kind", 4}}), 2, 10s);
  std::size_t stops = 0;
  for (const auto& l : peer.Lines()) stops += l == "STOP" ? 1 : 0;
  EXPECT_EQ(stops, 1u);
}

}  // namespace
