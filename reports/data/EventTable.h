#pragma once
// The Events table of either schema over its namespace's base: the packed state decoded after
// each fetch, bit 7 of Num written back as the flag 16, and the fault-bit condition.
#include <cstdint>

#include "reports/data/SDBColumn.h"

class SDBConnect;

namespace schema_detail {

class EventColumns {
 protected:
  SDBColumn* m_flagsColumn = nullptr;
  SDBColumn* m_sostColumn = nullptr;
};

}  // namespace schema_detail

template <class Row, class Root>
class EventTable : public Row, public Root, private schema_detail::EventColumns {
 public:
  explicit EventTable(SDBConnect* connection);
  void GetRow() override;
  void PutRow() override;
  // The condition that Sost holds a bit of the masks (EventStateMask); nothing when all are 0.
  void AddSostFilter(std::uint32_t a, std::uint32_t p, std::uint32_t b);
};
