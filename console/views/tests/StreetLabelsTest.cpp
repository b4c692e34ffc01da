/*
 * Checks how a house's name is fitted beside its lifts, without a window or real fonts. A measure
 * of fixed pitch replaces the font metrics, so each expected cut can be worked out by counting
 * characters. SplitText makes a single cut; FitHouseLabel chooses the lines and sets flags, and
 * PlaceHouseLabel turns these into a font, a row and an alignment for each line.
 */
#include "console/views/StreetLabels.h"

#include <gtest/gtest.h>

namespace {

using namespace vexo::views;

// Every character of font 1 to 4 is 10, 8, 6 or 4 pixels wide.
struct FixedPitch final : TextMeasure {
  // Fonts are numbered from 1, hence the shift by one into the table; a number outside 1 to 4 must
  // not be passed.
  int Width(int font, std::wstring_view text) const override {
    static constexpr int kPitch[] = {10, 8, 6, 4};
    return kPitch[font - 1] * static_cast<int>(text.size());
  }
};
const FixedPitch kMeasure;

TEST(StreetFonts, HeightsFromTheCellHeight) {
  EXPECT_EQ(StreetFontHeights(32), (std::array<std::int32_t, 4>{19, 14, 11, 7}));
  // Font 3 passes 20 pixels from cells of 60 on.
  EXPECT_EQ(StreetFontHeights(59)[2], 20);
  EXPECT_EQ(StreetFontHeights(60)[2], 21);
}

// Font 2 is 8 pixels wide, so a width of 32 holds four characters. Of "Дом12" the head "Дом1"
// would fit, but it would part the number's first digit from the rest, so the cut moves back by
// one. At a space the space itself is dropped.
TEST(SplitText, CutsAfterTheLongestFittingHeadKeepingWordStartsTogether) {
  struct Case {
    const char* name;
    std::wstring text;
    int width;
    TextSplit want;
  } const cases[] = {
      {"at a space", L"Ленина 15", 48, {L"Ленина", L"15"}},
      {"a number's first digit goes down", L"Дом12", 32, {L"Дом", L"12"}},
      {"a word's first letter goes down", L"ab cdef", 32, {L"ab", L"cdef"}},
      {"inside a word", L"abcdefgh", 32, {L"abcd", L"efgh"}},
      {"a digit after a digit stays", L"1234567", 32, {L"1234", L"567"}},
      {"shorter than three", L"ab", 0, {L"ab", L""}},
      {"three characters", L"x 1", 8, {L"x", L"1"}},
      {"empty", L"", 10, {L"", L""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitText(c.text, c.width, 2, kMeasure), c.want);
  }
}

// The width of 48 holds 4, 6, 8 or 12 characters in fonts 1 to 4. "Ленина" needs 60 pixels in font
// 1 but exactly 48 in font 2, so it stays on one line. The height of font 3 decides the last two
// cases: at 20 the rest overflows to the right, at 21 font 4 takes over.
TEST(HouseLabel, FitsOnOneTwoOrThreeLines) {
  struct Case {
    const char* name;
    std::wstring text;
    std::int32_t font3Height;
    HouseLabel want;
    std::array<LabelLine, 3> placed;
  } const cases[] = {
      {"short name in the largest font",
       L"5",
       11,
       {{L"5", L"", L""}, {}},
       {{{1, LineRow::Middle, LineAlign::Right}}}},
      {"fitting name in font 2",
       L"Ленина",
       11,
       {{L"Ленина", L"", L""}, {}},
       {{{2, LineRow::Middle, LineAlign::Right}}}},
      {"two lines of font 2",
       L"Ленина 15",
       11,
       {{L"Ленина", L"15", L""}, {}},
       {{{2, LineRow::Top, LineAlign::Right}, {2, LineRow::Bottom, LineAlign::Right}}}},
      {"two lines of font 3",
       L"Первомайская 12",
       11,
       {{L"Первомай", L"ская 12", L""}, {false, true, false}},
       {{{3, LineRow::Top, LineAlign::Right}, {3, LineRow::Bottom, LineAlign::Right}}}},
      {"three lines of font 3",
       L"Первомайская улица 12",
       11,
       {{L"Первомай", L"ская ули", L"ца 12"}, {true, false, false}},
       {{{3, LineRow::Top, LineAlign::Right},
         {3, LineRow::Middle, LineAlign::Right},
         {3, LineRow::Bottom, LineAlign::Right}}}},
      {"too long, font 3 of 20 pixels: left-aligned rest",
       L"Первомайская улица строение 12",
       20,
       {{L"Первомай", L"ская ули", L"ца строение 12"}, {true, true, false}},
       {{{3, LineRow::Top, LineAlign::Right},
         {3, LineRow::Middle, LineAlign::Right},
         {3, LineRow::Bottom, LineAlign::Left}}}},
      {"too long, font 3 taller than 20: font 4",
       L"Первомайская улица строение 12",
       21,
       {{L"Первомайская", L"улица строен", L"ие 12"}, {true, false, true}},
       {{{4, LineRow::Top, LineAlign::Right},
         {4, LineRow::Middle, LineAlign::Right},
         {4, LineRow::Bottom, LineAlign::Right}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HouseLabel got = FitHouseLabel(c.text, 48, kMeasure, c.font3Height);
    EXPECT_EQ(got.lines, c.want.lines);
    EXPECT_EQ(got.flags, c.want.flags);
    const auto placed = PlaceHouseLabel(got);
    // Just the lines in use are compared; entries of the array past LineCount() are left open.
    for (int i = 0; i < got.LineCount(); ++i) EXPECT_EQ(placed[i], c.placed[i]) << "line " << i;
  }
}

TEST(HouseLabel, TwoLinesWithATailThatStillDoesNotFitGoLeft) {
  HouseLabel label;
  // The flags are set by hand to reach this placement directly, without looking for a name that
  // produces it.
  label.lines = {L"a", L"b", L""};
  label.flags = {true, false, false};
  EXPECT_EQ(PlaceHouseLabel(label)[1], (LabelLine{2, LineRow::Bottom, LineAlign::Left}));
}

}  // namespace
