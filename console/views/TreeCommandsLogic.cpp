/*
 * Decides from the structure which rows a node's context menu gets, and computes the values,
 * filters and refusals that go with editing commands. NodeMenu picks a builder by node type; the
 * builder chains rows into a Menu for the given mode and hands the vector over. LiftsBelow is the
 * shared walk under NextLiftId, HasNumberedLifts and ControlTargets. Nothing here changes a node
 * or keeps state between calls, yet the lifts are returned as non-const pointers into the live
 * structure, so they last no longer than the nodes do.
 */
#include "console/views/TreeCommandsLogic.h"

#include <cwchar>
#include <cwctype>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "console/model/Street.h"
#include "console/model/UserRights.h"

namespace vexo::tree {

namespace {

constexpr std::int32_t kViewFreeGroups = 5;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Rows appear in call order and separators are not merged or trimmed, so each builder must place
// Sep where a row is sure to follow.
class Menu {
 public:
  // A text of 0 falls back to the string numbered like the command. Shared commands pass their
  // own: kDeleteNode reads 33164 on a point but 33167 on a street.
  Menu& Add(int command, std::uint32_t text = 0, bool dots = false) {
    m_items.push_back({command, text ? text : static_cast<std::uint32_t>(command), dots});
    return *this;
  }
  Menu& AddIf(bool on, int command, std::uint32_t text = 0) { return on ? Add(command, text) : *this; }
  Menu& Sep() {
    m_items.push_back({});
    return *this;
  }
  // Moves the rows out, so it has to be the last call on a builder.
  std::vector<MenuItem> Take() { return std::move(m_items); }

 private:
  std::vector<MenuItem> m_items;
};

// A node from which no root can be found counts as not allowed.
bool ShutdownAllowed(const CNodeB& node) {
  const CRootB* root = FindRootB(&node);
  return root && root->DisGrad == 0;
}

// Without a rights object the answer is no. The codes are tested against this lift's Access, so
// one user may see different rows on two lifts.
bool Permits(const MenuState& s, const CLift& lift, std::initializer_list<int> codes) {
  return s.rights && s.rights->HasAnyRight(codes, lift.Access);
}

// The lift's point shows free groups and one of its groups holds the lift.
bool Ungroupable(const CLift& lift) {
  const CPunctB* point = lift.GetPunct();
  return point && point->GetViewKind() == kViewFreeGroups && point->RootGroup.SubGroups.FindMember(lift.GUID);
}

// Example: IDPro 0, identifier 0 and Addr 5 qualifies; the same lift with Addr 0 does not.
bool LocallyAddressed(const CLift& lift) {
  return lift.IDPro == 0 && lift.IdentNumber() == 0 && lift.Addr != 0;
}

void CollectLifts(const CNodeB& node, std::vector<CLift*>& out) {
  if (node.GetType() == kTypeLift) {
    // The walk takes a const node, but callers of LiftsBelow receive editable lifts, so the const
    // is removed here.
    out.push_back(const_cast<CLift*>(static_cast<const CLift*>(&node)));
    return;
  }
  // This test is what makes the cast below valid. Any other type, the root included, yields no
  // lifts, which is why NextLiftId starts from each point.
  if (node.GetType() != kTypePunct && node.GetType() != kTypeStreet && node.GetType() != kTypeHome) return;
  for (const CNodeB* child : static_cast<const CNodeTreeB&>(node).m_children) CollectLifts(*child, out);
}

std::vector<MenuItem> PunctMenu(const CNodeB& point, int mode) {
  Menu m;
  switch (mode) {
    case 3: {
      const CRootB* root = FindRootB(&point);
      m.Add(cmd::kInsertNode, 33162).Add(cmd::kChangeNode, 33163).Add(cmd::kInsertPunct);
      // The last remaining point cannot be deleted from the menu.
      m.AddIf(root && root->m_children.size() > 1, cmd::kDeleteNode, 33164);
      m.Sep().Add(cmd::kGroupsIn).Add(cmd::kGroupsOut);
      break;
    }
    case 1:
      m.Add(cmd::kChangeNode, 33163);
      break;
    case 2:
      // The separator is added together with its row; otherwise the menu would open with a
      // separator when shut-down is not allowed.
      if (ShutdownAllowed(point)) m.Add(cmd::kOffPunct).Sep();
      m.Add(cmd::kChangeNode, 33163);
      break;
    default:
      break;
  }
  return m.Take();
}

std::vector<MenuItem> StreetMenu(const CNodeB& street, int mode) {
  Menu m;
  if (mode == 3) {
    m.Add(cmd::kInsertNode, 33165).Add(cmd::kChangeNode, 33166).Add(cmd::kDeleteNode, 33167).Sep();
    m.Add(cmd::kGroupsIn).Add(cmd::kGroupsOut).Sep();
    m.Add(cmd::kControlIn, 0, true).Add(cmd::kControlOut, 0, true).Sep().Add(cmd::kMoveStreet);
  } else if (mode == 2) {
    m.AddIf(ShutdownAllowed(street), cmd::kOffStreet);
  }
  return m.Take();
}

std::vector<MenuItem> HomeMenu(const CHome& home, int mode, const MenuState& s) {
  Menu m;
  if (mode == 3) {
    m.AddIf(home.GetFirstStateBits() != 0, cmd::kInsertLiftLikeHome);
    // lastLift is null until there is one, so it is tested before its Access.
    m.AddIf(s.lastLift && s.lastLift->Access != 0, cmd::kInsertLiftLikeLast);
    m.Add(cmd::kInsertLift).Add(cmd::kChangeNode, 33168).Add(cmd::kDeleteNode, 33169).Sep();
    m.Add(cmd::kGroupsIn).Add(cmd::kGroupsOut).Sep();
    m.Add(cmd::kControlIn, 0, true).Add(cmd::kControlOut, 0, true).Sep().Add(cmd::kMoveHome).Sep();
    m.Add(cmd::kCoords).AddIf(home.HasCoords(), cmd::kMap);
    bool local = false;
    // The cast relies on a house holding nothing but lifts. One matching lift is enough to offer
    // the row.
    for (const CNodeB* l : home.m_children) local = local || LocallyAddressed(static_cast<const CLift&>(*l));
    m.AddIf(local, cmd::kSubnetUM);
  } else if (mode == 2) {
    m.AddIf(home.HasCoords(), cmd::kMap).Add(cmd::kHomeDynamics);
    if (ShutdownAllowed(home)) m.Sep().Add(cmd::kOffHome);
  }
  return m.Take();
}

std::vector<MenuItem> LiftMenu(const CLift& lift, int mode, const MenuState& s) {
  Menu m;
  if (mode == 3) {
    m.Add(cmd::kChangeLift).AddIf(lift.IdDB == 0, cmd::kDeleteNode, 33170).Add(cmd::kParamLift);
    m.AddIf(Ungroupable(lift), cmd::kUngroup);
    m.Add(cmd::kMoveLift).Add(cmd::kExtraInputs).Add(cmd::kOutputs).Sep();
    m.Add(cmd::kMembership).Add(cmd::kIntercoms);
    // An empty std::function throws when called, so its presence is tested first.
    if (s.canReachUnit && s.canReachUnit(lift))
      m.Sep().Add(cmd::kTerminals).Add(cmd::kSetrano).Add(cmd::kFlasmo);
    m.Sep().Add(cmd::kCoords).AddIf(lift.HasMapLocation(), cmd::kMap);
  } else if (mode == 1) {
    m.AddIf(s.optionParamLift, cmd::kParamLift);
    // The statistics rows below are unconditional, so this separator never ends the menu.
    if (Ungroupable(lift)) m.Add(cmd::kUngroup).Sep();
    m.AddIf(Permits(s, lift, {1, 2, 16, 17}), cmd::kFirmware, 33066);
    m.AddIf(Permits(s, lift, {1, 2, 18, 19}), cmd::kNvram, 33067);
    m.AddIf(Permits(s, lift, {1, 2, 10, 11}), cmd::kServik, 33068);
    m.AddIf(Permits(s, lift, {1, 2, 12, 13}), cmd::kSonvel, 33069);
    m.AddIf(Permits(s, lift, {1, 2, 20}), cmd::kJurnik, 33062);
    m.Add(cmd::kStatReport, 33063).Add(cmd::kStatChart, 33064);
    m.AddIf(Permits(s, lift, {1, 2, 21}), cmd::kConversations, 33065);
    if (lift.HasMapLocation()) m.Sep().Add(cmd::kMap);
  }
  return m.Take();
}

}  // namespace

// The casts trust GetType to match the object's real class. An unlisted type gives an empty list,
// meaning no menu.
std::vector<MenuItem> NodeMenu(const CNodeB& node, int mode, const MenuState& state) {
  switch (node.GetType()) {
    case kTypePunct:
      return PunctMenu(node, mode);
    case kTypeStreet:
      return StreetMenu(node, mode);
    case kTypeHome:
      return HomeMenu(static_cast<const CHome&>(node), mode, state);
    case kTypeLift:
      return LiftMenu(static_cast<const CLift&>(node), mode, state);
    default:
      return {};
  }
}

std::vector<MenuItem> EmptyMenu(int mode) {
  if (mode != 3) return {};
  return Menu().Add(cmd::kInsertPunct).Sep().Add(cmd::kImport).Take();
}

std::vector<CLift*> LiftsBelow(const CNodeB& node) {
  std::vector<CLift*> out;
  CollectLifts(node, out);
  return out;
}

// IDs "12a", " 7", "-30" and "abc" count as 12, 7, ignored and 0, so the result is "13". A
// structure without lifts gives "1".
std::wstring NextLiftId(const CRootB& root) {
  long long largest = 0;
  for (const CNodeB* p : root.m_children)
    for (const CLift* lift : LiftsBelow(*p)) {
      // A text that does not start with a number counts as 0.
      const std::wstring& id = lift->ID;
      std::size_t i = 0;
      while (i < id.size() && std::iswspace(id[i])) ++i;
      bool negative = false;
      if (i < id.size() && (id[i] == L'-' || id[i] == L'+')) negative = id[i++] == L'-';
      long long value = 0;
      // Reading stops once the value reaches 1,000,000,000, which keeps it far from overflow:
      // "12345678901" counts as 1234567890.
      for (; i < id.size() && id[i] >= L'0' && id[i] <= L'9' && value < 1'000'000'000; ++i)
        value = value * 10 + (id[i] - L'0');
      if (!negative && value > largest) largest = value;
    }
  return std::to_wstring(largest + 1);
}

std::uint32_t NewStreetColour(const CPunctB& point) {
  std::optional<std::uint32_t> common;
  for (const CNodeB* node : point.m_children) {
    const auto* street = dynamic_cast<const CStreet*>(node);
    if (!street) continue;
    const PanelRect& r = street->m_areaRect;
    // A street with an empty area has no say in the colour.
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0) continue;
    if (common && *common != street->Fon) return kWhite;
    common = street->Fon;
  }
  return common.value_or(kWhite);
}

// Masks 0110 and 0011 give 0010: just the group both lifts share is hidden.
std::uint32_t IncludeHideMask(const std::vector<CLift*>& lifts) {
  std::uint32_t mask = 0xFFFFFFFFu;
  for (const CLift* l : lifts) mask &= static_cast<std::uint32_t>(l->Access);
  return mask;
}

// Masks 0110 and 0011 join to 0111, so every bit except those three is hidden. An empty list hides
// all groups.
std::uint32_t ExcludeHideMask(const std::vector<CLift*>& lifts) {
  std::uint32_t any = 0;
  for (const CLift* l : lifts) any |= static_cast<std::uint32_t>(l->Access);
  return ~any;
}

namespace {

std::wstring_view Trim(std::wstring_view text) {
  while (!text.empty() && std::iswspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && std::iswspace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<double> Decimal(std::wstring_view text) {
  // wcstod needs a terminating null, which a string_view does not promise, hence the copy.
  const std::wstring s(Trim(text));
  if (s.empty()) return std::nullopt;
  wchar_t* end = nullptr;
  const double value = std::wcstod(s.c_str(), &end);
  // The whole text must be consumed, so "55.7N" is refused instead of being read as 55.7.
  if (end == s.c_str() || *end != L'\0') return std::nullopt;
  return value;
}

}  // namespace

// "55.75, 37.61" gives 55.75 and 37.61. "55,75, 37,61" is refused, because the first comma leaves
// "75, 37,61" as the longitude.
std::optional<Coords> ParseCoords(std::wstring_view text) {
  const std::size_t comma = text.find(L',');
  if (comma == std::wstring_view::npos || comma == 0) return std::nullopt;
  const auto lat = Decimal(text.substr(0, comma));
  const auto lon = Decimal(text.substr(comma + 1));
  if (!lat || !lon) return std::nullopt;
  // Written as negated in-range tests so that NaN, which wcstod accepts, is refused too.
  if (!(*lat > -90 && *lat < 90) || !(*lon > -180 && *lon < 180)) return std::nullopt;
  return Coords{*lat, *lon};
}

bool HasNumberedLifts(const CPunctB& point) {
  for (const CLift* l : LiftsBelow(point))
    if (l->IDPro > 0 || l->IdentNumber() > 0 || l->Addr == 0) return true;
  return false;
}

// The climb stops before the root: house "5" on street "Main" in point "North" appends
// "5,Main,North" to the string.
std::wstring ShutdownText(const CNodeB& node) {
  std::wstring names;
  for (const CNodeB* n = &node; n && n->GetType() != kTypeRoot; n = n->m_parent)
    names += (names.empty() ? L"" : L",") + n->Name;
  return StrFromRes(42060) + names;
}

std::uint32_t ShutdownQuestion(const CNodeB& node) {
  switch (node.GetType()) {
    case kTypePunct:
      return 33178;
    case kTypeStreet:
      return 33180;
    default:
      return 33179;
  }
}

// Lifts already in the requested state are left out: including picks those with InsContr 0,
// excluding picks the rest. An empty result means there is nothing to change.
std::vector<CLift*> ControlTargets(const CNodeB& node, bool include) {
  std::vector<CLift*> out;
  for (CLift* l : LiftsBelow(node))
    if ((l->InsContr == 0) == include) out.push_back(l);
  return out;
}

// The target must be a node with children, as the cast is unchecked. Only names are compared, so a
// node tested against its present parent meets its own name and is refused.
std::uint32_t MoveRefusal(const CNodeB& node, const CNodeB& target) {
  const auto& children = static_cast<const CNodeTreeB&>(target).m_children;
  if (!children.FindByName(node.Name)) return 0;
  switch (node.GetType()) {
    case kTypeStreet:
      return 42010;
    case kTypeHome:
      return 42012;
    default:
      return 42013;
  }
}

}  // namespace vexo::tree
