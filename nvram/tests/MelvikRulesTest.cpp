/*
 * Pins down the tool's rules that need no window: scrolling, connection input, file names, file
 * contents, the exit question, defaults and highlighting. Most tests run a table of inputs through
 * a free function and compare the result. The scroll tests first derive the steps from the content
 * and client sizes and pass them to the move functions. The file test works in a temporary
 * directory, and the highlighting test sets a model's images directly.
 */
#include "nvram/MelvikRules.h"

#include <gtest/gtest.h>

#include <fstream>

#include "nvram/NvramModel.h"
#include "nvram/tests/NvramDoubles.h"
#include "platform/testsupport/TempDir.h"

namespace vexo::nvram::test {
namespace {

TEST(MelvikScroll, StepsFollowTheRangeWithFivePixelsAtLeast) {
  struct Case {
    const char* name;
    // A line is a twentieth of the range and a page a tenth, in whole pixels and no less than 5: a
    // range of 119 gives 5 and 11, a range of 50 gives 5 and 5.
    int full, client, line, page;
  } cases[] = {
      {"300", 400, 100, 15, 30},
      {"100", 300, 200, 5, 10},
      {"50", 250, 200, 5, 5},
      {"119 gives a line of 5", 219, 100, 5, 11},
      {"120 gives a line of 6", 220, 100, 6, 12},
      {"taller client", 100, 300, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScrollSteps s = ScrollStepsOf(c.full, c.client);
    // The range is not clamped at zero: 100 in a client of 300 gives -200, which the move
    // functions have to cope with.
    EXPECT_EQ(s.max, c.full - c.client);
    EXPECT_EQ(s.line, c.line);
    EXPECT_EQ(s.page, c.page);
  }
}

TEST(MelvikScroll, MovesStopAtTheTopAndTheBottom) {
  const ScrollSteps s = ScrollStepsOf(400, 100);  // max 300, line 15, page 30
  struct Case {
    const char* name;
    // The expected move is a distance relative to pos, not a new position. Thumb codes go to the
    // thumb's place, so 40 with the thumb at 200 moves by 160; the others are cut at the ends, so
    // a line down from 290 moves 10 instead of 15.
    int code, pos, thumb, move;
  } cases[] = {
      {"line up at the top", kLineUp, 0, 0, 0},
      {"line up near the top", kLineUp, 10, 0, -10},
      {"line up", kLineUp, 100, 0, -15},
      {"line down", kLineDown, 100, 0, 15},
      {"line down near the bottom", kLineDown, 290, 0, 10},
      {"line down at the bottom", kLineDown, 300, 0, 0},
      {"page up near the top", kPageUp, 20, 0, -20},
      {"page down", kPageDown, 0, 0, 30},
      {"page down near the bottom", kPageDown, 280, 0, 20},
      {"thumb position", kThumbPosition, 40, 200, 160},
      {"thumb track up", kThumbTrack, 200, 40, -160},
      {"code 6 ignored", 6, 100, 0, 0},
      {"code 8 ignored", 8, 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScrollMove(c.code, c.pos, s, c.thumb), c.move);
  }
  // Contents shorter than the client area never move.
  const ScrollSteps none = ScrollStepsOf(100, 300);
  for (int code : {kLineUp, kLineDown, kPageUp, kPageDown}) EXPECT_EQ(ScrollMove(code, 0, none), 0);
  EXPECT_EQ(WheelMove(-120, 0, none), 0);
  EXPECT_EQ(DragTo(0, 50, 0, none), 0);
}

TEST(MelvikScroll, TheWheelMovesOneLineAndDraggingStaysInRange) {
  const ScrollSteps s = ScrollStepsOf(400, 100);
  EXPECT_EQ(WheelMove(-120, 0, s), 15);
  EXPECT_EQ(WheelMove(-1200, 0, s), 15);  // whatever the delta
  EXPECT_EQ(WheelMove(-120, 295, s), 5);
  EXPECT_EQ(WheelMove(-120, 300, s), 0);
  // A delta of zero counts as a move up; only a negative one goes down.
  EXPECT_EQ(WheelMove(0, 100, s), -15);
  EXPECT_EQ(WheelMove(120, 7, s), -7);
  EXPECT_EQ(WheelMove(120, 0, s), 0);
  EXPECT_EQ(DragTo(100, 50, 20, s), 130);  // dragged up: the contents follow the mouse
  // The new position is the old one plus start minus current mouse position, held within the
  // range: 100 + 20 - 200 is -80 and becomes 0, while 100 + 400 - 0 below is cut to 300.
  EXPECT_EQ(DragTo(100, 20, 200, s), 0);
  EXPECT_EQ(DragTo(100, 400, 0, s), 300);
}

TEST(MelvikConnection, KeysIdentifiersAndPorts) {
  // The table wants both letters and digits, refuses seven characters, and refuses three equal
  // characters in a row. Pairs are fine, as in aab11234, and letters need not be Latin.
  struct Key {
    const wchar_t* key;
    bool ok;
  } keys[] = {
      {L"abcd1234", true},   {L"abcdefgh", false}, {L"12345678", false}, {L"abc1234", false},
      {L"aaab1234", false},  {L"aab11234", true},  {L"ключ1234", true},  {L"ab12345666", false},
      {L"", false},          {L"A1b2C3d4e5", true},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(k.key)));
    EXPECT_EQ(IsKeyAcceptable(k.key), k.ok);
  }
  // 16711678 is the highest identifier taken. Text after the leading digits is ignored, and a
  // number too long for 64 bits is refused instead of wrapping round.
  EXPECT_EQ(UnitIdentFromText(L"16711678"), 16711678);
  EXPECT_EQ(UnitIdentFromText(L"1"), 1);
  EXPECT_EQ(UnitIdentFromText(L"77abc"), 77);
  for (const wchar_t* bad : {L"16711679", L"16777214", L"0", L"", L"99999999999999999999"})
    EXPECT_FALSE(UnitIdentFromText(bad)) << testing::PrintToString(std::wstring(bad));
  EXPECT_EQ(PortFromText(L"65535"), 65535);
  EXPECT_EQ(PortFromText(L"1"), 1);
  EXPECT_FALSE(PortFromText(L"65536"));
  EXPECT_FALSE(PortFromText(L"0"));
  EXPECT_FALSE(PortFromText(L""));
}

TEST(MelvikFiles, OfferedNamesAndTheExtension) {
  // A set lift number heads the name alone; otherwise the four address numbers do, each -1 until
  // it is set.
  MelvikLine console;
  console.lift = 12;
  EXPECT_EQ(OfferedNvramFileName(console, 2024, 3, 9), L"12_2024-03-09.046");
  MelvikLine address;
  address.subnet = 1, address.um = 2, address.slot = 3, address.dev = 4;
  EXPECT_EQ(OfferedNvramFileName(address, 2024, 3, 9), L"1;2;3;4_2024-03-09.046");
  EXPECT_EQ(OfferedNvramFileName(MelvikLine{}, 2025, 12, 31), L"-1;-1;-1;-1_2025-12-31.046");
  // A bare .046 counts as a name and gets the extension added, while a.046x is left as typed.
  struct Case {
    const char* typed;
    const char* saved;
  } cases[] = {
      {"abc", "abc.046"},         {"/tmp/x/abc.046", "/tmp/x/abc.046"}, {"a.046x", "a.046x"},
      {"abc.04", "abc.04.046"},   {".046", ".046.046"},                  {"дом", "дом.046"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(NvramFilePath(c.typed).string(), c.saved);
  }
}

TEST(MelvikFiles, SavedBytesLoadBackButTheFirmwareVersionStaysTheUnits) {
  vexo::test::TempDir dir;
  NvramImage image{};
  // The values run from 0xA0 to 0xDF, so no two bytes are equal and a shifted or swapped byte
  // would show.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0xA0 + i);
  const auto file = dir.Path() / "a.046";
  // The result holds an error text on failure, so an empty one means the file was saved.
  ASSERT_FALSE(SaveNvramFile(file, image));
  EXPECT_EQ(std::filesystem::file_size(file), 64u);
  NvramImage loaded{};
  // These differ from the file's 0xA0 and 0xA1, which proves that loading leaves bytes 0 and 1
  // alone.
  loaded[0] = 12, loaded[1] = 3;
  EXPECT_EQ(LoadNvramFile(file, loaded).status, NvramFileLoad::Status::kLoaded);
  NvramImage expected = image;
  expected[0] = 12, expected[1] = 3;
  EXPECT_EQ(loaded, expected);

  // A short file changes only its own bytes; a longer one only the first 64.
  {
    // This temporary stream closes at the end of its statement and the other at the end of the
    // block, so both files are flushed before they are loaded.
    std::ofstream(dir.Path() / "short.046", std::ios::binary) << "\x01\x02\x03\x04\x05";
    std::ofstream out(dir.Path() / "long.046", std::ios::binary);
    for (int i = 0; i < 80; ++i) out.put(static_cast<char>(0x55));
  }
  NvramImage partly{};
  EXPECT_EQ(LoadNvramFile(dir.Path() / "short.046", partly).status, NvramFileLoad::Status::kLoaded);
  EXPECT_EQ(partly[2], 3);
  EXPECT_EQ(partly[4], 5);
  EXPECT_EQ(partly[5], 0);
  NvramImage full{};
  EXPECT_EQ(LoadNvramFile(dir.Path() / "long.046", full).status, NvramFileLoad::Status::kLoaded);
  // The file has 0x55 here too, but byte 0 keeps the value it had before the load.
  EXPECT_EQ(full[0], 0);
  EXPECT_EQ(full[63], 0x55);

  NvramImage untouched = image;
  EXPECT_EQ(LoadNvramFile(dir.Path() / "none.046", untouched).status, NvramFileLoad::Status::kMissing);
  // Opening a directory as a file is a failure with an error text, unlike a missing file; neither
  // touches the image.
  const NvramFileLoad folder = LoadNvramFile(dir.Path(), untouched);
  EXPECT_EQ(folder.status, NvramFileLoad::Status::kFailed);
  EXPECT_FALSE(folder.error.empty());
  EXPECT_EQ(untouched, image);
  // The save does not create missing parent folders, so it reports the system's error.
  const auto error = SaveNvramFile(dir.Path() / "no" / "such.046", image);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find(L"No such file"), std::wstring::npos) << testing::PrintToString(*error);
}

// The view and log are declared before the model because members are built in that order and the
// model's constructor receives both.
struct ModelRig {
  RecordingView view;
  RecordingLog log;
  NvramModel model{view, log};
};

TEST(MelvikRules, ExitQuestionAndTheDefaultsKeepingTheTableSwitch) {
  NvramImage read{}, edited{};
  edited[5] = 1;
  EXPECT_FALSE(ExitAsks(kAccessPassword, read, read));
  EXPECT_TRUE(ExitAsks(kAccessPassword, edited, read));
  EXPECT_TRUE(ExitAsks(2, edited, read));
  // View-only access is never asked, even with changed bytes.
  EXPECT_FALSE(ExitAsks(kAccessViewOnly, edited, read));

  NvramImage defaults{};
  defaults.fill(7);
  defaults[17] = 0x55;
  NvramImage image{};
  image[17] = 0x11;
  const NvramImage out = ToDefaultImage(image, defaults);
  // Byte 17 keeps the image's own value, while its neighbours take the defaults.
  EXPECT_EQ(out[17], 0x11);
  EXPECT_EQ(out[16], 7);
  EXPECT_EQ(out[18], 7);
}

TEST(MelvikRules, HighlightingNeedsValidDefaultsExceptForTheLegend) {
  ModelRig rig;
  NvramModel& m = rig.model;
  m.m_image[13] = 0x02;   // bit 1 differs from the default
  m.m_image[17] = 0x55;   // whole byte differs
  m.m_image[27] = 0x10;   // bit 4 has no control
  m.m_imageDefault[26] = 0x80;
  // A set bit that the default has too stays unlit: the difference counts, not the value.
  m.m_image[26] = 0x80;   // equal
  struct Case {
    const char* name;
    std::int32_t id;
    bool valid, lit;
  } cases[] = {
      {"legend without defaults", 17316, false, true},
      {"differing bit without defaults", 17172, false, false},
      {"differing bit", 17172, true, true},
      {"other bit of that byte", 17171, true, false},
      {"bit 3 of byte 13", 17317, true, false},
      {"whole byte 17", 17174, true, true},
      {"equal bit 7 of byte 26", 17181, true, false},
      {"byte 27 bit 5", 17251, true, false},
      {"byte 2", 17190, true, false},
      {"no such control", 17158, true, false},
      {"legend", 17316, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.m_bDefaultsValid = c.valid;
    EXPECT_EQ(Highlighted(c.id, m), c.lit);
  }
  // Set again so that the check below does not depend on the table's last case.
  m.m_bDefaultsValid = true;
  m.m_image[3] = 9;
  EXPECT_TRUE(Highlighted(17191, m));
  EXPECT_EQ(HighlightedControls().size(), 35u);
}

}  // namespace
}  // namespace vexo::nvram::test
