/*
 * Feeds manifest texts built around one digest to the parser and checks which are accepted, then
 * looks up entries by path in a parsed manifest, and last gives raw bytes with wrong signatures
 * and keys to the verification, which must refuse them. Parsing and verifying are separate calls
 * here: a text parses without its signature being looked at.
 */
#include "update/service/Manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::renovo {
namespace {

// Sixty-four hexadecimal digits stand for 32 bytes, so the parsed digest begins with 0xAA.
const std::string kDigest(64, 'a');

TEST(Manifest, ReadsWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"description and a file", "description " + kDigest + "\n" + kDigest + " 29 Bin/Zarvo.exe\n", true},
      {"CR LF and a blank in the path", "description " + kDigest + "\r\n" + kDigest + " 1 My Files/a b.txt\r\n", true},
      {"no description", kDigest + " 29 Bin/Zarvo.exe\n", false},
      {"two descriptions", "description " + kDigest + "\ndescription " + kDigest + "\n", false},
      {"short digest", "description " + kDigest + "\n" + kDigest.substr(1) + " 29 a\n", false},
      {"length not a number", "description " + kDigest + "\n" + kDigest + " 2x9 a\n", false},
      {"no path", "description " + kDigest + "\n" + kDigest + " 29 \n", false},
      {"the same path twice in other cases", "description " + kDigest + "\n" + kDigest + " 1 a/B\n" + kDigest + " 1 A\\b\n",
       false},
      {"not hexadecimal", "description " + std::string(64, 'g') + "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only acceptance is compared, so a rejected text passes whatever the reason for its
    // rejection.
    EXPECT_EQ(Manifest::Parse(c.text).has_value(), c.ok);
  }
}

TEST(Manifest, FindsPathsWhateverTheirSeparatorsAndCase) {
  const auto m = Manifest::Parse("description " + kDigest + "\n" + kDigest + " 29 Bin/Lang/Zarvo.exe\n");
  ASSERT_TRUE(m);
  for (const wchar_t* path : {L"Bin/Lang/Zarvo.exe", L"bin\\LANG\\zarvo.EXE", L"./Bin//Lang/Zarvo.exe"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(path)));
    const ManifestEntry* e = m->Find(path);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->length, 29u);
    EXPECT_EQ(e->digest[0], 0xAA);
  }
  // The whole path has to match: Zarvo.exe is listed, but under Bin/Lang.
  EXPECT_EQ(m->Find(L"Bin/Zarvo.exe"), nullptr);
}

TEST(Manifest, NothingVerifiesWithoutTheRightKeyOrSignatureSize) {
  const std::string text = "description " + kDigest + "\n";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::vector<std::uint8_t> signature(64, 1), key(32, 2);
  // Here the sizes are 64 and 32 bytes and only the contents are wrong; the next calls pass an
  // empty key and a signature of 63 bytes.
  EXPECT_FALSE(Manifest::Verify(bytes, signature, key));
  EXPECT_FALSE(Manifest::Verify(bytes, signature, {}));
  EXPECT_FALSE(Manifest::Verify(bytes, std::vector<std::uint8_t>(63, 1), key));
}

}  // namespace
}  // namespace vexo::renovo
