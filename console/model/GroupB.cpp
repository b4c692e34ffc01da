/*
 * Loads, saves, measures and searches nested lift groups, keeping each in step with its XML
 * element. Loading runs downwards: XMLLoad reads the attributes, hands lift children to
 * LoadMember, which drops duplicates and unresolved lifts, and attaches a subgroup only when its
 * own load has ended. Geometry runs upwards: GetAbsRect climbs through ParentGroup to turn
 * relative rectangles into map ones, on which hit tests and marking rely. Removal takes an element
 * out of the document before destroying the object that refers to it.
 */
#include "console/model/GroupB.h"

#include <algorithm>
#include <array>

#include "common/link/errors/ErrorXML.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "console/model/XmlAttr.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

constexpr std::uint32_t kStrAlreadyGrouped = 42005;
constexpr std::uint32_t kStrNotInStructure = 42007;

// Map coordinates come from the file; wrap as the platform's rectangle arithmetic does instead of
// overflowing.
std::int32_t AddWrap(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

bool GuidLess(const std::unique_ptr<CLiftInGroup>& a, const std::unique_ptr<CLiftInGroup>& b) {
  return a->GUID < b->GUID;
}

// The text is dropped when the root is null or not a CRootB.
void Log(CNodeB* root, const std::wstring& text) {
  if (auto* r = dynamic_cast<CRootB*>(root)) r->Message(text, false);
}

}  // namespace

bool GroupRect::Intersects(const GroupRect& other) const {
  // Edges that only touch do not count: spans 0 to 10 and 10 to 20 give 10 < 10, which is false.
  return std::max(left, other.left) < std::min(right, other.right) &&
         std::max(top, other.top) < std::min(bottom, other.bottom);
}

// ---- member ----

CGroupB* CLiftInGroup::Group() const { return dynamic_cast<CGroupB*>(m_parent); }

void CLiftInGroup::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kTag);
  if (const auto text = e.GetAttribute(L"GUID")) GUID = TextToGuid(vexo::Trim(*text));
  std::array<std::int32_t, 2> p{};
  if (vexo::XmlReadInts(e, L"Point", p)) Point = {p[0], p[1]};
  IdDB = XmlGetInt(e, kTag, L"IdDB", 0);
}

void CLiftInGroup::XMLSave() {
  vexo::XmlAttrWriter e(vexo::RequireElement(m_element, kTag));
  const std::array<char, 32> guid = GuidToTextUtf8(GUID);
  vexo::XmlSetAlwaysUtf8(e, kTag, L"GUID", std::string_view(guid.data(), guid.size()));
  vexo::XmlSetInts(e, kTag, L"Point", std::array<std::int32_t, 2>{Point.x, Point.y});
  XmlSetInt(e, IdDB, kTag, L"IdDB");
}

// The group's own element must exist first, as the new one goes inside it. Fields have to be set
// before the call, because it ends by saving them.
void CLiftInGroup::XMLCreate() {
  const CGroupB* group = Group();
  if (!group) return;
  const auto* root = dynamic_cast<const CRootB*>(group->GetRoot());
  m_element = CreateElementIn(root ? root->m_document : vexo::XmlDocument(), group->m_element, kTag);
  XMLSave();
}

GroupPoint CLiftInGroup::GetPoint() const {
  const CGroupB* group = Group();
  if (!group) return Point;
  // The group's top offset is already in this rectangle, so it must not be added again for a
  // member. Point {5, 5} in a group at {110, 70} gives {115, 75}.
  const GroupRect abs = group->GetAbsRect();
  return {AddWrap(abs.left, Point.x), AddWrap(abs.top, Point.y)};
}

// ---- group ----

bool CGroupB::IsModified() const {
  // Changes are looked for below as well, since moving a member sets only that member's flag and
  // not its group's.
  for (const auto& m : Members)
    if (m->m_modified) return true;
  for (const auto& g : SubGroups)
    if (g->IsModified()) return true;
  return CNodeTreeB::IsModified();
}

void CGroupB::ClearModified() {
  for (const auto& m : Members) m->ClearModified();
  for (const auto& g : SubGroups) g->ClearModified();
  CNodeTreeB::ClearModified();
}

void CGroupB::XMLReleaseTree() {
  for (const auto& m : Members) m->XMLReleaseTree();
  for (const auto& g : SubGroups) g->XMLReleaseTree();
  CNodeTreeB::XMLReleaseTree();
}

CNodeB* CGroupB::GetRoot() const { return m_owner ? m_owner->GetRoot() : nullptr; }

CGroupB* CGroupB::ParentGroup() const {
  auto* parent = dynamic_cast<CGroupB*>(m_parent);
  // A parent without a parent of its own is the container, which has neither an element nor a
  // place on the map. Climbing stops short of it, so walks up the tree see real groups only.
  return parent && parent->m_parent ? parent : nullptr;
}

vexo::XmlNode CGroupB::ParentElement() const {
  if (const CGroupB* parent = ParentGroup()) return parent->m_element;
  return m_owner ? m_owner->m_element : vexo::XmlNode();
}

void CGroupB::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kTag);
  vexo::XmlReadKeep(e, kTag, L"Name", Name, true);
  vexo::XmlReadKeep(e, kTag, L"Number", Number);
  std::array<std::int32_t, 4> r{};
  if (vexo::XmlReadInts(e, L"Rect", r)) Rect = {r[0], r[1], r[2], r[3]};
  vexo::XmlReadColour(e, kTag, L"Color", Color);
  vexo::XmlReadKeep(e, kTag, L"NoNewError", NoNewError);
  vexo::XmlReadKeep(e, kTag, L"Trasparent", Trasparent);
  vexo::XmlReadKeep(e, kTag, L"NoBorder", NoBorder);
  // Any value but 0 becomes 1, the only non-zero value XMLSave writes for it.
  Decor = XmlGetInt(e, kTag, L"Decor", 0) != 0 ? 1 : 0;
  FileMap = XmlGetText(e, kTag, L"FileMap");

  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    if (child.NameIsNoCase(CLiftInGroup::kTag)) {
      LoadMember(child);
    } else if (child.NameIsNoCase(kTag)) {
      // A top-level group is at depth 1. The check refuses a child of a group at depth 64, so 64
      // levels load and the recursion here stays bounded.
      int depth = 1;
      for (const CGroupB* g = ParentGroup(); g != nullptr; g = g->ParentGroup()) ++depth;
      if (depth >= kMaxDepth)
        throw ErrorXML(vexo::Format(L"Группы вложены глубже %d уровней", kMaxDepth), vexo::xmlcode::kFail);
      auto group = CreateGroup();
      group->XMLLoad(child);
      // Attached only after a complete load: if the load throws, the half-read subgroup is
      // destroyed and never appears in the tree. Until then its members can be found only by
      // climbing from it, as FindLoadedMember does.
      SubGroups.push_back(std::move(group));
    }
  }
  SortMembers();
  IdDB = XmlGetInt(e, kTag, L"IdDB", 0);
}

CLiftInGroup* CGroupB::FindLoadedMember(const GuidBytes& guid) const {
  // Covers groups already attached to the container; the climb below covers this group, its
  // finished subgroups and the ancestors still loading.
  if (m_owner)
    if (CLiftInGroup* m = m_owner->RootGroup.SubGroups.FindMember(guid)) return m;
  // The groups above this one are not attached to the container until their load ends.
  for (const CGroupB* g = this; g; g = g->ParentGroup())
    if (CLiftInGroup* m = g->FindMemberDeep(guid)) return m;
  return nullptr;
}

void CGroupB::LoadMember(const vexo::XmlNode& node) {
  auto member = CreateMember();
  member->XMLLoad(node);
  // A dropped member's element stays in the document and is checked again at the next load.
  if (const CLiftInGroup* other = FindLoadedMember(member->GUID)) {
    const CGroupB* holder = other->Group();
    Log(GetRoot(), vexo::Format(StrFromRes(kStrAlreadyGrouped), GuidToText(member->GUID),
                                holder ? holder->Name : std::wstring()));
    return;
  }
  if (GetType() == kTypeGroup) {  // profile groups keep members of lifts they cannot see
    const ILiftByGuid* lifts = m_owner;
    // Without an owner there is nothing to look the lift up in, so the member is dropped as
    // unknown.
    member->Lift = lifts ? lifts->FindLiftByGuid(member->GUID) : nullptr;
    if (!member->Lift) {
      Log(GetRoot(), vexo::Format(StrFromRes(kStrNotInStructure), GuidToText(member->GUID), Name));
      return;
    }
  }
  // Kept in order as it loads, so that the duplicate check above can search this group too.
  Members.insert(std::upper_bound(Members.begin(), Members.end(), member, GuidLess), std::move(member));
}

void CGroupB::XMLSave() {
  vexo::XmlAttrWriter e(vexo::RequireElement(m_element, kTag));
  vexo::XmlSetAlways(e, kTag, L"Name", Name);
  vexo::XmlSetAlways(e, kTag, L"Number", Number);
  vexo::XmlSetInts(e, kTag, L"Rect",
                   std::array<std::int32_t, 4>{Rect.left, Rect.top, Rect.right, Rect.bottom});
  vexo::XmlSetColour(e, kTag, L"Color", Color);
  vexo::XmlSetAlways(e, kTag, L"NoNewError", NoNewError);
  vexo::XmlSetAlways(e, kTag, L"Trasparent", Trasparent);
  vexo::XmlSetAlways(e, kTag, L"NoBorder", NoBorder);
  XmlSetInt(e, Decor == 1 ? 1 : 0, kTag, L"Decor");
  XmlSetText(e, FileMap, kTag, L"FileMap");
  XmlSetInt(e, IdDB, kTag, L"IdDB");
}

void CGroupB::XMLCreate() {
  // The container has no parent, and returning here is what keeps it without an element.
  if (!m_parent) return;
  const auto* root = dynamic_cast<const CRootB*>(GetRoot());
  // A nested group needs its parent's element to exist already, so groups are created from the top
  // down.
  m_element = CreateElementIn(root ? root->m_document : vexo::XmlDocument(), ParentElement(), kTag);
  XMLSave();
}

GroupRect CGroupB::GetAbsRect() const {
  GroupRect r = Rect;
  for (const CGroupB* g = ParentGroup(); g; g = g->ParentGroup()) {
    r.left = AddWrap(r.left, g->Rect.left);
    // Both sides move by the parent's left edge, so the width stays the same: left 10 and right 60
    // in a parent at 100 become 110 and 160.
    r.right = AddWrap(r.right, g->Rect.left);
    r.top = AddWrap(r.top, g->Rect.top);
    r.bottom = AddWrap(r.bottom, g->Rect.top);
  }
  // Added once, after the climb. The loop uses the ancestors' plain Rect, not their absolute one,
  // so the offset does not pile up with depth.
  r.top = AddWrap(r.top, GetTopOffset());
  r.bottom = AddWrap(r.bottom, GetTopOffset());
  return r;
}

std::int32_t CGroupB::MarkMembersInRect(const GroupRect& rect) {
  // Without an owner the pictures are 0 by 0, which intersects nothing, so no member is marked and
  // the count is 0.
  const LiftGroupSize size = m_owner ? m_owner->SizeLiftGrp : LiftGroupSize{0, 0};
  std::int32_t count = 0;
  for (const auto& m : Members) {
    const GroupPoint p = m->GetPoint();
    if (GroupRect{p.x, p.y, AddWrap(p.x, size.cx), AddWrap(p.y, size.cy)}.Intersects(rect)) {
      m->Selected = true;
      // Members that were marked before and meet the rectangle count too, so this is not the
      // number of new marks.
      ++count;
    }
  }
  return count;
}

bool CGroupB::ClearSelection() {
  bool any = false;
  for (const auto& m : Members) {
    // The old mark has to be read before the next line clears it.
    any = any || m->Selected;
    m->Selected = false;
  }
  return any;
}

void CGroupB::SavePositions() {
  for (const auto& m : Members) {
    m->SavedPoint = m->Point;
    m->Moved = false;
  }
}

void CGroupB::SpreadSelected(bool alongX) {
  // Taken before the count is checked, so a call that spreads nothing still replaces the saved
  // points and clears the Moved flags.
  SavePositions();
  std::vector<CLiftInGroup*> marked;
  for (const auto& m : Members)
    if (m->Selected) marked.push_back(m.get());
  if (marked.size() < 3) return;
  // Gives a reference, so the same lambda serves for sorting, for measuring and for writing the
  // new coordinate.
  const auto coord = [alongX](CLiftInGroup* m) -> std::int32_t& { return alongX ? m->Point.x : m->Point.y; };
  // Pictures at the same coordinate keep their member order, which is by GUID, so the result is
  // repeatable.
  std::stable_sort(marked.begin(), marked.end(),
                   [&](CLiftInGroup* a, CLiftInGroup* b) { return coord(a) < coord(b); });
  // Worked in 64 bits, because the distance between two 32-bit coordinates may not fit in 32.
  const std::int64_t first = coord(marked.front());
  // The step is cut to a whole number and the last gap takes the remainder: four pictures from 0
  // to 100 have step 33 and land on 0, 33, 66 and 100.
  const std::int64_t step = (coord(marked.back()) - first) / static_cast<std::int64_t>(marked.size() - 1);
  // The first and last stay put and are neither marked modified nor saved.
  for (std::size_t i = 1; i + 1 < marked.size(); ++i) {
    CLiftInGroup* m = marked[i];
    coord(m) = static_cast<std::int32_t>(first + static_cast<std::int64_t>(i) * step);
    m->m_modified = true;
    m->Moved = true;
    m->XMLSave();
  }
}

CLiftInGroup* CGroupB::FindMemberByGuid(const GuidBytes& guid) const {
  // Relies on Members being in GUID order; after changing a member's GUID in place, call
  // SortMembers or lookups may miss it.
  const auto it = std::lower_bound(
      Members.begin(), Members.end(), guid,
      [](const std::unique_ptr<CLiftInGroup>& m, const GuidBytes& g) { return m->GUID < g; });
  return it != Members.end() && (*it)->GUID == guid ? it->get() : nullptr;
}

CLiftInGroup* CGroupB::FindMemberDeep(const GuidBytes& guid) const {
  if (CLiftInGroup* m = FindMemberByGuid(guid)) return m;
  return SubGroups.FindMember(guid);
}

CLiftInGroup* CGroupB::AddMember(std::unique_ptr<CLiftInGroup> member) {
  // The plain pointer stays good through the sort, which moves the owning pointers and not the
  // members themselves.
  CLiftInGroup* added = member.get();
  Members.push_back(std::move(member));
  SortMembers();
  return added;
}

void CGroupB::SortMembers() { std::stable_sort(Members.begin(), Members.end(), GuidLess); }

// ---- vector of groups ----

CLiftInGroup* CGroupVector::FindMember(const GuidBytes& guid) const {
  for (const auto& g : *this)
    if (CLiftInGroup* m = g->FindMemberDeep(guid)) return m;
  return nullptr;
}

template <typename Match>
void CGroupVector::RemoveMembersIf(const Match& match) {
  for (const auto& g : *this) {
    auto& members = g->Members;
    for (auto it = members.begin(); it != members.end();) {
      if (!match(**it)) {
        ++it;
        continue;
      }
      // Done before the erase, which destroys the member and its reference to the element. The
      // checks let a member or group without an element go without touching the document.
      if ((*it)->m_parent && g->m_element && (*it)->m_element) g->m_element.RemoveChild((*it)->m_element);
      // erase gives the following member, so the iterator must not be advanced as well.
      it = members.erase(it);
      g->m_modified = true;
    }
    g->SubGroups.RemoveMembersIf(match);
  }
}

void CGroupVector::RemoveLift(const CLiftB* lift) {
  if (!lift) return;  // members without a lift (profile groups) are not "this lift"
  RemoveMembersIf([lift](const CLiftInGroup& m) { return m.Lift == lift; });
}

void CGroupVector::RemoveLiftByGuid(const GuidBytes& guid) {
  RemoveMembersIf([&guid](const CLiftInGroup& m) { return m.GUID == guid; });
}

bool CGroupVector::RemoveGroup(const CGroupB* group) {
  for (auto it = begin(); it != end(); ++it) {
    CGroupB* g = it->get();
    if (g != group) {
      if (g->SubGroups.RemoveGroup(group)) return true;
      continue;
    }
    // Found while the group still exists, since the erase below destroys it along with its
    // subgroups.
    const vexo::XmlNode parent = g->ParentElement();
    if (parent && g->m_element) parent.RemoveChild(g->m_element);
    // The flag goes on the point because the group's own would vanish with it.
    if (g->m_owner) g->m_owner->m_modified = true;
    erase(it);
    // From here the caller's pointer to the group dangles and must not be used.
    return true;
  }
  return false;
}

CGroupB* CGroupVector::FindByNumber(std::int32_t number) const {
  for (const auto& g : *this)
    if (g->Number == number) return g.get();
  return nullptr;
}

std::int32_t CGroupVector::MaxNumber() const {
  // An empty vector gives 0, so the first number CopyTree hands out in an empty point is 1.
  std::int32_t best = 0;
  for (const auto& g : *this) best = std::max({best, g->Number, g->SubGroups.MaxNumber()});
  return best;
}

CGroupB* CGroupVector::HitGroup(GroupRect* rect, std::int32_t x, std::int32_t y) const {
  for (const auto& g : *this) {
    const GroupRect abs = g->GetAbsRect();
    // A subgroup is tried only where its parent holds the point, so any part of it outside the
    // parent cannot be hit.
    if (!abs.Contains(x, y)) continue;
    // Written before going deeper: each level that hits overwrites it, and a miss below leaves
    // this group's rectangle in place.
    if (rect) *rect = abs;
    CGroupB* deeper = g->SubGroups.HitGroup(rect, x, y);
    // The first group in document order that holds the point settles the search, and later
    // siblings overlapping it are not tried.
    return deeper ? deeper : g.get();
  }
  return nullptr;
}
