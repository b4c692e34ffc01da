/*
 * Turns a lift's event rows into episodes, each with an opening and a closing row, cuts them to
 * the report period, filters them and writes them as tagged file records or sheet rows. The lift
 * functions share one pattern: find an opening row, copy what is needed from it, then let
 * ReadUntil overwrite the same row object with the closing one. The closing row is thereby used up
 * and cannot open the next episode. CheckedRows filters a row source down to dated rows in time
 * order, and EpisodeOutput hides the choice between file and sheet.
 */
#include "reports/app/EpisodeReports.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "console/config/ExcelCom.h"
#include "console/config/ReportData.h"
#include "console/model/LiftB.h"
#include "console/model/TabStateB.h"
#include "platform/text/Format.h"
#include "reports/app/TavrinRules.h"
#include "reports/data/DbState.h"

namespace vexo::tavrin {

namespace {

constexpr double kHalfSecond = 0.5 / 86400.0;
constexpr double kRawReach = 0.375;                // CPril1's rows run 9 hours past the end
constexpr double kNightSpan = 0.3749884259259259;  // 23:00:00 to 07:59:59
constexpr std::int32_t kShortestIncident = 10;     // minutes; this long or shorter is dropped
// This is also the order in which Pril5Lift lists the causes.
constexpr int kSafetyStates[] = {14, 7, 9, 11};
constexpr std::int32_t kFlagKey = 2, kFlagFault = 4;
constexpr std::int32_t kPackedStateZero = 128;

// False when either date has no value, as is Earlier; so "not later" does not mean "earlier or the
// same".
bool Later(const OleDate& a, const OleDate& b) { return a.IsValid() && b.IsValid() && a.Value() > b.Value(); }
bool Earlier(const OleDate& a, const OleDate& b) {
  return a.IsValid() && b.IsValid() && a.Value() < b.Value();
}
// Within half a second; two dates without a value are the same, one without and one with are not.
bool Same(const OleDate& a, const OleDate& b) {
  if (!a.IsValid() || !b.IsValid()) return !a.IsValid() && !b.IsValid();
  return std::fabs(a.Value() - b.Value()) < kHalfSecond;
}
// Later, or the same within half a second; a date without a value is at or after only another
// without one, and anything is at or after a bound without a value.
bool AtOrAfter(const OleDate& a, const OleDate& b) {
  if (!a.IsValid()) return !b.IsValid();
  if (!b.IsValid()) return true;
  return a.Value() > b.Value() - kHalfSecond;
}
// An interval whose report end is at or before the period start tells nothing of the period.
bool EndsBeforePeriod(const OleDate& end, const ReportPeriod& period) {
  return Earlier(end, period.start) || Same(end, period.start);
}
// A start without a value also becomes the period start, because Later is false for it.
OleDate ReportStart(const OleDate& raw, const ReportPeriod& period) {
  return Later(raw, period.start) ? raw : period.start;
}

bool AnyChosen(const CFaultBits& bits, const StateChoice& chosen) {
  for (int i = 0; i <= kLastReportState; ++i)
    if (chosen[static_cast<std::size_t>(i)] && bits.Test(i)) return true;
  return false;
}
bool AnySafety(const CFaultBits& bits) {
  return std::any_of(std::begin(kSafetyStates), std::end(kSafetyStates), [&](int s) { return bits.Test(s); });
}
bool Has(const Journal::EventA& row, std::int32_t flag) { return (row.Flags & flag) != 0; }

CFaultBits& LiftBits(CLiftB& lift) { return lift.ReportedForWrite().m_faults; }

// Midnight of the date's day.
OleDate DayOf(const OleDate& date) {
  const auto p = date.ToParts();
  return p ? OleDate::FromParts(p->year, p->month, p->day) : OleDate::Invalid();
}

// The half second on both sides absorbs the rounding of times held as fractions of a day.
bool WithinInclusive(const OleDate& d, double from, double to) {
  return d.IsValid() && d.Value() >= from - kHalfSecond && d.Value() <= to + kHalfSecond;
}

// Both raw dates in the night from 23:00 of the start's evening (of the evening before for a
// start in the morning hours) to 07:59:59.
bool NightEpisode(const OleDate& rawStart, const OleDate& rawEnd) {
  const int h1 = HourOf(rawStart), h2 = HourOf(rawEnd);
  auto night = [](int h) { return h == 23 || h < 8; };
  if (!night(h1) || !night(h2)) return false;
  const OleDate day = DayOf(rawStart);
  if (!day.IsValid()) return false;
  // A start at 01:30 on the 5th gives a night from 23:00 on the 4th to 07:59:59 on the 5th; a
  // start at 23:30 on the 4th gives the same night. The range is needed beside the hours: an end
  // at 02:00 two nights later passes the hour test but not this one.
  const double from = day.Value() - (h1 < 8 ? 1.0 : 0.0) + 23.0 / 24.0;
  const double to = from + kNightSpan;
  return WithinInclusive(rawStart, from, to) && WithinInclusive(rawEnd, from, to);
}

// The first row not meeting `goesOn`; false when the rows ran out.
template <class Pred>
bool ReadUntil(IEventRows& rows, Journal::EventA& row, Pred goesOn) {
  // `row` is overwritten from the first read on, so a caller must have copied the opening row's
  // date, text and states before. After false it holds no closing row, and the caller puts the
  // period end in its place.
  while (rows.Next(row))
    if (!goesOn(row)) return true;
  return false;
}

// A failed sheet call leaves as ReportFailure, so the writers need no result checks between cells.
void Throwing(bool ok) {
  if (!ok) throw ReportFailure(ResText(kStrExcelFailed));
}

}  // namespace

std::int32_t DurationMinutes(const OleDate& from, const OleDate& to) {
  if (!from.IsValid() || !to.IsValid()) return 0;
  return DurationMinutes(to.Value() - from.Value());
}

std::wstring CellDate(const OleDate& date) {
  const auto p = date.IsValid() ? date.ToParts() : std::nullopt;
  if (!p) return {};
  return Format(L"%02d.%02d.%04d %02d:%02d:%02d", p->day, p->month, p->year, p->hour, p->minute, p->second);
}

// Rows are dropped with a log line, never repaired. The date is tested before the order, which
// needs one, and m_last moves only with accepted rows, so a dropped row does not affect the test
// of the next.
bool CheckedRows::Next(Journal::EventA& row) {
  while (m_rows.Next(row)) {
    const wchar_t* fault = nullptr;
    if (!row.DataEvent.IsValid()) {
      fault = L"без даты";
    } else if (Earlier(row.DataEvent, m_last)) {
      // Only a strictly earlier date is refused; rows with equal times pass.
      fault = L"не по порядку";
    } else if (row.Num & 0x80) {
      // The 0x80 bit marks a packed state. It must equal the packed form of one of the states 0 to
      // kLastReportState, otherwise the row is dropped.
      bool known = false;
      for (std::uint32_t code = 0; code <= kLastReportState && !known; ++code)
        known = PackEventState(code) == static_cast<std::uint32_t>(row.Num);
      if (!known) fault = L"с неизвестным состоянием";
    }
    if (fault) {
      if (m_log)
        m_log(Format(L"Событие %lld лифта %d %s (%s, состояние %d) пропущено",
                     static_cast<long long>(row.CodEvent), row.CodLift, fault, MinuteText(row.DataEvent),
                     row.Num));
      continue;
    }
    // One past the last state stands for "no state"; Pril2Lift tests for it before using the index
    // on its choice.
    if (!(row.Num & 0x80)) row.StateIndex = kLastReportState + 1;
    m_last = row.DataEvent;
    return true;
  }
  return false;
}

// Only as many flag entries as the row has are replaced, and the lift's count never shrinks. A
// lift with 6 entries taking a row with 4 gets entries 0 to 3 anew and keeps 4, 5 and its count of
// 6. The extra part is replaced whole.
void TakeEpisodeBits(CFaultBits& lift, const CFaultBits& row) {
  const std::uint32_t count = std::min(row.m_count, CFaultBits::kMaxFlags);
  std::copy(row.m_flags, row.m_flags + count, lift.m_flags);
  if (lift.m_count < count) lift.m_count = count;
  lift.m_extraCount = row.m_extraCount;
  std::copy(std::begin(row.m_extra), std::end(row.m_extra), lift.m_extra);
}

// ---- output

std::int32_t EpisodeOutput::Counted(const OleDate& from, const OleDate& to) {
  const std::int32_t minutes = DurationMinutes(from, to);
  m_out.NextRecord(minutes);
  return minutes;
}

void EpisodeOutput::Field(int tag, const std::wstring& value) {
  m_record += L'$';
  m_record += std::to_wstring(tag);
  m_record += L';';
  CReportData::AppendValue(m_record, value);
}

void EpisodeOutput::Put(std::wstring_view text) { m_record += text; }

// The fields gather in m_record and reach the data file in one call; clearing it keeps them out of
// the next record.
void EpisodeOutput::EndRecord() {
  m_record += L"@\r\n";
  Data().PutText(m_record);
  m_record.clear();
}
void EpisodeOutput::Cell(int column, std::int32_t value) {
  Throwing(m_out.Book()->SetCellNumber(m_out.Row(), column, value));
}
void EpisodeOutput::Cell(int column, const std::wstring& text) {
  Throwing(m_out.Book()->SetCellText(m_out.Row(), column, text));
}
void EpisodeOutput::CellTime(int column, const std::wstring& text) {
  Throwing(m_out.Book()->SetCellVariant(m_out.Row(), column, text));
}

// Does not move to the next row: SheetTexts follows and puts the first text beside these cells.
void EpisodeOutput::SheetEpisode(const std::wstring& address, const OleDate& from, const OleDate& to,
                                 std::int32_t minutes) {
  Cell(1, m_out.Records());
  Cell(2, address);
  CellTime(3, CellDate(from));
  CellTime(4, CellDate(to));
  Cell(5, minutes);
}

// Two causes take two rows, the first shared with the episode. With no texts the row moves on only
// if `rowWhenNone` is set, else the next record would land on the same row. Pril5 can do without
// it, as its opening rows carry at least one of the states it lists.
void EpisodeOutput::SheetTexts(const std::vector<std::wstring>& texts, bool rowWhenNone) {
  if (texts.empty() && rowWhenNone) m_out.NextRow();
  for (const auto& t : texts) {
    Cell(6, t);
    m_out.NextRow();
  }
}

// Leaves the record open, so that the caller can add its own fields before EndRecord.
void EpisodeOutput::TblEpisode(const std::wstring& address, const OleDate& from, const OleDate& to,
                               std::int32_t minutes) {
  Put(L"$1;" + std::to_wstring(m_out.Records()));
  Field(2, address);
  Field(3, MinuteText(from));
  Field(4, MinuteText(to));
  Field(5, DurationText(minutes));
}

void EpisodeOutput::Pril1(const std::wstring& address, const OleDate& from, const OleDate& to,
                          const std::vector<std::wstring>& causes) {
  const std::int32_t minutes = Counted(from, to);
  if (m_out.ToSheet()) {
    SheetEpisode(address, from, to, minutes);
    SheetTexts(causes, true);
    return;
  }
  TblEpisode(address, from, to, minutes);
  // Here the episode's fields and each cause end their own line within the record; Pril5 has no
  // break before its first cause.
  Put(L"\r\n");
  for (const auto& c : causes) {
    Field(6, c);
    Put(L"\r\n");
  }
  EndRecord();
}

void EpisodeOutput::Pril1Absent(const std::wstring& address) {
  // An absent lift takes a record number but adds no minutes.
  m_out.NextRecord(0);
  if (m_out.ToSheet()) {
    Cell(1, m_out.Records());
    Cell(2, address);
    m_out.NextRow();
    return;
  }
  Put(L"$1;" + std::to_wstring(m_out.Records()));
  Field(2, address);
  EndRecord();
}

void EpisodeOutput::Pril4(const std::wstring& address, const OleDate& from, const OleDate& to,
                          const std::wstring& text) {
  const std::int32_t minutes = Counted(from, to);
  if (m_out.ToSheet()) {
    SheetEpisode(address, from, to, minutes);
    SheetTexts({text}, true);
    return;
  }
  // The text between the start and the end, as the form reads them.
  Put(L"$1;" + std::to_wstring(m_out.Records()));
  Field(2, address);
  Field(3, MinuteText(from));
  Field(6, text);
  Put(L"\r\n");
  Field(4, MinuteText(to));
  Field(5, DurationText(minutes));
  EndRecord();
}

void EpisodeOutput::Pril5(const std::wstring& address, const OleDate& from, const OleDate& to,
                          const std::vector<std::wstring>& causes) {
  const std::int32_t minutes = Counted(from, to);
  if (m_out.ToSheet()) {
    SheetEpisode(address, from, to, minutes);
    SheetTexts(causes, false);
    return;
  }
  TblEpisode(address, from, to, minutes);
  for (const auto& c : causes) {
    Field(6, c);
    Put(L"\r\n");
  }
  EndRecord();
}

void EpisodeOutput::Interval(const std::wstring& address, const OleDate& from, const OleDate& to,
                             const std::wstring& text) {
  const std::int32_t minutes = Counted(from, to);
  if (m_out.ToSheet()) {
    SheetEpisode(address, from, to, minutes);
    SheetTexts({text}, true);
    return;
  }
  TblEpisode(address, from, to, minutes);
  Field(6, text);
  EndRecord();
}

void EpisodeOutput::Pril6(const std::wstring& address, const OleDate& from, const OleDate& to,
                          std::int32_t count) {
  const std::int32_t minutes = Counted(from, to);
  if (m_out.ToSheet()) {
    // The columns differ from SheetEpisode: the address comes last, after the count, so the cells
    // are written one by one.
    Cell(1, m_out.Records());
    CellTime(2, MinuteText(from));
    CellTime(3, MinuteText(to));
    Cell(4, minutes);
    Cell(5, count);
    Cell(6, address);
    m_out.NextRow();
    return;
  }
  Put(L"$1;" + std::to_wstring(m_out.Records()));
  Field(2, address);
  Field(3, MinuteText(from));
  Field(4, MinuteText(to));
  Field(5, DurationText(minutes));
  Put(L"$7;" + std::to_wstring(count));
  EndRecord();
}

// ---- CPril1, CPril4, CPril5

void Pril1Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, const StateChoice& chosen,
               std::int32_t minimum, EpisodeOutput& out) {
  Journal::EventA row;
  const std::wstring address = lift.GetAddress2();
  while (rows.Next(row)) {
    // Rows after the period end may close an episode but not open one.
    if (Later(row.DataEvent, period.end)) return;
    if (!AnyChosen(row.Sost, chosen)) continue;
    const OleDate rawStart = row.DataEvent, reportStart = ReportStart(rawStart, period);
    // The states are saved in the lift now, because the search for the end overwrites the row.
    TakeEpisodeBits(LiftBits(lift), row.Sost);
    OleDate rawEnd, reportEnd;
    if (ReadUntil(rows, row, [&](const Journal::EventA& r) { return AnyChosen(r.Sost, chosen); })) {
      rawEnd = row.DataEvent;
      reportEnd = Earlier(rawEnd, period.end) ? rawEnd : period.end;
    } else {
      // With no closing row the raw end is set 9 hours past the period end. For a period ending at
      // 23:59:59 that is 08:59:59, outside the night hours, so an unfinished episode begun at
      // 23:30 is not dropped as a night one.
      rawEnd = OleDate(period.end.Value() + kRawReach);
      reportEnd = period.end;
    }
    if (EndsBeforePeriod(reportEnd, period)) continue;
    if (NightEpisode(rawStart, rawEnd)) continue;
    // A minimum of 0 turns the test off; an episode exactly as long as the minimum is dropped.
    if (minimum != 0 && DurationMinutes(rawStart, rawEnd) <= minimum) continue;
    std::vector<std::wstring> causes;
    const CFaultBits& bits = LiftBits(lift);
    for (int i = 0; i <= kLastReportState; ++i) {
      if (!bits.Test(i) || !chosen[static_cast<std::size_t>(i)]) continue;
      // The state table is looked up last: it walks up to the root.
      const CStateB* state = lift.FindState(i);
      // A state missing from the table counts as enabled. When all the chosen ones are disabled
      // the episode is still written, without causes.
      if (!state || state->Disabl == 0) causes.push_back(CFaultBits::GetText(i));
    }
    out.Pril1(address, reportStart, reportEnd, causes);
  }
}

// Writes the lift only if no chosen state was in force during the period. `clear` holds the
// situation at the period start: for a start at midnight, a state set at 22:00 and gone at 23:00
// leaves the lift listed, but one gone only at 01:00 does not, because rows after the start no
// longer set `clear` back to true.
void Pril1AbsentLift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, const StateChoice& chosen,
                     EpisodeOutput& out) {
  Journal::EventA row;
  bool key = false, clear = true;
  while (rows.Next(row)) {
    if (Later(row.DataEvent, period.end) || (row.DataEvent.IsValid() && !period.end.IsValid())) break;
    CFaultBits bits = row.Sost;
    const bool state0 = bits.Test(0);
    bool keep = false;
    if (!Has(row, kFlagKey) && row.Num == kPackedStateZero) {
      key = false;
    } else if (Has(row, kFlagKey) && Has(row, kFlagFault) && state0) {
      key = true;
      keep = true;
    }
    // State 0 counts only from a row with both flags and state 0 until a packed state 0 row
    // without the key flag. Elsewhere it is removed from this copy, so that choosing state 0 does
    // not rule the lift out by itself.
    if (!keep && !key) bits.m_flags[0] &= static_cast<std::uint8_t>(~1u);
    if (AnyChosen(bits, chosen)) {
      clear = false;
      if (AtOrAfter(row.DataEvent, period.start)) return;  // a chosen state within the period
    } else if (!row.DataEvent.IsValid() || Earlier(row.DataEvent, period.start) ||
               Same(row.DataEvent, period.start)) {
      clear = true;
    }
  }
  if (clear) out.Pril1Absent(lift.GetAddress2());
}

void Pril4Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, EpisodeOutput& out) {
  Journal::EventA row;
  const std::wstring address = lift.GetAddress2();
  while (rows.Next(row)) {
    if (!Has(row, kFlagKey)) continue;
    const OleDate reportStart = ReportStart(row.DataEvent, period);
    // Copied here because the search for the end replaces the row and its name.
    const std::wstring text = row.Name;
    const OleDate reportEnd = ReadUntil(rows, row, [](const Journal::EventA& r) { return Has(r, kFlagKey); })
                                  ? row.DataEvent
                                  : period.end;
    if (EndsBeforePeriod(reportEnd, period)) continue;
    // Unlike in Pril1Lift, the cut length is judged. With a period from midnight, an episode from
    // 23:50 to 00:08 lasts 18 minutes but counts as 8 and is dropped.
    if (DurationMinutes(reportStart, reportEnd) <= kShortestIncident) continue;
    out.Pril4(address, reportStart, reportEnd, text);
  }
}

void Pril5Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, EpisodeOutput& out) {
  Journal::EventA row;
  const std::wstring address = lift.GetAddress2();
  while (rows.Next(row)) {
    // The fault flag is needed only to open an episode; it then goes on while any safety state is
    // set, even a different one. The causes are those of the opening row.
    if (!Has(row, kFlagFault) || !AnySafety(row.Sost)) continue;
    const OleDate reportStart = ReportStart(row.DataEvent, period);
    TakeEpisodeBits(LiftBits(lift), row.Sost);
    const OleDate reportEnd = ReadUntil(rows, row, [](const Journal::EventA& r) { return AnySafety(r.Sost); })
                                  ? row.DataEvent
                                  : period.end;
    if (EndsBeforePeriod(reportEnd, period)) continue;
    std::vector<std::wstring> causes;
    for (int s : kSafetyStates)
      if (LiftBits(lift).Test(s)) causes.push_back(CFaultBits::GetText(s));
    out.Pril5(address, reportStart, reportEnd, causes);
  }
}

// ---- CPril2

IncidentGroups::iterator IncidentGroups::Find(std::int32_t code) {
  // The binary search relies on the groups being ordered by code, which Add keeps.
  auto it = std::lower_bound(m_groups.begin(), m_groups.end(), code,
                             [](const IncidentGroup& g, std::int32_t c) { return g.code < c; });
  return it != m_groups.end() && it->code == code ? it : m_groups.end();
}

void IncidentGroups::Add(std::int32_t code, const std::wstring& text, const OleDate& start,
                         const OleDate& end) {
  auto it = std::lower_bound(m_groups.begin(), m_groups.end(), code,
                             [](const IncidentGroup& g, std::int32_t c) { return g.code < c; });
  // A group keeps the text of its first incident; later texts for the same code are ignored.
  if (it == m_groups.end() || it->code != code) it = m_groups.insert(it, IncidentGroup{code, text, {}});
  auto& list = it->incidents;
  // The search starts half a second early because a plain one would step over an incident stored
  // 0.2 seconds before this start. Such a near match counts as the same incident, and the one
  // already stored stays.
  auto at = std::lower_bound(list.begin(), list.end(), start.Value() - kHalfSecond,
                             [](const Incident& i, double v) { return i.start.Value() < v; });
  if (at != list.end() && Same(at->start, start)) return;
  list.insert(at, Incident{start, end});
}

// Works in two passes: whether an incident is written depends on how many there are, so they are
// all gathered before the first goes out.
void Pril2Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, const StateChoice& chosen,
               std::int32_t count, Repetition kind, EpisodeOutput& out,
               const std::atomic<std::uint8_t>* abort) {
  IncidentGroups groups;
  Journal::EventA row;
  while (rows.Next(row)) {
    if (row.StateIndex > kLastReportState || !chosen[row.StateIndex]) continue;
    const OleDate reportStart = ReportStart(row.DataEvent, period);
    const std::int32_t code = row.Num;
    const std::wstring text = row.Name;
    // The incident ends at a row with no chosen state, or at one that repeats the same code
    // without the key flag.
    const bool ended = ReadUntil(rows, row, [&](const Journal::EventA& r) {
      return AnyChosen(r.Sost, chosen) && !(r.Num == code && !Has(r, kFlagKey));
    });
    const OleDate reportEnd = ended ? row.DataEvent : period.end;
    if (EndsBeforePeriod(reportEnd, period)) continue;
    if (DurationMinutes(reportStart, reportEnd) <= kShortestIncident) continue;
    groups.Add(code, text, reportStart, reportEnd);
  }
  // After an abort the rows may be incomplete and the counts too low, so nothing is written. The
  // flag may be null.
  if (abort && abort->load()) return;
  bool qualifies = false;
  // For a count of 3 and groups of 2 and 1, kAny sees 3 in total and writes all of them, while the
  // other kind writes none, as each group has to reach the count alone. A negative count is taken
  // as 0, since the cast would make it huge.
  if (kind == Repetition::kAny) {
    std::size_t total = 0;
    for (const auto& g : groups.Groups()) total += g.incidents.size();
    qualifies = total >= static_cast<std::size_t>(std::max(count, 0));
  }
  const std::wstring address = lift.GetAddress2();
  for (const auto& g : groups.Groups()) {
    if (!qualifies && g.incidents.size() < static_cast<std::size_t>(std::max(count, 0))) continue;
    for (const auto& i : g.incidents) out.Interval(address, i.start, i.end, g.text);
  }
}

// ---- CPril3, CPril6

namespace {

// Key intervals: from a row with the key and fault flags (of the key when one is given) to the
// next row without the key flag.
template <class Write>
void KeyIntervals(IEventRows& rows, const ReportPeriod& period, const std::int32_t* key, Write write) {
  Journal::EventA row;
  while (rows.Next(row)) {
    if (!Has(row, kFlagKey) || !Has(row, kFlagFault)) continue;
    // Only the opening row is compared with the key; the first row without the key flag ends the
    // interval whatever its key. There is no shortest length here, so brief intervals are written
    // too.
    if (key && row.KeySrv != *key) continue;
    const OleDate reportStart = ReportStart(row.DataEvent, period);
    const std::wstring text = row.Name;
    const OleDate reportEnd = ReadUntil(rows, row, [](const Journal::EventA& r) { return Has(r, kFlagKey); })
                                  ? row.DataEvent
                                  : period.end;
    if (EndsBeforePeriod(reportEnd, period)) continue;
    write(reportStart, reportEnd, text);
  }
}

}  // namespace

void Pril3Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, EpisodeOutput& out) {
  const std::wstring address = lift.GetAddress2();
  KeyIntervals(rows, period, nullptr, [&](const OleDate& from, const OleDate& to, const std::wstring& text) {
    out.Interval(address, from, to, text);
  });
}

void Pril6Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, std::int32_t key,
               const FaultCount& faults, EpisodeOutput& out) {
  const std::wstring address = lift.GetAddress2();
  // The faults are counted over the cut interval, and only for intervals that are written.
  KeyIntervals(rows, period, &key, [&](const OleDate& from, const OleDate& to, const std::wstring&) {
    out.Pril6(address, from, to, faults(from, to));
  });
}

std::wstring Pril6Title(std::int32_t key, const std::wstring& owner) {
  return Format(ResText(33439), key, owner);
}

}  // namespace vexo::tavrin
