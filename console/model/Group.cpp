/*
 * Carries lift groups from one structure tree into another and keeps the tab strip height that
 * shifts them down. CopyTree appends whatever the source holds and recurses through AddSubgroup;
 * MergeTree updates what both trees share and turns to CopyTree for subgroups without an IdDB. A
 * group's element is made before its contents are copied, because members and subgroups hang their
 * own elements in it.
 */
#include "console/model/Group.h"

#include <algorithm>
#include <atomic>

#include "console/model/PunctB.h"

namespace {

constexpr std::int32_t kTabStripPixels = 18;
constexpr std::int32_t kBaseDpi = 96;
constexpr std::int32_t kTabStripGap = 2;

std::atomic<std::int32_t> g_tabStripHeight{kTabStripPixels};

// Number is left out because AddSubgroup sets it, and IdDB is not carried over either.
void CopyAttributes(CGroupB& to, const CGroupB& from) {
  to.Name = from.Name;
  to.NoNewError = from.NoNewError;
  to.Trasparent = from.Trasparent;
  to.NoBorder = from.NoBorder;
  to.Decor = from.Decor;
  to.Rect = from.Rect;
  to.Color = from.Color;
  to.FileMap = from.FileMap;
}

// A point's container makes its top-level groups through the point, so that they are working ones.
std::unique_ptr<CGroupB> NewSubgroup(CGroupB& group) {
  if (!group.m_parent && group.m_owner) return group.m_owner->CreateGroup();
  return group.CreateGroup();
}

// The fields are filled before XMLCreate, which writes them to the new element at once.
void AddMemberOf(CGroupB& group, const CLiftInGroup& source, CLiftB* lift) {
  auto member = group.CreateMember();
  member->GUID = source.GUID;
  member->Point = source.Point;
  member->Lift = lift;
  group.AddMember(std::move(member))->XMLCreate();
}

// A new subgroup appended with the source's attributes and the number given; its element made.
CGroupB& AddSubgroup(CGroupB& group, const CGroupB& source, std::int32_t number) {
  std::unique_ptr<CGroupB> sub = NewSubgroup(group);
  sub->Number = number;
  CopyAttributes(*sub, source);
  CGroupB& added = *sub;
  group.SubGroups.push_back(std::move(sub));
  added.XMLCreate();
  return added;
}

}  // namespace

std::int32_t CGroup::GetTopOffset() const {
  const CNodeB* root = GetRoot();
  const auto* tree = dynamic_cast<const CNodeTreeB*>(root);
  if (!tree || tree->m_children.size() == 1) return 0;
  return vexo::TabStripHeight() + kTabStripGap;
}

void CGroup::CopyTree(CGroupB& group, const CGroupB& source, bool renumber) {
  for (const auto& m : source.Members)
    if (CLiftB* lift = group.m_owner ? group.m_owner->FindLiftByGuid(m->GUID) : nullptr)
      AddMemberOf(group, *m, lift);
  for (const auto& s : source.SubGroups) {
    // Each copy is attached before the next number is taken, so in the point's own tree numbers
    // follow on: with 7 the highest, a subgroup gets 8 and its first child 9.
    const std::int32_t number =
        renumber && group.m_owner ? group.m_owner->RootGroup.SubGroups.MaxNumber() + 1 : s->Number;
    CopyTree(AddSubgroup(group, *s, number), *s, renumber);
  }
}

void CGroup::MergeTree(CGroupB& group, const CGroupB& source) {
  CopyAttributes(group, source);
  group.XMLSave();
  for (const auto& m : group.Members)
    if (const CLiftInGroup* twin = source.FindMemberByGuid(m->GUID)) {
      m->Point = twin->Point;
      m->XMLSave();
    }
  if (group.m_owner) {
    const CPunctB& point = *group.m_owner;
    // Each one lands in the group's member order (AddMember keeps it).
    for (const auto& m : source.Members) {
      // The whole point is searched, so a lift already grouped elsewhere stays there whatever the
      // source says.
      if (point.RootGroup.SubGroups.FindMember(m->GUID)) continue;
      if (CLiftB* lift = point.FindLiftByGuid(m->GUID)) AddMemberOf(group, *m, lift);
    }
  }
  for (const auto& sub : group.SubGroups) {
    const auto twin = std::find_if(source.SubGroups.begin(), source.SubGroups.end(),
                                   [&sub](const auto& s) { return s->IdDB == sub->IdDB; });
    if (twin != source.SubGroups.end()) MergeTree(*sub, **twin);
  }
  // Appending waits for the loop above to end, since growing SubGroups would invalidate its
  // iterators.
  for (const auto& s : source.SubGroups)
    if (s->IdDB == 0) CopyTree(AddSubgroup(group, *s, s->Number), *s, false);
}

namespace vexo {

void SetTabStripDpi(std::int32_t dpi) {
  // The division drops fractions: 120 dpi gives 22 pixels and 144 gives 27. The limits keep the
  // result between 18 and 54.
  g_tabStripHeight = kTabStripPixels * std::clamp(dpi, kBaseDpi, 3 * kBaseDpi) / kBaseDpi;
}

std::int32_t TabStripHeight() { return g_tabStripHeight; }

}  // namespace vexo
