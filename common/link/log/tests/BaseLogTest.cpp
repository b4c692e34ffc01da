/*
 * Tests the line queue, the cutting and encoding of long lines, and a log's life: start, write,
 * roll over, stop and start again. Most log tests put lines under a fixed or driven clock, have
 * them written out and compare the exact bytes of the numbered files. Tests of a running writer
 * pace it with WaitDrained or hold it on events, because the queue drops its oldest lines when the
 * writer falls behind.
 */
#include "common/link/log/BaseLog.h"

#include <algorithm>
#include <cwchar>
#include <future>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "common/link/log/LogFile.h"
#include "common/link/testsupport/LogTestSupport.h"
#include "platform/sync/Event.h"
#include "platform/text/Text.h"

using namespace logtest;

namespace {

// The bound for waits that normally end at once; a test takes this long only when it is about to
// fail.
constexpr auto kLong = std::chrono::seconds(20);

std::filesystem::path BadFile(const std::filesystem::path& folder, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "B%07d.Bad", n);
  return folder / name;
}

// Creates the folder that LogFile(m_dir) writes to, since Start fails when it is missing.
class BaseLogTest : public logtest::LogFolder {
 protected:
  void SetUp() override {
    LogFolder::SetUp();
    m_folder = m_dir / "LogZarvoBad";
    std::filesystem::create_directory(m_folder);
  }
  std::filesystem::path m_folder;
};

// A log whose roll-over can be held inside FindLast and whose opens can be made to fail.
class GatedLog final : public CBaseLog {
 public:
  GatedLog(std::filesystem::path folder, std::uint64_t limit)
      : CBaseLog(limit), m_files{std::move(folder), L'B', L".Bad"} {}
  // Stop has to run here, while m_files and the overrides still exist: the writer calls them from
  // its own thread, and in the base destructor they would already be gone.
  ~GatedLog() override { Stop(); }

  std::atomic<bool> holdRollOver{false};
  // Numbers from this one on are refused. With 2, file 1 still opens and the first roll-over
  // fails; the default lies far beyond what the tests reach.
  std::atomic<int> failOpenFrom{1'000'000};
  vexo::Event inRollOver{vexo::Event::Mode::Manual};
  vexo::Event release{vexo::Event::Mode::Manual};
  bool IsOpen() { return Stream().is_open(); }

 protected:
  // The number is checked first, so a refused file is not created either.
  bool Open(int number) override { return number < failOpenFrom && m_files.Open(Stream(), number); }
  void DeleteOld(int number) override { m_files.DeleteUpTo(number); }
  int FindLast() override {
    if (holdRollOver) {
      // Tells the test that the writer has arrived before blocking it. Both events are manual, so
      // once release is set later calls pass straight through.
      inRollOver.Set();
      release.Wait();
    }
    return m_files.FindLast();
  }

 private:
  vexo::NumberedFiles m_files;
};

}  // namespace

TEST(StringQueue, KeepsTheNewest101Lines) {
  CStringQueue q;
  for (int i = 0; i < 150; ++i) q.Push(std::to_wstring(i));
  EXPECT_EQ(q.Size(), 101u);
  // 150 lines were pushed and none taken, so Take skips to 150 - 101 = 49.
  EXPECT_EQ(q.Take(), L"49");
  for (int i = 50; i < 150; ++i) ASSERT_EQ(q.Take(), std::to_wstring(i));
  EXPECT_EQ(q.Take(), std::nullopt);
}

TEST(StringQueue, LinesFromManyPushersArriveOnceAndInTheirOrder) {
  constexpr int kPushers = 4;
  constexpr int kEach = 20'000;
  CStringQueue q;
  std::atomic<int> running{kPushers};
  std::vector<std::thread> pushers;
  for (int t = 0; t < kPushers; ++t)
    pushers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) q.Push(std::to_wstring(t) + L" " + std::to_wstring(i));
      // Counted down after the pusher's last line, so once the loop below sees 0 every line is in
      // the queue and the final drain misses none.
      --running;
    });
  std::vector<int> last(kPushers, -1);
  std::size_t taken = 0;
  bool ok = true;
  const auto take = [&] {
    const auto line = q.Take();
    if (!line) return false;
    int t = 0, i = 0;
    // Lines may be missing, as the taker can fall behind, but none may come twice or out of its
    // pusher's order, so each index must exceed the last one seen. Starting from -1 lets index 0
    // pass. The range check on t comes before last[t] is read.
    if (std::swscanf(line->c_str(), L"%d %d", &t, &i) != 2 || t < 0 || t >= kPushers || i <= last[t])
      ok = false;
    // After a failure t may be out of range, so last is not touched again.
    if (ok) last[t] = i;
    ++taken;
    return true;
  };
  while (running > 0) take();
  for (auto& p : pushers) p.join();
  EXPECT_LE(q.Size(), CStringQueue::kKeepLimit + 1);
  // With the pushers done, at most the 101 kept lines can still come out, however many were
  // pushed.
  std::size_t left = 0;
  while (take()) ++left;
  EXPECT_TRUE(ok);
  EXPECT_LE(left, CStringQueue::kKeepLimit + 1);
  EXPECT_EQ(q.Size(), 0u);
  // The newest line of all is never dropped.
  EXPECT_TRUE(std::find(last.begin(), last.end(), kEach - 1) != last.end());
  EXPECT_GT(taken, 0u);
}

TEST(StringQueue, APushWakesASleepingTaker) {
  CStringQueue q;
  std::atomic<int> got{0};
  constexpr int kRounds = 2000;
  std::thread taker([&] {
    while (got < kRounds) {
      // May return with nothing to take after a mere Wake; the inner loop then does nothing and
      // the count is checked again.
      q.WaitNotEmpty();
      while (q.Take()) ++got;
    }
  });
  // Each push finds the taker asleep or about to sleep on an empty queue.
  for (int i = 0; i < kRounds; ++i) {
    q.Push(L"x");
    const auto deadline = std::chrono::steady_clock::now() + kLong;
    while (got <= i && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (got <= i) {
      ADD_FAILURE() << "taker not woken in round " << i;
      // Ends the taker's loop, and the Wake gets it out of its wait; without both, the join below
      // would hang.
      got = kRounds;
      q.Wake();
      break;
    }
  }
  taker.join();
}

TEST_F(BaseLogTest, LinesQueuedBeforeStartLeaveTheLast101) {
  LogFile log(m_dir);
  log.SetClock(FixedTime);
  for (int i = 0; i < 150; ++i) log.Put(L"line " + std::to_wstring(i));
  WriteOut(log);
  const auto lines = Lines(ReadFile(BadFile(m_folder, 1)));
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines.front(), "05.03.2024 07:08.09 line 49");
  EXPECT_EQ(lines.back(), "05.03.2024 07:08.09 line 149");
}

// A drained line is in the file while the log runs, so a console that dies next keeps it; a
// line of a slow stream, put while the writer pauses after a batch, follows.
TEST_F(BaseLogTest, DrainedLinesAreInTheFileWhileTheLogRuns) {
  LogFile log(m_dir);
  log.SetClock(FixedTime);
  ASSERT_TRUE(log.Start());
  log.Put(L"first");
  // Without this wait the read below could come before the writer has written the line.
  ASSERT_TRUE(log.WaitDrained(kLong));
  EXPECT_EQ(ReadFile(BadFile(m_folder, 1)), "05.03.2024 07:08.09 first\n");
  log.Put(L"second");
  ASSERT_TRUE(log.WaitDrained(kLong));
  EXPECT_EQ(ReadFile(BadFile(m_folder, 1)), "05.03.2024 07:08.09 first\n05.03.2024 07:08.09 second\n");
  log.Stop();
}

TEST_F(BaseLogTest, StampIsLocalTimeWithAFullStopBeforeTheSeconds) {
  struct Case {
    const char* name;
    const char* tz;
    const char* want;
  };
  // In these zone strings the number is what is added to local time to reach UTC, so "MSK-3" lies
  // three hours ahead (07:08 becomes 10:08) and "EST10" ten hours behind (21:08 the day before).
  const Case cases[] = {{"utc", "UTC0", "05.03.2024 07:08.09 Старт"},
                        {"three hours east", "MSK-3", "05.03.2024 10:08.09 Старт"},
                        {"previous day west", "EST10", "04.03.2024 21:08.09 Старт"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logtest::SetTimeZone(c.tz);
    // The log appends, so the line of the case before would still be in the file.
    std::filesystem::remove(BadFile(m_folder, 1));
    LogFile log(m_dir);
    log.SetClock(FixedTime);
    log.Put(L"Старт");
    WriteOut(log);
    EXPECT_EQ(ReadFile(BadFile(m_folder, 1)), std::string(c.want) + "\n");
  }
  // The other tests expect stamps in UTC.
  logtest::SetTimeZone("UTC0");
}

TEST_F(BaseLogTest, RollsOverAtAMillionBytesAndDeletesNumbersUpToNewestMinus100) {
  struct Case {
    const char* name;
    std::size_t newestSize;
    int wantFile;
    bool wantOldDeleted;
  };
  // The size is looked at before a line is written. At 999,999 bytes the line still goes into file
  // 105, which ends at 1,000,024. At 1,000,000 it goes into 106, and numbers up to 105 - 100 = 5
  // are deleted: 4 and 5 go, 6 stays.
  const Case cases[] = {{"just below the limit", 999'999, 105, false},
                        {"at the limit", 1'000'000, 106, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : std::filesystem::directory_iterator(m_folder)) std::filesystem::remove(e.path());
    WriteFile(BadFile(m_folder, 4), "old\n");
    WriteFile(BadFile(m_folder, 5), "old\n");
    WriteFile(BadFile(m_folder, 6), "kept\n");
    WriteFile(BadFile(m_folder, 105), std::string(c.newestSize, 'x'));
    LogFile log(m_dir);
    log.SetClock(FixedTime);
    log.Put(L"next");
    WriteOut(log);
    const std::string want = "05.03.2024 07:08.09 next\n";
    const std::string got = ReadFile(BadFile(m_folder, c.wantFile));
    EXPECT_TRUE(got.ends_with(want)) << got.substr(got.size() > 40 ? got.size() - 40 : 0);
    EXPECT_EQ(std::filesystem::exists(BadFile(m_folder, 4)), !c.wantOldDeleted);
    EXPECT_EQ(std::filesystem::exists(BadFile(m_folder, 5)), !c.wantOldDeleted);
    EXPECT_TRUE(std::filesystem::exists(BadFile(m_folder, 6)));
    EXPECT_EQ(std::filesystem::file_size(BadFile(m_folder, 105)),
              c.newestSize + (c.wantFile == 105 ? want.size() : 0));
  }
}

TEST_F(BaseLogTest, EveryFileGrowsUntilItReachesTheLimit) {
  constexpr std::uint64_t kLimit = 100;
  LogFile log(m_dir, L"LogZarvoBad", kLimit);
  log.SetClock(FixedTime);
  ASSERT_TRUE(log.Start());
  // Paced by the writer so that the queue's keep limit drops nothing.
  for (int i = 0; i < 20; ++i) {
    log.Put(L"line " + std::to_wstring(i));
    ASSERT_TRUE(log.WaitDrained(kLong));
  }
  log.Stop();
  int next = 0;
  for (int n = 1; std::filesystem::exists(BadFile(m_folder, n)); ++n) {
    SCOPED_TRACE(n);
    const std::string text = ReadFile(BadFile(m_folder, n));
    const auto lines = Lines(text);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) EXPECT_EQ(line, "05.03.2024 07:08.09 line " + std::to_string(next++));
    // The last line found the file below the limit; the next one went on to the next number.
    if (std::filesystem::exists(BadFile(m_folder, n + 1))) {
      EXPECT_GE(text.size(), kLimit);
      // Takes off the last line and its newline to get the size that line found: 108 - 26 - 1 = 81
      // in the first file.
      EXPECT_LT(text.size() - lines.back().size() - 1, kLimit);
    }
  }
  // The count runs on across the files, so this also shows that no line was lost or repeated at a
  // roll-over.
  EXPECT_EQ(next, 20);
  EXPECT_TRUE(std::filesystem::exists(BadFile(m_folder, 5)));
}

TEST(EncodeLogPieces, CutsLinesInto1024UnitPieces) {
  struct Case {
    const char* name;
    std::wstring line;
    std::vector<std::size_t> wantBytes;
  };
  // The emoji counts as two units, so after 1023 letters it would end at unit 1025. It moves whole
  // to the second piece, where it takes 4 bytes beside the 1 of "b".
  std::wstring pairAtCut(1023, L'a');
  pairAtCut += L'\U0001F600';
  pairAtCut += L"b";
  // The sizes are UTF-8 bytes, while the cut counts units: 1500 two-byte characters split into
  // 1024 and 476, which gives 2048 and 952 bytes.
  const Case cases[] = {
      {"3000 characters", std::wstring(3000, L'x'), {1024, 1024, 952}},
      {"exactly one piece", std::wstring(1024, L'x'), {1024}},
      {"empty", L"", {}},
      {"surrogate pair kept whole", pairAtCut, {1023, 4 + 1}},
      // 1024 three-byte characters need 3072 bytes: written in halves instead of skipped.
      {"too wide for one buffer", std::wstring(1024, L'中'), {1536, 1536}},
      // 1024 two-byte characters need 2048 bytes: one buffer still takes them.
      {"two-byte characters past a piece", std::wstring(1500, L'ж'), {2048, 952}},
      {"a pair in a wide line", std::wstring(1500, L'ж') + L'\U0001F600', {2048, 952 + 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pieces = vexo::EncodeLogPieces(c.line);
    std::vector<std::size_t> sizes;
    std::string joined;
    for (const auto& p : pieces) {
      sizes.push_back(p.size());
      joined += p;
    }
    EXPECT_EQ(sizes, c.wantBytes);
    // The sizes alone would not notice a character damaged at a cut.
    EXPECT_EQ(joined, vexo::ToUtf8(c.line));
  }
}

TEST_F(BaseLogTest, LongLineEndsWithOneNewline) {
  LogFile log(m_dir);
  log.SetClock(FixedTime);
  // Too long for one piece, so this shows that the newline follows the last piece only.
  log.Put(std::wstring(3000, L'z'));
  WriteOut(log);
  EXPECT_EQ(ReadFile(BadFile(m_folder, 1)), "05.03.2024 07:08.09 " + std::string(3000, 'z') + "\n");
}

TEST_F(BaseLogTest, PutAnsiConvertsEach1024BytesByItself) {
  struct Case {
    const char* name;
    std::string text8;
    std::string want;
  };
  // Cut to 1021 letters, it puts "я" at bytes 1021 and 1022, and "b" fills the piece to exactly
  // 1024. With all 1023 letters, D1 is the last byte of the first piece and 8F the first of the
  // second.
  const std::string a1023(1023, 'a');
  const Case cases[] = {
      {"whole character", a1023.substr(2) + "яb", a1023.substr(2) + "яb"},
      // "я" is D1 8F: its two bytes fall into two pieces and each half becomes U+FFFD.
      {"character cut by the piece boundary", a1023 + "яb",
       a1023 + "\xEF\xBF\xBD\xEF\xBF\xBD"
               "b"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(BadFile(m_folder, 1));
    LogFile log(m_dir);
    log.SetClock(FixedTime);
    log.PutAnsi(c.text8);
    WriteOut(log);
    // An empty text still gives a line: the stamp, a blank and the newline.
    EXPECT_EQ(ReadFile(BadFile(m_folder, 1)), "05.03.2024 07:08.09 " + c.want + "\n");
  }
}

TEST(BaseLog, PutHexAppendsEachByte) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const wchar_t* want;
  };
  // The blank goes before each byte, so without bytes the text ends with no trailing blank.
  const Case cases[] = {{"two bytes", {0x01, 0xAB}, L"Frame 01 AB"},
                        {"none", {}, L"Frame"},
                        {"ends", {0x00, 0xFF, 0x0A}, L"Frame 00 FF 0A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CBaseLog::PutHex(L"Frame", c.bytes), c.want);
  }
}

TEST_F(BaseLogTest, StartFailsWithoutItsFolderAndKeepsTheLines) {
  std::filesystem::remove(m_folder);
  LogFile log(m_dir);
  log.SetClock(FixedTime);
  log.Put(L"early");
  EXPECT_FALSE(log.Start());
  // A failed Start leaves no writer running, and the line stays queued for the next successful
  // one.
  EXPECT_TRUE(log.Writer().Done());
  std::filesystem::create_directory(m_folder);
  WriteOut(log);
  EXPECT_EQ(ReadFile(BadFile(m_folder, 1)), "05.03.2024 07:08.09 early\n");
}

TEST_F(BaseLogTest, StopWaitsForAWriterInTheMiddleOfARollOver) {
  // With a limit of 1 byte, a file that holds any line counts as full, so the second line must
  // roll over.
  GatedLog log(m_folder, 1);
  ASSERT_TRUE(log.Start());
  // Set after Start, so that only a FindLast made from here on is held.
  log.holdRollOver = true;
  log.Put(L"first");   // goes into the empty file
  log.Put(L"second");  // finds it past the limit and rolls over
  ASSERT_TRUE(log.inRollOver.Wait(kLong));
  auto stopped = std::async(std::launch::async, [&] { log.Stop(); });
  // Running into the timeout is the expected result: Stop must not return while the writer is held
  // in FindLast.
  EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_FALSE(log.Writer().Done());
  // Has to come before the get, which waits for a Stop that cannot finish while the writer is
  // held.
  log.release.Set();
  stopped.get();
  EXPECT_TRUE(log.Writer().Done());
  EXPECT_FALSE(log.IsOpen());
}

TEST_F(BaseLogTest, WriterEndsWhenARollOverFindsNoFileAndStartBringsItBack) {
  GatedLog log(m_folder, 1);
  log.SetClock(FixedTime);
  // File 1 opens and takes "first"; "lost" then needs file 2, is refused, and is gone together
  // with the writer.
  log.failOpenFrom = 2;
  ASSERT_TRUE(log.Start());
  log.Put(L"first");
  log.Put(L"lost");
  // The writer has to end by itself here, as nobody has called Stop.
  ASSERT_TRUE(log.Writer().Wait(kLong));
  log.failOpenFrom = 1'000'000;
  log.Put(L"after");
  // File 1 is already past the 1-byte limit, so "after" goes into file 2, which can now be opened.
  WriteOut(log);
  EXPECT_EQ(ReadFile(BadFile(m_folder, 1)), "05.03.2024 07:08.09 first\n");
  EXPECT_EQ(ReadFile(BadFile(m_folder, 2)), "05.03.2024 07:08.09 after\n");
}

TEST_F(BaseLogTest, DestroyingARunningLogEndsItsWriter) {
  // Declared outside the block so that it outlives the log and can still be asked after the
  // destructor.
  vexo::WorkHandle writer;
  {
    LogFile log(m_dir);
    ASSERT_TRUE(log.Start());
    for (int i = 0; i < 50; ++i) log.Put(L"line");
    writer = log.Writer();
    EXPECT_FALSE(writer.Done());
  }
  EXPECT_TRUE(writer.Done());
}

TEST_F(BaseLogTest, LinesFromManyThreadsStayWholeAcrossStopAndStart) {
  // The small limit makes the files roll over while lines pour in, so lines are also checked at
  // file changes.
  LogFile log(m_dir, L"LogZarvoBad", 4096);
  log.SetClock(FixedTime);
  std::atomic<bool> done{false};
  std::vector<std::thread> putters;
  for (int t = 0; t < 4; ++t)
    putters.emplace_back([&, t] {
      for (int i = 0; !done; ++i) log.Put(L"t" + std::to_wstring(t) + L" " + std::to_wstring(i));
    });
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(log.Start());
    std::this_thread::yield();
    log.Stop();
  }
  // Set only after the last round, so that the putters keep going through every stop and start.
  done = true;
  for (auto& t : putters) t.join();
  // Matches a line from end to end, so one that was torn or run into another fails. Which lines
  // arrive is not checked, since the queue may drop some.
  const std::regex whole("05\\.03\\.2024 07:08\\.09 t[0-3] [0-9]+");
  std::size_t count = 0;
  for (const auto& e : std::filesystem::directory_iterator(m_folder))
    for (const auto& line : Lines(ReadFile(e.path()))) {
      ++count;
      ASSERT_TRUE(std::regex_match(line, whole)) << line;
    }
  // Without this the test would pass when nothing was written at all.
  EXPECT_GT(count, 0u);
}

// Two threads stop (or start) the log at the same moment: the stream is closed once, the writer
// waited for once, and the log starts again after.
TEST_F(BaseLogTest, TwoThreadsStartingAndStoppingAtOnceLeaveItWhole) {
  LogFile log(m_dir);
  log.SetClock(FixedTime);
  for (int round = 0; round < 50; ++round) {
    ASSERT_TRUE(log.Start());
    log.Put(L"line " + std::to_wstring(round));
    // Odd rounds run two Stops against each other, even rounds a Start against a Stop.
    std::thread other([&] { round % 2 ? log.Stop() : (void)log.Start(); });
    log.Stop();
    other.join();
    // In an even round the other thread's Start may have come last and left the log running; this
    // brings every round back to a stopped log.
    log.Stop();
  }
  ASSERT_TRUE(log.Start());
  log.Put(L"last");
  ASSERT_TRUE(log.WaitDrained(kLong));
  const auto lines = Lines(ReadFile(BadFile(m_folder, 1)));
  ASSERT_FALSE(lines.empty());
  // Only the end is checked: lines still queued from earlier rounds may be written first, but the
  // newest comes last.
  EXPECT_EQ(lines.back(), "05.03.2024 07:08.09 last");
}

TEST_F(BaseLogTest, StampFollowsADrivenClockAcrossSecondDayAndZoneChanges) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  struct Case {
    const char* name;
    const char* tz;
    std::time_t first;
    milliseconds firstMs;
    std::time_t second;
    milliseconds secondMs;
    const char* wantFirst;
    const char* wantSecond;
  };
  // 2024-03-05 07:08:09 UTC; 2024-03-31 01:00 UTC and 2024-10-27 01:00 UTC switch central Europe.
  const std::time_t t = 1709622489, spring = 1711846800, autumn = 1729990800;
  // One hour ahead of UTC, with summer time from the last Sunday of March at 02:00 to the last
  // Sunday of October at 03:00 local time.
  const char* cet = "CET-1CEST,M3.5.0,M10.5.0/3";
  // A stamp kept from the last call may serve only the very same second, so the cases also step
  // backwards and across midnight: 07:08:09 is 25,689 seconds into the day, which leaves 60,711.
  // In autumn local time falls from 02:59.59 to 02:00.00 although UTC moves on.
  const Case cases[] = {
      {"same second", "UTC0", t, milliseconds(0), t, milliseconds(999), "05.03.2024 07:08.09",
       "05.03.2024 07:08.09"},
      {"next second", "UTC0", t, milliseconds(999), t + 1, milliseconds(0), "05.03.2024 07:08.09",
       "05.03.2024 07:08.10"},
      {"clock set back", "UTC0", t + 1, milliseconds(0), t, milliseconds(500), "05.03.2024 07:08.10",
       "05.03.2024 07:08.09"},
      {"next day", "UTC0", t + 60'710, milliseconds(999), t + 60'711, milliseconds(0), "05.03.2024 23:59.59",
       "06.03.2024 00:00.00"},
      {"into summer time", cet, spring - 1, milliseconds(999), spring, milliseconds(0), "31.03.2024 01:59.59",
       "31.03.2024 03:00.00"},
      {"out of summer time", cet, autumn - 1, milliseconds(999), autumn, milliseconds(0),
       "27.10.2024 02:59.59", "27.10.2024 02:00.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logtest::SetTimeZone(c.tz);
    std::filesystem::remove(BadFile(m_folder, 1));
    std::chrono::system_clock::time_point now;
    LogFile log(m_dir);
    // Reads the variable at each call, so assigning to now moves the log's clock.
    log.SetClock([&] { return now; });
    now = std::chrono::system_clock::from_time_t(c.first) + c.firstMs;
    log.Put(L"a");
    now = std::chrono::system_clock::from_time_t(c.second) + c.secondMs;
    log.Put(L"b");
    // Both lines are written only now, when the clock already shows the second time, so the first
    // stamp is right only if Put itself took it.
    WriteOut(log);
    EXPECT_EQ(ReadFile(BadFile(m_folder, 1)), std::string(c.wantFirst) + " a\n" + c.wantSecond + " b\n");
  }
  logtest::SetTimeZone("UTC0");
}
