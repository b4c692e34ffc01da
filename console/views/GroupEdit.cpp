/*
 * Computes hits, limits and placements for the group view, changes the groups and members
 * accordingly, and builds its menus. Group rectangles and member points are stored relative to the
 * parent, while pointer positions arrive in view coordinates, so each function works in one of the
 * two systems and the caller converts. A drop or drag is clamped first and snapped to the grid
 * afterwards. New, aligned and restored members are written to their elements here, while mouse
 * and key edits of a group's rectangle are left for the view to save.
 */
#include "console/views/GroupEdit.h"

#include <algorithm>
#include <limits>

#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/PunctB.h"
#include "console/model/Street.h"

namespace vexo::views::grp {

namespace {

constexpr std::int32_t kInset = 4;      // pictures keep this far inside their group
constexpr std::int32_t kEdgeBand = 10;  // the sizing bands either side of the right and bottom edges
constexpr std::int32_t kHomeGap = 8;

void Save(CNodeB& node) {
  node.m_modified = true;
  node.XMLSave();
}

// Null for a group whose parent is no group or is missing; the callers then fall back to the
// owner's root group.
CGroupB* ParentGroupOf(const CGroupB& group) { return dynamic_cast<CGroupB*>(group.m_parent); }

// The member only points to the lift and does not own it. After the move the local pointer is
// empty, so the element is created and saved through the pointer that the group returns.
void AddMember(CGroupB& group, CLift& lift, GroupPoint at) {
  auto member = group.CreateMember();
  member->GUID = lift.GUID;
  member->Point = at;
  member->Lift = &lift;
  member->m_modified = true;
  CLiftInGroup* added = group.AddMember(std::move(member));
  added->XMLCreate();
  added->XMLSave();
}

}  // namespace

// The remainder in C++ takes the sign of the value, so adding or subtracting half a step first
// treats both sides of zero alike. With step 8 the half is 3: 4 becomes 7 and then 0, 5 becomes 8,
// and -5 becomes -8.
std::int32_t Snap(std::int32_t v, std::int32_t step) {
  if (step <= 1) return v;
  const std::int32_t half = (step - 1) / 2;
  v = v < 0 ? v - half : v + half;
  return v - v % step;
}

GroupRect Snap(const GroupRect& r, std::int32_t step) {
  return {Snap(r.left, step), Snap(r.top, step), Snap(r.right, step), Snap(r.bottom, step)};
}

GroupRect MemberRect(const CLiftInGroup& member, Cell cell) {
  const GroupPoint p = member.GetPoint();
  return {p.x, p.y, p.x + cell.cx, p.y + cell.cy};
}

// The first member in the list wins, which agrees with the view drawing the list backwards, the
// first on top. The rectangle is written on a hit alone.
CLiftInGroup* MemberIn(const CGroupB& group, Cell cell, std::int32_t x, std::int32_t y, GroupRect* rect) {
  for (const auto& m : group.Members) {
    if (!m->Lift) continue;  // its lift is gone: not drawn, not hit
    const GroupRect r = MemberRect(*m, cell);
    if (!r.Contains(x, y)) continue;
    if (rect) *rect = r;
    return m.get();
  }
  return nullptr;
}

CLiftInGroup* MemberAt(const CGroupVector& top, Cell cell, std::int32_t x, std::int32_t y, GroupRect* rect) {
  const CGroupB* group = top.HitGroup(nullptr, x, y);
  return group ? MemberIn(*group, cell, x, y, rect) : nullptr;
}

// The order of the tests decides overlaps: a member beats the edge bands, and the right band beats
// the bottom one in the corner. The bands reach 10 pixels to both sides, so with a right edge at
// 200 an x from 190 to 210 sizes the width.
int HitTestSelected(const CGroupB* selected, const CGroupVector& top, Cell cell, int mode, std::int32_t x,
                    std::int32_t y) {
  if (!selected || mode == 2) return kNone;
  if (const CLiftInGroup* m = MemberAt(top, cell, x, y); m && m->Group() == selected) return kMember;
  const GroupRect r = selected->GetAbsRect();
  if (x >= r.right - kEdgeBand && x <= r.right + kEdgeBand && y >= r.top && y <= r.bottom) return kWidth;
  if (y >= r.bottom - kEdgeBand && y <= r.bottom + kEdgeBand && x >= r.left && x <= r.right) return kHeight;
  if (r.Contains(x, y)) return kMove;
  return kNone;
}

// Null when the group has neither a parent group nor an owner, so callers must test the result.
CGroupVector* SiblingsOf(CGroupB& group) {
  if (CGroupB* parent = ParentGroupOf(group)) return &parent->SubGroups;
  return group.m_owner ? &group.m_owner->RootGroup.SubGroups : nullptr;
}

namespace {

// The index is signed so that -1 can mean absent; the callers' tests for at least 1 or 2 cover
// that case as well.
std::ptrdiff_t IndexIn(const CGroupVector& v, const CGroupB* g) {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == g) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

}  // namespace

// Places are swapped, not shifted. With A B C D, selecting C after A first gives C B A D, then A
// changes places with the second: C A B D. The list holds owning pointers, so pointers to the
// groups stay valid. The previous group may have other siblings, hence the second lookup.
void RaiseOnSelect(CGroupB* group, CGroupB* previous) {
  if (!group || group == previous) return;
  if (CGroupVector* s = SiblingsOf(*group); s && s->size() > 1) {
    if (const auto i = IndexIn(*s, group); i >= 1) std::swap((*s)[0], (*s)[static_cast<std::size_t>(i)]);
  }
  if (!previous) return;
  if (CGroupVector* s = SiblingsOf(*previous); s && s->size() > 2) {
    if (const auto i = IndexIn(*s, previous); i >= 2) std::swap((*s)[1], (*s)[static_cast<std::size_t>(i)]);
  }
}

// The box starts inside out so that the first member sets all four sides. The flag is needed
// because an empty group would otherwise return those extreme values. Coordinates are relative to
// the group.
GroupRect MembersBox(const CGroupB& group, Cell cell, bool markedOnly) {
  constexpr std::int32_t kFar = 100000;
  GroupRect box{kFar, kFar, -kFar, -kFar};
  bool any = false;
  for (const auto& m : group.Members) {
    if (markedOnly && !m->Selected) continue;
    any = true;
    box.left = std::min(box.left, m->Point.x);
    box.top = std::min(box.top, m->Point.y);
    box.right = std::max(box.right, m->Point.x + cell.cx);
    box.bottom = std::max(box.bottom, m->Point.y + cell.cy);
  }
  return any ? box : GroupRect{};
}

// Left and top are applied last, so in a group too small for the picture they win and it stays at
// 4. In a group 100 wide with a cell of 32, an x of 80 becomes 100 - 4 - 32 = 64.
GroupPoint ClampInGroup(GroupPoint p, std::int32_t groupW, std::int32_t groupH, Cell cell) {
  if (p.x + cell.cx > groupW - kInset) p.x = groupW - kInset - cell.cx;
  if (p.y + cell.cy > groupH - kInset) p.y = groupH - kInset - cell.cy;
  p.x = std::max(p.x, kInset);
  p.y = std::max(p.y, kInset);
  return p;
}

// The same limits as ClampInGroup, but in view coordinates, since the drag frame is painted
// directly on the view.
GroupPoint ClampFrame(std::int32_t x, std::int32_t y, const GroupRect& abs, Cell cell) {
  if (x + cell.cx > abs.right - kInset) x = abs.right - cell.cx - kInset;
  if (y + cell.cy > abs.bottom - kInset) y = abs.bottom - cell.cy - kInset;
  return {std::max(x, abs.left + kInset), std::max(y, abs.top + kInset)};
}

// Just the side the shift heads for is tested, with zero counted as right or down. In a group 100
// wide, a box from 10 to 80 lets a shift of -20 become -6 and one of 30 become 16.
void ClampMarkedShift(std::int32_t& dx, std::int32_t& dy, const GroupRect& marked, std::int32_t groupW,
                      std::int32_t groupH) {
  if (dx < 0) {
    if (marked.left + dx < kInset) dx = kInset - marked.left;
  } else if (dx + marked.right > groupW - kInset) {
    dx = groupW - marked.right - kInset;
  }
  if (dy < 0) {
    if (marked.top + dy < kInset) dy = kInset - marked.top;
  } else if (dy + marked.bottom > groupH - kInset) {
    dy = groupH - marked.bottom - kInset;
  }
}

// A step that would break a limit is dropped whole, not shortened, and each axis is judged by
// itself, so a group can slide along an edge. When shrinking, the size must stay greater than the
// members' far side plus 4: with members reaching 60, the width stops at 65.
void MouseEditStep(GroupRect& r, int kind, std::int32_t dx, std::int32_t dy, std::int32_t parentW,
                   std::int32_t parentH, const GroupRect& members) {
  switch (kind) {
    case kMove:
      if (dx < 1 ? r.left + dx >= 0 : r.right + dx <= parentW - 1) {
        r.left += dx;
        r.right += dx;
      }
      if (dy < 1 ? r.top + dy >= 0 : r.bottom + dy <= parentH - 1) {
        r.top += dy;
        r.bottom += dy;
      }
      break;
    case kWidth:
      if (dx < 1 ? r.right + dx - r.left > members.right + kInset : r.right + dx <= parentW - 1)
        r.right += dx;
      break;
    case kHeight:
      if (dy < 1 ? r.bottom + dy - r.top > members.bottom + kInset : r.bottom + dy <= parentH - 1)
        r.bottom += dy;
      break;
    default:
      break;
  }
}

// The second condition passes over a parent that has no parent itself, so a group directly under
// such a root takes the container's rectangle, moved down by the top offset.
GroupRect ParentAbs(const CGroupB& group) {
  if (const CGroupB* parent = ParentGroupOf(group); parent && parent->m_parent) return parent->GetAbsRect();
  // A top-level group lies in the container, the view's client area.
  GroupRect r = group.m_owner ? group.m_owner->RootGroup.Rect : GroupRect{};
  const std::int32_t off = group.GetTopOffset();
  r.top += off;
  r.bottom += off;
  return r;
}

// The edge is tested on absolute rectangles but the change goes into the relative one; both shift
// by the same pixel. With Shift, Up and Left shrink the group as far as the members allow, Down
// and Right enlarge it.
bool KeyEditStep(CGroupB& group, Arrow arrow, bool shift, const GroupRect& parentAbs,
                 const GroupRect& members) {
  const GroupRect a = group.GetAbsRect();
  GroupRect& r = group.Rect;
  switch (arrow) {
    case Arrow::Up:
      if (a.top <= parentAbs.top) return false;
      if (!shift) {
        --r.top;
        --r.bottom;
      } else if (r.bottom - r.top > members.bottom + kInset) {
        --r.bottom;
      }
      return true;
    case Arrow::Down:
      if (a.bottom >= parentAbs.bottom - 1) return false;
      if (!shift) ++r.top;
      ++r.bottom;
      return true;
    case Arrow::Left:
      if (a.left <= parentAbs.left) return false;
      if (!shift) {
        --r.left;
        --r.right;
      } else if (r.right - r.left > members.right + kInset) {
        --r.right;
      }
      return true;
    case Arrow::Right:
      if (a.right >= parentAbs.right - 1) return false;
      if (!shift) ++r.left;
      ++r.right;
      return true;
  }
  return false;
}

CLiftInGroup* DropLift(CPunctB& point, CGroupB& group, CLift& lift, GroupPoint at, Cell cell,
                       std::int32_t grid) {
  // The search covers all groups of the point, not just the target, so a lift dropped this way has
  // one place per point.
  if (point.RootGroup.SubGroups.FindMember(lift.GUID)) return nullptr;
  const GroupPoint p =
      ClampInGroup(at, group.Rect.right - group.Rect.left, group.Rect.bottom - group.Rect.top, cell);
  AddMember(group, lift, {Snap(p.x, grid), Snap(p.y, grid)});
  return group.FindMemberByGuid(lift.GUID);
}

std::int32_t HomeWidth(const CHome& home, Cell cell) {
  std::int32_t n = 0;
  for (const CNodeB* node : home.m_children) n += dynamic_cast<const CLift*>(node) != nullptr;
  return n * cell.cx;
}

// The gap stands before each home but the first. Homes of 2 and 3 lifts with a cell of 32 give 64
// + 8 + 96 = 168. A home without lifts still adds its gap, as it does in DropStreet.
std::int32_t StreetWidth(const CStreet& street, Cell cell) {
  std::int32_t w = 0;
  bool first = true;
  for (const CNodeB* node : street.m_children) {
    const auto* home = dynamic_cast<const CHome*>(node);
    if (!home) continue;
    if (!first) w += kHomeGap;
    first = false;
    w += HomeWidth(*home, cell);
  }
  return w;
}

// No clamping takes place here: the caller has to make sure that the whole row fits into the
// group.
void DropHome(CGroupB& group, CHome& home, GroupPoint start, Cell cell,
              const std::function<void(CLift&)>& added) {
  std::int32_t x = start.x;
  for (CNodeB* node : home.m_children) {
    auto* lift = dynamic_cast<CLift*>(node);
    if (!lift) continue;
    AddMember(group, *lift, {x, start.y});
    if (added) added(*lift);
    x += cell.cx;
  }
}

// The start is a copy and moves on by the home's width and gap, so the lifts land where the frame
// of StreetWidth was shown.
void DropStreet(CGroupB& group, CStreet& street, GroupPoint start, Cell cell,
                const std::function<void(CLift&)>& added) {
  for (CNodeB* node : street.m_children) {
    auto* home = dynamic_cast<CHome*>(node);
    if (!home) continue;
    DropHome(group, *home, start, cell, added);
    start.x += HomeWidth(*home, cell) + kHomeGap;
  }
}

// The lead is the leftmost marked member for a row, the topmost for a column; on a tie the earlier
// in the list stays lead. Fewer than two marked members change nothing. Positions are saved before
// the first change so that UndoMoves can restore them.
void AlignMarked(CGroupB& group, bool row) {
  CLiftInGroup* lead = nullptr;
  std::int32_t marked = 0;
  for (const auto& m : group.Members) {
    if (!m->Selected) continue;
    ++marked;
    if (!lead || (row ? m->Point.x < lead->Point.x : m->Point.y < lead->Point.y)) lead = m.get();
  }
  if (marked < 2) return;
  group.SavePositions();
  const GroupPoint to = lead->Point;
  for (const auto& m : group.Members) {
    if (!m->Selected) continue;
    std::int32_t& v = row ? m->Point.y : m->Point.x;
    const std::int32_t want = row ? to.y : to.x;
    if (v == want) continue;
    v = want;
    m->Moved = true;
    Save(*m);
  }
}

// Clearing the moved flag makes a second undo do nothing until members move again.
bool UndoMoves(CGroupB& group) {
  bool any = false;
  for (const auto& m : group.Members) {
    if (!m->Moved) continue;
    m->Point = m->SavedPoint;
    m->Moved = false;
    Save(*m);
    any = true;
  }
  return any;
}

// ---- menus ----

namespace {

constexpr MenuItem kGridItems[] = {{kCmdGrid1, 33200}, {kCmdGrid4, 34033}, {kCmdGrid8, 33201}};

}  // namespace

// The 0 for other commands lets callers use the result as a test for a grid command too.
std::int32_t GridOf(int command) {
  switch (command) {
    case kCmdGrid1:
      return 1;
    case kCmdGrid4:
      return 4;
    case kCmdGrid8:
      return 8;
    default:
      return 0;
  }
}

// An unknown step yields no items at all; step 4 yields those for 1 and 8.
std::vector<MenuItem> GridItems(std::int32_t step) {
  if (step != 1 && step != 4 && step != 8) return {};
  std::vector<MenuItem> items;
  for (const MenuItem& item : kGridItems)
    if (GridOf(item.command) != step) items.push_back(item);
  return items;
}

// The first two items are in both modes. Configuration mode then adds the two editors without
// asking for rights; otherwise the tools depend on rights, but the two statistics items do not.
std::vector<MenuItem> MemberMenu(int mode, const std::function<bool(int)>& holds) {
  std::vector<MenuItem> items{{kCmdExclude, 33199}, {kCmdSizeLift, 33196}};
  if (mode == 3) {
    items.push_back({kCmdCustomSost, 142});
    items.push_back({kCmdDialOut, 147});
    return items;
  }
  // The control and settings rights open every tool; each tool also has its own.
  const auto any = [&](std::initializer_list<int> codes) {
    if (holds(1) || holds(2)) return true;
    for (const int code : codes)
      if (holds(code)) return true;
    return false;
  };
  if (any({17, 16})) items.push_back({kCmdFlasmo, 33066});
  if (any({19, 18})) items.push_back({kCmdRamzel, 33067});
  if (any({11, 10})) items.push_back({kCmdServik, 33068});
  if (any({13, 12})) items.push_back({kCmdSonvel, 33069});
  if (any({20})) items.push_back({kCmdJurnik, 33062});
  items.push_back({kCmdStatLift, 33063});
  items.push_back({kCmdGrafStat, 33064});
  if (any({21})) items.push_back({kCmdAudio, 33065});
  return items;
}

// In work mode the menu is a single toggle that offers the opposite of the present state.
std::vector<MenuItem> GroupMenu(int mode, bool hasPicture, bool namedProfile, std::int32_t grid,
                                bool noNewError) {
  if (mode == 2)
    return {noNewError ? MenuItem{kCmdAllowNew, kCmdAllowNew} : MenuItem{kCmdForbidNew, kCmdForbidNew}};
  std::vector<MenuItem> items{
      {kCmdGroupColour, kCmdGroupColour}, {kCmdEditGroup, kCmdEditGroup}, {kCmdPicture, kCmdPicture}};
  if (hasPicture) items.push_back({kCmdNoPicture, kCmdNoPicture});
  if (mode == 3 || namedProfile) items.push_back({kCmdNewSubgroup, kCmdNewSubgroup});
  items.push_back({kCmdDeleteGroup, kCmdDeleteGroup});
  for (const MenuItem& g : GridItems(grid)) items.push_back(g);
  return items;
}

std::vector<MenuItem> PanelMenu(int mode, bool namedProfile, std::int32_t grid) {
  if (mode == 2) return {};
  const bool edits = mode == 3 || namedProfile;
  std::vector<MenuItem> items{{kCmdPanelColour, kCmdPanelColour}};
  if (edits) items.push_back({kCmdNewGroup, kCmdNewGroup});
  for (const MenuItem& g : GridItems(grid)) items.push_back(g);
  if (edits) {
    items.push_back({kCmdAutoLine, kCmdAutoLine});
    items.push_back({kCmdAutoFree, kCmdAutoFree});
  }
  return items;
}

// Spreading needs at least three marked lifts; for two the items are left out.
std::vector<MenuItem> BandMenu(std::int32_t marked) {
  std::vector<MenuItem> items{{kCmdMoveMarked, kCmdMoveMarked},
                              kSeparator,
                              {kCmdAlignRow, kCmdAlignRow},
                              {kCmdAlignColumn, kCmdAlignColumn}};
  if (marked > 2) {
    items.push_back(kSeparator);
    items.push_back({kCmdSpreadX, kCmdSpreadX});
    items.push_back({kCmdSpreadY, kCmdSpreadY});
  }
  items.push_back(kSeparator);
  items.push_back({kCmdRemoveMarked, kCmdRemoveMarked});
  return items;
}

}  // namespace vexo::views::grp
