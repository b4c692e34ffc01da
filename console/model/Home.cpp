/*
 * Gives a house's display names and the combined or first non-zero Access of its lifts. The
 * queries walk the children anew on each call and store nothing. They cast children to CLiftB
 * unchecked, so a house may hold only lifts.
 */
#include "console/model/Home.h"

#include "common/link/errors/ErrorXML.h"
#include "console/model/PunctB.h"

namespace {

constexpr std::uint32_t kStrHome = 33459;
constexpr std::uint32_t kStrHomePrefix = 33462;

std::wstring NameOf(const CNodeB* node) { return node ? node->Name.Wide() : std::wstring(); }

}  // namespace

std::int32_t AccessAndOfLifts(const CNodeTreeB& home) {
  // All ones is the neutral start of an AND: lifts with 6 and 3 give 2.
  std::int32_t bits = -1;
  for (const CNodeB* c : home.m_children) bits &= static_cast<const CLiftB*>(c)->Access;
  return bits;
}

std::wstring CHome::GetTypeName() const { return StrFromRes(kStrHome); }

std::wstring CHome::GetPrefix() const { return StrFromRes(kStrHomePrefix); }

std::wstring CHome::GetFullName() const {
  const CNodeB* street = m_parent;
  const CNodeB* point = street ? street->m_parent : nullptr;
  // A missing street or point leaves its part empty but keeps the comma, as in ",,12".
  return NameOf(point) + L"," + NameOf(street) + L"," + Name;
}

std::int32_t CHome::GetStateBitsAnd() const { return AccessAndOfLifts(*this); }

std::int32_t CHome::GetStateBitsOr() const {
  std::int32_t bits = 0;
  for (const CNodeB* c : m_children) bits |= static_cast<const CLiftB*>(c)->Access;
  return bits;
}

std::int32_t CHome::GetFirstStateBits() const {
  for (const CNodeB* c : m_children)
    if (const std::int32_t a = static_cast<const CLiftB*>(c)->Access) return a;
  const auto* street = dynamic_cast<const CNodeTreeB*>(m_parent);
  if (!street) return 0;
  // This house is walked again here; its lifts are all zero by now, so that changes nothing.
  for (const CNodeB* h : street->m_children)
    for (const CNodeB* c : static_cast<const CNodeTreeB*>(h)->m_children)
      if (const std::int32_t a = static_cast<const CLiftB*>(c)->Access) return a;
  return 0;
}

bool CHome::InAnyGroup(const CPunctB* point) const {
  if (!point) return false;
  for (const CNodeB* c : m_children)
    if (point->RootGroup.SubGroups.FindMember(static_cast<const CLiftB*>(c)->GUID)) return true;
  return false;
}
