#include "console/model/PunctB.h"

CPunctB::~CPunctB() {
  Closing = true;
  Lifts.clear();
  // The children (streets) go through the base, after the root group has gone with the members.
  RootGroup.SubGroups.clear();
  RootGroup.Members.clear();
}

bool CPunctB::IsModified() const { return RootGroup.IsModified() || CNodeTreeB::IsModified(); }

void CPunctB::ClearModified() {
  RootGroup.ClearModified();
  CNodeTreeB::ClearModified();
}

void CPunctB::XMLReleaseTree() {
  RootGroup.XMLReleaseTree();
  CNodeTreeB::XMLReleaseTree();
}
