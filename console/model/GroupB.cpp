#include "console/model/GroupB.h"

bool CGroupB::IsModified() const {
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
