/*
 * Checks that Utf8Text gives back the text put into it, whichever of its two forms holds it. The
 * first test takes texts around the sixteen-byte limit through construction, copy, move and
 * self-assignment. The others compare malformed input with what FromUtf8 makes of it, and use the
 * text in comparisons, joins and Format as if it were wide.
 */
#include "platform/text/Utf8Text.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/text/Format.h"
#include "platform/text/Text.h"

using namespace vexo;

TEST(Utf8Text, HoldsAnyTextInPlaceOrInABlock) {
  struct Case {
    const char* name;
    std::wstring text;
  };
  // Cyrillic letters take two bytes each: "подъезд 1" is 14 + 2 = 16 bytes and fits in place,
  // while "подъезд 12" is 17 and needs a block. The texts holding a NUL are given a length, as a
  // plain literal would end at it.
  const Case cases[] = {
      {"empty", L""},
      {"fifteen bytes in place", std::wstring(15, L'a')},
      {"sixteen bytes in place, the last where a shorter text keeps its size", std::wstring(16, L'b')},
      {"sixteen ending in a NUL", std::wstring(L"aaaaaaaaaaaaaaa\0", 16)},
      {"seventeen bytes in a block", std::wstring(17, L'c')},
      {"Cyrillic at the edge: 16 bytes ending in a continuation byte", L"подъездЖ"},
      {"Cyrillic at the edge with an ASCII end", L"подъезд 1"},
      {"Cyrillic past it", L"подъезд 12"},
      {"a character past U+FFFF", L"\U0001F600x"},
      {"a NUL inside", std::wstring(L"a\0b", 3)},
      {"long", std::wstring(300, L'Ж')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Text t(c.text);
    EXPECT_EQ(t.Wide(), c.text);
    EXPECT_EQ(t.Utf8(), ToUtf8(c.text));
    EXPECT_EQ(t.empty(), c.text.empty());
    EXPECT_TRUE(t == c.text);
    // Copies and moves of either form keep the text; a moved-from text is empty.
    Utf8Text copy = t;
    Utf8Text moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved, t);
    // Starts out in a block, so the assignment below has to replace a block with either form.
    Utf8Text over(L"прежний текст, длиннее пятнадцати байт");
    over = moved;
    EXPECT_EQ(over.Wide(), c.text);
    over = std::move(moved);
    EXPECT_EQ(over.Wide(), c.text);
    // A text given its own bytes again, in place or from its block.
    over.AssignUtf8(over.Utf8());
    EXPECT_EQ(over.Wide(), c.text);
  }
}

TEST(Utf8Text, MalformedBytesAndLoneSurrogatesReadAsTheConversionsMakeThem) {
  struct Case {
    const char* name;
    std::string in;
  };
  // None of these can take the inline path of AssignUtf8: the long one has 22 bytes, and IsPlain
  // refuses the other three.
  const Case cases[] = {{"cut sequence", "A\xD0"},
                        {"overlong slash in a long text", std::string(20, 'x') + "\xC0\xAF"},
                        {"surrogate bytes", "\xED\xA0\x80"},
                        {"two-byte lead before ASCII",
                         "\xD0"
                         "A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Text t;
    t.AssignUtf8(c.in);
    EXPECT_EQ(t.Wide(), FromUtf8(c.in));
    EXPECT_TRUE(IsWellFormedUtf8(t.Utf8()));
  }
  Utf8Text lone;
  // The literal is split because b would be read as another digit of the hex escape.
  lone = std::wstring_view(
      L"a\xD800"
      L"b");
  EXPECT_EQ(lone.Wide(),
            L"a\xFFFD"
            L"b");
}

TEST(Utf8Text, ComparesJoinsAndFormatsAsAWideText) {
  const Utf8Text t(L"ЖЭК №1");
  struct Case {
    const char* name;
    std::wstring other;
    bool equal;
  };
  const Case cases[] = {
      {"same", L"ЖЭК №1", true},     {"prefix", L"ЖЭК", false},
      {"longer", L"ЖЭК №12", false}, {"one character differs", L"ЖЭК №2", false},
      {"empty", L"", false},         {"lone surrogate where the text has none", L"ЖЭК №\xD800", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t == c.other, c.equal);
    // The reversed order has no operator of its own; C++20 swaps the operands of the one declared.
    EXPECT_EQ(c.other == t, c.equal);
    EXPECT_EQ(t == Utf8Text(c.other), c.equal);
  }
  EXPECT_TRUE(Utf8Text() == L"");
  EXPECT_EQ(L"у " + t + L"!", L"у ЖЭК №1!");
  // The width counts characters, not bytes: я is two bytes long but gets four blanks to fill five
  // places.
  EXPECT_EQ(Format(L"[%s|%5s]", t, Utf8Text(L"я")), L"[ЖЭК №1|    я]");
  const std::wstring wide = t;
  EXPECT_EQ(wide, L"ЖЭК №1");
}
