#pragma once
// The idle-lift report without its windows: the options that outlive the dialog, the period and
// day checks, the header, the per-lift idle analysis over an abstract event source, the rows and
// the closing totals, for the data file of the forms "IdleLift", "IdleLift2" and "IdleLift3" or
// for the spreadsheet. The dialog writes the header on the GUI thread, RunIdle is the worker's
// body, the closing is written on the GUI thread after the worker ended; the totals and the
// outputs are used by one thread at a time.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/time/OleDate.h"

class CReportData;
class ExcelCom;

namespace vexo::tavrin {

inline constexpr int kIdleMaxDays = 31;
inline constexpr std::size_t kIdleFaultBits = 43;
inline constexpr std::uint32_t kNoLinkBit = 42;
inline constexpr std::size_t kIdleMaxLifts = 10000;

// One minute of a day.
inline constexpr double kMinute = 1.0 / 1440.0;

// Whole minutes of an interval given in days: truncated after half a second is added; 0 for an
// interval that is not positive.
std::int32_t WholeMinutes(double days);

// A report cell: minutes as "%dм", "%dч" or "%dч%dм", or the count.
std::wstring FormatIdleValue(std::int32_t minutes, std::int32_t count, bool showMinutes);
// The form by the number of days: up to 10 "IdleLift", up to 21 "IdleLift2", else "IdleLift3".
std::wstring IdleTemplate(int days);
// The formed report's title; an incomplete report says so.
std::wstring IdleTitle(bool incomplete);

// The options of the dialog, kept between its openings within one run of the program.
struct IdleOptions {
  OleDate start, end;  // today 00:00 when the program starts
  std::int32_t shortest = 0;  // minutes
  bool excludeKey = false, excludeCall = false, excludeStop = false;
  bool listWithout = false;
  std::int32_t shown = 0;  // 0 minutes, 1 counts
  std::int32_t least = 1;  // 0..9
  std::array<bool, kIdleFaultBits> faults{};
  bool faultsChosen = false;  // the fault list's first fill has chosen its defaults
};
// The process's options; `today` is the first call's midnight.
IdleOptions& TheIdleOptions(const OleDate& today);

// The checked period: both ends at midnight, its days and the days' starts (days + 1 of them,
// the last one the end of the last day).
struct IdlePeriod {
  OleDate start, end;
  int days = 0;
  std::vector<OleDate> dayStarts;
  // The inclusive end: the last day's 23:59:59.
  OleDate InclusiveEnd() const;
};
// 0 and the period, or the message's string: 33510 start after end, 33375 more than 31 days.
std::uint32_t CheckIdlePeriod(const OleDate& start, const OleDate& end, IdlePeriod& period);

// What the header shows besides the period.
struct IdleHeader {
  std::wstring parkName;
  bool showMinutes = true;
  bool excludeKey = false, excludeCall = false, excludeStop = false;
  std::wstring owner, mehan, foreman;  // empty: every one
  std::int32_t least = 1, shortest = 0;
  std::vector<std::wstring> faultTexts;  // the chosen faults in list order
};
void WriteIdleDocument(CReportData& file, const IdlePeriod& period, const IdleHeader& header);
// The header from row 1 on; `row` is the row after it. False when a cell could not be written.
bool WriteIdleSheetHead(ExcelCom& book, const IdlePeriod& period, const IdleHeader& header, int& row);

// The column totals, one pair a day.
struct IdleTotals {
  std::array<std::int32_t, 32> minutes{}, counts{};
};
void WriteIdleClosing(CReportData& file, const IdleTotals& totals, int days, bool showMinutes);
// The totals row at `row`. False when a call failed.
bool WriteIdleSheetTotals(ExcelCom& book, int row, const IdleTotals& totals, int days, bool showMinutes);

// One event of a lift as the analysis reads it.
struct IdleEvent {
  std::uint64_t key = 0;
  OleDate time;
  std::int32_t flags = 0;
  std::uint32_t fault = 43;  // 0..42, or 43 for an event that is no fault-bit event
  std::uint32_t sign = 0;    // 0 "+", 1 "+" with the service key inserted, 2 "-"
};

// A lift's events in the journal. A database failure throws ReportFailure with its own text.
class IIdleEvents {
 public:
  virtual ~IIdleEvents() = default;
  // The time of the lift's last event of a chosen fault before the period start (the exclusions
  // applied); the null date when there is none.
  virtual OleDate StartState(std::int32_t lift, const OleDate& periodStart) = 0;
  // Opens the lift's fault events from `from` to `to` in order of time and key.
  virtual bool Open(std::int32_t lift, const OleDate& from, const OleDate& to) = 0;
  virtual bool Next(IdleEvent& event) = 0;
  // Whether an event of the fault follows the record up to the bound.
  virtual bool Pulse(std::uint64_t key, const OleDate& bound, std::int32_t lift, std::uint32_t fault) = 0;
};

struct IdleLift {
  std::int32_t idDB = 0;
  std::wstring address;
  std::uint32_t excludedDays = 0;
};

struct IdleSettings {
  IdlePeriod period;
  std::array<bool, kIdleFaultBits> faults{};
  std::int32_t shortest = 0;
  bool showMinutes = true;
  std::int32_t least = 1;
  bool listWithout = false;
};

// A written lift: the days' counts and minutes and the lift's sums; `full` is false for the
// short row of a lift without enough idles.
struct IdleRow {
  std::int32_t number = 0;
  std::wstring address;
  bool full = true;
  std::uint32_t excludedDays = 0;
  std::array<std::int32_t, 32> counts{}, minutes{};
  std::int32_t sumCount = 0, sumMinutes = 0;
};

class IIdleOutput {
 public:
  virtual ~IIdleOutput() = default;
  // False when the row could not be written.
  virtual bool Row(const IdleRow& row, int days, bool showMinutes) = 0;
};

class IdleFileOutput : public IIdleOutput {
 public:
  explicit IdleFileOutput(CReportData& file) : m_file(file) {}
  bool Row(const IdleRow& row, int days, bool showMinutes) override;

 private:
  CReportData& m_file;
};

class IdleSheetOutput : public IIdleOutput {
 public:
  // Rows from `row` on, which moves past each written row.
  IdleSheetOutput(ExcelCom& book, int& row) : m_book(book), m_row(row) {}
  bool Row(const IdleRow& row, int days, bool showMinutes) override;

 private:
  ExcelCom& m_book;
  int& m_row;
};

struct IdleHooks {
  std::function<void(int begun)> progress;          // before each lift: 0, 1, 2 ...
  std::function<void(const std::wstring&)> log;     // the detail log; none: off
};

enum class IdleEnd { Done, Aborted, OutputFailed };
struct IdleResult {
  IdleEnd end = IdleEnd::Done;
  std::wstring failure;  // the database failure that ended the run early; empty when none
};

// One lift at a time: its idle pieces by day, its row when it has at least `least` idles (or a
// short row when asked), and the day totals of the written rows. The abort flag is looked at
// after each event; an aborted lift gets no row. A database failure goes out as ReportFailure.
class IdleAnalysis {
 public:
  IdleAnalysis(const IdleSettings& settings, IIdleEvents& events, IIdleOutput& output, IdleTotals& totals,
               const IdleHooks& hooks = {});
  IdleEnd Lift(const IdleLift& lift, const std::atomic<std::uint8_t>& abort);

 private:
  const IdleSettings& m_s;
  IIdleEvents& m_events;
  IIdleOutput& m_output;
  IdleTotals& m_totals;
  IdleHooks m_hooks;
  std::int32_t m_number = 0;
};

// The lifts in order, the abort flag looked at before each; a database failure ends the run
// with its text.
IdleResult RunIdle(const std::vector<IdleLift>& lifts, const IdleSettings& settings, IIdleEvents& events,
                   IIdleOutput& output, IdleTotals& totals, const std::atomic<std::uint8_t>& abort,
                   const IdleHooks& hooks = {});

}  // namespace vexo::tavrin
