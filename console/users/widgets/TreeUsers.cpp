/*
 * Draws the tree of users and groups that m_rules builds and turns a right click into a command on
 * the clicked item. Fill makes the items in the order of m_model, so a path of indexes found in
 * the model leads to the matching item. A command asks its questions through Dialogs, which opens
 * the windows or calls the host's hooks, and its result tells whether to rebuild the tree, re-sort
 * the groups or leave it. DialTreeUsers hosts the tree, restores the window's placement and, when
 * first closed, applies the sources and stores the placement.
 */
#include "console/users/widgets/TreeUsers.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>
#include <map>

#include "common/link/errors/ErrorXML.h"
#include "console/users/AlertRuleStore.h"
#include "console/users/RightsTables.h"
#include "console/users/TabUserDisp.h"
#include "console/users/widgets/Choosers.h"
#include "console/users/widgets/DialUser.h"
#include "console/users/widgets/RightsDialogs.h"
#include "console/users/widgets/StructTrees.h"
#include "console/users/widgets/UpdateGroup.h"
#include "platform/profile/AppProfile.h"

using namespace vexo::treeusers;

namespace {

constexpr int kRoleNode = Qt::UserRole;
constexpr int kRoleCode = Qt::UserRole + 1;
// The picture's number is kept beside the icon because a QIcon cannot give it back, and
// OnRButtonUp hands it to the rules.
constexpr int kRoleImage = Qt::UserRole + 2;
constexpr wchar_t kSection[] = L"Settings";
constexpr wchar_t kPlaceEntry[] = L"TreeUsersPos";

// The item must not be null. The record and the code together identify an entry; entries without a
// record are told apart by the code.
ItemData DataOf(const QTreeWidgetItem* item) {
  return {reinterpret_cast<CNodeB*>(item->data(0, kRoleNode).value<quintptr>()),
          item->data(0, kRoleCode).toInt()};
}

// Builds the whole branch detached and adds the children in one call, in model order, which ItemAt
// relies on. The caller owns the result until it is added to the tree.
QTreeWidgetItem* MakeItem(const Item& from) {
  auto* item = new QTreeWidgetItem(QStringList(QString::fromStdWString(from.text)));
  item->setIcon(0, CTreeUsers::Picture(from.image));
  item->setData(0, kRoleNode, QVariant::fromValue(reinterpret_cast<quintptr>(from.data.node)));
  item->setData(0, kRoleCode, from.data.code);
  item->setData(0, kRoleImage, from.image);
  QList<QTreeWidgetItem*> children;
  children.reserve(static_cast<qsizetype>(from.children.size()));
  for (const Item& c : from.children) children.push_back(MakeItem(c));
  item->addChildren(children);
  return item;
}

// A host with a run hook decides the result without a modal loop here; the callers take 1 as
// accepted.
int Exec(const TreeUsersHost& host, QDialog& dialog) { return host.run ? host.run(dialog) : dialog.exec(); }

}  // namespace

// The command's dialogs as the console shows them.
class CTreeUsers::Dialogs final : public TreeUsersDialogs {
 public:
  // Keeps just the reference, as the tree is still under construction at this point; its host is
  // read when a dialog is asked for.
  Dialogs(CTreeUsers& tree) : m_tree(tree) {}
  const TreeUsersHost& Host() const { return m_tree.m_host; }
  CTabUserDisp& Table() const { return *Host().table; }
  vexo::UserBoxes& Boxes() const { return *Host().boxes; }

  bool EditUser(CUserDisp& user, bool existing) override {
    vexo::DialUserEnv env;
    env.boxes = &Boxes();
    // A name counts as taken only if another user has it, so saving a user under the unchanged
    // name passes.
    env.nameTaken = [this, &user](const std::wstring& name) {
      const CUserDisp* found = Table().Users.FindByName(name);
      return found && found != &user;
    };
    env.checkUrl = &CDialUser::CheckUrl;
    env.createElement = [](CUserDisp& u) { u.XMLCreate(); };
    CDialUser dialog(user, existing, Host().cloud, env, &m_tree);
    return Exec(Host(), dialog) == 1;
  }
  // No value means cancelled, which differs from an accepted mask of 0, that is, no group at all.
  std::optional<std::uint32_t> AddGroups(std::uint32_t granted, const std::wstring& caption) override {
    vexo::choose::CDialAddGroup dialog(Table(), granted, caption, Boxes(), &m_tree);
    if (Exec(Host(), dialog) != 1) return std::nullopt;
    return dialog.m_result;
  }
  std::optional<Masks> AddRights(std::uint32_t groupMask, const Masks& masks) override {
    vexo::choose::CDialAddRight dialog(groupMask, masks, Boxes(), &m_tree);
    if (Exec(Host(), dialog) != 1) return std::nullopt;
    return dialog.m_result;
  }
  bool AddUsers(int groupNumber) override {
    vexo::choose::CDialAddUsers dialog(Table(), groupNumber, &m_tree);
    return Exec(Host(), dialog) == 1;
  }
  CUserDisp* SelectSource(CUserDisp& user) override {
    vexo::choose::CDialSelModelUser dialog(Table(), user, Boxes(), &m_tree);
    return Exec(Host(), dialog) == 1 ? dialog.m_result : nullptr;
  }
  std::optional<std::wstring> SelectDefaultProfile(CUserDisp& user) override {
    vexo::choose::CDialSelDefaultProfil dialog(Table(), user, Boxes(), &m_tree);
    if (Exec(Host(), dialog) != 1) return std::nullopt;
    return dialog.m_result;
  }
  // Without the host's hook the answer is null, the same as no lift chosen.
  CLiftB* UserLifts(CUserDisp& user, vexo::access::UserLiftsMode mode,
                    const vexo::access::Chosen& chosen) override {
    return Host().userLifts ? Host().userLifts(user, mode, chosen, &m_tree) : nullptr;
  }
  // The store is a local that wraps the alert for this one call, so the hook must not keep a
  // reference to it.
  bool Notify(CAlertMsg& alert, bool existing, bool readOnly) override {
    if (!Host().notify) return false;
    vexo::AlertRuleStore store(alert, Host().cloud);
    return Host().notify(store, existing, readOnly, &m_tree);
  }
  bool GroupName(CGroupDisp& group) override {
    CUpdateGroup dialog(group, Boxes(), &m_tree);
    return Exec(Host(), dialog) == 1;
  }
  // The rights tables need a profile for their placement and column widths, so without one the
  // command reports no change.
  bool RightUsers(CGroupDisp& group) override {
    if (!Host().profile) return false;
    CDialRightUsers dialog(group, Table(), Host().plainMarks, Boxes(), *Host().profile, &m_tree);
    return Exec(Host(), dialog) == 1;
  }
  bool RightGroups(CUserDisp& user) override {
    if (!Host().profile) return false;
    CDialRightGroups dialog(user, Table(), Host().plainMarks, Boxes(), *Host().profile, &m_tree);
    return Exec(Host(), dialog) == 1;
  }
  // There is no result to pass on: the window's tree changes the membership with each command, not
  // on closing.
  void GroupStruct(CGroupDisp& group, bool members) override {
    if (!Host().structure) return;
    vexo::access::CGroupStruct dialog(*Host().structure, group, members, Boxes(), &m_tree);
    Exec(Host(), dialog);
  }
  void Beep() override { QApplication::beep(); }

 private:
  CTreeUsers& m_tree;
};

// The host's table and boxes are dereferenced here and must be set, while the structure goes on as
// a pointer and may be null. The rules take a reference to the dialogs, so m_dialogs must be
// declared before m_rules.
CTreeUsers::CTreeUsers(const TreeUsersHost& host, QWidget* parent)
    : QTreeWidget(parent),
      m_host(host),
      m_dialogs(std::make_unique<Dialogs>(*this)),
      m_rules(*host.table, host.structure, *m_dialogs, *host.boxes) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

// Defaulted below the definition of Dialogs, so that its type is complete where the tree is
// destroyed.
CTreeUsers::~CTreeUsers() = default;

// Each picture is loaded once and shared by all trees; id 12 is read from ":/users/12.png". The
// map has no lock, so calls belong on the GUI thread.
QIcon CTreeUsers::Picture(int id) {
  static std::map<int, QIcon> cache;
  const auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  QIcon icon(QStringLiteral(":/users/%1.png").arg(id));
  cache.emplace(id, icon);
  return icon;
}

void CTreeUsers::Init() {
  setIconSize(QSize(32, 32));
  Fill();
}

// The walk goes from the item up to its top item and is then reversed, as Classify gets the top
// entry first. A child of a top item gives two entries.
std::vector<ItemData> CTreeUsers::PathOf(const QTreeWidgetItem* item) const {
  std::vector<ItemData> path;
  for (const QTreeWidgetItem* i = item; i; i = i->parent()) path.push_back(DataOf(i));
  std::reverse(path.begin(), path.end());
  return path;
}

Classified CTreeUsers::ClassifyItem(const QTreeWidgetItem* item) const {
  return item ? Classify(PathOf(item)) : Classified{};
}

// Follows one child index per level: {1, 3} is the fourth child of the second top item. An index
// out of range gives null, and so does an empty path.
QTreeWidgetItem* CTreeUsers::ItemAt(const std::vector<int>& indexes) const {
  QTreeWidgetItem* item = nullptr;
  for (int i : indexes) {
    item = item ? item->child(i) : topLevelItem(i);
    if (!item) return nullptr;
  }
  return item;
}

// The search runs on the model and not on the items, so both must have the same order at every
// level; Fill and Resort keep it so.
QTreeWidgetItem* CTreeUsers::FindItem(int kind, const Found& found) const {
  const auto indexes = vexo::treeusers::FindItem(m_model, kind, found);
  return indexes ? ItemAt(*indexes) : nullptr;
}

void CTreeUsers::Fill() {
  // Classified before clear deletes the items; the result names the entry and not the item, so it
  // can be looked up in the new tree.
  const Classified firstVisible = ClassifyItem(itemAt(0, 0));
  setUpdatesEnabled(false);
  clear();
  m_model = m_rules.Build();
  QList<QTreeWidgetItem*> tops;
  for (const Item& top : m_model) tops.push_back(MakeItem(top));
  addTopLevelItems(tops);
  const Classified& current = m_rules.Current();
  // The caret comes from the entry the rules hold as current, so a command that changes it also
  // moves the caret.
  QTreeWidgetItem* caret = current.kind != kNone ? FindItem(current.kind, current.found) : nullptr;
  if (caret) {
    if (caret->parent()) caret->parent()->setExpanded(true);
    setCurrentItem(caret);
    caret->setExpanded(true);
  }
  // The first visible item once the caret's branch is open, so that the scroll range holds it;
  // the caret stays in sight.
  if (firstVisible.kind != kNone)
    if (QTreeWidgetItem* item = FindItem(firstVisible.kind, firstVisible.found))
      scrollToItem(item, QAbstractItemView::PositionAtTop);
  if (caret) scrollToItem(caret, QAbstractItemView::EnsureVisible);
  setUpdatesEnabled(true);
}

// Reorders the groups without a rebuild. Their top entry is the one with no record and code 2, and
// its place in the model is also its place in the tree.
void CTreeUsers::Resort() {
  const auto it = std::find_if(m_model.begin(), m_model.end(),
                               [](const Item& i) { return !i.data.node && i.data.code == 2; });
  if (it == m_model.end()) return;
  QTreeWidgetItem* groups = topLevelItem(static_cast<int>(it - m_model.begin()));
  if (!groups) return;
  // The model's order is the sort's; the items follow it by their records.
  std::vector<Item> before = it->children;
  // Sorting loses the old positions, which are the link to the items, so the copy in "before" must
  // be taken first.
  SortGroups(it->children, m_rules.SortMode());
  // takeChildren detaches the items without deleting them; they have no parent until addChildren
  // takes them back.
  QList<QTreeWidgetItem*> items = groups->takeChildren();
  QList<QTreeWidgetItem*> sorted;
  for (const Item& g : it->children) {
    const auto at =
        std::find_if(before.begin(), before.end(), [&](const Item& b) { return b.data == g.data; });
    // With A, B, C sorted to C, A, B, the first pass finds C at 2 in the old order and takes item
    // 2, then items 0 and 1 follow.
    sorted.push_back(items.at(static_cast<qsizetype>(at - before.begin())));
    at->data = {};  // each item once, even for equal data
  }
  groups->addChildren(sorted);
}

void CTreeUsers::OnRButtonUp(const QPoint& pos) {
  QTreeWidgetItem* item = itemAt(pos);
  if (!item) return;
  setCurrentItem(item);
  // A slot on the change of the current item may have moved it again; the menu is then not shown
  // for the wrong entry.
  if (currentItem() != item) return;
  // Must precede Menu, which gets no item and works on the entry set here, as does the command run
  // later.
  m_rules.SetCurrent(PathOf(item), item->data(0, kRoleImage).toInt());
  m_lastMenu = m_rules.Menu(item->childCount() > 0);
  if (m_lastMenu.empty()) return;
  QMenu menu(this);
  for (const MenuEntry& e : m_lastMenu) {
    // Command 0 marks a separator, and below it also means that nothing was chosen.
    if (e.command == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdWString(e.text));
    if (e.bitmap != kBmpNone) action->setIcon(Picture(e.bitmap));
    action->setData(e.command);
  }
  const QPoint global = viewport()->mapToGlobal(pos);
  int command = 0;
  if (m_runMenu) {
    command = m_runMenu(menu, global);
  } else if (QAction* chosen = menu.exec(global)) {
    command = chosen->data().toInt();
  }
  // The item must not be used after this, as a rebuild deletes it.
  if (command) OnCommand(command);
}

// Run does the asking and the changing; the tree is touched afterwards, and not at all if the
// document refuses.
void CTreeUsers::OnCommand(int command) {
  After after = After::kNothing;
  try {
    after = m_rules.Run(command);
  } catch (const ErrorXML& e) {
    // A document that refuses an element: the change did not happen; nothing leaves the handler.
    m_host.boxes->Message(e.Text(), vexo::UserBoxIcon::kError);
    return;
  }
  switch (after) {
    case After::kRebuild:
      Fill();
      break;
    case After::kResort:
      Resort();
      break;
    case After::kNothing:
      break;
  }
}

// The menu opens on release, after the base class has finished with the mouse button.
void CTreeUsers::mouseReleaseEvent(QMouseEvent* e) {
  QTreeWidget::mouseReleaseEvent(e);
  if (e->button() == Qt::RightButton) OnRButtonUp(e->position().toPoint());
}

void CTreeUsers::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeWidget::mouseDoubleClickEvent(e);
  if (QTreeWidgetItem* item = itemAt(e->position().toPoint())) setCurrentItem(item);
}

// ---- the window

DialTreeUsers::DialTreeUsers(const TreeUsersHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
  setObjectName(QStringLiteral("d147"));
  setWindowTitle(QString::fromStdWString(StrFromRes(34012)));
  setSizeGripEnabled(true);
  resize(420, 560);
  // Comes after the default size, so that a stored placement overrides it.
  OnInitDialog();
}

void DialTreeUsers::OnInitDialog() {
  m_tree = new CTreeUsers(m_host, this);
  m_tree->setObjectName(QString::number(kTreeId));
  m_tree->Init();
  m_tree->setGeometry(0, 0, width(), height());
  // Without a profile, or with an entry that does not parse, the window keeps its 420 by 560.
  if (!m_host.profile) return;
  // Stored as "height,width,top,left": the four integers the placement reader takes.
  if (const auto p = vexo::rights::ParsePlacement(m_host.profile->GetProfileString(kSection, kPlaceEntry)))
    setGeometry(p->left, p->top, p->right, p->bottom);
}

// The check covers a resize before OnInitDialog has made the tree.
void DialTreeUsers::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (m_tree) m_tree->setGeometry(0, 0, e->size().width(), e->size().height());
}

void DialTreeUsers::done(int result) {
  // Guards against a second call, so that the sources are applied and the placement written once
  // per window.
  if (!m_closed) {
    m_closed = true;
    ApplySources(*m_host.table);
    if (m_host.profile) {
      // A maximized or full-screen window stores its normal rectangle; otherwise it would reopen
      // at screen size as an ordinary window.
      const QRect g = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
      // The last two fields carry width and height, not edges: a window of 420 by 560 at 100, 50
      // passes {100, 50, 420, 560}. OnInitDialog hands them to setGeometry in the same sense, so
      // both places must change together.
      m_host.profile->WriteProfileString(
          kSection, kPlaceEntry, vexo::rights::FormatPlacement({g.left(), g.top(), g.width(), g.height()}));
    }
  }
  QDialog::done(result);
}
