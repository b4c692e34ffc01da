// The drive statistics report's rules: readings into rows and totals, the lifts' filters and
// running numbers, abort and a failing server, and the two outputs, the data file read as the
// print-form generator reads it and the spreadsheet read back.
#include "console/config/StatLiftReport.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/config/ExcelCom.h"
#include "console/config/ReportData.h"
#include "console/config/tests/ReportReader.h"
#include "console/config/tests/WorkbookReader.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;
using namespace vexo::statlift;
using Log = std::vector<std::string>;

// The tests stay within one month: day 9 is the period and day 8 lies before it.
vexo::OleDate At(int day, int hour, int minute, int second = 0) {
  return vexo::OleDate::FromParts(2026, 3, day, hour, minute, second);
}
// OleDate counts in days, so the seconds are divided by 86400; fractions of a second are kept.
vexo::OleDate Shift(const vexo::OleDate& t, double seconds) { return vexo::OleDate(t.Value() + seconds / 86400.0); }

// The four numbers are running counters, of which the report shows the differences. The first and
// third are printed as plain counts, the second and fourth as durations in seconds.
Reading R(const vexo::OleDate& t, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return Reading{t, {a, b, c, d}};
}

// The server's readings per lift; a lift missing from the map does not open. Index `failAt`
// reads nothing, `throwAt` raises the server's error, `abortAt` sets the abort flag.
struct FakeReadings : IReadings {
  // A lift with an empty list opens and has no readings, which is not the same as a lift that does
  // not open.
  std::map<std::int32_t, std::vector<Reading>> lifts;
  // Indexes start at 1, so 0 here means that the event does not happen.
  std::uint32_t failAt = 0, throwAt = 0, abortAt = 0;
  std::atomic<bool>* abort = nullptr;
  // The lift opened last; Read takes its readings from it, so Open has to come first.
  std::int32_t open = 0;
  // The period is ignored and all the lift's readings are offered, so that keeping to the period
  // is left to the report under test.
  bool Open(std::int32_t idDB, const vexo::OleDate&, const vexo::OleDate&, std::uint32_t& count) override {
    auto it = lifts.find(idDB);
    if (it == lifts.end()) return false;
    open = idDB;
    count = static_cast<std::uint32_t>(it->second.size());
    return true;
  }
  bool Read(std::uint32_t index, Reading& reading) override {
    if (index == throwAt) throw ErrorXML(L"m_pIVEXODsp->GetStatDriv", 0x80004005);
    // The flag is raised but the reading is still delivered, so the report must look at the flag
    // after a read to leave this reading out.
    if (index == abortAt && abort) *abort = true;
    if (index == failAt) return false;
    reading = lifts.at(open).at(index - 1);
    return true;
  }
};

// Gives the time without the day, which is enough for rows that lie within one day.
std::string Stamp(const vexo::OleDate& t) {
  const auto p = *t.ToParts();
  return vexo::ToUtf8(vexo::Format(L"%02d:%02d:%02d", p.hour, p.minute, p.second));
}

// What the worker hands its output, one line each.
struct RecordingOutput : IOutput {
  Log log;
  void Head(std::int32_t number, const std::wstring& address) override {
    log.push_back("head " + std::to_string(number) + " " + vexo::ToUtf8(address));
  }
  void Measured(const Row& r) override {
    log.push_back("row " + Stamp(r.time) + " " + std::to_string(r.seconds) + "s " + std::to_string(r.increments[0]) +
                  " " + std::to_string(r.increments[1]) + " " + std::to_string(r.increments[2]) + " " +
                  std::to_string(r.increments[3]));
  }
  // The suffix shows the flag that tells a lift without any row from one whose rows add up to
  // zero.
  void Total(const Totals& t, bool rows) override {
    log.push_back("total " + std::to_string(t.seconds) + "s " + std::to_string(t.sums[0]) + " " +
                  std::to_string(t.sums[1]) + " " + std::to_string(t.sums[2]) + " " + std::to_string(t.sums[3]) +
                  (rows ? "" : " no rows"));
  }
};

// One whole day, its end given to the last second, with owner and electrician left empty so that
// neither filters.
const Settings kPeriod{L"", L"", At(9, 0, 0), At(9, 23, 59, 59)};

TEST(StatLiftDurations, SecondsAndMinutesAsTexts) {
  struct Case {
    std::uint32_t value;
    const char* seconds;
    const char* minutes;
  };
  // Numbers are padded to two places and leading units that are zero are left out. 3725 seconds
  // are 3600 + 120 + 5, giving 1, 2 and 5; as minutes it is 62 * 60 + 5, and the hours run on past
  // 24 instead of turning into days.
  const Case cases[] = {
      {0, " 0с", " 0м"}, {7, " 7с", " 7м"}, {59, "59с", "59м"}, {61, " 1м  1с", " 1ч  1м"},
      {125, " 2м  5с", " 2ч  5м"}, {3725, " 1ч  2м  5с", "62ч  5м"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(vexo::ToUtf8(FormatDurationSec(c.value)), c.seconds);
    EXPECT_EQ(vexo::ToUtf8(FormatDurationMin(c.value)), c.minutes);
  }
  // A minute counts from its 55th second on, so a reading a few seconds early still makes a full
  // minute, while 54 seconds are none.
  EXPECT_EQ(Minutes(55), 1u);
  EXPECT_EQ(Minutes(54), 0u);
}

TEST(StatLiftRun, ReadingsBecomeRowsBetweenSuccessiveReadingsInThePeriod) {
  const auto t = [](int h, int m, int s = 0) { return At(9, h, m, s); };
  struct Case {
    const char* name;
    std::vector<Reading> readings;
    std::uint32_t failAt;
    Log want;
  };
  // Each row is the difference to the last usable reading. After a reset from 10 to 3 the row at
  // 12:00 counts from 3, giving 5 - 3 = 2. A reading at 23:59:59.4 still belongs to the period;
  // the one a second past the end stops the lift, so the later 9s are not used although their time
  // would fit. When the 11:00 record cannot be read, the 12:00 row covers both hours: 7200 s and 4
  // - 1 = 3.
  const Case cases[] = {
      {"only before the period", {R(At(8, 10, 0), 1, 2, 3, 4), R(At(8, 11, 0), 5, 6, 7, 8)}, 0,
       {"head 1 Лесная,5,Л1", "total 0s 0 0 0 0 no rows"}},
      {"the first in the period only starts",
       {R(t(10, 0), 10, 100, 20, 200), R(t(10, 0, 55), 12, 130, 21, 205)}, 0,
       {"head 1 Лесная,5,Л1", "row 10:00:55 55s 2 30 1 5", "total 55s 2 30 1 5"}},
      {"a reading before the period is the baseline",
       {R(At(8, 23, 0), 10, 100, 20, 200), R(t(0, 30), 11, 110, 20, 200)}, 0,
       {"head 1 Лесная,5,Л1", "row 00:30:00 5400s 1 10 0 0", "total 5400s 1 10 0 0"}},
      {"a reset writes nothing and is the next baseline",
       {R(t(10, 0), 10, 100, 20, 200), R(t(11, 0), 3, 100, 20, 200), R(t(12, 0), 5, 130, 22, 210)}, 0,
       {"head 1 Лесная,5,Л1", "row 12:00:00 3600s 2 30 2 10", "total 3600s 2 30 2 10"}},
      {"the period's end, to half a second, and no further",
       {R(t(23, 0), 1, 1, 1, 1), R(Shift(t(23, 59, 59), 0.4), 2, 2, 2, 2), R(Shift(t(23, 59, 59), 1), 5, 5, 5, 5),
        R(t(23, 59, 59), 9, 9, 9, 9)},
       0, {"head 1 Лесная,5,Л1", "row 23:59:59 3599s 1 1 1 1", "total 3599s 1 1 1 1"}},
      {"an unread record is passed over",
       {R(t(10, 0), 1, 1, 1, 1), R(t(11, 0), 2, 2, 2, 2), R(t(12, 0), 4, 4, 4, 4)}, 2,
       {"head 1 Лесная,5,Л1", "row 12:00:00 7200s 3 3 3 3", "total 7200s 3 3 3 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReadings readings;
    readings.lifts[7] = c.readings;
    readings.failAt = c.failAt;
    RecordingOutput out;
    std::atomic<bool> abort{false};
    // A lift without a row in the period is still a finished report, with its head and a total of
    // zeros.
    EXPECT_EQ(RunReport({{7, L"Лесная,5,Л1", L"", L""}}, kPeriod, readings, out, abort), End::Done);
    EXPECT_EQ(out.log, c.want);
  }
}

TEST(StatLiftRun, FiltersAndUnopenedSelectionsTakeNoRunningNumber) {
  // Lift 3 has no owner and so fails an owner filter; lift 5 matches owner and electrician but its
  // selection does not open.
  const std::vector<LiftEntry> lifts = {{1, L"A", L"ООО Лифт", L"Иванов"},
                                        {2, L"B", L"Другой", L"Иванов"},
                                        {3, L"C", L"", L""},
                                        {4, L"D", L"ООО Лифт", L"Петров"},
                                        {5, L"E", L"ООО Лифт", L"Иванов"}};
  struct Case {
    const char* name;
    const wchar_t *owner, *mehan;
    Log heads;
  };
  // The running number is given only to lifts that are written: with the owner filter lift 4
  // becomes number 2. Both filters must match when both are set, and the comparison respects case.
  const Case cases[] = {
      {"all", L"", L"", {"head 1 A", "head 2 B", "head 3 C", "head 4 D"}},
      {"owner", L"ООО Лифт", L"", {"head 1 A", "head 2 D"}},
      {"owner and electrician", L"ООО Лифт", L"Иванов", {"head 1 A"}},
      {"a case differs", L"ооо лифт", L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReadings readings;
    for (std::int32_t id : {1, 2, 3, 4}) readings.lifts[id] = {};  // lift 5's selection does not open
    RecordingOutput out;
    std::vector<int> progress;
    std::atomic<bool> abort{false};
    // The shared period is copied, so each case sets only its own filters.
    Settings s = kPeriod;
    s.owner = c.owner;
    s.mehan = c.mehan;
    EXPECT_EQ(RunReport(lifts, s, readings, out, abort, {[&](int n) { progress.push_back(n); }, nullptr}), End::Done);
    Log heads;
    for (const auto& line : out.log)
      if (line.rfind("head", 0) == 0) heads.push_back(line);
    EXPECT_EQ(heads, c.heads);
    // Progress counts the lifts gone through, skipped ones included, so it reaches the end
    // whatever the filters leave out.
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5}));
  }
}

TEST(StatLiftRun, AnAbortOrAFailingServerEndsTheReportWithoutTheLiftsTotal) {
  struct Case {
    const char* name;
    std::uint32_t abortAt, throwAt;
    Log want;
    std::vector<std::string> failures;
  };
  // Both cases strike at the third reading, after one row has been written. No total follows,
  // since it would cover only part of the lift, and the second lift, which has the same readings,
  // gets no head.
  const Case cases[] = {
      {"abort", 3, 0, {"head 1 A", "row 11:00:00 3600s 1 1 1 1"}, {}},
      {"the server's error", 0, 3, {"head 1 A", "row 11:00:00 3600s 1 1 1 1"}, {"m_pIVEXODsp->GetStatDriv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> abort{false};
    FakeReadings readings;
    const std::vector<Reading> rs = {R(At(9, 10, 0), 1, 1, 1, 1), R(At(9, 11, 0), 2, 2, 2, 2),
                                     R(At(9, 12, 0), 3, 3, 3, 3)};
    readings.lifts[1] = rs;
    readings.lifts[2] = rs;
    readings.abortAt = c.abortAt;
    readings.throwAt = c.throwAt;
    readings.abort = &abort;
    RecordingOutput out;
    std::vector<std::string> failures;
    // Both endings return Aborted; only the server's error is passed on as a failure text, since
    // an abort is the operator's own wish.
    EXPECT_EQ(RunReport({{1, L"A", L"", L""}, {2, L"B", L"", L""}}, kPeriod, readings, out, abort,
                  {nullptr, [&](const std::wstring& t) { failures.push_back(vexo::ToUtf8(t)); }}),
              End::Aborted);
    EXPECT_EQ(out.log, c.want);
    EXPECT_EQ(failures, c.failures);
  }
}

// Two lifts, one with readings and a reset, one with readings only before the period.
struct TwoLifts {
  FakeReadings readings;
  // The first address contains an at sign, the character that ends an item in the data file, so
  // that its escaping is tested.
  std::vector<LiftEntry> lifts = {{1, L"Лесная,5,Л@1", L"", L""}, {2, L"Лесная,7,Л2", L"", L""}};
  TwoLifts() {
    // Three readings make two rows around a reset: 103 - 100 = 3 and 1125 - 1000 = 125 s, then,
    // after all four counters fell, 2 - 1 = 1 and 3730 - 5 = 3725 s. The sums are 4 and 3850 s.
    readings.lifts[1] = {R(At(8, 22, 0), 100, 1000, 50, 500), R(At(9, 10, 0, 30), 103, 1125, 52, 507),
                         R(At(9, 11, 1, 30), 1, 5, 1, 5), R(At(9, 12, 2, 30), 2, 3730, 3, 12)};
    readings.lifts[2] = {R(At(8, 10, 0), 1, 1, 1, 1)};
  }
};

TEST(StatLiftOutputs, TheDataFileForTheFormStatLift) {
  vexo::test::TempDir dir;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::optional<std::string> runtime = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  TwoLifts two;
  std::string bytes;
  {
    // The file is read back inside this block, while the object that owns it is still alive; only
    // the bytes outlive it.
    CReportData file;
    DataFileOutput out(file);
    // The document's own fields, marked with an ampersand, must stand before the first lift.
    out.WriteDocument(kPeriod.from, kPeriod.to, L"Парк №1");
    std::atomic<bool> abort{false};
    EXPECT_EQ(RunReport(two.lifts, kPeriod, two.readings, out, abort), End::Done);
    std::ifstream in(file.Path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    bytes = s.str();
  }
  // The variable is restored or removed before the checks that can leave the test early, so later
  // tests do not inherit a directory that is gone.
  runtime ? ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
  // A lift's first row shares its item with the head, fields 1 and 2; further rows start at field
  // 7. A line with > separates the rows from the total. The lift without rows has an item with the
  // head alone, then the break and a total of zeros. The at sign in the address is preceded by a
  // backslash.
  const std::wstring golden =
      L"\uFEFF&1;09.03.2026 00:00:00\r\n&2;09.03.2026 23:59:59\r\n&3;Парк №1\r\n"
      L"$1;1$2;Лесная,5,Л\\@1$7;09.03.2026 10:00$8;12ч  0м$3;3$4; 2м  5с$5;2$6; 7с@\r\n"
      L"$7;09.03.2026 12:02$8; 1ч  1м$3;1$4; 1ч  2м  5с$5;2$6; 7с@\r\n"
      L">\r\n$18;13ч  1м$13;4$14; 1ч  4м 10с$15;4$16;14с@\r\n"
      L"$1;2$2;Лесная,7,Л2@\r\n>\r\n$18; 0м$13;0$14; 0с$15;0$16; 0с@\r\n";
  // The bytes are joined by hand, low byte first, so the check does not depend on the machine's
  // byte order. The casts to unsigned keep bytes above 127 from being extended with their sign.
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  EXPECT_EQ(vexo::ToUtf8(vexo::FromUtf16(units)), vexo::ToUtf8(golden));

  const configtest::Report r = configtest::ReadReport(bytes);
  EXPECT_EQ(r.document.at(3), std::vector<std::wstring>{L"Парк №1"});
  // Two rows, a break and a total for the first lift, then a head, a break and a total for the
  // second.
  ASSERT_EQ(r.items.size(), 7u);
  EXPECT_EQ(r.items[0].fields.at(2), std::vector<std::wstring>{L"Лесная,5,Л@1"});
  EXPECT_EQ(r.items[0].fields.at(8), std::vector<std::wstring>{L"12ч  0м"});
  EXPECT_EQ(r.items[1].fields.count(1), 0u) << "a further row has no head";
  EXPECT_TRUE(r.items[2].isBreak);
  EXPECT_EQ(r.items[3].fields.at(16), std::vector<std::wstring>{L"14с"});
  EXPECT_EQ(r.items[4].fields.size(), 2u) << "the head alone";
  EXPECT_TRUE(r.items[5].isBreak);
  EXPECT_EQ(r.items[6].fields.at(18), std::vector<std::wstring>{L" 0м"});
}

TEST(StatLiftOutputs, TheSpreadsheet) {
  vexo::test::TempDir dir;
  TwoLifts two;
  std::vector<fs::path> shown;
  // The callback stands in for opening the book in a viewer: it keeps the path and reports
  // success, so the test can read the file itself.
  ExcelCom book(dir / "Reports", [&](const fs::path& p) {
    shown.push_back(p);
    return true;
  });
  ASSERT_TRUE(book.Open());
  SheetOutput out(book);
  // The title, the period and the column heads take the rows above 7, where the first lift begins.
  out.WriteHead(kPeriod.from, kPeriod.to);
  std::atomic<bool> abort{false};
  EXPECT_EQ(RunReport(two.lifts, kPeriod, two.readings, out, abort), End::Done);
  // Show calls the callback, so the path is available only after it.
  ASSERT_TRUE(book.Show());
  const auto read = configtest::ReadWorkbook(shown.at(0));
  ASSERT_TRUE(read);
  struct Cell {
    const char* name;
    const char* type;
    const char* value;
  };
  // Durations stay numbers here, unlike the texts of the data file, so that they can be calculated
  // with: whole minutes in column D, seconds in F and H. From 22:00 to 10:00:30 are 43230 s, or
  // 720 minutes. The second lift has no rows, so its total stands in the same row 10 as its
  // number.
  const Cell cells[] = {
      {"A1", "s", "Статистика работы приводов лифтов"}, {"A3", "s", "Интервал дат"},
      {"A5", "s", "№ п/п"}, {"H5", "s", "Время работы привода дверей сек."},
      {"A7", "", "1"}, {"B7", "s", "Лесная,5,Л@1"}, {"D7", "", "720"}, {"E7", "", "3"}, {"F7", "", "125"},
      {"D8", "", "61"}, {"F8", "", "3725"},
      {"C9", "s", "Итого по лифту"}, {"D9", "", "781"}, {"E9", "", "4"}, {"H9", "", "14"},
      {"A10", "", "2"}, {"C10", "s", "Итого по лифту"}, {"D10", "", "0"}, {"H10", "", "0"},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read->At(c.name).type, c.type);
    EXPECT_EQ(read->At(c.name).value, c.value);
  }
  EXPECT_EQ(read->At("B3").format, "dd.mm.yyyy hh:mm:ss");
  EXPECT_EQ(read->At("C7").format, "dd.mm.yyyy hh:mm");
  // The reading was taken at 10:00:30, yet the cell holds 10:00:00: the seconds are cut from the
  // value itself and not merely hidden by the format. The tolerance of 1e-6 day is under a tenth
  // of a second.
  EXPECT_NEAR(std::stod(read->At("C7").value), At(9, 10, 0).Value(), 1e-6);
  EXPECT_GT(read->widths.at(2), 30);
  // Nothing follows the second lift's total.
  EXPECT_FALSE(read->Has("A11"));
}

}  // namespace
