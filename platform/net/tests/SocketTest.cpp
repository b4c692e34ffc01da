#include "platform/net/Socket.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vexo {
// Failures name the code instead of dumping bytes.
void PrintTo(const NetError& e, std::ostream* os) {
  *os << "code " << e.Number() << ", errno " << e.SystemError();
}
}  // namespace vexo

using namespace std::chrono_literals;
using vexo::SockAddrV4;
using vexo::SocketError;
using vexo::TcpListener;
using vexo::TcpSocket;
using vexo::UdpSocket;

namespace {

// Waits until the thread is blocked in poll(), where the sockets wait, as the kernel reports it;
// false when it never gets there.
bool WaitBlockedInPoll(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(path);
    long nr = -1;
    in >> nr;
    if (nr == SYS_poll || nr == SYS_ppoll) return true;
    std::this_thread::yield();
  }
  return false;
}

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), seed);
  return v;
}

// Two UDP ends on loopback, ports chosen by the system.
class UdpPair : public ::testing::Test {
 protected:
  void SetUp() override {
    for (UdpSocket* s : {&a, &b}) {
      ASSERT_FALSE(s->Open().Failed());
      ASSERT_FALSE(s->Bind(SockAddrV4::Loopback(0)).Failed());
    }
    auto la = a.LocalAddress();
    auto lb = b.LocalAddress();
    ASSERT_TRUE(la && lb);
    addrA = *la;
    addrB = *lb;
  }

  UdpSocket a, b;
  SockAddrV4 addrA, addrB;
};

}  // namespace

TEST_F(UdpPair, PortZeroReadsBackTheChosenPort) {
  EXPECT_NE(addrA.Port(), 0);
  EXPECT_NE(addrA.Port(), addrB.Port());
  EXPECT_EQ(addrA.Text(), L"127.0.0.1");
}

TEST_F(UdpPair, DatagramsGoBothWaysWithTheirOrigin) {
  // The receiving end waits on its own thread while the same socket sends, as a link does.
  std::vector<std::uint8_t> got(64);
  vexo::NetResult<UdpSocket::Datagram> reply = vexo::NetError::FromSystem(0);
  std::thread waiter([&] { reply = a.ReceiveFrom(got, 5s); });

  const auto ping = Bytes(10, 0x30);
  auto sent = a.SendTo(ping, addrB);
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, ping.size());
  std::uint8_t buf[524];
  auto d = b.ReceiveFrom(buf, 5s);
  ASSERT_TRUE(d) << d.Error().Number();
  EXPECT_EQ(d->from, addrA);
  ASSERT_EQ(d->size, ping.size());
  EXPECT_TRUE(std::equal(ping.begin(), ping.end(), buf));

  const auto pong = Bytes(7, 0xF0);
  ASSERT_TRUE(b.SendTo(pong, d->from));
  waiter.join();
  ASSERT_TRUE(reply) << reply.Error().Number();
  EXPECT_EQ(reply->from, addrB);
  ASSERT_EQ(reply->size, pong.size());
  EXPECT_TRUE(std::equal(pong.begin(), pong.end(), got.begin()));
}

TEST_F(UdpPair, EmptyDatagramArrivesAsSizeZero) {
  ASSERT_TRUE(a.SendTo({}, addrB));
  std::uint8_t buf[16];
  auto d = b.ReceiveFrom(buf, 5s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->size, 0u);
  EXPECT_EQ(d->from, addrA);
}

TEST_F(UdpPair, ReceiveTimesOutAndProbeTellsWhetherDataWaits) {
  std::uint8_t buf[16];
  auto none = b.ReceiveFrom(buf, 20ms);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.Error(), SocketError::TimedOut);
  EXPECT_EQ(none.Error().Number(), 10060u);
  auto probe = b.ReceiveFrom(buf, 0ms);
  EXPECT_EQ(probe.Error(), SocketError::TimedOut);

  auto idle = b.WaitReadable(0ms);
  ASSERT_TRUE(idle);
  EXPECT_FALSE(*idle);
  ASSERT_TRUE(a.SendTo(Bytes(3), addrB));
  auto ready = b.WaitReadable(5s);
  ASSERT_TRUE(ready);
  EXPECT_TRUE(*ready);
  EXPECT_TRUE(b.ReceiveFrom(buf, 0ms));  // the probe left the datagram in place
}

TEST_F(UdpPair, DatagramLongerThanTheBufferIsAnErrorNotACutFrame) {
  struct Row {
    const char* name;
    std::size_t length;
    bool fits;
  };
  const Row rows[] = {{"one byte over", 525, false}, {"far over", 2000, false}, {"exactly full", 524, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto data = Bytes(r.length);
    ASSERT_TRUE(a.SendTo(data, addrB));
    ASSERT_TRUE(a.SendTo(Bytes(6, 0x80), addrB));
    std::uint8_t buf[524];
    auto d = b.ReceiveFrom(buf, 5s);
    if (r.fits) {
      ASSERT_TRUE(d);
      EXPECT_EQ(d->size, r.length);
    } else {
      ASSERT_FALSE(d);
      EXPECT_EQ(d.Error(), SocketError::MessageTooLong);
      EXPECT_EQ(d.Error().Number(), 10040u);
    }
    // The long datagram is gone; the next one comes whole.
    auto next = b.ReceiveFrom(buf, 5s);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->size, 6u);
    EXPECT_EQ(buf[0], 0x80);
  }
}

TEST_F(UdpPair, BufferSizesAreApplied) {
  struct Row {
    const char* name;
    vexo::NetError (UdpSocket::*set)(int);
    vexo::NetResult<int> (UdpSocket::*get)() const;
  };
  const Row rows[] = {{"receive", &UdpSocket::SetReceiveBufferSize, &UdpSocket::ReceiveBufferSize},
                      {"send", &UdpSocket::SetSendBufferSize, &UdpSocket::SendBufferSize}};
  // Sizes under the smallest system cap, so the system must honour both.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE((a.*r.set)(48 * 1024).Failed());
    auto small = (a.*r.get)();
    ASSERT_TRUE(small);
    EXPECT_GE(*small, 48 * 1024);
    ASSERT_FALSE((a.*r.set)(96 * 1024).Failed());
    auto large = (a.*r.get)();
    ASSERT_TRUE(large);
    EXPECT_GE(*large, 96 * 1024);
    EXPECT_GT(*large, *small);
  }
}

// Sixteen peers of one receiving socket, each with a burst of full-size frames that nobody reads
// yet: the system's default buffer held about 330 of them and dropped the rest.
TEST_F(UdpPair, AFreshSocketHoldsABurstFromSixteenPeers) {
  long long capMax = 0;
  std::ifstream("/proc/sys/net/core/rmem_max") >> capMax;
  if (capMax < UdpSocket::kDefaultReceiveBuffer)
    GTEST_SKIP() << "the system caps receive buffers at " << capMax;
  UdpSocket sink;
  ASSERT_FALSE(sink.Open().Failed());
  ASSERT_FALSE(sink.Bind(SockAddrV4::Loopback(0)).Failed());
  const auto to = sink.LocalAddress();
  ASSERT_TRUE(to);
  const int peers = 16, each = 63;
  std::vector<UdpSocket> senders(peers);
  const std::vector<std::uint8_t> frame(524, 0x5A);
  for (UdpSocket& s : senders) {
    ASSERT_FALSE(s.Open().Failed());
    for (int i = 0; i < each; ++i) ASSERT_TRUE(s.SendTo(frame, *to));
  }
  int got = 0;
  std::uint8_t buf[524];
  while (sink.ReceiveFrom(buf, std::chrono::milliseconds(0))) ++got;
  EXPECT_EQ(got, peers * each);
}

TEST_F(UdpPair, SecondBindToATakenPortFails) {
  UdpSocket c;
  ASSERT_FALSE(c.Open().Failed());
  const vexo::NetError e = c.Bind(addrA);
  EXPECT_EQ(e, SocketError::AddressInUse);
  EXPECT_FALSE(e.Text().empty());
}

TEST_F(UdpPair, CloseFromAnotherThreadEndsAWaitingReceive) {
  std::atomic<pid_t> entered = 0;
  vexo::NetResult<UdpSocket::Datagram> result = vexo::NetError::FromSystem(0);
  std::thread waiter([&] {
    std::uint8_t buf[524];
    entered = ::gettid();
    result = b.ReceiveFrom(buf);  // no time limit
  });
  while (entered == 0) std::this_thread::yield();
  EXPECT_TRUE(WaitBlockedInPoll(entered));
  b.Close();
  waiter.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.Error(), SocketError::Interrupted);
  EXPECT_EQ(result.Error().Number(), 10004u);

  EXPECT_FALSE(b.IsOpen());
  std::uint8_t buf[8];
  EXPECT_EQ(b.ReceiveFrom(buf, 0ms).Error(), SocketError::NotSocket);
  EXPECT_EQ(b.SendTo(Bytes(2), addrA).Error(), SocketError::NotSocket);
  b.Close();  // closing twice is harmless

  // The receiver re-binds after a failure: the same object opens again.
  ASSERT_FALSE(b.Open().Failed());
  ASSERT_FALSE(b.Bind(SockAddrV4::Loopback(0)).Failed());
  auto again = b.LocalAddress();
  ASSERT_TRUE(again);
  ASSERT_TRUE(a.SendTo(Bytes(4), *again));
  EXPECT_TRUE(b.ReceiveFrom(buf, 5s));
}

TEST_F(UdpPair, MovedSocketKeepsWorkingAndTheOldOneIsClosed) {
  UdpSocket moved = std::move(b);
  EXPECT_FALSE(b.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  std::uint8_t buf[8];
  EXPECT_EQ(b.ReceiveFrom(buf, 0ms).Error(), SocketError::NotSocket);
  ASSERT_TRUE(a.SendTo(Bytes(5), addrB));
  auto d = moved.ReceiveFrom(buf, 5s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->size, 5u);
}

// A listener on loopback and one connection accepted from it.
class TcpPair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(listener.Listen(SockAddrV4::Loopback(0)).Failed());
    auto where = listener.LocalAddress();
    ASSERT_TRUE(where);
    listening = *where;
    ASSERT_FALSE(client.Connect(listening, 5s).Failed());
    auto accepted = listener.Accept(5s);
    ASSERT_TRUE(accepted) << accepted.Error().Number();
    server = std::move(*accepted);
  }

  TcpListener listener;
  SockAddrV4 listening;
  TcpSocket client, server;
};

TEST_F(TcpPair, RoundTripAndPeerClose) {
  EXPECT_NE(listening.Port(), 0);
  auto peer = client.PeerAddress();
  ASSERT_TRUE(peer);
  EXPECT_EQ(*peer, listening);

  // Large enough to need several sends and receives.
  const auto request = Bytes(300'000);
  std::vector<std::uint8_t> received;
  std::thread serverSide([&] {
    std::uint8_t buf[4096];
    for (;;) {
      auto n = server.Receive(buf, 5s);
      ASSERT_TRUE(n) << n.Error().Number();
      if (*n == 0) break;  // the client shut its side
      received.insert(received.end(), buf, buf + *n);
    }
    const std::uint8_t answer[] = {'O', 'K'};
    EXPECT_FALSE(server.SendAll(answer, 5s).Failed());
    server.Close();
  });

  ASSERT_FALSE(client.SendAll(request, 5s).Failed());
  ASSERT_FALSE(client.ShutdownSend().Failed());
  std::uint8_t buf[16];
  auto n = client.Receive(buf, 5s);
  serverSide.join();
  EXPECT_EQ(received, request);
  ASSERT_TRUE(n);
  ASSERT_EQ(*n, 2u);
  EXPECT_EQ(buf[0], 'O');
  auto end = client.Receive(buf, 5s);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, 0u);
}

TEST_F(TcpPair, FailuresCarryTheirCodes) {
  std::uint8_t buf[16];
  EXPECT_EQ(client.Receive(buf, 20ms).Error(), SocketError::TimedOut);
  EXPECT_EQ(listener.Accept(0ms).Error(), SocketError::TimedOut);

  // Nothing listens on a port once its listener is closed.
  listener.Close();
  TcpSocket refused;
  const vexo::NetError e = refused.Connect(listening, 5s);
  EXPECT_EQ(e, SocketError::ConnectionRefused);
  EXPECT_EQ(e.Number(), 10061u);
  EXPECT_FALSE(refused.IsOpen());
}

TEST_F(TcpPair, CloseEndsAWaitingAcceptAndReceive) {
  // The server end stays open, so the client sees no end of stream.
  std::atomic<pid_t> acceptorTid = 0, readerTid = 0;
  vexo::NetError acceptResult, receiveResult;
  std::thread acceptor([&] {
    acceptorTid = ::gettid();
    acceptResult = listener.Accept().Error();
  });
  std::thread reader([&] {
    std::uint8_t buf[16];
    readerTid = ::gettid();
    receiveResult = client.Receive(buf).Error();
  });
  while (acceptorTid == 0 || readerTid == 0) std::this_thread::yield();
  EXPECT_TRUE(WaitBlockedInPoll(acceptorTid));
  EXPECT_TRUE(WaitBlockedInPoll(readerTid));
  listener.Close();
  client.Close();
  acceptor.join();
  reader.join();
  EXPECT_EQ(acceptResult, SocketError::Interrupted);
  EXPECT_EQ(receiveResult, SocketError::Interrupted);
}

// A receive racing with Close must fail; reading the shut socket as the peer's end of stream
// would make a transfer look complete.
TEST_F(TcpPair, ReceiveRacingWithCloseNeverSeesAFalseEnd) {
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) SetUp();
    std::atomic<bool> started = false;
    vexo::NetResult<std::size_t> last = vexo::NetError::FromSystem(0);
    std::thread spinner([&] {
      std::uint8_t buf[16];
      do {
        last = client.Receive(buf, 0ms);
        started = true;
      } while (!last && last.Error() == SocketError::TimedOut);
    });
    while (!started) std::this_thread::yield();
    client.Close();
    spinner.join();
    ASSERT_FALSE(last) << "received " << *last;
    EXPECT_TRUE(last.Error() == SocketError::Interrupted || last.Error() == SocketError::NotSocket);
  }
}

// Unlike Close, Shutdown lets a waiting receive end as the end of stream and leaves the socket for
// its owner to free; the peer sees the end too.
TEST_F(TcpPair, ShutdownEndsAWaitingReceiveAndKeepsTheSocket) {
  vexo::NetResult<std::size_t> got = vexo::NetError::FromSystem(0);
  std::thread reader([&] {
    std::uint8_t buf[16];
    got = client.Receive(buf);
  });
  ASSERT_FALSE(client.Shutdown().Failed());
  reader.join();
  ASSERT_TRUE(got) << got.Error().Number();
  EXPECT_EQ(*got, 0u);
  EXPECT_TRUE(client.IsOpen());
  const std::uint8_t byte[] = {1};
  EXPECT_TRUE(client.SendAll(byte, 1s).Failed());
  std::uint8_t buf[16];
  auto end = server.Receive(buf, 5s);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, 0u);
  client.Close();
  EXPECT_EQ(client.Shutdown(), SocketError::NotSocket);
}
