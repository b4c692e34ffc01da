#pragma once
// What a row of the window of unviewed faults shows for a lift: its state picture and its address
// text; an intercom-only device (address 32, not addressed by number) names what fails in its
// slot instead. Qt-free; GUI thread only.
#include <cstdint>
#include <string>

class CLift;

namespace vexo {

// The lift's state picture (an icon resource number).
std::int32_t NewErrRowIcon(const CLift& lift);
std::wstring NewErrRowText(const CLift& lift);
// The failing parts of an intercom-only device's slot, "; " between them; empty when none fails
// or the device has no slot.
std::wstring NewErrSlotText(const CLift& lift);

}  // namespace vexo
