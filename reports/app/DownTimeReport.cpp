/*
 * Finds the stretches in which a lift's two main-drive counters stay unchanged and reports the
 * parts that fall within a daily window. Run walks the lifts, Lift gathers records into runs, and
 * ComputeDownTime cuts a run by day and hands the pieces to a file or sheet output behind one
 * interface. A lift's total is written only when a later lift's first piece arrives. Close must
 * therefore follow Run, or the last lift's total and the grand total are missing.
 */
#include "reports/app/DownTimeReport.h"

#include <algorithm>
#include <cmath>

#include "console/config/ExcelCom.h"
#include "console/config/ReportData.h"
#include "platform/text/Format.h"
#include "reports/app/IdleReport.h"
#include "reports/app/ReportFrame.h"
#include "reports/app/ReportTexts.h"
#include "reports/app/TavrinRules.h"

namespace vexo::tavrin {
namespace {

constexpr std::uint32_t kStrTitle = 33535;
constexpr std::uint32_t kStrNumber = 33387, kStrAddress = 33388;
constexpr std::uint32_t kStrFilterHeads[] = {33418, 33419, 33515};
constexpr std::uint32_t kStrColumns[] = {33432, 33433, 33434};

// `outside` marks the filter texts, which go through PutValue; dates and numbers formed here go in
// as plain text.
void Field(CReportData& file, int number, const std::wstring& value, bool outside) {
  file.PutText(L"&").PutNum(number).PutText(L";");
  if (outside) {
    file.PutValue(value);
  } else {
    file.PutText(value);
  }
  file.PutText(L"\r\n");
}

std::int32_t Length(const OleDate& from, const OleDate& to) { return DurationMinutes(to.Value() - from.Value()); }

}  // namespace

std::wstring FormatDownTime(std::int32_t minutes) { return DurationText(minutes); }

std::wstring DownTimeTitle(bool incomplete) { return MarkIncomplete(ResText(kStrTitle), incomplete); }

// The order matters: the bounds are settled first, as the shortest downtime is limited by their
// distance. Start 23, end 5, shortest 24 becomes end 24 and then shortest 1.
DownHours NormaliseHours(DownHours h) {
  h.start = std::clamp(h.start, 0, 23);
  h.end = std::clamp(h.end, 1, 24);
  if (h.start >= h.end) h.end = h.start + 1;
  h.shortest = std::min(h.shortest, h.end - h.start);
  if (h.shortest <= 0) h.shortest = 1;
  return h;
}

// `now` counts only in the first call, which builds the static object; later calls return the same
// object with whatever was changed in it.
DownTimeOptions& TheDownTimeOptions(const OleDate& now) {
  static DownTimeOptions options = [&] {
    DownTimeOptions o;
    o.start = o.end = now;
    return o;
  }();
  return options;
}

DownPeriod MakeDownPeriod(const OleDate& start, const OleDate& end, const OleDate& now) {
  const Period cut = CutPeriod(start, end);
  DownPeriod p{cut.start, cut.InclusiveEnd()};
  if (p.end.Value() > now.Value()) p.end = now;
  return p;
}

void WriteDownDocument(CReportData& file, const OleDate& start, const OleDate& end, const DownHeader& header) {
  Field(file, 1, DayText(start), false);
  Field(file, 2, DayText(end), false);
  Field(file, 10, FilterText(header.owner), true);
  Field(file, 11, FilterText(header.mehan), true);
  Field(file, 12, FilterText(header.foreman), true);
  Field(file, 13, std::to_wstring(header.hours.start), false);
  Field(file, 14, std::to_wstring(header.hours.end), false);
  Field(file, 15, std::to_wstring(header.hours.shortest), false);
}

// The period goes in row 3, the hours in 4, the filters in 5 to 7 and the column heads in 10, so
// `row` comes out as 12. After a failed call the rest are skipped and `row` may be smaller, so it
// is usable only when the result is true.
bool WriteDownSheetHead(ExcelCom& book, const OleDate& start, const OleDate& end, const DownHeader& header,
                        int& row) {
  bool ok = book.SetColumnWidth(2, 30) && book.SetColumnWidth(3, 15) && book.SetColumnWidth(4, 15);
  int r = 3;
  ok = ok && PutSheetPeriod(book, r++, start, end);
  ok = ok && book.SetCell(r, 2, header.hours.start) && book.SetCell(r, 3, header.hours.end) &&
       book.SetCell(r, 4, header.hours.shortest);
  ++r;
  const std::wstring* filters[] = {&header.owner, &header.mehan, &header.foreman};
  for (int i = 0; i < 3 && ok; ++i, ++r)
    ok = book.SetCellText(r, 1, ResText(kStrFilterHeads[i])) && book.SetCellText(r, 2, FilterText(*filters[i]));
  r += 2;
  ok = ok && book.SetCellText(r, 1, ResText(kStrNumber)) && book.SetCellText(r, 2, ResText(kStrAddress));
  for (int i = 0; i < 3 && ok; ++i) ok = book.SetCellText(r, i + 3, ResText(kStrColumns[i]));
  row = r + 2;
  return ok;
}

bool DownFileOutput::LiftTotal(std::int32_t minutes) {
  m_file.PutText(L">\r\n$50;").PutText(FormatDownTime(minutes)).PutText(L"@\r\n");
  return true;
}

bool DownFileOutput::Piece(const OleDate& from, const OleDate& to, std::int32_t minutes, std::int32_t number,
                           const std::wstring* address) {
  // Without an address the number is left out too, so a lift's later pieces show only their times
  // and length.
  if (address) m_file.PutText(L"$1;").PutNum(number).PutText(L"$2;").PutValue(*address);
  m_file.PutText(L"$3;").PutText(MinuteText(from)).PutText(L"$4;").PutText(MinuteText(to));
  m_file.PutText(L"$5;").PutText(FormatDownTime(minutes)).PutText(L"@\r\n");
  return true;
}

// m_row refers to the caller's variable, so the caller's row moves on with each line. The sheet
// gets bare minutes where the file gets a worded duration.
bool DownSheetOutput::LiftTotal(std::int32_t minutes) { return m_book.SetCell(m_row++, 5, minutes); }

bool DownSheetOutput::Piece(const OleDate& from, const OleDate& to, std::int32_t minutes, std::int32_t number,
                            const std::wstring* address) {
  bool ok = true;
  if (address) ok = m_book.SetCell(m_row, 1, number) && m_book.SetCellText(m_row, 2, *address);
  ok = ok && m_book.SetCellText(m_row, 3, MinuteText(from)) && m_book.SetCellText(m_row, 4, MinuteText(to)) &&
       m_book.SetCell(m_row, 5, minutes);
  ++m_row;
  return ok;
}

// With a window of 8 to 20 and a shortest downtime of 2 hours, a run from 17:00 to 11:00 the next
// day gives two pieces of 180 minutes, 17:00 to 20:00 and 8:00 to 11:00. With a shortest of 4
// hours it gives none, although the run lasts 18: the limit applies to each day's piece.
bool DownTimeRun::ComputeDownTime(const DownLift& lift, const OleDate& from, const OleDate& to) {
  const std::int32_t length = Length(from, to);
  Log(Format(L"IntervalDown=%d BegDown ", length) + StampText(from) + L" EndDown " + StampText(to));
  const std::int32_t shortest = m_hours.shortest * 60;
  // A run below the limit cannot contain a piece that reaches it, so the walk over the days is
  // spared.
  if (length < shortest) return true;
  const double b = from.Value(), e = to.Value();
  // The period starts at midnight, so each step lands on a midnight and the window's hours can be
  // added as fractions of a day.
  for (double d = m_period.start.Value(); d <= m_period.end.Value(); d += 1.0) {
    const double w1 = d + m_hours.start / 24.0, w2 = d + m_hours.end / 24.0;
    if (w2 <= b || w1 >= e) continue;
    const OleDate pieceFrom(std::max(w1, b)), pieceTo(std::min(w2, e));
    const std::int32_t m = Length(pieceFrom, pieceTo);
    Log(L"BegDayDown " + StampText(pieceFrom) + L" EndDayDown " + StampText(pieceTo));
    if (m < shortest) continue;
    const std::wstring* address = nullptr;
    // The head waits for the first piece that is really written, so a lift without pieces gets no
    // number. Until then m_liftMinutes still holds the total of the last lift that had pieces, and
    // it must go out before this lift's line.
    if (m_liftHead) {
      m_liftHead = false;
      if (m_liftMinutes >= 1) {
        m_grand += m_liftMinutes;
        if (!m_output.LiftTotal(m_liftMinutes)) return false;
        m_liftMinutes = 0;
      }
      ++m_number;
      address = &lift.address;
    }
    if (!m_output.Piece(pieceFrom, pieceTo, m, m_number, address)) return false;
    m_liftMinutes += m;
  }
  return true;
}

DownEnd DownTimeRun::Lift(const DownLift& lift, IDriveRecords& records, const std::atomic<std::uint8_t>& abort) {
  Log(lift.address);
  const OleDate found = records.StartState(lift.idDB, m_period.start);
  // 1 January 1900 is taken as no earlier record, like an invalid date. A found record moves the
  // scan back before the period, so that a run already under way at its start is seen.
  const OleDate scanStart = found.IsValid() && found != OleDate::FromParts(1900, 1, 1) ? found : m_period.start;
  const bool opened = records.Open(lift.idDB, scanStart, m_period.end);
  // The abort is looked at before the result of Open, so a stop during opening is not taken for a
  // finished lift. A lift that could not be opened is passed over.
  if (abort.load()) return DownEnd::Aborted;
  if (!opened) return DownEnd::Done;
  DriveRecord r, run;
  bool started = false;
  OleDate runStart, runEnd;
  while (records.Next(r)) {
    if (abort.load()) return DownEnd::Aborted;
    // Outside data: a record without a date or before the last one is passed over.
    if (!r.time.IsValid() || (started && r.time.Value() < runEnd.Value())) {
      Log(Format(L"Skipped record of lift %d: ", lift.idDB) + (r.time.IsValid() ? L"out of time order" : L"no date"));
      continue;
    }
    if (!started) {
      started = true;
      m_liftHead = true;
      runStart = runEnd = r.time;
      run = r;
      Log(Format(L"PrevTotDriv=%d PrevJobDriv=%d BegDownStat ", r.numOnMain, r.timOnMain) + StampText(r.time));
      continue;
    }
    Log(Format(L"dbStat.m_NumOnMain=%d dbStat.m_TimOnMain=%d dbStat.m_DataRec ", r.numOnMain, r.timOnMain) +
        StampText(r.time));
    // A run ends at its last unchanged record, not at the one that differs. Equal counters at
    // 10:00 and 11:00 and new ones at 12:00 give a run from 10:00 to 11:00, and the next begins at
    // 12:00.
    if (r.numOnMain == run.numOnMain && r.timOnMain == run.timOnMain) {
      runEnd = r.time;
      continue;
    }
    if (!ComputeDownTime(lift, runStart, runEnd)) return DownEnd::OutputFailed;
    runStart = runEnd = r.time;
    run = r;
  }
  // No differing record follows the last run, so it is handed on here.
  if (started && !ComputeDownTime(lift, runStart, runEnd)) return DownEnd::OutputFailed;
  return DownEnd::Done;
}

DownEnd DownTimeRun::Run(const std::vector<DownLift>& lifts, IDriveRecords& records, const std::atomic<std::uint8_t>& abort) {
  int begun = 0;
  try {
    for (const DownLift& lift : lifts) {
      if (abort.load()) return DownEnd::Aborted;
      if (m_hooks.progress) m_hooks.progress(++begun);
      if (const DownEnd end = Lift(lift, records, abort); end != DownEnd::Done) return end;
    }
  } catch (const ReportFailure& e) {
    // The result is Done after a database failure too; the caller has to look at Failure() to tell
    // the two apart. The totals so far are kept for Close.
    m_failure = e.Text();
  }
  return DownEnd::Done;
}

bool DownTimeRun::Close() {
  // Minutes are left over exactly when some piece was written, since a total is cleared only just
  // before the next lift's first piece. Clearing it here makes a second call write nothing.
  if (m_liftMinutes > 0) {
    m_grand += m_liftMinutes;
    if (!m_output.LiftTotal(m_liftMinutes) || !m_output.GrandTotal(m_grand)) return false;
    m_liftMinutes = 0;
  }
  return true;
}

}  // namespace vexo::tavrin
