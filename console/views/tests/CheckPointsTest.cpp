// The check-point records, their row texts, the grid's cells and the reading of a selection.
#include "console/views/CheckPoints.h"

#include <map>

#include <gtest/gtest.h>

namespace {

using namespace vexo::views;
using vexo::OleDate;

// The lift whose records are wanted; kLift + 1 serves as another lift's number.
constexpr std::int32_t kLift = 7;

// Builds a long record: the code, then five samples of three bytes each, low signal byte, high
// signal byte and time. The low bytes and times differ from sample to sample, so a reader that
// takes a wrong offset gets a wrong value.
std::vector<std::uint8_t> LongBytes(std::uint8_t code) {
  std::vector<std::uint8_t> d(16, 0);
  d[0] = code;
  for (int k = 0; k < 5; ++k) {
    d[1 + 3 * k] = static_cast<std::uint8_t>(0x10 + k);  // low byte
    d[2 + 3 * k] = 0xFF;                                 // high byte, CALL bit among them
    d[3 + 3 * k] = static_cast<std::uint8_t>(10 * k + 5);
  }
  return d;
}

// The wanted lift is fixed, and the last parameter is the lift named in the record itself. The
// declared length is passed apart from the bytes so that the two can disagree.
std::optional<TCheckPointRecord> Make(const std::vector<std::uint8_t>& d, std::uint32_t length,
                                      std::int32_t lift = kLift) {
  return MakeCheckPoint(kLift, CheckPointData{lift, OleDate(45000.5), length, d});
}

// The shape follows from the smaller of the declared length and the bytes that came: 16 declared
// with 10 received is read as a short record, and with 8 it is refused. Code 31 is still accepted
// in the long form, while code 40 passes with 12 bytes but not with 13 or 16.
TEST(CheckPointRecord, TakesOnlyTheLiftsRecordsOfAKnownShape) {
  struct Row {
    const char* name;
    std::uint8_t code;
    std::uint32_t length;
    std::size_t received;
    std::int32_t lift;
    bool taken;
    bool shortForm;
  };
  const Row rows[] = {
      {"long form", 3, 16, 16, kLift, true, false},
      {"long form, longer", 31, 40, 40, kLift, true, false},
      {"short form", 3, 9, 9, kLift, true, true},
      {"too short", 3, 8, 8, kLift, false, false},
      {"another lift", 3, 16, 16, kLift + 1, false, false},
      {"code 40, length 12", 40, 12, 12, kLift, true, true},
      {"code 40, length 13", 40, 13, 13, kLift, false, false},
      {"code 40, long", 40, 16, 16, kLift, false, false},
      {"code 32, length 15", 32, 15, 15, kLift, false, false},
      {"length says long, 10 bytes came", 3, 16, 10, kLift, true, true},
      {"length says long, 8 bytes came", 3, 16, 8, kLift, false, false},
      {"length above 256", 3, 100000, 16, kLift, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::uint8_t> d = LongBytes(r.code);
    // Cuts the sample record down to the received size, or pads it with zeros when the row asks
    // for more than 16 bytes.
    d.resize(r.received, 0);
    const auto rec = Make(d, r.length, r.lift);
    ASSERT_EQ(rec.has_value(), r.taken);
    // A refused record has no fields to look at, so the row ends here.
    if (!rec) continue;
    EXPECT_EQ(rec->shortForm, r.shortForm);
    EXPECT_EQ(rec->code, r.code);
    EXPECT_TRUE(rec->isNew);
    EXPECT_FALSE(rec->marked);
    EXPECT_EQ(rec->time, OleDate(45000.5));
  }
}

TEST(CheckPointRecord, LongFormSamplesAreLowByteFirstWithoutTheCallBit) {
  const auto rec = Make(LongBytes(5), 16);
  ASSERT_TRUE(rec);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // The high byte arrives as 0xFF and is kept as 0xF7, so the CALL bit is bit 3 of that byte and
    // is the one bit removed.
    EXPECT_EQ(rec->samples[k].signal, 0xF7 * 256 + 0x10 + k);
    EXPECT_EQ(rec->samples[k].time, static_cast<std::uint32_t>(10 * k + 5));
  }
  EXPECT_EQ(RowText(*rec), L" Двери кабины открываются");
}

// The flag word is built from bytes 8 to 11, each shifted six bits further than the one before.
// The first row gives 1 + 128 + 12288 + 1048576 = 1060993. A byte is not cut to six bits first, so
// 0xFF in byte 8 also reaches into the next group.
TEST(CheckPointRecord, ShortFormKeepsRawBytesAndFourSixBitGroups) {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t length;
    std::uint32_t flagWord;
  };
  const Row rows[] = {
      {"groups low first", {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4}, 12, 1 + 64 * 2 + 4096 * 3 + 262144 * 4},
      {"bytes taken whole", {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0}, 12, 0xFF},
      {"length 9: bytes past it are absent", {0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 9, 9}, 9, 1},
      {"length 11", {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 9}, 11, 1 + 64 + 4096},
  };
  for (const Row& r : rows) {
    // All 12 bytes are passed in each row; with a declared length of 9 or 11 the nines past it
    // must not reach the flag word.
    SCOPED_TRACE(r.name);
    const auto rec = Make(r.bytes, r.length);
    ASSERT_TRUE(rec);
    ASSERT_TRUE(rec->shortForm);
    EXPECT_EQ(rec->flagWord, r.flagWord);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(rec->raw[i], r.bytes[i]);
  }
}

// When several flags are set, one text is chosen by rank and not by the lowest bit: entry 10 wins
// over entry 0. Bits 24 and up have no text and leave the row empty.
TEST(CheckPointRecord, ShortFormRowTextIsTheHighestRankingFlag) {
  struct Row {
    const char* name;
    std::uint32_t flagWord;
    const wchar_t* text;
  };
  const Row rows[] = {
      {"no flag", 0, L""},
      {"one flag", 1u << 5, L"Зажата кнопка СТОП в кабине лифта"},
      {"entries 0 and 10", (1u << 0) | (1u << 10), L"Вызов диспетчера"},
      {"entries 6 and 17", (1u << 6) | (1u << 17), L"Не закрыта дверь кабины"},
      {"bits above 23 only", 0xFF000000u, L""},
      {"entry 23", 1u << 23, L"Перемычка пускателя"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TCheckPointRecord rec;
    rec.shortForm = true;
    rec.flagWord = r.flagWord;
    EXPECT_EQ(RowText(rec), r.text);
  }
}

TEST(CheckPointRecord, TimeTextHasItsTrailingBlank) {
  EXPECT_EQ(TimeText(OleDate::FromParts(2024, 3, 5, 7, 8, 9)), L"05.03.2024 07:08:09 ");
}

// The picture is 0 for a new record, 1 for a marked one and -1 for neither. Marking clears isNew
// for good, so unmarking gives -1 and not the 0 the record began with.
TEST(CheckPointRecord, MarkingClearsNewAndUnmarkingLeavesItPlain) {
  TCheckPointRecord r;
  EXPECT_EQ(RowPicture(r), 0);
  ToggleMark(r);
  EXPECT_EQ(RowPicture(r), 1);
  EXPECT_FALSE(r.isNew);
  ToggleMark(r);
  EXPECT_EQ(RowPicture(r), -1);
  r.isNew = true;
  r.marked = true;
  EXPECT_EQ(RowPicture(r), 1);  // marked wins over new
}

// Cells lie row by row, 16 to a sample, so cell 64 + c belongs to sample 4. Columns do not follow
// the bit numbers: bit 14 is column 8 and bit 8 is column 10. Times are counted in tenths, so 123
// reads 12.3.
TEST(EventsGridValues, TableLayoutTakesTheColumnsBitsAndTimes) {
  TCheckPointRecord r;
  r.samples[0] = {static_cast<std::uint16_t>(1u << 14), 123};  // DS1, the ninth column
  r.samples[1] = {static_cast<std::uint16_t>(1u << 8), 0};     // RD, the eleventh
  r.samples[4] = {0xFFFF, 7};
  const GridValues g = MakeGridValues(r);
  EXPECT_FALSE(g.flagLayout);
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(g.cells[c], c == 8 ? 1 : 0);
    EXPECT_EQ(g.cells[16 + c], c == 10 ? 1 : 0);
    EXPECT_EQ(g.cells[64 + c], 1);
  }
  EXPECT_EQ(g.values[0], L"12.3");
  EXPECT_EQ(g.values[1], L"0.0");
  EXPECT_EQ(g.values[4], L"0.7");
  EXPECT_EQ(std::wstring(GridTitles()[8]), L"DS1");
  EXPECT_EQ(GridLabels()[0], L"01");
  EXPECT_EQ(GridLabels()[35], L"36");
}

// From byte 1 bit 2 on, the cell is 6 * (byte - 1) + bit - 2: byte 6 bit 5 gives 30 + 5 - 2 = 33.
// The three bits that come last, byte 0 bit 5 and byte 1 bits 0 and 1, take cells 38 to 40.
TEST(EventsGridValues, FlagLayoutUnpacksSixBitsPerByte) {
  struct Row {
    const char* name;
    std::size_t byte;
    int bit;
    std::size_t cell;
  };
  const Row rows[] = {
      {"byte 1 bit 2 first", 1, 2, 0}, {"byte 1 bit 5", 1, 5, 3},  {"byte 2 bit 0", 2, 0, 4},
      {"byte 2 bit 5", 2, 5, 9},       {"byte 3 bit 0", 3, 0, 10}, {"byte 6 bit 5", 6, 5, 33},
      {"byte 7 bit 0", 7, 0, 34},      {"byte 7 bit 3", 7, 3, 37}, {"byte 0 bit 5", 0, 5, 38},
      {"byte 1 bit 0", 1, 0, 39},      {"byte 1 bit 1", 1, 1, 40},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TCheckPointRecord rec;
    rec.shortForm = true;
    rec.raw[r.byte] = static_cast<std::uint8_t>(1u << r.bit);
    const GridValues g = MakeGridValues(rec);
    EXPECT_TRUE(g.flagLayout);
    // Each cell is compared, so a bit that also lights a second cell fails the row.
    for (std::size_t c = 0; c < g.cells.size(); ++c) EXPECT_EQ(g.cells[c], c == r.cell ? 1 : 0) << c;
  }
  TCheckPointRecord rec;
  rec.shortForm = true;
  // Byte 0 has all its bits set, yet only its bit 5 has a cell. Bits 6 and 7 of the later bytes
  // and bits 4 to 7 of byte 7 must light nothing.
  rec.raw = {0xFF, 0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xF0};  // bits no cell takes
  const GridValues g = MakeGridValues(rec);
  EXPECT_EQ(g.cells[38], 1);
  for (std::size_t c = 0; c < g.cells.size(); ++c)
    if (c != 38) {
      EXPECT_EQ(g.cells[c], 0) << c;
    }
}

// Names are listed from the lowest bit up, whatever their rank in the row text: bit 1 comes before
// bit 10 here.
TEST(EventsGridValues, FlagNamesInBitOrder) {
  EXPECT_EQ(SetFlagNames((1u << 10) | (1u << 1)),
            (std::vector<std::wstring>{L"Был рестарт блока", L"Вызов диспетчера"}));
}

// Plays a selection from a map of records and notes each call in order, so a test can check the
// sequence of open, fetch, read and close as well as the records returned.
class ScriptedSource : public ICheckPointSource {
 public:
  bool Open(std::int32_t lift, const OleDate& f, const OleDate& t, std::uint32_t& count) override {
    calls.push_back("open");
    opened = lift;
    from = f;
    to = t;
    // The count is the highest index and not the number of entries, which lets a test leave a gap
    // that Read then answers with nothing.
    count = records.empty() ? 0 : records.rbegin()->first;
    return refuse ? false : true;
  }
  bool Fetch(std::int32_t, std::uint32_t count) override {
    calls.push_back("fetch " + std::to_string(count));
    return !fetchFails;
  }
  std::optional<CheckPointData> Read(std::uint32_t index, std::int32_t) override {
    calls.push_back("read " + std::to_string(index));
    auto it = records.find(index);
    if (it == records.end()) return std::nullopt;
    // The time is 45000 plus the index, which shows later which record was taken.
    return CheckPointData{it->second.first, OleDate(45000.0 + index),
                          static_cast<std::uint32_t>(it->second.second.size()), it->second.second};
  }
  void Close() override { calls.push_back("close"); }

  std::map<std::uint32_t, std::pair<std::int32_t, std::vector<std::uint8_t>>> records;
  bool refuse = false, fetchFails = false;
  std::int32_t opened = 0;
  OleDate from, to;
  std::vector<std::string> calls;
};

// Records 1 and 6 are taken. The others are skipped one by one, and the unreadable record 5 does
// not end the loop before 6 is reached.
TEST(LoadCheckPoints, ReadsEveryTakenRecordAndClosesTheSelection) {
  ScriptedSource s;
  s.records[1] = {kLift, LongBytes(2)};
  s.records[2] = {kLift + 1, LongBytes(2)};                          // another lift
  s.records[3] = {kLift, std::vector<std::uint8_t>(8, 0)};           // too short
  s.records[4] = {kLift, {40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};  // code above 31, 13 bytes
  s.records[6] = {kLift, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}};
  // Record 5 cannot be read; the count covers 1 to 6.
  const OleDate now(45100.25);
  const auto got = LoadCheckPoints(s, kLift, now);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_FALSE((*got)[0].shortForm);
  EXPECT_EQ((*got)[0].time, OleDate(45001.0));
  EXPECT_TRUE((*got)[1].shortForm);
  EXPECT_EQ(s.opened, kLift);
  // The selection runs from 366 days before now to 3 days after it; OleDate values count in days.
  EXPECT_DOUBLE_EQ(s.from.Value(), 45100.25 - 366);
  EXPECT_DOUBLE_EQ(s.to.Value(), 45100.25 + 3);
  EXPECT_EQ(s.calls.front(), "open");
  EXPECT_EQ(s.calls[1], "fetch 6");
  EXPECT_EQ(s.calls.back(), "close");
  // One open, one fetch, six reads and one close make nine calls, so each index from 1 to the
  // count is read once.
  EXPECT_EQ(s.calls.size(), 9u);
}

// Only a refused opening gives no result at all. An empty selection and a failed fetch both give
// an empty list, and both still close what was opened.
TEST(LoadCheckPoints, RefusalEmptinessAndAFailedFetch) {
  {
    SCOPED_TRACE("refused");
    ScriptedSource s;
    s.refuse = true;
    EXPECT_FALSE(LoadCheckPoints(s, kLift, OleDate(45000)));
  }
  {
    SCOPED_TRACE("no record: nothing fetched, the selection closed");
    ScriptedSource s;
    const auto got = LoadCheckPoints(s, kLift, OleDate(45000));
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->empty());
    EXPECT_EQ(s.calls, (std::vector<std::string>{"open", "close"}));
  }
  {
    SCOPED_TRACE("fetch failed: no record read");
    ScriptedSource s;
    s.records[1] = {kLift, LongBytes(2)};
    s.fetchFails = true;
    const auto got = LoadCheckPoints(s, kLift, OleDate(45000));
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->empty());
    EXPECT_EQ(s.calls, (std::vector<std::string>{"open", "fetch 1", "close"}));
  }
}

// Empty texts take no line, and the number of texts left decides where they stand: one sits at 5
// tenths, two at 5 and 7, three at 4, 6 and 8. Hiding the lower part leaves the two upper texts at
// the same 3 and 5 tenths.
TEST(OwnerDrawnLayouts, KeyTextsStandAtTheirTenths) {
  struct Row {
    const char* name;
    std::vector<KeyLine> lines;
    std::vector<int> tenths;
  };
  const Row rows[] = {
      {"CFunc one text", FuncLines(L"A", L"", L""), {5}},
      {"CFunc two texts", FuncLines(L"A", L"B", L""), {5, 7}},
      {"CFunc three texts", FuncLines(L"A", L"B", L"C"), {4, 6, 8}},
      {"CTwoFunc one upper, one lower", TwoFuncLines(L"U", L"", L"L", L"", true, true), {4, 9}},
      {"CTwoFunc two and two", TwoFuncLines(L"U", L"V", L"L", L"M", true, true), {3, 5, 7, 9}},
      {"CTwoFunc lower hidden", TwoFuncLines(L"U", L"V", L"L", L"M", true, false), {3, 5}},
      {"CTwoFuncSvetra two lower", TwoFuncSvetraLines(L"U", L"L", L"M", false, true), {3, 6, 9}},
      {"CTwoFuncSvetra one lower", TwoFuncSvetraLines(L"U", L"L", L"", false, true), {3, 9}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<int> tenths;
    for (const KeyLine& l : r.lines) tenths.push_back(l.tenths);
    EXPECT_EQ(tenths, r.tenths);
  }
  EXPECT_EQ(TwoFuncLines(L"U", L"", L"L", L"", true, true)[0].fontSize, 640);
  // The first of the two flags decides the ink of the lower text: white when it is true, silver
  // when it is false.
  EXPECT_EQ(TwoFuncLines(L"U", L"", L"L", L"", true, true)[1].ink, KeyInk::White);
  EXPECT_EQ(TwoFuncLines(L"U", L"", L"L", L"", false, true)[1].ink, KeyInk::Silver);
}

// All four values fit a factor of 3 / 80 rounded to the nearest whole: 380 gives 14.25 and so 14,
// while 840 gives 31.5 and so 32. Cutting off the fraction would make the last one 31.
TEST(OwnerDrawnLayouts, FontHeightsAsMulDivRounds) {
  EXPECT_EQ(FontPixels(380), 14);
  EXPECT_EQ(FontPixels(640), 24);
  EXPECT_EQ(FontPixels(800), 30);
  EXPECT_EQ(FontPixels(840), 32);
}

// Rights matter only when the key is both lit and checked. Then either the settings right, 2, or
// the right passed in for the key's family is enough; an unrelated right such as 9 is not.
TEST(OwnerDrawnLayouts, LowerTextsFollowTheRightsOfALitCheckedKey) {
  struct Row {
    const char* name;
    bool lit, check;
    std::vector<int> rights;
    bool shown;
  };
  const Row rows[] = {
      {"unlit, no rights", false, true, {}, true},
      {"lit, no check", true, false, {}, true},
      {"lit, checked, no rights", true, true, {}, false},
      {"lit, checked, settings", true, true, {2}, true},
      {"lit, checked, family right", true, true, {11}, true},
      {"lit, checked, another right", true, true, {9}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto has = [&](int right) {
      return std::find(r.rights.begin(), r.rights.end(), right) != r.rights.end();
    };
    EXPECT_EQ(LowerTextsShown(r.lit, r.check, has, kRightUnitService), r.shown);
  }
}

// The position is (x - 40) / 10 + 1, held within 1 to 32: 44 gives 1 and 50 gives 2. At 399 the
// formula would give 36, which is held at 32, and a press left of the bar gives 1.
TEST(OwnerDrawnLayouts, DisplayPressPicksADrawnPosition) {
  const DisplayBar bar = DisplayBarOf(0, 400);  // W 320, step 10, margin 40
  EXPECT_EQ(bar.step, 10);
  EXPECT_EQ(bar.x0, 40);
  struct Row {
    int x, position;
  };
  const Row rows[] = {{0, 1}, {40, 1}, {44, 1}, {50, 2}, {52, 2}, {40 + 31 * 10, 32}, {399, 32}, {-50, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    EXPECT_EQ(DisplayPositionAt(bar, r.x), r.position);
  }
  // Presses 2 pixels inside the start of each step, so each of the 32 positions must come back as
  // itself.
  for (int v = 1; v <= 32; ++v) EXPECT_EQ(DisplayPositionAt(bar, bar.x0 + (v - 1) * bar.step + 2), v);
}

}  // namespace
