/*
 * Shows a pruned copy of the lift structure as a tree of points, streets, houses and lifts, for
 * the lifts of a group and for those a user reaches. StructTree::Fill takes over the copy and
 * gives each item the kind and the address of its node in it, so items are valid just as long as
 * m_copy stays unchanged. In the group tree a right click remembers an item and OnCommand changes
 * the membership of the lifts below it at once, then drops the item. In the user tree a double
 * click on a lift posts the structure's own lift to the host.
 */
#include "console/users/widgets/StructTrees.h"

#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <array>

#include "console/model/LiftB.h"
#include "console/users/TabUserDisp.h"
#include "platform/resources/Resources.h"
#include "resources/tree/icon135.xpm"
#include "resources/tree/icon136.xpm"
#include "resources/tree/icon137.xpm"
#include "resources/tree/icon138.xpm"
#include "resources/tree/icon224.xpm"
#include "resources/tree/icon226.xpm"
#include "resources/tree/icon228.xpm"

namespace vexo::access {

namespace {

// The kind has to be read before the node: the address is stored without its type, and the kind
// alone tells which cast is right.
constexpr int kKindRole = Qt::UserRole;
constexpr int kNodeRole = Qt::UserRole + 1;

// The enumerator's value is the index, so the array must follow the order of Image; icon228 stands
// before icon226 for that reason. The icons are built on the first call, since a QPixmap needs the
// running GUI application.
const QIcon& IconOf(Image image) {
  static const std::array<QIcon, 7> icons{QIcon(QPixmap(icon135_xpm)), QIcon(QPixmap(icon136_xpm)),
                                          QIcon(QPixmap(icon137_xpm)), QIcon(QPixmap(icon138_xpm)),
                                          QIcon(QPixmap(icon224_xpm)), QIcon(QPixmap(icon228_xpm)),
                                          QIcon(QPixmap(icon226_xpm))};
  return icons[static_cast<std::size_t>(image)];
}

// The address goes in as a quintptr and NodeOf must read it back as the same type, or the variant
// yields 0. The item does not own the node.
QTreeWidgetItem* Item(QTreeWidgetItem* parent, const std::wstring& text, Image image, NodeKind kind,
                      const void* node) {
  auto* item = new QTreeWidgetItem(parent, QStringList{QString::fromStdWString(text)});
  item->setIcon(0, IconOf(image));
  item->setData(0, kKindRole, static_cast<int>(kind));
  item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
  return item;
}

// The fallback serves when the resource string is missing, so a caption is never left without
// text.
std::wstring Text(int id, const wchar_t* fallback) {
  return LoadResString(static_cast<std::uint32_t>(id)).value_or(fallback);
}

}  // namespace

StructTree::StructTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setIconSize(QSize(16, 16));
  setRootIsDecorated(true);
}

// An item without a stored kind also gives 0, because toInt of an empty variant is 0.
int StructTree::KindOf(const QTreeWidgetItem* item) { return item ? item->data(0, kKindRole).toInt() : 0; }

const void* StructTree::NodeOf(const QTreeWidgetItem* item) const {
  return item ? reinterpret_cast<const void*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

const LiftCopy* StructTree::LiftOf(const QTreeWidgetItem* item) const {
  return KindOf(item) == static_cast<int>(NodeKind::kLift) ? static_cast<const LiftCopy*>(NodeOf(item))
                                                           : nullptr;
}

// Takes the copy by value and keeps it, since the items store addresses inside it.
void StructTree::Fill(StructCopy copy) {
  setUpdatesEnabled(false);
  // The first visible node stays in view when it is shown again.
  const void* first = NodeOf(itemAt(0, 0));
  // The old items go before their nodes do: replacing m_copy first would leave them pointing at
  // freed nodes for a while.
  clear();
  m_copy = std::move(copy);
  QTreeWidgetItem* keep = nullptr;
  auto note = [&](QTreeWidgetItem* item, const void* node) {
    if (node == first && first) keep = item;
  };
  // Walks m_copy by reference at each level. A loop over values, or over the moved-from parameter,
  // would store addresses that are dead after the call.
  for (const PointCopy& p : m_copy) {
    auto* point = new QTreeWidgetItem(this, QStringList{QString::fromStdWString(p.name)});
    point->setIcon(0, IconOf(Image::kPoint));
    point->setData(0, kKindRole, static_cast<int>(NodeKind::kPoint));
    point->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&p)));
    note(point, &p);
    for (const StreetCopy& s : p.streets) {
      auto* street = Item(point, s.name, Image::kStreet, NodeKind::kStreet, &s);
      note(street, &s);
      for (const HouseCopy& h : s.houses) {
        auto* house = Item(street, h.name, Image::kHouse, NodeKind::kHouse, &h);
        note(house, &h);
        for (const LiftCopy& l : h.lifts)
          note(Item(house, l.text, LiftImage(l.typ), NodeKind::kLift, &l), &l);
      }
    }
  }
  if (keep) scrollToItem(keep, QAbstractItemView::PositionAtTop);
  setUpdatesEnabled(true);
}

CTreeGroupStruct::CTreeGroupStruct(CRootB& structure, UserBoxes& boxes, QWidget* parent)
    : StructTree(parent), m_structure(structure), m_boxes(boxes) {
  setObjectName(QStringLiteral("t1018"));
}

// Hides the base Fill. The remembered item is reset because the base call deletes the items, and
// m_members is kept to choose the menu's direction later.
void CTreeGroupStruct::Fill(const CGroupDisp& group, bool members) {
  m_number = group.Number;
  m_members = members;
  m_remembered = nullptr;
  StructTree::Fill(GroupLifts(m_structure, m_number, members));
}

// Returns the command that was offered, even if the menu was dismissed. It is worked out before
// OnCommand runs, which may delete the item.
int CTreeGroupStruct::MenuAt(const QPoint& pos) {
  QTreeWidgetItem* item = itemAt(pos);
  if (!item) return 0;
  setCurrentItem(item);
  const int kind = KindOf(item);
  if (kind < 1 || kind > 4) return 0;
  m_remembered = item;
  const int command = MembershipCommand(static_cast<NodeKind>(kind), m_members);
  QMenu menu(this);
  QAction* action = menu.addAction(QString::fromStdWString(Text(command, L"?")));
  action->setData(command);
  const QPoint global = viewport()->mapToGlobal(pos);
  // 0 stands for a dismissed menu, both from the replacement runner and from exec.
  const int chosen = m_runMenu ? m_runMenu(menu, global) : [&] {
    QAction* picked = menu.exec(global);
    return picked ? picked->data().toInt() : 0;
  }();
  if (chosen != 0) OnCommand(chosen);
  return command;
}

void CTreeGroupStruct::mousePressEvent(QMouseEvent* e) {
  QTreeWidget::mousePressEvent(e);
  if (e->button() == Qt::RightButton) MenuAt(e->position().toPoint());
}

void CTreeGroupStruct::OnCommand(int command) {
  QTreeWidgetItem* item = m_remembered;
  if (!item) return;
  const int kind = KindOf(item);
  // The direction is coded in the parity, which flips after 2925: 2925 is odd and includes, 2924
  // excludes, while from 2931 on the even ones include, so 2932 includes and 2931 excludes.
  const bool include = command % 2 == (command <= 2925 ? 1 : 0);
  // Lifts to include are listed in the tree of non-members, hence the negation. A command that
  // belongs to another kind of node ends here with nothing changed.
  if (MembershipCommand(static_cast<NodeKind>(kind), !include) != command) return;
  std::vector<CLiftB*> lifts;
  switch (static_cast<NodeKind>(kind)) {
    case NodeKind::kLift:
      lifts = {static_cast<const LiftCopy*>(NodeOf(item))->lift};
      break;
    case NodeKind::kHouse:
      lifts = LiftsUnder(*static_cast<const HouseCopy*>(NodeOf(item)));
      break;
    case NodeKind::kStreet:
      lifts = LiftsUnder(*static_cast<const StreetCopy*>(NodeOf(item)));
      break;
    case NodeKind::kPoint:
      lifts = LiftsUnder(*static_cast<const PointCopy*>(NodeOf(item)));
      break;
  }
  // A single lift moves unasked; a house, street or point may hold many and is confirmed first.
  // After a refusal the item stays remembered.
  if (kind != static_cast<int>(NodeKind::kLift) && !m_boxes.AskYesNo(Text(command, L"?") + L" ?")) return;
  SetMembership(lifts, m_number, include);
  // Cleared before the delete, so that a repeated command finds no dangling item. Deleting takes
  // the child items along but leaves m_copy as it was, so a later command on the parent covers
  // these lifts again.
  m_remembered = nullptr;
  delete item;
}

CGroupStruct::CGroupStruct(CRootB& structure, const CGroupDisp& group, bool members, UserBoxes& boxes,
                           QWidget* parent)
    : QDialog(parent), m_tree(new CTreeGroupStruct(structure, boxes, this)) {
  setObjectName(QStringLiteral("d12103"));
  m_tree->move(0, 0);
  m_tree->Fill(group, members);
  setWindowTitle(QString::fromStdWString(
      (members ? Text(34088, L"Доступны для ") : Text(34089, L"Недоступны для ")) + group.Name));
  resize(360, 420);
}

// The tree stays 4 pixels short of the client area each way, 356 by 416 in a window of 360 by 420,
// and never gets a negative size.
void CGroupStruct::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  m_tree->resize(std::max(0, e->size().width() - 4), std::max(0, e->size().height() - 4));
}

// Nothing is filled until Init. The choice is kept by value, but the structure and the user table
// are references and must outlive the tree.
CTreeUserStruct::CTreeUserStruct(const CRootB& structure, const CTabUserDisp& users, UserLiftsMode mode,
                                 const Chosen& chosen, Post post, QWidget* parent)
    : StructTree(parent),
      m_structure(structure),
      m_users(users),
      m_mode(mode),
      m_chosen(chosen),
      m_post(std::move(post)) {}

// The group name is not used. The remembered lift points into the copy that Fill replaces, so it
// is reset first.
void CTreeUserStruct::Init(const std::wstring& user, const std::wstring&) {
  m_remembered = nullptr;
  const CUserDisp* found = m_users.Users.FindByName(user);
  StructTree::Fill(found ? UserLifts(m_structure, *found, m_mode, m_chosen) : StructCopy{});
}

// Despite the name the node may be of any kind, so the caller must check for 4 before treating it
// as a lift. The pointer leads into the copy and ends with the next Init.
std::pair<const void*, int> CTreeUserStruct::GetSelectedLift() const {
  const QTreeWidgetItem* item = currentItem();
  return {NodeOf(item), KindOf(item)};
}

void CTreeUserStruct::mouseReleaseEvent(QMouseEvent* e) {
  QTreeWidget::mouseReleaseEvent(e);
  if (e->button() != Qt::RightButton) return;
  QTreeWidgetItem* item = itemAt(e->position().toPoint());
  if (!item) return;
  setCurrentItem(item);
  // A right click on a house, street or point leaves the lift remembered earlier in place.
  if (const LiftCopy* lift = LiftOf(item)) m_remembered = lift;
}

void CTreeUserStruct::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeWidget::mouseDoubleClickEvent(e);
  QTreeWidgetItem* item = itemAt(e->position().toPoint());
  if (!item) return;
  setCurrentItem(item);
  const LiftCopy* lift = LiftOf(item);
  if (!lift) return;
  m_remembered = lift;
  if (m_post) {
    // Posted, as the host ends its modal loop on it.
    const auto chosen = reinterpret_cast<std::intptr_t>(lift->lift);
    // The lambda holds its own copy of the callback and the address of the structure's lift, not
    // of the tree's copy. With the tree as context, Qt drops the call if the tree is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [post = m_post, chosen] { post(kMsgLiftChosen, chosen); }, Qt::QueuedConnection);
  }
}

}  // namespace vexo::access
