// The voice, link timing and statistics pages' rules over the image and the pages' 32-byte texts.
#include <gtest/gtest.h>

#include "platform/text/Text.h"
#include "tools/configurator/LinkTiming.h"
#include "tools/configurator/StatisticParams.h"
#include "tools/configurator/VoiceParams.h"
#include "tools/configurator/WiFiParams.h"

namespace {

// The unnamed namespace keeps this helper apart from the one of the same name in
// LiveParamsTest.cpp.
void Put(CParamImage& image, std::size_t at, std::vector<std::uint8_t> bytes) {
  image.SetParamByte(at, bytes);
}

TEST(VoicePage, ShowsAndStoresTheFourBytes) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;  // 1088..1091
    std::array<int, 4> shown;
    bool autoCabin, autoRoom;
    std::vector<std::uint8_t> stored;  // leaving the page untouched
  };
  // The first and third byte run from 1 to 14, with 15 for Auto; the second and fourth run from 1
  // to 15 and have no Auto. An erased byte is not taken for Auto: 0xFF is brought down to the
  // upper end, 14 or 15, and 0 is raised to 1.
  const Case cases[] = {
      {"plain values", {3, 9, 14, 1}, {3, 9, 14, 1}, false, false, {3, 9, 14, 1}},
      {"15 is Auto, the slider at 7", {15, 4, 15, 15}, {7, 4, 7, 15}, true, true, {15, 4, 15, 15}},
      {"erased: the upper ends", {0xFF, 0xFF, 0xFF, 0xFF}, {14, 15, 14, 15}, false, false, {14, 15, 14, 15}},
      {"zero: the lower end", {0, 0, 0, 0}, {1, 1, 1, 1}, false, false, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    Put(image, kVoiceAddress, c.bytes);
    const VoiceFields f = ReadVoice(image);
    EXPECT_EQ(f.pos, c.shown);
    EXPECT_EQ(f.autoCabin, c.autoCabin);
    EXPECT_EQ(f.autoRoom, c.autoRoom);
    // WriteVoice tells whether it changed the image. Leaving the page untouched still changes it
    // when the bytes were out of range, as with erased ones.
    EXPECT_EQ(WriteVoice(image, f), c.bytes != c.stored);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(image.Byte(kVoiceAddress + i), c.stored[i]) << i;
    // The second write finds its own values and has nothing to change.
    EXPECT_FALSE(WriteVoice(image, f));
  }
}

TEST(VoicePage, ClearingAutoWithoutMovingTheSliderStoresSeven) {
  CParamImage image;
  Put(image, kVoiceAddress, {15, 5, 15, 5});
  // Auto puts the slider at 7, and that is the value stored once Auto is cleared. The room's Auto
  // is left set and stays 15.
  VoiceFields f = ReadVoice(image);
  f.autoCabin = false;
  EXPECT_TRUE(WriteVoice(image, f));
  EXPECT_EQ(image.Byte(kVoiceAddress), 7);
  EXPECT_EQ(image.Byte(kVoiceAddress + 2), 15);
}

TEST(LinkTimingPage, StoresEachValueInItsOwnUnit) {
  struct Case {
    const char* name;
    std::size_t row;
    int shown;
    std::uint8_t stored;
    int readBack;
  };
  // Row 1 is stored in tenths of a second, rows 3 to 5 in steps of ten seconds: 40 min are 2400 s
  // and give 240. What does not fit the step is cut off, so 15 s is stored as 1 and comes back as
  // 10.
  const Case cases[] = {
      {"packet wait 10 s", 1, 10, 100, 10},     {"link confirmation 600 s", 3, 600, 60, 600},
      {"route life 40 min", 4, 40, 240, 40},    {"route announce 1 min", 5, 1, 6, 1},
      {"link confirmation 15 s", 3, 15, 1, 10}, {"restart wait 0 s", 7, 0, 0, 0},
      {"repeats as they are", 0, 7, 7, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    // The other rows take standard values, so the check can fail only over the row under test.
    LinkTimingValues v = StandardLinkTiming();
    v[c.row] = c.shown;
    ASSERT_FALSE(CheckLinkTiming(v));
    WriteLinkTiming(image, v);
    EXPECT_EQ(image.Byte(kLinkTiming[c.row].address), c.stored);
    const LinkTimingFields back = ReadLinkTiming(image);
    EXPECT_EQ(back.values[c.row], c.readBack);
    // A value that was cut to its step still reads back as unchanged; the flag is about erased
    // bytes, not about rounding.
    EXPECT_FALSE(back.changed);
  }
}

TEST(LinkTimingPage, ErasedBytesShowTheirValuesAndMarkThePage) {
  CParamImage image;
  const LinkTimingFields f = ReadLinkTiming(image);
  EXPECT_TRUE(f.changed);
  // These are the values shown for erased bytes. They differ from the standard set checked below:
  // the repeats are 5 here and 7 there.
  EXPECT_EQ(f.values, (LinkTimingValues{5, 2, 20, 180, 3, 2, 20, 0, 10}));
  WriteLinkTiming(image, f.values);
  // Row 7 is stored at 1159 and row 3 at 1155, where 180 s become 18.
  EXPECT_EQ(image.Byte(1159), 0);
  EXPECT_EQ(image.Byte(1155), 18);
  EXPECT_EQ(StandardLinkTiming(), (LinkTimingValues{7, 5, 20, 20, 3, 1, 20, 80, 10}));
}

TEST(LinkTimingPage, RefusesTheFirstValueOutOfRange) {
  struct Case {
    const char* name;
    std::size_t row;
    int value;
    std::optional<PageError> want;
  };
  // The first number of the error is the row of the refused value. The limits are in the unit
  // shown and not in that of the stored byte: the confirmation allows 10 to 600 s, though its byte
  // counts tens.
  const Case cases[] = {{"repeats 0", 0, 0, PageError{0, 0, RangeText(1, 10)}},
                        {"repeats 10", 0, 10, std::nullopt},
                        {"link life 241", 2, 241, PageError{2, 0, RangeText(10, 240)}},
                        {"confirmation 9 s", 3, 9, PageError{3, 0, RangeText(10, 600)}},
                        {"AutoDog 1", 8, 1, PageError{8, 0, RangeText(2, 120)}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkTimingValues v = StandardLinkTiming();
    v[c.row] = c.value;
    EXPECT_EQ(CheckLinkTiming(v), c.want);
  }
  EXPECT_EQ(RangeText(10, 240), L"Введите целое число от 10 до 240.");
}

TEST(StatisticPage, AnAnswerFillsOnlyTheCountersItCarries) {
  std::vector<std::uint8_t> full(32);
  // The bytes run from 1 to 32 without a repeat, so a swapped counter or a wrong byte order shows
  // up.
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(i + 1);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    StatisticCounters want;
  };
  // Counters arrive lowest byte first and in swapped pairs: the first four bytes belong to counter
  // 1 and the next four to counter 0. A counter that is not complete is left out, so 7 bytes fill
  // just one.
  const Case cases[] = {
      {"empty", {}, {}},
      {"4 bytes: Ethernet data sent only", {0x78, 0x56, 0x34, 0x12}, {0, 0x12345678, 0, 0, 0, 0, 0, 0}},
      {"7 bytes: still only that one", {1, 0, 0, 0, 2, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}},
      {"all 32",
       full,
       {0x08070605, 0x04030201, 0x100F0E0D, 0x0C0B0A09, 0x18171615, 0x14131211, 0x201F1E1D, 0x1C1B1A19}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TakeStatistics(c.data), c.want);
  }
}

TEST(StatisticPage, RestartCodesAreSixteenBlankHexPairs) {
  CParamImage image;
  std::wstring erased;
  for (int i = 0; i < 16; ++i) erased += L" FF";
  EXPECT_EQ(RestartCodesText(image), erased);
  Put(image, kRestartCodes, {0x01, 0xA0});
  // Each pair has a blank in front, so nine characters are three codes, the third still erased.
  EXPECT_EQ(RestartCodesText(image).substr(0, 9), L" 01 A0 FF");
}

TEST(ImageText, ReadsUpToTheFirstControlOrErasedByteAndWritesThirtyTwo) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const wchar_t* want;
  };
  const std::vector<std::uint8_t> full(32, 'a');
  // The field has 32 bytes but the reader stops after 31, even when no end byte has come. Whatever
  // lies behind an end byte, such as the x or the C, is not shown.
  const Case cases[] = {{"erased", {}, L""},
                        {"zero-padded", {'N', 'e', 't', 0, 'x'}, L"Net"},
                        {"stops at 0xFF", {'A', 'B', 0xFF, 'C'}, L"AB"},
                        {"stops at a control", {'A', 0x1F, 'B'}, L"A"},
                        {"cp1251", {0xD1, 0xC5, 0xD2, 0xDC}, L"СЕТЬ"},
                        {"only 31 of 32", full, L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CParamImage image;
    Put(image, 1408, c.bytes);
    EXPECT_EQ(ReadPrintableText(image, 1408), c.want);
  }
  CParamImage image;
  // Forty characters are cut to 31, one cp1251 byte each. Byte 30 is the last letter, byte 31 the
  // closing zero, and byte 32 belongs to the next field and must stay erased.
  WriteText32(image, 1408, std::wstring(40, L'Ж'));
  EXPECT_EQ(image.Byte(1408 + 30), 0xC6);
  EXPECT_EQ(image.Byte(1408 + 31), 0);
  EXPECT_EQ(image.Byte(1408 + 32), 0xFF);
  WriteText32(image, 1408, L"ab");
  // The shorter text has to clear the old one up to the end of the field, 1408 + 31 = 1439, or
  // letters of the longer text would remain behind it.
  EXPECT_EQ(image.Byte(1410), 0);
  EXPECT_EQ(image.Byte(1439), 0);
  EXPECT_TRUE(image.Written(1439));
}

}  // namespace
