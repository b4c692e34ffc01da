// The downtime report's rules over in-memory drive statistics: the window's normalisation, the
// runs of unchanged counters cut to each day's window, the period's end, the lifts' and the
// grand totals, and the data file and the spreadsheet read back.
#include "reports/app/DownTimeReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "console/config/ExcelCom.h"
#include "console/config/ReportData.h"
#include "console/config/tests/ReportReader.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "reports/app/ReportFrame.h"
#include "reports/app/ReportTexts.h"
#include "reports/app/tests/ReportFiles.h"

using namespace vexo::tavrin;
using vexo::OleDate;
namespace fs = std::filesystem;

namespace {

// 2026-03-02 is a Monday.
OleDate At(int day, int hour = 0, int minute = 0) { return OleDate::FromParts(2026, 3, day, hour, minute); }

// Open copies one lift's matching rows into m_rows and rewinds m_next; Next hands them out in the
// order the test listed them. There is one cursor, so opening a lift drops what was left of the
// one before.
class FakeRecords : public IDriveRecords {
 public:
  std::map<std::int32_t, std::vector<DriveRecord>> lifts;
  std::map<std::int32_t, OleDate> before;  // the last record before the period
  OleDate StartState(std::int32_t lift, const OleDate&) override {
    auto it = before.find(lift);
    return it == before.end() ? OleDate::Null() : it->second;
  }
  bool Open(std::int32_t lift, const OleDate& from, const OleDate& to) override {
    m_rows.clear();
    m_next = 0;
    // operator[] makes an empty list for a lift the test never filled, so Open still succeeds and
    // Next ends at once. Rows without a valid date get through and reach the run. The 1e-9 of a
    // day, about 0.09 ms, keeps a row lying exactly on `from` from being lost to rounding.
    for (const auto& r : lifts[lift])
      if (!r.time.IsValid() || (r.time.Value() >= from.Value() - 1e-9 && r.time.Value() <= to.Value()))
        m_rows.push_back(r);
    return true;
  }
  bool Next(DriveRecord& r) override {
    if (m_next >= m_rows.size()) return false;
    r = m_rows[m_next++];
    return true;
  }

 private:
  std::vector<DriveRecord> m_rows;
  std::size_t m_next = 0;
};

struct Piece {
  std::string from, to;
  std::int32_t minutes, number;
  bool head;
  bool operator==(const Piece&) const = default;
};

// Turns each call into a text line, so one vector comparison checks values, order and missing
// calls together. The methods return true, so the run never meets a failed write here.
struct Lines : IDownOutput {
  std::vector<std::string> lines;
  bool LiftTotal(std::int32_t m) override {
    lines.push_back("total " + std::to_string(m));
    return true;
  }
  bool Piece(const OleDate& from, const OleDate& to, std::int32_t m, std::int32_t number,
             const std::wstring* address) override {
    // The number and address are written only when an address is passed, which the expected lists
    // want on a lift's first piece. substr(11) cuts the date off the end, so the end's day is not
    // compared: a whole day reads 00:00-00:00 and shows only by its 1440 minutes.
    lines.push_back((address ? std::to_string(number) + " " + vexo::ToUtf8(*address) + " " : std::string()) +
                    vexo::ToUtf8(MinuteText(from)) + "-" + vexo::ToUtf8(MinuteText(to)).substr(11) + " " +
                    std::to_string(m));
    return true;
  }
  bool GrandTotal(std::int32_t m) override {
    lines.push_back("grand " + std::to_string(m));
    return true;
  }
};

DriveRecord R(const OleDate& t, std::int32_t num, std::int32_t tim) { return {t, num, tim}; }

}  // namespace

TEST(DownTimeRules, NormalisedHours) {
  struct Case {
    const char* name;
    DownHours in, want;
  };
  // Each triple is the window's start hour, its end hour and the shortest run in hours. The window
  // has to keep at least one hour and the shortest run has to fit inside it: in {10, 8, 3} the end
  // lies before the start and becomes 10 + 1 = 11, and that one-hour window cuts the 3 to 1.
  const Case cases[] = {
      {"the defaults stay", {0, 24, 24}, {0, 24, 24}},
      {"start moved to 24", {24, 24, 24}, {23, 24, 1}},
      {"end moved to 0", {0, 0, 5}, {0, 1, 1}},
      {"start past end", {10, 8, 3}, {10, 11, 1}},
      {"shortest longer than the window", {8, 20, 24}, {8, 20, 12}},
      {"shortest 0", {8, 20, 0}, {8, 20, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormaliseHours(c.in), c.want);
  }
  struct Text {
    std::int32_t minutes;
    const char* want;
  };
  for (const Text& t : {Text{0, "0 мин."}, Text{59, "59 мин."}, Text{60, "1 час. 0 мин."}, Text{960, "16 час. 0 мин."}}) {
    SCOPED_TRACE(t.want);
    EXPECT_EQ(vexo::ToUtf8(FormatDownTime(t.minutes)), t.want);
  }
}

TEST(DownTimeRules, ThePeriodEndsTodayNow) {
  const OleDate now = At(10, 14, 30);
  // The days count, not the times given with them: 08:00 on the 9th becomes midnight. The last day
  // is the day of `now`, so the period stops at 14:30 and not at the day's end.
  const DownPeriod today = MakeDownPeriod(At(9, 8), At(10, 9), now);
  EXPECT_EQ(today.start, At(9));
  EXPECT_EQ(today.end, now);
  const DownPeriod past = MakeDownPeriod(At(2), At(4, 9), now);
  EXPECT_EQ(StampText(past.end), L"04.03.2026 23:59:59");
}

TEST(DownTimeRules, RunsCutToTheDailyWindow) {
  struct Case {
    const char* name;
    DownHours hours;
    OleDate from, to;  // the period
    std::vector<DriveRecord> records;
    std::vector<std::string> want;
    // Set only where the run starts before the period. There the record of the 1st opens the run,
    // the 4th counts whole, and the 5th has just 12 hours, less than the 24 asked for.
    OleDate before = OleDate::Null();
  };
  // A run lasts from its first record to the last one with the same counters. In the first case
  // that is Monday 18:00 to Wednesday 10:00, not 11:00 where the counters differ; the window
  // leaves 2 + 12 + 2 hours, 960 minutes. In the second the run covers 12 hours of the 2nd and 6
  // of the 5th, both below the shortest 24, so two days of 1440 remain. In the last, taking a row
  // with counters 9 and 90 would break the run at 08:00.
  const Case cases[] = {
      {"8h..20h, 1 h: Monday 18:00 to Wednesday 10:00",
       {8, 20, 1},
       At(2),
       At(6),
       {R(At(2, 18), 5, 50), R(At(3, 12), 5, 50), R(At(4, 10), 5, 50), R(At(4, 11), 6, 60)},
       {"1 Л1 02.03.2026 18:00-20:00 120", "03.03.2026 08:00-20:00 720", "04.03.2026 08:00-10:00 120", "total 960",
        "grand 960"}},
      {"defaults: only the days the run covers whole",
       {0, 24, 24},
       At(2),
       At(6),
       {R(At(2, 12), 5, 50), R(At(5, 6), 5, 50), R(At(5, 7), 6, 60)},
       {"1 Л1 03.03.2026 00:00-00:00 1440", "04.03.2026 00:00-00:00 1440", "total 2880",
        "grand 2880"}},
      {"counters changing at every record",
       {0, 24, 1},
       At(2),
       At(6),
       {R(At(2, 1), 1, 10), R(At(3, 1), 2, 20), R(At(4, 1), 3, 30)},
       {}},
      {"a run begun before the period counts on the period's days only",
       {0, 24, 24},
       At(4),
       At(6),
       {R(At(1, 12), 5, 50), R(At(5, 12), 5, 50), R(At(5, 13), 6, 60)},
       {"1 Л1 04.03.2026 00:00-00:00 1440", "total 1440", "grand 1440"},
       At(1, 12)},
      {"outside data: no date and back in time are passed over",
       {8, 20, 1},
       At(2),
       At(2),
       {R(At(2, 8), 5, 50), R(OleDate::Null(), 9, 90), R(At(2, 7), 9, 90), R(At(2, 10), 5, 50), R(At(2, 11), 6, 6)},
       {"1 Л1 02.03.2026 08:00-10:00 120", "total 120", "grand 120"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRecords records;
    records.lifts[1] = c.records;
    if (c.before.IsValid()) records.before[1] = c.before;
    Lines out;
    std::atomic<std::uint8_t> abort{0};
    DownTimeRun run(MakeDownPeriod(c.from, c.to, At(31)), NormaliseHours(c.hours), out);
    EXPECT_EQ(run.Run({{1, L"Л1"}}, records, abort), DownEnd::Done);
    EXPECT_TRUE(run.Close());
    EXPECT_EQ(out.lines, c.want);
  }
}

using DownTimeFiles = tavrin_test::PrivateRuntime;

TEST_F(DownTimeFiles, TheDataFileAndTheSpreadsheet) {
  FakeRecords records;
  // With the window 8..20 and a shortest run of one hour, lift 1 stands from 09:00 to 12:00, 180
  // minutes, and lift 3 from 14:00 to 16:30, 150. Lift 2's counters differ in each record, so it
  // yields no piece.
  records.lifts[1] = {R(At(2, 9), 5, 5), R(At(2, 12), 5, 5), R(At(2, 13), 6, 6)};
  records.lifts[2] = {R(At(2, 9), 1, 1), R(At(2, 10), 2, 2)};
  records.lifts[3] = {R(At(2, 14), 7, 7), R(At(2, 16, 30), 7, 7)};
  const std::vector<DownLift> lifts = {{1, L"П,Лесная,5,Л1"}, {2, L"П,Лесная,7,Л2"}, {3, L"П,Лесная,9,Л3"}};
  const DownPeriod period = MakeDownPeriod(At(2), At(2), At(31));
  const DownHeader head{L"", L"Иванов", L"", {8, 20, 1}};
  std::string bytes;
  {
    CReportData file;
    WriteDownDocument(file, At(2), At(2), head);
    DownFileOutput out(file);
    DownTimeRun run(period, head.hours, out);
    std::atomic<std::uint8_t> abort{0};
    EXPECT_EQ(run.Run(lifts, records, abort), DownEnd::Done);
    EXPECT_TRUE(run.Close());
    bytes = tavrin_test::ReadAll(file.Path());
  }
  const configtest::Report rep = configtest::ReadReport(bytes);
  EXPECT_EQ(rep.document.at(10).at(0), L"все");
  EXPECT_EQ(rep.document.at(11).at(0), L"Иванов");
  EXPECT_EQ(rep.document.at(13).at(0), L"8");
  EXPECT_EQ(rep.document.at(15).at(0), L"1");
  // Stops the test if the count is off, since the lines below index up to 7. Items 0 to 2 are lift
  // 1's piece, a break and its total, 3 and 5 are lift 3's piece and total, and 7 is the grand
  // total, 180 + 150 = 330 minutes.
  ASSERT_EQ(rep.items.size(), 8u);
  EXPECT_EQ(rep.items[0].fields.at(1).at(0), L"1");
  EXPECT_EQ(rep.items[0].fields.at(3).at(0), L"02.03.2026 09:00");
  EXPECT_EQ(rep.items[0].fields.at(5).at(0), L"3 час. 0 мин.");
  EXPECT_TRUE(rep.items[1].isBreak);
  EXPECT_EQ(rep.items[2].fields.at(50).at(0), L"3 час. 0 мин.");
  EXPECT_EQ(rep.items[3].fields.at(1).at(0), L"2") << "the lift without pieces takes no number";
  EXPECT_EQ(rep.items[3].fields.at(2).at(0), L"П,Лесная,9,Л3");
  EXPECT_EQ(rep.items[3].fields.at(5).at(0), L"2 час. 30 мин.");
  EXPECT_EQ(rep.items[5].fields.at(50).at(0), L"2 час. 30 мин.");
  EXPECT_EQ(rep.items[7].fields.at(50).at(0), L"5 час. 30 мин.");

  // Nothing found: the data file holds the document fields alone.
  {
    CReportData file;
    WriteDownDocument(file, At(2), At(2), head);
    DownFileOutput out(file);
    // The longest run lasts 3 hours, so nothing reaches the 24 asked for here. The run takes its
    // hours from this argument, not from `head`, which goes only into the document fields.
    DownTimeRun run(period, {0, 24, 24}, out);
    std::atomic<std::uint8_t> abort{0};
    run.Run(lifts, records, abort);
    run.Close();
    const configtest::Report none = configtest::ReadReport(tavrin_test::ReadAll(file.Path()));
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.document.size(), 8u);
  }
  std::vector<fs::path> shown;
  ExcelCom book(m_dir.Path() / "Reports", [&](const fs::path& p) {
    shown.push_back(p);
    return true;
  });
  ASSERT_TRUE(book.Open());
  int row = 0;
  // The heading sets `row`, which DownSheetOutput then continues from, so it has to be written
  // first; the pieces begin at row 12.
  ASSERT_TRUE(WriteDownSheetHead(book, At(2), At(2), head, row));
  DownSheetOutput out(book, row);
  DownTimeRun run(period, head.hours, out);
  std::atomic<std::uint8_t> abort{0};
  run.Run(lifts, records, abort);
  ASSERT_TRUE(run.Close());
  ASSERT_TRUE(book.Show());
  ASSERT_EQ(shown.size(), 1u);
  // The sheet holds plain minutes, 180, where the data file holds them as hours and minutes. Each
  // lift's total stands right below its piece (E13, E15), and the grand total of 330 below the
  // last of them.
  tavrin_test::ExpectCells(shown[0], {
      {"A3", "Интервал дат"}, {"B3", "02.03.2026"}, {"B4", "8"}, {"C4", "20"}, {"D4", "1"},
      {"A5", "Владелец лифта"}, {"B5", "все"}, {"B6", "Иванов"}, {"A10", "№ п/п"}, {"E10", "Время (мин)"},
      {"A12", "1"}, {"B12", "П,Лесная,5,Л1"}, {"C12", "02.03.2026 09:00"}, {"D12", "02.03.2026 12:00"},
      {"E12", "180"}, {"E13", "180"}, {"A14", "2"}, {"E14", "150"}, {"E15", "150"}, {"E16", "330"},
  });
}
