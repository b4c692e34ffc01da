/*
 * Checks the period, writes the idle report's header and closing to a data file or a spreadsheet,
 * and turns each lift's events into idle counts and minutes by day. RunIdle passes the lifts one
 * by one to IdleAnalysis::Lift, where a LiftScan pairs fault begins with their ends and cuts the
 * pieces at midnight. The row then goes to the output, and only rows written in full add to the
 * shared day totals, so the closing has to come after the run. CheckIdlePeriod must succeed first,
 * because its day starts drive both the column heads and the cutting.
 */
#include "reports/app/IdleReport.h"

#include <algorithm>
#include <cmath>

#include "console/config/ExcelCom.h"
#include "console/config/ReportData.h"
#include "platform/text/Format.h"
#include "reports/app/ReportFrame.h"
#include "reports/app/ReportTexts.h"
#include "reports/app/TavrinRules.h"

namespace vexo::tavrin {
namespace {

constexpr std::uint32_t kStrMin = 33424, kStrHour = 33425, kStrHourMin = 33426;
constexpr std::uint32_t kStrStartAfterEnd = 33510, kStrTooLong = 33375;
constexpr std::uint32_t kStrTitle = 33377, kStrShowTime = 33378, kStrShowCount = 33379;
constexpr std::uint32_t kStrExcluded[] = {33381, 33382, 33383};
constexpr std::uint32_t kStrAllLifts = 33384, kStrLeast = 33385, kStrShortest = 33386;
constexpr std::uint32_t kStrTotal = 33389, kStrGrandTotal = 33390;
constexpr std::uint32_t kStrNumber = 33387, kStrAddress = 33388;
constexpr std::uint32_t kStrFilterHeads[] = {33418, 33419, 33515};
constexpr std::uint32_t kStrReportTitle = 33514;
// Times 86400 this is about 86399 seconds, one second short of the next midnight.
constexpr double kInclusiveDay = 0.99998843;
// The event list runs on past the period, until 08:59:59 of the next day.
constexpr double kListPastEnd = 0.375;
constexpr std::int32_t kFlagOperator = 1, kFlagFault = 16;

std::wstring ShownText(bool showMinutes) { return ResText(showMinutes ? kStrShowTime : kStrShowCount); }

// A least of 0 gets its own wording because every lift then passes the test in IdleAnalysis::Lift,
// even one without idles.
std::wstring LeastText(std::int32_t least) {
  return least == 0 ? ResText(kStrAllLifts) : Format(ResText(kStrLeast), least);
}

// The day's column head: "%d.%m.%y".
std::wstring ShortDayText(const OleDate& day) {
  const auto p = day.ToParts();
  return p ? Format(L"%02d.%02d.%02d", p->day, p->month, p->year % 100) : std::wstring();
}

// Writes one header line, "&", the number, ";" and the text. With `outside` set the text goes
// through PutValue, as for the park name, the filters and the fault texts; the report's own
// strings go through PutText.
void Field(CReportData& file, int number, const std::wstring& value, bool outside = false) {
  file.PutText(L"&").PutNum(number).PutText(L";");
  if (outside) {
    file.PutValue(value);
  } else {
    file.PutText(value);
  }
  file.PutText(L"\r\n");
}

void Cell(CReportData& file, int number, const std::wstring& value) {
  file.PutText(L"$").PutNum(number).PutText(L";").PutText(value).PutText(L"\r\n");
}

std::int32_t Shown(bool showMinutes, std::int32_t minutes, std::int32_t count) {
  return showMinutes ? minutes : count;
}

}  // namespace

std::int32_t WholeMinutes(double days) {
  return days > 0.0 ? DurationMinutes(days) : 0;
}

// For 125 minutes h is 2 and r is 5, so both parts are shown; 120 gives hours alone, and 45 or 0
// gives minutes alone.
std::wstring FormatIdleValue(std::int32_t minutes, std::int32_t count, bool showMinutes) {
  if (!showMinutes) return Format(L"%d", count);
  const std::int32_t h = minutes / 60, r = minutes % 60;
  if (h == 0) return Format(ResText(kStrMin), r);
  if (r == 0) return Format(ResText(kStrHour), h);
  return Format(ResText(kStrHourMin), h, r);
}

std::wstring IdleTemplate(int days) {
  if (days <= 10) return L"IdleLift";
  if (days <= 21) return L"IdleLift2";
  return L"IdleLift3";
}

std::wstring IdleTitle(bool incomplete) { return MarkIncomplete(ResText(kStrReportTitle), incomplete); }

IdleOptions& TheIdleOptions(const OleDate& today) {
  // The initializer runs once, at the first call. Later calls get the same object with whatever
  // was changed in it, and their `today` has no effect.
  static IdleOptions options = [&] {
    IdleOptions o;
    o.start = o.end = CutPeriod(today, today).start;
    return o;
  }();
  return options;
}

OleDate IdlePeriod::InclusiveEnd() const { return OleDate(end.Value() + kInclusiveDay); }

std::uint32_t CheckIdlePeriod(const OleDate& start, const OleDate& end, IdlePeriod& period) {
  // Compared before the times of day are cut off, so 15:00 to 10:00 of the same day is refused as
  // well. A refused period leaves `period` untouched.
  if (start.Value() > end.Value()) return kStrStartAfterEnd;
  const Period cut = CutPeriod(start, end);
  const OleDate s = cut.start, e = cut.end;
  // Both end days count: from the 1st to the 3rd the difference is 2 and the period has 3 days.
  // The limit of 31 also keeps day indexes within the 32-element arrays and the bits of
  // excludedDays.
  const int days = static_cast<int>(std::lround(e.Value() - s.Value())) + 1;
  if (days > kIdleMaxDays) return kStrTooLong;
  period.start = s;
  period.end = e;
  period.days = days;
  period.dayStarts.clear();
  // One start more than there are days, so that day k can be taken as running from start k to
  // start k + 1, the last day too.
  for (int k = 0; k <= days; ++k) period.dayStarts.push_back(OleDate(s.Value() + k));
  return 0;
}

void WriteIdleDocument(CReportData& file, const IdlePeriod& period, const IdleHeader& header) {
  Field(file, 1, DayText(period.start));
  Field(file, 2, DayText(period.end));
  Field(file, 3, header.parkName, true);
  Field(file, 4, ShownText(header.showMinutes));
  const bool excluded[] = {header.excludeKey, header.excludeCall, header.excludeStop};
  // Field 10 is written three times whatever was chosen, with an empty text for an exclusion that
  // is off. Field 11, by contrast, appears only with a limit above 0.
  for (int i = 0; i < 3; ++i) Field(file, 10, excluded[i] ? ResText(kStrExcluded[i]) : std::wstring());
  const std::wstring* filters[] = {&header.owner, &header.mehan, &header.foreman};
  for (int i = 0; i < 3; ++i) Field(file, 20 + i, FilterText(*filters[i]), true);
  Field(file, 13, LeastText(header.least));
  if (header.shortest > 0) Field(file, 11, Format(ResText(kStrShortest), header.shortest));
  for (const auto& text : header.faultTexts) Field(file, 12, text, true);
  for (int k = 0; k < period.days; ++k) Field(file, 103 + k, ShortDayText(period.dayStarts[k]));
  // The total's column follows the last day: with 10 days the days take 103 to 112 and the total
  // 113.
  Field(file, 103 + period.days, ResText(kStrTotal));
}

// Once a call fails, `ok` keeps the later cells from being written, but `row` is set all the same,
// so the caller has to look at the result before using it.
bool WriteIdleSheetHead(ExcelCom& book, const IdlePeriod& period, const IdleHeader& header, int& row) {
  bool ok = book.SetColumnWidth(2, 30);
  int r = 1;
  ok = ok && book.SetCellText(r, 1, ResText(kStrTitle) + L" (" + ShownText(header.showMinutes) + L")");
  r += 2;
  ok = ok && PutSheetPeriod(book, r, period.start, period.end);
  ++r;
  const std::wstring* filters[] = {&header.owner, &header.mehan, &header.foreman};
  for (int i = 0; i < 3 && ok; ++i, ++r)
    ok = book.SetCellText(r, 1, ResText(kStrFilterHeads[i])) && book.SetCellText(r, 2, FilterText(*filters[i]));
  const bool excluded[] = {header.excludeKey, header.excludeCall, header.excludeStop};
  // Only the chosen exclusions take a row here, so the rows below move up when some are off.
  for (int i = 0; i < 3 && ok; ++i)
    if (excluded[i]) ok = book.SetCellText(r++, 1, ResText(kStrExcluded[i]));
  ok = ok && book.SetCellText(r++, 1, LeastText(header.least));
  if (header.shortest > 0) ok = ok && book.SetCellText(r++, 1, Format(ResText(kStrShortest), header.shortest));
  for (const auto& text : header.faultTexts) ok = ok && book.SetCellText(r++, 1, text);
  ++r;
  ok = ok && book.SetCellText(r, 1, ResText(kStrNumber)) && book.SetCellText(r, 2, ResText(kStrAddress));
  for (int k = 0; k < period.days && ok; ++k)
    ok = book.SetColumnWidth(k + 3, 10) && book.SetCellText(r, k + 3, ShortDayText(period.dayStarts[k]));
  ok = ok && book.SetColumnWidth(period.days + 3, 10) && book.SetCellText(r, period.days + 3, ResText(kStrTotal));
  // Leaves one empty row under the column heads: with the heads in row 9 the first lift goes to
  // row 11.
  row = r + 2;
  return ok;
}

// Uses the numbers 103 and up again, so each total belongs to the day head of the same number.
// Both sums are kept and FormatIdleValue picks the one to show.
void WriteIdleClosing(CReportData& file, const IdleTotals& totals, int days, bool showMinutes) {
  file.PutText(L">\r\n");
  std::int32_t minutes = 0, counts = 0;
  for (int i = 0; i < days; ++i) {
    Cell(file, 103 + i, FormatIdleValue(totals.minutes[i], totals.counts[i], showMinutes));
    minutes += totals.minutes[i];
    counts += totals.counts[i];
  }
  Cell(file, 103 + days, FormatIdleValue(minutes, counts, showMinutes));
  file.PutText(L"@\r\n");
}

// The sheet gets bare numbers where the data file gets formatted text: 125 minutes stand as 125.
// The sum covers only the chosen figure.
bool WriteIdleSheetTotals(ExcelCom& book, int row, const IdleTotals& totals, int days, bool showMinutes) {
  bool ok = book.SetCellText(row, 2, ResText(kStrGrandTotal));
  std::int32_t sum = 0;
  for (int i = 0; i < days && ok; ++i) {
    const std::int32_t v = Shown(showMinutes, totals.minutes[i], totals.counts[i]);
    ok = book.SetCell(row, i + 3, v);
    sum += v;
  }
  return ok && book.SetCell(row, days + 3, sum);
}

bool IdleFileOutput::Row(const IdleRow& row, int days, bool showMinutes) {
  if (row.full) {
    for (int i = 0; i < days; ++i) {
      // Bit i stands for day i, so a mask of 5 marks the first and third days. This is tested
      // before the count because the scan also counts idles on excluded days.
      if (row.excludedDays >> i & 1u) {
        Cell(m_file, i + 3, L"XXX");
      } else if (row.counts[i] > 0) {
        Cell(m_file, i + 3, FormatIdleValue(row.minutes[i], row.counts[i], showMinutes));
      } else {
        Cell(m_file, i + 3, L".");
      }
    }
    Cell(m_file, days + 3, FormatIdleValue(row.sumMinutes, row.sumCount, showMinutes));
  }
  // Ends the record for full and short rows alike; a short row consists of this line alone.
  m_file.PutText(L"$1;").PutNum(row.number).PutText(L"$2;").PutValue(row.address).PutText(L"@\r\n");
  return true;
}

bool IdleSheetOutput::Row(const IdleRow& row, int days, bool showMinutes) {
  // m_row refers to the caller's counter, which moves on even after a failed write and ends up at
  // the row below the last lift. Days without an idle keep an empty cell here, not a dot.
  const int r = m_row;
  bool ok = m_book.SetCell(r, 1, row.number) && m_book.SetCellText(r, 2, row.address);
  if (row.full) {
    for (int i = 0; i < days && ok; ++i) {
      if (row.excludedDays >> i & 1u) {
        ok = m_book.SetCellText(r, i + 3, L"XXX");
      } else if (row.counts[i] > 0) {
        ok = m_book.SetCell(r, i + 3, Shown(showMinutes, row.minutes[i], row.counts[i]));
      }
    }
    ok = ok && m_book.SetCell(r, days + 3, Shown(showMinutes, row.sumMinutes, row.sumCount));
  }
  ++m_row;
  return ok;
}

namespace {

// One lift's scan: the pieces of its idle periods by day.
class LiftScan {
 public:
  LiftScan(const IdleSettings& s, IIdleEvents& events, const std::atomic<std::uint8_t>& abort, const IdleHooks& hooks,
           std::int32_t lift)
      : m_s(s), m_events(events), m_abort(abort), m_hooks(hooks), m_lift(lift) {}

  // False when the abort flag stopped it.
  bool Run() {
    const OleDate periodStart = m_s.period.start, periodEnd = m_s.period.InclusiveEnd();
    const OleDate found = m_events.StartState(m_lift, periodStart);
    // Starting at an earlier fault event lets the scan see an idle that was already running when
    // the period began. An invalid date or 1 January 1900 means there was none.
    const OleDate scanStart =
        found.IsValid() && found != OleDate::FromParts(1900, 1, 1) && found.Value() < periodStart.Value()
            ? found
            : periodStart;
    // A lift whose list does not open counts as scanned, with all days at zero. The list runs past
    // the period so that the end of an idle still open at the last midnight can be found.
    if (!m_events.Open(m_lift, scanStart, OleDate(periodEnd.Value() + kListPastEnd))) return true;
    IdleEvent e;
    for (;;) {
      // The begin scan.
      if (!NextRow(e)) return true;
      if (m_abort.load()) return false;
      if (e.time.Value() > periodEnd.Value()) return true;
      // The range test must come first: an event that is no fault-bit event carries 43, one past
      // the end of `faults`.
      if (e.fault >= kIdleFaultBits || !m_s.faults[e.fault] || e.sign != 0 || !(e.flags & kFlagFault)) continue;
      // The part before the period is dropped, so an idle running since the day before counts from
      // the first midnight.
      const double begin = std::max(e.time.Value(), periodStart.Value());
      const std::uint32_t fault = e.fault;
      Log([&] { return Format(L"BegBit=%d ", static_cast<int>(fault)) + StampText(OleDate(begin)); });
      // The end scan.
      for (;;) {
        // The rows ran out with the idle still open, so it is counted up to the inclusive end of
        // the period.
        if (!NextRow(e)) {
          Cut(begin, periodEnd.Value(), true);
          return true;
        }
        if (m_abort.load()) return false;
        if (!(e.flags & kFlagFault)) continue;
        // A begin of bit 42 ends the idle whichever fault opened it. Begins of other faults are
        // passed over meanwhile, so overlapping faults are not counted twice.
        const bool ends = (e.sign == 2 && e.fault == fault) || (e.sign == 0 && e.fault == kNoLinkBit);
        if (!ends) continue;
        // If the same fault has another event within a minute after this end, the idle goes on: a
        // gap from 10:00:00 to 10:00:40 does not split it.
        if (m_events.Pulse(e.key, OleDate(e.time.Value() + kMinute), m_lift, fault)) continue;
        Log([&] { return Format(L"EndBit=%d ", static_cast<int>(fault)) + StampText(e.time); });
        Cut(begin, e.time.Value(), false);
        break;
      }
    }
  }

  std::array<std::int32_t, 32> counts{}, minutes{};

 private:
  // The next row in time order; rows without a date or before the last one are outside data
  // and are passed over.
  bool NextRow(IdleEvent& e) {
    while (m_events.Next(e)) {
      if (!e.time.IsValid() || (m_haveLast && e.time.Value() < m_last)) {
        Log([&] {
          return Format(L"Skipped row %lld of lift %d: ", static_cast<long long>(e.key), m_lift) +
                 (e.time.IsValid() ? L"out of time order" : L"no date");
        });
        // Returns with a row that was to be skipped, so the caller must test the flag before using
        // the event, as both loops in Run do. Without this a long stretch of skipped rows could
        // not be stopped.
        if (m_abort.load()) return true;
        continue;
      }
      m_last = e.time.Value();
      m_haveLast = true;
      return true;
    }
    return false;
  }

  // Splits one idle over the days it touches and counts it once in each. From 22:30 to 01:15 gives
  // 90 minutes on the first day and 75 on the second; with `shortest` at 80 only the first piece
  // counts, since the limit applies to each piece.
  void Cut(double b, double e, bool listEnded) {
    const auto& starts = m_s.period.dayStarts;
    for (int i = 0; i < m_s.period.days; ++i) {
      const double di = starts[i].Value(), dn = starts[i + 1].Value();
      if (e < di || b >= dn) continue;
      const double from = std::max(b, di), to = std::min(e, dn);
      const std::int32_t m = WholeMinutes(to - from);
      if (m < m_s.shortest) continue;
      ++counts[i];
      minutes[i] += m;
      Log([&] {
        return Format(listEnded ? L" i=%d Len=%d Count=%d " : L"i=%d Len=%d Count=%d ", i, m, counts[i]) +
               StampText(OleDate(from)) + L"-" + StampText(OleDate(to));
      });
    }
  }

  // The line is made only while the detail log is on: a run makes a few lines a candidate end.
  template <class Text>
  void Log(Text text) const {
    if (m_hooks.log) m_hooks.log(text());
  }

  const IdleSettings& m_s;
  IIdleEvents& m_events;
  const std::atomic<std::uint8_t>& m_abort;
  const IdleHooks& m_hooks;
  std::int32_t m_lift;
  double m_last = 0.0;
  bool m_haveLast = false;
};

}  // namespace

// The settings, events, output and totals are held by reference and must outlive the analysis. The
// hooks are copied, because the default argument is a temporary.
IdleAnalysis::IdleAnalysis(const IdleSettings& settings, IIdleEvents& events, IIdleOutput& output,
                           IdleTotals& totals, const IdleHooks& hooks)
    : m_s(settings), m_events(events), m_output(output), m_totals(totals), m_hooks(hooks) {}

IdleEnd IdleAnalysis::Lift(const IdleLift& lift, const std::atomic<std::uint8_t>& abort) {
  const int days = m_s.period.days;
  LiftScan scan(m_s, m_events, abort, m_hooks, lift.idDB);
  if (!scan.Run()) return IdleEnd::Aborted;
  IdleRow row;
  row.address = lift.address;
  row.excludedDays = lift.excludedDays;
  row.counts = scan.counts;
  row.minutes = scan.minutes;
  for (int i = 0; i < days; ++i) {
    // Excluded days do not help a lift reach `least`: counts of 2, 0 and 1 with the third day
    // excluded sum to 2.
    if (lift.excludedDays >> i & 1u) continue;
    row.sumCount += scan.counts[i];
    row.sumMinutes += scan.minutes[i];
  }
  row.full = row.sumCount >= m_s.least;
  if (!row.full && !m_s.listWithout) return IdleEnd::Done;
  // Numbers go only to lifts that get a row, so the list has no gaps.
  row.number = ++m_number;
  if (!m_output.Row(row, days, m_s.showMinutes)) return IdleEnd::OutputFailed;
  // Short rows show no figures and stay out of the totals, which therefore match the columns above
  // them.
  if (!row.full) return IdleEnd::Done;
  for (int i = 0; i < days; ++i) {
    if ((lift.excludedDays >> i & 1u) || scan.counts[i] <= 0) continue;
    m_totals.minutes[i] += scan.minutes[i];
    m_totals.counts[i] += scan.counts[i];
  }
  return IdleEnd::Done;
}

IdleResult RunIdle(const std::vector<IdleLift>& lifts, const IdleSettings& settings, IIdleEvents& events,
                   IIdleOutput& output, IdleTotals& totals, const std::atomic<std::uint8_t>& abort,
                   const IdleHooks& hooks) {
  IdleResult result;
  IdleAnalysis analysis(settings, events, output, totals, hooks);
  int begun = 0;
  try {
    for (const IdleLift& lift : lifts) {
      if (abort.load()) {
        result.end = IdleEnd::Aborted;
        break;
      }
      if (hooks.progress) hooks.progress(begun);
      ++begun;
      result.end = analysis.Lift(lift, abort);
      if (result.end != IdleEnd::Done) break;
    }
  } catch (const ReportFailure& e) {
    // `end` still holds Done from the lift before, so a caller must check `failure` as well. Rows
    // already written stay in the output.
    result.failure = e.Text();
  }
  return result;
}

}  // namespace vexo::tavrin
