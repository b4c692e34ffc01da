/*
 * Exercises the journal view's logic without a window: column widths read from text, the picture
 * table, cell texts and sort keys, the row list and the starting selection. The row tests fill a
 * journal held in memory, let the row list take its entries through the source interface, then
 * translate the rows back into entry keys and compare those. Keys are compared because an index
 * shifts whenever the front of the journal is dropped, so the journal's drop count goes into each
 * translation. Trims and unreadable entries are produced by changing the fake journal's public
 * fields between calls.
 */
#include "console/views/JournalLogic.h"

#include <deque>
#include <set>

#include <gtest/gtest.h>

#include "console/model/Lift.h"
#include "console/shell/JourFile.h"

namespace {

using namespace vexo::journal;

// A journal held in a deque: entries can vanish (read fails) and the oldest can be dropped.
class FakeJournal : public IJournalSource {
 public:
  std::size_t Count() override { return entries.size(); }
  // Hands out a pointer to one shared slot, so the next successful Read overwrites what an earlier
  // pointer shows; a caller must copy what it wants to keep. Null stands both for an index past
  // the end and for a key listed in gone.
  const JourEntry* Read(std::size_t n) override {
    if (n >= entries.size() || gone.count(entries[n].Key)) return nullptr;
    current = entries[n];
    return &current;
  }
  std::uint64_t Dropped() const override { return dropped; }

  // The returned reference survives further Add calls, since push_back on a deque leaves
  // references to its elements intact. It dies once that entry is removed.
  JourEntry& Add(std::int64_t key, std::uint32_t lift, const wchar_t* text, int second = 0) {
    JourEntry e;
    e.Key = key;
    e.IdLift = lift;
    e.Text = text;
    e.Time = vexo::OleDate::FromParts(2026, 1, 2, 3, 4, second);
    entries.push_back(e);
    return entries.back();
  }
  // The counter grows by exactly what leaves the front, which keeps index plus drop count constant
  // for each surviving entry. n must not exceed the number of entries, because pop_front on an
  // empty deque is undefined.
  void DropOldest(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) entries.pop_front();
    dropped += n;
  }
  std::vector<std::int64_t> Keys(const JournalRows& rows) {
    std::vector<std::int64_t> keys;
    for (std::size_t r = 0; r < rows.Size(); ++r) {
      // A row whose entry was dropped, or whose index lies past the end, is listed as -1 instead
      // of being skipped, so the expected lists also show how many rows exist.
      const auto at = rows.IndexNow(r, dropped);
      keys.push_back(at && *at < entries.size() ? entries[*at].Key : -1);
    }
    return keys;
  }

  std::deque<JourEntry> entries;
  // Holds keys, not indexes: such an entry still counts and keeps its place in the deque, and only
  // reading it fails.
  std::set<std::int64_t> gone;
  std::uint64_t dropped = 0;
  JourEntry current;
};

TEST(JournalColumns, ColLogOverTheDefaults) {
  struct Case {
    const char* name;
    const wchar_t* text;
    std::array<std::int32_t, 4> want;
  };
  // The numbers read replace the defaults from the left. In "10,x,30" the 10 is taken, the x ends
  // the reading and the 30 is not reached, so the other three columns keep 130, 75 and 340.
  const Case cases[] = {
      {"empty", L"", {150, 130, 75, 340}},
      {"two numbers", L"200,100", {200, 100, 75, 340}},
      {"all five", L"1,2,3,4,5", {1, 2, 3, 4}},
      {"not a number", L"abc", {150, 130, 75, 340}},
      {"stops at the first that does not read", L"10,x,30", {10, 130, 75, 340}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadColLog(c.text), c.want);
  }
  // Five numbers are written although reading keeps four: a fifth value that was not given comes
  // out as 0.
  EXPECT_EQ(FormatColLog({200, 100, 75, 340}), L"200,100,75,340,0");
  EXPECT_EQ(FormatColLog({1, 2, 3, 4, 5}), L"1,2,3,4,5");
}

TEST(JournalPictures, EntryIsRowTimesThreePlusStateWordInTheReorderedTable) {
  const auto table = PictureTable();
  // Each row holds set, set with the service key, reset: phases 1, 2, 0 of the state picture.
  for (int row = 0; row < kPictureRows; ++row) {
    SCOPED_TRACE(row);
    // Each family has 13 rows, so row 21 is row 8 of family 1 and fills entries 63 to 65.
    const bool family1 = row >= 13;
    EXPECT_EQ(table[row * 3 + 0], CLift::StateIconResource(family1, row % 13, 1));
    EXPECT_EQ(table[row * 3 + 1], CLift::StateIconResource(family1, row % 13, 2));
    EXPECT_EQ(table[row * 3 + 2], CLift::StateIconResource(family1, row % 13, 0));
  }
  struct Case {
    const char* name;
    std::uint32_t cls, stateA, flags;
    std::optional<int> entry;
    std::int32_t icon;
  };
  // The entry is class * 3 + state word, so class 25 with state 2 gives 77, the last one. Class
  // and state are limited separately: class 3 with state 3 would give 12, a valid entry that
  // belongs to class 4.
  const Case cases[] = {
      {"call set", 1, 0, 0, 3, 151},
      {"call set with service key", 1, 1, 0, 4, 150},
      {"call reset", 1, 2, 0, 5, 149},
      {"idle escalator row", 21, 0, 0, 63, 247},
      {"last entry", 25, 2, 0, 77, 286},
      {"operator, whatever its class", 9, 2, kJourByOperator, 0, 133},
      {"class past the table", 26, 0, 0, std::nullopt, 133},
      {"class from far outside", 0xFFFFFFFF, 0, 0, std::nullopt, 133},
      {"state word past the table", 3, 3, 0, std::nullopt, 133},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CJourRecord r;
    r.Class = c.cls;
    r.StateA = c.stateA;
    r.Flags = c.flags;
    EXPECT_EQ(PictureEntry(r), c.entry);
    EXPECT_EQ(PictureIcon(r), c.icon);
  }
}

TEST(JournalTexts, TimeCellsAndSortKeys) {
  JourEntry e;
  e.Time = vexo::OleDate::FromParts(2026, 3, 4, 5, 6, 7);
  e.Text = L"Вызов";
  EXPECT_EQ(TimeText(e.Time), L"04.03.2026 05:06.07");
  struct Case {
    int column;
    const wchar_t* want;
  };
  // The digits run from year down to second, so comparing the keys as strings also orders them by
  // time. The text columns put the time behind the text, which places equal texts in time order.
  for (const Case& c : {Case{0, L"20260304050607"}, Case{1, L"20260304050607"},
                        Case{2, L"Лифт20260304050607"}, Case{3, L"Вызов20260304050607"}, Case{4, L""}}) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(SortKey(c.column, e, false), c.want);
  }
  EXPECT_EQ(CutCell(std::wstring(300, L'я')).size(), 255u);
  EXPECT_EQ(CutCell(std::wstring(255, L'я')).size(), 255u);
  EXPECT_EQ(TextsOf(
                [] {
                  JourEntry x;
                  x.Text = std::wstring(400, L'a');
                  return x;
                }(),
                false)
                .cells[3]
                .size(),
            255u);
}

TEST(JournalRowsTest, AppendsOnlyWhatIsNewAndRebuildsAfterATrim) {
  FakeJournal j;
  JournalRows rows;
  EXPECT_EQ(rows.AppendNew(j).to, 0u);
  for (int k = 1; k <= 5; ++k) j.Add(k, 0, L"m");
  auto c = rows.AppendNew(j);
  EXPECT_FALSE(c.rebuilt);
  EXPECT_EQ(c.from, 0u);
  EXPECT_EQ(c.to, 5u);
  j.Add(6, 0, L"m");
  c = rows.AppendNew(j);
  EXPECT_EQ(c.from, 5u);
  EXPECT_EQ(c.to, 6u);
  // Trimmed below the rows: everything from index 0 again.
  j.entries.resize(3);
  // Shrinking the deque from its newest end leaves the drop count at 0, so this rebuild has to
  // come about without any change in that count.
  c = rows.AppendNew(j);
  EXPECT_TRUE(c.rebuilt);
  EXPECT_EQ(j.Keys(rows), (std::vector<std::int64_t>{1, 2, 3}));
  // A record that vanished meanwhile gets no row.
  j.Add(7, 0, L"m");
  j.Add(8, 0, L"m");
  j.gone.insert(7);
  rows.AppendNew(j);
  EXPECT_EQ(rows.Size(), 4u);
}

TEST(JournalRowsTest, LiftZeroShowsRecordsOfLiftsOutsideTheStructure) {
  FakeJournal j;
  j.Add(1, 10, L"known");
  j.Add(2, 0, L"no lift");
  j.Add(3, 99, L"unknown");
  j.Add(4, 10, L"known again");
  JournalRows rows;
  // Only lift 10 belongs to the structure, so lift 0 gathers key 2, which has no lift, and key 3,
  // whose lift 99 the predicate rejects.
  const auto inStructure = [](std::uint32_t id) { return id == 10; };
  rows.ShowLift(j, 0, inStructure);
  EXPECT_TRUE(rows.Narrowed());
  EXPECT_EQ(j.Keys(rows), (std::vector<std::int64_t>{2, 3}));
  rows.ShowLift(j, 10, inStructure);
  EXPECT_EQ(j.Keys(rows), (std::vector<std::int64_t>{1, 4}));
  // The end of the pause: the whole journal again.
  EXPECT_TRUE(rows.AppendNew(j).rebuilt);
  // AppendNew discards the narrowing even though the journal has gained nothing, so it must not be
  // called while one lift's rows are to stay on show.
  EXPECT_EQ(rows.Size(), 4u);
  EXPECT_FALSE(rows.Narrowed());
}

TEST(JournalRowsTest, ANarrowedListFollowsTheJournalsDrops) {
  FakeJournal j;
  for (int k = 1; k <= 6; ++k) j.Add(k, k % 2 ? 5 : 6, L"m");
  JournalRows rows;
  rows.ShowLift(j, 5, [](std::uint32_t) { return true; });
  EXPECT_EQ(j.Keys(rows), (std::vector<std::int64_t>{1, 3, 5}));
  EXPECT_FALSE(rows.RefillIfMoved(j));
  // The journal drops its two oldest: the rows' indexes would name other records.
  j.DropOldest(2);
  EXPECT_EQ(rows.IndexNow(0, j.dropped), std::nullopt);  // key 1 is gone
  // Before the refill the surviving rows already translate correctly: key 3 was at index 2 and is
  // found at 0 after two drops. The dead row stays in the list until RefillIfMoved removes it.
  EXPECT_EQ(j.Keys(rows), (std::vector<std::int64_t>{-1, 3, 5}));
  ASSERT_TRUE(rows.RefillIfMoved(j));
  EXPECT_EQ(j.Keys(rows), (std::vector<std::int64_t>{3, 5}));
  // The refill takes over the new drop count, so a second call without further drops does nothing.
  EXPECT_FALSE(rows.RefillIfMoved(j));
}

TEST(JournalRowsTest, SortsByTextThenTimeAscendingAndKeepsGoneRowsInPlace) {
  FakeJournal j;
  // Keys run against time, from second 30 for key 1 down to second 1 for key 5, so an order that
  // merely followed insertion would show.
  j.Add(1, 0, L"бета", 30);
  j.Add(2, 0, L"Альфа", 20);
  j.Add(3, 0, L"альфа", 10);
  j.Add(4, 0, L"Бета", 5);
  j.Add(5, 0, L"aaa", 1);
  JournalRows rows;
  rows.AppendNew(j);
  rows.Sort(j, 3, false);
  // Equal texts (letter case aside) run oldest first.
  EXPECT_EQ(j.Keys(rows), (std::vector<std::int64_t>{5, 3, 2, 4, 1}));
  rows.Sort(j, 0, false);
  EXPECT_EQ(j.Keys(rows), (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
  rows.Sort(j, 0, false);  // no descending order
  EXPECT_EQ(j.Keys(rows), (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
  j.gone.insert(3);
  rows.Sort(j, 3, false);
  // Key 3 stands in row 2 when this sort starts and cannot be read, so it has no sort key. It
  // holds that row while 5, 2, 4 and 1 are sorted into the others.
  EXPECT_EQ(j.Keys(rows)[2], 3);  // where it was
  EXPECT_EQ(j.Keys(rows), (std::vector<std::int64_t>{5, 2, 3, 4, 1}));
}

TEST(JournalSelection, StartsWithTheWeekBeforeToday) {
  const auto s = InitialSelection({2026, 3, 9, 15, 30, 0});
  // Both ends fall on midnight: the 15:30 is cut off, and the start lies seven days earlier, on
  // the 2nd.
  EXPECT_EQ(s.end, vexo::OleDate::FromParts(2026, 3, 9));
  EXPECT_EQ(s.start, vexo::OleDate::FromParts(2026, 3, 2));
  EXPECT_EQ(s.stateKind, -1);
  EXPECT_EQ(s.lift, nullptr);
}

}  // namespace
