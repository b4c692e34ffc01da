// The group view's arithmetic without a window: snapping, the clamps of members and groups, the
// sizing limits of the mouse and the keys, the raising of a selected group, the drops and the
// menus by mode, rights and grid.
#include "console/views/GroupEdit.h"

#include <gtest/gtest.h>

#include "console/views/tests/GrpFixture.h"

namespace {

using namespace vexo::views;
using namespace vexo::views::grp;
using vexo::testing::GrpParkText;
using vexo::testing::Top;
using vexo::testing::ViewPark;

// The same 32 x 32 cell as SizeLiftGrp in the fixture text, so sums such as 200 - 4 - 32 hold for
// the parsed park as well.
constexpr Cell kCell{32, 32};

// A tie goes to the multiple nearer zero on both sides: at step 8, 4 and -4 give 0, while 5 gives
// 8 and -5 gives -8. Adding half a step and dividing would turn 4 into 8.
TEST(GroupEdit, SnapGoesToTheNearestMultipleHalfwayTowardZero) {
  struct Row {
    const char* name;
    int v, step, want;
  } rows[] = {
      {"no grid", 13, 1, 13},
      {"below half", 3, 8, 0},
      {"exactly half", 4, 8, 0},
      {"past half", 5, 8, 8},
      {"negative half", -4, 8, 0},
      {"negative past half", -5, 8, -8},
      {"step 4 half", 2, 4, 0},
      {"step 4 past half", 3, 4, 4},
      {"multiple", 16, 8, 16},
      {"negative multiple", -16, 8, -16},
      {"just below a multiple", 15, 8, 16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Snap(r.v, r.step), r.want);
  }
}

// The order shows at grid 8: x = -30 is clamped to 4 and then snapped to 0, so a snapped member
// may lie on the edge itself. Snapping first would end at 4, off the grid.
TEST(GroupEdit, MemberClampsFourPixelsInsideThenSnaps) {
  struct Row {
    const char* name;
    GroupPoint at;
    int grid;
    GroupPoint want;
  } rows[] = {
      {"past the left edge stops at 4", {-30, 50}, 1, {4, 50}},
      {"past the left edge at grid 8 snaps to 0", {-30, 50}, 8, {0, 48}},
      {"against the right edge stays 4 inside", {500, 20}, 1, {200 - 4 - 32, 20}},
      {"against the bottom edge", {20, 500}, 1, {20, 150 - 4 - 32}},
      {"inside unchanged", {40, 40}, 1, {40, 40}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // For a group of 200 x 150 the free range is x 4 to 164 and y 4 to 114, as the far limits also
    // take off the cell.
    const GroupPoint p = ClampInGroup(r.at, 200, 150, kCell);
    EXPECT_EQ((GroupPoint{Snap(p.x, r.grid), Snap(p.y, r.grid)}), r.want);
  }
  // The frame while dragging keeps to the same limits on the map.
  EXPECT_EQ(ClampFrame(-50, 500, {100, 50, 300, 200}, kCell), (GroupPoint{104, 200 - 4 - 32}));
  // The rectangle holds edges on the map, not a size: x runs from 104 to 264 and y from 54 to 164.
  EXPECT_EQ(ClampFrame(500, -5, {100, 50, 300, 200}, kCell), (GroupPoint{300 - 4 - 32, 54}));
}

// The marked lifts shift as one box, so their distances to each other survive the clamp. The box
// 20,30 - 120,90 in a 200 x 150 group may go from -16 to 76 in x and from -26 to 56 in y.
TEST(GroupEdit, MarkedShiftStaysFourInside) {
  const GroupRect marked{20, 30, 120, 90};
  struct Row {
    const char* name;
    int dx, dy, wantX, wantY;
  } rows[] = {
      {"free", 10, -5, 10, -5},
      {"left and top", -100, -100, 4 - 20, 4 - 30},
      {"right and bottom", 500, 500, 200 - 120 - 4, 150 - 90 - 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // ClampMarkedShift writes its result back through both arguments, hence the copies of the
    // constant row.
    int dx = r.dx, dy = r.dy;
    ClampMarkedShift(dx, dy, marked, 200, 150);
    EXPECT_EQ(dx, r.wantX);
    EXPECT_EQ(dy, r.wantY);
  }
}

// The two ways of sizing end one pixel apart: the mouse leaves the width at 92 + 5 = 97, the keys
// go on to 96. Code that shares one limit between them fails here.
TEST(GroupEdit, MouseKeepsTheWidthAboveTheMembersKeysReachIt) {
  ViewPark park(GrpParkText());
  CGroupB& a = Top(park.Point(0), 0);
  const GroupRect members = MembersBox(a, kCell, false);
  // The members stand at 10,20, 50,20 and 60,100 in the group, so the far corner is 60 + 32 = 92
  // and 100 + 32 = 132.
  EXPECT_EQ(members, (GroupRect{10, 20, 92, 132}));
  // The mouse: one big step left is refused, single steps stop at members.right + 5.
  GroupRect r = a.Rect;
  // A step past the limit is dropped whole, not shortened, so the right edge stays at 210. The
  // steps work on the copy r, which leaves the group at full size for the keys below.
  MouseEditStep(r, kWidth, -1000, 0, 600, 400, members);
  EXPECT_EQ(r.right, a.Rect.right);
  // Only the first 103 steps take effect, from 200 to 97; the others are refused without harm to
  // the result.
  for (int i = 0; i < 300; ++i) MouseEditStep(r, kWidth, -1, 0, 600, 400, members);
  EXPECT_EQ(r.right - r.left, members.right + 5);
  for (int i = 0; i < 300; ++i) MouseEditStep(r, kHeight, 0, -1, 600, 400, members);
  EXPECT_EQ(r.bottom - r.top, members.bottom + 5);
  // An empty group stops at 5.
  GroupRect e{0, 0, 50, 50};
  // An empty rectangle stands for no members, so the limit is 0 + 5.
  for (int i = 0; i < 100; ++i) MouseEditStep(e, kWidth, -1, 0, 600, 400, GroupRect{});
  EXPECT_EQ(e.right, 5);
  // Shift with Left reaches exactly members.right + 4; an empty group 4.
  const GroupRect parent = ParentAbs(a);
  // Unlike the mouse step, this one changes the group's own Rect. The parent's rectangle can be
  // taken once because sizing a child leaves it alone.
  for (int i = 0; i < 300; ++i) KeyEditStep(a, Arrow::Left, true, parent, members);
  EXPECT_EQ(a.Rect.right - a.Rect.left, members.right + 4);
  for (int i = 0; i < 300; ++i) KeyEditStep(a, Arrow::Up, true, parent, members);
  EXPECT_EQ(a.Rect.bottom - a.Rect.top, members.bottom + 4);
  CGroupB& b = Top(park.Point(0), 1);
  for (int i = 0; i < 300; ++i) KeyEditStep(b, Arrow::Left, true, ParentAbs(b), GroupRect{});
  EXPECT_EQ(b.Rect.right - b.Rect.left, 4);
}

TEST(GroupEdit, MovesStayInTheParent) {
  ViewPark park(GrpParkText());
  CPunct& point = park.Point(0);
  // The fixture text gives the root group no rectangle, so the test sets the bounds by hand.
  point.RootGroup.Rect = {0, 0, 500, 400};
  CGroupB& a = Top(point, 0);
  // The mouse: a step that would take the left edge below 0 moves neither x edge.
  GroupRect r = a.Rect;
  // Each axis is judged alone: 10 - 11 is below 0 and x stays, while y still moves from 10 to 15.
  MouseEditStep(r, kMove, -11, 5, 500, 400, GroupRect{});
  EXPECT_EQ(r, (GroupRect{10, 15, 210, 165}));
  // 210 + 290 would put the right edge on 500, the parent's width, and is refused; 499 is the last
  // place allowed.
  MouseEditStep(r, kMove, 290, 0, 500, 400, GroupRect{});
  EXPECT_EQ(r.right, 210);
  MouseEditStep(r, kMove, 289, 0, 500, 400, GroupRect{});
  EXPECT_EQ(r.right, 499);
  // The keys: Left until the parent's left edge, then refused.
  int passed = 0;
  // An accepted step counts as 1. Left goes from 10 to 0 in ten steps and the other ten return
  // false.
  for (int i = 0; i < 20; ++i) passed += KeyEditStep(a, Arrow::Left, false, ParentAbs(a), GroupRect{});
  EXPECT_EQ(passed, 10);
  EXPECT_EQ(a.Rect.left, 0);
  EXPECT_EQ(a.Rect.right - a.Rect.left, 200);
  // A subgroup keeps inside its group.
  CGroupB& s = *a.SubGroups.at(0);
  int down = 0;
  // The subgroup's bottom is kept relative to A: from 140 it can reach 149 in a height of 150,
  // which makes nine steps.
  for (int i = 0; i < 50; ++i) down += KeyEditStep(s, Arrow::Down, false, ParentAbs(s), GroupRect{});
  EXPECT_EQ(s.GetAbsRect().bottom, a.GetAbsRect().bottom - 1);
  EXPECT_EQ(down, 150 - 1 - 140);
}

TEST(GroupEdit, SelectingCBringsItFirstAndTheOldSelectionSecond) {
  ViewPark park(GrpParkText());
  CPunct& point = park.Point(0);
  const auto names = [&] {
    std::wstring s;
    for (const auto& g : point.RootGroup.SubGroups) s += g->Name;
    return s;
  };
  // Top counts by the present order, so both pointers are taken before the raise; afterwards index
  // 0 is C.
  CGroupB* a = &Top(point, 0);
  CGroupB* c = &Top(point, 2);
  RaiseOnSelect(c, a);
  EXPECT_EQ(names(), L"CABD");
  // Hit first: the point where C and nothing else lies finds C; a group already first stays.
  RaiseOnSelect(c, nullptr);
  EXPECT_EQ(names(), L"CABD");
  // A previous selection first or second stays where it is.
  RaiseOnSelect(&Top(point, 3), &Top(point, 1));
  // Before this call the order is CABD, so index 3 is D and the previous selection A is second. D
  // and C change places and A stays put.
  EXPECT_EQ(names(), L"DABC");
}

TEST(GroupEdit, DropsOfLiftsHomesAndStreets) {
  ViewPark park(GrpParkText());
  CPunct& point = park.Point(0);
  CGroupB& b = Top(point, 1);
  // A lift already a member anywhere in the point's groups changes nothing.
  CLift& member = park.Lift(0, 0, 0, 0);
  // The lift belongs to A, yet the drop on B is refused: the whole point is searched, not just the
  // target group.
  EXPECT_EQ(DropLift(point, b, member, {20, 20}, kCell, 1), nullptr);
  EXPECT_TRUE(b.Members.empty());
  // A new one is clamped, snapped, saved in its element and found by GUID.
  CLift& free = park.Lift(0, 1, 0, 0);
  CLiftInGroup* added = DropLift(point, b, free, {-20, 30}, kCell, 8);
  ASSERT_NE(added, nullptr);
  // x = -20 is clamped to 4 and snapped to 0; y = 30 is nearer to 32 than to 24.
  EXPECT_EQ(added->Point, (GroupPoint{0, 32}));
  EXPECT_EQ(added->Lift, &free);
  EXPECT_TRUE(added->m_modified);
  EXPECT_EQ(point.RootGroup.SubGroups.FindMember(free.GUID), added);
  // A street's homes follow each other 8 px apart, each lift a cell further.
  ViewPark other(GrpParkText());
  CGroupB& d = Top(other.Point(0), 3);
  std::vector<CLift*> seen;
  // The callback gets the lifts in the order they are placed. All five land in D, lifts 1 to 3
  // included, though A lists them too.
  DropStreet(d, other.Street(0, 0), {10, 40}, kCell, [&](CLift& l) { seen.push_back(&l); });
  ASSERT_EQ(seen.size(), 5u);
  const auto at = [&](CLift* l) { return d.FindMemberByGuid(l->GUID)->Point; };
  EXPECT_EQ(at(seen[0]), (GroupPoint{10, 40}));
  EXPECT_EQ(at(seen[2]), (GroupPoint{10 + 64, 40}));
  // The first home takes 3 * 32 = 96, then comes the gap of 8, so the fourth lift starts at 114.
  EXPECT_EQ(at(seen[3]), (GroupPoint{10 + 96 + 8, 40}));
  EXPECT_EQ(at(seen[4]), (GroupPoint{10 + 96 + 8 + 32, 40}));
  // The gap counts between homes only, not after the last: 160 + 8 = 168.
  EXPECT_EQ(StreetWidth(other.Street(0, 0), kCell), 5 * 32 + 8);
  EXPECT_EQ(HomeWidth(other.Home(0, 0, 0), kCell), 3 * 32);
}

TEST(GroupEdit, AlignTakesTheLeftmostRowOrTheTopmostColumnAndUndoes) {
  ViewPark park(GrpParkText());
  CGroupB& a = Top(park.Point(0), 0);
  for (const auto& m : a.Members) m->Selected = true;
  // True lines the lifts up in a row at the y of the leftmost one, here 20 from the lift at x =
  // 10.
  AlignMarked(a, true);
  for (const auto& m : a.Members) EXPECT_EQ(m->Point.y, 20);
  // Moved is set just for a lift whose place changed: the third went from y = 100 to 20, the first
  // was there already.
  EXPECT_TRUE(a.Members[2]->Moved);
  EXPECT_FALSE(a.Members[0]->Moved);
  EXPECT_TRUE(UndoMoves(a));
  EXPECT_EQ(a.Members[2]->Point, (GroupPoint{60, 100}));
  // The first undo used up the moves, so a second finds nothing and returns false.
  EXPECT_FALSE(UndoMoves(a));
  AlignMarked(a, false);
  for (const auto& m : a.Members) EXPECT_EQ(m->Point.x, 10);
  // One marked lift aligns nothing.
  a.ClearSelection();
  a.Members[2]->Selected = true;
  const GroupPoint before = a.Members[2]->Point;
  AlignMarked(a, true);
  EXPECT_EQ(a.Members[2]->Point, before);
}

TEST(GroupEdit, HitTestOfTheSelectedGroup) {
  ViewPark park(GrpParkText());
  CPunct& point = park.Point(0);
  CGroupB* a = &Top(point, 0);  // 10,10 - 210,160, members at 20,30 and 60,30, 70,110
  struct Row {
    const char* name;
    int mode, x, y, want;
  } rows[] = {
      {"on a member", 3, 25, 35, kMember},
      {"right band outside", 3, 218, 80, kWidth},
      {"right band inside", 3, 201, 80, kWidth},
      {"bottom band", 1, 40, 165, kHeight},
      {"inside", 3, 40, 140, kMove},
      {"outside", 3, 300, 300, kNone},
      {"work mode", 2, 40, 140, kNone},
      {"a subgroup's point is a move", 3, 150, 60, kMove},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The points are on the map. The band reaches to both sides of the edge at 210: 218 is 8
    // outside and 201 is 9 inside, and both give kWidth.
    EXPECT_EQ(HitTestSelected(a, point.RootGroup.SubGroups, kCell, r.mode, r.x, r.y), r.want);
  }
  EXPECT_EQ(HitTestSelected(nullptr, point.RootGroup.SubGroups, kCell, 3, 40, 140), kNone);
  // A member whose lift is gone is neither hit nor found.
  a->Members[0]->Lift = nullptr;
  // The same point gave kMember in the table above. The member is still in the list; just its lift
  // pointer is null.
  EXPECT_EQ(MemberAt(point.RootGroup.SubGroups, kCell, 25, 35), nullptr);
}

TEST(GroupEdit, MenusByModeRightsAndGrid) {
  // Compares command numbers and their order, not the texts; a separator shows up as 0.
  const auto commands = [](const std::vector<MenuItem>& items) {
    std::vector<int> v;
    for (const MenuItem& i : items) v.push_back(i.command);
    return v;
  };
  EXPECT_EQ(commands(GridItems(1)), (std::vector<int>{kCmdGrid4, kCmdGrid8}));
  EXPECT_EQ(commands(GridItems(4)), (std::vector<int>{kCmdGrid1, kCmdGrid8}));
  EXPECT_EQ(commands(GridItems(8)), (std::vector<int>{kCmdGrid1, kCmdGrid4}));
  // A step other than 1, 4 or 8 gives no entries, rather than all three.
  EXPECT_TRUE(GridItems(3).empty());

  // In work mode the menu is this one toggle, and the last argument picks which way it goes.
  EXPECT_EQ(commands(GroupMenu(2, true, true, 1, false)), (std::vector<int>{kCmdForbidNew}));
  EXPECT_EQ(commands(GroupMenu(2, true, true, 1, true)), (std::vector<int>{kCmdAllowNew}));
  EXPECT_EQ(
      commands(GroupMenu(1, false, false, 4, false)),
      (std::vector<int>{kCmdGroupColour, kCmdEditGroup, kCmdPicture, kCmdDeleteGroup, kCmdGrid1, kCmdGrid8}));
  EXPECT_EQ(commands(GroupMenu(3, true, false, 1, false)),
            (std::vector<int>{kCmdGroupColour, kCmdEditGroup, kCmdPicture, kCmdNoPicture, kCmdNewSubgroup,
                              kCmdDeleteGroup, kCmdGrid4, kCmdGrid8}));
  EXPECT_EQ(commands(PanelMenu(1, false, 1)), (std::vector<int>{kCmdPanelColour, kCmdGrid4, kCmdGrid8}));
  EXPECT_EQ(commands(PanelMenu(1, true, 8)), (std::vector<int>{kCmdPanelColour, kCmdNewGroup, kCmdGrid1,
                                                               kCmdGrid4, kCmdAutoLine, kCmdAutoFree}));
  EXPECT_TRUE(PanelMenu(2, true, 1).empty());

  EXPECT_EQ(commands(MemberMenu(3, [](int) { return false; })),
            (std::vector<int>{kCmdExclude, kCmdSizeLift, kCmdCustomSost, kCmdDialOut}));
  EXPECT_EQ(commands(MemberMenu(1, [](int) { return false; })),
            (std::vector<int>{kCmdExclude, kCmdSizeLift, kCmdStatLift, kCmdGrafStat}));
  EXPECT_EQ(
      commands(MemberMenu(1, [](int code) { return code == 18 || code == 20; })),
      (std::vector<int>{kCmdExclude, kCmdSizeLift, kCmdRamzel, kCmdJurnik, kCmdStatLift, kCmdGrafStat}));
  // Code 1 alone brings the entries that 18 and 20 brought above and five more, so a lift need not
  // hold each code.
  EXPECT_EQ(commands(MemberMenu(1, [](int code) { return code == 1; })),
            (std::vector<int>{kCmdExclude, kCmdSizeLift, kCmdFlasmo, kCmdRamzel, kCmdServik, kCmdSonvel,
                              kCmdJurnik, kCmdStatLift, kCmdGrafStat, kCmdAudio}));

  // 132 and 133 only with more than two marked.
  EXPECT_EQ(commands(BandMenu(2)),
            (std::vector<int>{kCmdMoveMarked, 0, kCmdAlignRow, kCmdAlignColumn, 0, kCmdRemoveMarked}));
  // The spread entries come with a separator of their own, so the two zeros become three.
  EXPECT_EQ(commands(BandMenu(3)), (std::vector<int>{kCmdMoveMarked, 0, kCmdAlignRow, kCmdAlignColumn, 0,
                                                     kCmdSpreadX, kCmdSpreadY, 0, kCmdRemoveMarked}));
}

}  // namespace
