/*
 * Pins down the representations that other code compares: an address as octets, as host-order and
 * network-order numbers and as text, the byte-swapping helpers, and the number each errno value is
 * reported under.
 */
#include "platform/net/SockAddr.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/net/SocketError.h"

using vexo::SockAddrV4;

TEST(SockAddrV4, Forms) {
  // 192, 168, 1 and 20 are C0, A8, 01 and 14 in hex, so the host-order value reads 0xC0A80114 from
  // the first octet down.
  const SockAddrV4 a = SockAddrV4::FromOctets(192, 168, 1, 20, 4996);
  EXPECT_EQ(a.HostOrder(), 0xC0A80114u);
  const std::uint32_t net = a.NetworkOrder();
  std::uint8_t bytes[4];
  std::memcpy(bytes, &net, 4);  // network order lies in memory as it travels: a.b.c.d
  EXPECT_EQ(bytes[0], 192);
  EXPECT_EQ(bytes[1], 168);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[3], 20);
  EXPECT_EQ(SockAddrV4::FromNetworkOrder(net, 4996), a);
  EXPECT_EQ(a.Text(), L"192.168.1.20");
  EXPECT_EQ(a.TextWithPort(), L"192.168.1.20:4996");
  EXPECT_EQ(SockAddrV4::Loopback(65535).TextWithPort(), L"127.0.0.1:65535");
  EXPECT_TRUE(SockAddrV4::Any().IsAny());
}

TEST(SockAddrV4, ByteOrderHelpersSwapOnThisHost) {
  // The literals below are byte-reversed, 01 02 A3 F4 into F4 A3 02 01; a big-endian host would
  // return them unchanged.
  static_assert(std::endian::native == std::endian::little);
  EXPECT_EQ(vexo::HostToNet16(0x38F3), 0xF338);
  EXPECT_EQ(vexo::HostToNet32(0x0102A3F4u), 0xF4A30201u);
  EXPECT_EQ(vexo::NetToHost32(vexo::HostToNet32(0x8000FF01u)), 0x8000FF01u);
}

// The links report and compare the Windows Sockets numbers; these must stay put.
TEST(SocketError, SystemErrorsMapToWindowsSocketsNumbers) {
  struct Row {
    const char* name;
    int system;
    std::uint32_t number;
  };
  // EPIPE and ECONNRESET share 10054, and values without a counterpart fall back to 10107;
  // SystemError still tells them apart.
  const Row rows[] = {
      {"interrupted", EINTR, 10004},       {"too long", EMSGSIZE, 10040},
      {"network reset", ENETRESET, 10052}, {"reset", ECONNRESET, 10054},
      {"broken pipe", EPIPE, 10054},       {"timed out", ETIMEDOUT, 10060},
      {"refused", ECONNREFUSED, 10061},    {"in use", EADDRINUSE, 10048},
      {"would block", EWOULDBLOCK, 10035}, {"not a socket", ENOTSOCK, 10038},
      {"no close match", EDOM, 10107},     {"errno 0 after a failure", 0, 10107},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const vexo::NetError e = vexo::NetError::FromSystem(r.system);
    EXPECT_TRUE(e.Failed());
    EXPECT_EQ(e.Number(), r.number);
    EXPECT_EQ(e.SystemError(), r.system);
    if (r.system != 0) {
      EXPECT_FALSE(e.Text().empty());
    }
  }
  // Only a default-made NetError means success; FromSystem(0) counts as a failure, as the last row
  // shows.
  EXPECT_FALSE(vexo::NetError().Failed());
}
