#pragma once
// The downtime report by drive statistics without its windows: the options that outlive the
// dialog, the daily window's rules, the header, the runs of unchanged main-drive counters read
// from an abstract record source, their pieces within the window on each day of the period, and
// the lifts' and the report's totals, for the data file of the form "DownTime" or for the
// spreadsheet. The header on the GUI thread, RunDownTime on the worker, the closing on the GUI
// thread after the worker ended.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/time/OleDate.h"

class CReportData;
class ExcelCom;

namespace vexo::tavrin {

// "%d час. %d мин." from an hour on, else "%d мин.".
std::wstring FormatDownTime(std::int32_t minutes);
std::wstring DownTimeTitle(bool incomplete);

// The daily window and the shortest downtime, in hours.
struct DownHours {
  std::int32_t start = 0, end = 24, shortest = 24;
  bool operator==(const DownHours&) const = default;
};
// 0 <= start <= 23, start < end <= 24, 1 <= shortest <= end - start.
DownHours NormaliseHours(DownHours h);

// The options kept between the dialog's openings within one run of the program.
struct DownTimeOptions {
  OleDate start, end;  // the present moment when the program starts
  DownHours hours;
};
DownTimeOptions& TheDownTimeOptions(const OleDate& now);

// The period as the worker uses it: the start at midnight, the end the last day's 23:59:59 or
// the present moment when that is earlier.
struct DownPeriod {
  OleDate start, end;
};
DownPeriod MakeDownPeriod(const OleDate& start, const OleDate& end, const OleDate& now);

struct DownHeader {
  std::wstring owner, mehan, foreman;
  DownHours hours;
};
// `start` and `end` as the dialog chose them, cut to midnight.
void WriteDownDocument(CReportData& file, const OleDate& start, const OleDate& end, const DownHeader& header);
// The header; `row` is the first row of the report's lines. False when a call failed.
bool WriteDownSheetHead(ExcelCom& book, const OleDate& start, const OleDate& end, const DownHeader& header,
                        int& row);

struct DriveRecord {
  OleDate time;
  std::int32_t numOnMain = 0, timOnMain = 0;
};

// A lift's drive statistics. A database failure throws ReportFailure with its own text.
class IDriveRecords {
 public:
  virtual ~IDriveRecords() = default;
  // The lift's last record within 30 days before the period start; the null date when none.
  virtual OleDate StartState(std::int32_t lift, const OleDate& periodStart) = 0;
  virtual bool Open(std::int32_t lift, const OleDate& from, const OleDate& to) = 0;
  virtual bool Next(DriveRecord& record) = 0;
};

class IDownOutput {
 public:
  virtual ~IDownOutput() = default;
  // Each false when the output could not be written.
  virtual bool LiftTotal(std::int32_t minutes) = 0;
  // The first piece of a lift comes with its head.
  virtual bool Piece(const OleDate& from, const OleDate& to, std::int32_t minutes, std::int32_t number,
                     const std::wstring* address) = 0;
  virtual bool GrandTotal(std::int32_t minutes) = 0;
};

class DownFileOutput : public IDownOutput {
 public:
  explicit DownFileOutput(CReportData& file) : m_file(file) {}
  bool LiftTotal(std::int32_t minutes) override;
  bool Piece(const OleDate& from, const OleDate& to, std::int32_t minutes, std::int32_t number,
             const std::wstring* address) override;
  bool GrandTotal(std::int32_t minutes) override { return LiftTotal(minutes); }

 private:
  CReportData& m_file;
};

class DownSheetOutput : public IDownOutput {
 public:
  DownSheetOutput(ExcelCom& book, int& row) : m_book(book), m_row(row) {}
  bool LiftTotal(std::int32_t minutes) override;
  bool Piece(const OleDate& from, const OleDate& to, std::int32_t minutes, std::int32_t number,
             const std::wstring* address) override;
  bool GrandTotal(std::int32_t minutes) override { return LiftTotal(minutes); }

 private:
  ExcelCom& m_book;
  int& m_row;
};

struct DownLift {
  std::int32_t idDB = 0;
  std::wstring address;  // dispatch point, street, home and lift joined with ","
};

struct DownHooks {
  std::function<void(int lift)> progress;       // before each lift: 1, 2, 3 ...
  std::function<void(const std::wstring&)> log;  // the detail log; none: off
};

enum class DownEnd { Done, Aborted, OutputFailed };

// The worker's state that the closing reads once it ended.
class DownTimeRun {
 public:
  DownTimeRun(const DownPeriod& period, DownHours hours, IDownOutput& output, const DownHooks& hooks = {})
      : m_period(period), m_hours(hours), m_output(output), m_hooks(hooks) {}

  // The lifts in order, the abort flag looked at before each; a database failure ends the run
  // with its text (Failure).
  DownEnd Run(const std::vector<DownLift>& lifts, IDriveRecords& records, const std::atomic<std::uint8_t>& abort);
  // One lift's records; the abort flag is looked at after each. Failures go out as ReportFailure.
  DownEnd Lift(const DownLift& lift, IDriveRecords& records, const std::atomic<std::uint8_t>& abort);
  // The last lift's total and the grand total, when any piece was written.
  bool Close();
  // The pieces of one run of unchanged counters within each day's window.
  bool ComputeDownTime(const DownLift& lift, const OleDate& from, const OleDate& to);

  std::int32_t GrandMinutes() const { return m_grand; }
  const std::wstring& Failure() const { return m_failure; }

 private:
  void Log(const std::wstring& text) const {
    if (m_hooks.log) m_hooks.log(text);
  }

  DownPeriod m_period;
  DownHours m_hours;
  IDownOutput& m_output;
  DownHooks m_hooks;
  bool m_liftHead = false;
  std::int32_t m_number = 0, m_liftMinutes = 0, m_grand = 0;
  std::wstring m_failure;
};

}  // namespace vexo::tavrin
