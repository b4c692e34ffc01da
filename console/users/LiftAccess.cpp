/*
 * Builds pruned, sorted copies of the lift structure and changes the group masks of lifts.
 * GroupLifts and UserLifts each pass a test on a lift's Access mask to CopyStructure, the one
 * place that walks the tree. The copies hold pointers to the structure's own lifts, so LiftsUnder
 * can turn a chosen node into a list for SetMembership, and a copy must not be used after its
 * lifts are gone. A copy is a snapshot: after a membership change it has to be built again.
 */
#include "console/users/LiftAccess.h"

#include <algorithm>

#include "console/model/LiftB.h"
#include "console/model/NodeB.h"
#include "console/model/RootB.h"
#include "console/users/TabUserDisp.h"

namespace vexo::access {

std::optional<std::uint32_t> GroupBit(int number) {
  // The range check comes before the shift, as shifting a 32-bit value by 32 or more, or by a
  // negative count, is undefined. Group 1 gives 0x1, group 32 gives 0x80000000.
  if (number < 1 || number > 32) return std::nullopt;
  return std::uint32_t{1} << (number - 1);
}

Image LiftImage(int typ) {
  switch (typ) {
    case 1:
      return Image::kLiftTyp1;
    case 2:
      return Image::kLiftTyp2;
    case 3:
      return Image::kLiftTyp3;
    default:
      return Image::kOtherLift;
  }
}

namespace {

template <typename T, typename Key>
void SortBy(std::vector<T>& items, Key key) {
  // Stable, so items with equal texts stay in the structure's order.
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return CompareUtf16(key(a), key(b)) < 0; });
}

const CNodeVector& Children(const CNodeB* node) {
  // An unchecked cast: the node must really be a CNodeTreeB. CopyStructure calls this for points,
  // streets and houses, not for lifts.
  return static_cast<const CNodeTreeB*>(node)->m_children;
}

}  // namespace

StructCopy CopyStructure(const CRootB& root, const std::function<bool(const CLiftB&)>& keep) {
  StructCopy copy;
  for (const CNodeB* p : root.m_children) {
    PointCopy point{p->Name, {}};
    for (const CNodeB* s : Children(p)) {
      StreetCopy street{s->Name, {}};
      for (const CNodeB* h : Children(s)) {
        HouseCopy house{h->Name, {}};
        for (CNodeB* l : Children(h)) {
          // A child of a house that is not a CLiftB is skipped.
          auto* lift = dynamic_cast<CLiftB*>(l);
          if (lift && keep(*lift)) house.lifts.push_back({lift, lift->Name + L" - " + lift->ID, lift->Typ});
        }
        // Pruning works from the bottom up: a house without passing lifts is dropped, which may
        // leave its street empty, and then its point. Each level is sorted before it is moved into
        // its parent, because the local object is spent after the move.
        if (house.lifts.empty()) continue;
        SortBy(house.lifts, [](const LiftCopy& c) -> const std::wstring& { return c.text; });
        street.houses.push_back(std::move(house));
      }
      if (street.houses.empty()) continue;
      SortBy(street.houses, [](const HouseCopy& c) -> const std::wstring& { return c.name; });
      point.streets.push_back(std::move(street));
    }
    if (point.streets.empty()) continue;
    SortBy(point.streets, [](const StreetCopy& c) -> const std::wstring& { return c.name; });
    copy.push_back(std::move(point));
  }
  return copy;
}

StructCopy GroupLifts(const CRootB& root, int groupNumber, bool members) {
  const auto bit = GroupBit(groupNumber);
  // A number without a bit gives an empty copy for the non-members too, not the whole structure.
  if (!bit) return {};
  return CopyStructure(root, [&](const CLiftB& lift) {
    // Group 3 has bit 4: a lift with Access 5 gives 5 & 4 = 4 and is a member, one with Access 3
    // gives 0 and is not. The cast to unsigned keeps group 32, the sign bit, an ordinary bit.
    return ((static_cast<std::uint32_t>(lift.Access) & *bit) != 0) == members;
  });
}

std::vector<CLiftB*> LiftsUnder(const HouseCopy& house) {
  std::vector<CLiftB*> lifts;
  for (const LiftCopy& l : house.lifts) lifts.push_back(l.lift);
  return lifts;
}

std::vector<CLiftB*> LiftsUnder(const StreetCopy& street) {
  std::vector<CLiftB*> lifts;
  for (const HouseCopy& h : street.houses)
    for (const LiftCopy& l : h.lifts) lifts.push_back(l.lift);
  return lifts;
}

std::vector<CLiftB*> LiftsUnder(const PointCopy& point) {
  std::vector<CLiftB*> lifts;
  for (const StreetCopy& s : point.streets)
    for (CLiftB* l : LiftsUnder(s)) lifts.push_back(l);
  return lifts;
}

int SetMembership(const std::vector<CLiftB*>& lifts, int groupNumber, bool include) {
  const auto bit = GroupBit(groupNumber);
  if (!bit) return 0;
  int changed = 0;
  for (CLiftB* lift : lifts) {
    const auto mask = static_cast<std::uint32_t>(lift->Access);
    // Lifts already in the wanted state are skipped, so they are neither rewritten nor counted.
    if (((mask & *bit) != 0) == include) continue;
    // Only this group's bit changes. For group 3, including turns mask 1 into 5 and excluding
    // turns 5 back into 1.
    lift->Access = static_cast<std::int32_t>(include ? mask | *bit : mask & ~*bit);
    lift->XMLSave();
    lift->m_modified = true;
    ++changed;
  }
  return changed;
}

// Replaces the whole mask, unlike SetMembership, so the caller must pass the bits of the groups to
// keep as well.
bool ApplyMembership(CLiftB& lift, std::uint32_t mask) {
  if (static_cast<std::uint32_t>(lift.Access) == mask) return false;
  lift.Access = static_cast<std::int32_t>(mask);
  lift.XMLSave();
  lift.m_modified = true;
  return true;
}

int MembershipCommand(NodeKind kind, bool members) {
  switch (kind) {
    case NodeKind::kPoint:
      return members ? 2931 : 2932;
    case NodeKind::kStreet:
      return members ? 2933 : 2934;
    case NodeKind::kHouse:
      return members ? 2935 : 2936;
    case NodeKind::kLift:
      return members ? 2924 : 2925;
  }
  return 0;
}

bool UserPasses(std::uint32_t liftAccess, const std::array<std::uint32_t, kRightCodes>& masks,
                UserLiftsMode mode, const Chosen& chosen) {
  switch (mode) {
    case UserLiftsMode::kUnavailable:
      // Looks at codes 0 to 2 only and ignores the chosen codes.
      return (liftAccess & (masks[0] | masks[1] | masks[2])) == 0;
    case UserLiftsMode::kEveryChosen:
      // Fails at the first chosen code without a common group. With nothing chosen no code can
      // fail, so each lift passes.
      for (int code = 0; code < kRightCodes; ++code)
        if (chosen[code] && (masks[code] & liftAccess) == 0) return false;
      return true;
    case UserLiftsMode::kAnyChosen:
      // One chosen code with a common group is enough. For lift mask 4, masks[1] = 4 and masks[5]
      // = 2 with both codes chosen, this mode passes at code 1 while kEveryChosen fails at code 5.
      // With nothing chosen no lift passes.
      for (int code = 0; code < kRightCodes; ++code)
        if (chosen[code] && (masks[code] & liftAccess) != 0) return true;
      return false;
  }
  return false;
}

StructCopy UserLifts(const CRootB& root, const CUserDisp& user, UserLiftsMode mode, const Chosen& chosen) {
  return CopyStructure(root, [&](const CLiftB& lift) {
    return UserPasses(static_cast<std::uint32_t>(lift.Access), user.Access, mode, chosen);
  });
}

}  // namespace vexo::access
