/*
 * Builds the check-box tree from the park and spreads a click on a box to the items below it. Fill
 * links both ways: an item's data holds its node, and m_items leads from the node back to the
 * item. A press notes the item and its state, the base class toggles the box on release, and
 * comparing the two states then tells whether there is anything to spread. The idle-lift tree
 * steps in before this path for right and double clicks.
 */
#include "reports/app/widgets/TreeLiftRpt.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <functional>

#include "console/model/LiftB.h"
#include "console/model/NodeB.h"
#include "console/model/RootB.h"
#include "reports/app/ReportFrame.h"

namespace vexo::tavrin {

namespace {

constexpr int kNodeRole = Qt::UserRole;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// Where a new child goes among its siblings: after every sibling whose text is not greater, the
// names' code units compared as numbers (as the structure sorts them).
int SortedPosition(QTreeWidgetItem* parent, const QString& text) {
  const std::wstring key = text.toStdWString();
  // Searches from the end, so equal texts keep the order they came in. With "1", "10", "2"
  // present, "12" passes "2", stops at "10" and goes in at 2.
  int at = parent->childCount();
  while (at > 0 && CompareUtf16(parent->child(at - 1)->text(0).toStdWString(), key) > 0) --at;
  return at;
}

void ForEachBelow(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& act) {
  for (int i = 0; i < item->childCount(); ++i) {
    act(item->child(i));
    ForEachBelow(item->child(i), act);
  }
}

}  // namespace

CTreeLiftRpt::CTreeLiftRpt(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setObjectName(QStringLiteral("1010"));
}

QString CTreeLiftRpt::LiftText(const CLiftB& lift) { return Q(lift.Name.Wide() + L" - " + lift.ID.Wide()); }

bool CTreeLiftRpt::Fill(CRootB& root) {
  // clear() deletes the items, so the map and the pressed item must be emptied with it or they
  // would point at freed memory.
  clear();
  m_items.clear();
  m_pressed = nullptr;
  // The latest item at depths 0 to 2. This relies on WalkPark giving a parent before its children,
  // and on depth 3 holding nothing but lifts, which are cast without a check.
  QTreeWidgetItem* parents[3] = {};
  WalkPark(root, [&](CNodeB& node, int depth) {
    const QString text = depth == 3 ? LiftText(static_cast<CLiftB&>(node)) : Q(node.Name.Wide());
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    // Stored as a CNodeB pointer turned into void*, since NodeOf casts back to exactly that type.
    item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(&node)));
    if (depth == 0) {
      addTopLevelItem(item);
      item->setExpanded(true);
    } else {
      parents[depth - 1]->insertChild(SortedPosition(parents[depth - 1], text), item);
    }
    if (depth < 3) parents[depth] = item;
    m_items[&node] = item;
  });
  return true;
}

void CTreeLiftRpt::SetAll(Qt::CheckState state) {
  for (auto& [node, item] : m_items) item->setCheckState(0, state);
}

bool CTreeLiftRpt::IsChecked(const CLiftB& lift) const {
  const QTreeWidgetItem* item = ItemOf(lift);
  return item && item->checkState(0) == Qt::Checked;
}

QTreeWidgetItem* CTreeLiftRpt::ItemOf(const CNodeB& node) const {
  auto it = m_items.find(&node);
  return it == m_items.end() ? nullptr : it->second;
}

CNodeB* CTreeLiftRpt::NodeOf(const QTreeWidgetItem* item) const {
  return item ? static_cast<CNodeB*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

QRect CTreeLiftRpt::CheckRect(const QTreeWidgetItem* item) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex index = indexFromItem(item);
  option.rect = visualRect(index);
  // Without this feature the style reserves no room for a check box and the rectangle would be
  // empty.
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  option.checkState = item->checkState(0);
  option.text = item->text(0);
  option.index = index;
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void CTreeLiftRpt::mousePressEvent(QMouseEvent* e) {
  m_pressed = e->button() == Qt::LeftButton ? itemAt(e->position().toPoint()) : nullptr;
  if (m_pressed) m_pressedState = m_pressed->checkState(0);
  QTreeWidget::mousePressEvent(e);
}

void CTreeLiftRpt::mouseReleaseEvent(QMouseEvent* e) {
  // The base class goes first because it toggles the box on release. A release on another item, or
  // one beside the box that left the state as it was, spreads nothing; clearing m_pressed keeps a
  // release without a press from acting.
  QTreeWidget::mouseReleaseEvent(e);
  QTreeWidgetItem* item = std::exchange(m_pressed, nullptr);
  if (!item || item != itemAt(e->position().toPoint())) return;
  setCurrentItem(item);
  const Qt::CheckState now = item->checkState(0);
  if (now == m_pressedState) return;
  ForEachBelow(item, [now](QTreeWidgetItem* below) { below->setCheckState(0, now); });
}

void CTreeLiftRpt::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a double click: its release may toggle the box again.
  m_pressed = e->button() == Qt::LeftButton ? itemAt(e->position().toPoint()) : nullptr;
  if (m_pressed) m_pressedState = m_pressed->checkState(0);
  QTreeWidget::mouseDoubleClickEvent(e);
}

void CTreeLiftRpt::keyPressEvent(QKeyEvent* e) {
  // The base class would toggle the current item's box here without spreading the state to the
  // items below.
  if (e->key() == Qt::Key_Space) {
    e->accept();
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

void CTreeLiftIdle::MarkExcluded(const CLiftB& lift, bool excluded) {
  // Only the text changes: the item keeps its place, though the star would sort elsewhere.
  if (QTreeWidgetItem* item = ItemOf(lift))
    item->setText(0, (excluded ? QStringLiteral("*") : QString()) + LiftText(lift));
}

void CTreeLiftIdle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::RightButton) {
    CTreeLiftRpt::mousePressEvent(e);
    return;
  }
  QTreeWidgetItem* item = itemAt(e->position().toPoint());
  if (!item) return;
  setCurrentItem(item);
  // A right click on a street or a house selects it but emits nothing, as the cast gives null.
  if (auto* lift = dynamic_cast<CLiftB*>(NodeOf(item))) emit LiftRightClicked(lift);
}

void CTreeLiftIdle::mouseReleaseEvent(QMouseEvent* e) {
  // Qt sends press, release, double click, release. The first pair has already toggled the box, so
  // the last release is swallowed and a double click counts as one click.
  if (std::exchange(m_eatRelease, false)) {
    e->accept();
    return;
  }
  CTreeLiftRpt::mouseReleaseEvent(e);
}

void CTreeLiftIdle::mouseDoubleClickEvent(QMouseEvent* e) {
  m_eatRelease = true;
  e->accept();
}

}  // namespace vexo::tavrin
