#include "nvram/GuestKey.h"

#include <gtest/gtest.h>

#include "common/link/crypto/LinkKey.h"
#include "common/link/testsupport/TestKeys.h"

namespace vexo::nvram {
namespace {

TEST(GuestKey, TheGuestWithAnEmptyPasswordOverTheInstallationsValue) {
  LinkKeyBytes want{};
  // The MD5 of an empty password, as the cloud server keeps the guest's.
  DeriveKey4(want, L"", L"Guest", L"d41d8cd98f00b204e9800998ecf8427e", L"", test::kCloudGuestBytes);
  EXPECT_EQ(GuestKey(test::kCloudGuestBytes), want);
  EXPECT_EQ(GuestKey(CloudGuestValue()), want);  // the test hive's setting
  EXPECT_NE(GuestKey(test::kDeriveStart), want);
}

}  // namespace
}  // namespace vexo::nvram
