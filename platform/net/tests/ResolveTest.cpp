/*
 * Checks that resolving host and service texts gives exact addresses, and that a failed lookup
 * gives a resolver code with a readable text.
 */
#include "platform/net/Resolve.h"

#include <gtest/gtest.h>

using vexo::SockAddrV4;
using vexo::SocketError;

TEST(Resolve, NamesAndAddressTexts) {
  struct Row {
    const char* host;
    const char* service;
    SockAddrV4 expected;
  };
  // An empty service gives port 0, as the last row shows.
  const Row rows[] = {
      {"localhost", "4996", SockAddrV4::Loopback(4996)},
      {"127.0.0.1", "4996", SockAddrV4::Loopback(4996)},
      // An address text needs no name service.
      {"10.20.30.40", "51000", SockAddrV4::FromOctets(10, 20, 30, 40, 51000)},
      {"10.20.30.40", "", SockAddrV4::FromOctets(10, 20, 30, 40, 0)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.host);
    auto a = vexo::Resolve(r.host, r.service);
    // ASSERT ends the test here, because the next line reads the address out of the result.
    ASSERT_TRUE(a) << a.Error().Number();
    EXPECT_EQ(*a, r.expected);
  }
}

TEST(Resolve, FailureCarriesTheResolverText) {
  // .invalid never resolves; without a name service the resolver says "try again" instead.
  auto a = vexo::Resolve("vexo-no-such-host.invalid", "4996");
  ASSERT_FALSE(a);
  const SocketError code = a.Error().Code();
  EXPECT_TRUE(code == SocketError::HostNotFound || code == SocketError::TryAgain ||
              code == SocketError::NoData)
      << a.Error().Number();
  const std::wstring text = a.Error().Text();
  EXPECT_FALSE(text.empty());
  // The C library's strerror words a number it does not know as "Unknown error", so finding that
  // here would mean a resolver code was worded as an errno.
  EXPECT_EQ(text.find(L"Unknown error"), std::wstring::npos) << text.size();
}
