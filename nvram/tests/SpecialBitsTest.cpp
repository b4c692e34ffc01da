/*
 * Checks the table that shows an image's special bits and intervals as cells and takes changes
 * back. A cell's text ends in the id of its field: columns 1 to 3 hold single bits with a mark,
 * column 4 a four-bit index into a list of seconds. Refresh goes from image to cells and
 * WriteToImage the other way; a click or a chooser pick changes both at once, provided
 * m_bTableEnabled is set. Tests set the image first, call Refresh, act, and then compare cells,
 * image bytes and the messages raised.
 */
#include "nvram/SpecialBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "nvram/MelvikTexts.h"
#include "nvram/tests/NvramDoubles.h"

namespace vexo::nvram::test {
namespace {

// Notes, at each write of a byte, which bytes of the image have changed since the last one: the
// table changes a byte in place before it passes it on, so this is the order of its writes.
class OrderView : public RecordingView {
 public:
  void InvalidateBytePage() override {
    RecordingView::InvalidateBytePage();
    if (!model) return;
    // A byte enters the list once, at its first change, even if several fields in it are written
    // one after another. Before a run, `last` must be set to the starting image and `order`
    // emptied, or older changes are counted in.
    for (std::size_t i = 0; i < last.size(); ++i)
      if (model->m_image[i] != last[i] && std::find(order.begin(), order.end(), i) == order.end())
        order.push_back(i);
    last = model->m_image;
  }
  const NvramModel* model = nullptr;
  NvramImage last{};
  std::vector<std::size_t> order;
};

class ParamTable : public ::testing::Test {
 public:
  // The model takes the view in its constructor, so the view can get its pointer back only
  // afterwards; until then its override merely passes the call on.
  ParamTable() { view.model = &model; }
  SpecialBitTable Make(int unitType, bool plainMark = false) {
    return SpecialBitTable({model, [this](std::uint32_t id) { return GetResString(id, &log); },
                            [this](std::uint32_t id) { messages.push_back(id); }},
                           unitType, plainMark);
  }
  // Every field of the table, in its columns' order.
  static std::vector<int> Ids(const SpecialBitTable& table) {
    // Column 0 holds the names and is left out. Cells without an id, such as column 4 of the first
    // eight rows, add nothing.
    std::vector<int> ids;
    for (int row = 0; row < table.Rows(); ++row)
      for (int column = 1; column <= 4; ++column)
        if (const auto id = CellId(table.Cell(row, column))) ids.push_back(*id);
    return ids;
  }

  OrderView view;
  RecordingLog log;
  NvramModel model{view, log};
  std::vector<std::uint32_t> messages;
};

TEST_F(ParamTable, RowsAndIdsFollowTheUnitType) {
  const SpecialBitTable short10 = Make(10);
  ASSERT_EQ(short10.Rows(), 32);
  const SpecialBitTable full = Make(16);
  ASSERT_EQ(full.Rows(), 48);
  EXPECT_EQ(short10.Cell(0, 0), L"1.   Режим ТО");
  EXPECT_EQ(full.Cell(6, 0), L"7.   Открывание дверей кабины ") << "the names keep their spacing";
  EXPECT_EQ(full.Cell(24, 0), L"25. Кабина не пришла на этаж");
  EXPECT_EQ(full.Cell(47, 0), L"48. Резерв");
  EXPECT_TRUE(log.lines.empty()) << "every name is in the string table";
  for (int row = 0; row < 8; ++row) EXPECT_EQ(full.Cell(row, 4), L"") << "no interval for state " << row + 1;
  EXPECT_EQ(short10.Cell(0, 1), L"  19");
  EXPECT_EQ(short10.Cell(8, 4), L"xx xxx 208");
  EXPECT_EQ(short10.Cell(31, 4), L"xx xxx 231");
  EXPECT_EQ(full.Cell(32, 4), L"xx xxx 240");
  EXPECT_EQ(full.Cell(47, 4), L"xx xxx 255");

  std::vector<int> want;
  auto range = [&want](int from, int to) {
    for (int id = from; id <= to; ++id) want.push_back(id);
  };
  // Three bit columns of 32 ids, then 24 interval ids, since the first eight rows have no
  // interval.
  range(19, 50), range(99, 130), range(147, 178), range(208, 231);
  std::vector<int> got = Ids(short10);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want) << "type 10";
  // The 16 further rows continue the three bit columns without a gap, from 50 to 51 for instance,
  // but the interval ids jump from 231 to 240.
  range(51, 66), range(131, 146), range(179, 194), range(240, 255);
  std::sort(want.begin(), want.end());
  got = Ids(full);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want) << "other types";
}

TEST(ParamTableTexts, CellIdsAndIntervalLists) {
  // The id is the number behind the last space, whatever stands before it. A bare "19" has no
  // space and so gives none.
  const struct {
    const wchar_t* text;
    std::optional<int> id;
  } ids[] = {{L"  19", 19},          {L"\u2714 19", 19}, {L"X 147", 147},   {L"  147", 147}, {L"xx xxx 208", 208},
             {L"0.3 сек. 208", 208}, {L"err 240", 240},  {L"2500 сек. 211", 211}, {L"19", std::nullopt},
             {L"", std::nullopt},    {L"  ab", std::nullopt}};
  for (const auto& c : ids) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(CellId(c.text), c.id);
  }
  EXPECT_EQ(CheckMarkText(false), L"\u2714");
  EXPECT_EQ(CheckMarkText(true), L"X");

  const std::wstring sec = L"сек.";
  const struct {
    int id;
    IntervalList list;
    const wchar_t* second;  // entry 1
    const wchar_t* last;    // entry 15
  } lists[] = {{208, IntervalList::kSeconds, L"0.3 сек.", L"25 сек."},
               {210, IntervalList::kTens, L"3 сек.", L"250 сек."},
               {211, IntervalList::kHundreds, L"30 сек.", L"2500 сек."},
               {255, IntervalList::kSeconds, L"0.3 сек.", L"25 сек."}};
  for (const auto& c : lists) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(ValueListKind(c.id), c.list);
    EXPECT_EQ(ListEntryText(c.list, 0, sec), L"0 сек.");
    EXPECT_EQ(ListEntryText(c.list, 1, sec), c.second);
    EXPECT_EQ(ListEntryText(c.list, 15, sec), c.last);
    EXPECT_EQ(ListEntryText(c.list, 16, sec), L"err");
    EXPECT_EQ(ListEntryText(c.list, -1, sec), L"err");
    // The three lists share one scale, times 10 and times 100, so "3 сек." is entry 1 of the tens
    // list. A text must therefore be read with the parser of its own list.
    const auto index = c.list == IntervalList::kSeconds ? IntervalIndex
                       : c.list == IntervalList::kTens  ? IntervalIndex10
                                                        : IntervalIndex100;
    // The parsers take whole cell texts, so an id is added behind the entry before it is turned
    // back into its index.
    for (int v = 0; v < 16; ++v) EXPECT_EQ(index(ListEntryText(c.list, v, sec) + L" 208"), v) << v;
    EXPECT_EQ(index(L"xx xxx 208"), -1) << "the placeholder is no value";
    EXPECT_EQ(index(L"err 208"), -1);
    EXPECT_EQ(index(L"7 сек. 208"), -1) << "a number in no list";
  }
  EXPECT_EQ(IntervalText(6, sec), L"1.5 сек.");
  EXPECT_EQ(IntervalText10(6, sec), L"15 сек.");
  EXPECT_EQ(IntervalText100(6, sec), L"150 сек.");
  EXPECT_EQ(IntervalIndex(L"0.30 сек. 208"), 1) << "the seconds compare as numbers";
}

// Every field shown from the image reads back as the image holds it, and written back lands on
// exactly the table's bytes, in the unit's order.
TEST_F(ParamTable, AnImageShownAndWrittenBackIsTheSameAndTouchesOnlyTheTablesBytes) {
  const struct {
    int unitType;
    // Type 10 has 32 rows, so four bytes for each of the three bit columns and twelve for 24
    // nibbles, 24 in all. Type 16 has 48 rows: six bytes for each bit column, the same twelve, and
    // eight more for ids 240 to 255, 38 in all.
    std::set<std::size_t> bytes;
    std::vector<std::size_t> lastWritten;
  } cases[] = {
      {10, {18, 19, 20, 21, 28, 29, 30, 31, 34, 35, 36, 37, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55}, {54, 55}},
      {16, {18, 19, 20, 21, 22, 23, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
            40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 60, 61, 62, 63},
       {40, 41, 42, 43}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unitType);
    // As 37 is odd, the 64 bytes all differ, so a field read from the wrong byte is likely to
    // show. Byte 44 becomes 0x67: id 208 shows 7 from the low nibble, id 209 shows 6.
    for (std::size_t i = 0; i < model.m_image.size(); ++i) model.m_image[i] = static_cast<std::uint8_t>(i * 37 + 11);
    SpecialBitTable table = Make(c.unitType);
    table.Refresh();
    for (const int id : Ids(table)) {
      SCOPED_TRACE(id);
      EXPECT_EQ(table.GetValue(id), model.GetField(id));
    }
    // The inverse image, written from what the table shows, comes back whole on the table's bytes.
    const NvramImage shown = model.m_image;
    // With all bits inverted, a byte the table owns comes back exactly as shown and a foreign one
    // stays inverted. A byte restored only in part matches neither and fails below.
    for (auto& b : model.m_image) b = static_cast<std::uint8_t>(~b);
    view.last = model.m_image;
    view.order.clear();
    table.WriteToImage();
    std::set<std::size_t> touched;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (model.m_image[i] == shown[i]) touched.insert(i);
      else EXPECT_EQ(model.m_image[i], static_cast<std::uint8_t>(~shown[i])) << "byte " << i;
    }
    EXPECT_EQ(touched, c.bytes);
    ASSERT_GE(view.order.size(), c.lastWritten.size());
    EXPECT_EQ(std::vector<std::size_t>(view.order.end() - static_cast<std::ptrdiff_t>(c.lastWritten.size()),
                                       view.order.end()),
              c.lastWritten);
    EXPECT_TRUE(view.boxes.empty()) << "the timers are never written";
  }
}

TEST_F(ParamTable, ClicksToggleBitsWriteTheImageAndOpenTheChooser) {
  SpecialBitTable table = Make(16);
  model.m_image = {};
  table.Refresh();
  EXPECT_EQ(table.Cell(0, 1), L"  19");
  EXPECT_FALSE(table.OnClick(0, 1)) << "the table is off";
  EXPECT_EQ(table.Cell(0, 1), L"  19");
  // Clicks count only once this is set; before, the same cell stayed as it was.
  table.m_bTableEnabled = true;
  EXPECT_FALSE(table.OnClick(0, 1));
  EXPECT_EQ(table.Cell(0, 1), L"\u2714 19");
  EXPECT_EQ(model.m_image[18], 0x01);
  EXPECT_FALSE(table.OnClick(13, 3));  // state 14, power bit 160: byte 35, bit 5
  EXPECT_EQ(model.m_image[35], 0x20);
  EXPECT_FALSE(table.OnClick(0, 1));
  EXPECT_EQ(model.m_image[18], 0x00) << "a second click clears it";

  const NvramImage before = model.m_image;
  // In turn: the name column, a row without an interval, two rows past the last one (47), and a
  // column past the last.
  for (const auto& [row, column] : std::vector<std::pair<int, int>>{{0, 0}, {7, 4}, {48, 1}, {60, 4}, {5, 5}}) {
    SCOPED_TRACE(testing::Message() << row << ", " << column);
    EXPECT_FALSE(table.OnClick(row, column));
  }
  EXPECT_EQ(model.m_image, before) << "nothing changes there";

  // The chooser of state 11 (id 210, the tens list), with and without valid defaults.
  model.m_image[45] = 0x05;  // id 210 is the low nibble of byte 45
  model.m_imageDefault[45] = 0x07;
  table.Refresh();
  EXPECT_EQ(table.Cell(10, 4), L"10 сек. 210");
  auto chooser = table.OnClick(10, 4);
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->id, 210);
  EXPECT_EQ(chooser->current, 5);
  ASSERT_EQ(chooser->lines.size(), 16u);
  // The entry keeps its trailing space where the word "default" would follow.
  EXPECT_EQ(chooser->lines[7], L"20 сек. ") << "no default while the defaults are not valid";
  model.m_bDefaultsValid = true;
  chooser = table.OnClick(10, 4);
  EXPECT_EQ(chooser->lines[7], L"20 сек. default");
  EXPECT_EQ(chooser->lines[15], L"250 сек. ");

  const int onlyCurrent[] = {5};
  EXPECT_FALSE(table.OnChooserSelection(*chooser, {}));
  EXPECT_FALSE(table.OnChooserSelection(*chooser, onlyCurrent));
  EXPECT_EQ(model.m_image[45], 0x05) << "the line already chosen changes nothing";
  // The first selected line other than the current one is taken: with 5 current, {5, 9} gives 9
  // and {2, 5} gives 2. With several new lines, as in {3, 9, 12}, the first wins.
  const struct {
    std::vector<int> selected;
    int value;
  } picks[] = {{{5, 9}, 9}, {{2, 5}, 2}, {{3, 9, 12}, 3}};
  for (const auto& p : picks) {
    SCOPED_TRACE(p.value);
    EXPECT_TRUE(table.OnChooserSelection(*chooser, p.selected));
    EXPECT_EQ(model.m_image[45] & 0x0F, p.value);
    EXPECT_EQ(table.GetValue(210), p.value);
  }
}

TEST_F(ParamTable, TheBlockingAndTheUserBitExcludeEachOther) {
  SpecialBitTable table = Make(16);
  model.m_image = {};
  // Ids of this column count bits from id 19 at byte 18, bit 0. Id 39 is 20 bits on, which is byte
  // 20, bit 4, or 0x10; id 35 is bit 0 of the same byte, and id 47 is byte 21, bit 4.
  model.m_image[20] = 0x10 | 0x01;  // ids 39 (state 21) and 35 (state 17)
  model.m_image[21] = 0x10;         // id 47 (state 29)
  table.Refresh();
  EXPECT_EQ(table.GetValue(39), 1) << "a refresh shows both";
  EXPECT_EQ(table.GetValue(47), 1);
  EXPECT_TRUE(messages.empty());

  table.m_bTableEnabled = true;
  table.OnClick(28, 1);  // 47 off: clearing touches nothing else
  EXPECT_EQ(table.GetValue(39), 1);
  EXPECT_TRUE(messages.empty());
  // Only switching a bit on by click enforces the exclusion. Refresh leaves both set if the image
  // has both, and switching one off neither touches the other nor raises a message.
  table.OnClick(28, 1);  // 47 on again, while 39 is on
  EXPECT_EQ(table.GetValue(47), 1);
  EXPECT_EQ(table.GetValue(39), 0);
  EXPECT_EQ(model.m_image[20], 0x01) << "39 is cleared in the image too";
  EXPECT_EQ(messages, std::vector<std::uint32_t>{kStrBlockingOff});
  // The same rule the other way round, with its own message: the bit just clicked stays, the other
  // is cleared in cell and image.
  table.OnClick(20, 1);  // 39 on, while 47 is on
  EXPECT_EQ(table.GetValue(47), 0);
  EXPECT_EQ(model.m_image[21], 0x00);
  EXPECT_EQ(messages, (std::vector<std::uint32_t>{kStrBlockingOff, kStrUserBitOff}));
  table.OnClick(20, 1);  // 39 off
  table.OnClick(28, 1);  // 47 on, with 39 off: no one to switch off
  EXPECT_EQ(table.GetValue(47), 1);
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(GetResString(kStrBlockingOff, nullptr), L"Автоматическая блокировка УПЛ/УЛЖ отключена");
  EXPECT_EQ(GetResString(kStrUserBitOff, nullptr), L"Бит пользователя отключён");
}

TEST_F(ParamTable, CellsDifferingFromTheDefaultsAreHighlightedOnlyWithValidDefaults) {
  SpecialBitTable table = Make(16, true);
  model.m_image = {};
  model.m_image[18] = 0x01;         // id 19 set
  model.m_imageDefault[44] = 0x30;  // id 209 (state 10) defaults to 3
  table.Refresh();
  EXPECT_EQ(table.Cell(0, 1), L"X 19");
  using C = SpecialBitTable::Colour;
  // Id 19 is 1 against a default of 0 and id 209 is 0 against 3, so both stand out. Their
  // neighbours equal their defaults, and the name and the blank cell have no field to compare.
  const struct {
    int row, column;
    C valid;
  } cells[] = {{0, 1, C::kHighlight}, {1, 1, C::kText}, {9, 4, C::kHighlight}, {8, 4, C::kText},
               {0, 0, C::kText},      {0, 4, C::kText}};
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.row << ", " << c.column);
    // The flag is changed without another Refresh: the colour is worked out when asked for, not
    // stored with the cell.
    model.m_bDefaultsValid = false;
    EXPECT_EQ(table.TextColour(c.row, c.column), C::kText);
    model.m_bDefaultsValid = true;
    EXPECT_EQ(table.TextColour(c.row, c.column), c.valid);
  }
  EXPECT_TRUE(SpecialBitTable::Tinted(0));
  EXPECT_FALSE(SpecialBitTable::Tinted(1));
}

// A cell whose number is in no list gives no value, and writing the table leaves that field as
// the image holds it.
TEST_F(ParamTable, AnIntervalThatIsNoValueIsNotWritten) {
  SpecialBitTable table = Make(16);
  model.m_image = {};
  model.m_image[44] = 0x9A;  // ids 208 and 209 before the first refresh
  // Before the first Refresh the interval cells hold a placeholder, which is no number. Writing it
  // as 0 would wipe both nibbles of 0x9A.
  ASSERT_EQ(table.Cell(8, 4), L"xx xxx 208");
  EXPECT_EQ(table.GetValue(208), std::nullopt);
  table.WriteToImage();
  EXPECT_EQ(model.m_image[44], 0x9A);
  // One past the last entry, 15: the cell shows an error text, which reads back as no value and is
  // left out of the write just like the placeholder.
  table.ApplyValue(208, 16);
  EXPECT_EQ(table.Cell(8, 4), L"err 208");
  table.WriteToImage();
  EXPECT_EQ(model.m_image[44], 0x9A);
  EXPECT_EQ(table.GetValue(300), std::nullopt);
}

}  // namespace
}  // namespace vexo::nvram::test
