/*
 * Checks that the system keys load from a profile file and that a missing or malformed value ends
 * in an ErrorXML instead of a usable-looking key. The fixture writes a complete set of test keys
 * to its own file before each test; a test then loads it as it is, damages one value, or deletes
 * the file. The last test leaves the fixture aside and asks the process-wide accessors, which read
 * the machine hive set up before the tests start.
 */
#include "common/link/crypto/SystemKeys.h"

#include <gtest/gtest.h>

#include "common/link/crypto/LinkKey.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/testsupport/TestKeys.h"
#include "platform/profile/Profile.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;
using namespace vexo;

namespace {

class SystemKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_file = m_dir / "Profile.txt";
    test::WriteTestKeys(m_file);
  }

  // The ErrorXML text, or "" when loading succeeded.
  std::wstring LoadError() {
    try {
      LoadSystemKeys(ProfileStore(m_file));
    } catch (const ErrorXML& e) {
      // Kept for the caller to compare with the expected code. It is written on failure alone, so
      // after a successful load it still holds the earlier value.
      m_code = e.Code();
      return e.Text();
    }
    return {};
  }

  // Must stay declared before m_dir, whose initializer takes its path; members are initialized in
  // the order of declaration.
  vexo::test::TempDir m_temp;
  fs::path m_dir = m_temp.Path(), m_file;
  std::uint32_t m_code = 0;
};

}  // namespace

TEST_F(SystemKeysTest, ReadsEveryKeyAndBuildsTheSchedules) {
  const SystemKeys keys = LoadSystemKeys(ProfileStore(m_file));
  EXPECT_EQ(keys.systemCipherKey, test::kSystemCipherKey);
  EXPECT_EQ(keys.phraseKey, test::kPhraseKey);
  EXPECT_EQ(keys.deriveStart, test::kDeriveStart);
  EXPECT_EQ(keys.defaultLinkKey, test::kDefaultLinkKey);
  EXPECT_EQ(keys.serialLinkKey, test::kSerialLinkKey);
  EXPECT_EQ(keys.cloudGuestValue, test::kCloudGuestBytes);
  // The test keys leave this value out and loading still succeeds, so it is optional. When present
  // it must be well formed, as the console_key_present_but_short row below checks.
  EXPECT_FALSE(keys.consoleSettingsKey);
  // The cipher schedule is the one of the published example key.
  std::uint8_t block[8] = {0, 0, 0, 1, 0, 2, 0, 3};
  IdeaEncrypt(keys.systemCipher, block, block, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(block, block + 8),
            (std::vector<std::uint8_t>{0x11, 0xFB, 0xED, 0x2B, 0x01, 0x98, 0x6D, 0xE5}));
}

TEST_F(SystemKeysTest, MissingOrMalformedSettingIsAnErrorNamingIt) {
  // Code 2 goes with a value that is absent, 13 with one of the wrong type, length or content. The
  // default link key is stored as a text of 32 hex digits and the other keys as 16 bytes, so a
  // value valid for one kind is an error for the other.
  struct Row {
    const char* name;
    const wchar_t* value;
    std::optional<ProfileValue> content;  // nullopt removes the value
    const wchar_t* words;
    std::uint32_t code;
  } rows[] = {
      {"no_cipher_key", kSystemCipherKeyValue, std::nullopt, L"не задан", 2},
      {"no_phrase_key", kPhraseKeyValue, std::nullopt, L"не задан", 2},
      {"no_start_value", kDeriveStartValue, std::nullopt, L"не задан", 2},
      {"no_default_link_key", kDefaultLinkKeyValue, std::nullopt, L"не задан", 2},
      {"cipher_key_of_15_bytes", kSystemCipherKeyValue, ProfileBytes(15, 1), L"16 байт", 13},
      {"phrase_key_as_text", kPhraseKeyValue, std::wstring(L"00112233445566778899AABBCCDDEEFF"), L"16 байт",
       13},
      {"default_key_of_31_digits", kDefaultLinkKeyValue, std::wstring(31, L'1'), L"32 шестнадцатеричных", 13},
      {"default_key_not_hex", kDefaultLinkKeyValue, std::wstring(L"0123456789ABCDEFFEDCBA987654321G"),
       L"32 шестнадцатеричных", 13},
      {"default_key_as_binary", kDefaultLinkKeyValue, ProfileBytes(16, 1), L"32 шестнадцатеричных", 13},
      {"guest_value_present_but_long", kCloudGuestValue, ProfileBytes(17, 1), L"16 байт", 13},
      {"console_key_present_but_short", kConsoleSettingsKeyValue, ProfileBytes(8, 1), L"16 байт", 13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Restores the full set, so that the damage of the previous row cannot cause this row's error.
    test::WriteTestKeys(m_file);
    ProfileStore store(m_file);
    // Asserts that the change took effect; otherwise the load would succeed and the checks below
    // would blame the loader.
    ASSERT_TRUE(row.content ? store.Set(kKeysProfileKey, row.value, *row.content)
                            : store.Remove(kKeysProfileKey, row.value));
    // Opens the file through a second ProfileStore, so the change made above must already have
    // reached the file.
    const std::wstring text = LoadError();
    EXPECT_NE(text.find(row.value), std::wstring::npos) << text;
    EXPECT_NE(text.find(row.words), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"VEXO\\Keys"), std::wstring::npos) << text;
    EXPECT_EQ(m_code, row.code);
  }
}

TEST_F(SystemKeysTest, AnEmptyHiveGivesNoZeroKey) {
  fs::remove(m_file);
  // LoadError returns an empty text on success, so any text here means that loading threw.
  EXPECT_NE(LoadError(), L"");
}

TEST(ProcessKeys, ComeFromTheMachineHive) {
  // TestMachineHive.cpp configured the machine hive before the first test.
  EXPECT_EQ(GetSystemKeys().phraseKey, test::kPhraseKey);
  // Compares addresses: the accessor must hand out the schedule inside the process-wide keys, not
  // a copy.
  EXPECT_EQ(&LinkCipher(), &GetSystemKeys().systemCipher);
  IdeaSchedule expected{};
  IdeaSetKey(expected, test::kSystemCipherKey.data());
  EXPECT_EQ(LinkCipher(), expected);
  EXPECT_EQ(SerialLinkKey(), test::kSerialLinkKey);
  EXPECT_EQ(CloudGuestValue(), test::kCloudGuestBytes);
  // The console's key was left out of the test hive: asking for it is an error, not zeros.
  EXPECT_THROW(ConsoleSettingsKey(), ErrorXML);
}
