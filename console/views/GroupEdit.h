#pragma once
// The arithmetic of the group view: absolute places of groups and members, the hit tests, the
// raising of a selected group among its siblings, the limits of every edit (mouse and keys), the
// grid snapping, the drops from the address tree and the menus by console mode and rights. The
// widget (GrpView) turns events into these calls and paints. Qt-free; GUI thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "console/model/GroupB.h"
#include "console/views/LiftLooks.h"

class CHome;
class CLift;
class CPunctB;
class CStreet;

namespace vexo::views::grp {

struct Cell {
  std::int32_t cx = 32, cy = 32;
};

// Nearest multiple of the step, a value halfway going toward zero; step 1 leaves it alone.
std::int32_t Snap(std::int32_t v, std::int32_t step);
GroupRect Snap(const GroupRect& r, std::int32_t step);

// The first member of the group whose picture holds the point; its rectangle into `rect`.
CLiftInGroup* MemberIn(const CGroupB& group, Cell cell, std::int32_t x, std::int32_t y,
                       GroupRect* rect = nullptr);
// The member under the point of the deepest group there (members of subgroups are not found
// through their parent).
CLiftInGroup* MemberAt(const CGroupVector& top, Cell cell, std::int32_t x, std::int32_t y,
                       GroupRect* rect = nullptr);
GroupRect MemberRect(const CLiftInGroup& member, Cell cell);

// What the pointer does over the selected group: 4 on its member, 2 the right-edge band, 3 the
// bottom-edge band, 1 inside, 0 elsewhere (and always without a group or in work mode).
enum EditKind : int { kNone = 0, kMove = 1, kWidth = 2, kHeight = 3, kMember = 4 };
int HitTestSelected(const CGroupB* selected, const CGroupVector& top, Cell cell, int mode, std::int32_t x,
                    std::int32_t y);

// Brings the group to the front of its siblings and gives the previous selection the second
// place (when it stood third or later): drawn on top and hit first.
void RaiseOnSelect(CGroupB* group, CGroupB* previous);
// The siblings of a group: its parent's subgroups, or the point's top-level groups.
CGroupVector* SiblingsOf(CGroupB& group);

// Least x and y, greatest x + cell and y + cell of the members (only the marked ones when asked);
// all zero without any.
GroupRect MembersBox(const CGroupB& group, Cell cell, bool markedOnly);

// A member's Point inside its group of that size: the picture 4 px inside, right and bottom first.
GroupPoint ClampInGroup(GroupPoint p, std::int32_t groupW, std::int32_t groupH, Cell cell);
// The frame of a dragged member at (x, y) in the group's absolute rectangle.
GroupPoint ClampFrame(std::int32_t x, std::int32_t y, const GroupRect& abs, Cell cell);
// The shift of the marked lifts kept 4 px inside the group.
void ClampMarkedShift(std::int32_t& dx, std::int32_t& dy, const GroupRect& marked, std::int32_t groupW,
                      std::int32_t groupH);

// One mouse step of a group edit on `rect` (relative to a parent of w x h); the members' box
// limits the sizing.
void MouseEditStep(GroupRect& rect, int kind, std::int32_t dx, std::int32_t dy, std::int32_t parentW,
                   std::int32_t parentH, const GroupRect& members);

enum class Arrow { Left, Right, Up, Down };
// One arrow key on the group: moves it (or, with Shift, its right or bottom edge) by a pixel
// within the parent's absolute rectangle. Whether the edge limit let the key through (the group
// is then saved even when the Shift limit kept the edge in place).
bool KeyEditStep(CGroupB& group, Arrow arrow, bool shift, const GroupRect& parentAbs,
                 const GroupRect& members);
// The absolute rectangle of the group's parent: the enclosing group's, or the container's.
GroupRect ParentAbs(const CGroupB& group);

// A new member of the group for the lift at the relative point (clamped and snapped), with its
// element, in GUID order. Refused (null) when the lift is already a member in the point's groups.
CLiftInGroup* DropLift(CPunctB& point, CGroupB& group, CLift& lift, GroupPoint at, Cell cell,
                       std::int32_t grid);
// The width of the frame that follows a home or street dragged in: lift count x cell width, with
// 8 px between homes.
std::int32_t HomeWidth(const CHome& home, Cell cell);
std::int32_t StreetWidth(const CStreet& street, Cell cell);
// The lifts of the home (or the street's homes, 8 px apart) in a row from the snapped relative
// start; each new member is handed to `added`.
void DropHome(CGroupB& group, CHome& home, GroupPoint start, Cell cell,
              const std::function<void(CLift&)>& added);
void DropStreet(CGroupB& group, CStreet& street, GroupPoint start, Cell cell,
                const std::function<void(CLift&)>& added);

// Aligns the marked members on the row of the leftmost (130) or the column of the topmost (131);
// every position is saved first, a moved member is marked moved and saves its element.
void AlignMarked(CGroupB& group, bool row);
// Members moved since the last save go back; whether any did.
bool UndoMoves(CGroupB& group);

// ---- menus ----
inline constexpr int kCmdExclude = 32776;
inline constexpr int kCmdSizeLift = 32773;
inline constexpr int kCmdCustomSost = 142;
inline constexpr int kCmdDialOut = 147;
inline constexpr int kCmdFlasmo = 32828;
inline constexpr int kCmdRamzel = 32837;
inline constexpr int kCmdServik = 32848;
inline constexpr int kCmdSonvel = 32849;
inline constexpr int kCmdJurnik = 32829;
inline constexpr int kCmdStatLift = 32826;
inline constexpr int kCmdGrafStat = 135;
inline constexpr int kCmdAudio = 32842;
inline constexpr int kCmdGroupColour = 32831;
inline constexpr int kCmdEditGroup = 32835;
inline constexpr int kCmdNewGroup = 32834;
inline constexpr int kCmdNewSubgroup = 32838;
inline constexpr int kCmdDeleteGroup = 32833;
inline constexpr int kCmdPicture = 34293;
inline constexpr int kCmdNoPicture = 34296;
inline constexpr int kCmdAllowNew = 32840;
inline constexpr int kCmdForbidNew = 32841;
inline constexpr int kCmdGrid1 = 293;
inline constexpr int kCmdGrid4 = 294;
inline constexpr int kCmdGrid8 = 295;
inline constexpr int kCmdMoveMarked = 138;
inline constexpr int kCmdAlignRow = 130;
inline constexpr int kCmdAlignColumn = 131;
inline constexpr int kCmdSpreadX = 132;
inline constexpr int kCmdSpreadY = 133;
inline constexpr int kCmdRemoveMarked = 140;
inline constexpr int kCmdAutoFree = 34007;
inline constexpr int kCmdAutoLine = 34008;
inline constexpr MenuItem kSeparator{0, 0};

// The grid step of a grid command, 0 for another command.
std::int32_t GridOf(int command);
// The grid items for the two steps other than the current one, 1 first.
std::vector<MenuItem> GridItems(std::int32_t step);
// The menu of a member in settings (1) or configuration (3) mode; `holds` tells whether the
// lift's rights share a bit with the user's mask of a right code.
std::vector<MenuItem> MemberMenu(int mode, const std::function<bool(int)>& holds);
// The menu of a group: editing items outside work mode, the fault indication toggle in it.
std::vector<MenuItem> GroupMenu(int mode, bool hasPicture, bool namedProfile, std::int32_t grid,
                                bool noNewError);
// The panel menu outside work mode.
std::vector<MenuItem> PanelMenu(int mode, bool namedProfile, std::int32_t grid);
// The band's menu for that many marked lifts (two or more).
std::vector<MenuItem> BandMenu(std::int32_t marked);

}  // namespace vexo::views::grp
