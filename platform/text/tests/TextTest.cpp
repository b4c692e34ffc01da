/*
 * Checks the conversions between wide text and UTF-16, UTF-8 and two Cyrillic code pages, along
 * with Format, trimming, ASCII case folding, UTF-16 ordering and sort keys. Most tests walk a
 * table of named cases, with the name put in the trace so that a failure says which row broke.
 * Where a table written by hand could repeat the code's own mistake, iconv serves as a second
 * opinion: SystemCodePage decodes the single bytes of a code page, and LibraryReadsAsUtf8 judges
 * whole UTF-8 texts.
 */
#include "platform/text/Text.h"

#include <iconv.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/Format.h"

using namespace vexo;

TEST(Text, Utf16RoundTripsSurrogatesAndLoneUnits) {
  // The four letters and a blank fill units 0 to 4, so the emoji's pair starts at unit 5: 0x1F600
  // - 0x10000 = 0xF600, whose top ten bits, 0x3D, give 0xD83D. With the pair counted as two, the
  // text has 9 units.
  const std::wstring text = L"Лифт \U0001F600 A";
  const auto u16 = ToUtf16(text);
  EXPECT_EQ(u16.size(), 9u);
  EXPECT_EQ(u16[5], 0xD83D);
  EXPECT_EQ(FromUtf16(u16), text);
  // A surrogate without its partner must survive the trip through wide text unchanged, unlike in
  // UTF-8, where it is replaced.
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
  // A malformed sequence gives one U+FFFD, not one for each byte: the overlong slash is two bytes
  // and the surrogate three. The literals are split before B and A because a hex escape would take
  // those letters as further digits.
  const Case cases[] = {
      {"cut sequence", "A\xD0", L"A\xFFFD"},
      {"stray continuation",
       "\x80"
       "B",
       L"\xFFFD"
       L"B"},
      {"overlong slash", "\xC0\xAF", L"\xFFFD"},
      {"two-byte lead before ASCII",
       "\xD0"
       "A",
       L"\xFFFD"
       L"A"},
      {"two-byte bounds", "\xC2\x80\xDF\xBF", L"\x0080\x07FF"},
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
  // The last input decodes to 41 characters, so the field has to grow from 0 or 1 character and
  // shrink from 51.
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

// Each byte of the code page as the system's converter decodes it; 0 where it has no character.
std::array<wchar_t, 256> SystemCodePage(const char* name) {
  // Entry 0 stays 0, as the loop starts at byte 1.
  std::array<wchar_t, 256> table{};
  iconv_t cd = iconv_open("UTF-32LE", name);
  // A fatal assertion needs a function returning void, so a failed open is recorded here and an
  // all-zero table returned; the callers then stop at their own ASSERT_NE.
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;
  for (int b = 1; b < 256; ++b) {
    char in = static_cast<char>(b);
    char outBuf[8] = {};
    char* ip = &in;
    char* op = outBuf;
    std::size_t il = 1, ol = sizeof outBuf;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) continue;
    // Little-endian output puts the low byte first: Ж arrives as 16 04 00 00 and becomes 0x0416.
    // Two bytes are enough because the characters of both code pages lie below U+10000.
    table[b] = static_cast<wchar_t>(static_cast<unsigned char>(outBuf[0]) |
                                    (static_cast<unsigned char>(outBuf[1]) << 8));
  }
  iconv_close(cd);
  return table;
}

TEST(Text, AnsiIsWindows1251LikeIconv) {
  // Every byte of the code page decodes as the system's converter does, and encodes back.
  const auto system = SystemCodePage("CP1251");
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;  // unassigned in the code page
    ASSERT_NE(system[b], 0) << b;
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(FromAnsi(one), std::wstring(1, system[b])) << b;
    EXPECT_EQ(ToAnsi(std::wstring(1, system[b])), one) << b;
  }
  // A character that the code page lacks becomes a question mark instead of being dropped.
  EXPECT_EQ(ToAnsi(L"Ж\x4E2D"), "\xC6?");
}

TEST(Text, AsciiCaseAndTrim) {
  EXPECT_TRUE(EqualsNoCaseAscii(L"Disp", L"DISP"));
  EXPECT_FALSE(EqualsNoCaseAscii(L"Лифт", L"ЛИФТ"));  // only ASCII letters fold
  // Blanks and tabs go from both ends; the blank inside stays.
  EXPECT_EQ(Trim(L" \tab c\t "), L"ab c");
}

// The rows call Format while the table is being built, and the loop only compares the results.
// Integers are cut to the size the conversion names: 300 under %hhd is 300 - 256 = 44, and 70000
// under %hd is 70000 - 65536 = 4464. A missing argument prints as nothing, and an unknown
// conversion is copied out without using up an argument, so %d after %q still gets the 5. The tie
// 2.25 rounds to the even digit, 2.2.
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

namespace {

// Whether the C library takes every byte of the text as UTF-8: a reading of the bytes made apart
// from this code's.
bool LibraryReadsAsUtf8(iconv_t cd, std::string_view text) {
  // Puts the converter back in its initial state, since one descriptor serves all the texts,
  // including those that come after a refused one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in(text);
  // Room for sixteen UTF-32 characters. The texts have at most four bytes, so a failure cannot
  // come from a full buffer and must mean bad or cut input.
  char out[64];
  char* ip = in.data();
  char* op = out;
  std::size_t il = in.size(), ol = sizeof out;
  return iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0;
}

}  // namespace

TEST(Text, Utf8IsWellFormedExactlyWhenTheLibraryReadsItAndItRoundTrips) {
  // Every text of up to four bytes drawn from the bytes at the edges of each form.
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF};
  std::vector<std::string> texts = {""};
  // Each round appends every edge byte to the texts of the previous length, which lie in [from,
  // to). The end is fixed before the pushes, as the vector grows meanwhile. With 21 edge bytes
  // this makes 1 + 21 + 441 + 9261 + 194481 = 204205 texts.
  for (std::size_t from = 0, length = 0; length < 4; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i)
      for (const unsigned char b : edges) texts.push_back(texts[i] + static_cast<char>(b));
    from = to;
  }
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int wellFormed = 0;
  for (const std::string& text : texts) {
    const bool is = IsWellFormedUtf8(text);
    wellFormed += is;
    // The three answers must agree. A malformed text cannot survive the round trip, because its
    // U+FFFD is written as EF BF BD and BD is not among the edge bytes. The loop stops at the
    // first disagreement, so one fault does not print thousands of failures.
    if (is != LibraryReadsAsUtf8(cd, text) || is != (ToUtf8(FromUtf8(text)) == text)) {
      ADD_FAILURE() << testing::PrintToString(text) << (is ? " taken" : " refused");
      break;
    }
  }
  iconv_close(cd);
  // Guards against an empty success, in which the checks agree because nearly everything is
  // refused.
  EXPECT_GT(wellFormed, 1000);
}

TEST(Text, Utf8CharactersOneAtATime) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::optional<char32_t>> characters;  // nothing for bytes that are none
    std::vector<std::size_t> ends;                    // where each one leaves the walk
  };
  const Case cases[] = {
      {"each length",
       "A\xD0\x94\xE2\x84\x96\xF0\x9F\x98\x80",
       {U'A', U'Д', U'№', U'\U0001F600'},
       {1, 3, 6, 10}},
      {"cut before ASCII",
       "\xE2\x84"
       "A",
       {std::nullopt, U'A'},
       {2, 3}},
      {"cut before a start byte", "\xF0\x9F\xD0\x94", {std::nullopt, U'Д'}, {2, 4}},
      {"cut at the end", "\xF0\x9F\x98", {std::nullopt}, {3}},
      {"stray continuation", "\x80\xBF", {std::nullopt, std::nullopt}, {1, 2}},
      {"overlong and surrogate taken whole", "\xC0\xAF\xED\xA0\x80", {std::nullopt, std::nullopt}, {2, 5}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {std::nullopt}, {4}},
      {"no start byte", "\xF8\x88\xFF", {std::nullopt, std::nullopt, std::nullopt}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::optional<char32_t>> got;
    std::vector<std::size_t> ends;
    // NextUtf8 moves the position itself, and the loop ends only because bad bytes move it too. In
    // F0 9F D0 94 the cut sequence ends at 2, before the byte that starts a new character, and Д
    // ends at 4.
    for (std::size_t at = 0; at < c.text.size();) {
      got.push_back(NextUtf8(c.text, at));
      ends.push_back(at);
    }
    EXPECT_EQ(got, c.characters);
    EXPECT_EQ(ends, c.ends);
    // FromUtf8 must split the bytes the same way, with one wide character for each step, good or
    // bad.
    EXPECT_EQ(FromUtf8(c.text).size(), c.characters.size());
  }
}

// Past U+FFFF a character is a surrogate pair, whose first unit sorts below U+E000 to U+FFFF,
// though its code point is above them.
TEST(LessInUtf16, OrdersByUtf16Units) {
  struct Case {
    const char* name;
    std::wstring a, b;
    bool less;
  };
  // U+1F600 starts with the unit D83D and so sorts before U+FF01; U+10000 starts with D800 and so
  // sorts before U+E000. Comparing code points would reverse both.
  const Case cases[] = {
      {"plain", L"Лифт 1", L"Лифт 2", true},
      {"plain, the other way", L"Лифт 2", L"Лифт 1", false},
      {"a prefix first", L"Лифт", L"Лифт 1", true},
      {"equal", L"Лифт", L"Лифт", false},
      {"a pair below a full-width sign", L"Лифт \U0001F600", L"Лифт \uFF01", true},
      {"a full-width sign above a pair", L"Лифт \uFF01", L"Лифт \U0001F600", false},
      {"a pair below a private character", L"\U00010000", L"\uE000", true},
      {"pairs by their units", L"\U0001F600", L"\U0001F601", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::LessInUtf16(c.a, c.b), c.less);
    // Ties the answer to a plain comparison of the converted texts, so that the table's own
    // expectations are checked too.
    EXPECT_EQ(vexo::LessInUtf16(c.a, c.b), vexo::ToUtf16(c.a) < vexo::ToUtf16(c.b));
  }
}

TEST(Text, OemIsCodePage866LikeIconv) {
  const auto system = SystemCodePage("CP866");
  // No byte is skipped here: unlike Windows-1251, this code page assigns a character to each of
  // them.
  for (int b = 1; b < 256; ++b) {
    ASSERT_NE(system[b], 0) << b;
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(FromOem(one), std::wstring(1, system[b])) << b;
    EXPECT_EQ(OemChar(static_cast<unsigned char>(b)), system[b]) << b;
    EXPECT_EQ(ToOem(std::wstring(1, system[b])), one) << b;
  }
  EXPECT_EQ(ToOem(L"Ж\x4E2D"), "\x86?");
  // The jump keyword written in code page 866 and read as Windows-1251, as old forms hold it.
  EXPECT_EQ(FromAnsi(ToOem(L"ПЕРЕХОД")), L"\x040F\x2026\x0452\x2026\x2022\x040B\x201E");
}

// The key drops blanks and tabs and upper-cases Latin letters, but leaves Cyrillic case alone.
// Capital Ё becomes Е and № becomes N, while small ё and the full stop stay as they are.
TEST(Text, MakesTheSortKeyOfAName) {
  struct Case {
    const char* name;
    std::wstring in, want;
  } cases[] = {
      {"latin upper-cased", L"ab Cz", L"ABCZ"},
      {"cyrillic keeps its case", L"ул. ёлки", L"ул.ёлки"},
      {"capital yo and numero", L"Ёлка №\t5", L"ЕлкаN5"},
      {"empty", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::MakeSortKey(c.in), c.want);
  }
}
