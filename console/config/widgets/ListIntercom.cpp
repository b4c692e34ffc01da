/*
 * Lists the entries of an intercom table, a row per entry, and edits that table through menu, keys
 * and double click. Attach supplies the table and the editors, and Fill then builds the rows. The
 * cells point straight at the table's entries, so a handler that changes the table refills the
 * list or removes the row before it returns to the event loop. Questions and the menu go through
 * two replaceable functions, m_ask and m_showMenu.
 */
#include "console/config/widgets/ListIntercom.h"

#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>

#include "common/link/errors/ErrorXML.h"
#include "console/config/EntryEditors.h"
#include "console/config/IntercomText.h"
#include "console/model/TabTermDevB.h"
#include "platform/text/Format.h"

namespace {

QString Res(std::uint32_t id) { return QString::fromStdWString(StrFromRes(id)); }

// A cell of an entry's row; its background follows the entry's mark whenever the list paints.
class IntercomItem final : public QTableWidgetItem {
 public:
  // Keeps a pointer, not a copy: the entry has to live for as long as its cell can be painted.
  IntercomItem(const QString& text, const CTermDevB& entry) : QTableWidgetItem(text), m_entry(&entry) {}
  QVariant data(int role) const override {
    // Looked up at paint time, so a changed mark shows at the next repaint without a refill. Other
    // roles, and entries without the mark bit, use the stored data.
    if (role == Qt::BackgroundRole && (m_entry->m_mark & kIntercomUnreported))
      return QBrush(CListIntercom::UnreportedColor());
    return QTableWidgetItem::data(role);
  }
  const CTermDevB* m_entry;
};

}  // namespace

CListIntercom::CListIntercom(QWidget* parent) : QTableWidget(parent) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setShowGrid(true);
  // With sorting on, a row could move while Fill is still setting its cells.
  setSortingEnabled(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  m_ask = [this](const QString& text) {
    return QMessageBox::question(this, QString(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  m_showMenu = [](QMenu& menu, const QPoint& global) { menu.exec(global); };
}

QColor CListIntercom::UnreportedColor() { return QColor(255, 255, 128); }

// Stores the addresses alone, so both objects must outlive their use here. The rows appear with
// the next Fill.
void CListIntercom::Attach(CTabTermDevB& table, vexo::IEntryEditors& editors) {
  m_table = &table;
  m_editors = &editors;
}

// Rebuilds the list from nothing, which also drops the selection. Without a table the list is left
// empty and that counts as success; false means a row could not be added.
bool CListIntercom::Fill() {
  setRowCount(0);
  if (!m_table) return true;
  int row = 0;
  for (const auto& [address, entry] : *m_table) {
    // Empty slots get no row, and the row number advances only after a row is filled: slots 1, 2
    // (empty) and 3 give rows 0 and 1.
    if (!entry) continue;
    insertRow(row);
    if (row >= rowCount()) return false;
    setItem(row, 0, new IntercomItem(QString::number(entry->Address), *entry));
    setItem(row, 1, new IntercomItem(QString::fromStdWString(entry->Short), *entry));
    setItem(row, 2, new IntercomItem(QString::fromStdWString(entry->Name), *entry));
    ++row;
  }
  return true;
}

// The entry comes from the row's first cell; a missing cell gives null. Dropping const is sound
// because Attach took the table as non-const.
CTermDevB* CListIntercom::EntryAt(int row) const {
  const auto* cell = dynamic_cast<const IntercomItem*>(item(row, 0));
  return cell ? const_cast<CTermDevB*>(cell->m_entry) : nullptr;
}

void CListIntercom::BuildMenu(QMenu& menu, const QPoint& point) const {
  // The string's resource id doubles as the command id that RunCommand receives.
  const auto add = [&menu](std::uint32_t id) { menu.addAction(Res(id))->setData(static_cast<int>(id)); };
  const bool onRow = indexAt(point).isValid();
  add(kStrIntercomInsert);
  if (onRow) {
    add(kStrIntercomChange);
    add(kStrIntercomDelete);
  }
  menu.addSeparator();
  // On an empty list the menu is just insert, separator and paste; copy and clear need rows,
  // change and delete need a row under the pointer.
  const bool rows = onRow || rowCount() > 0;
  if (rows) add(kStrIntercomCopy);
  add(kStrIntercomPaste);
  if (rows) add(kStrIntercomClear);
}

void CListIntercom::RunCommand(int id) {
  switch (id) {
    case kStrIntercomInsert:
      OnInsert();
      break;
    case kStrIntercomChange:
      OnChange();
      break;
    case kStrIntercomDelete:
      OnDelete();
      break;
    case kStrIntercomCopy:
      OnCopy();
      break;
    case kStrIntercomPaste:
      OnPaste();
      break;
    case kStrIntercomClear:
      OnClear();
      break;
    default:
      break;
  }
}

void CListIntercom::keyPressEvent(QKeyEvent* event) {
  // The base class goes first, so the command works on the selection as the key has left it.
  QTableWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Insert:
      OnInsert();
      break;
    case Qt::Key_Delete:
      OnDelete();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnChange();
      break;
    default:
      break;
  }
}

void CListIntercom::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableWidget::mouseDoubleClickEvent(event);
  // The row comes from the selection, not from the position of the click.
  OnChange();
}

void CListIntercom::contextMenuEvent(QContextMenuEvent* event) {
  // The right button's press has already selected the row under the pointer; the point is the
  // viewport's, whose events these are.
  QMenu menu(this);
  BuildMenu(menu, event->pos());
  connect(&menu, &QMenu::triggered, this, [this](QAction* action) { RunCommand(action->data().toInt()); });
  // The menu lives on the stack, so m_showMenu must not return before the choice is made.
  m_showMenu(menu, event->globalPos());
}

// Selected rows come in no promised order, so the lowest is searched for: rows 4 and 2 give 2.
// Without a selection the result is -1.
int CListIntercom::FirstSelectedRow() const {
  int first = -1;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    if (first < 0 || index.row() < first) first = index.row();
  return first;
}

void CListIntercom::OnInsert() {
  if (!m_table || !m_editors) return;
  // The new entry stays outside the table while it is edited, so cancelling leaves the table as it
  // was.
  auto entry = std::make_unique<CTermDevB>(m_table);
  entry->Address = kNewIntercomAddress;
  if (!m_editors->Intercom(*entry, *m_table, vexo::EntryEdit::New)) return;  // the entry goes
  FileIntercom(*m_table, std::move(entry));
  Fill();
}

void CListIntercom::OnChange() {
  if (!m_table || !m_editors) return;
  const int row = FirstSelectedRow();
  CTermDevB* entry = row < 0 ? nullptr : EntryAt(row);
  if (!entry) return;
  // The editor works on the table's own entry, not on a copy; when it is cancelled, neither the
  // filing nor the rows are touched.
  if (!m_editors->Intercom(*entry, *m_table, vexo::EntryEdit::Change)) return;
  // A new address moves the row: the table stays keyed by address and the rows in its order.
  RefileIntercom(*m_table, *entry);
  Fill();
}

// Deletes one entry, that of the topmost selected row, even if several are selected.
void CListIntercom::OnDelete() {
  if (!m_table) return;
  const int row = FirstSelectedRow();
  CTermDevB* entry = row < 0 ? nullptr : EntryAt(row);
  if (!entry) return;
  // For address 12 the question is the delete command's text followed by " 12 ?".
  const QString question =
      Res(kStrIntercomDelete) + QLatin1Char(' ') + item(row, 0)->text() + QStringLiteral(" ?");
  if (!m_ask(question)) return;
  DeleteIntercom(*m_table, *entry);
  // Removing the one row is enough, as the other cells still point at their own entries.
  removeRow(row);
}

void CListIntercom::OnCopy() {
  if (!m_table) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  clipboard->setText(QString::fromStdWString(IntercomCopyText(*m_table)));
}

void CListIntercom::OnPaste() {
  if (!m_table) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data || !data->hasText()) return;
  const std::wstring text = data->text().toStdWString();
  if (text.empty()) return;
  // Parsed before the question and the clearing, so text that can't be read costs no existing
  // entries.
  const auto rows = ParseIntercomText(text);
  if (!rows) return;
  // Pasting replaces the list instead of merging into it; with no rows shown there is nothing to
  // ask about.
  if (rowCount() > 0) {
    if (!m_ask(Res(kStrIntercomPasteClears))) return;
    ClearIntercoms(*m_table);
  }
  PasteIntercoms(*m_table, *rows);
  m_table->m_modified = true;
  Fill();
}

void CListIntercom::OnClear() {
  if (!m_table) return;
  if (!m_ask(Res(kStrIntercomClearAsk))) return;
  ClearIntercoms(*m_table);
  Fill();
}
