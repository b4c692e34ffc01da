/*
 * Lets the user select journal events, shows them as pages and prints them. SelectEvents fills the
 * document and works out the page plan; the preview and the printer then both paint that plan
 * through PrintPages. The selection, the document and the plan are shared state, so SelectEvents
 * has to succeed before there is anything to show.
 */
#include "reports/app/widgets/JournalView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/app/dialogs/PrintLog.h"
#include "console/model/RootB.h"
#include "reports/app/TavrinRules.h"

namespace vexo::tavrin {

namespace {

constexpr std::uint32_t kStrJournalTitle = 33516;  // "Окно просмотра и печати журнала"
constexpr std::uint32_t kStrNoEvents = 33183;      // "Нет событий, удовлетворяющих указанным условиям"

// The pages of the found events and their header: 43 lines a page in landscape, 63 in portrait.
journal::PagePlan JournalPlan(std::uint32_t found, bool landscape, const journal::LogSelection& selection,
                              const OleDate& now) {
  journal::PagePlan plan = journal::PlanPages(found, landscape);
  const auto parts = now.ToParts();
  // If the date cannot be split into parts, the header is made with default parts instead of
  // failing.
  plan.header = journal::PrintHeader(selection, parts ? *parts : DateTimeParts{});
  return plan;
}

}  // namespace

// The root is dereferenced here and must not be null. Messages go to the environment's boxes if
// given, else to the view's own.
CJournalView::CJournalView(Env env, QWidget* parent)
    : QWidget(parent),
      m_env(std::move(env)),
      m_ownBoxes(this),
      m_boxes(m_env.boxes ? m_env.boxes : &m_ownBoxes),
      m_doc(*m_env.root),
      m_selection(journal::InitialSelection(OleDate::Now().ToParts().value_or(DateTimeParts{}))),
      m_preview(new QPrintPreviewWidget(&m_previewPrinter, this)),
      m_print(new QPushButton(QStringLiteral("Печать..."))) {
  m_print->setObjectName(QStringLiteral("57607"));
  auto* bar = new QHBoxLayout;
  bar->addWidget(m_print);
  bar->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(m_preview, 1);
  // The preview paints into a picture: what it shows has no state prefixes.
  connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { PrintPages(*p, false); });
  connect(m_print, &QPushButton::clicked, this, &CJournalView::OnPrint);
}

CJournalView::~CJournalView() = default;

// Without a printer in the environment, a fresh QPrinter supplies the default printer's
// orientation. It is read on each call, so later changes to the settings are seen.
bool CJournalView::Landscape() const {
  if (m_env.printer) return m_env.printer->pageLayout().orientation() == QPageLayout::Landscape;
  return QPrinter().pageLayout().orientation() == QPageLayout::Landscape;
}

// The dialog calls the function below to run its query. The selection and plan are replaced only
// when the dialog is accepted; the result is true only if there are pages to show.
bool CJournalView::SelectEvents() {
  const std::int32_t team = m_env.root->IdDB;
  CPrintLog dialog(
      *m_env.root, m_selection,
      [this, team](const CDispMsg::OpenJour& request, std::uint32_t& found) {
        try {
          const EventSelectParams params = JournalParams(request, team);
          found = m_env.select ? m_env.select(params, m_doc) : SelectJournal(m_env.connection, params, m_doc);
          return true;
        } catch (const ReportFailure& failure) {
          // Drops events read before the failure, so a partial selection cannot be shown as a
          // whole one.
          m_doc.Clear();
          m_boxes->Message(failure.Text(), BoxIcon::Stop);
          return false;
        }
      },
      this);
  const int result = m_env.runDialog ? m_env.runDialog(dialog) : dialog.exec();
  if (result != QDialog::Accepted) return false;
  m_selection = dialog.Selection();
  m_plan = JournalPlan(dialog.Found(), Landscape(), m_selection, OleDate::Now());
  if (m_plan.Pages() == 0) {
    m_boxes->Message(ResText(kStrNoEvents), BoxIcon::Information);
    return false;
  }
  // Set before the refresh, because updatePreview asks for painting and so runs PrintPages.
  m_previewPrinter.setPageOrientation(m_plan.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  m_preview->updatePreview();
  return true;
}

void CJournalView::OnInitialUpdate() { setWindowTitle(QString::fromStdWString(ResText(kStrJournalTitle))); }

bool CJournalView::PrintPages(QPrinter& printer, bool paper) {
  // The page breaks were counted for the plan's orientation, so it overrides whatever the printer
  // has, including a choice made in the print dialog. It is set before painting begins so that the
  // first page has it too.
  printer.setPageOrientation(m_plan.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const bool adrLift = m_env.root->AdrLift != 0;
  for (int page = 1; page <= m_plan.Pages(); ++page) {
    // Beginning to paint already opens page 1, so three pages need only two page changes.
    if (page > 1) printer.newPage();
    journal::PaintPage(painter, printer.resolution(), m_plan, page, m_doc, adrLift, paper, m_env.pictures);
  }
  return painter.end();
}

// Plans the pages again from the number of events already found, without a new query.
void CJournalView::OnPrint() {
  // The orientation and the pages as the printer's settings are now.
  m_plan = JournalPlan(m_plan.found, Landscape(), m_selection, OleDate::Now());
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(m_plan.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  bool chosen = false;
  if (m_env.choosePrinter) {
    chosen = m_env.choosePrinter(printer);
  } else {
    QPrintDialog dialog(&printer, this);
    // The upper limit is kept at 1 or more, so the range stays valid even for an empty plan.
    dialog.setMinMax(1, std::max(1, m_plan.Pages()));
    chosen = dialog.exec() == QDialog::Accepted;
  }
  if (chosen) PrintPages(printer, true);
  // The frame closes whether or not the user went on to print.
  if (QWidget* frame = parentWidget()) frame->close();
}

}  // namespace vexo::tavrin
