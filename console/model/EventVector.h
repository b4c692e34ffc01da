#pragma once
// The root's event records of the last event-log request, kept sorted by position number (no
// number twice), each bound to its lift through the root's lift index. GUI thread only.
#include <cstdint>
#include <vector>

#include "console/model/JourRecord.h"

class CLiftIndex;

class CEventVector : public std::vector<CJourRecord> {
 public:
  // A copy of the record in its place; nothing when its number is there already.
  void Insert(const CJourRecord& record, const CLiftIndex& index);
  // The stored record with the number given in `record`, copied into it (status decoded, lift
  // bound); false, the record unchanged, when there is none.
  bool Find(CJourRecord& record, const CLiftIndex& index) const;
};
