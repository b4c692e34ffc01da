#include "console/model/EventVector.h"

#include <algorithm>

namespace {

bool NumberLess(const CJourRecord& r, std::uint32_t number) { return r.Number < number; }

}  // namespace

void CEventVector::Insert(const CJourRecord& record, const CLiftIndex& index) {
  const auto at = std::lower_bound(begin(), end(), record.Number, NumberLess);
  if (at != end() && at->Number == record.Number) return;
  // Inserting in place keeps the order a sort after appending would give, at a fraction of it.
  insert(at, CJourRecord())->AssignResolve(record, index);
}

bool CEventVector::Find(CJourRecord& record, const CLiftIndex& index) const {
  const auto at = std::lower_bound(begin(), end(), record.Number, NumberLess);
  if (at == end() || at->Number != record.Number) return false;
  record.AssignResolve(*at, index);
  return true;
}
