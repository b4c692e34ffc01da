#include "platform/text/Text.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include "platform/text/Format.h"

using namespace vexo;

TEST(Text, Utf16RoundTripsSurrogatesAndLoneUnits) {
  const std::wstring text = L"Лифт \U0001F600 A";
  const auto u16 = ToUtf16(text);
  EXPECT_EQ(u16.size(), 9u);
  EXPECT_EQ(u16[5], 0xD83D);
  EXPECT_EQ(FromUtf16(u16), text);
  const std::u16string lone = {0xD800, u'x'};
  EXPECT_EQ(ToUtf16(FromUtf16(lone)), lone);
}

TEST(Text, Utf8DecodesAndReplacesMalformed) {
  EXPECT_EQ(FromUtf8("\xD0\x9B\xD0\xB8\xD1\x84\xD1\x82"), L"Лифт");
  EXPECT_EQ(ToUtf8(L"Лифт"), "\xD0\x9B\xD0\xB8\xD1\x84\xD1\x82");
  struct Case {
    const char* name;
    std::string in;
    std::wstring want;
  };
  const Case cases[] = {
      {"cut sequence", "A\xD0", L"A\xFFFD"},
      {"stray continuation",
       "\x80"
       "B",
       L"\xFFFD"
       L"B"},
      {"overlong slash", "\xC0\xAF", L"\xFFFD"},
      {"surrogate", "\xED\xA0\x80", L"\xFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FromUtf8(c.in), c.want);
  }
}

TEST(Text, Utf8AssignedOverAFieldGivesWhatFromUtf8Gives) {
  // A field refilled in its own room must lose every character of what it held before.
  const std::string inputs[] = {"",
                                "ab",
                                "\xD0\x9B\xD0\xB8\xD1\x84\xD1\x82",
                                "A\xD0",
                                "\x80\xC0\xAF\xED\xA0\x80Z",
                                "\xF0\x9F\x98\x80 x",
                                std::string(40, 'q') + "\xD0\x96"};
  const std::wstring before[] = {L"", L"x", L"Прежний длинный текст поля, больше любого из входов"};
  for (const std::wstring& held : before) {
    for (const std::string& in : inputs) {
      SCOPED_TRACE(testing::Message() << "held " << held.size() << ", input " << in.size() << " bytes");
      std::wstring field = held;
      AssignUtf8(field, in);
      EXPECT_EQ(field, FromUtf8(in));
    }
  }
}

TEST(Text, AnsiIsWindows1251LikeIconv) {
  // Every byte of the code page decodes as the system's converter does, and encodes back.
  iconv_t cd = iconv_open("UTF-32LE", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;  // unassigned in the code page
    char in = static_cast<char>(b);
    char outBuf[8] = {};
    char* ip = &in;
    char* op = outBuf;
    std::size_t il = 1, ol = sizeof outBuf;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1)) << b;
    const auto cp = static_cast<wchar_t>(static_cast<unsigned char>(outBuf[0]) |
                                         (static_cast<unsigned char>(outBuf[1]) << 8));
    const std::string one(1, in);
    EXPECT_EQ(FromAnsi(one), std::wstring(1, cp)) << b;
    EXPECT_EQ(ToAnsi(std::wstring(1, cp)), one) << b;
  }
  iconv_close(cd);
  EXPECT_EQ(ToAnsi(L"Ж\x4E2D"), "\xC6?");
}

TEST(Text, AsciiCaseAndTrim) {
  EXPECT_TRUE(EqualsNoCaseAscii(L"Disp", L"DISP"));
  EXPECT_FALSE(EqualsNoCaseAscii(L"Лифт", L"ЛИФТ"));  // only ASCII letters fold
  EXPECT_EQ(Trim(L" \tab c\t "), L"ab c");
}

TEST(Format, FollowsWindowsWidePrintf) {
  struct Case {
    const char* name;
    std::wstring got;
    std::wstring want;
  };
  const std::wstring name = L"LIFT";
  const Case cases[] = {
      {"missing string", Format(L"S%d", 99999), L"S99999"},
      {"wide texts", Format(L"%s элемента %s", L"Ошибка", name), L"Ошибка элемента LIFT"},
      {"narrow text is UTF-8", Format(L"%S|%hs", std::string("\xD0\x96"), "x"), L"Ж|x"},
      {"error tail", Format(L": %d (0x%x) - %s", 2u, 2u, L"No such file"), L": 2 (0x2) - No such file"},
      {"32-bit wrap", Format(L"%d %u %X", 0xFFFFFFFFu, -1, 0xABCDEF01u), L"-1 4294967295 ABCDEF01"},
      {"64-bit sizes", Format(L"%I64d %lld %llu", 1LL << 40, -5LL, 1ULL << 63),
       L"1099511627776 -5 9223372036854775808"},
      {"zero padding", Format(L"B%07d.Bad R%05d %02X", 42, 7, 0xA), L"B0000042.Bad R00007 0A"},
      {"width and left", Format(L"[%5s][%-4d][%*d]", L"ab", 3, 3, 9), L"[   ab][3   ][  9]"},
      {"precision", Format(L"%.2s %.3f %5.1f", L"abcdef", 3.14159, 2.25), L"ab 3.142   2.2"},
      {"percent and char", Format(L"100%% %c%c", L'Ы', 65), L"100% ЫA"},
      {"short arguments", Format(L"%d-%s-%d", 1), L"1--"},
      {"text for number", Format(L"%d", L"x"), L"x"},
      {"unknown conversion", Format(L"%q %d", 5), L"%q 5"},
      {"trailing percent", Format(L"50%"), L"50%"},
      {"hh and h", Format(L"%hhd %hd", 300, 70000), L"44 4464"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}
