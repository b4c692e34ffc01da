#pragma once
// What Melvik takes from its links into the received-packet queue: from the V7 link only frames
// of kind 4 and subkind 1 whose count byte matches their length (a lift-unit packet of the
// unit), from the console's tool link only the unit data (46) of its own lift; a goodbye (27)
// ends the tool. Anything else reaches neither the queue nor the window. Link threads; the queue
// locks itself.
#include <cstdint>
#include <optional>

#include "common/link/disp/DispMsg.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "common/link/v7/PackV7.h"

namespace vexo::nvram {

// The packet a unit's frame carries; none for any other frame.
std::optional<CPackLU> PackFromV7(const CPackV7& frame);

enum class ToolLinkTake { Nothing, Queued, Goodbye };
// Lift 0 takes every lift's data; `cutLong` keeps the first 63 bytes of a longer one.
ToolLinkTake TakeToolLinkMessage(CDispMsg& mes, std::uint32_t lift, CLockedQueue<CPackLU>& queue,
                                 bool cutLong = false);

}  // namespace vexo::nvram
