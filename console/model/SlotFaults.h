#pragma once
// The faults of a line controller's slot that its intercom-only device reports, as the console
// shows them: one text per set fault bit, each with the slot's three numbers.
#include <cstdint>
#include <string>
#include <string_view>

class CSlot;

namespace vexo {

// The numbers of a line controller's slot: its console's subnet, its controller's, its own.
struct SlotNumbers {
  std::int32_t subNet = 0, um = 0, slot = 0;
};
SlotNumbers NumbersOf(const CSlot& slot);

// The texts of the slot's set fault bits in bit order, joined by the separator; empty when none
// is set.
std::wstring SlotFaultText(const CSlot& slot, std::wstring_view separator);

}  // namespace vexo
