/*
 * Runs the journal's print, preview, Excel and CSV commands on one set of records. Each command
 * first selects a range, which leaves the records open, then lays out or writes the rows and
 * closes the records on every way out, exceptions included. The preview is the exception: its
 * records stay open for a short time after the dialog and a timer closes them. Callbacks in the
 * environment take the place of dialogs, printer, workbook and cancel keys where they are set.
 * Printing and preview share the page plan made by SelectPrintRange, which must therefore succeed
 * first.
 */
#include "console/app/JournalPrinter.h"

#include <fstream>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "common/link/errors/ErrorXML.h"
#include "console/app/dialogs/PrintLog.h"
#include "console/config/ExcelCom.h"
#include "console/model/Root.h"

namespace {

constexpr std::uint32_t kStrNothing = 33183;
constexpr std::uint32_t kStrNoExcel = 33184;
constexpr std::uint32_t kStrExcelFailed = 33185;
constexpr std::uint32_t kStrCsvFilter = 33186;
constexpr std::uint32_t kStrCannotOpen = 33187;
constexpr std::uint32_t kStrCancelReport = 33498;
constexpr int kPreviewCloseMs = 5000;
constexpr const wchar_t* kWorkbookWritten = L"Журнал выгружен в файл ";

// Writes the export's rows into the workbook.
class WorkbookSheet : public vexo::journal::ISheet {
 public:
  explicit WorkbookSheet(ExcelCom& book) : m_book(book) {}
  bool SetColumnWidth(int column, double width) override {
    // The fraction is cut off, not rounded: 12.7 becomes 12.
    return m_book.SetColumnWidth(column, static_cast<int>(width));
  }
  bool SetCellText(int row, int column, const std::wstring& text) override {
    return m_book.SetCellText(row, column, text);
  }
  bool SetCellTime(int row, int column, const vexo::OleDate& time) override {
    return m_book.SetCellVariant(row, column, time);
  }
  bool FillRange(int row, int colour) override { return m_book.FillRange(row, colour); }

 private:
  // Not owned; the workbook must outlive the sheet.
  ExcelCom& m_book;
};

}  // namespace

// Takes the keys while an export runs: Ctrl+C there means "stop", not "copy".
class CancelKeys::Filter : public QObject {
 public:
  // Installed on the application, so it sees the key whichever widget has the focus; Ctrl is
  // required with each of the three keys. Returning true keeps the key from its widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->modifiers() & Qt::ControlModifier) &&
          (key->key() == Qt::Key_C || key->key() == Qt::Key_Pause || key->key() == Qt::Key_Cancel)) {
        pressed = true;
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
  bool pressed = false;
};

CancelKeys::CancelKeys() : m_filter(std::make_unique<Filter>()) {
  if (qApp) qApp->installEventFilter(m_filter.get());
}

CancelKeys::~CancelKeys() {
  if (qApp) qApp->removeEventFilter(m_filter.get());
}

// The export runs on the GUI thread, so key presses reach the filter only when events are
// processed here. The flag is cleared on reading: one press leads to one question, and an export
// that goes on can be interrupted again. Other queued events, except those of sockets, are handled
// here too.
bool CancelKeys::Pressed() {
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  const bool pressed = m_filter->pressed;
  m_filter->pressed = false;
  return pressed;
}

// The initialisers read m_env, not the moved-from argument. The root is dereferenced at once and
// must not be null; records given by the environment are used by reference and must outlive the
// printer.
JournalPrinter::JournalPrinter(Env env)
    : m_env(std::move(env)),
      m_rootRecords(*m_env.root),
      m_records(m_env.records ? *m_env.records : m_rootRecords) {
  m_closeTimer.setSingleShot(true);
  m_closeTimer.setInterval(kPreviewCloseMs);
  QObject::connect(&m_closeTimer, &QTimer::timeout, [this] { m_records.Close(); });
}

JournalPrinter::~JournalPrinter() = default;

void JournalPrinter::CloseSelection() {
  m_closeTimer.stop();
  m_records.Close();
}

// Callers pass a copy of their selection, so a cancelled dialog leaves theirs unchanged. They also
// call CloseSelection after a false return, because the dialog can have opened a log through its
// callback before it was cancelled.
bool JournalPrinter::Select(vexo::journal::LogSelection& selection, std::uint32_t& found) {
  // A preview's pending close must not reach the selection opened now.
  m_closeTimer.stop();
  found = 0;
  if (m_env.select) return m_env.select(selection, found);
  CRoot& root = *m_env.root;
  CPrintLog dialog(
      root, selection,
      [&root](const CDispMsg::OpenJour& request, std::uint32_t& count) {
        return root.StateOpenLog(count, request);
      },
      m_env.view ? m_env.view() : nullptr);
  if (dialog.exec() != QDialog::Accepted) return false;
  selection = dialog.Selection();
  found = dialog.Found();
  return true;
}

// A key press alone does not cancel: the operator must confirm it, and with no ask callback the
// export runs to its end.
bool JournalPrinter::Cancelled(CancelKeys* keys) {
  const bool pressed = m_env.cancelKeys ? m_env.cancelKeys() : keys && keys->Pressed();
  return pressed && m_env.ask && m_env.ask(StrFromRes(kStrCancelReport));
}

void JournalPrinter::SetOrientation(QPrinter& printer) const {
  printer.setPageOrientation(m_plan.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// On true the records stay open for painting, and the caller has to see that they are closed; on
// false they are closed already. The caller's selection is updated once the choice is accepted,
// even if it then yields no pages.
bool JournalPrinter::SelectPrintRange(vexo::journal::LogSelection& selection) {
  vexo::journal::LogSelection chosen = selection;
  std::uint32_t found = 0;
  if (!Select(chosen, found)) {
    CloseSelection();
    return false;
  }
  const bool landscape =
      m_env.landscape ? m_env.landscape() : QPrinter().pageLayout().orientation() == QPageLayout::Landscape;
  selection = chosen;
  m_last = chosen;
  m_plan = vexo::journal::PlanPages(found, landscape);
  m_plan.header =
      vexo::journal::PrintHeader(chosen, vexo::OleDate::Now().ToParts().value_or(vexo::DateTimeParts{}));
  if (m_plan.Pages() == 0) {
    CloseSelection();
    if (m_env.info) m_env.info(StrFromRes(kStrNothing));
    return false;
  }
  return true;
}

bool JournalPrinter::PrintPages(QPrinter& printer, bool paper) {
  SetOrientation(printer);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // Qt's preview paints into a picture: what it shows has no state prefixes.
  const bool onPaper =
      paper && painter.paintEngine() && painter.paintEngine()->type() != QPaintEngine::Picture;
  const bool adrLift = m_env.root->AdrLift != 0;
  for (int page = 1; page <= m_plan.Pages(); ++page) {
    // The painter begins on the first page, so a new one is started only from page 2 on; otherwise
    // a blank sheet would come out first.
    if (page > 1) printer.newPage();
    vexo::journal::PaintPage(painter, printer.resolution(), m_plan, page, m_records, adrLift, onPaper,
                             m_env.pictures);
  }
  painter.end();
  return true;
}

// Uses the plan and the open records left by SelectPrintRange, not its argument.
void JournalPrinter::OpenPreview(const vexo::journal::LogSelection&) {
  QWidget* view = m_env.view ? m_env.view() : nullptr;
  QPrinter printer(QPrinter::HighResolution);
  SetOrientation(printer);
  // The preview's own print button prints these pages on the selection still open.
  QPrintPreviewDialog dialog(&printer, view);
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                   [this](QPrinter* p) { PrintPages(*p, true); });
  if (m_env.host) m_env.host->BeginPreview(view);
  try {
    dialog.exec();
  } catch (...) {
    // The host gets its EndPreview on this path too, so each BeginPreview is matched.
    if (m_env.host) m_env.host->EndPreview(view);
    CloseSelection();
    throw;
  }
  if (m_env.host) m_env.host->EndPreview(view);
  // The records close 5000 ms from here, unless Select or CloseSelection stops the timer first.
  m_closeTimer.start();
}

void JournalPrinter::Print(vexo::journal::LogSelection& selection) {
  if (!SelectPrintRange(selection)) return;
  QPrinter printer(QPrinter::HighResolution);
  SetOrientation(printer);
  try {
    if (m_env.printer) {
      m_env.printer(printer);
      PrintPages(printer, true);
    } else {
      QPrintDialog dialog(&printer, m_env.view ? m_env.view() : nullptr);
      dialog.setMinMax(1, std::max(1, m_plan.Pages()));
      if (dialog.exec() == QDialog::Accepted) PrintPages(printer, true);
    }
  } catch (...) {
    CloseSelection();
    throw;
  }
  CloseSelection();
}

void JournalPrinter::ExportExcel(vexo::journal::LogSelection& selection) {
  // The workbook is opened before the range is asked for, so a missing Excel is reported before
  // the operator has chosen anything.
  std::unique_ptr<ExcelCom> book = m_env.workbook ? m_env.workbook() : std::make_unique<ExcelCom>();
  if (!book || !book->Open()) {
    if (m_env.stop) m_env.stop(StrFromRes(kStrNoExcel));
    return;
  }
  vexo::journal::LogSelection chosen = selection;
  std::uint32_t found = 0;
  if (!Select(chosen, found)) {
    CloseSelection();
    book->Show();
    return;
  }
  selection = chosen;
  WorkbookSheet sheet(*book);
  vexo::journal::ExportEnd end = vexo::journal::ExportEnd::Failed;
  try {
    // Created only after the selection dialog has ended, so Ctrl+C still copies there.
    CancelKeys keys;
    end = vexo::journal::WriteSheet(sheet, m_records, found, m_env.root->AdrLift != 0,
                                    [this, &keys] { return Cancelled(&keys); });
  } catch (...) {
    CloseSelection();
    throw;
  }
  CloseSelection();
  if (end == vexo::journal::ExportEnd::Done) {
    book->Exec(L"Range(\"" + ExcelCom::CellName(1, 1) + L"\").Select");
    if (book->Show()) {
      if (m_env.note) m_env.note(kWorkbookWritten + book->Path().wstring());
      return;
    }
    // A workbook that was filled but cannot be shown counts as failed: it is closed below and
    // reported.
    end = vexo::journal::ExportEnd::Failed;
  }
  // A cancelled report keeps the rows written so far in its file, unshown.
  const bool written = book->Close();
  // A cancelled export is silent unless closing the book fails; a failed one is reported even if
  // the book closed well.
  if ((end == vexo::journal::ExportEnd::Failed || !written) && m_env.stop)
    m_env.stop(StrFromRes(kStrExcelFailed));
}

std::optional<std::filesystem::path> JournalPrinter::AskCsvFile() {
  if (m_env.saveFile) return m_env.saveFile();
  // The filter's text is "name(*.csv)|*.csv||"; Qt wants "name(*.csv)".
  std::wstring filter = StrFromRes(kStrCsvFilter);
  // Without a bar, find returns npos and the whole text is kept.
  filter = filter.substr(0, filter.find(L'|'));
  QFileDialog dialog(m_env.view ? m_env.view() : nullptr);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QString::fromStdWString(filter));
  // The ending is added before Qt asks whether an existing file is to be replaced.
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

void JournalPrinter::ExportCsv(vexo::journal::LogSelection& selection) {
  vexo::journal::LogSelection chosen = selection;
  std::uint32_t found = 0;
  if (!Select(chosen, found)) {
    CloseSelection();
    return;
  }
  try {
    std::ofstream out;
    // A file that cannot be opened is reported and the question comes again; the loop ends with an
    // open file or a cancelled dialog.
    for (;;) {
      const std::optional<std::filesystem::path> path = AskCsvFile();
      if (!path) {
        CloseSelection();
        return;
      }
      out.open(*path, std::ios::binary | std::ios::trunc);
      if (out) break;
      out.clear();
      if (m_env.stop) m_env.stop(StrFromRes(kStrCannotOpen) + path->wstring());
    }
    // Handed back only now: if no file is chosen, the caller's selection stays as it was.
    selection = chosen;
    CancelKeys keys;
    vexo::journal::WriteCsv(out, m_records, found, [this, &keys] { return Cancelled(&keys); });
    out.close();
  } catch (...) {
    CloseSelection();
    throw;
  }
  CloseSelection();
}
