/*
 * Answers lookups over the root's list of lifts: one halves the range by IdDB, the other compares
 * neighbouring GUIDs. Both cast entries to CLiftB unchecked, so nothing but lifts may be put in
 * the index.
 */
#include "console/model/LiftIndex.h"

#include "common/link/errors/ErrorXML.h"
#include "console/model/LiftB.h"
#include "console/model/RootB.h"

namespace {
constexpr std::uint32_t kStrSameGuids = 42014;
}

CLiftB* CLiftIndex::Find(std::int32_t idDB) const {
  if (idDB == 0 || empty()) return nullptr;
  std::ptrdiff_t low = 0, high = static_cast<std::ptrdiff_t>(size()) - 1;
  while (low <= high) {
    const std::ptrdiff_t middle = (low + high) / 2;
    CNodeB* node = (*this)[static_cast<std::size_t>(middle)];
    if (node->IdDB == idDB) return static_cast<CLiftB*>(node);
    if (node->IdDB < idDB)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}

void CLiftIndex::ReportDuplicateGuids() const {
  if (size() < 2 || !m_root) return;
  // Starts at 1 so that i - 1 is valid; three neighbours sharing one GUID give two messages.
  for (std::size_t i = 1; i < size(); ++i) {
    const auto* first = static_cast<const CLiftB*>((*this)[i - 1]);
    const auto* second = static_cast<const CLiftB*>((*this)[i]);
    if (first->GUID != second->GUID) continue;
    m_root->Message(StrFromRes(kStrSameGuids) + first->GetAddress4() + L" - " + second->GetAddress4() + L" " +
                        GuidToText(first->GUID),
                    false);
  }
}
