/*
 * Carries out the commands of the address tree: inserting, renaming, deleting and moving nodes,
 * and changing the groups, control and coordinates of lifts. A menu choice goes from RunMenu to
 * Command, whose handlers take their node from the selection or from the menu pointers kept in the
 * tree view. Structural changes have to keep child lists, tree items and XML elements in step, and
 * inserting a lift or moving a node also rebuilds the lift lists of the points concerned. A move
 * has two stages: ArmMove notes the node, and a later call brings the target.
 */
#include "console/views/TreeCommands.h"

#include <QMenu>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Home.h"
#include "console/model/KeyTabFile.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/Root.h"
#include "console/model/Street.h"
#include "console/model/UserRights.h"
#include "console/views/AddressTreeLogic.h"
#include "console/views/TreeImport.h"
#include "console/views/ViewTree.h"

namespace vexo {

namespace {

namespace cmd = tree::cmd;

constexpr std::uint32_t kStrStreet = 33458, kStrStreetPrefix = 33461, kStrHomePrefix = 33462;
constexpr std::uint32_t kStrNameRepeats = 33174, kStrNoAccess = 34006, kStrDelete = 33175;
constexpr std::uint32_t kStrPointHasStreets = 34210, kStrStreetHasHomes = 34211, kStrHomeHasLifts = 34212;
constexpr std::uint32_t kStrMoveStreet = 33511, kStrMoveHome = 33510, kStrMoveLift = 33176, kStrInto = 33177;

// Each node class keeps its own item handle, so the type picks the cast. Anything that is not a
// point, street or house is taken for a lift; call this with no other kind of node.
std::uint32_t& ItemField(CNodeB& node) {
  switch (node.GetType()) {
    case kTypePunct:
      return static_cast<CPunct&>(node).m_treeItem;
    case kTypeStreet:
      return static_cast<CStreet&>(node).m_treeItem;
    case kTypeHome:
      return static_cast<CHome&>(node).m_treeItem;
    default:
      return static_cast<CLift&>(node).m_treeItem;
  }
}

// The Access group captions of the include and exclude dialogs, by the node's type.
std::uint32_t GroupsCaption(const CNodeB& node, bool include) {
  // The captions of each dialog are numbered in a row from the base: including on a street gives
  // 34205, excluding on a house 34209.
  const std::uint32_t base = include ? 34204 : 34207;
  return base + (node.GetType() == kTypePunct ? 0 : node.GetType() == kTypeStreet ? 1 : 2);
}

}  // namespace

// ---- menus

void TreeCommands::ShowNodeMenu(CNodeB& node, int mode, QPoint screen) {
  tree::MenuState state;
  state.rights = m_parts.program->Rights();
  state.optionParamLift = m_parts.program->OptionParamLift();
  // The last lift inserted is passed on so that the menu can offer its groups for a new one.
  state.lastLift = m_tree ? m_tree->m_pLastLift : nullptr;
  state.canReachUnit = [this](const CLift& lift) { return m_parts.program->CanReachUnit(lift); };
  RunMenu(tree::NodeMenu(node, mode, state), screen);
}

void TreeCommands::RunMenu(const std::vector<tree::MenuItem>& items, QPoint screen) {
  if (items.empty()) return;
  QMenu menu(m_tree);
  for (const tree::MenuItem& item : items) {
    // Command 0 marks a separator, so it cannot serve as a real command.
    if (item.command == 0) {
      menu.addSeparator();
      continue;
    }
    std::wstring text = StrFromRes(item.text);
    if (item.dots) text += L"...";
    menu.addAction(QString::fromStdWString(text))->setData(item.command);
  }
  // The command number travels in the action's data. A menu closed without a choice returns null
  // and nothing runs.
  if (QAction* chosen = m_parts.menus->Exec(menu, screen)) Command(chosen->data().toInt());
}

// ---- the command table

CNodeB* TreeCommands::Selected(std::int32_t type) const {
  CNodeB* node = m_tree ? m_tree->GetSelectedNode() : nullptr;
  // Null for a node of another type as well as for no selection; this check is what makes the
  // callers' static casts valid.
  return node && node->GetType() == type ? node : nullptr;
}

CNodeB* TreeCommands::MenuNode() const {
  // The first pointer set wins, from point to house, and the result is null when none is set.
  if (m_tree->m_pMenuPunct) return m_tree->m_pMenuPunct;
  if (m_tree->m_pMenuStreet) return m_tree->m_pMenuStreet;
  return m_tree->m_pMenuHome;
}

void TreeCommands::Command(int command) {
  // The handlers below use the tree view without a check of their own, so this test covers them.
  if (!m_tree) return;
  switch (command) {
    case cmd::kInsertPunct:
      return InsertPunct();
    case cmd::kImport:
      return OnInsertKorvaneStruct();
    case cmd::kInsertNode:
      return InsertNode();
    case cmd::kInsertLift:
      return InsertLift(0);
    case cmd::kInsertLiftLikeHome:
      // The new lift starts with the access bits of the house the menu was opened on, or with none
      // if there is no such house.
      return InsertLift(
          m_tree->m_pMenuHome ? static_cast<std::uint32_t>(m_tree->m_pMenuHome->GetFirstStateBits()) : 0);
    case cmd::kInsertLiftLikeLast:
      return InsertLift(m_tree->m_pLastLift ? static_cast<std::uint32_t>(m_tree->m_pLastLift->Access) : 0);
    case cmd::kChangeNode:
      return ChangeNode();
    case cmd::kChangeLift:
      return ChangeLift(false);
    case cmd::kShowLift:
      return ChangeLift(true);
    case cmd::kDeleteNode:
      return DeleteNode();
    case cmd::kMoveLift:
    case cmd::kMoveHome:
    case cmd::kMoveStreet:
      return ArmMove(command);
    case cmd::kUngroup:
      return Ungroup();
    case cmd::kOffPunct:
      return Shutdown(kTypePunct);
    case cmd::kOffStreet:
      return Shutdown(kTypeStreet);
    case cmd::kOffHome:
      return Shutdown(kTypeHome);
    case cmd::kGroupsIn:
    case cmd::kGroupsOut:
      return Groups(command == cmd::kGroupsIn);
    case cmd::kMembership:
      return Membership();
    case cmd::kControlIn:
    case cmd::kControlOut:
      return Control(command == cmd::kControlIn);
    case cmd::kCoords:
      return Coordinates();
    case cmd::kMap:
    case cmd::kMapLift:
      return ShowMap();
    case cmd::kSubnetUM:
      return SubnetUM();
    case cmd::kHomeDynamics:
      return HomeDynamics();
    case 34222:
    case 34223:
      return ToggleSelected();
    case cmd::kParamLift:
      if (m_tree->m_pMenuLift) m_parts.editors->ParamLift(*m_tree->m_pMenuLift);
      return;
    default: {
      // The lift's tools and dialogs are the lift opener's.
      CLift* lift = m_tree->m_pMenuLift;
      // The lift of the menu goes before the selected one; with neither, the command is dropped.
      if (!lift) lift = static_cast<CLift*>(Selected(kTypeLift));
      if (lift) m_parts.tools->LiftCommand(command, *lift);
      return;
    }
  }
}

std::int32_t TreeCommands::CurrentKind() const {
  const CPunct* point = m_parts.root->m_curPunct;
  return point ? point->GetViewKind() : 0;
}

// Takes the view kind noted before the change, since it can no longer be found afterwards. The
// same kind needs only a relayout; a different one is stored in the point, saved and reported with
// both values, so that the view can be exchanged.
void TreeCommands::AfterLiftsChanged(std::int32_t before) {
  CPunct* point = m_parts.root->m_curPunct;
  if (!point) return m_parts.program->RelayoutViews();
  point->NumberedLifts = tree::HasNumberedLifts(*point);
  const std::int32_t after = point->GetViewKind();
  if (after == before) return m_parts.program->RelayoutViews();
  point->TypViewLift = after;
  point->m_modified = true;
  point->XMLSave();
  m_parts.program->OnChangeLiftView(before, after);
}

void TreeCommands::ForgetNode(const CNodeB* node) {
  // Pointers of the view that may name the node or a lift below it.
  CViewTree& t = *m_tree;
  // Climbs from a remembered node towards the root and reports whether it passes the given one. A
  // null pointer gives false at once. The nodes on the way are read, so this has to run before any
  // of them is deleted.
  const auto below = [node](const CNodeB* n) {
    for (; n; n = n->m_parent)
      if (n == node) return true;
    return false;
  };
  if (below(t.m_pLastLift)) t.m_pLastLift = nullptr;
  if (below(t.m_pMenuLift)) t.m_pMenuLift = nullptr;
  if (below(t.m_pMenuHome)) t.m_pMenuHome = nullptr;
  if (below(t.m_pMenuStreet)) t.m_pMenuStreet = nullptr;
  if (below(t.m_pMenuPunct)) t.m_pMenuPunct = nullptr;
  if (below(t.m_pMoveLift)) t.m_pMoveLift = nullptr;
  if (below(t.m_pMoveHome)) t.m_pMoveHome = nullptr;
  if (below(t.m_pMoveStreet)) t.m_pMoveStreet = nullptr;
  // Each point remembers a current lift of its own, so all points are searched and not just the
  // current one.
  for (CNodeB* p : m_parts.root->m_children) {
    auto* point = static_cast<CPunct*>(p);
    if (below(point->m_curLift)) point->m_curLift = nullptr;
  }
}

// ---- insert

void TreeCommands::InsertPunct() {
  CRoot& root = *m_parts.root;
  std::unique_ptr<CPunctB> owned = root.CreatePunct();
  // The editor takes over the ownership, so after NewPult this pointer may name a point that is
  // gone. It is only compared with the last child of the root, and the point is used once that
  // shows it was really added.
  CPunctB* point = owned.get();
  if (!m_parts.editors->NewPult(std::move(owned))) return;
  if (root.m_children.empty() || root.m_children.back() != point) return;
  const std::uint32_t item = m_tree->InsertItem(*point, 0);
  m_tree->ExpandItem(item);
  m_parts.program->RelayoutViews();
}

void TreeCommands::InsertNode() {
  CNodeB* node = m_tree->GetSelectedNode();
  if (!node) return;
  switch (node->GetType()) {
    case kTypePunct: {
      auto& point = static_cast<CPunct&>(*node);
      const auto name = m_parts.editors->EditNode(StrFromRes(kStrStreet), StrFromRes(kStrStreetPrefix));
      if (!name) return;
      // Names must be unique among the streets of one point; nothing has been created yet when the
      // command stops here.
      if (point.m_children.FindByName(*name)) return m_parts.program->Stop(StrFromRes(kStrNameRepeats));
      std::unique_ptr<CStreetB> owned = point.CreateStreet();
      CStreetB& street = *owned;
      street.Fon = tree::NewStreetColour(point);
      street.Name = *name;
      street.m_modified = true;
      // A street the control could not show does not enter the structure.
      if (!m_tree->InsertItem(street, point.m_treeItem)) return;
      street.XMLCreate();
      // Ownership passes to the point only at the end, so an earlier return destroys the new
      // street together with its unique_ptr.
      point.AddChild(owned.release());
      m_parts.program->RelayoutViews();
      return;
    }
    case kTypeStreet: {
      auto& street = static_cast<CStreet&>(*node);
      std::unique_ptr<CHomeB> owned = street.CreateHome();
      // The editor receives the house itself; this pointer is followed only when NewHouse reports
      // success.
      CHomeB* home = owned.get();
      home->Name = StrFromRes(kStrHomePrefix);
      if (!m_parts.editors->NewHouse(std::move(owned))) return;
      m_tree->InsertItem(*home, street.m_treeItem);
      m_tree->ExpandItem(street.m_treeItem);
      m_parts.program->RelayoutViews();
      return;
    }
    default:
      m_parts.editors->EditNode({}, {});
      return;
  }
}

void TreeCommands::InsertLift(std::uint32_t access) {
  auto* home = static_cast<CHome*>(Selected(kTypeHome));
  if (!home) return;
  std::unique_ptr<CLiftB> owned = home->CreateLift();
  auto& lift = static_cast<CLift&>(*owned);
  lift.Name = lift.GetPrefix();
  lift.m_modified = true;
  // The number is drawn from the whole root, not from this house alone.
  lift.ID = tree::NextLiftId(*m_parts.root);
  lift.Access = static_cast<std::int32_t>(access);
  lift.NewGuid();
  // Noted before the editor, which may already count the new lift's address.
  const std::int32_t before = CurrentKind();
  if (!m_parts.editors->NewLift(lift)) return;
  // A cancelled editor or a refused tree item ends the command while the lift still belongs to the
  // local pointer, so it is destroyed and the structure stays unchanged.
  if (!m_tree->InsertItem(lift, home->m_treeItem)) return;
  lift.XMLCreate();
  home->AddChild(owned.release());
  m_tree->ExpandItem(home->m_treeItem);
  // Comes after AddChild, so that the rebuilt list includes the new lift.
  if (CPunctB* point = lift.GetPunct()) point->RebuildLiftList();
  m_tree->m_pLastLift = &lift;
  AfterLiftsChanged(before);
  // Access holds the lift's group bits, and zero means that it is in no group; the user is told,
  // but the lift stays.
  if (lift.Access == 0) m_parts.program->Info(StrFromRes(kStrNoAccess));
}

// ---- change

void TreeCommands::ChangeNode() {
  CNodeB* node = m_tree->GetSelectedNode();
  if (!node) return;
  switch (node->GetType()) {
    case kTypePunct:
    case kTypeHome: {
      const bool ok = node->GetType() == kTypePunct ? m_parts.editors->EditPult(static_cast<CPunctB&>(*node))
                                                    : m_parts.editors->EditHouse(static_cast<CHomeB&>(*node));
      if (!ok) return;
      m_tree->SetItemText(ItemField(*node), node->Name);
      m_parts.program->RedrawTitleTabs();
      return;
    }
    case kTypeStreet: {
      const auto name = m_parts.editors->EditNode(node->GetTypeName(), node->Name);
      // An unchanged name ends here, without marking the street modified or saving it.
      if (!name || *name == node->Name) return;
      // Only the streets of the same parent are compared, so another point may have a street of
      // this name.
      for (const CNodeB* sibling : static_cast<CNodeTreeB*>(node->m_parent)->m_children)
        if (sibling != node && sibling->Name == *name)
          return m_parts.program->Stop(StrFromRes(kStrNameRepeats));
      node->Name = *name;
      node->m_modified = true;
      node->XMLSave();
      m_tree->SetItemText(ItemField(*node), node->Name);
      return;
    }
    default:
      return;
  }
}

void TreeCommands::ChangeLift(bool show) {
  auto* lift = static_cast<CLift*>(Selected(kTypeLift));
  if (!lift) return;
  // When the lift is only shown, the item text is left alone whatever the editor returns.
  if (m_parts.tools->EditLift(*lift) && !show) m_tree->SetItemText(lift->m_treeItem, lift->GetNameWithId());
}

// ---- delete

void TreeCommands::DeleteNode() {
  CNodeB* node = m_tree->GetSelectedNode();
  if (!node) return;
  CRoot& root = *m_parts.root;
  const auto& children = static_cast<CNodeTreeB*>(node)->m_children;
  switch (node->GetType()) {
    case kTypePunct:
      // Points, streets and houses must be empty before they can go, so a branch is deleted from
      // the bottom up. A lift has no such condition.
      if (!children.empty()) return m_parts.program->Stop(StrFromRes(kStrPointHasStreets));
      // The last point cannot be deleted; this also guarantees the second entry that is read
      // below.
      if (root.m_children.size() < 2) return;
      break;
    case kTypeStreet:
      if (!children.empty()) return m_parts.program->Stop(StrFromRes(kStrStreetHasHomes));
      break;
    case kTypeHome:
      if (!children.empty()) return m_parts.program->Stop(StrFromRes(kStrHomeHasLifts));
      break;
    case kTypeLift:
      break;
    default:
      return;
  }
  if (!m_parts.program->AskYesNo(StrFromRes(kStrDelete) + node->Name + L" ?")) return;
  auto* tree = static_cast<CNodeTreeB*>(node);
  if (node->GetType() == kTypePunct) {
    if (root.m_curPunct == node) {
      // Another point becomes current before this one goes: the first in the list, or the second
      // when the first is being deleted.
      CNodeB* other = root.m_children.front() != node ? root.m_children.front() : root.m_children.at(1);
      root.SetCurObject(static_cast<CPunct*>(other));
    }
    // The tree item goes first, so that if the control refuses, the XML, the profiles and the
    // child list are still whole.
    if (!m_tree->DeleteItem(ItemField(*node))) return;
    m_parts.users->RemovePunctFromProfiles(node->IdDB);
    tree->XMLRemove();
    root.m_modified = true;
    root.m_children.Remove(node);
  } else {
    if (!m_tree->DeleteItem(ItemField(*node))) return;
    tree->XMLRemove();
    // The parent is read here, while the node is still alive, and marked because its list of
    // children changes.
    node->m_parent->m_modified = true;
    static_cast<CNodeTreeB*>(node->m_parent)->m_children.Remove(node);
  }
  // Must stand before the delete, since it follows parent links up to this node. Without it the
  // menu, move and current-lift pointers could name freed memory.
  ForgetNode(node);
  delete node;
  m_parts.program->RelayoutViews();
}

// ---- moves

void TreeCommands::ArmMove(int command) {
  // Sets at most one of the three pointers and clears the others, so two moves are never armed
  // together. A selection of the wrong type leaves all three null, which disarms an earlier move.
  m_tree->m_pMoveLift = command == cmd::kMoveLift ? static_cast<CLift*>(Selected(kTypeLift)) : nullptr;
  m_tree->m_pMoveHome = command == cmd::kMoveHome ? static_cast<CHome*>(Selected(kTypeHome)) : nullptr;
  m_tree->m_pMoveStreet =
      command == cmd::kMoveStreet ? static_cast<CStreet*>(Selected(kTypeStreet)) : nullptr;
  m_tree->UpdateCursor();
}

void TreeCommands::MoveStreet(CStreet& street, CNodeB& point) {
  MoveNode(street, static_cast<CNodeTreeB&>(point),
           StrFromRes(kStrMoveStreet) + street.GetFullName() + StrFromRes(kStrInto) + point.Name + L" ?");
}

void TreeCommands::MoveHome(CHome& home, CStreet& street) {
  MoveNode(
      home, street,
      StrFromRes(kStrMoveHome) + home.GetFullName() + StrFromRes(kStrInto) + street.GetFullName() + L" ?");
}

void TreeCommands::MoveLift(CLift& lift, CHome& home) {
  MoveNode(
      lift, home,
      StrFromRes(kStrMoveLift) + lift.GetDisplayName2() + StrFromRes(kStrInto) + home.GetFullName() + L" ?");
}

void TreeCommands::MoveNode(CNodeTreeB& node, CNodeTreeB& target, const std::wstring& question) {
  if (!m_tree) return;
  // A nonzero refusal is the number of the text shown after the node's name; up to here and
  // through the question below nothing has been changed.
  if (const std::uint32_t refusal = tree::MoveRefusal(node, target))
    return m_parts.program->Stop(node.Name + StrFromRes(refusal));
  if (!m_parts.program->AskYesNo(question)) return;
  // The view kind and the old point are noted while the node still hangs in its old place; after
  // the parent link changes they would describe the new one.
  const std::int32_t before = CurrentKind();
  CNodeB* oldPoint = node.GetPunct();
  auto& oldParent = static_cast<CNodeTreeB&>(*node.m_parent);
  oldParent.m_children.Remove(&node);
  oldParent.m_modified = true;
  // The old items go before the subtree is inserted again under the target, which gives the nodes
  // their new handles.
  m_tree->DeleteItem(ItemField(node));
  node.m_parent = &target;
  // The element moves with everything in it, so that what no loader reads stays with the node.
  vexo::XmlNode placed =
      node.m_element && target.m_element ? target.m_element.AppendChild(node.m_element) : vexo::XmlNode();
  // Without an element on either side, or when the append fails, the old element is dropped and
  // the node writes itself and its contents anew under the new parent.
  if (placed) {
    node.m_element = placed;
  } else {
    node.m_element = {};
    if (node.GetType() == kTypeStreet) static_cast<CStreetB&>(node).XMLCreateAll();
    if (node.GetType() == kTypeHome) static_cast<CHomeB&>(node).XMLCreateAll();
    if (node.GetType() == kTypeLift) static_cast<CLiftB&>(node).XMLCreateAll();
  }
  // The moved node becomes the last child of the target, whatever its place was before.
  target.m_children.push_back(&node);
  m_tree->InsertSubtree(&node, ItemField(target));
  target.m_modified = true;
  CNodeB* newPoint = node.GetPunct();
  // Only a move to another point takes the lifts out of the old point's groups and its entries in
  // the user profiles. Moving a house between two streets of one point keeps both.
  if (auto* old = static_cast<CPunctB*>(oldPoint); old && old != newPoint) {
    for (CLift* lift : tree::LiftsBelow(node)) {
      old->RootGroup.SubGroups.RemoveLift(lift);
      m_parts.users->RemoveLiftFromPunct(old->IdDB, lift->GUID);
    }
    old->RebuildLiftList();
  }
  // Needed even within one point, because the move can change the order of its lifts.
  if (auto* now = static_cast<CPunctB*>(newPoint)) now->RebuildLiftList();
  AfterLiftsChanged(before);
}

// ---- groups, control, shut-down

void TreeCommands::Ungroup() {
  auto* lift = static_cast<CLift*>(Selected(kTypeLift));
  CPunct* point = m_parts.root->m_curPunct;
  // Works only while the host has a group view, since the lift is taken out of the current point's
  // groups.
  if (!lift || !point || !m_parts.host->GroupView()) return;
  point->RootGroup.SubGroups.RemoveLift(lift);
  m_parts.program->RepaintGroupView();
  m_tree->SetLiftImage(lift);
}

void TreeCommands::Shutdown(std::int32_t type) {
  CNodeB* node = Selected(type);
  if (!node) return;
  if (!m_parts.program->AskYesNo(StrFromRes(tree::ShutdownQuestion(*node)))) return;
  const CUserRights* rights = m_parts.program->Rights();
  // The right is checked for each lift against its own access bits, so one house can have lifts
  // that are shut down and others that are passed over. Without a rights object none is shut down.
  for (CLift* lift : tree::LiftsBelow(*node))
    if (rights && rights->HasAnyRight({1, 2, 6}, lift->Access)) m_parts.program->GradOff(*lift);
  m_parts.program->SendEvent(kEventShutdown, tree::ShutdownText(*node));
}

void TreeCommands::Groups(bool include) {
  CNodeB* node = MenuNode();
  if (!node) return;
  const std::vector<CLift*> lifts = tree::LiftsBelow(*node);
  // The mask of groups to hide is worked out from all lifts below the node, as one choice is
  // applied to them all.
  const std::uint32_t hide = include ? tree::IncludeHideMask(lifts) : tree::ExcludeHideMask(lifts);
  const auto chosen = m_parts.users->AddGroups(hide, StrFromRes(GroupsCaption(*node, include)));
  if (!chosen) return;
  for (CLift* lift : lifts) {
    const auto access = static_cast<std::uint32_t>(lift->Access);
    // Including adds the chosen bits and excluding clears them, while other bits stay: access 5
    // with 2 included becomes 7, and with 4 excluded becomes 1.
    lift->Access = static_cast<std::int32_t>(include ? access | *chosen : access & ~*chosen);
    lift->m_modified = true;
    lift->XMLSave();
  }
}

void TreeCommands::Membership() {
  CLift* lift = m_tree->m_pMenuLift;
  if (!lift) return;
  const auto chosen = m_parts.users->MemberGroups(static_cast<std::uint32_t>(lift->Access));
  // The choice replaces the whole mask here, unlike in Groups, so an equal mask means that there
  // is nothing to save.
  if (!chosen || *chosen == static_cast<std::uint32_t>(lift->Access)) return;
  lift->Access = static_cast<std::int32_t>(*chosen);
  lift->m_modified = true;
  lift->XMLSave();
}

void TreeCommands::Control(bool include) {
  // A street goes before a house, and the change then covers the lifts of the whole street.
  CNodeB* node = m_tree->m_pMenuStreet ? static_cast<CNodeB*>(m_tree->m_pMenuStreet) : m_tree->m_pMenuHome;
  if (!node) return;
  const std::uint32_t text = include ? cmd::kControlIn : cmd::kControlOut;
  if (!m_parts.program->AskYesNo(node->Name + L": " + StrFromRes(text) + L" ?")) return;
  const std::vector<CLift*> lifts = tree::ControlTargets(*node, include);
  for (CLift* lift : lifts) {
    lift->InsContr = include ? 1 : 0;
    lift->m_modified = true;
    lift->XMLSave();
  }
  // The relayout is posted once for all lifts, and only when at least one was changed.
  if (!lifts.empty()) m_parts.host->PostToMain(kMsgRelayoutAll, 0, 0);
}

void TreeCommands::Coordinates() {
  // The house goes before the lift here, the reverse of ShowMap, which tries the lift first.
  CNodeB* node = m_tree->m_pMenuHome ? static_cast<CNodeB*>(m_tree->m_pMenuHome) : m_tree->m_pMenuLift;
  if (!node) return;
  const auto text = m_parts.program->ClipboardText();
  if (!text) return;
  const auto coords = tree::ParseCoords(*text);
  // Text that cannot be read as coordinates is shown back to the user, and the node keeps its old
  // position.
  if (!coords) return m_parts.program->Plain(*text + L" - ???");
  if (node->GetType() == kTypeHome) {
    auto& home = static_cast<CHomeB&>(*node);
    home.Lat = coords->lat;
    home.Long = coords->lon;
  } else {
    auto& lift = static_cast<CLiftB&>(*node);
    lift.Lat = coords->lat;
    lift.Long = coords->lon;
  }
  node->XMLSave();
  node->m_modified = true;
}

void TreeCommands::ShowMap() {
  if (CLift* lift = m_tree->m_pMenuLift) {
    const CLift::MapPoint p = lift->GetMapPosition();
    return m_parts.program->OpenMap(p.lat, p.lon);
  }
  if (CHome* home = m_tree->m_pMenuHome) m_parts.program->OpenMap(home->GetLat(), home->GetLong());
}

void TreeCommands::SubnetUM() {
  CHome* home = m_tree->m_pMenuHome;
  if (!home || !m_parts.editors->SetSubnetUMOfHome(*home)) return;
  // The item texts are made from each lift's name and number, so all lifts of the house are
  // refreshed after the change.
  for (CNodeB* l : home->m_children) {
    auto& lift = static_cast<CLift&>(*l);
    m_tree->SetItemText(lift.m_treeItem, lift.GetNameWithId());
  }
}

void TreeCommands::HomeDynamics() {
  // Lifts whose InsContr is zero are passed over; each of the others gets its own call.
  if (CHome* home = m_tree->m_pMenuHome)
    for (CNodeB* l : home->m_children)
      if (static_cast<CLift*>(l)->InsContr != 0) m_parts.host->ShowPanoraDlg(*static_cast<CLift*>(l));
}

void TreeCommands::ToggleSelected() {
  if (CLift* lift = m_tree->m_pMenuLift) {
    lift->IsSelected = lift->IsSelected ? 0 : 1;
    m_parts.host->RedrawLift(*lift);
  }
}

// ---- import

void TreeCommands::OnInsertKorvaneStruct() {
  const auto file = m_parts.program->ChooseImportFile();
  if (!file || !m_tree) return;
  std::unique_ptr<CRoot> source = m_parts.program->TemporaryRoot();
  if (!source) return;
  source->Closing = true;
  CKeyTabFile keys;
  // The source and its keys are read whole before anything is merged.
  try {
    source->XMLCreateDoc();
    // A plain false is turned into the same exception that the other reading steps throw, so one
    // handler reports them all and returns with the program's own structure untouched.
    if (!source->LoadStructFile(*file)) throw ErrorXML(std::wstring(), 0);
    // The key table is looked for in the same folder as the chosen file.
    keys.ReadKeyTab(file->parent_path() / L"KeyTab.Txt");
  } catch (const ErrorXML& e) {
    m_parts.program->PutErr(e.Text(), e.Code());
    return;
  }
  CRoot& root = *m_parts.root;
  try {
    tree::MergeStructure(root, *source, keys);
  } catch (const ErrorXML& e) {
    // What was merged before the error stays, and the screen shows it.
    m_parts.program->PutErr(e.Text(), e.Code());
  }
  // Runs after a failed merge too, because part of the new structure may already be in place and
  // the lift lists have to match it.
  for (CNodeB* p : root.m_children) static_cast<CPunct*>(p)->RebuildLiftList();
  root.m_modified = true;
  // The tree is filled again as a whole, since the merge may have added nodes at any level.
  m_tree->FillTree();
  if (!root.m_children.empty()) root.SetCurObject(static_cast<CPunct*>(root.m_children.front()));
  m_parts.program->RelayoutViews();
}

}  // namespace vexo
