#pragma once
// The address tree's structure commands without the control: which items each node's menu offers
// in each mode, the new lift's number, the new street's colour, the group masks the access
// dialogs hide, the clipboard's coordinates, the shut-down's journal text and the lifts a command
// acts on. Reads the structure only; GUI thread, as the tree is.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CLift;
class CNodeB;
class CPunctB;
class CRootB;
class CUserRights;

namespace vexo::tree {

// The commands of the tree's menus and keys.
namespace cmd {
inline constexpr int kInsertPunct = 141, kImport = 2912, kChangeNode = 32772, kChangeLift = 32773;
inline constexpr int kInsertNode = 32774, kInsertLift = 32775, kDeleteNode = 32776;
inline constexpr int kInsertLiftLikeHome = 34005, kInsertLiftLikeLast = 34011;
inline constexpr int kShowLift = 32810, kMoveLift = 32799, kMoveHome = 32855, kMoveStreet = 32856;
inline constexpr int kUngroup = 32830, kOffPunct = 153, kOffHome = 155, kOffStreet = 156;
inline constexpr int kGroupsIn = 2940, kGroupsOut = 2941, kMembership = 2921;
inline constexpr int kControlIn = 34349, kControlOut = 34350, kCoords = 34357;
inline constexpr int kMap = 34315, kMapLift = 34330, kSubnetUM = 34358;
inline constexpr int kTerminals = 34285, kSetrano = 34286, kFlasmo = 34287;
inline constexpr int kIntercoms = 34316, kParamLift = 34320, kHomeDynamics = 34325;
inline constexpr int kExtraInputs = 142, kOutputs = 147;
inline constexpr int kFirmware = 32828, kNvram = 32837, kServik = 32848, kSonvel = 32849;
inline constexpr int kJurnik = 32829, kStatReport = 32826, kStatChart = 135, kConversations = 32842;
}  // namespace cmd

// One menu row: a command with its text's string (the command's own unless another), "..." after
// it when asked; command 0 is a separator.
struct MenuItem {
  int command = 0;
  std::uint32_t text = 0;
  bool dots = false;
  bool operator==(const MenuItem&) const = default;
};

// What the menus depend on beyond the node.
struct MenuState {
  const CUserRights* rights = nullptr;  // none permits nothing
  bool optionParamLift = false;         // the console option that offers 34320 in settings mode
  const CLift* lastLift = nullptr;      // the lift inserted last
  std::function<bool(const CLift&)> canReachUnit;
};

// The menu of the node in the mode (1 settings, 2 work, 3 configuration); empty for none. The
// lift's work menu is the lift tools', not this.
std::vector<MenuItem> NodeMenu(const CNodeB& node, int mode, const MenuState& state);
// The menu beside the items (configuration mode only).
std::vector<MenuItem> EmptyMenu(int mode);

// Every lift below the node (the node itself when it is a lift), in structure order.
std::vector<CLift*> LiftsBelow(const CNodeB& node);

// 1 + the largest of 0 and the leading numbers of every lift's ID in the structure.
std::wstring NextLiftId(const CRootB& root);
// The common Fon of the point's placed streets (panel area not empty); white when they differ or
// none is placed.
std::uint32_t NewStreetColour(const CPunctB& point);
// The groups the include dialog hides (every lift is in them: the AND of the masks, all for none)
// and the exclude dialog hides (no lift is in them: the complement of the OR).
std::uint32_t IncludeHideMask(const std::vector<CLift*>& lifts);
std::uint32_t ExcludeHideMask(const std::vector<CLift*>& lifts);

// "lat, long" of a map's clipboard: split at the first ",", both sides trimmed and decimal, the
// latitude strictly inside ±90 and the longitude strictly inside ±180.
struct Coords {
  double lat = 0, lon = 0;
};
std::optional<Coords> ParseCoords(std::wstring_view text);

// Whether any lift of the point makes it show numbered lifts (IDPro or an identifier above 0, or
// no device address).
bool HasNumberedLifts(const CPunctB& point);

// The journal text of a smooth shut-down of a point, street or house: "Плавное откл. " and the
// names upwards, joined by ",".
std::wstring ShutdownText(const CNodeB& node);
// The question before it, by the node's type.
std::uint32_t ShutdownQuestion(const CNodeB& node);

// The lifts of a street or house whose dispatcher control the command changes.
std::vector<CLift*> ControlTargets(const CNodeB& node, bool include);

// The refusal of a move of the node to a target that already has a child of its name, or 0.
std::uint32_t MoveRefusal(const CNodeB& node, const CNodeB& target);

}  // namespace vexo::tree
