/*
 * Builds the drive statistics report of the lifts for a period, as a tagged data file or as a
 * spreadsheet. RunReport takes each lift that passes the filters, reads its cumulative counters
 * through IReadings and turns neighbouring readings into increments. It drives an IOutput in a
 * fixed order: Head, then Measured for each row, then Total. Both outputs rely on that order,
 * because Head leaves its line open for the first row or the total to continue.
 */
#include "console/config/StatLiftReport.h"

#include <algorithm>
#include <cmath>

#include "common/link/errors/ErrorXML.h"
#include "console/config/ExcelCom.h"
#include "console/config/ReportData.h"
#include "console/model/Root.h"
#include "platform/text/Format.h"

namespace vexo::statlift {
namespace {

constexpr std::uint32_t kStrSec = 33443, kStrMinSec = 33444, kStrHourMinSec = 33445;
constexpr std::uint32_t kStrMin = 33446, kStrHourMin = 33447;
constexpr std::uint32_t kStrTitle = 33448, kStrPeriod = 33380, kStrTotal = 33455;
constexpr std::uint32_t kColumnHeads[] = {33387, 33388, 33449, 33450, 33451, 33452, 33453, 33454};
// Half a second in days. It is added to the end of the period so that a reading on the last second
// is not lost to rounding of the fractional day.
constexpr double kHalfSecond = 0.5 / 86400.0;

std::wstring Stamp(const OleDate& t, bool seconds) {
  const auto p = t.ToParts();
  if (!p) return {};
  return seconds ? Format(L"%02d.%02d.%04d %02d:%02d:%02d", p->day, p->month, p->year, p->hour, p->minute, p->second)
                 : Format(L"%02d.%02d.%04d %02d:%02d", p->day, p->month, p->year, p->hour, p->minute);
}

std::int32_t Signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

// Picks the shortest form that holds the value: 3725 gives 1, 2 and 5 for the hour form, 125 gives
// 2 and 5, 45 gives just the seconds.
std::wstring FormatDurationSec(std::uint32_t seconds) {
  const int h = static_cast<int>(seconds / 3600), m = static_cast<int>(seconds / 60 % 60),
            s = static_cast<int>(seconds % 60);
  if (h) return Format(StrFromRes(kStrHourMinSec), h, m, s);
  if (m) return Format(StrFromRes(kStrMinSec), m, s);
  return Format(StrFromRes(kStrSec), s);
}

std::wstring FormatDurationMin(std::uint32_t minutes) {
  const int h = static_cast<int>(minutes / 60), m = static_cast<int>(minutes % 60);
  if (h) return Format(StrFromRes(kStrHourMin), h, m);
  return Format(StrFromRes(kStrMin), m);
}

// Whole minutes, moving up from the 55th second: 54 gives 0, 55 gives 1, 115 gives 2.
std::uint32_t Minutes(std::uint32_t seconds) { return (seconds + 5) / 60; }

std::vector<CLift*> ParkLifts(CRootB& root) {
  std::vector<CLift*> lifts;
  for (CNodeB* node : root.LiftIndex)
    if (auto* lift = dynamic_cast<CLift*>(node)) lifts.push_back(lift);
  return lifts;
}

LiftEntry EntryOf(const CLift& lift) {
  return {lift.IdDB, lift.GetAddress(), lift.Owner.Wide(), lift.Refs().Mehan.Wide()};
}

// Collects the distinct non-empty owners or Mehan texts in sorted order. The empty entry goes in
// front after the sort and stands for no filter, which is how RunReport reads an empty setting.
std::vector<std::wstring> FilterEntries(const std::vector<CLift*>& lifts, bool electrician) {
  std::vector<std::wstring> texts;
  for (const CLift* lift : lifts) {
    std::wstring t = electrician ? lift->Refs().Mehan.Wide() : lift->Owner.Wide();
    if (!t.empty() && std::find(texts.begin(), texts.end(), t) == texts.end()) texts.push_back(std::move(t));
  }
  std::sort(texts.begin(), texts.end());
  texts.insert(texts.begin(), std::wstring());
  return texts;
}

bool RootReadings::Open(std::int32_t idDB, const OleDate& from, const OleDate& to, std::uint32_t& count) {
  m_lift = idDB;
  return m_root.StateOpenStatist(count, idDB, from, to);
}

bool RootReadings::Read(std::uint32_t index, Reading& reading) {
  // GetStatDriv gets a local copy of the id, so whatever it does with that argument, m_lift stays
  // as Open set it. Open must therefore come before Read.
  std::int32_t lift = m_lift;
  std::uint32_t code = 0;
  return m_root.GetStatDriv(index, lift, code, reading.time, reading.counters);
}

void DataFileOutput::WriteDocument(const OleDate& from, const OleDate& to, const std::wstring& parkName) {
  m_file.PutText(L"&1;").PutText(Stamp(from, true)).PutText(L"\r\n");
  m_file.PutText(L"&2;").PutText(Stamp(to, true)).PutText(L"\r\n");
  m_file.PutText(L"&3;").PutValue(parkName).PutText(L"\r\n");
}

// Writes no line end: the first measured row, or Total when there are none, continues this line.
void DataFileOutput::Head(std::int32_t number, const std::wstring& address) {
  m_file.PutText(L"$1;").PutNum(number).PutText(L"$2;").PutValue(address);
}

void DataFileOutput::PutCounts(const std::array<const wchar_t*, 5>& tags, std::uint32_t seconds,
                               const std::array<std::uint32_t, 4>& counts) {
  m_file.PutText(tags[0]).PutText(FormatDurationMin(Minutes(seconds)));
  m_file.PutText(tags[1]).PutNum(Signed(counts[0]));
  m_file.PutText(tags[2]).PutText(FormatDurationSec(counts[1]));
  m_file.PutText(tags[3]).PutNum(Signed(counts[2]));
  m_file.PutText(tags[4]).PutText(FormatDurationSec(counts[3]));
  m_file.PutText(L"@\r\n");
}

void DataFileOutput::Measured(const Row& row) {
  m_file.PutText(L"$7;").PutText(Stamp(row.time, false));
  PutCounts({L"$8;", L"$3;", L"$4;", L"$5;", L"$6;"}, row.seconds, row.increments);
}

void DataFileOutput::Total(const Totals& totals, bool rows) {
  // Without rows the line begun by Head is still open, so it is closed here; otherwise the last
  // PutCounts has already done that.
  if (!rows) m_file.PutText(L"@\r\n");
  m_file.PutText(L">\r\n");
  PutCounts({L"$18;", L"$13;", L"$14;", L"$15;", L"$16;"}, totals.seconds, totals.sums);
}

void SheetOutput::WriteHead(const OleDate& from, const OleDate& to) {
  m_book.SetColumnWidth(2, 30);
  m_book.SetColumnWidth(3, 15);
  m_book.SetCellText(1, 1, StrFromRes(kStrTitle));
  m_book.SetCellText(3, 1, StrFromRes(kStrPeriod));
  m_book.SetCellVariant(3, 2, Stamp(from, true));
  m_book.SetCellVariant(3, 3, Stamp(to, true));
  for (int c = 1; c <= 8; ++c) m_book.SetCellText(5, c, StrFromRes(kColumnHeads[c - 1]));
  // Head and PutCounts write at m_row, so WriteHead has to run before the first lift. Row 5 holds
  // the column heads and the lifts start at row 7.
  m_row = 7;
}

// Does not advance m_row, so the first measured row shares the line with the number and address.
// PutCounts moves on after each row, and a lift without rows gets its total on this same line.
void SheetOutput::Head(std::int32_t number, const std::wstring& address) {
  m_book.SetCell(m_row, 1, number);
  m_book.SetCellText(m_row, 2, address);
}

void SheetOutput::PutCounts(std::uint32_t seconds, const std::array<std::uint32_t, 4>& counts) {
  m_book.SetCell(m_row, 4, Signed(Minutes(seconds)));
  for (int i = 0; i < 4; ++i) m_book.SetCell(m_row, 5 + i, Signed(counts[static_cast<std::size_t>(i)]));
  ++m_row;
}

void SheetOutput::Measured(const Row& row) {
  m_book.SetCellVariant(m_row, 3, Stamp(row.time, false));
  PutCounts(row.seconds, row.increments);
}

void SheetOutput::Total(const Totals& totals, bool) {
  m_book.SetCellText(m_row, 3, StrFromRes(kStrTotal));
  PutCounts(totals.seconds, totals.sums);
}

// Both an abort and an ErrorXML end the run as Aborted, and the lift in hand then gets no total;
// what was already written to the output stays there.
End RunReport(const std::vector<LiftEntry>& lifts, const Settings& settings, IReadings& readings, IOutput& output,
        const std::atomic<bool>& abort, const Hooks& hooks) {
  std::int32_t number = 1;
  int begun = 0;
  try {
    for (const LiftEntry& lift : lifts) {
      if (abort) return End::Aborted;
      // Counted before the filters, so progress also advances over lifts that are left out.
      if (hooks.progress) hooks.progress(++begun);
      if (!settings.owner.empty() && settings.owner != lift.owner) continue;
      if (!settings.mehan.empty() && settings.mehan != lift.mehan) continue;
      std::uint32_t count = 0;
      if (!readings.Open(lift.idDB, settings.from, settings.to, count)) continue;
      // The number grows just for lifts whose readings could be opened, which keeps the numbering
      // free of gaps.
      output.Head(number++, lift.address);
      Totals totals;
      bool rows = false, previous = false;
      Reading last;
      for (std::uint32_t index = 1; index <= count; ++index) {
        Reading r;
        if (!readings.Read(index, r)) continue;
        if (abort) return End::Aborted;
        // Earlier readings give no row, but the last of them becomes the baseline, so the first
        // row in the period counts from before its start. Without one, the first reading inside
        // serves as the baseline and gives no row itself.
        if (r.time.Value() < settings.from.Value()) {
          last = r;
          previous = true;
          continue;
        }
        // Stopping here relies on the readings coming in order of time.
        if (r.time.Value() > settings.to.Value() + kHalfSecond) break;
        if (!previous) {
          last = r;
          previous = true;
          continue;
        }
        Row row;
        row.time = r.time;
        bool reset = false;
        for (std::size_t i = 0; i < 4; ++i) {
          // Unsigned subtraction survives a counter passing its 32-bit limit: from 4294967290 to 4
          // gives 10. A drop from 500 to 20 gives -480 when read as signed, and one such counter
          // marks the whole reading as a reset.
          row.increments[i] = r.counters[i] - last.counters[i];
          reset = reset || Signed(row.increments[i]) < 0;
        }
        // Rounded to whole seconds because a difference of fractional days is rarely exact; a
        // negative span counts as 0.
        const double seconds = std::llround((r.time.Value() - last.time.Value()) * 86400.0);
        row.seconds = seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0;
        // Must happen before the reset check, so that the reading after a reset is compared with
        // the restarted counters and not with the old ones.
        last = r;
        if (reset) continue;  // the unit's counters started again: only a new baseline
        for (std::size_t i = 0; i < 4; ++i) totals.sums[i] += row.increments[i];
        totals.seconds += row.seconds;
        output.Measured(row);
        rows = true;
      }
      output.Total(totals, rows);
    }
  } catch (const ErrorXML& e) {
    if (hooks.failed) hooks.failed(e.Text());
    return End::Aborted;
  }
  return End::Done;
}

}  // namespace vexo::statlift
