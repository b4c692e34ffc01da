#pragma once
// A report dialog's course without its window: Start gathers the lifts, cuts the period, writes
// the heading and starts the worker; Done, on 32776, takes the worker's outcome, writes the
// closing record and forms the report, or hands the spreadsheet over. A member of the family
// (one report) tells the frame its checks, its heading and its lift step.
//
// GUI thread, except IReportMember::MakeStep, which runs on the worker before its first lift.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/config/ExcelCom.h"
#include "console/config/ReportData.h"
#include "reports/app/FormedReport.h"
#include "reports/app/ReportFrame.h"

namespace vexo::tavrin {

class IReportMember {
 public:
  virtual ~IReportMember() = default;
  // The member's own check after the gathering (no fault chosen and the like): its message.
  virtual std::optional<std::uint32_t> CheckStart() { return std::nullopt; }
  // Its document fields after "&12;".
  virtual std::vector<std::pair<int, std::wstring>> DocumentFields() { return {}; }
  virtual SheetHeading Sheet() = 0;
  // Its step over the lifts, writing into the output; the period as cut, made on the worker.
  virtual std::unique_ptr<ILiftStep> MakeStep(ReportOutput& output, const Period& period) = 0;
  // What 32775 adds to a lift's position (from 0); one report counts from 1.
  virtual int ProgressOffset() const { return 0; }
  // A member whose heading is its own writes it here, into the data file or the spreadsheet
  // (setting the row its records start at; a failing cell throws ReportFailure), and returns
  // true; false leaves the heading to the frame.
  virtual bool WriteOwnHeading(CReportData* /*file*/, ExcelCom* /*book*/, const Period&, int& /*firstRow*/) {
    return false;
  }
  // Likewise its closing after the worker ended, before the spreadsheet is shown or the report
  // formed; false leaves the closing record and the incomplete mark to the frame.
  virtual bool WriteOwnClosing(CReportData* /*file*/, ExcelCom* /*book*/, const ReportOutcome&) { return false; }
  // The print form and the formed report's title.
  virtual std::wstring Form() const = 0;
  virtual std::wstring Title() const = 0;
};

struct ReportStart {
  std::function<bool(const CLiftB&)> checked;
  LiftFilters filters;
  OleDate first, last;  // the calendar's range
  bool excel = false;
  bool keepOrder = false;  // a report's own pickers: each day as given, an end before the start too
};

struct ReportNotice {
  std::wstring text;
  bool error = false;  // shown with the error icon
};

struct ReportFrameEnv {
  CRootB* root = nullptr;
  IFormedReport* formed = nullptr;
  IMessageSink* sink = nullptr;                         // the dialog's: 32775 and 32776
  std::function<std::unique_ptr<ExcelCom>()> workbook;  // null: the product's .xlsx
};

class ReportDialogLogic {
 public:
  ReportDialogLogic(IReportMember& member, ReportFrameEnv env) : m_member(member), m_env(std::move(env)) {}
  // A dialog that formed nothing (cancelled, or its report went to the spreadsheet) takes its
  // data file with it; a formed report's file belongs to the report document.
  ~ReportDialogLogic();
  ReportDialogLogic(const ReportDialogLogic&) = delete;
  ReportDialogLogic& operator=(const ReportDialogLogic&) = delete;

  // Start steps after the dialog's own validation: a notice when nothing started, none when the
  // worker runs.
  std::optional<ReportNotice> Start(const ReportStart& start);
  void Abort() { m_worker.Abort(); }
  // Aborts a running worker and waits for it; a member whose step reaches its own parts calls it
  // before those parts go.
  void EndWorker() {
    m_worker.Abort();
    m_worker.Finish();
  }
  bool Running() const { return m_worker.Running(); }
  // On 32776: the notices to show, in order; the dialog then ends with OK.
  std::vector<ReportNotice> Done();

  std::size_t LiftCount() const { return m_lifts.size(); }
  const Period& GetPeriod() const { return m_period; }
  const CReportData& Data() const { return m_data; }
  const ExcelCom* Book() const { return m_book.get(); }
  const ReportOutcome& Outcome() const { return m_outcome; }

 private:
  IReportMember& m_member;
  ReportFrameEnv m_env;
  CReportData m_data;  // made with the dialog, so its file exists from the start
  std::unique_ptr<ExcelCom> m_book;
  std::unique_ptr<ReportOutput> m_output;
  std::vector<CLiftB*> m_lifts;
  Period m_period;
  bool m_excel = false;
  bool m_formed = false;  // the data file went to the generator
  ReportOutcome m_outcome;
  ReportWorker m_worker;  // last: ends before what it writes into
};

}  // namespace vexo::tavrin
