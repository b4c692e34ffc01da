#pragma once
// The root's index of every lift of the structure, for the lookups by IdDB (journal records,
// events, status files). Not owning: the homes own the lifts. Lifts are appended while the
// structure loads and sorted by the root's rebuild; a lift takes itself out when it is destroyed.
#include <cstdint>

#include "console/model/NodeB.h"

class CLiftB;
class CRootB;

class CLiftIndex : public CNodeVector {
 public:
  explicit CLiftIndex(CRootB* root) : m_root(root) {}

  // Binary search of the sorted index; null for IdDB 0, for an empty index and when no lift has it.
  CLiftB* Find(std::int32_t idDB) const;
  // Logs every pair of neighbours (in IdDB order) that share a GUID, through the root's Message.
  void ReportDuplicateGuids() const;

 private:
  CRootB* m_root;  // not owning
};
