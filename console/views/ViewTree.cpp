/*
 * Builds the tree's items from the structure and turns keys and mouse presses into picks, moves,
 * menus and commands. Item and node are tied both ways: the item stores its handle and a raw node
 * pointer, the node stores the handle, and a map leads from handle to item. OnInitialUpdate has to
 * run before other items are made, because it loads the icons they copy. A press may first switch
 * the root's current point, and the group checks after it then use the new point. Printing reads
 * the structure, not the items.
 */
#include "console/views/ViewTree.h"

#include <QAction>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/Root.h"
#include "console/model/Street.h"
#include "console/views/AddressTreeLogic.h"
#include "console/views/ViewText.h"

// The pictures of the tree, drawn for this console.
#include "resources/tree/icon135.xpm"
#include "resources/tree/icon136.xpm"
#include "resources/tree/icon137.xpm"
#include "resources/tree/icon138.xpm"
#include "resources/tree/icon224.xpm"
#include "resources/tree/icon226.xpm"
#include "resources/tree/icon228.xpm"
#include "resources/tree/icon259.xpm"
#include "resources/tree/icon260.xpm"
#include "resources/tree/icon261.xpm"
#include "resources/tree/icon262.xpm"

namespace {

using namespace vexo;

// Two values kept in the item's column 0: its handle, and the node's address as a plain number.
// The item does not own the node.
constexpr int kHandleRole = Qt::UserRole;
constexpr int kNodeRole = Qt::UserRole + 1;
constexpr std::uint32_t kStrTitle = 33173;
constexpr std::uint32_t kMsgLiftViewKind = 32845;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// Each of the four classes has its own m_treeItem, so the type decides the cast. Other types give
// null, which callers have to check before writing.
std::uint32_t* HandleField(CNodeB& node) {
  switch (node.GetType()) {
    case kTypePunct:
      return &static_cast<CPunct&>(node).m_treeItem;
    case kTypeStreet:
      return &static_cast<CStreet&>(node).m_treeItem;
    case kTypeHome:
      return &static_cast<CHome&>(node).m_treeItem;
    case kTypeLift:
      return &static_cast<CLift&>(node).m_treeItem;
    default:
      return nullptr;
  }
}

// Millimetres to device units at the printer's resolution.
int Mm(double mm, int resolution) { return static_cast<int>(mm * resolution / 25.4); }

}  // namespace

CViewTree::CViewTree(Parts parts, QWidget* parent)
    : QTreeWidget(parent), m_parts(parts), m_frame(*this, parts.root, parts.host, parts.tools, kStrTitle) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);  // expand buttons and lines
  setIconSize(QSize(16, 16));
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Without tracking Qt reports moves only while a button is down, and mouseMoveEvent could not
  // end a drop left pending after the button came up.
  setMouseTracking(true);
  m_now = [] { return OleDate::Now().ToParts().value_or(DateTimeParts{}); };
  if (m_parts.registry) m_parts.registry->tree = this;
}

// The registry is cleared only if it still names this view; another tree may have registered
// itself since.
CViewTree::~CViewTree() {
  if (m_parts.registry && m_parts.registry->tree == this) m_parts.registry->tree = nullptr;
}

void CViewTree::OnInitialUpdate() {
  // The position in this table is the image number that NodeImage and LiftImage return, so the
  // order matters: 228 stands before 226 on purpose of that numbering, not by file name.
  static const char* const* const kXpm[tree::kImageCount] = {
      icon135_xpm, icon136_xpm, icon137_xpm, icon138_xpm, icon224_xpm, icon228_xpm,
      icon226_xpm, icon259_xpm, icon260_xpm, icon261_xpm, icon262_xpm};
  for (int i = 0; i < tree::kImageCount; ++i) m_icons[static_cast<std::size_t>(i)] = QIcon(QPixmap(kXpm[i]));
  FillTree();
}

// Makes one item without its children, ties it to the node and puts it in the tree. With no parent
// the item goes last at the top level, whatever the place asked for.
QTreeWidgetItem* CViewTree::NewItem(CNodeB& node, QTreeWidgetItem* parent, Place place) {
  auto* item = new QTreeWidgetItem;
  const QString text = Q(tree::ItemText(node));
  item->setText(0, text);
  item->setIcon(0, m_icons[static_cast<std::size_t>(tree::NodeImage(node))]);
  // Handles start at 1 and the counter is not set back by a rebuild, so 0 can mean no item and a
  // handle from before FillTree does not find some newer item.
  const std::uint32_t handle = m_nextHandle++;
  item->setData(0, kHandleRole, handle);
  item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
  m_items[handle] = item;
  // Any earlier handle of the node is overwritten: the newest item is the one the node knows.
  if (std::uint32_t* field = HandleField(node)) *field = handle;
  if (!parent) {
    addTopLevelItem(item);
    return item;
  }
  // Starting at the child count means that an item with no later sibling is appended.
  int at = parent->childCount();
  if (place != Place::kLast) {
    // Before the first sibling whose text sorts after it, as the control sorts on insertion.
    const std::wstring mine = text.toStdWString();
    const auto after = [&](int i) {
      return views::CompareNoCase(parent->child(i)->text(0).toStdWString(), mine) > 0;
    };
    if (place == Place::kSortedFresh) {
      // Siblings that all came in this way are in order; a house of thousands of lifts would
      // make the walk quadratic. Renamed items may leave an older parent out of order.
      int low = 0;
      // Halving keeps the answer between low and at. With children A, C, E and a new C: the middle
      // 1 is not after it, so low becomes 2; the middle 2 is E, so at becomes 2. The new item
      // lands behind its equal.
      while (low < at) {
        const int middle = low + (at - low) / 2;
        if (after(middle))
          at = middle;
        else
          low = middle + 1;
      }
    } else {
      // This walk does not rely on the siblings being in order; it stops at the first one that
      // sorts later, even if smaller texts follow.
      for (int i = 0; i < parent->childCount(); ++i)
        if (after(i)) {
          at = i;
          break;
        }
    }
  }
  parent->insertChild(at, item);
  return item;
}

// Clearing drops the items without ForgetItems, so nodes keep their old handles until NewItem
// writes the new ones. Handles held elsewhere are stale after this call.
int CViewTree::FillTree() {
  clear();
  m_items.clear();
  if (topLevelItemCount() != 0) return 0;
  CRoot& root = *m_parts.root;
  const std::size_t points = root.m_children.size();
  for (CNodeB* p : root.m_children) {
    QTreeWidgetItem* item = NewItem(*p, nullptr, Place::kLast);
    InsertChildren(*p, item);
    item->setExpanded(tree::StartsExpanded(points, m_parts.host->NoShowEventFromDisable(),
                                           static_cast<CPunct*>(p)->SpeakGDP));
  }
  // The sort is handed this view as its address tree, so it runs after all the items have been
  // made.
  for (CNodeB* p : root.m_children) static_cast<CPunct*>(p)->SortStreetsByTree(*this);
  return 1;
}

// Points are refused here as well as null nodes and unknown parents. The top item uses the plain
// walk, since its new siblings may have been renamed; everything below it enters a fresh parent.
void CViewTree::InsertSubtree(CNodeB* node, std::uint32_t parentItem) {
  QTreeWidgetItem* parent = ItemOf(parentItem);
  if (!node || !parent) return;
  const std::int32_t type = node->GetType();
  if (type != kTypeStreet && type != kTypeHome && type != kTypeLift) return;
  QTreeWidgetItem* item = NewItem(*node, parent, Place::kSorted);
  if (type != kTypeLift) InsertChildren(*node, item);
}

// Goes down the structure recursively and stops at lifts. A null child counts as type 0 and is
// skipped. The item must have no children yet, or only ones added in sorted order, because the
// search by halving depends on it.
void CViewTree::InsertChildren(CNodeB& node, QTreeWidgetItem* item) {
  for (CNodeB* child : static_cast<CNodeTreeB*>(&node)->m_children) {
    const std::int32_t type = child ? child->GetType() : 0;
    if (type != kTypeStreet && type != kTypeHome && type != kTypeLift) continue;
    QTreeWidgetItem* childItem = NewItem(*child, item, Place::kSortedFresh);
    if (type != kTypeLift) InsertChildren(*child, childItem);
  }
}

// Unlike InsertSubtree it leaves out the node's children. For a point the parent handle is not
// looked at.
std::uint32_t CViewTree::InsertItem(CNodeB& node, std::uint32_t parentItem) {
  if (node.GetType() == kTypePunct) return HandleOf(NewItem(node, nullptr, Place::kLast));
  QTreeWidgetItem* parent = ItemOf(parentItem);
  return parent ? HandleOf(NewItem(node, parent, Place::kSorted)) : 0;
}

// Works from the leaves up and reads every node through its stored pointer, so the nodes must
// still be alive: delete the item before the node.
void CViewTree::ForgetItems(QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) ForgetItems(item->child(i));
  // The node's handle is reset only if it is this item's; a node that has got a newer item
  // meanwhile keeps that link.
  if (CNodeB* node = NodeOf(item))
    if (std::uint32_t* field = HandleField(*node); field && *field == HandleOf(item)) *field = 0;
  m_items.erase(HandleOf(item));
}

// The handles are forgotten first, because deleting a Qt item also deletes its children and takes
// it out of the tree, after which none of them can be read.
bool CViewTree::DeleteItem(std::uint32_t handle) {
  QTreeWidgetItem* item = ItemOf(handle);
  if (!item) return false;
  ForgetItems(item);
  delete item;
  return true;
}

// The item keeps its place when its text changes, which is why a later insertion beside it cannot
// assume sorted siblings.
void CViewTree::SetItemText(std::uint32_t handle, const std::wstring& text) {
  if (QTreeWidgetItem* item = ItemOf(handle)) item->setText(0, Q(text));
}

int CViewTree::GetLiftImage(const CLift* lift) const {
  return lift ? tree::LiftImage(*lift) : tree::kImgLift;
}

// A lift without an item has no handle in the map, and the call then does nothing.
void CViewTree::SetLiftImage(CLift* lift) {
  if (!lift) return;
  if (QTreeWidgetItem* item = ItemOf(lift->m_treeItem))
    item->setIcon(0, m_icons[static_cast<std::size_t>(GetLiftImage(lift))]);
}

CNodeB* CViewTree::GetSelectedNode() const { return NodeOf(currentItem()); }

void CViewTree::UpdateTitle() { m_frame.UpdateTitle(); }

void CViewTree::OnActivateView(bool activate) { m_frame.OnActivateView(activate); }

void CViewTree::CollapseItem(std::uint32_t item) {
  if (QTreeWidgetItem* i = ItemOf(item)) i->setExpanded(false);
}

void CViewTree::ExpandItem(std::uint32_t item) {
  if (QTreeWidgetItem* i = ItemOf(item)) i->setExpanded(true);
}

// Handles that are unknown, deleted or 0 give null, so callers can pass a node's m_treeItem
// without checking it first.
QTreeWidgetItem* CViewTree::ItemOf(std::uint32_t handle) const {
  const auto it = m_items.find(handle);
  return it == m_items.end() ? nullptr : it->second;
}

std::uint32_t CViewTree::HandleOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kHandleRole).toUInt() : 0;
}

CNodeB* CViewTree::NodeOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<CNodeB*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

void CViewTree::SortStreets(CPunct& point) { point.SortStreetsByTree(*this); }

std::uint32_t CViewTree::GetChildItem(std::uint32_t item) const {
  const QTreeWidgetItem* i = ItemOf(item);
  return i && i->childCount() ? HandleOf(i->child(0)) : 0;
}

// Returns 0 both for the last sibling and for an unknown handle. A top-level item has no parent
// item in Qt, so its position is asked of the widget instead. The casts only satisfy Qt's
// signatures; the item is not changed.
std::uint32_t CViewTree::GetNextItem(std::uint32_t item) const {
  const QTreeWidgetItem* i = ItemOf(item);
  if (!i) return 0;
  const QTreeWidgetItem* parent = i->parent();
  if (!parent) {
    const int at = indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(i));
    return at + 1 < topLevelItemCount() ? HandleOf(topLevelItem(at + 1)) : 0;
  }
  const int at = parent->indexOfChild(const_cast<QTreeWidgetItem*>(i));
  return at + 1 < parent->childCount() ? HandleOf(parent->child(at + 1)) : 0;
}

CNodeB* CViewTree::GetItemNode(std::uint32_t item) const { return NodeOf(ItemOf(item)); }

// ---- keys and mouse

void CViewTree::CancelDrop() {
  if (IGroupDrop* group = m_parts.host->GroupView()) group->CancelDrop();
}

// Reads the pending moves and the group view's drop afresh, so it has to be called after either of
// them changes.
void CViewTree::UpdateCursor() {
  const IGroupDrop* group = m_parts.host->GroupView();
  if (m_pMoveLift || m_pMoveHome || m_pMoveStreet || (group && group->HasPendingDrop()))
    viewport()->setCursor(Qt::DragMoveCursor);
  else
    viewport()->unsetCursor();
}

void CViewTree::keyPressEvent(QKeyEvent* event) {
  // Qt handles the key first, so the arrow keys work in every mode; then any key at all ends a
  // pending drop.
  QTreeWidget::keyPressEvent(event);
  CancelDrop();
  const int key = event->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  switch (m_parts.host->Mode()) {
    case views::kWorkMode:
      if (enter) m_parts.host->OpenDrivLiftOfCurrent();
      break;
    case views::kConfigMode: {
      CNodeB* node = GetSelectedNode();
      if (!node) break;
      const std::int32_t type = node->GetType();
      if (key == Qt::Key_Insert) {
        // The new node is one level below the current one: a point or street takes a node, a house
        // takes a lift, and on a lift the key does nothing.
        if (type == kTypePunct || type == kTypeStreet) m_parts.commands->Command(kCmdInsertNode);
        if (type == kTypeHome) m_parts.commands->Command(kCmdInsertLift);
      } else if (key == Qt::Key_Delete) {
        // A lift the server knows is deleted only through its command.
        if (type != kTypeLift || node->IdDB == 0) m_parts.commands->Command(kCmdDeleteNode);
      } else if (enter) {
        m_parts.commands->Command(type == kTypeLift ? kCmdChangeLift : kCmdChangeNode);
      }
      break;
    }
    default:
      break;
  }
}

void CViewTree::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton)
    OnLButtonDown(event->position().toPoint());
  else if (event->button() == Qt::RightButton)
    OnRButtonDown(event->position().toPoint());
}

// Membership is looked up by the lift's GUID in the current point's groups; with no current point
// the answer is false.
bool CViewTree::InCurrentGroups(const CLift& lift) const {
  const CPunct* point = m_parts.root->m_curPunct;
  return point && point->RootGroup.SubGroups.FindMember(lift.GUID);
}

// The order matters: the old drop is cancelled, the item under the press becomes current, the
// point is switched, and only then is a move finished or a new drop armed.
void CViewTree::OnLButtonDown(const QPoint& point) {
  CancelDrop();
  if (QTreeWidgetItem* item = itemAt(point)) setCurrentItem(item);
  CRoot& root = *m_parts.root;
  IViewHost& host = *m_parts.host;
  if (CNodeB* node = GetSelectedNode()) {
    auto* punct = static_cast<CPunct*>(static_cast<CNodeTreeB*>(node)->GetPunct());
    // A node of another point makes that point current. This must come before the group checks
    // below, which look into the current point's groups.
    if (punct && punct != root.m_curPunct) {
      root.SetCurObject(punct);
      UpdateTitle();
      host.RelayoutViewsLocked();
    }
    // In work mode the group stays null, so no drop is armed there; the moves below do not depend
    // on it.
    IGroupDrop* group = host.Mode() != views::kWorkMode ? host.GroupView() : nullptr;
    switch (node->GetType()) {
      case kTypePunct:
        // A press on the street's present parent moves nothing and just ends the pending move.
        // Houses and lifts follow the same rule.
        if (m_pMoveStreet && m_pMoveStreet->m_parent != node)
          m_parts.commands->MoveStreet(*m_pMoveStreet, *node);
        break;
      case kTypeStreet: {
        auto& street = static_cast<CStreet&>(*node);
        if (m_pMoveHome) {
          if (m_pMoveHome->m_parent != node) m_parts.commands->MoveHome(*m_pMoveHome, street);
        } else if (group) {
          // One grouped lift is enough to keep the whole street from being armed: with three lifts
          // of which one is in a group, no drop starts. A street without lifts is armed.
          bool grouped = false;
          for (const CNodeB* h : street.m_children)
            for (const CNodeB* l : static_cast<const CNodeTreeB*>(h)->m_children)
              grouped = grouped || InCurrentGroups(static_cast<const CLift&>(*l));
          if (!grouped) group->SetDropStreet(&street);
        }
        break;
      }
      case kTypeHome: {
        auto& home = static_cast<CHome&>(*node);
        if (m_pMoveLift) {
          if (m_pMoveLift->m_parent != node) m_parts.commands->MoveLift(*m_pMoveLift, home);
        } else if (group && !home.InAnyGroup(root.m_curPunct)) {
          group->SetDropHome(&home);
        }
        break;
      }
      case kTypeLift: {
        auto& lift = static_cast<CLift&>(*node);
        // The lift is picked in every mode, whether or not a drop is armed after it.
        m_frame.PickLift(lift);
        if (group && !InCurrentGroups(lift)) group->SetDropLift(&lift);
        break;
      }
      default:
        break;
    }
  }
  // Any left press ends a pending move, wherever it lands.
  m_pMoveLift = nullptr;
  m_pMoveHome = nullptr;
  m_pMoveStreet = nullptr;
  UpdateCursor();
}

void CViewTree::ClearMenuNodes() {
  m_pMenuPunct = nullptr;
  m_pMenuStreet = nullptr;
  m_pMenuHome = nullptr;
  m_pMenuLift = nullptr;
}

// Makes the item under the press current, switches the point if needed, shows the menu for the
// mode, and leaves the layout change until after the menu call.
void CViewTree::OnRButtonDown(const QPoint& point) {
  CancelDrop();
  IViewHost& host = *m_parts.host;
  CRoot& root = *m_parts.root;
  const int mode = host.Mode();
  const QPoint screen = viewport()->mapToGlobal(point);
  QTreeWidgetItem* item = itemAt(point);
  if (!item) {
    ClearMenuNodes();
    if (mode != views::kConfigMode) return;
    QMenu menu(this);
    menu.addAction(Q(StrFromRes(kCmdInsertPunct)))->setData(kCmdInsertPunct);
    menu.addSeparator();
    menu.addAction(Q(StrFromRes(kCmdInsertKorvane)))->setData(kCmdInsertKorvane);
    // Each entry carries its command number as data, and the same number names its text in the
    // resources. No chosen action means no command.
    if (QAction* chosen = m_parts.menus->Exec(menu, screen))
      m_parts.commands->Command(chosen->data().toInt());
    return;
  }
  setCurrentItem(item);
  CNodeB* node = NodeOf(item);
  if (!node) return;
  // Both kinds start equal, so a press within the current point causes neither a message nor a new
  // layout at the end.
  std::int32_t oldKind = 1, newKind = 1;
  bool changed = false;
  bool rootPosted = false;
  auto* punct = static_cast<CPunct*>(static_cast<CNodeTreeB*>(node)->GetPunct());
  if (punct && punct != root.m_curPunct) {
    // The old kind has to be read before SetCurObject replaces the current point; no current point
    // counts as kind 1.
    oldKind = root.m_curPunct ? root.m_curPunct->GetViewKind() : 1;
    newKind = punct->GetViewKind();
    // The root tells the main thread itself when the kind changes between two points.
    rootPosted = root.m_curPunct && oldKind != newKind;
    root.SetCurObject(punct);
    changed = true;
  }
  // The menu's node is recorded before the menu opens, and this view leaves it set until the next
  // right press.
  ClearMenuNodes();
  switch (node->GetType()) {
    case kTypePunct:
      m_pMenuPunct = node;
      break;
    case kTypeStreet:
      m_pMenuStreet = static_cast<CStreet*>(node);
      break;
    case kTypeHome:
      m_pMenuHome = static_cast<CHome*>(node);
      break;
    case kTypeLift:
      m_pMenuLift = static_cast<CLift*>(node);
      break;
    default:
      break;
  }
  // In work mode a lift gets its menu only while the journal is open, and no other menu instead.
  // This menu takes the point in viewport coordinates, the node menu in screen coordinates.
  if (m_pMenuLift && mode == views::kWorkMode) {
    if (host.JournalOpen()) m_frame.ShowWorkMenu(*m_pMenuLift, point);
  } else {
    m_parts.commands->ShowNodeMenu(*node, mode, screen);
  }
  // With no current point and a new point of kind 2, the kinds are 1 and 2 and the message is
  // posted here. From a current point of kind 1 to one of kind 2 nothing is posted here. With
  // equal kinds a changed point only needs the views laid out again.
  if (oldKind != newKind) {
    if (!rootPosted)
      host.PostToMain(kMsgLiftViewKind, static_cast<std::uintptr_t>(oldKind),
                      static_cast<std::intptr_t>(newKind));
  } else if (changed) {
    host.RelayoutViewsLocked();
  }
}

// The drop is cancelled before UpdateCursor looks at it, otherwise the move cursor would stay.
void CViewTree::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) CancelDrop();
  QTreeWidget::mouseReleaseEvent(event);
  UpdateCursor();
}

void CViewTree::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  CNodeB* node = GetSelectedNode();
  if (!node || node->GetType() != kTypeLift) return;
  auto& lift = static_cast<CLift&>(*node);
  const int mode = m_parts.host->Mode();
  if (mode == views::kConfigMode) {
    // The item is looked up by handle after the edit, so one that was replaced meanwhile is still
    // found. Its text changes but its place among the siblings does not.
    if (m_parts.tools->EditLift(lift))
      if (QTreeWidgetItem* item = ItemOf(lift.m_treeItem)) item->setText(0, Q(lift.GetNameWithId()));
  } else {
    m_frame.RunLiftInWorkMode(lift);
  }
}

void CViewTree::mouseMoveEvent(QMouseEvent* event) {
  QTreeWidget::mouseMoveEvent(event);
  IGroupDrop* group = m_parts.host->GroupView();
  // A pending drop with the left button up has outlived its drag, so it ends as soon as the mouse
  // moves over the tree again.
  if (group && !(event->buttons() & Qt::LeftButton) && group->HasPendingDrop()) {
    group->CancelDrop();
    viewport()->setCursor(Qt::ArrowCursor);
  }
  UpdateCursor();
}

void CViewTree::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  OnActivateView(true);
}

// ---- printing

bool CViewTree::PrintAddressList(QPrinter& printer, bool preview) {
  m_nLinesPerPage = tree::kLinesPerPage;
  const auto rows = tree::AddressRows(*m_parts.root);
  const int pages = tree::PageCount(rows.size());
  // Leaves before BeginPreview, so there is nothing to end; each later return with preview set
  // calls EndPreview.
  if (pages == 0) return false;
  if (preview) m_parts.host->BeginPreview(this);
  QPainter painter;
  if (!painter.begin(&printer)) {
    if (preview) m_parts.host->EndPreview(this);
    return false;
  }
  const int res = printer.resolution();
  // One row is 4 mm high: at 600 dots per inch 4 * 600 / 25.4 is 94 units. The rows then start at
  // 376 and the page header stands at 188.
  const int h = Mm(4.0, res);
  const QSize pictureSize(Mm(4.0, res), Mm(3.7, res));
  QFont font(QStringLiteral("Arial"));
  // Qt accepts only pixel sizes above zero, and a very low resolution could round the height down
  // to 0.
  font.setPixelSize(std::max(1, h));
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  // Taken once, so that all pages of a printout show the same time.
  const DateTimeParts now = m_now();
  for (int page = 1; page <= pages; ++page) {
    // Starting the painter already opens the first page; a call for page 1 as well would put out a
    // blank sheet.
    if (page > 1) printer.newPage();
    int y = 4 * h;
    std::wstring point;
    for (const auto& row : tree::PageRows(rows, page)) {
      painter.drawText(QRect(Mm(row.xMm, res), y, printer.pageLayout().paintRectPixels(res).width(), h),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, Q(row.text));
      if (row.icon && m_parts.pictures)
        painter.drawPixmap(QPoint(Mm(21, res), y + h / 6), m_parts.pictures->Picture(*row.icon, pictureSize));
      // Ends up as the point of the page's last row, which is why the header is drawn after the
      // rows although it stands above them.
      point = row.point;
      y += h;
    }
    painter.drawText(QRect(Mm(10, res), 2 * h, Mm(150, res), h), Qt::AlignLeft | Qt::AlignTop,
                     Q(tree::PageHeader(point, now)));
    painter.drawText(QRect(Mm(170, res), 2 * h, Mm(40, res), h), Qt::AlignLeft | Qt::AlignTop,
                     Q(tree::PageNumberText(page)));
  }
  painter.end();
  if (preview) m_parts.host->EndPreview(this);
  return true;
}

void CViewTree::OnFilePrint() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  const int pages = tree::PageCount(tree::AddressRows(*m_parts.root).size());
  // An empty address list has 0 pages; the lower limit of 1 keeps the dialog's range valid.
  dialog.setMinMax(1, std::max(1, pages));
  if (dialog.exec() == QDialog::Accepted) PrintAddressList(printer);
}

void CViewTree::OnFilePrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dialog(&printer, this);
  m_parts.host->BeginPreview(this);
  // Qt may ask for the pages several times while the dialog is open. The preview flag stays false
  // here because the calls around the dialog already mark the preview's beginning and end once.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintAddressList(*p); });
  dialog.exec();
  m_parts.host->EndPreview(this);
}
