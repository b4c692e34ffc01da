#include "console/config/widgets/ListNewErr.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <utility>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Lift.h"
#include "platform/text/Text.h"

namespace {

constexpr std::uint32_t kStrAddress = 33132;
constexpr int kImageRole = Qt::UserRole + 1;
// How soon a lift's kind or name changed without an update reaches the order of the rows.
constexpr int kResortMs = 1000;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

// A row that sorts by its lift's alarm kind and name, both kept from the last read: building the
// names at every compare took the GUI thread whole at high alarm rates.
class CListNewErr::Item : public QTreeWidgetItem {
 public:
  Item(CListNewErr& list, CLift& lift) : m_list(&list), m_lift(&lift) { list.m_items.insert(&lift, this); }
  ~Item() override {
    const auto it = m_list->m_items.constFind(m_lift);
    if (it != m_list->m_items.cend() && *it == this) m_list->m_items.erase(it);
  }
  CLift* Lift() const { return m_lift; }
  // Whether the kind or the name changed since the last read.
  bool ReadKey() {
    const std::int32_t newKind = vexo::NewErrRowKind(m_lift);
    const bool kind = std::exchange(m_kind, newKind) != newKind;
    std::wstring name = m_lift->GetDisplayName2();
    if (!kind && name == m_name) return false;
    m_name = std::move(name);
    return true;
  }
  bool operator<(const QTreeWidgetItem& other) const override {
    const auto& that = static_cast<const Item&>(other);
    if (m_kind != that.m_kind) return m_kind < that.m_kind;
    return vexo::LessInUtf16(m_name, that.m_name);
  }

 private:
  CListNewErr* m_list;
  CLift* m_lift;
  std::int32_t m_kind = 0;
  std::wstring m_name;
};

// The rows for the commands; it outlives the list when the owner deletes it in a command.
class CListNewErr::Rows : public vexo::INewErrListRows {
 public:
  explicit Rows(CListNewErr& list) : m_list(&list) {}
  bool Gone() const override { return !m_list || m_list->m_closed; }
  int RowCount() const override { return m_list ? m_list->topLevelItemCount() : 0; }
  CLift* RowLift(int row) const override { return m_list ? m_list->LiftAt(row) : nullptr; }
  int RowImage(int row) const override { return m_list ? m_list->ImageAt(row) : -1; }
  int FirstSelected() const override {
    if (!m_list) return -1;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
      if (m_list->topLevelItem(row)->isSelected()) return row;
    return -1;
  }
  void DeleteRow(int row) override {
    if (m_list) m_list->DeleteRow(row);
  }

 private:
  QPointer<CListNewErr> m_list;
};

CListNewErr::CListNewErr(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setHeaderHidden(true);
  header()->setStretchLastSection(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  m_showMenu = [](QMenu& menu, const QPoint& global) { menu.exec(global); };
  m_resort.setInterval(kResortMs);
  connect(&m_resort, &QTimer::timeout, this, [this] {
    if (std::exchange(m_updated, false)) ResortChanged();
  });
}

// The rows go while the lift index they leave themselves from is still there.
CListNewErr::~CListNewErr() { clear(); }

void CListNewErr::Init(std::function<void()> closeOwner, CAlarmList& alarms, bool bigIcons, Pictures pictures,
                       vexo::INewErrListActions* actions) {
  m_closeOwner = std::move(closeOwner);
  m_alarms = &alarms;
  m_actions = actions;
  m_iconSize = bigIcons ? 32 : 16;
  setIconSize(QSize(m_iconSize, m_iconSize));
  for (std::int32_t kind = 0; kind < CLift::kKindCount; ++kind)
    if (pictures)
      m_kindIcons[static_cast<std::size_t>(kind)] =
          QIcon(pictures(vexo::NewErrKindIcon(kind), QSize(m_iconSize, m_iconSize)));
  setColumnCount(1);
  setHeaderLabels({Q(StrFromRes(kStrAddress))});
  setColumnWidth(0, kColumnWidth);
  clear();
  for (CLift* lift : alarms.Lifts()) {
    if (!lift) continue;
    auto* item = new Item(*this, *lift);
    Show(*item, *lift, true);
    item->ReadKey();
    addTopLevelItem(item);
  }
  SortRows();
  m_resort.start();
}

CLift* CListNewErr::LiftAt(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? static_cast<const Item*>(item)->Lift() : nullptr;
}

int CListNewErr::ImageAt(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return -1;
  bool ok = false;
  const int image = item->data(0, kImageRole).toInt(&ok);
  return ok ? image : -1;
}

void CListNewErr::DeleteRow(int row) { delete takeTopLevelItem(row); }

int CListNewErr::RowOf(const CLift& lift) const {
  Item* item = m_items.value(&lift);
  return item ? indexOfTopLevelItem(item) : -1;
}

void CListNewErr::Show(Item& item, CLift& lift, bool withText) {
  if (withText) item.setText(0, Q(vexo::NewErrRowText(lift)));
  const std::int32_t kind = lift.GetAlarmKind();
  const bool known = kind >= 0 && kind < CLift::kKindCount;
  item.setIcon(0, known ? m_kindIcons[static_cast<std::size_t>(kind)] : QIcon());
  item.setData(0, kImageRole, known ? kind : -1);
}

void CListNewErr::SortRows() { sortItems(0, Qt::AscendingOrder); }

void CListNewErr::Place(int row) {
  QTreeWidgetItem* item = topLevelItem(row);
  const bool selected = item->isSelected();
  const bool current = currentItem() == item;
  takeTopLevelItem(row);
  // Among its equals it keeps its place, as a stable sort leaves it.
  const int place = std::clamp(row, LowerBound(*item), UpperBound(*item));
  insertTopLevelItem(place, item);
  if (current) setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
  item->setSelected(selected);
}

void CListNewErr::ResortChanged() {
  bool changed = false;
  for (Item* item : std::as_const(m_items))
    if (item->ReadKey()) changed = true;
  if (changed) SortRows();
}

int CListNewErr::UpperBound(const QTreeWidgetItem& item) const {
  int low = 0, high = topLevelItemCount();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (item < *topLevelItem(middle))
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

int CListNewErr::LowerBound(const QTreeWidgetItem& item) const {
  int low = 0, high = topLevelItemCount();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (*topLevelItem(middle) < item)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// The rows come out as a stable sort of them (with a new one appended) would leave them. The rows
// stay sorted by their kept keys: a changed row moves to its place, a new one goes in at its
// place; kinds and names changed without an update of their row reach the order at the next
// resort tick, since reading every lift at every alarm took the GUI thread whole.
void CListNewErr::UpdateLift(CLift& lift) {
  m_updated = true;
  const int row = RowOf(lift);
  if (row >= 0) {
    auto& item = static_cast<Item&>(*topLevelItem(row));
    Show(item, lift, false);
    if (item.ReadKey()) Place(row);
    return;
  }
  auto* item = new Item(*this, lift);
  Show(*item, lift, true);
  item->ReadKey();
  insertTopLevelItem(UpperBound(*item), item);
  // A new alarm brings the window forward without taking the focus from where the operator works.
  if (QWidget* w = window(); w != this && w->isVisible()) w->raise();
}

bool CListNewErr::DeleteLift(const CLift& lift) {
  const int row = RowOf(lift);
  if (row < 0) return false;
  DeleteRow(row);
  return true;
}

void CListNewErr::Close() {
  m_closed = true;
  if (m_closeOwner) m_closeOwner();
}

void CListNewErr::BuildMenu(QMenu& menu) {
  Rows rows(*this);
  const QList<QTreeWidgetItem*> selected = selectedItems();
  const int first = rows.FirstSelected();
  const bool hasLift = first >= 0 && LiftAt(first);
  if (selected.size() == 1 && hasLift) m_similarImage = ImageAt(first);
  const auto items = vexo::NewErrMenu(static_cast<int>(selected.size()), hasLift, topLevelItemCount(),
                                      selected.size() == 1 && m_similarImage >= 0);
  for (const vexo::NewErrMenuItem& item : items)
    menu.addAction(Q(StrFromRes(item.text)))->setData(static_cast<int>(item.command));
}

void CListNewErr::RunCommand(std::uint32_t command) {
  if (!m_alarms) return;
  Rows rows(*this);
  vexo::NewErrListActionsNone none;
  vexo::NewErrExclude(command, rows, *m_alarms, m_actions ? *m_actions : none, m_similarImage);
}

void CListNewErr::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  if (event->button() != Qt::RightButton) return;
  QMenu menu;  // no parent: the command may take the list with it
  BuildMenu(menu);
  if (menu.actions().isEmpty()) return;
  QPointer<CListNewErr> self(this);
  std::uint32_t chosen = 0;
  connect(&menu, &QMenu::triggered, &menu,
          [&chosen](QAction* action) { chosen = static_cast<std::uint32_t>(action->data().toInt()); });
  m_showMenu(menu, event->globalPosition().toPoint());
  if (self && chosen != 0) RunCommand(chosen);
}

void CListNewErr::mouseDoubleClickEvent(QMouseEvent* event) {
  Rows rows(*this);
  if (rows.FirstSelected() < 0 || !m_alarms) {
    m_lastClick = vexo::NewErrClick::kDefault;
    return QTreeWidget::mouseDoubleClickEvent(event);
  }
  QPointer<CListNewErr> self(this);
  vexo::NewErrListActionsNone none;
  const vexo::NewErrClick click = vexo::NewErrDoubleClick(rows, *m_alarms, m_actions ? *m_actions : none);
  if (self) m_lastClick = click;
}
