/*
 * Checks the journal: records sorted by signed key, each key held once, the number bounded, and
 * entries read back by position. Put stores a copy of a record; GetAt selects a position and
 * Current returns the entry selected last, with its status decoded and its lift found through the
 * index. While the pause callback returns true the journal may grow up to kMaxPaused, and the
 * first Put after the pause trims it. Put, GetAt and RemoveAll each need the lock and return false
 * without it.
 */
#include "console/shell/JourFile.h"

#include <limits>
#include <thread>

#include "console/model/LiftB.h"
#include "console/model/LiftIndex.h"
#include "console/shell/tests/ShellFixture.h"

namespace {

using shelltest::InstantSlices;

// The text repeats the key, so a test can tell which record's text was kept.
CJourRecord Record(std::int64_t key, std::uint32_t lift = 0, std::uint32_t flags = 0) {
  CJourRecord r;
  r.Key = key;
  r.IdLift = lift;
  r.Flags = flags;
  r.Text = L"событие " + std::to_wstring(key);
  return r;
}

// A working lift's kind word, as the console's own lift class gives it.
class KindLift : public CLiftB {
 public:
  KindLift() : CLiftB(nullptr) {}
  std::wstring GetTypeName() const override { return L"Эскалатор"; }
};

class JourFileTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_locks = std::make_unique<vexo::LockService>(*m_log, m_slices.Timing());
    m_journal = std::make_unique<CJourFile>(*m_locks, &m_index, [this] { return m_paused; });
  }
  void TearDown() override {
    // The journal uses the lock service, so it goes first.
    m_journal.reset();
    m_locks.reset();
    ShellTest::TearDown();
  }
  // Walks the positions until GetAt fails, which leaves the last entry current. A lock not taken
  // ends the walk too, so the keys are complete only while locks can be taken.
  std::vector<std::int64_t> Keys() {
    std::vector<std::int64_t> keys;
    for (std::size_t i = 0; m_journal->GetAt(i); ++i) keys.push_back(m_journal->Current().Key);
    return keys;
  }
  // A failed ASSERT leaves only this helper; the calling test runs on with fewer records.
  void Fill(std::int64_t from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(m_journal->Put(Record(from + std::int64_t(i))));
  }

  InstantSlices m_slices;
  CLiftIndex m_index{nullptr};
  bool m_paused = false;
  std::unique_ptr<vexo::LockService> m_locks;
  std::unique_ptr<CJourFile> m_journal;
};

TEST_F(JourFileTest, RepeatedKeyLeavesTheJournalUnchanged) {
  ASSERT_TRUE(m_journal->Put(Record(7)));
  // Put returns true for a key already held but keeps the first text, so true does not mean that a
  // record was added.
  CJourRecord again = Record(7);
  again.Text = L"другой текст";
  EXPECT_TRUE(m_journal->Put(again));
  EXPECT_EQ(m_journal->GetCount(), 1u);
  ASSERT_TRUE(m_journal->GetAt(0));
  EXPECT_EQ(m_journal->Current().Text, L"событие 7");
}

TEST_F(JourFileTest, KeysSortAsSignedNumbers) {
  // Compared as unsigned, -1 and kMin would land behind 5. A comparison by subtraction would
  // overflow between kMin and kMax.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (const std::int64_t key : std::vector<std::int64_t>{5, kMin, -1, 0, kMax, kMin + 1, 4})
    ASSERT_TRUE(m_journal->Put(Record(key)));
  EXPECT_EQ(Keys(), (std::vector<std::int64_t>{kMin, kMin + 1, -1, 0, 4, 5, kMax}));
}

TEST_F(JourFileTest, EntriesResolveTheirLiftAndShowItsTexts) {
  KindLift known;
  known.IdDB = 5;
  known.ID = L"Л-5";
  // A lift that is found but has no ID and no kind word of its own gives empty texts, not the word
  // used when there is no lift.
  CLiftB bare(nullptr);
  bare.IdDB = 6;
  m_index.push_back(&known);
  m_index.push_back(&bare);
  m_index.Sort();
  // The prefix tells an address made by this function from the bare ID.
  const JourEntry::LiftName displayName = [](const CLiftB& lift) { return L"адрес " + lift.ID; };

  struct Case {
    const char* name;
    std::uint32_t lift;
    std::uint32_t flags;
    bool adrLift;
    const CLiftB* wantLift;
    std::wstring source;
    std::wstring address;
  };
  // The operator flag outranks the lift for the source text, while the address still comes from
  // the lift.
  const Case cases[] = {
      {"no lift", 0, 0, true, nullptr, L"Лифт", L""},
      {"unknown lift", 99, 0, true, nullptr, L"Лифт", L""},
      {"lift by address", 5, 0, true, &known, L"Эскалатор", L"адрес Л-5"},
      {"lift by ID", 5, 0, false, &known, L"Эскалатор", L"Л-5"},
      {"lift with empty ID", 6, 0, false, &bare, L"", L""},
      {"operator event naming a lift", 5, kJourByOperator, true, &known, L"Оператор", L"адрес Л-5"},
      {"operator event without a lift", 0, kJourByOperator | kJourHasState, true, nullptr, L"Оператор", L""},
  };
  std::int64_t key = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys rise from 1, so each new record sorts last and sits at GetCount() - 1.
    ASSERT_TRUE(m_journal->Put(Record(++key, c.lift, c.flags)));
    ASSERT_TRUE(m_journal->GetAt(m_journal->GetCount() - 1));
    const JourEntry& e = m_journal->Current();
    EXPECT_EQ(e.Lift, c.wantLift);
    EXPECT_EQ(e.GetSourceText(), c.source);
    EXPECT_EQ(e.GetLiftAddress(c.adrLift, displayName), c.address);
  }
}

TEST_F(JourFileTest, GetAtPastTheEndKeepsTheCurrentRecord) {
  CJourRecord fault = Record(2);
  fault.Status = 0x93;  // fault-bit event: group 1, number 3
  ASSERT_TRUE(m_journal->Put(Record(1)));
  ASSERT_TRUE(m_journal->Put(fault));
  ASSERT_TRUE(m_journal->GetAt(1));
  // Position 2 is past the end; the selection stays at position 1, the record with key 2.
  EXPECT_FALSE(m_journal->GetAt(2));
  const JourEntry& e = m_journal->Current();
  EXPECT_EQ(e.Key, 2);
  // The status was decoded on the copy.
  EXPECT_EQ(e.Code, 9u);
  EXPECT_TRUE(e.Flags & kJourFaultBit);
  EXPECT_EQ(e.StateA, 2u);
}

TEST_F(JourFileTest, AFullJournalDropsItsSmallestKeyBeforeEachInsert) {
  // The bound is applied before the insert, so one entry more than kMaxEntries can stay. Keys 1000
  // to 5999 make 5000 entries; key 7000 drops nothing and makes 5001; key 8000 finds 5001, drops
  // key 1000 and leaves 5001 again.
  Fill(1000, CJourFile::kMaxEntries);
  ASSERT_TRUE(m_journal->Put(Record(7000)));
  EXPECT_EQ(m_journal->GetCount(), 5001u);
  EXPECT_EQ(m_journal->GetDropped(), 0u);
  ASSERT_TRUE(m_journal->Put(Record(8000)));
  EXPECT_EQ(m_journal->GetCount(), 5001u);
  EXPECT_EQ(m_journal->GetDropped(), 1u);
  const auto keys = Keys();
  EXPECT_EQ(keys.front(), 1001);  // only key 1000 went
  EXPECT_EQ(keys[keys.size() - 2], 7000);
  EXPECT_EQ(keys.back(), 8000);
}

TEST_F(JourFileTest, APausedJournalKeepsEverythingUntilTheNextPut) {
  Fill(0, CJourFile::kMaxEntries);
  m_paused = true;
  Fill(100'000, 6000);
  EXPECT_EQ(m_journal->GetCount(), 11'000u);
  EXPECT_EQ(m_journal->GetDropped(), 0u);
  m_paused = false;
  // Trims 11000 entries to 5000 and then inserts. The 6000 dropped are the keys 0 to 4999 and the
  // first 1000 from 100000 on, so the smallest key left is 101000.
  ASSERT_TRUE(m_journal->Put(Record(200'000)));
  EXPECT_EQ(m_journal->GetCount(), 5001u);
  EXPECT_EQ(m_journal->GetDropped(), 6000u);
  ASSERT_TRUE(m_journal->GetAt(0));
  EXPECT_EQ(m_journal->Current().Key, 100'000 + 6000 - 5000);
}

TEST_F(JourFileTest, APausedJournalStopsAt50000AndCountsWhatItDrops) {
  m_paused = true;
  // Keys 1 to 50003. The three over the bound push out keys 1, 2 and 3, and the count stays at
  // exactly kMaxPaused, without the extra entry that the normal bound allows.
  Fill(1, CJourFile::kMaxPaused + 3);
  EXPECT_EQ(m_journal->GetCount(), CJourFile::kMaxPaused);
  EXPECT_EQ(m_journal->GetDropped(), 3u);
  ASSERT_TRUE(m_journal->GetAt(0));
  EXPECT_EQ(m_journal->Current().Key, 4);
}

TEST_F(JourFileTest, ALockNotTakenSkipsTheStep) {
  ASSERT_TRUE(m_journal->Put(Record(1)));
  ASSERT_TRUE(m_journal->GetAt(0));
  m_slices.neverTake = true;
  EXPECT_FALSE(m_journal->Put(Record(2)));
  EXPECT_FALSE(m_journal->GetAt(0));
  EXPECT_FALSE(m_journal->RemoveAll());
  m_slices.neverTake = false;
  EXPECT_EQ(Keys(), std::vector<std::int64_t>{1});
  const auto lines = LogLines();
  // Three refused calls with three lines each: two slices waited and one for giving up.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "CJourFile::Lock - lock during 30 sec");
  EXPECT_EQ(lines[2], "CJourFile::Lock - lock not taken");
  EXPECT_TRUE(m_journal->RemoveAll());
  EXPECT_EQ(m_journal->GetCount(), 0u);
}

TEST_F(JourFileTest, PutsFromSeveralThreadsAllLand) {
  vexo::LockService realLocks(*m_log);
  CJourFile journal(realLocks);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&journal, t] {
      // Thread t writes the keys 4i + t, so the four threads never share a key and together fill 0
      // to 3999 without a gap. Position and key must then be equal.
      for (int i = 0; i < 1000; ++i) journal.Put(Record(std::int64_t(i) * 4 + t));
    });
  for (auto& t : threads) t.join();
  ASSERT_EQ(journal.GetCount(), 4000u);
  for (std::size_t i = 0; i < 4000; ++i) {
    ASSERT_TRUE(journal.GetAt(i));
    ASSERT_EQ(journal.Current().Key, std::int64_t(i));
  }
}

TEST(AssignRecord, TakesFaultBitsOnlyWhenTheyAreARecord) {
  struct Case {
    const char* name;
    std::uint32_t count;
    std::uint32_t extraCount;
    bool taken;
  };
  // Up to eight flag bytes and two extra bytes are accepted; one more of either refuses the fault
  // bits as a whole.
  const Case cases[] = {
      {"four flag bytes", 4, 0, true},
      {"eight flag bytes and two extra", 8, 2, true},
      {"nine flag bytes", 9, 0, false},
      {"three extra bytes", 4, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CJourRecord to = Record(1);
    // The target starts with bits of its own, so that keeping them can be told from clearing them.
    to.FaultBits.m_count = 2;
    to.FaultBits.m_flags[0] = 0x11;
    CJourRecord from = Record(2, 9);
    from.FaultBits.m_count = c.count;
    from.FaultBits.m_extraCount = c.extraCount;
    from.FaultBits.m_flags[0] = 0x22;
    const CFaultBits before = to.FaultBits;
    AssignRecord(to, from);
    // Key, lift and text are copied in each case, even when the fault bits are refused.
    EXPECT_EQ(to.Key, 2);
    EXPECT_EQ(to.IdLift, 9u);
    EXPECT_EQ(to.Text, from.Text);
    EXPECT_EQ(to.FaultBits, c.taken ? from.FaultBits : before);
  }
}

}  // namespace
