/*
 * Runs one report in two halves on the GUI thread. Start checks the request, writes the heading
 * and hands the lifts to the worker; Done joins the worker, writes the closing and passes the data
 * file to the generator or shows the workbook. In between, the worker's step writes through
 * m_output into m_data or m_book, so Done calls Finish before it touches them.
 */
#include "reports/app/ReportDialogLogic.h"

#include <filesystem>
#include <system_error>

#include "console/model/RootB.h"
#include "reports/app/TavrinRules.h"

namespace vexo::tavrin {

// The worker is joined first because its step may still be writing into the file removed here.
ReportDialogLogic::~ReportDialogLogic() {
  m_worker.Abort();
  m_worker.Finish();
  if (!m_formed && !m_data.Path().empty()) {
    std::error_code ec;
    std::filesystem::remove(m_data.Path(), ec);
  }
}

std::optional<ReportNotice> ReportDialogLogic::Start(const ReportStart& start) {
  if (Running() || !m_env.root || !m_env.sink) return std::nullopt;
  Gathered gathered = GatherLifts(*m_env.root, start.checked, start.filters);
  if (auto message = GatherMessage(gathered.result)) return ReportNotice{ResText(*message)};
  if (auto message = m_member.CheckStart()) return ReportNotice{ResText(*message)};
  // CutPeriod swaps reversed days, so each day is cut on its own to keep the order: the 10th to
  // the 3rd stays so instead of becoming the 3rd to the 10th.
  m_period = start.keepOrder
                 ? Period{CutPeriod(start.first, start.first).start, CutPeriod(start.last, start.last).start}
                 : CutPeriod(start.first, start.last);
  m_excel = start.excel;

  const ReportHeading heading{m_period, m_env.root->Name.Wide(), start.filters, m_member.DocumentFields()};
  int firstRow = 1;
  if (m_excel) {
    m_book = m_env.workbook ? m_env.workbook() : std::make_unique<ExcelCom>();
    if (!m_book || !m_book->Open()) {
      m_book.reset();
      return ReportNotice{ResText(kStrNoExcel), true};
    }
    try {
      if (!m_member.WriteOwnHeading(nullptr, m_book.get(), m_period, firstRow))
        firstRow = WriteSheetHeading(*m_book, heading, m_member.Sheet());
    } catch (const ReportFailure&) {
      m_book.reset();
      return ReportNotice{ResText(kStrExcelFailed), true};
    }
  } else if (!m_member.WriteOwnHeading(&m_data, nullptr, m_period, firstRow)) {
    WriteDocumentFields(m_data, heading);
  }
  // One destination is null, and ReportOutput skips the calls meant for it. m_output and m_period
  // must be set before the worker starts, as MakeStep gets them on its thread.
  m_output = std::make_unique<ReportOutput>(m_excel ? nullptr : &m_data, m_book.get(), firstRow);
  m_lifts = std::move(gathered.lifts);
  if (!m_worker.Start(
          m_lifts, [this] { return m_member.MakeStep(*m_output, m_period); }, *m_env.sink,
          m_member.ProgressOffset()))
    return ReportNotice{ResText(kStrNoWorker)};
  return std::nullopt;
}

std::vector<ReportNotice> ReportDialogLogic::Done() {
  std::vector<ReportNotice> notices;
  if (!m_output) return notices;
  m_outcome = m_worker.Finish();
  // A failed run is shown with its own text and its output says it is not the whole report.
  if (!m_outcome.failure.empty()) notices.push_back({m_outcome.failure, true});
  if (m_excel) {
    bool own = false;
    try {
      own = m_member.WriteOwnClosing(nullptr, m_book.get(), m_outcome);
    } catch (const ReportFailure&) {
      notices.push_back({ResText(kStrExcelFailed), true});
      // Counts as written, so no incomplete mark goes into a workbook that has just failed.
      own = true;
    }
    if (!own && !m_outcome.failure.empty()) WriteSheetIncomplete(*m_book, m_output->Row() + 1, m_outcome.failure);
    if (!m_book->Show()) notices.push_back({ResText(kStrExcelFailed), true});
    return notices;
  }
  if (!m_member.WriteOwnClosing(&m_data, nullptr, m_outcome)) WriteClosingRecord(m_data, *m_output, m_outcome.failure);
  std::wstring title = m_member.Title();
  if (!m_outcome.failure.empty()) title += L" (" + ResText(kStrIncomplete) + L")";
  if (m_env.formed) {
    // From here on the destructor leaves the data file alone, since the opened report still uses
    // it.
    m_formed = true;
    m_env.formed->RunKolum(m_data, m_member.Form(), title);
  }
  return notices;
}

}  // namespace vexo::tavrin
