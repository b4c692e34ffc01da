// The idle-lift report's rules over in-memory fault events: the day pieces and their rounding,
// the ends of an idle, the rows, exclusions and totals, the header, the abort, and the data file
// and spreadsheet read back as the form generator and a spreadsheet program read them.
#include "reports/app/IdleReport.h"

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

// Every date built here lies in March 2026, so the day number alone tells the cases apart: At(5,
// 9, 30) is 09:30 on 5 March.
OleDate At(int day, int hour = 0, int minute = 0, int second = 0) {
  return OleDate::FromParts(2026, 3, day, hour, minute, second);
}
// An OleDate counts in days, hence the division by 86400. This gives the fractions of a second
// that At cannot, such as the 59.4 s used for the rounding cases.
OleDate Plus(const OleDate& t, double seconds) { return OleDate(t.Value() + seconds / 86400.0); }

constexpr std::int32_t kFault = 16;

// The key stays 0 here because FakeEvents::Open numbers the rows it selects.
IdleEvent Ev(std::uint32_t fault, std::uint32_t sign, const OleDate& time) {
  return {0, time, kFault, fault, sign};
}
IdleEvent Set(std::uint32_t fault, const OleDate& time) { return Ev(fault, 0, time); }
// Sign 2 is the clear that can end an idle. The day-piece cases also send sign 1 and expect it to
// end nothing.
IdleEvent Clear(std::uint32_t fault, const OleDate& time) { return Ev(fault, 2, time); }

// The journal of a few lifts, answering as the queries do.
class FakeEvents : public IIdleEvents {
 public:
  std::map<std::int32_t, std::vector<IdleEvent>> lifts;
  std::map<std::int32_t, OleDate> startStates;
  std::optional<std::int32_t> abortInLift;  // the abort comes after the lift's first event
  // Must be set together with abortInLift; with either one missing, Next never raises the abort.
  std::atomic<std::uint8_t>* abort = nullptr;
  bool failOpen = false;
  int opens = 0, pulses = 0;

  OleDate StartState(std::int32_t lift, const OleDate&) override {
    auto it = startStates.find(lift);
    return it == startStates.end() ? OleDate::Null() : it->second;
  }
  // Selects one lift's events in the order the test listed them, without sorting, so a case can
  // present a row that goes back in time. Rows without a valid date pass the filter too, which
  // leaves it to the analysis to pass them over.
  bool Open(std::int32_t lift, const OleDate& from, const OleDate& to) override {
    ++opens;
    m_lift = lift;
    m_rows.clear();
    m_next = 0;
    m_from = from;
    // Thrown after the old rows are cleared, so a failed selection leaves nothing for Next to hand
    // out.
    if (failOpen) throw ReportFailure(L"нет связи с СУБД");
    for (auto& e : lifts[lift]) {
      // The slack of 1e-9 day is under a tenth of a millisecond. It keeps an event exactly at the
      // start from being lost to floating-point rounding; the end has no slack.
      if (!e.time.IsValid() || (e.time.Value() >= from.Value() - 1e-9 && e.time.Value() <= to.Value())) m_rows.push_back(e);
    }
    // Keys rise in list order, and Pulse relies on that to find later rows. The second row of lift
    // 3 gets 3002.
    for (std::size_t i = 0; i < m_rows.size(); ++i) m_rows[i].key = 1000 * static_cast<std::uint64_t>(lift) + i + 1;
    return true;
  }
  bool Next(IdleEvent& e) override {
    if (m_next >= m_rows.size()) return false;
    e = m_rows[m_next++];
    // The event is still handed out, so the abort arrives while the lift is being read and not
    // between two lifts.
    if (abortInLift && *abortInLift == m_lift && abort) abort->store(1);
    return true;
  }
  // Answers whether the same fault has another row after the given key and no later than the
  // bound, which is itself included. Later means a higher key, and the sign is not compared.
  bool Pulse(std::uint64_t key, const OleDate& bound, std::int32_t, std::uint32_t fault) override {
    ++pulses;
    for (const auto& r : m_rows)
      if (r.key > key && r.time.IsValid() && r.time.Value() <= bound.Value() && r.fault == fault) return true;
    return false;
  }

  // Public so that a test can see where the scan began.
  OleDate m_from;

 private:
  std::int32_t m_lift = 0;
  std::vector<IdleEvent> m_rows;
  std::size_t m_next = 0;
};

struct Rows : IIdleOutput {
  std::vector<IdleRow> rows;
  bool Row(const IdleRow& row, int, bool) override {
    rows.push_back(row);
    return true;
  }
};

// Faults 7 and 18 are the chosen ones, so 3 and 42 in the cases below stand for faults outside the
// selection. With least at 0 a lift without idles still gets its full row.
IdleSettings Settings(const OleDate& start, const OleDate& end, std::int32_t shortest = 0) {
  IdleSettings s;
  EXPECT_EQ(CheckIdlePeriod(start, end, s.period), 0u);
  s.faults[7] = s.faults[18] = true;
  s.shortest = shortest;
  s.least = 0;
  return s;
}

// Starts at 2 to step over the byte order mark, then joins each pair low byte first: 1F 04 becomes
// U+041F. The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the
// other half.
std::wstring Wide(const std::string& bytes) {
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return vexo::FromUtf16(units);
}

using DataFile = tavrin_test::PrivateRuntime;
using tavrin_test::ReadAll;

}  // namespace

TEST(IdleTexts, CellsTemplatesAndPeriods) {
  struct Cell {
    std::int32_t minutes, count;
    bool showMinutes;
    const char* want;
  };
  // Zero minutes are dropped after whole hours, and hours do not turn into days: 1500 minutes is
  // 25ч. The last cell has the same 61 minutes as the one for 1ч1м but shows its count, 2.
  for (const Cell& c : {Cell{0, 0, true, "0м"}, Cell{59, 1, true, "59м"}, Cell{60, 1, true, "1ч"},
                        Cell{61, 2, true, "1ч1м"}, Cell{1500, 3, true, "25ч"}, Cell{61, 2, false, "2"}}) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(vexo::ToUtf8(FormatIdleValue(c.minutes, c.count, c.showMinutes)), c.want);
  }
  struct Period {
    const char* name;
    OleDate start, end;
    std::uint32_t error;
    int days;
    const wchar_t* form;
  };
  // The lengths sit on both sides of each change of form: 10 and 11 days, 21 and 22, then 31 as
  // the longest allowed and 32 refused. The last period starts and ends on one day, so its error
  // shows that the hours count when the order is checked, although they are cut away afterwards.
  const Period periods[] = {
      {"one day, hours cut away", At(5, 9, 30), At(5, 18), 0, 1, L"IdleLift"},
      {"ten days", At(1), At(10), 0, 10, L"IdleLift"},
      {"eleven days", At(1), At(11), 0, 11, L"IdleLift2"},
      {"21 days", At(1), At(21), 0, 21, L"IdleLift2"},
      {"22 days", At(1), At(22), 0, 22, L"IdleLift3"},
      {"31 days", At(1), At(31, 23, 59), 0, 31, L"IdleLift3"},
      {"32 days", At(1), OleDate::FromParts(2026, 4, 1), 33375, 0, nullptr},
      {"start after end", At(5, 10), At(5, 9), 33510, 0, nullptr},
  };
  for (const Period& p : periods) {
    SCOPED_TRACE(p.name);
    IdlePeriod period;
    EXPECT_EQ(CheckIdlePeriod(p.start, p.end, period), p.error);
    if (p.error) continue;
    EXPECT_EQ(period.days, p.days);
    EXPECT_EQ(IdleTemplate(period.days), p.form);
    // One boundary more than there are days: ten days need eleven entries. It is an ASSERT because
    // front() below needs a vector that is not empty.
    ASSERT_EQ(period.dayStarts.size(), static_cast<std::size_t>(p.days + 1));
    // Built without hours, so a start at 09:30 has to come back as midnight of that day.
    EXPECT_EQ(period.dayStarts.front(), OleDate::FromParts(2026, 3, p.start.ToParts()->day));
    EXPECT_EQ(StampText(period.InclusiveEnd()).substr(11), L"23:59:59");
  }
}

TEST(IdleAnalysis, PiecesByDay) {
  struct Case {
    const char* name;
    std::vector<IdleEvent> events;
    // The threshold is held against each day's piece and not the whole idle: 23:30 to 00:30 lasts
    // 60 minutes, but at 31 both pieces of 30 fall out.
    std::int32_t shortest;
    std::vector<std::int32_t> counts, minutes;  // days 5 and 6 of March
    // Last and defaulted, so only the case with a fault set before the period has to name it.
    OleDate startState = OleDate::Null();
  };
  const OleDate ten = At(5, 10);
  // The two short idles pin the rounding down. Rounding to the nearest minute would make 59.4 s a
  // minute, and plain cutting would make 59.6 s none; rounding to whole seconds first and then
  // cutting to minutes gives the expected 0 and 1. The first case gives day 5 a full 30 minutes,
  // so a piece that crosses midnight runs to midnight, while an idle still open at the end of the
  // period stops at 23:59:59 and 23:00 yields 59.
  const Case cases[] = {
      {"an idle over midnight is one on each day", {Set(7, At(5, 23, 30)), Clear(7, At(6, 0, 30))}, 0, {1, 1}, {30, 30}},
      {"each day compares its own piece", {Set(7, At(5, 23, 30)), Clear(7, At(6, 0, 30))}, 31, {0, 0}, {0, 0}},
      {"59.4 s is 0 minutes, an idle at threshold 0", {Set(7, ten), Clear(7, Plus(ten, 59.4))}, 0, {1, 0}, {0, 0}},
      {"59.4 s at threshold 1 is none", {Set(7, ten), Clear(7, Plus(ten, 59.4))}, 1, {0, 0}, {0, 0}},
      {"59.6 s is a minute", {Set(7, ten), Clear(7, Plus(ten, 59.6))}, 1, {1, 0}, {1, 0}},
      {"the link lost ends the idle", {Set(7, ten), Set(42, At(5, 10, 20)), Clear(7, At(5, 11))}, 0, {1, 0}, {20, 0}},
      {"an end pulsed within the minute is passed",
       {Set(7, ten), Clear(7, At(5, 10, 5)), Set(7, At(5, 10, 5, 40)), Clear(7, At(5, 11))}, 0, {1, 0}, {60, 0}},
      {"a clear with the key sign, another fault's clear and an unchosen set never end",
       {Set(7, ten), Ev(7, 1, At(5, 10, 10)), Clear(18, At(5, 10, 15)), Set(3, At(5, 10, 20)), Clear(7, At(5, 10, 30))},
       0, {1, 0}, {30, 0}},
      {"an unchosen fault begins nothing", {Set(3, ten), Clear(3, At(5, 11))}, 0, {0, 0}, {0, 0}},
      {"set before the period: counted from its start",
       {Set(7, At(4, 20)), Clear(7, At(5, 1))}, 0, {1, 0}, {60, 0}, At(4, 20)},
      {"still set at the list's end: to 23:59:59 of the last day", {Set(18, At(6, 23))}, 0, {0, 1}, {0, 59}},
      {"a set while another is open starts no second idle",
       {Set(7, ten), Set(18, At(5, 10, 10)), Clear(7, At(5, 10, 30)), Clear(18, At(5, 10, 40))}, 0, {1, 0}, {30, 0}},
      {"outside data: rows without a date or back in time are passed over",
       {Set(7, ten), Ev(7, 2, OleDate::Null()), Clear(7, At(5, 9)), Clear(7, At(5, 10, 45))}, 0, {1, 0}, {45, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEvents events;
    events.lifts[1] = c.events;
    if (c.startState.IsValid()) events.startStates[1] = c.startState;
    Rows out;
    IdleTotals totals;
    std::atomic<std::uint8_t> abort{0};
    std::vector<std::wstring> log;
    const IdleResult r = RunIdle({{1, L"a"}}, Settings(At(5), At(6), c.shortest), events, out, totals, abort,
                                 {nullptr, [&](const std::wstring& t) { log.push_back(t); }});
    EXPECT_EQ(r.end, IdleEnd::Done);
    ASSERT_EQ(out.rows.size(), 1u);
    // The period has two days, so only the first two entries of the row's arrays are compared.
    EXPECT_EQ(std::vector<std::int32_t>(out.rows[0].counts.begin(), out.rows[0].counts.begin() + 2), c.counts);
    EXPECT_EQ(std::vector<std::int32_t>(out.rows[0].minutes.begin(), out.rows[0].minutes.begin() + 2), c.minutes);
    // In the case of outside data the clear at 09:00 comes after a set at 10:00; taken as an end
    // it would give -60 minutes.
    for (int i = 0; i < 2; ++i) EXPECT_GE(totals.minutes[i], 0) << "no negative duration reaches a total";
    // The set lies on 4 March at 20:00, so a scan from midnight of 5 March would not select it.
    if (c.startState.IsValid()) EXPECT_EQ(events.m_from, c.startState) << "the scan starts at the earlier event";
    // Two rows are passed over, the one without a date and the one at 09:00, and each must leave
    // its own log line. The check is tied to the case by the first word of its name, so renaming
    // the case switches it off.
    if (std::string(c.name).starts_with("outside"))
      EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& t) { return t.starts_with(L"Skipped"); }), 2);
  }
}

// The questions the analysis asks; what they cost the server (one selection a lift) is counted
// against the test server.
TEST(IdleAnalysis, PulseQueriesOnlyAtCandidateEnds) {
  FakeEvents events;
  // Fault 3 is not chosen, the clear of 18 comes while 7 is the open fault, and 42 arrives when no
  // idle is open. That leaves the clear at 10:04 as the one row worth a pulse query.
  events.lifts[1] = {Set(7, At(5, 10)), Set(3, At(5, 10, 1)), Clear(3, At(5, 10, 2)), Clear(18, At(5, 10, 3)),
                     Clear(7, At(5, 10, 4)), Set(42, At(5, 12))};
  Rows out;
  IdleTotals totals;
  std::atomic<std::uint8_t> abort{0};
  RunIdle({{1, L"a"}}, Settings(At(5), At(5)), events, out, totals, abort);
  EXPECT_EQ(events.pulses, 1) << "only the clear of the open fault is a candidate end";
  EXPECT_EQ(events.opens, 1);
}

// Three lifts over three days: exclusions, the least number of idles and the rows' numbers.
TEST_F(DataFile, RowsExclusionsTotalsAndTheirFile) {
  FakeEvents events;
  events.lifts[1] = {Set(7, At(5, 10)), Clear(7, At(5, 11)), Set(7, At(6, 10)), Clear(7, At(6, 10, 30))};
  events.lifts[2] = {};
  events.lifts[3] = {Set(18, At(7, 8)), Clear(18, At(7, 10, 5))};
  IdleSettings s = Settings(At(5), At(7));
  s.least = 1;
  s.listWithout = true;
  std::string bytes;
  IdleTotals totals;
  {
    CReportData file;
    IdleHeader h;
    h.parkName = L"Парк@1";
    h.faultTexts = {L"Неисправность 7", L"Неисправность 18"};
    // Header, rows and closing go into the same data file in this order, which the items read back
    // below depend on.
    WriteIdleDocument(file, s.period, h);
    IdleFileOutput out(file);
    std::atomic<std::uint8_t> abort{0};
    // The third value has one bit for each day, the lowest for the first day of the period: 0b010
    // excludes 6 March from the period of 5 to 7 March.
    const auto r = RunIdle({{1, L"Лесная,5,Л1", 0b010}, {2, L"Лесная,7,Л2"}, {3, L"Лесная,9,Л3"}}, s, events, out,
                           totals, abort);
    EXPECT_EQ(r.end, IdleEnd::Done);
    EXPECT_TRUE(r.failure.empty());
    WriteIdleClosing(file, totals, s.period.days, true);
    bytes = ReadAll(file.Path());
  }
  const std::wstring text = Wide(bytes);
  std::size_t empty10 = 0;
  // The pattern includes the line end, so only fields 10 without text are counted. Stepping at by
  // one keeps the next search from finding the same place again.
  for (std::size_t at = 0; (at = text.find(L"&10;\r\n", at)) != std::wstring::npos; ++at) ++empty10;
  EXPECT_EQ(empty10, 3u) << "each exclusion that is off still has its empty field";

  const configtest::Report rep = configtest::ReadReport(bytes);
  // at() throws when a field is absent, so a missing field fails the test instead of reading as
  // empty text.
  const auto doc = [&](int n) { return vexo::ToUtf8(rep.document.at(n).at(0)); };
  EXPECT_EQ(doc(1), "05.03.2026");
  EXPECT_EQ(doc(2), "07.03.2026");
  EXPECT_EQ(doc(3), "Парк@1");
  EXPECT_EQ(doc(4), "время простоя");
  EXPECT_EQ(doc(20), "все");
  EXPECT_EQ(doc(21), "все");
  EXPECT_EQ(doc(22), "все");
  // The number comes from the IdleHeader's default and not from s.least, which is not passed to
  // WriteIdleDocument. The two have to be kept in step by the caller.
  EXPECT_EQ(doc(13), "лифты с 1 и более простоев");
  EXPECT_EQ(rep.document.count(11), 0u) << "no shortest idle, no field";
  EXPECT_EQ(rep.document.at(12).size(), 2u);
  // Day columns count up from 103 and the total takes the number after the last day, here 106. A
  // lift's row does the same from 3, so its total is field 6.
  EXPECT_EQ(doc(103), "05.03.26");
  EXPECT_EQ(doc(105), "07.03.26");
  EXPECT_EQ(doc(106), "Всего");

  ASSERT_EQ(rep.items.size(), 5u);
  const auto field = [&](std::size_t item, int n) {
    const auto& f = rep.items[item].fields;
    // The marker tells a field that is absent from one that is present but empty.
    return f.count(n) ? vexo::ToUtf8(f.at(n).at(0)) : std::string("<none>");
  };
  // Lift 1: day 6 excluded though it had an idle.
  EXPECT_EQ(field(0, 1), "1");
  EXPECT_EQ(field(0, 3), "1ч");
  EXPECT_EQ(field(0, 4), "XXX");
  // A day without an idle is a dot in a lift's row, an excluded day is XXX, and the totals row
  // writes 0м for a day with nothing to add.
  EXPECT_EQ(field(0, 5), ".");
  EXPECT_EQ(field(0, 6), "1ч");
  // Lift 2: no idle, a short row.
  EXPECT_EQ(field(1, 1), "2");
  EXPECT_EQ(field(1, 2), "Лесная,7,Л2");
  EXPECT_EQ(field(1, 3), "<none>");
  EXPECT_EQ(field(2, 1), "3");
  EXPECT_EQ(field(2, 5), "2ч5м");
  EXPECT_TRUE(rep.items[3].isBreak);
  EXPECT_EQ(field(4, 103), "1ч");
  EXPECT_EQ(field(4, 104), "0м") << "the excluded day's idle adds to no total";
  EXPECT_EQ(field(4, 105), "2ч5м");
  // 60 minutes of lift 1 and 125 of lift 3 make 185, which is 3ч5м. The 30 minutes on the excluded
  // day would have made it 3ч35м.
  EXPECT_EQ(field(4, 106), "3ч5м");
}

TEST(IdleAnalysis, LeastNumberAndCounts) {
  FakeEvents events;
  // Lift 1 has two idles on the day, lift 2 one and lift 3 none, so each step of the least number
  // drops one more lift from the full rows.
  events.lifts[1] = {Set(7, At(5, 10)), Clear(7, At(5, 11)), Set(7, At(5, 12)), Clear(7, At(5, 13))};
  events.lifts[2] = {Set(7, At(5, 10)), Clear(7, At(5, 11))};
  events.lifts[3] = {};
  struct Case {
    const char* name;
    std::int32_t least;
    bool listWithout;
    std::vector<std::pair<std::int32_t, bool>> rows;  // lift's number and whether full
    std::int32_t dayCount;
  };
  const Case cases[] = {
      {"n = 0 lists every lift in full", 0, false, {{1, true}, {2, true}, {3, true}}, 3},
      {"n = 1 leaves out lifts without idles", 1, false, {{1, true}, {2, true}}, 3},
      {"n = 2 with the short rows", 2, true, {{1, true}, {2, false}, {3, false}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdleSettings s = Settings(At(5), At(5));
    s.least = c.least;
    s.listWithout = c.listWithout;
    s.showMinutes = false;
    Rows out;
    IdleTotals totals;
    std::atomic<std::uint8_t> abort{0};
    RunIdle({{1, L"a"}, {2, L"b"}, {3, L"c"}}, s, events, out, totals, abort);
    ASSERT_EQ(out.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(out.rows[i].number, c.rows[i].first);
      EXPECT_EQ(out.rows[i].full, c.rows[i].second);
    }
    // With n = 2 the one idle of lift 2 stays out, so the day's count is 2 and not 3.
    EXPECT_EQ(totals.counts[0], c.dayCount) << "short rows add nothing";
  }
}

TEST(IdleAnalysis, AbortDuringTheThirdLiftKeepsTheFirstTwo) {
  FakeEvents events;
  for (int lift = 1; lift <= 4; ++lift) events.lifts[lift] = {Set(7, At(5, 10)), Clear(7, At(5, 10, 10))};
  std::atomic<std::uint8_t> abort{0};
  events.abort = &abort;
  events.abortInLift = 3;
  Rows out;
  IdleTotals totals;
  std::vector<int> progress;
  const auto r = RunIdle({{1, L"a"}, {2, L"b"}, {3, L"c"}, {4, L"d"}}, Settings(At(5), At(5)), events, out, totals,
                         abort, {[&](int n) { progress.push_back(n); }, nullptr});
  EXPECT_EQ(r.end, IdleEnd::Aborted);
  ASSERT_EQ(out.rows.size(), 2u);
  // Two finished lifts of 10 minutes each. The third lift's idle was already being read when the
  // abort came and must not reach the totals.
  EXPECT_EQ(totals.minutes[0], 20);
  EXPECT_EQ(progress, (std::vector<int>{0, 1, 2}));
}

TEST(IdleAnalysis, AFailedSelectionMarksTheReportIncomplete) {
  FakeEvents events;
  events.failOpen = true;
  Rows out;
  IdleTotals totals;
  std::atomic<std::uint8_t> abort{0};
  // The failure thrown by Open has to come back in the result instead of escaping RunIdle, and the
  // lift it struck gets no row.
  const auto r = RunIdle({{1, L"a"}}, Settings(At(5), At(5)), events, out, totals, abort);
  EXPECT_EQ(r.failure, L"нет связи с СУБД");
  EXPECT_TRUE(out.rows.empty());
  EXPECT_EQ(IdleTitle(true), L"Простои лифтов (Отчет неполный)");
  EXPECT_EQ(IdleTitle(false), L"Простои лифтов");
}

TEST(IdleSheet, HeaderRowsAndTotalsReadBack) {
  vexo::test::TempDir dir;
  std::vector<fs::path> shown;
  ExcelCom book(dir.Path() / "Reports", [&](const fs::path& p) {
    shown.push_back(p);
    return true;
  });
  ASSERT_TRUE(book.Open());
  IdleSettings s = Settings(At(5), At(6));
  IdleHeader h;
  h.excludeCall = true;
  h.shortest = 5;
  h.owner = L"ООО Лифт";
  h.faultTexts = {L"F7"};
  // The running row passes from the head to the lift rows to the totals, so these calls must keep
  // their order: the lift lands in row 14 and the totals in row 15.
  int row = 0;
  ASSERT_TRUE(WriteIdleSheetHead(book, s.period, h, row));
  FakeEvents events;
  events.lifts[1] = {Set(7, At(5, 10)), Clear(7, At(5, 11)), Set(7, At(6, 10)), Clear(7, At(6, 10, 30))};
  IdleSheetOutput out(book, row);
  IdleTotals totals;
  std::atomic<std::uint8_t> abort{0};
  // The header's shortest idle only makes the text in A9, while this one makes the analysis apply
  // it. They are set separately and must agree.
  s.shortest = 5;
  RunIdle({{1, L"Лесная,5,Л1", 0b10}}, s, events, out, totals, abort);
  ASSERT_TRUE(WriteIdleSheetTotals(book, row, totals, s.period.days, true));
  ASSERT_TRUE(book.Show());
  ASSERT_EQ(shown.size(), 1u);
  // The sheet is read only after Show, through the path the callback received. Cells hold plain
  // minutes, 60 where the form shows 1ч, and the excluded 6 March adds 0 to the totals.
  tavrin_test::ExpectCells(shown[0], {
      {"A1", "Отчет о простоях лифтов (время простоя)"},
      {"A3", "Интервал дат"}, {"B3", "05.03.2026"}, {"C3", "06.03.2026"},
      {"A4", "Владелец лифта"}, {"B4", "ООО Лифт"}, {"B5", "все"}, {"A6", "Бригадир"}, {"B6", "все"},
      {"A7", "Простои при наличии вызова диспетчера исключаются"},
      {"A8", "лифты с 1 и более простоев"}, {"A9", "Простои менее 5 мин. исключаются"}, {"A10", "F7"},
      {"A12", "№ п/п"}, {"C12", "05.03.26"}, {"E12", "Всего"},
      {"A14", "1"}, {"B14", "Лесная,5,Л1"}, {"C14", "60"}, {"D14", "XXX"}, {"E14", "60"},
      {"B15", "ИТОГО"}, {"C15", "60"}, {"D15", "0"}, {"E15", "60"},
  });
  EXPECT_NEAR(configtest::ReadWorkbook(shown[0])->widths.at(2), 30, 1);
}
