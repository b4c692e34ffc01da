/*
 * Runs the page with two tables that are fed from different sources. The upper one lists the
 * directions held in the parameter image: inserting, changing and deleting work on the image,
 * after which the list is filled again from it. The lower one shows states reported by the unit:
 * Refresh() sends the first request, and OnAnswer() passes each reply to m_states, which decides
 * what to ask next and when to redraw. Update() ends the editing paths, setting the modified mark
 * and the buttons.
 */
#include "tools/configurator/widgets/DirectPage.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/configurator/widgets/OneDirectDlg.h"

namespace {

constexpr std::uint8_t kDirectCommand = 5;

// Sets heads and widths from pairs of a string number and a width. The scaling is in whole
// numbers, so 100 becomes 133 and 80 becomes 106.
void Columns(QTreeWidget* list, CToolApp& app, std::initializer_list<std::pair<std::uint32_t, int>> columns) {
  QStringList heads;
  for (const auto& [text, width] : columns) heads << Q(app.LoadStr(text));
  list->setHeaderLabels(heads);
  // The widths were set in dialog units, about a third narrower than pixels.
  int i = 0;
  for (const auto& [text, width] : columns) list->setColumnWidth(i++, width * 4 / 3);
  list->setRootIsDecorated(false);
  list->setAllColumnsShowFocus(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
}

}  // namespace

CListDirect::CListDirect(QWidget* parent) : QTreeWidget(parent) {}

void CListDirect::Fill(const std::vector<DirectionRow>& rows) {
  m_rows = rows;
  clear();
  for (const DirectionRow& row : rows) {
    auto* item = new QTreeWidgetItem(this);
    for (int c = 0; c < 6; ++c) item->setText(c, Q(row.columns[static_cast<std::size_t>(c)]));
    // The row carries its index in the image, which the editing methods need; its position in the
    // list is not used for that.
    item->setData(0, Qt::UserRole, row.index);
  }
}

int CListDirect::SelectedIndex() const {
  const QTreeWidgetItem* item = currentItem();
  // The current item can exist without being selected, so both are tested. -1 tells the callers to
  // do nothing.
  return item && item->isSelected() ? item->data(0, Qt::UserRole).toInt() : -1;
}

CListStatusDirect::CListStatusDirect(QWidget* parent) : QTreeWidget(parent) {}

void CListStatusDirect::Fill(const CStatusDirections& states) {
  clear();
  for (const auto& row : states.Rows()) {
    auto* item = new QTreeWidgetItem(this);
    for (int c = 0; c < 8; ++c) item->setText(c, Q(row[static_cast<std::size_t>(c)]));
  }
}

CDirect::CDirect(CToolApp& app, CParamImage& image, QWidget* parent)
    : CParamPage(app, image, QStringLiteral("Связи"), parent) {
  auto* layout = new QGridLayout(this);
  m_list = new CListDirect(this);
  m_list->setObjectName("directions");
  Columns(m_list, m_app, {{113, 100}, {114, 90}, {115, 81}, {116, 80}, {1069, 90}, {1070, 80}});
  m_status = new CListStatusDirect(this);
  m_status->setObjectName("states");
  Columns(m_status, m_app,
          {{1071, 80}, {1072, 80}, {113, 100}, {114, 90}, {115, 81}, {116, 80}, {1073, 80}, {1070, 80}});
  auto button = [this](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    return b;
  };
  m_insert = button("insert", QStringLiteral("Вставить"));
  m_change = button("change", QStringLiteral("Изменить"));
  m_delete = button("delete", QStringLiteral("Удалить"));
  auto* refresh = button("refresh", QStringLiteral("Обновить"));
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {m_insert, m_change, m_delete}) buttons->addWidget(b);
  buttons->addStretch();
  auto* stateButtons = new QVBoxLayout;
  stateButtons->addWidget(refresh);
  stateButtons->addStretch();
  layout->addWidget(new QLabel(QStringLiteral("Связи"), this), 0, 0);
  layout->addWidget(m_list, 1, 0);
  layout->addLayout(buttons, 1, 1);
  layout->addWidget(new QLabel(QStringLiteral("Состояние связей"), this), 2, 0);
  layout->addWidget(m_status, 3, 0);
  layout->addLayout(stateButtons, 3, 1);
  connect(m_insert, &QPushButton::clicked, this, [this] { Insert(); });
  connect(m_change, &QPushButton::clicked, this, [this] { Change(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { Delete(); });
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { Change(); });
  // Edit() goes through this callable instead of calling exec() itself, so another one can supply
  // the result without opening a dialog.
  runEditor = [](COneDirect& editor) { return editor.exec(); };
}

void CDirect::Create() {
  m_list->Fill(DirectionRows(m_image, m_image.m_extended));
  Update();
}

void CDirect::Update() {
  // The list's mark is passed on to the page once; later calls find Modified() true and skip it.
  if (m_list->m_modified && !Modified()) SetModified();
  const int rows = m_list->topLevelItemCount();
  m_insert->setEnabled(rows < CListDirect::kMaxRows);
  m_change->setEnabled(rows > 0);
  m_delete->setEnabled(rows > 0);
}

// Opens the editor for one index in the image, either an existing row or the free place found by
// Insert(). The lambdas lend it the page's texts, warning and question. Unless it is accepted,
// list and mark stay as they were.
void CDirect::Edit(int index) {
  COneDirect editor(
      m_image, index, m_list->Rows(), [this](std::uint32_t id) { return m_app.LoadStr(id); },
      [this](const std::wstring& text) { Warn(text); },
      [this](const std::wstring& text, const std::wstring& caption) { return Ask(text, caption); }, this);
  if (runEditor(editor) != QDialog::Accepted) return;
  m_list->m_modified = true;
  m_list->Fill(DirectionRows(m_image, m_image.m_extended));
  Update();
}

void CDirect::Insert() {
  // Without a place from InsertPlace() no editor opens.
  if (const auto place = InsertPlace(m_image)) Edit(*place);
  Update();
}

void CDirect::Change() {
  if (const int index = m_list->SelectedIndex(); index >= 0) Edit(index);
  Update();
}

void CDirect::Delete() {
  const QTreeWidgetItem* item = m_list->currentItem();
  const int index = m_list->SelectedIndex();
  if (index < 0 || !item) return;
  // The name is taken from the item before Fill() runs, since clear() there destroys the items and
  // leaves this pointer dangling.
  if (Ask(m_app.LoadStr(117) + W(item->text(0)) + L" ) ?", std::wstring())) {
    DeleteDirection(m_image, index);
    m_list->m_modified = true;
    m_list->Fill(DirectionRows(m_image, m_image.m_extended));
  }
  Update();
}

void CDirect::Refresh() {
  // Old states are dropped before the request goes out, so the replies build on an empty set. The
  // table keeps its rows until a reply calls for a redraw.
  m_states.Clear();
  const std::uint8_t first = 1;
  Send(kDirectCommand, std::span(&first, 1));
}

void CDirect::OnAnswer(std::uint8_t command, std::span<const std::uint8_t> data) {
  if (command != kDirectCommand) return;
  const CStatusDirections::Step step = m_states.Take(data);
  // Each number goes out as a one-byte request like the one in Refresh(), so the replies keep the
  // polling going until a step asks for nothing more.
  for (const int n : step.ask) {
    const std::uint8_t b = static_cast<std::uint8_t>(n);
    Send(kDirectCommand, std::span(&b, 1));
  }
  if (step.redraw) m_status->Fill(m_states);
}

void CDirect::contextMenuEvent(QContextMenuEvent* event) {
  // geometry() is in the coordinates of the list's parent, so the global position is mapped there
  // first. A click outside the upper list opens no menu.
  if (!m_list->geometry().contains(m_list->parentWidget()->mapFromGlobal(event->globalPos()))) return;
  QMenu menu(this);
  for (const std::uint32_t item : MenuItems())
    menu.addAction(Q(m_app.LoadStr(item)), this, [this, item] {
      // The numbers serve both as string ids and as choices: 102 inserts, 103 changes, and 104,
      // the one left over, deletes.
      item == 102 ? Insert() : item == 103 ? Change() : Delete();
    });
  menu.exec(event->globalPos());
}

// Gives the menu's entries in display order. Changing and deleting need a selected row; with one
// selected, inserting is offered only while the list is below kMaxRows.
std::vector<std::uint32_t> CDirect::MenuItems() const {
  const bool selected = m_list->SelectedIndex() >= 0;
  if (!selected) return {102};
  std::vector<std::uint32_t> items;
  if (m_list->topLevelItemCount() < CListDirect::kMaxRows) items.push_back(102);
  items.push_back(103);
  items.push_back(104);
  return items;
}
