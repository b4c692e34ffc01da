/*
 * Checks that looking up a cloud host gives addresses with the wanted port, and that address 0 and
 * an unknown name both end in ErrorXML.
 */
#include "common/link/v7/CloudHost.h"

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"

namespace {

TEST(CloudHost, EveryAddressComesWithThePortAndNoneIsAddressZero) {
  const auto list = ResolveCloudAddresses(L"127.0.0.9", kCloudRelayPortV7);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], vexo::SockAddrV4::FromOctets(127, 0, 0, 9, 4997));
  EXPECT_EQ(ResolveCloudAddress(L"127.0.0.9", 4998), vexo::SockAddrV4::FromOctets(127, 0, 0, 9, 4998));
  // A link to address 0 would reach nobody: the lookup counts as failed.
  EXPECT_THROW(ResolveCloudAddresses(L"0.0.0.0", kCloudRelayPortV7), ErrorXML);
  try {
    ResolveCloudAddresses(L"no such host.invalid", kCloudRelayPortV7);
    ADD_FAILURE() << "resolved";
  } catch (const ErrorXML& e) {
    // Finding the text at position 0 means it begins with the host name; the wording behind it is
    // left open.
    EXPECT_EQ(e.Text().rfind(L"no such host.invalid - ", 0), 0u);
  }
}

}  // namespace
