#pragma once
// The six journal reports per lift without a window: the lift's event rows of the period turned
// into fault episodes, repeated incidents and service-key intervals, and their records written
// into the report data file or the spreadsheet. The report's worker thread runs these, one lift
// after another; nothing here touches a window, and a failure of the database or the spreadsheet
// is thrown to the worker.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/time/OleDate.h"
#include "reports/app/ReportFrame.h"
#include "reports/data/JournalTables.h"

namespace vexo::tavrin {

inline constexpr int kLastReportState = kReportFaults - 1;

using StateChoice = FaultChoice;
using DetailLog = std::function<void(const std::wstring&)>;

// Whole minutes from one date to the other; 0 unless both are valid.
std::int32_t DurationMinutes(const OleDate& from, const OleDate& to);
// "%d.%m.%Y %H:%M:%S" as the spreadsheet's date cells take it; empty without a valid date.
std::wstring CellDate(const OleDate& date);

// One lift's rows of a period selection, in date order. Next may throw a database failure.
using IEventRows = IRowSource<Journal::EventA>;

// The rows the rules can read: a row without a valid date, one dated before the row before it
// or one whose packed state is none of the fault bits' is passed over with a line in the detail
// log. A row that is no fault-bit event gets the state number 43.
class CheckedRows : public IEventRows {
 public:
  CheckedRows(IEventRows& rows, DetailLog log) : m_rows(rows), m_log(std::move(log)) {}
  bool Next(Journal::EventA& row) override;

 private:
  IEventRows& m_rows;
  DetailLog m_log;
  OleDate m_last = OleDate::Null();
};

// The records of these reports in the frame's output, laid out as their forms read them. A
// spreadsheet call that fails throws ReportFailure.
class EpisodeOutput {
 public:
  explicit EpisodeOutput(ReportOutput& out) : m_out(out) {}

  std::int32_t Records() const { return m_out.Records(); }
  std::int32_t TotalMinutes() const { return m_out.TotalMinutes(); }
  int Row() const { return m_out.Row(); }

  // An episode of CPril1 (causes one per line), CPril4 (text) or CPril5 (causes, no break after
  // the duration).
  void Pril1(const std::wstring& address, const OleDate& from, const OleDate& to,
             const std::vector<std::wstring>& causes);
  void Pril1Absent(const std::wstring& address);
  void Pril4(const std::wstring& address, const OleDate& from, const OleDate& to, const std::wstring& text);
  void Pril5(const std::wstring& address, const OleDate& from, const OleDate& to,
             const std::vector<std::wstring>& causes);
  // CPril2's incident and CPril3's key interval: the same fields, the text last.
  void Interval(const std::wstring& address, const OleDate& from, const OleDate& to,
                const std::wstring& text);
  void Pril6(const std::wstring& address, const OleDate& from, const OleDate& to, std::int32_t count);

 private:
  std::int32_t Counted(const OleDate& from, const OleDate& to);
  CReportData& Data() { return *m_out.File(); }
  // A record is put together, then written at once.
  void Field(int tag, const std::wstring& value);
  void Put(std::wstring_view text);
  void EndRecord();
  void Cell(int column, std::int32_t value);
  void Cell(int column, const std::wstring& text);
  void CellTime(int column, const std::wstring& text);
  // Columns 1 to 5 of the row: the counter, the address, the dates and the minutes.
  void SheetEpisode(const std::wstring& address, const OleDate& from, const OleDate& to,
                    std::int32_t minutes);
  // Each text in column 6 of a row of its own; without texts one row when asked.
  void SheetTexts(const std::vector<std::wstring>& texts, bool rowWhenNone);
  // "$1;" to "$5;": the counter, the address, the dates and the duration.
  void TblEpisode(const std::wstring& address, const OleDate& from, const OleDate& to, std::int32_t minutes);

  ReportOutput& m_out;
  std::wstring m_record;
};

// A run's period: start at 00:00:00, end at 23:59:59 of their days.
struct ReportPeriod {
  OleDate start;
  OleDate end;
  static ReportPeriod Of(const Period& cut) { return {cut.start, cut.InclusiveEnd()}; }
};

// The lift's fault bits take the row's flag bytes (the lift's count grows to the row's) and its
// extra bytes.
void TakeEpisodeBits(CFaultBits& lift, const CFaultBits& row);

// Fault episodes of the chosen states; the rows reach 9 hours past the period end. minimum 0
// keeps every episode, else one of at most that many raw minutes is dropped.
void Pril1Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, const StateChoice& chosen,
               std::int32_t minimum, EpisodeOutput& out);
// The lift is written when none of the chosen states stood at any moment of the period.
void Pril1AbsentLift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, const StateChoice& chosen,
                     EpisodeOutput& out);
// Episodes of the one state the rows carry, longer than 10 minutes.
void Pril4Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, EpisodeOutput& out);
// Episodes of the four safety states 14, 7, 9 and 11.
void Pril5Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, EpisodeOutput& out);

// A lift's incidents by their packed state, ascending; each group's incidents ascending by
// report start, no start twice.
struct Incident {
  OleDate start;
  OleDate end;
};
struct IncidentGroup {
  std::int32_t code = 0;
  std::wstring text;
  std::vector<Incident> incidents;
};
class IncidentGroups {
 public:
  using iterator = std::vector<IncidentGroup>::iterator;
  iterator Find(std::int32_t code);
  iterator end() { return m_groups.end(); }
  void Add(std::int32_t code, const std::wstring& text, const OleDate& start, const OleDate& end);
  void Clear() { m_groups.clear(); }
  const std::vector<IncidentGroup>& Groups() const { return m_groups; }

 private:
  std::vector<IncidentGroup> m_groups;
};

enum class Repetition { kSame = 0, kAny = 1 };
// Incidents of the chosen states longer than 10 minutes: the groups of at least `count`, or in the
// "any" kind all of them once the lift has that many.
// A lift whose rows ended by the break flag is written not at all.
void Pril2Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, const StateChoice& chosen,
               std::int32_t count, Repetition kind, EpisodeOutput& out,
               const std::atomic<std::uint8_t>* abort = nullptr);

// Service-key intervals: every one (CPril3), or those of one key with the lift's fault count
// during each (CPril6; `faults` counts from, to).
void Pril3Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, EpisodeOutput& out);
using FaultCount = std::function<std::int32_t(const OleDate& from, const OleDate& to)>;
void Pril6Lift(IEventRows& rows, CLiftB& lift, const ReportPeriod& period, std::int32_t key,
               const FaultCount& faults, EpisodeOutput& out);

// CPril6's spreadsheet title: string 33439 with the key and its owner.
std::wstring Pril6Title(std::int32_t key, const std::wstring& owner);

}  // namespace vexo::tavrin
