/*
 * Checks how TblInput cuts a file into lines and moves about in it. Each case writes exact bytes
 * to a temporary file and reads them back, either line by line through Lines or by mixing
 * ReadLine, Next, Seek and PushBack on one open input.
 */
#include "printforms/generator/TblInput.h"

#include <gtest/gtest.h>

#include "platform/testsupport/TempDir.h"
#include "printforms/generator/tests/KolumTestSupport.h"

namespace {

using kolum_test::Enc;

// The lines ReadLine gives, and "|end:" with what it collected when it answered false.
std::vector<std::wstring> Lines(const std::filesystem::path& file) {
  TblInput in;
  // An ASSERT cannot stand here, as it needs a function that returns nothing.
  EXPECT_TRUE(in.Open(file, false));
  std::vector<std::wstring> lines;
  std::wstring line;
  while (in.ReadLine(line)) lines.push_back(line);
  lines.push_back(L"|end:" + line);
  return lines;
}

TEST(TblInput, ReadsLinesUpToTheirLineFeed) {
  vexo::test::TempDir temp;
  // Fills the line's room exactly: the next character, X, is lost and "bc" starts a line of its
  // own.
  const std::wstring longLine(TblInput::kLineRoom, L'a');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> want;
  };
  const Case cases[] = {
      {"carriage returns are dropped",
       kolum_test::Encode(L"ab\r\ncd\r\n", Enc::kUtf16),
       {L"ab\n", L"cd\n", L"|end:"}},
      {"text after the last line feed is not read",
       kolum_test::Encode(L"ab\ncd", Enc::kOem),
       {L"ab\n", L"|end:cd"}},
      {"an overlong line is cut, the character at the cut dropped",
       kolum_test::Encode(longLine + L"Xbc\n", Enc::kUtf16),
       {longLine, L"bc\n", L"|end:"}},
      {"a lone last byte of UTF-16 is the end",
       kolum_test::Encode(L"ab\n", Enc::kUtf16) + "c",
       {L"ab\n", L"|end:"}},
      {"code page 866 byte by byte", "\x8B\xA8\xE4\xE2\n", {L"Лифт\n", L"|end:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kolum_test::WriteBytes(temp / "page.1", c.bytes);
    EXPECT_EQ(Lines(temp / "page.1"), c.want);
  }
}

TEST(TblInput, SeeksToALineAndPushesBackACharacter) {
  vexo::test::TempDir temp;
  kolum_test::WriteText(temp / "page.1", L"first\nsecond\n");
  TblInput in;
  ASSERT_TRUE(in.Open(temp / "page.1", false));
  std::wstring line;
  ASSERT_TRUE(in.ReadLine(line));
  const auto second = in.Position();
  // The mark takes 2 bytes and "first\n" six characters of 2 bytes, so the second line starts at
  // byte 14.
  EXPECT_EQ(second, 2 + 6 * 2) << "bytes, the mark included";
  ASSERT_TRUE(in.ReadLine(line));
  ASSERT_TRUE(in.Seek(second));
  wchar_t c = 0;
  ASSERT_TRUE(in.Next(c));
  EXPECT_EQ(c, L's');
  // The character pushed back need not be the one taken; it stands in front of what ReadLine reads
  // next.
  in.PushBack(L'Z');
  ASSERT_TRUE(in.ReadLine(line));
  EXPECT_EQ(line, L"Zecond\n");
  // A failed Open on an input that was open leaves it closed.
  EXPECT_FALSE(in.Open(temp / "none", false));
  EXPECT_FALSE(in.IsOpen());
}

}  // namespace
