/*
 * Builds the tree of profiles, users and groups, tells which element a tree path stands for,
 * offers a menu for it and runs the chosen command. BuildTree turns the user table into nested
 * items, each with a record pointer or a small code. SetCurrent passes the path of the selected
 * item to Classify, and the resulting kind and records drive both MenuFor and Run. Run changes
 * masks, flags, links or records, saves them and returns an After value that says whether to
 * rebuild, resort or do nothing. Group access and rights are 32-bit masks in Access, indexed by
 * right code, and may also come through a chain of source users linked by m_pSrc.
 */
#include "console/users/TreeUsers.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "console/model/LiftB.h"
#include "console/model/RootB.h"
#include "console/users/Choosers.h"
#include "console/users/Rights.h"
#include "console/users/TabUserDisp.h"
#include "platform/text/Format.h"

namespace vexo::treeusers {

namespace {

// One bit per group in a 32-bit mask, so group numbers run from 1 to 32 and a larger count would
// need a wider mask type.
constexpr int kGroupCount = 32;
// Right codes index the Access masks directly. Index 0 lies outside this range because it holds
// plain access to a group, which loops over rights must leave alone.
constexpr int kFirstRight = 1;
constexpr int kLastRight = 22;
constexpr std::int32_t kEventOperatorMessage = 44;
constexpr std::uint32_t kFlagAllLifts = 0x20;

std::wstring S(std::uint32_t id) { return StrFromRes(id); }
std::wstring Q(const std::wstring& value) { return L"\"" + value + L"\""; }
// Group 1 is bit 0, so Bit(3) is 4 and Bit(32) is the top bit. The number must be 1 to 32, since a
// shift outside 0 to 31 is undefined; callers check this first.
std::uint32_t Bit(int groupNumber) { return 1u << (groupNumber - 1); }

// Gives null both for an item without a node and for a node of another type. The cast itself is
// unchecked, so T must be the class that goes with the type value passed.
template <typename T>
T* As(const ItemData& d, int type) {
  return d.node && d.node->GetType() == type ? static_cast<T*>(d.node) : nullptr;
}

// Returns a separate list of pointers, so a caller may go on looping while it changes the records.
// The records still belong to the table, and a list taken before a deletion would keep the dead
// pointer.
std::vector<CUserDisp*> UsersOf(const CTabUserDisp& table) {
  std::vector<CUserDisp*> users;
  for (CNodeB* n : table.Users.m_children) users.push_back(static_cast<CUserDisp*>(n));
  return users;
}

// Searches by the group's own Number, not by its place in the list. Numbers may have gaps, so
// callers must expect null.
CGroupDisp* GroupByNumber(const CTabUserDisp& table, int number) {
  for (CNodeB* n : table.Groups.m_children)
    if (static_cast<CGroupDisp*>(n)->Number == number) return static_cast<CGroupDisp*>(n);
  return nullptr;
}

bool IsAdmin(const CUserDisp& u) { return (u.Flags & Journal::UserA::kAdministrator) != 0; }
bool IsBlocked(const CUserDisp& u) { return (u.Flags & Journal::UserA::kBlocked) != 0; }

// Counts the links up to the user without a source: 0 for an independent user, 2 for the heir of
// an heir. The chain must end, as a cycle would keep this loop running.
int SourceDepth(const CUserDisp& user) {
  int depth = 0;
  for (const CUserDisp* p = user.m_pSrc; p; p = p->m_pSrc) ++depth;
  return depth;
}

// The rights 1 to 22 of the user on the group, own or through the chain.
void AddRightItems(Item& groupItem, const CUserDisp& user, int number) {
  for (int code = kFirstRight; code <= kLastRight; ++code) {
    // HasRight also answers for rights that come through the source chain, so the icon chosen
    // below is what tells an inherited right from one set on the user.
    if (!user.HasRight(code, number)) continue;
    groupItem.children.push_back({RightText(code),
                                  ChainGrants(user, code, number) ? kIconRightChain : kIconRight,
                                  ItemData::Code(code),
                                  {}});
  }
}

// Gives an empty string when there is no structure or it does not hold the lift, so the result can
// go straight into a caption or a question.
std::wstring LiftSourceText(const CRootB* structure, const CAlertLift& source) {
  if (!structure) return {};
  const CLiftB* lift = structure->LiftIndex.Find(source.CodLift);
  return lift ? lift->GetAddress2() : std::wstring();
}

// Adds the alerts of one owner to the folder of the user being shown. The owner is either that
// user or, with inherited set, one of the sources in the chain.
void AddAlertItems(Item& folder, const CTabUserDisp& table, const CRootB* structure, const CUserDisp& owner,
                   bool inherited) {
  for (CNodeB* n : owner.TabAlertMsg.m_children) {
    auto* alert = static_cast<CAlertMsg*>(n);
    bool unfit = false;
    Item item{AlertItemText(*alert, &unfit), 0, ItemData::Of(alert), {}};
    // The order of the tests matters: MenuFor recognises an inherited alert by this icon alone, so
    // it must win over the unfit and server icons.
    if (inherited)
      item.image = kIconAlertInherited;
    else if (unfit)
      item.image = kIconAlertUnfit;
    else if (alert->Flags & CEventMsg::kFlagServerErrors)
      item.image = kIconAlertServer;
    else
      item.image = kIconAlert;
    for (CNodeB* c : alert->m_children) {
      auto* source = static_cast<CAlertLift*>(c);
      // A source whose lift is not in the structure gets no item, though it still counts as a
      // source in AlertItemText.
      if (!structure || !structure->LiftIndex.Find(source->CodLift)) continue;
      // Under an inherited alert the children carry empty data. Classify then finds neither a lift
      // nor a group in them and returns kNone, so they get no menu and cannot be edited from the
      // heir.
      InsertSorted(item.children, {LiftSourceText(structure, *source),
                                   kIconAlertLift,
                                   inherited ? ItemData{} : ItemData::Of(source),
                                   {}});
    }
    // Groups are appended after the lifts in number order. A mask bit without a matching group
    // record is passed over.
    for (int number = 1; number <= kGroupCount; ++number) {
      if (!(alert->GroupMask & Bit(number))) continue;
      if (CGroupDisp* group = GroupByNumber(table, number))
        item.children.push_back(
            {choose::GroupText(*group), kIconGroup, inherited ? ItemData{} : ItemData::Of(group), {}});
    }
    InsertSorted(folder.children, std::move(item));
  }
}

// Builds the subtree of one user: the alerts folder first, then the profiles folder, then the
// groups with their rights. A blocked user shows the blocked icon even when also an administrator.
Item UserItem(const CTabUserDisp& table, const CRootB* structure, CUserDisp& user) {
  Item item{UserItemText(user), kIconUser, ItemData::Of(&user), {}};
  if (IsBlocked(user))
    item.image = kIconBlocked;
  else if (IsAdmin(user))
    item.image = kIconAdmin;
  else if (user.Flags & Journal::UserA::kRefParams)
    item.image = kIconRefParams;
  // An administrator is shown as a leaf, without groups, profiles or alerts.
  if (IsAdmin(user)) return item;
  for (int number = 1; number <= kGroupCount; ++number) {
    // Code 0 asks for access to the group itself, own or from the chain. Without it the group is
    // not listed, whatever rights the other masks hold for it.
    if (!user.HasRight(0, number)) continue;
    CGroupDisp* group = GroupByNumber(table, number);
    if (!group) continue;
    Item groupItem{choose::GroupText(*group),
                   ChainGrants(user, 0, number) ? kIconGroupChain : kIconGroup,
                   ItemData::Of(group),
                   {}};
    AddRightItems(groupItem, user, number);
    item.children.push_back(std::move(groupItem));
  }
  if (const CProfilesP* profiles = user.Profiles()) {
    Item folder{S(34138), kIconProfile, ItemData::Code(3), {}};
    for (CNodeB* p : profiles->m_children)
      InsertSorted(folder.children, {p->Name, kIconProfile, ItemData::Of(p), {}});
    // Inserted in front of the groups already added. The alerts folder is inserted the same way
    // later, which puts it above this one.
    item.children.insert(item.children.begin(), std::move(folder));
  }
  if (user.HasAlertsInChain()) {
    // The folder points to the user's own alert table even if its alerts come from sources, so
    // Classify can recognise the folder by node type.
    Item folder{S(34233), kIconAlerts, ItemData::Of(const_cast<CTabAlertMsg*>(&user.TabAlertMsg)), {}};
    AddAlertItems(folder, table, structure, user, false);
    // Own alerts are already in the folder, and InsertSorted places equal texts after existing
    // ones, so an own alert stays ahead of an inherited one with the same caption.
    for (const CUserDisp* src = user.m_pSrc; src; src = src->m_pSrc)
      AddAlertItems(folder, table, structure, *src, true);
    item.children.insert(item.children.begin(), std::move(folder));
  }
  return item;
}

std::vector<ItemData> PathData(const std::vector<Item>& tops, const std::vector<int>& indexes) {
  std::vector<ItemData> path;
  const std::vector<Item>* level = &tops;
  for (int i : indexes) {
    const Item& item = (*level)[static_cast<std::size_t>(i)];
    path.push_back(item.data);
    level = &item.children;
  }
  return path;
}

}  // namespace

// Items that carry a code instead of a record report type 0.
int ItemData::Type() const { return node ? node->GetType() : 0; }

// Starts the search at the source, so the user's own mask plays no part. A right held both
// directly and through the chain counts as chain-granted, and clearing the user's own bit would
// not take it away.
bool ChainGrants(const CUserDisp& user, int code, int groupNumber) {
  return user.m_pSrc && user.m_pSrc->HasRight(code, groupNumber);
}

// Works from the outermost item inwards: the code of the top item picks the branch and the depth
// picks the kind. For the path Code(1), user, group, Code(5) the depth is 3, d(2) is the user,
// d(1) the group and d(0).code the right, giving kUserGroupRight with right 5. A kind may be
// returned with a null record when a node has an unexpected type, so users of the result must
// check the pointers.
Classified Classify(const std::vector<ItemData>& path) {
  Classified out;
  if (path.empty()) return out;
  Found& f = out.found;
  const std::size_t depth = path.size() - 1;
  // d(0) is the item, d(1) its parent, ...
  const auto d = [&](std::size_t up) { return path[path.size() - 1 - up]; };
  const ItemData top = path.front();
  // The three top items are plain codes, so a path that begins with a record is not a full path
  // from the top.
  if (top.node) return out;
  switch (top.code) {
    case 1:
      if (depth == 0) {
        out.kind = kUsers;
      } else if (depth == 1) {
        f.user = As<CUserDisp>(d(0), kTypeUserDisp);
        out.kind = kUser;
      } else if (depth == 2) {
        f.user = As<CUserDisp>(d(1), kTypeUserDisp);
        // Code 3 marks both the common profiles at the top and the profiles folder of a user; the
        // depth tells them apart.
        if (!d(0).node && d(0).code == 3) {
          out.kind = kUserProfiles;
        } else if ((f.group = As<CGroupDisp>(d(0), kTypeGroupDisp))) {
          out.kind = kUserGroup;
        } else if (d(0).Type() == kTypeTabAlertMsg) {
          out.kind = kUserAlerts;
        }
      } else if (depth == 3) {
        f.user = As<CUserDisp>(d(2), kTypeUserDisp);
        if (!d(1).node && d(1).code == 3) {
          // Unlike the other records, profiles are cast without a type check. Only the position
          // under a profiles folder says what the node is.
          f.profile = d(0).node ? static_cast<CRootP*>(d(0).node) : nullptr;
          out.kind = kUserProfile;
        } else if ((f.group = As<CGroupDisp>(d(1), kTypeGroupDisp))) {
          f.right = d(0).code;
          out.kind = kUserGroupRight;
        } else if (d(1).Type() == kTypeTabAlertMsg) {
          f.alert = As<CAlertMsg>(d(0), kTypeAlertMsg);
          out.kind = kAlert;
        }
      } else if (depth == 4) {
        f.user = As<CUserDisp>(d(3), kTypeUserDisp);
        // An item here that is neither a lift nor a group, such as a child of an inherited alert,
        // leaves the kind at kNone.
        if (d(2).Type() == kTypeTabAlertMsg) {
          f.alert = As<CAlertMsg>(d(1), kTypeAlertMsg);
          if ((f.source = As<CAlertLift>(d(0), kTypeAlertLift)))
            out.kind = kAlertLift;
          else if ((f.group = As<CGroupDisp>(d(0), kTypeGroupDisp)))
            out.kind = kAlertGroup;
        }
      }
      break;
    case 3:
      if (depth == 0) {
        out.kind = kCommonProfiles;
      } else if (depth == 1) {
        f.profile = d(0).node ? static_cast<CRootP*>(d(0).node) : nullptr;
        out.kind = kCommonProfile;
      }
      break;
    // This branch mirrors the user branch with the order swapped: the group lies above the user,
    // so at depth 3 the right is d(0), the user d(1) and the group d(2).
    case 2:
      if (depth == 0) {
        out.kind = kGroups;
      } else if (depth == 1) {
        f.group = As<CGroupDisp>(d(0), kTypeGroupDisp);
        out.kind = kGroup;
      } else if (depth == 2) {
        f.user = As<CUserDisp>(d(0), kTypeUserDisp);
        f.group = As<CGroupDisp>(d(1), kTypeGroupDisp);
        out.kind = kGroupUser;
      } else if (depth == 3) {
        f.right = d(0).code;
        f.user = As<CUserDisp>(d(1), kTypeUserDisp);
        f.group = As<CGroupDisp>(d(2), kTypeGroupDisp);
        out.kind = kGroupUserRight;
      }
      break;
    default:
      break;
  }
  // Drops records picked up before the path proved unrecognised, so kNone comes with an empty
  // Found.
  if (out.kind == kNone) out.found = {};
  return out;
}

// The reverse of Classify: turns a kind and its records into child indexes from the top, so an
// item can be found again in a newly built tree. The path is a list of tests, one per level. An
// unknown kind or a level without a match gives nullopt.
std::optional<std::vector<int>> FindItem(const std::vector<Item>& tops, int kind, const Found& f) {
  using Match = std::function<bool(const ItemData&)>;
  // A null record matches nothing, because items without a node are refused first. A Found with a
  // missing pointer therefore ends in nullopt instead of hitting a code item.
  const auto node = [](const CNodeB* p) {
    return Match([p](const ItemData& d) { return d.node && d.node == p; });
  };
  const auto code = [](int c) { return Match([c](const ItemData& d) { return !d.node && d.code == c; }); };
  // Found has no field for the alert table, so the folder is matched by type. That is enough,
  // since a user has at most one such folder.
  const Match alerts = [](const ItemData& d) { return d.Type() == kTypeTabAlertMsg; };
  std::vector<Match> steps;
  switch (kind) {
    case kUsers:
      steps = {code(1)};
      break;
    case kGroups:
      steps = {code(2)};
      break;
    case kCommonProfiles:
      steps = {code(3)};
      break;
    case kUser:
      steps = {code(1), node(f.user)};
      break;
    case kUserGroup:
      steps = {code(1), node(f.user), node(f.group)};
      break;
    case kUserGroupRight:
      steps = {code(1), node(f.user), node(f.group), code(f.right)};
      break;
    case kGroup:
      steps = {code(2), node(f.group)};
      break;
    case kGroupUser:
      steps = {code(2), node(f.group), node(f.user)};
      break;
    case kGroupUserRight:
      steps = {code(2), node(f.group), node(f.user), code(f.right)};
      break;
    case kCommonProfile:
      steps = {code(3), node(f.profile)};
      break;
    case kUserProfiles:
      steps = {code(1), node(f.user), code(3)};
      break;
    case kUserProfile:
      steps = {code(1), node(f.user), code(3), node(f.profile)};
      break;
    case kUserAlerts:
      steps = {code(1), node(f.user), alerts};
      break;
    case kAlert:
      steps = {code(1), node(f.user), alerts, node(f.alert)};
      break;
    case kAlertLift:
      steps = {code(1), node(f.user), alerts, node(f.alert), node(f.source)};
      break;
    case kAlertGroup:
      steps = {code(1), node(f.user), alerts, node(f.alert), node(f.group)};
      break;
    default:
      return std::nullopt;
  }
  std::vector<int> path;
  const std::vector<Item>* level = &tops;
  // Takes the first match on each level and does not go back to try another. If the common
  // profiles are at index 0 and the users at index 1, the fifth user gives the path 1, 4.
  for (const Match& m : steps) {
    const auto it = std::find_if(level->begin(), level->end(), [&](const Item& i) { return m(i.data); });
    if (it == level->end()) return std::nullopt;
    path.push_back(static_cast<int>(it - level->begin()));
    level = &it->children;
  }
  return path;
}

// The items must already be in this order, as the place is found by binary search. Equal texts
// keep the order in which they were inserted.
void InsertSorted(std::vector<Item>& items, Item item) {
  const auto at = std::upper_bound(items.begin(), items.end(), item, [](const Item& a, const Item& b) {
    return CompareUtf16(a.text, b.text) < 0;
  });
  items.insert(at, std::move(item));
}

// Mode 1 sorts by name and other values by group number. Each item must hold a group record, as
// the node is cast and read without a check. Groups that compare equal keep their order.
void SortGroups(std::vector<Item>& groups, int sortMode) {
  std::stable_sort(groups.begin(), groups.end(), [sortMode](const Item& a, const Item& b) {
    const auto* ga = static_cast<const CGroupDisp*>(a.data.node);
    const auto* gb = static_cast<const CGroupDisp*>(b.data.node);
    if (sortMode == 1) return CompareUtf16(ga->Name, gb->Name) < 0;
    return ga->Number < gb->Number;
  });
}

std::wstring UserItemText(const CUserDisp& user) {
  // Six spaces per link to the source make the chain visible: an independent user gets none, the
  // heir of an heir gets 12.
  std::wstring text(static_cast<std::size_t>(6 * SourceDepth(user)), L' ');
  text += user.Comment.empty() ? user.Name : user.Comment + L" - " + user.Name;
  if (!IsAdmin(user) && !user.Profil.empty()) text += S(34137) + user.Profil;
  return text;
}

// Builds the caption and marks alerts whose kind and sources do not fit each other. The unfit
// argument may be null when only the text is wanted.
std::wstring AlertItemText(const CAlertMsg& alert, bool* unfit) {
  std::wstring text;
  if (alert.Flags & CEventMsg::kFlagServerErrors)
    text = alert.Filter + L"/" + alert.Annot;
  else
    text = Format(L"%3d - ", alert.NumMsg) + alert.Comment + L"/" + alert.Filter + L"/" + alert.Annot;
  bool appended = false;
  // This message number is exempt from the check and is accepted with or without sources.
  if (alert.NumMsg != kEventOperatorMessage) {
    // A source can be the all-lifts flag, a group in the mask or a lift child. An alarm code
    // notification needs at least one of them and other alerts must have none; either mismatch
    // adds its own note to the text.
    const bool any = (alert.Flags & kFlagAllLifts) || alert.GroupMask != 0 || !alert.m_children.empty();
    if (alert.IsAlarmCodeNotify() && !any) {
      text += L" - " + S(34251);
      appended = true;
    } else if (!alert.IsAlarmCodeNotify() && any) {
      text += L" - " + S(34252);
      appended = true;
    }
  }
  if (unfit) *unfit = appended;
  return text;
}

// The top items come in a fixed order: common profiles if the table has them, then users, then
// groups. Their codes 3, 1 and 2 are what Classify and FindItem rely on, not their positions,
// because the first item may be absent.
std::vector<Item> BuildTree(const CTabUserDisp& table, const CRootB* structure, int sortMode) {
  std::vector<Item> tops;
  if (const CProfilesP* common = table.Profiles()) {
    Item top{S(34135), kIconProfile, ItemData::Code(3), {}};
    for (CNodeB* p : common->m_children)
      InsertSorted(top.children, {p->Name, kIconProfile, ItemData::Of(p), {}});
    tops.push_back(std::move(top));
  }
  Item users{S(34136), kIconUsers, ItemData::Code(1), {}};
  for (CUserDisp* user : UsersOf(table)) InsertSorted(users.children, UserItem(table, structure, *user));
  // Sorts again by chain title, because the captions start with indentation and spaces would move
  // heirs to the front. The earlier order by caption remains only between equal titles.
  std::stable_sort(users.children.begin(), users.children.end(), [](const Item& a, const Item& b) {
    return CompareUtf16(static_cast<const CUserDisp*>(a.data.node)->GetChainTitle(),
                        static_cast<const CUserDisp*>(b.data.node)->GetChainTitle()) < 0;
  });
  tops.push_back(std::move(users));
  Item groups{S(34140), kIconGroups, ItemData::Code(2), {}};
  for (CNodeB* n : table.Groups.m_children) {
    auto* group = static_cast<CGroupDisp*>(n);
    Item groupItem{choose::GroupText(*group), kIconGroup, ItemData::Of(group), {}};
    const int number = group->Number;
    // Keeps Bit and the mask lookups within 1 to 32. A group with another number is still listed,
    // but without users.
    if (number >= 1 && number <= kGroupCount) {
      for (CUserDisp* user : UsersOf(table)) {
        // Administrators are left out here, just as they show no groups in their own item.
        if (IsAdmin(*user) || !user->HasRight(0, number)) continue;
        // Uses the display path instead of the indented caption, since the source of an heir need
        // not stand next to it in this list.
        Item userItem{user->GetDisplayPath(), kIconUser, ItemData::Of(user), {}};
        if (IsBlocked(*user))
          userItem.image = kIconBlocked;
        else if (user->Flags & Journal::UserA::kRefParams)
          userItem.image = kIconRefParams;
        else if (ChainGrants(*user, 0, number))
          userItem.image = kIconUserChainAccess;
        AddRightItems(userItem, *user, number);
        InsertSorted(groupItem.children, std::move(userItem));
      }
    }
    groups.children.push_back(std::move(groupItem));
  }
  // Sorted once after the list is complete, because the order depends on the mode and not on the
  // caption.
  SortGroups(groups.children, sortMode);
  tops.push_back(std::move(groups));
  return tops;
}

// ---- menus

namespace {

struct MenuBuilder {
  std::vector<MenuEntry> entries;
  void Add(int command, std::wstring text, int bitmap) {
    entries.push_back({command, std::move(text), bitmap});
  }
  // Command 0 marks a separator; Run has no case for it and does nothing if it arrives.
  void Separator() { entries.push_back({0, {}, kBmpNone}); }
};

bool AllMasksZero(const CUserDisp& u) {
  return std::all_of(u.Access.begin(), u.Access.end(), [](std::uint32_t m) { return m == 0; });
}

// A user qualifies only while nothing depends on ordinary access: no source, no heirs, no alerts,
// no own masks, no default profile and no profile list. As the source is absent, the user's own
// masks are the whole of the access.
bool MayBecomeAdmin(const CUserDisp& u) {
  return !u.m_pSrc && u.HasNoHeirs() && !u.HasAlertsInChain() && AllMasksZero(u) && u.Profil.empty() &&
         !u.Profiles();
}

std::wstring AddRightsOnGroupText(const CUserDisp& u, const CGroupDisp& g) {
  return S(34141) + L" " + Q(u.Name) + L" " + S(34153) + L" " + Q(g.Name) + L"...";
}
std::wstring RemoveAccessText(const CUserDisp& u, const CGroupDisp& g) {
  return S(34154) + L" " + Q(u.Name) + L" " + S(34155) + L" " + Q(g.Name);
}
std::wstring RemoveRightOnGroupText(const CUserDisp& u, int right, const CGroupDisp& g) {
  return S(34154) + L" " + Q(u.Name) + L" " + S(34156) + L" " + Q(RightText(right)) + L" " + S(34157) + L" " +
         Q(g.Name);
}
std::wstring RemoveRightEverywhereText(const CUserDisp& u, int right) {
  return S(34154) + L" " + Q(u.Name) + L" " + S(34156) + L" " + Q(RightText(right)) + L" " + S(34158);
}
std::wstring RemoveRightOfAllText(int right, const CGroupDisp& g) {
  return S(34163) + L" " + Q(RightText(right)) + L" " + S(34157) + L" " + Q(g.Name);
}
std::wstring NewAlertText(const CUserDisp& u) { return S(34141) + L" " + Q(u.Name) + L" " + S(34236); }
// The user must have a source, as m_pSrc is used without a check. UserMenu and OnMakeIndependent
// test it before calling.
std::wstring MakeIndependentText(const CUserDisp& u) {
  return S(34144) + L" " + Q(u.GetDisplayPath()) + L" " + S(34146) + L" " + Q(u.m_pSrc->GetDisplayPath()) +
         L")";
}

void UserMenu(MenuBuilder& m, const CUserDisp& u) {
  // Tested before the administrator flag, so a blocked administrator too can only be unblocked.
  if (IsBlocked(u)) return m.Add(2789, L"Разблокировать пользователя", kBmpChange);
  if (IsAdmin(u)) {
    m.Add(2784, L"Вставить пользователя...", kBmpAdd);
    m.Add(2790, L"Изменить пользователя...", kBmpChange);
    m.Add(2787, L"Удалить права администратора", kBmpChange);
    m.Add(2788, L"Блокировать пользователя", kBmpChange);
    // Deletion is offered only for a record whose IdDB is 0. The condition is kept here in the
    // menu.
    if (u.IdDB == 0) {
      m.Separator();
      m.Add(2785, S(34147) + L" " + Q(u.Name), kBmpRemove);
    }
    return;
  }
  m.Add(34015, S(34141) + L" " + Q(u.Name) + L" " + S(34142), kBmpAdd);
  // Looks at the user's own access only, because command 34017 passes this same mask on as the
  // groups to add rights for.
  if (u.Access[0] != 0) m.Add(34017, S(34141) + L" " + Q(u.Name) + L" " + S(34143), kBmpAdd);
  m.Add(34040, L"Доступ и права на группы...", kBmpChange);
  m.Separator();
  m.Add(2784, L"Вставить пользователя...", kBmpAdd);
  m.Add(2790, L"Изменить пользователя...", kBmpChange);
  if (MayBecomeAdmin(u)) m.Add(2786, L"Назначить права администратора", kBmpChange);
  m.Add(2788, L"Блокировать пользователя", kBmpChange);
  // The two commands exclude each other: a user with a source can be detached, one without can be
  // made an heir.
  if (u.m_pSrc)
    m.Add(34029, MakeIndependentText(u), kBmpChange);
  else
    m.Add(34028, S(34144) + L" " + Q(u.GetDisplayPath()) + L" " + S(34145), kBmpChange);
  if (u.IdDB == 0) {
    m.Separator();
    m.Add(2785, S(34147) + L" " + Q(u.Name), kBmpRemove);
  }
  m.Add(34046, L"Задать профиль по умолчанию...", kBmpChange);
  if (!u.Profil.empty()) m.Add(34047, L"Очистить профиль по умолчанию...", kBmpRemove);
  m.Separator();
  m.Add(34234, NewAlertText(u), kBmpAdd);
  m.Separator();
  m.Add(34024, S(34148) + L" " + Q(u.Name), kBmpView);
  m.Add(34025, S(34149) + L" " + Q(u.Name), kBmpView);
  m.Add(34026, S(34150) + L" " + Q(u.Name) + L" " + S(34151), kBmpView);
  m.Add(34027, S(34150) + L" " + Q(u.Name) + L" " + S(34152), kBmpView);
}

}  // namespace

// Chooses entries from the kind and leaves out those that would have no effect. The command
// numbers must agree with the cases in Run. Records are checked first because Classify may give a
// kind with a null pointer.
std::vector<MenuEntry> MenuFor(const CTabUserDisp&, const Classified& item, const MenuContext& context) {
  MenuBuilder m;
  const Found& f = item.found;
  switch (item.kind) {
    case kUsers:
      m.Add(2784, L"Вставить пользователя...", kBmpAdd);
      break;
    case kUser:
      if (f.user) UserMenu(m, *f.user);
      break;
    case kUserGroup:
    case kGroupUser:
      if (!f.user || !f.group) break;
      m.Add(item.kind == kUserGroup ? 34016 : 34020, AddRightsOnGroupText(*f.user, *f.group), kBmpAdd);
      // Removal clears only the user's own masks, so it is not offered when the chain would go on
      // granting the access.
      if (!ChainGrants(*f.user, 0, f.group->Number))
        m.Add(34014, RemoveAccessText(*f.user, *f.group), kBmpRemove);
      break;
    case kUserGroupRight:
      if (!f.user || !f.group) break;
      if (!ChainGrants(*f.user, f.right, f.group->Number))
        m.Add(34013, RemoveRightOnGroupText(*f.user, f.right, *f.group), kBmpRemove);
      // Offered even when the chain grants the right on this group, as the user may hold it
      // directly on other groups.
      m.Add(34018, RemoveRightEverywhereText(*f.user, f.right), kBmpRemove);
      break;
    case kGroupUserRight:
      if (!f.user || !f.group) break;
      if (!ChainGrants(*f.user, f.right, f.group->Number))
        m.Add(34013, RemoveRightOnGroupText(*f.user, f.right, *f.group), kBmpRemove);
      m.Add(34019, RemoveRightOfAllText(f.right, *f.group), kBmpRemove);
      break;
    case kGroups:
      // Offers the mode that is not in use now, so the entry works as a switch.
      if (context.sortMode == 1)
        m.Add(34371, L"Сортировать по номеру группы", kBmpNone);
      else
        m.Add(34370, L"Сортировать по наименованию группы", kBmpNone);
      break;
    case kGroup:
      if (!f.group) break;
      m.Add(34023, S(34159) + L" " + Q(f.group->Name) + L"...", kBmpAdd);
      if (context.hasChildren) {
        m.Add(34021, S(34160) + L" " + Q(f.group->Name) + L", " + S(34161), kBmpAdd);
        m.Add(34022, S(34162) + L" " + Q(f.group->Name), kBmpRemove);
      }
      m.Separator();
      m.Add(2914, L"Изменить наименование группы...", kBmpChange);
      m.Add(34039, L"Доступ и права пользователей на группу...", kBmpChange);
      m.Separator();
      m.Add(2922, L"Доступные лифты", kBmpView);
      m.Add(2923, L"Недоступные лифты", kBmpView);
      break;
    case kCommonProfile:
      if (f.profile) m.Add(34044, S(34165) + L" " + Q(f.profile->Name), kBmpRemove);
      break;
    case kUserProfile:
      if (f.user && f.profile)
        m.Add(34045, S(34154) + L" " + Q(f.user->Name) + L" " + S(34164) + L" " + Q(f.profile->Name),
              kBmpRemove);
      break;
    case kUserAlerts:
      if (f.user) m.Add(34234, NewAlertText(*f.user), kBmpAdd);
      break;
    case kAlert:
      if (!f.alert || !f.user) break;
      // An inherited alert belongs to a source user and can only be viewed from the heir. The icon
      // is the sign, because the item's data is the same alert record in both cases.
      if (context.image == kIconAlertInherited) {
        m.Add(34356, L"Посмотреть оповещение... ", kBmpView);
        break;
      }
      m.Add(34242, L"Изменить оповещение... ", kBmpChange);
      m.Add(34243, L"Удалить оповещение... ", kBmpRemove);
      if (f.alert->IsAlarmCodeNotify() || f.alert->NumMsg == kEventOperatorMessage) {
        m.Separator();
        m.Add(34244, L"Добавить источник - лифт...", kBmpAdd);
        // With equal masks there is no group left to add, so the entry is dropped.
        if (f.alert->GroupMask != f.user->Access[0])
          m.Add(34245, L"Добавить источники - группы лифтов...", kBmpAdd);
      }
      break;
    case kAlertLift:
      if (!f.alert) break;
      if (f.alert->IsAlarmCode()) m.Add(34244, L"Добавить источник - лифт...", kBmpAdd);
      m.Add(34247, L"Удалить источник - лифт...", kBmpRemove);
      break;
    case kAlertGroup:
      if (!f.alert || !f.user) break;
      if (f.alert->IsAlarmCode() && f.alert->GroupMask != f.user->Access[0])
        m.Add(34245, L"Добавить источники - группы лифтов...", kBmpAdd);
      m.Add(34246, L"Удалить источник - группу лифтов...", kBmpRemove);
      break;
    default:
      break;
  }
  return m.entries;
}

// ---- commands

void TreeUsersRules::SetCurrent(const std::vector<ItemData>& path, int image) {
  // Path, classification and image are replaced together, since Menu and Run read them as one
  // state.
  m_path = path;
  m_current = Classify(path);
  m_image = image;
}

std::vector<MenuEntry> TreeUsersRules::Menu(bool hasChildren) const {
  return MenuFor(m_table, m_current, {m_image, hasChildren, m_sortMode});
}

// Moves the selection up one level; a path of one item stays as it is. The last entry is removed
// before Classify runs, which matters when its record has just been deleted, because Classify
// reads node types.
void TreeUsersRules::ReselectParent() {
  if (m_path.size() > 1) m_path.pop_back();
  m_current = Classify(m_path);
}

namespace {

// Sets the modified mark as well as writing the record to its XML, so both must be done after a
// change to a record's fields.
void WriteBack(CNodeB& record) {
  record.m_modified = true;
  record.XMLSave();
}

// Only adds rights. A bit missing from the result is not cleared: 0b0101 combined with 0b0010
// becomes 0b0111. Access[0] stays untouched.
void OrRights(CUserDisp& user, const Masks& result) {
  for (int code = kFirstRight; code <= kLastRight; ++code) user.Access[code] |= result[code];
}

// The first user whose chain holds the user (an heir at any depth) with a default profile.
CUserDisp* HeirWithProfile(const CTabUserDisp& table, const CUserDisp& user) {
  for (CUserDisp* u : UsersOf(table))
    if (u->IsInSourceChain(&user) && !u->Profil.empty()) return u;
  return nullptr;
}

}  // namespace

// Common path for changes that need a yes. The change runs before this returns, so the lambdas may
// hold references to the caller's locals. Reselecting comes after the change and is meant for
// cases where the selected item itself disappears.
After TreeUsersRules::ConfirmThen(const std::wstring& question, bool reselect,
                                  const std::function<void()>& change) {
  if (!m_boxes.AskYesNo(question)) return After::kNothing;
  change();
  if (reselect) ReselectParent();
  return After::kRebuild;
}

// Carries out a command on the current selection, checking the records it needs again because a
// command number alone does not prove the right kind is selected. An unknown command or a missing
// record gives kNothing.
After TreeUsersRules::Run(int command) {
  // A copy, because ReselectParent replaces m_current while a command is still being finished.
  const Found f = m_current.found;
  CUserDisp* user = f.user;
  CGroupDisp* group = f.group;
  // Commands that use the group's bit require this. Without it b is 0 and no mask is shifted by a
  // bad number.
  const bool groupOk = group && group->Number >= 1 && group->Number <= kGroupCount;
  const std::uint32_t b = groupOk ? Bit(group->Number) : 0;
  switch (command) {
    case 2784: {
      // The new record stays with the unique_ptr until the dialog is accepted, so cancelling frees
      // it. After release the users list holds it.
      auto made = std::make_unique<CUserDisp>(&m_table.Users);
      if (!m_dialogs.EditUser(*made, false)) return After::kNothing;
      m_table.Users.AddChild(made.release());
      return After::kRebuild;
    }
    case 2790:
      if (!user) return After::kNothing;
      m_dialogs.EditUser(*user, true);
      return After::kRebuild;
    case 2786:
    case 2787:
    case 2788:
    case 2789: {
      if (!user) return After::kNothing;
      // Relies on the order of the numbers: 2786 and 2787 set and clear the administrator flag,
      // 2788 and 2789 the blocked flag.
      const std::uint32_t bit = command <= 2787 ? Journal::UserA::kAdministrator : Journal::UserA::kBlocked;
      if (command == 2786 || command == 2788)
        user->Flags |= bit;
      else
        user->Flags &= ~bit;
      WriteBack(*user);
      return After::kRebuild;
    }
    case 2785:
      return OnDeleteUser();
    case 34015: {
      if (!user) return After::kNothing;
      const auto chosen = m_dialogs.AddGroups(user->Access[0], {});
      if (!chosen) return After::kNothing;
      user->Access[0] |= *chosen;
      WriteBack(*user);
      return After::kRebuild;
    }
    case 34016:
    case 34020:
      if (!user || !groupOk) return After::kNothing;
      return OnAddRights(b);
    case 34017:
      if (!user) return After::kNothing;
      return OnAddRights(user->Access[0]);
    case 34021:
      if (!groupOk) return After::kNothing;
      return OnAddRightsForGroupUsers();
    case 34023: {
      if (!groupOk || !m_dialogs.AddUsers(group->Number)) return After::kNothing;
      for (CUserDisp* u : UsersOf(m_table)) {
        // The dialog reports only success; the users to receive the group are those with
        // m_justAdded set when it returns.
        if (!u->m_justAdded) continue;
        u->Access[0] |= b;
        WriteBack(*u);
      }
      return After::kRebuild;
    }
    case 34014:
      if (!user || !groupOk) return After::kNothing;
      return ConfirmThen(RemoveAccessText(*user, *group) + L" ?", true, [&] {
        // Clears the group in all masks, not just Access[0], so no right remains for a group the
        // user can no longer enter.
        for (std::uint32_t& mask : user->Access) mask &= ~b;
        WriteBack(*user);
      });
    case 34022:
      if (!groupOk) return After::kNothing;
      // The group item itself stays in the tree, so the selection is not moved to its parent.
      return ConfirmThen(S(34162) + L" " + Q(group->Name) + L" ?", false, [&] {
        for (CUserDisp* u : UsersOf(m_table)) {
          // Tests the user's own bit, so users who reach the group only through a source are
          // neither changed nor saved.
          if (!(u->Access[0] & b)) continue;
          for (std::uint32_t& mask : u->Access) mask &= ~b;
          WriteBack(*u);
        }
      });
    case 34013:
      if (!user || !groupOk || f.right < kFirstRight || f.right > kLastRight) return After::kNothing;
      return ConfirmThen(RemoveRightOnGroupText(*user, f.right, *group) + L" ?", true, [&] {
        user->Access[f.right] &= ~b;
        WriteBack(*user);
      });
    case 34018:
      if (!user || f.right < kFirstRight || f.right > kLastRight) return After::kNothing;
      return ConfirmThen(S(34166) + L" " + Q(RightText(f.right)) + L" " + S(34167) + L" " + Q(user->Name) +
                             L" " + S(34168) + L" ?",
                         true, [&] {
                           // Sets the whole mask to zero, which takes the right away on all 32
                           // groups at once, not just the selected one.
                           user->Access[f.right] = 0;
                           WriteBack(*user);
                         });
    case 34019:
      if (!groupOk || f.right < kFirstRight || f.right > kLastRight) return After::kNothing;
      return ConfirmThen(RemoveRightOfAllText(f.right, *group) + L" ?", true, [&] {
        for (CUserDisp* u : UsersOf(m_table)) {
          // Saves only the users whose own mask really changes.
          if (!(u->Access[f.right] & b)) continue;
          u->Access[f.right] &= ~b;
          WriteBack(*u);
        }
      });
    case 34024:
    case 34025:
    case 34026:
    case 34027:
      return OnViewLifts(command);
    case 34028:
      return OnMakeHeir();
    case 34029:
      return OnMakeIndependent();
    case 34044:
      return OnDeleteCommonProfile();
    case 34045:
      return OnDeleteUserProfile();
    case 34046: {
      if (!user) return After::kNothing;
      const auto name = m_dialogs.SelectDefaultProfile(*user);
      if (!name) return After::kNothing;
      user->Profil = *name;
      WriteBack(*user);
      return After::kRebuild;
    }
    case 34047:
      if (!user) return After::kNothing;
      return ConfirmThen(S(34180) + L" " + Q(user->Name) + L" ?", false, [&] {
        user->Profil.clear();
        WriteBack(*user);
      });
    case 34234:
      return OnNewAlert();
    case 34242:
      if (!f.alert) return After::kNothing;
      m_dialogs.Notify(*f.alert, true, false);
      return After::kRebuild;
    case 34356:
      if (f.alert) m_dialogs.Notify(*f.alert, true, true);
      return After::kNothing;
    case 34243:
      return OnDeleteAlert();
    case 34244:
      return OnAddAlertLift();
    case 34245:
      return OnAddAlertGroups();
    case 34246:
      if (!f.alert || !groupOk) return After::kNothing;
      return ConfirmThen(S(34239) + L" " + group->Name + L"\" ?", true, [&] {
        // The alert keeps its groups as bits, so removing a source group is a mask change and no
        // record is deleted.
        f.alert->GroupMask &= ~b;
        WriteBack(*f.alert);
      });
    case 34247:
      return OnDeleteAlertLift();
    case 2914:
      return group && m_dialogs.GroupName(*group) ? After::kRebuild : After::kNothing;
    case 34039:
      return groupOk && m_dialogs.RightUsers(*group) ? After::kRebuild : After::kNothing;
    case 34040:
      return user && m_dialogs.RightGroups(*user) ? After::kRebuild : After::kNothing;
    case 2922:
    case 2923:
      if (group) m_dialogs.GroupStruct(*group, command == 2922);
      return After::kNothing;
    case 34370:
    case 34371:
      // A change of order needs no new data, hence kResort instead of a full rebuild.
      m_sortMode = command == 34370 ? 1 : 0;
      return After::kResort;
    default:
      return After::kNothing;
  }
}

After TreeUsersRules::OnDeleteUser() {
  CUserDisp* user = m_current.found.user;
  if (!user) return After::kNothing;
  return ConfirmThen(S(34147) + L" " + Q(user->Name) + L" ?", true, [&] {
    // The record leaves the XML and the list first, so the loop below no longer meets it, and it
    // is freed last. After that ConfirmThen drops its entry from the path.
    user->XMLRemove();
    m_table.Users.m_children.Remove(user);
    // Heirs keep no pointer to a record that is gone.
    for (CUserDisp* u : UsersOf(m_table))
      if (u->m_pSrc == user) u->m_pSrc = nullptr;
    delete user;
  });
}

// Adds rights on the groups in the mask to the selected user. The user must be present, since it
// is dereferenced at once; Run checks this.
After TreeUsersRules::OnAddRights(std::uint32_t groupMask) {
  CUserDisp& user = *m_current.found.user;
  const auto result = m_dialogs.AddRights(groupMask, user.Access);
  if (!result) return After::kNothing;
  OrRights(user, *result);
  WriteBack(user);
  return After::kRebuild;
}

// Adds the same rights to every user with direct access to the group. Run makes sure that the
// group exists and its number is in range.
After TreeUsersRules::OnAddRightsForGroupUsers() {
  const std::uint32_t b = Bit(m_current.found.group->Number);
  Masks common;
  common.fill(~0u);
  std::vector<CUserDisp*> members;
  for (CUserDisp* u : UsersOf(m_table)) {
    if (!(u->Access[0] & b)) continue;
    members.push_back(u);
    // Keeps the bits shared by the members: 0b0110 and 0b0011 leave 0b0010. The dialog thus starts
    // from the rights they all have. Starting from all ones is what makes the first AND yield the
    // first member's masks.
    for (std::size_t code = 0; code < common.size(); ++code) common[code] &= u->Access[code];
  }
  const auto result = m_dialogs.AddRights(b, common);
  if (!result) return After::kNothing;
  for (CUserDisp* u : members) {
    OrRights(*u, *result);
    WriteBack(*u);
  }
  return After::kRebuild;
}

After TreeUsersRules::OnMakeHeir() {
  CUserDisp* user = m_current.found.user;
  if (!user) return After::kNothing;
  // A default profile must be cleared before the source changes, and the same rule holds when the
  // link is cut in OnMakeIndependent.
  if (!user->Profil.empty()) {
    m_boxes.Message(S(34169) + L" " + Q(user->Name) + L" " + S(34170), UserBoxIcon::kExclamation);
    return After::kNothing;
  }
  CUserDisp* source = m_dialogs.SelectSource(*user);
  if (!source) return After::kNothing;
  user->m_pSrc = source;
  // The link is kept twice, as a pointer for the running program and as the source's key, and both
  // must name the same user. ApplySource follows once both are set.
  user->IdDBSrc = source->IdDB;
  user->ApplySource();
  WriteBack(*user);
  return After::kRebuild;
}

After TreeUsersRules::OnMakeIndependent() {
  CUserDisp* user = m_current.found.user;
  if (!user || !user->m_pSrc) return After::kNothing;
  if (!user->Profil.empty()) {
    m_boxes.Message(S(34169) + L" " + Q(user->Name) + L" " + S(34171), UserBoxIcon::kExclamation);
    return After::kNothing;
  }
  // An heir at any depth with a default profile also blocks the step, because cutting this link
  // shortens that heir's chain as well.
  if (const CUserDisp* heir = HeirWithProfile(m_table, *user)) {
    m_boxes.Message(
        S(34172) + L" " + Q(heir->Name) + L" " + S(34173) + L" " + Q(user->Name) + L" " + S(34174),
        UserBoxIcon::kExclamation);
    return After::kNothing;
  }
  return ConfirmThen(MakeIndependentText(*user) + L" ?", false, [&] {
    // Must come before the pointer is cleared, while the source is still linked.
    user->ApplySource();
    // The former source's key stays until the window's closing pass clears it.
    user->m_pSrc = nullptr;
    WriteBack(*user);
  });
}

After TreeUsersRules::OnDeleteCommonProfile() {
  CRootP* profile = m_current.found.profile;
  CProfilesP* list = m_table.Profiles();
  if (!profile || !list) return After::kNothing;
  for (const CUserDisp* u : UsersOf(m_table)) {
    // Only independent users count here; heirs are passed over. The names are compared without
    // regard to case.
    if (u->m_pSrc || !NamesEqualNoCase(u->Profil, profile->Name.Wide())) continue;
    m_boxes.Message(
        S(34175) + L" " + Q(profile->Name) + L" " + S(34176) + L" " + Q(u->Name) + L" " + S(34177),
        UserBoxIcon::kExclamation);
    return After::kNothing;
  }
  return ConfirmThen(S(34165) + L" " + Q(profile->Name) + L" ?", true, [&] {
    profile->XMLRemove();
    list->m_children.Remove(profile);
    delete profile;
    // The profile's own record is gone, so the change is marked on the table that held it.
    m_table.m_modified = true;
  });
}

After TreeUsersRules::OnDeleteUserProfile() {
  CRootP* profile = m_current.found.profile;
  CUserDisp* user = m_current.found.user;
  CProfilesP* list = user ? user->Profiles() : nullptr;
  if (!profile || !list) return After::kNothing;
  for (const CUserDisp* u : UsersOf(m_table)) {
    // Unlike the check for common profiles, this one looks at users whose chain includes the
    // owner. One of them having the profile as default is enough to refuse the deletion.
    if (!u->IsInSourceChain(user) || !NamesEqualNoCase(u->Profil, profile->Name.Wide())) continue;
    m_boxes.Message(
        S(34178) + L" " + Q(profile->Name) + L" " + S(34176) + L" " + Q(u->Name) + L" " + S(34177),
        UserBoxIcon::kExclamation);
    return After::kNothing;
  }
  return ConfirmThen(S(34179) + L" " + Q(profile->Name) + L" " + S(34167) + L" " + Q(user->Name) + L" ?",
                     true, [&] {
                       profile->XMLRemove();
                       list->m_children.Remove(profile);
                       delete profile;
                       user->m_modified = true;
                     });
}

After TreeUsersRules::OnNewAlert() {
  CUserDisp* user = m_current.found.user;
  if (!user) return After::kNothing;
  auto alert = std::make_unique<CAlertMsg>(&user->TabAlertMsg);
  // The owner's key is set before the dialog opens, so the alert already belongs to this user
  // while it is edited. On cancel the unique_ptr frees it and the table is unchanged.
  alert->OwnerNumber = user->IdDB;
  if (!m_dialogs.Notify(*alert, false, false)) return After::kNothing;
  user->TabAlertMsg.AddChild(alert.release());
  return After::kRebuild;
}

After TreeUsersRules::OnDeleteAlert() {
  CAlertMsg* alert = m_current.found.alert;
  CUserDisp* user = m_current.found.user;
  // An inherited alert sits in the table of a source user. Comparing the tables keeps it from
  // being deleted through an heir.
  if (!alert || !user || alert->m_pTab != &user->TabAlertMsg) return After::kNothing;
  return ConfirmThen(S(33175) + alert->Comment + L" ?", true, [&] {
    CTabAlertMsg& table = user->TabAlertMsg;
    table.m_children.Remove(alert);
    alert->XMLRemove();
    user->m_modified = true;
    // When the last alert goes, the table's own XML record goes with it, so no empty one is left
    // behind.
    if (table.m_children.empty()) table.XMLRemove();
    delete alert;
  });
}

After TreeUsersRules::OnAddAlertLift() {
  CAlertMsg* alert = m_current.found.alert;
  CUserDisp* user = m_current.found.user;
  if (!alert || !user) return After::kNothing;
  access::Chosen chosen{};
  // Index 0 alone asks for plain access, so the choice is not narrowed by any right.
  chosen[0] = true;
  CLiftB* lift = m_dialogs.UserLifts(*user, access::UserLiftsMode::kEveryChosen, chosen);
  if (!lift) return After::kNothing;
  // A lift may be a source of an alert only once; choosing it again gives a beep and changes
  // nothing.
  for (const CNodeB* c : alert->m_children) {
    if (static_cast<const CAlertLift*>(c)->CodLift == lift->IdDB) {
      m_dialogs.Beep();
      return After::kNothing;
    }
  }
  auto source = std::make_unique<CAlertLift>(alert);
  source->CodLift = lift->IdDB;
  vexo::XmlDocument doc = alert->m_element.OwnerDocument();
  // A missing document yields a null node here, so this case and a failed creation end in the same
  // error below.
  const vexo::XmlNode made = doc.IsNull() ? vexo::XmlNode() : doc.CreateElement(CAlertLift::kTag);
  if (made.IsNull()) throw ErrorXML::FromResElement(41078, vexo::xmlcode::kFail, CAlertLift::kTag);
  const vexo::XmlNode appended = alert->m_element.AppendChild(made);
  if (appended.IsNull()) throw ErrorXML::FromResElement(41076, vexo::xmlcode::kFail, CAlertLift::kTag);
  // The source gets its place in the document before it is saved, and joins the alert's children
  // last. If creating or appending the element throws, the children are unchanged and the
  // unique_ptr frees the source.
  source->m_element = appended;
  source->XMLSave();
  alert->AddChild(source.release());
  alert->m_modified = true;
  return After::kRebuild;
}

After TreeUsersRules::OnAddAlertGroups() {
  CAlertMsg* alert = m_current.found.alert;
  CUserDisp* user = m_current.found.user;
  if (!alert || !user) return After::kNothing;
  // The inverted XOR leaves clear just the bits where the user's access and the alert's mask
  // differ. With access 0b0111 and alert mask 0b0001 the bits of groups 2 and 3 are clear and the
  // others set. Command 34015 passes the groups already held in the same argument.
  const auto chosen = m_dialogs.AddGroups(~(user->Access[0] ^ alert->GroupMask), S(34238));
  // An accepted but empty choice is treated like a cancel, which avoids a needless save.
  if (!chosen || *chosen == 0) return After::kNothing;
  alert->GroupMask |= *chosen;
  WriteBack(*alert);
  return After::kRebuild;
}

After TreeUsersRules::OnDeleteAlertLift() {
  CAlertMsg* alert = m_current.found.alert;
  CAlertLift* source = m_current.found.source;
  if (!alert || !source) return After::kNothing;
  // The question text is built before the source is freed, as it needs the lift's code.
  return ConfirmThen(S(33175) + LiftSourceText(m_structure, *source) + L" ?", true, [&] {
    alert->m_children.Remove(source);
    source->XMLRemove();
    alert->m_modified = true;
    delete source;
  });
}

// Shows lifts and changes nothing, so it returns kNothing on every path. Command 34024 lists by
// the unavailable mode with nothing chosen, 34025 asks for plain access, and the other two add
// rights picked in a dialog.
After TreeUsersRules::OnViewLifts(int command) {
  CUserDisp* user = m_current.found.user;
  if (!user) return After::kNothing;
  access::Chosen chosen{};
  access::UserLiftsMode mode = access::UserLiftsMode::kEveryChosen;
  if (command == 34024) {
    mode = access::UserLiftsMode::kUnavailable;
  } else if (command == 34025) {
    chosen[0] = true;
  } else {
    Masks none{};
    // The rights dialog serves here only as a picker. It gets the mask 1 and empty rights, so bit
    // 0 of each result mask tells whether that right was picked: a set bit 0 in result[5] makes
    // chosen[5] true. The result is not stored in a user.
    const auto result = m_dialogs.AddRights(1, none);
    if (!result) return After::kNothing;
    chosen[0] = true;
    for (int code = kFirstRight; code <= kLastRight; ++code) chosen[code] = ((*result)[code] & 1u) != 0;
    // Command 34026 requires the chosen rights together, while 34027 is satisfied by one of them.
    mode = command == 34026 ? access::UserLiftsMode::kEveryChosen : access::UserLiftsMode::kAnyChosen;
  }
  m_dialogs.UserLifts(*user, mode, chosen);
  return After::kNothing;
}

// Also takes users without a source pointer whose source key is not zero. OnMakeIndependent leaves
// exactly this state, so a user detached earlier is still handled here.
void ApplySources(CTabUserDisp& table) {
  for (CUserDisp* u : UsersOf(table))
    if (u->m_pSrc || u->IdDBSrc != 0) u->ApplySource();
}

}  // namespace vexo::treeusers
