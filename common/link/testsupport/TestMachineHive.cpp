#include <cstdlib>

#include <gtest/gtest.h>

#include "common/link/testsupport/TestKeys.h"
#include "platform/profile/Profile.h"

namespace vexo::test {

void WriteTestKeys(const std::filesystem::path& hiveFile) {
  ProfileStore store(hiveFile);
  auto bytes = [](const LinkKeyBytes& k) { return ProfileBytes(k.begin(), k.end()); };
  ASSERT_TRUE(store.SetBinary(kKeysProfileKey, kSystemCipherKeyValue, bytes(kSystemCipherKey)));
  ASSERT_TRUE(store.SetBinary(kKeysProfileKey, kPhraseKeyValue, bytes(kPhraseKey)));
  ASSERT_TRUE(store.SetBinary(kKeysProfileKey, kDeriveStartValue, bytes(kDeriveStart)));
  ASSERT_TRUE(store.SetText(kKeysProfileKey, kDefaultLinkKeyValue, kDefaultLinkKeyText));
  ASSERT_TRUE(store.SetBinary(kKeysProfileKey, kSerialLinkKeyValue, bytes(kSerialLinkKey)));
}

namespace {

class MachineHive : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vexo-machine-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
    ::setenv("VEXO_MACHINE", m_dir.c_str(), 1);
    WriteTestKeys(ProfileStore::HivePath(Hive::Machine));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

 private:
  std::filesystem::path m_dir;
};

[[maybe_unused]] ::testing::Environment* const kMachineHive =
    ::testing::AddGlobalTestEnvironment(new MachineHive);

}  // namespace
}  // namespace vexo::test
