/*
 * Shows table entries as rows of a Qt table and inserts, changes and deletes them through the
 * one-entry editors. Column 0 of a row carries a raw pointer to its entry, so a handler goes from
 * the selected row to the entry, edits or deletes it, then brings the row up to date. Keys, double
 * clicks, the context menu and the dialogs' buttons end in the same three virtual handlers. Init
 * has to run first, since it sets the table, the editors and the columns before it puts the rows.
 * Rows and table must change together, or a row keeps a pointer to a deleted entry.
 */
#include "console/config/widgets/EntryLists.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/config/DialogExchange.h"
#include "console/config/EntryEditors.h"
#include "console/config/EntryLists.h"
#include "console/model/Lift.h"
#include "console/model/TabKeyB.h"
#include "console/model/TabOutB.h"
#include "console/model/TabStateB.h"

namespace {

QString Res(std::uint32_t id) { return QString::fromStdWString(vexo::ConfigString(id)); }

// Data role under which the cell of column 0 keeps its entry pointer, apart from the shown text.
// EntryOfRow reads it back, so a row finds its entry whatever its text says or wherever a sort
// puts it.
constexpr int kEntryRole = Qt::UserRole + 1;

}  // namespace

// The three ids do double duty: RunCommand compares them as commands, and BuildMenu loads the menu
// texts from the string resources of the same numbers. The delete id also selects the wording of
// the delete question.
CEntryListBase::CEntryListBase(int insertId, int changeId, int deleteId, QWidget* parent)
    : QTableWidget(parent), m_insertId(insertId), m_changeId(changeId), m_deleteId(deleteId) {
  // No typing into cells: a change goes through an editor, which works on the entry itself, and
  // the cells are then rewritten from the entry.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setShowGrid(true);
  // Qt's own sorting would move a row as soon as a cell is set, while the fills go on writing by
  // row number. CKey sorts its rows itself.
  setSortingEnabled(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_ask = [this](const QString& text) {
    return QMessageBox::question(this, QString(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  // exec blocks until the menu closes, which contextMenuEvent relies on because its menu is a
  // local variable.
  m_showMenu = [](QMenu& menu, const QPoint& global) { menu.exec(global); };
}

// The column count comes first because labels and widths apply to existing columns. It must also
// precede a fill: SetCells drops cells beyond columnCount().
void CEntryListBase::SetColumns(const std::vector<Column>& columns) {
  setColumnCount(static_cast<int>(columns.size()));
  QStringList headers;
  for (const Column& c : columns) headers << c.header;
  setHorizontalHeaderLabels(headers);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) setColumnWidth(i, columns[i].width);
}

// The point is in viewport coordinates. Beside the rows the menu stays empty, and contextMenuEvent
// takes that as the sign to show nothing.
void CEntryListBase::BuildMenu(QMenu& menu, const QPoint& point) const {
  if (!indexAt(point).isValid()) return;
  for (int id : {m_insertId, m_changeId, m_deleteId})
    menu.addAction(Res(static_cast<std::uint32_t>(id)))->setData(id);
}

// Does not ask Editable(), so a list that can be read-only has to check this in its handlers, as
// CKey does. An id that is none of the three is ignored.
void CEntryListBase::RunCommand(int id) {
  if (id == m_insertId)
    OnInsert();
  else if (id == m_changeId)
    OnChange();
  else if (id == m_deleteId)
    OnDelete();
}

// The base class goes first so that moving and selecting by key work even in a read-only list;
// only the editing keys depend on Editable().
void CEntryListBase::keyPressEvent(QKeyEvent* event) {
  QTableWidget::keyPressEvent(event);
  if (!Editable()) return;
  switch (event->key()) {
    case Qt::Key_Insert:
      OnInsert();
      break;
    case Qt::Key_Delete:
      OnDelete();
      break;
    // Return is the key of the main block and Enter that of the number pad; Qt reports them as
    // different keys.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnChange();
      break;
    default:
      break;
  }
}

void CEntryListBase::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableWidget::mouseDoubleClickEvent(event);
  if (Editable()) OnChange();
}

void CEntryListBase::contextMenuEvent(QContextMenuEvent* event) {
  if (!Editable()) return;
  QMenu menu(this);
  BuildMenu(menu, event->pos());
  if (menu.actions().isEmpty()) return;
  // The connection ends with the local menu, so nothing remains connected between two right
  // clicks.
  connect(&menu, &QMenu::triggered, this, [this](QAction* action) { RunCommand(action->data().toInt()); });
  m_showMenu(menu, event->globalPos());
}

// Gives the topmost selected row, or -1 with no selection. The minimum is searched because
// selectedRows() promises no order: with rows 5 and 2 selected the result is 2.
int CEntryListBase::FirstSelectedRow() const {
  int first = -1;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    if (first < 0 || index.row() < first) first = index.row();
  return first;
}

// The question names the entry by the text shown in column 0, so it must be asked while the row
// still exists. A row without that cell is asked about with an empty text.
bool CEntryListBase::AskDelete(int row) {
  const QTableWidgetItem* cell = item(row, 0);
  const std::wstring column0 = cell ? cell->text().toStdWString() : std::wstring();
  return m_ask(
      QString::fromStdWString(vexo::DeleteQuestion(static_cast<std::uint32_t>(m_deleteId), column0)));
}

// Writes from firstColumn up to the shorter of the cells and the columns. With 7 cells and
// firstColumn 1, columns 1 to 6 are written and column 0 keeps its text, entry pointer and icon.
// Existing items are reused, and new ones belong to the table after setItem.
void CEntryListBase::SetCells(int row, const std::vector<std::wstring>& cells, int firstColumn) {
  for (int c = firstColumn; c < static_cast<int>(cells.size()) && c < columnCount(); ++c) {
    QTableWidgetItem* cell = item(row, c);
    if (!cell) {
      cell = new QTableWidgetItem;
      setItem(row, c, cell);
    }
    cell->setText(QString::fromStdWString(cells[static_cast<std::size_t>(c)]));
  }
}

// Null for a row without a cell in column 0. The pointer has lost its type, so EntryAt must cast
// it to the very type that the list passed to PutFirstCell.
void* CEntryListBase::EntryOfRow(int row) const {
  const QTableWidgetItem* cell = item(row, 0);
  return cell ? cell->data(kEntryRole).value<void*>() : nullptr;
}

namespace {

// A new row whose column 0 carries the entry.
QTableWidgetItem* PutFirstCell(QTableWidget& list, int row, const std::wstring& text, void* entry) {
  auto* cell = new QTableWidgetItem(QString::fromStdWString(text));
  cell->setData(kEntryRole, QVariant::fromValue(entry));
  // The table takes the item over and deletes the one that was there, together with its icon. Code
  // that sets an icon has to run after this.
  list.setItem(row, 0, cell);
  return cell;
}

}  // namespace

// Outputs.

CListOut::CListOut(QWidget* parent)
    : CEntryListBase(vexo::kStrOutInsert, vexo::kStrOutChange, vexo::kStrOutDelete, parent) {}

// The columns stand in the order of the texts from OutCells, since SetCells matches them by index
// alone.
void CListOut::Init(CTabOutB& table, vexo::IEntryEditors& editors) {
  m_table = &table;
  m_editors = &editors;
  SetColumns({{QStringLiteral("N"), 20},
              {Res(33402), 90},
              {Res(33403), 180},
              {Res(33404), 90},
              {Res(33405), 180},
              {Res(33406), 55},
              {Res(33407), 65}});
  Fill();
}

// Rebuilds the rows from nothing, which also drops the selection. Without a table the list is just
// empty, and that counts as success.
bool CListOut::Fill() {
  setRowCount(0);
  if (!m_table) return true;
  int row = 0;
  for (COutB* out : vexo::DefinedOuts(*m_table)) {
    insertRow(row);
    // insertRow returns nothing, so a failed insertion is noticed by the row count that has not
    // grown past the new index.
    if (row >= rowCount()) return false;
    const auto cells = vexo::OutCells(*out, m_plainMarks);
    PutFirstCell(*this, row, cells[0], out);
    SetCells(row, cells, 1);
    ++row;
  }
  return true;
}

COutB* CListOut::EntryAt(int row) const { return static_cast<COutB*>(EntryOfRow(row)); }

// The new entry stays outside the table until the editor accepts it. Then the table becomes its
// owner, and the list is filled again rather than extended, because DefinedOuts decides which
// entries appear and in what order.
void CListOut::OnInsert() {
  if (!m_table || !m_editors) return;
  auto entry = std::make_unique<COutB>(0, m_table);
  if (!m_editors->CustomOut(*entry, *m_table, vexo::EntryEdit::New)) return;  // the entry goes
  m_table->Add(std::move(entry));
  Fill();
}

// The editor works on the entry in the table itself, so after a yes only the cells need
// refreshing. With no selection nothing happens.
void CListOut::OnChange() {
  if (!m_table || !m_editors) return;
  const int row = FirstSelectedRow();
  COutB* entry = row < 0 ? nullptr : EntryAt(row);
  if (!entry) return;
  if (!m_editors->CustomOut(*entry, *m_table, vexo::EntryEdit::Change)) return;
  // Column 0 keeps its number until the next fill.
  SetCells(row, vexo::OutCells(*entry, m_plainMarks), 1);
}

// After DeleteOut the entry is not touched again; the row index, taken beforehand, is enough to
// remove the row. The other rows keep their texts and pointers.
void CListOut::OnDelete() {
  if (!m_table) return;
  const int row = FirstSelectedRow();
  COutB* entry = row < 0 ? nullptr : EntryAt(row);
  if (!entry || !AskDelete(row)) return;
  vexo::DeleteOut(*m_table, *entry);
  removeRow(row);
}

// Extra inputs.

CListSostCustom::CListSostCustom(QWidget* parent)
    : CEntryListBase(vexo::kStrSostInsert, vexo::kStrSostChange, vexo::kStrSostDelete, parent) {}

// The icons are loaded before Fill because SetIcon takes them from m_icons. Without a picture
// source each level still gets an empty icon, which keeps the index equal to the level.
void CListSostCustom::Init(CTabStateB& table, vexo::IEntryEditors& editors, const Pictures& pictures) {
  m_table = &table;
  m_editors = &editors;
  SetColumns({{Res(33408), 40},
              {Res(33409), 100},
              {Res(33410), 210},
              {Res(33406), 55},
              {Res(33411), 40},
              {Res(33407), 65}});
  m_icons.clear();
  for (std::int32_t level = 0; level < CLift::kKindCount; ++level)
    m_icons.push_back(pictures ? QIcon(pictures(vexo::AlarmLevelIcon(level), QSize(16, 16))) : QIcon());
  setIconSize(QSize(16, 16));
  Fill();
}

// A level outside the icons clears the picture instead of leaving the previous one: with thirteen
// kinds, 0 to 12 have an entry and 13 or -1 gives an empty icon.
void CListSostCustom::SetIcon(int row, std::int32_t level) {
  QTableWidgetItem* cell = item(row, 0);
  if (!cell) return;
  const bool known = level >= 0 && level < static_cast<std::int32_t>(m_icons.size());
  cell->setIcon(known ? m_icons[static_cast<std::size_t>(level)] : QIcon());
}

bool CListSostCustom::Fill() {
  setRowCount(0);
  if (!m_table) return true;
  int row = 0;
  for (CStateB* state : vexo::DefinedSosts(*m_table)) {
    insertRow(row);
    if (row >= rowCount()) return false;
    const auto cells = vexo::SostCells(*state, m_plainMarks);
    PutFirstCell(*this, row, cells[0], state);
    // Has to follow PutFirstCell, which creates the cell that carries the icon.
    SetIcon(row, state->GroupSost);
    SetCells(row, cells, 1);
    ++row;
  }
  return true;
}

CStateB* CListSostCustom::EntryAt(int row) const { return static_cast<CStateB*>(EntryOfRow(row)); }

void CListSostCustom::OnInsert() {
  if (!m_table || !m_editors) return;
  auto entry = std::make_unique<CStateB>(0, m_table);
  if (!m_editors->CustomSost(*entry, *m_table, vexo::EntryEdit::New)) return;
  m_table->Add(std::move(entry));
  Fill();
}

void CListSostCustom::OnChange() {
  if (!m_table || !m_editors) return;
  const int row = FirstSelectedRow();
  CStateB* entry = row < 0 ? nullptr : EntryAt(row);
  if (!entry) return;
  if (!m_editors->CustomSost(*entry, *m_table, vexo::EntryEdit::Change)) return;
  SetCells(row, vexo::SostCells(*entry, m_plainMarks), 1);
  // The editor may have changed the alarm level, and SetCells from column 1 does not reach the
  // icon in column 0.
  SetIcon(row, entry->GroupSost);
}

void CListSostCustom::OnDelete() {
  if (!m_table) return;
  const int row = FirstSelectedRow();
  CStateB* entry = row < 0 ? nullptr : EntryAt(row);
  if (!entry || !AskDelete(row)) return;
  vexo::DeleteSost(*m_table, *entry);
  removeRow(row);
}

// Service keys.

CKey::CKey(QWidget* parent)
    : CEntryListBase(vexo::kStrKeyInsert, vexo::kStrKeyChange, vexo::kStrKeyDelete, parent) {
  // The header reports sectionClicked only while its sections are clickable, and the sort hangs on
  // that signal.
  horizontalHeader()->setSectionsClickable(true);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortByColumn(column); });
}

void CKey::Init(CTabKeyB& table, vexo::IEntryEditors& editors, bool editable) {
  m_table = &table;
  m_editors = &editors;
  m_editable = editable;
  // The owner takes what the four fixed columns leave of the list's width now.
  const int client = maximumViewportSize().width();
  // The fixed columns take 50 + 60 + 50 + 140 = 300 pixels and 25 more stay free, so a width of
  // 580 gives the owner 255. The width is worked out once here and does not follow later resizing.
  SetColumns(
      {{Res(33396), 50}, {Res(33397), client - 325}, {Res(33398), 60}, {Res(33399), 50}, {Res(33058), 140}});
  setRowCount(0);
  int row = 0;
  for (const auto& key : table) {
    insertRow(row);
    if (row >= rowCount()) break;
    PutRow(row, *key);
    ++row;
  }
}

// Rewrites the whole row, column 0 and its pointer included, so it serves for a new row, a changed
// key and a row that receives another key in a sort.
void CKey::PutRow(int row, CKeyB& key) {
  const auto cells = vexo::KeyCells(key);
  PutFirstCell(*this, row, cells[0], &key);
  SetCells(row, cells, 1);
}

CKeyB* CKey::EntryAt(int row) const { return static_cast<CKeyB*>(EntryOfRow(row)); }

// Collects the keys from the rows, sorts the pointers and writes them back into the same rows. The
// sort is stable: a click on one column and then on another leaves rows that are equal in the
// second ordered by the first.
void CKey::SortByColumn(int column) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<CKeyB*> keys;
  for (int r = 0; r < rowCount(); ++r)
    if (CKeyB* k = EntryAt(r)) keys.push_back(k);
  std::stable_sort(keys.begin(), keys.end(),
                   [column](const CKeyB* a, const CKeyB* b) { return vexo::KeyLess(column, *a, *b); });
  // A selection sticks to row numbers, so after the sort it would mark a different key, and the
  // next Delete would act on that one.
  clearSelection();
  for (int r = 0; r < static_cast<int>(keys.size()); ++r) PutRow(r, *keys[static_cast<std::size_t>(r)]);
  QApplication::restoreOverrideCursor();
}

// The row goes to the end whatever the present sort. It must carry the pointer that FileNewKey
// returns, because the local one is empty after the move.
void CKey::OnInsert() {
  if (!m_table || !m_editors || !m_editable) return;
  auto key = std::make_unique<CKeyB>(m_table);
  if (!m_editors->EditKey(*key)) return;  // the new key goes
  const int row = rowCount();
  insertRow(row);
  CKeyB* filed = vexo::FileNewKey(*m_table, std::move(key));
  PutRow(row, *filed);
}

void CKey::OnChange() {
  if (!m_table || !m_editors || !m_editable) return;
  const int row = FirstSelectedRow();
  CKeyB* key = row < 0 ? nullptr : EntryAt(row);
  if (!key || !m_editors->EditKey(*key)) return;
  PutRow(row, *key);
  // The key was edited in place, so the table learns of the change only through this call.
  vexo::KeyChanged(*m_table, *key);
}

// The key pointer is read before the row goes, since removing the row deletes the cell that holds
// it. The row is removed first, so no row refers to the key once DeleteKey takes it.
void CKey::OnDelete() {
  if (!m_table || !m_editable) return;
  const int row = FirstSelectedRow();
  CKeyB* key = row < 0 ? nullptr : EntryAt(row);
  if (!key || !AskDelete(row)) return;
  removeRow(row);
  vexo::DeleteKey(*m_table, *key);
}

// The dialogs.

namespace {

// The button is created without a parent; the layout gives it to the dialog, which then owns it.
// The list of pairs only lets Button() find it by id.
QPushButton* AddButton(QBoxLayout& row, std::vector<std::pair<int, QPushButton*>>& buttons, int id,
                       const QString& text) {
  auto* button = new QPushButton(text);
  row.addWidget(button);
  buttons.emplace_back(id, button);
  return button;
}

QPushButton* FindButton(const std::vector<std::pair<int, QPushButton*>>& buttons, int id) {
  for (const auto& [i, b] : buttons)
    if (i == id) return b;
  return nullptr;
}

}  // namespace

// The buttons send the same command ids as the context menu, so both take one path through
// RunCommand. Each command changes the table at once, so leaving the dialog with reject undoes
// nothing.
CListCustomSost::CListCustomSost(CTabStateB& table, const QString& title, vexo::IEntryEditors& editors,
                                 const CListSostCustom::Pictures& pictures, bool plainMarks, QWidget* parent)
    : QDialog(parent), m_list(new CListSostCustom(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  connect(AddButton(*row, m_buttons, kAdd, QStringLiteral("Добавить")), &QPushButton::clicked, this,
          [this] { m_list->RunCommand(vexo::kStrSostInsert); });
  connect(AddButton(*row, m_buttons, kChange, QStringLiteral("Изменить")), &QPushButton::clicked, this,
          [this] { m_list->RunCommand(vexo::kStrSostChange); });
  connect(AddButton(*row, m_buttons, kDelete, QStringLiteral("Удалить")), &QPushButton::clicked, this,
          [this] { m_list->RunCommand(vexo::kStrSostDelete); });
  row->addStretch();
  connect(AddButton(*row, m_buttons, 2, QStringLiteral("Выйти")), &QPushButton::clicked, this,
          &QDialog::reject);
  resize(560, 320);
  // Must precede Init, whose fill already writes the flag texts with the chosen marks.
  m_list->SetPlainMarks(plainMarks);
  m_list->Init(table, editors, pictures);
  setWindowTitle(title);
}

QPushButton* CListCustomSost::Button(int id) const { return FindButton(m_buttons, id); }

CListKey::CListKey(CTabKeyB& table, vexo::IEntryEditors& editors, bool editable, QWidget* parent)
    : QDialog(parent), m_list(new CKey(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  connect(AddButton(*row, m_buttons, kAdd, QStringLiteral("Добавить")), &QPushButton::clicked, this,
          [this] { m_list->RunCommand(vexo::kStrKeyInsert); });
  connect(AddButton(*row, m_buttons, kChange, QStringLiteral("Изменить")), &QPushButton::clicked, this,
          [this] { m_list->RunCommand(vexo::kStrKeyChange); });
  connect(AddButton(*row, m_buttons, kDelete, QStringLiteral("Удалить")), &QPushButton::clicked, this,
          [this] { m_list->RunCommand(vexo::kStrKeyDelete); });
  row->addStretch();
  connect(AddButton(*row, m_buttons, 2, QStringLiteral("Выйти")), &QPushButton::clicked, this,
          &QDialog::reject);
  resize(600, 340);
  // The list takes its final width before it sizes the owner's column.
  layout->activate();
  m_list->Init(table, editors, editable);
  // Only shows the state to the user; the refusal itself lies in the handlers of CKey, which check
  // m_editable again.
  for (int id : {kAdd, kChange, kDelete}) Button(id)->setEnabled(editable);
  setWindowTitle(Res(vexo::kStrKeysTitle));
}

QPushButton* CListKey::Button(int id) const { return FindButton(m_buttons, id); }
