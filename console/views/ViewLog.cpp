/*
 * Shows the journal as a table whose model holds only row indexes and reads a record when Qt asks
 * for a cell. The view turns header clicks, keys, mouse presses and menu commands into sorting,
 * narrowing to one lift, printing or calls to the host and the lift tools. Changes to the rows go
 * through the model's AppendNew and Rebuild, which announce them to Qt. Records can drop out of
 * the journal meanwhile, so a row may lose its record between two reads.
 */
#include "console/views/ViewLog.h"

#include <map>

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "console/shell/JourFile.h"

namespace {

using namespace vexo;

constexpr std::uint32_t kStrTitle = 33188;
constexpr std::uint32_t kColumnTitles[journal::kColumns] = {33120, 42000, 33123, 33124};
constexpr std::uint32_t kStrShowAddress = 33182;
constexpr std::uint32_t kStrShowId = 33181;
// Shown in each cell of a row whose record can no longer be read.
const QString kGone = QStringLiteral("??????");

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

// The callback list: rows keep journal indexes; texts and pictures are read when asked for.
class CViewLog::Model : public QAbstractTableModel {
 public:
  // Keeps a reference to the view's own parts, so the view must outlive the model. The journal
  // pointer is dereferenced here and must not be null.
  Model(Parts& parts, QObject* parent)
      : QAbstractTableModel(parent), m_parts(parts), m_source(*parts.journal) {}

  int rowCount(const QModelIndex& parent) const override {
    // A flat table has no rows below a cell, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.Size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : journal::kColumns;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::DecorationRole) return {};
    if (role == Qt::DecorationRole && index.column() != 0) return {};
    const JourEntry* entry = Read(static_cast<std::size_t>(index.row()));
    if (role == Qt::DisplayRole) {
      if (!entry) return kGone;
      // The text is worked out anew on each request, so a change of AdrLift needs only a repaint
      // and no new rows.
      return Q(journal::TextsOf(*entry, m_parts.root->AdrLift != 0)
                   .cells[static_cast<std::size_t>(index.column())]);
    }
    return entry ? Icon(journal::PictureIcon(*entry)) : QVariant();
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= journal::kColumns)
      return {};
    return Q(StrFromRes(kColumnTitles[section]));
  }

  // The record of a row, in the journal's current-record buffer until the next read.
  const JourEntry* Read(std::size_t row) const {
    // Qt calls this through data() while it paints, when the model must not be reset. A narrowed
    // list that records have dropped out of is therefore refilled later, from the event loop.
    if (m_rows.Narrowed() && m_source.Dropped() != m_droppedSeen) ScheduleRefill();
    const auto index = m_rows.IndexNow(row, m_source.Dropped());
    return index ? m_source.Read(*index) : nullptr;
  }

  bool AppendNew() {
    // Qt wants to hear of a change before it happens, but its extent is known only after
    // appending. So a copy is extended first and moved in between the begin and end calls.
    journal::JournalRows next = m_rows;
    const auto change = next.AppendNew(m_source);
    if (change.rebuilt) {
      beginResetModel();
      m_rows = std::move(next);
      endResetModel();
    } else if (change.to > change.from) {
      // The change ends before change.to, while Qt wants the last row itself: from 10 to 13
      // announces rows 10 to 12.
      beginInsertRows({}, static_cast<int>(change.from), static_cast<int>(change.to) - 1);
      m_rows = std::move(next);
      endInsertRows();
    }
    return true;
  }

  // Runs fn on the rows inside a model reset and then notes the dropped count they were built for.
  // The reset also clears the view's current row and selection, so a command that needs a focused
  // row finds none afterwards.
  template <typename Fn>
  void Rebuild(Fn fn) {
    beginResetModel();
    fn(m_rows, m_source);
    m_droppedSeen = m_source.Dropped();
    endResetModel();
  }

  void ScheduleRefill() const {
    // One paint reads many cells, but one refill is enough for all of them.
    if (m_refillQueued) return;
    m_refillQueued = true;
    auto* self = const_cast<Model*>(this);
    // With the model as its context the timer is dropped if the model is destroyed first.
    QTimer::singleShot(0, self, [self] {
      // Cleared before the refill so that a later read can queue the next one.
      self->m_refillQueued = false;
      self->RefillIfMoved();
    });
  }
  void RefillIfMoved() {
    // Checked again because the rows may have been rebuilt or widened between the queuing and this
    // call.
    if (!m_rows.Narrowed() || m_source.Dropped() == m_droppedSeen) return;
    Rebuild([](journal::JournalRows& rows, journal::IJournalSource& source) { rows.RefillIfMoved(source); });
  }

  void Repaint() {
    // An empty table has no last row to name. Unlike a reset, this signal keeps the selection and
    // the scroll position.
    if (rowCount({}) > 0) emit dataChanged(index(0, 0), index(rowCount({}) - 1, journal::kColumns - 1));
  }

  const journal::JournalRows& Rows() const { return m_rows; }

 private:
  QVariant Icon(std::int32_t resource) const {
    auto it = m_icons.find(resource);
    if (it == m_icons.end()) {
      QIcon icon;
      // Without a picture set an empty icon is cached, so the cell just stays without a picture.
      if (m_parts.pictures) icon = QIcon(m_parts.pictures->Picture(resource, QSize(16, 16)));
      it = m_icons.emplace(resource, icon).first;
    }
    return it->second;
  }

  Parts& m_parts;
  // Mutable because the const data() path reads records through it.
  mutable journal::JourFileSource m_source;
  journal::JournalRows m_rows;
  std::uint64_t m_droppedSeen = 0;
  mutable bool m_refillQueued = false;
  mutable std::map<std::int32_t, QIcon> m_icons;
};

CViewLog::CViewLog(Parts parts, QWidget* parent)
    : QTableView(parent), m_parts(parts), m_frame(*this, parts.root, parts.host, parts.tools, kStrTitle) {
  m_model = std::make_unique<Model>(m_parts, nullptr);
  setModel(m_model.get());
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setIconSize(QSize(16, 16));
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(18);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setSortingEnabled(false);  // the view sorts its rows itself
  setWordWrap(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { OnHeaderClicked(column); });
  // If the present time cannot be split into parts, the selection starts from empty ones.
  m_selection = journal::InitialSelection(OleDate::Now().ToParts().value_or(DateTimeParts{}));
  if (m_parts.registry) m_parts.registry->journal = this;
}

CViewLog::~CViewLog() {
  // Another journal view may have registered itself since; its entry must stay.
  if (m_parts.registry && m_parts.registry->journal == this) m_parts.registry->journal = nullptr;
  // The model is a member and goes before the QTableView base does, so the base has to let go of
  // it first.
  setModel(nullptr);
}

const journal::JournalRows& CViewLog::Rows() const { return m_model->Rows(); }

void CViewLog::OnInitialUpdate() {
  const auto widths = journal::ReadColLog(m_parts.root->ColLog);
  for (int c = 0; c < journal::kColumns; ++c) setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  AppendNewRows();
  if (Rows().Size() == 0) viewport()->update();
  // In work mode the columns can be neither resized nor clicked.
  if (m_parts.host->Mode() == views::kWorkMode) horizontalHeader()->setEnabled(false);
  setShowGrid(true);
}

void CViewLog::OnActivateView(bool activate) { m_frame.OnActivateView(activate); }

bool CViewLog::AppendNewRows() {
  const bool ok = m_model->AppendNew();
  if (Rows().Size() > 0) scrollToBottom();
  return ok;
}

void CViewLog::ShowAll() {
  // Two separate model changes: a reset to no rows, then the ordinary append, which also scrolls
  // to the end.
  m_model->Rebuild([](journal::JournalRows& rows, journal::IJournalSource&) { rows.Clear(); });
  AppendNewRows();
}

void CViewLog::ShowLiftMessages(std::uint32_t liftId) {
  IViewHost& host = *m_parts.host;
  // The pause is set before the rows are narrowed, and the toolbar button is pressed at the end to
  // match it.
  host.SetJournalPaused(true);
  CRoot* root = m_parts.root;
  m_model->Rebuild([&](journal::JournalRows& rows, journal::IJournalSource& source) {
    rows.ShowLift(source, liftId, [root](std::uint32_t id) {
      return root->LiftIndex.Find(static_cast<std::int32_t>(id)) != nullptr;
    });
  });
  if (Rows().Size() > 0) scrollToBottom();
  // Only work mode starts the pause timer; in the other modes the journal is paused without one.
  if (host.Mode() == views::kWorkMode) host.StartFrameTimer(kTimerPause, kPauseMs);
  host.PressButton(kButtonPause, true);
}

void CViewLog::PreviewLift(std::uint32_t liftId) {
  // A selection already on this lift is kept as it is. An unknown id returns before anything is
  // changed or opened.
  if (!m_selection.lift || static_cast<std::uint32_t>(m_selection.lift->IdDB) != liftId) {
    auto* lift = static_cast<CLift*>(m_parts.root->LiftIndex.Find(static_cast<std::int32_t>(liftId)));
    if (!lift) return;
    m_selection.lift = lift;
  }
  if (m_parts.print && m_parts.print->SelectPrintRange(m_selection)) m_parts.print->OpenPreview(m_selection);
}

void CViewLog::ExportExcel() {
  if (m_parts.print) m_parts.print->ExportExcel(m_selection);
}

void CViewLog::ExportCsv() {
  if (m_parts.print) m_parts.print->ExportCsv(m_selection);
}

void CViewLog::UpdateTitle() { m_frame.UpdateTitle(); }

void CViewLog::SaveColumnWidths() {
  std::vector<std::int32_t> widths;
  for (int c = 0; c < 5 && c < model()->columnCount({}); ++c) widths.push_back(columnWidth(c));
  const std::wstring text = journal::FormatColLog(widths);
  CRoot& root = *m_parts.root;
  // Unchanged widths cost no save of the root.
  if (text == root.ColLog) return;
  root.ColLog = text;
  root.m_modified = true;
  root.XMLSave();
}

CLift* CViewLog::LiftOfRow(int row) {
  // Qt gives row -1 for a click below the last row and for a missing current index.
  if (row < 0) return nullptr;
  const JourEntry* entry = m_model->Read(static_cast<std::size_t>(row));
  if (!entry) return nullptr;
  CLiftB* lift = m_parts.root->LiftIndex.Find(static_cast<std::int32_t>(entry->IdLift));
  // The index holds nodes of the base type, so the cast is made only after the type is checked.
  return lift && lift->GetType() == kTypeLift ? static_cast<CLift*>(lift) : nullptr;
}

void CViewLog::SortByColumn(int column) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool adrLift = m_parts.root->AdrLift != 0;
  // A narrowed list is brought up to date first, so that the sort works on records that are still
  // there. For other lists this does nothing.
  m_model->RefillIfMoved();
  m_model->Rebuild([column, adrLift](journal::JournalRows& rows, journal::IJournalSource& source) {
    rows.Sort(source, column, adrLift);
  });
  QApplication::restoreOverrideCursor();
}

void CViewLog::OnHeaderClicked(int column) {
  // The lift column offers a menu instead of sorting at once, since it can show either the address
  // or the ID.
  if (column != 1) {
    SortByColumn(column);
    return;
  }
  QMenu menu(this);
  // The entry offers the opposite of what is shown now: with AdrLift set it offers the ID.
  menu.addAction(Q(StrFromRes(m_parts.root->AdrLift ? kStrShowId : kStrShowAddress)))
      ->setData(kCmdToggleAdrLift);
  menu.addAction(Q(StrFromRes(kCmdSortByLift)))->setData(kCmdSortByLift);
  // A menu closed without a choice gives null and nothing happens.
  if (QAction* chosen = m_parts.menus->Exec(menu, QCursor::pos())) OnCommand(chosen->data().toInt());
}

void CViewLog::OnCommand(int command) {
  CRoot& root = *m_parts.root;
  // Commands that need no lift are finished in this switch. The rest fall out of it and need the
  // lift of the focused row.
  switch (command) {
    case kCmdToggleAdrLift:
      root.AdrLift = root.AdrLift ? 0 : 1;
      root.m_modified = true;
      root.XMLSave();
      m_model->Repaint();
      return;
    case kCmdSortByLift:
      SortByColumn(1);
      return;
    case kCmdPrint:
      if (m_parts.print) m_parts.print->Print(m_selection);
      return;
    case kCmdPrintPreview:
      if (m_parts.print && m_parts.print->SelectPrintRange(m_selection))
        m_parts.print->OpenPreview(m_selection);
      return;
    default:
      break;
  }
  CLift* lift = LiftOfRow(currentIndex().row());
  if (!lift) return;  // no focused row, a record gone or a lift not in the structure
  switch (command) {
    case kCmdPreviewLift:
      PreviewLift(static_cast<std::uint32_t>(lift->IdDB));
      break;
    case kCmdShowLiftMessages:
      ShowLiftMessages(static_cast<std::uint32_t>(lift->IdDB));
      break;
    case kCmdShowPanora:
      m_parts.host->ShowPanoraDlg(*lift);
      break;
    case kCmdSelect:
    case kCmdUnselect:
      lift->IsSelected = lift->IsSelected ? 0 : 1;
      m_parts.host->RedrawLift(*lift);
      break;
    default:
      // Any other number goes to the lift tools, so a new command for one lift needs no case here.
      m_parts.tools->LiftCommand(command, *lift);
      break;
  }
}

void CViewLog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    m_parts.host->OpenDrivLiftOfCurrent();
    // The key stops here and does not reach the table's own handling.
    return;
  }
  QTableView::keyPressEvent(event);
}

void CViewLog::mousePressEvent(QMouseEvent* event) {
  // Qt's handling comes first because it moves the current row to the one pressed, and the
  // right-button branch below reads the current row.
  QTableView::mousePressEvent(event);
  const QPoint point = event->position().toPoint();
  const int row = rowAt(point.y());
  if (event->button() == Qt::LeftButton) {
    if (row < 0) return;
    if (CLift* lift = LiftOfRow(row)) m_frame.PickLift(*lift);
  } else if (event->button() == Qt::RightButton) {
    if (m_parts.host->Mode() != views::kWorkMode) return;
    if (CLift* lift = LiftOfRow(currentIndex().row())) m_frame.ShowWorkMenu(*lift, point);
  }
}

void CViewLog::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  // A double click below the last row gives -1, for which LiftOfRow returns null.
  if (CLift* lift = LiftOfRow(rowAt(event->position().toPoint().y()))) m_frame.RunLiftInWorkMode(*lift);
}

void CViewLog::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  // Gaining the focus counts as activation, so the title and the mode's background are renewed
  // here too.
  OnActivateView(true);
}
