#include "console/config/widgets/ListNewErr.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Lift.h"

namespace {

constexpr std::uint32_t kStrAddress = 33132;
constexpr int kLiftRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

CLift* LiftOf(const QTreeWidgetItem& item) {
  return reinterpret_cast<CLift*>(item.data(0, kLiftRole).value<quintptr>());
}

}  // namespace

// A row that sorts by its lift's alarm kind and name.
class CListNewErr::Item : public QTreeWidgetItem {
 public:
  bool operator<(const QTreeWidgetItem& other) const override {
    return vexo::NewErrRowLess(LiftOf(*this), LiftOf(other));
  }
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
}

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
    auto* item = new Item();
    Show(*item, *lift, true);
    addTopLevelItem(item);
  }
  SortRows();
}

CLift* CListNewErr::LiftAt(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? LiftOf(*item) : nullptr;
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
  for (int row = 0; row < topLevelItemCount(); ++row)
    if (LiftAt(row) == &lift) return row;
  return -1;
}

void CListNewErr::Show(QTreeWidgetItem& item, CLift& lift, bool withText) {
  if (withText) item.setText(0, Q(vexo::NewErrRowText(lift)));
  const std::int32_t kind = lift.GetAlarmKind();
  const bool known = kind >= 0 && kind < CLift::kKindCount;
  item.setIcon(0, known ? m_kindIcons[static_cast<std::size_t>(kind)] : QIcon());
  item.setData(0, kImageRole, known ? kind : -1);
  item.setData(0, kLiftRole, QVariant::fromValue(reinterpret_cast<quintptr>(&lift)));
}

void CListNewErr::SortRows() { sortItems(0, Qt::AscendingOrder); }

bool CListNewErr::InOrder() const {
  for (int row = 1; row < topLevelItemCount(); ++row)
    if (*topLevelItem(row) < *topLevelItem(row - 1)) return false;
  return true;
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

// The rows come out as a stable sort of them (with a new one appended) would leave them. A whole
// sort at every alarm costs too much in a long list, so rows in order take a new row at its place
// and keep their order after a change of one; rows out of order (a lift's kind or name changed
// without an update) are sorted whole.
void CListNewErr::UpdateLift(CLift& lift) {
  const int row = RowOf(lift);
  if (row >= 0) {
    Show(*topLevelItem(row), lift, false);
    if (!InOrder()) SortRows();
    return;
  }
  auto* item = new Item();
  Show(*item, lift, true);
  if (InOrder()) {
    insertTopLevelItem(UpperBound(*item), item);
    return;
  }
  addTopLevelItem(item);
  SortRows();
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
