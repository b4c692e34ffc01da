/*
 * Gives the test program a machine hive in a temporary directory, filled with the test keys.
 * Initialising kMachineHive registers the environment with googletest, which calls SetUp before
 * the first test and TearDown after the last.
 */
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "common/link/testsupport/TestKeys.h"
#include "platform/environment/Environment.h"
#include "platform/profile/Profile.h"
#include "platform/testsupport/TempDir.h"

namespace vexo::test {

void WriteTestKeys(const std::filesystem::path& hiveFile) {
  ProfileStore store(hiveFile);
  auto bytes = [](const LinkKeyBytes& k) { return ProfileBytes(k.begin(), k.end()); };
  // ASSERT_TRUE returns from the function on failure, so the first failed write leaves the later
  // values unwritten.
  ASSERT_TRUE(store.SetBinary(kKeysProfileKey, kSystemCipherKeyValue, bytes(kSystemCipherKey)));
  ASSERT_TRUE(store.SetBinary(kKeysProfileKey, kPhraseKeyValue, bytes(kPhraseKey)));
  ASSERT_TRUE(store.SetBinary(kKeysProfileKey, kDeriveStartValue, bytes(kDeriveStart)));
  ASSERT_TRUE(store.SetText(kKeysProfileKey, kDefaultLinkKeyValue, kDefaultLinkKeyText));
  ASSERT_TRUE(store.SetBinary(kKeysProfileKey, kSerialLinkKeyValue, bytes(kSerialLinkKey)));
  ASSERT_TRUE(store.SetBinary(kKeysProfileKey, kCloudGuestValue, bytes(kCloudGuestBytes)));
}

namespace {

class MachineHive : public ::testing::Environment {
 public:
  void SetUp() override {
    m_dir.emplace();
    // Set before HivePath is asked for the file and before the first test runs.
    SetEnvironmentValue("VEXO_MACHINE", m_dir->Path().string());
    WriteTestKeys(ProfileStore::HivePath(Hive::Machine));
  }
  void TearDown() override { m_dir.reset(); }

 private:
  std::optional<TempDir> m_dir;  // for the whole test program
};

// Googletest takes ownership of the registered object and deletes it itself, so nothing here may
// delete it.
[[maybe_unused]] ::testing::Environment* const kMachineHive =
    ::testing::AddGlobalTestEnvironment(new MachineHive);

}  // namespace
}  // namespace vexo::test
