#pragma once
// Which lifts a lift group holds and which lifts a user reaches: a pruned copy of the structure
// (points, streets, houses, lifts) holding only the lifts that pass a test, and the change of a
// lift's membership in a group. A group numbered outside 1 to 32 has no bit: it holds no lift and
// changes none. Qt-free; GUI thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CRootB;
class CLiftB;
class CUserDisp;

namespace vexo::access {

inline constexpr int kRightCodes = 23;

// The group's bit of the lifts' and the users' masks; none outside 1 to 32.
std::optional<std::uint32_t> GroupBit(int number);

enum class NodeKind { kPoint = 1, kStreet = 2, kHouse = 3, kLift = 4 };

// The images of the trees, by the role of the item.
enum class Image { kPoint, kStreet, kHouse, kOtherLift, kLiftTyp1, kLiftTyp2, kLiftTyp3 };
Image LiftImage(int typ);

struct LiftCopy {
  CLiftB* lift = nullptr;  // the structure's lift, not owned
  std::wstring text;       // "Name - ID"
  int typ = 0;
};
struct HouseCopy {
  std::wstring name;
  std::vector<LiftCopy> lifts;  // sorted by text
};
struct StreetCopy {
  std::wstring name;
  std::vector<HouseCopy> houses;  // sorted by name
};
struct PointCopy {
  std::wstring name;
  std::vector<StreetCopy> streets;  // sorted by name
};
// Points in the structure's order; a house without lifts, a street without houses and a point
// without streets are left out.
using StructCopy = std::vector<PointCopy>;

StructCopy CopyStructure(const CRootB& root, const std::function<bool(const CLiftB&)>& keep);

// The lifts in the group (members) or outside it.
StructCopy GroupLifts(const CRootB& root, int groupNumber, bool members);

// Every lift under the node, in the copy's order.
std::vector<CLiftB*> LiftsUnder(const PointCopy& point);
std::vector<CLiftB*> LiftsUnder(const StreetCopy& street);
std::vector<CLiftB*> LiftsUnder(const HouseCopy& house);

// Puts the lifts into the group or takes them out; only a lift whose membership changes is
// rewritten to its element and marked modified. The number of lifts changed.
int SetMembership(const std::vector<CLiftB*>& lifts, int groupNumber, bool include);

// A lift's new group mask from its membership chooser: taken, rewritten and marked modified
// only when it differs. Whether it did.
bool ApplyMembership(CLiftB& lift, std::uint32_t mask);

// The context command of a node kind: exclude in the members' tree, include in the others'.
int MembershipCommand(NodeKind kind, bool members);

// The tests of the user's lift view, by the user's own masks only.
enum class UserLiftsMode { kUnavailable = 0, kEveryChosen = 1, kAnyChosen = 2 };
using Chosen = std::array<bool, kRightCodes>;
bool UserPasses(std::uint32_t liftAccess, const std::array<std::uint32_t, kRightCodes>& masks,
                UserLiftsMode mode, const Chosen& chosen);
StructCopy UserLifts(const CRootB& root, const CUserDisp& user, UserLiftsMode mode, const Chosen& chosen);

}  // namespace vexo::access
