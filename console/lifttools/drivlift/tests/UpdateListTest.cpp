/*
 * Drives the state scan, the merge of its result into the displayed rows, and the worker that runs
 * the scan in the background. A scripted source stands in for the server: it replays a list of
 * records and counts the calls made to it, so a test can check both what a scan returned and which
 * reads it skipped.
 */
#include "console/lifttools/drivlift/UpdateList.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <stdexcept>
#include <vector>

namespace vexo::drivlift {
namespace {

const OleDate kToday = OleDate::FromParts(2026, 12, 16, 9, 30, 0);

// next is the read position in records. The default throwAt lies beyond the short lists used here,
// so no read fails unless a test asks for it.
class ScriptedSource : public IStateSource {
 public:
  void OpenScanState() override { ++opened; }
  bool NextState(std::uint32_t& code, std::wstring& text) override {
    if (next >= records.size()) return false;
    if (throwAt == next) throw std::runtime_error("read failed");
    code = records[next].first;
    text = records[next].second;
    ++next;
    // Both actions belong to the if. Since next is at least 1 here, setting *stopAfter to 0 makes
    // sure the flag is raised once. stopFlag must be set whenever stopAfter is.
    if (stopAfter && next == *stopAfter) *stopAfter = 0, stopFlag->store(true);
    return true;
  }
  bool StateCar(std::wstring& text, OleDate& main, OleDate& door) override {
    ++carReads;
    text = carText;
    main = kToday;
    door = kToday;
    return true;
  }
  bool GetStatusGroup(std::uint32_t& m) override {
    ++maskReads;
    m = mask;
    return true;
  }
  std::vector<std::pair<std::uint32_t, std::wstring>> records;
  std::size_t next = 0;
  std::size_t throwAt = 999;
  std::optional<std::size_t> stopAfter;
  std::atomic<bool>* stopFlag = nullptr;
  std::wstring carText;
  std::uint32_t mask = 0;
  int opened = 0, carReads = 0, maskReads = 0;
};

// Codes 25, 27 and 28 are dropped, as is code 9 for its empty text. Of the two records with code 4
// the first wins. The car's text joins the map under 255.
TEST(UpdateList, ScanFiltersTheRecordsAndAddsTheCarState) {
  ScriptedSource source;
  source.records = {{25, L"служебное"}, {4, L"Пожар"}, {27, L"x"},  {4, L"Пожар снова"},
                    {28, L"y"},         {9, L""},      {2, L"Стоп"}};
  source.carText = L"Кабина на 3 этаже";
  source.mask = 0x12;
  std::atomic<bool> stop{false};
  const UpdateResult result = ScanStates(source, kToday, true, stop);
  const std::map<std::uint32_t, std::wstring> expected{
      {2, L"Стоп"}, {4, L"Пожар"}, {255, L"Кабина на 3 этаже"}};
  EXPECT_EQ(result.states, expected);
  EXPECT_EQ(result.mask, 0x12u);
  EXPECT_EQ(result.mainDrive, kToday);
}

// A last state time in 1990 counts as never reported.
TEST(UpdateList, NeverReportedLiftSkipsTheScanButReadsTheMask) {
  ScriptedSource source;
  source.records = {{4, L"Пожар"}};
  source.mask = 0x4;
  std::atomic<bool> stop{false};
  const UpdateResult result = ScanStates(source, OleDate::FromParts(1990, 1, 1), true, stop);
  EXPECT_EQ(source.opened, 0);
  EXPECT_EQ(source.carReads, 0);
  EXPECT_TRUE(result.states.empty());
  EXPECT_EQ(result.mask, 0x4u);
}

// Records read before the stop or the exception are kept, and the exception does not leave
// ScanStates.
TEST(UpdateList, StopAndFailuresEndTheScanEarly) {
  {
    SCOPED_TRACE("stop after the first record");
    ScriptedSource source;
    std::atomic<bool> stop{false};
    source.records = {{1, L"a"}, {2, L"b"}};
    source.stopAfter = 1;
    source.stopFlag = &stop;
    const UpdateResult result = ScanStates(source, kToday, true, stop);
    EXPECT_EQ(result.states.size(), 1u);
    EXPECT_EQ(source.carReads, 0);
    EXPECT_EQ(source.maskReads, 0);
  }
  {
    SCOPED_TRACE("a read throws");
    ScriptedSource source;
    std::atomic<bool> stop{false};
    source.records = {{1, L"a"}, {2, L"b"}};
    source.throwAt = 1;
    const UpdateResult result = ScanStates(source, kToday, false, stop);
    EXPECT_EQ(result.states.size(), 1u);
  }
}

// Rows already shown keep their places and take the new text, 9 disappears, and the new code 1
// goes to the end.
TEST(UpdateList, RowsFollowTheMap) {
  std::vector<StateRow> rows{{7, L"old"}, {3, L"three"}, {9, L"gone"}};
  MergeRows(rows, {{1, L"one"}, {3, L"three new"}, {7, L"seven"}});
  EXPECT_EQ(rows, (std::vector<StateRow>{{7, L"seven"}, {3, L"three new"}, {1, L"one"}}));
}

TEST(UpdateList, WorkerRunsOneScanAtATimeAndHandsOver) {
  // These locals are declared before the worker because its callback refers to them, so they must
  // outlive it.
  std::mutex mutex;
  std::condition_variable posted;
  int posts = 0;
  ScriptedSource source;
  source.records = {{4, L"Пожар"}};
  UpdateListWorker worker([&] {
    const std::lock_guard lock(mutex);
    ++posts;
    posted.notify_all();
  });
  ASSERT_TRUE(worker.Start(source, kToday, false));
  {
    std::unique_lock lock(mutex);
    // The predicate also covers a post that came before the wait began.
    posted.wait(lock, [&] { return posts == 1; });
  }
  EXPECT_TRUE(worker.Busy());
  EXPECT_FALSE(worker.Start(source, kToday, false));  // the result was not taken yet
  EXPECT_EQ(worker.Take().states.size(), 1u);
  EXPECT_FALSE(worker.Busy());
  worker.Stop();
  EXPECT_FALSE(worker.Start(source, kToday, false));  // closing: no new scan
  EXPECT_EQ(posts, 1);
}

}  // namespace
}  // namespace vexo::drivlift
