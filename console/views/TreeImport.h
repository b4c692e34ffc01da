#pragma once
// The merge of the earlier console's structure file (and its key table) into the working one.
// Nothing of the working structure is deleted or renamed: points, streets and houses are matched
// by name, lifts by GUID (and inside a house both have, by name), definitions and keys by number,
// lift groups by number. Every node merged gets its element at once. GUI thread; an element that
// cannot be made raises ErrorXML and leaves what was merged before it.
class CKeyTabFile;
class CRootB;

namespace vexo::tree {

void MergeStructure(CRootB& target, const CRootB& source, const CKeyTabFile& keys);

}  // namespace vexo::tree
