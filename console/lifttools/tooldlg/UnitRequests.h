#pragma once
// A tool dialog's requests to its lift's unit: lift-unit messages from the console's root slot to
// the unit's line controller, slot and address, queued on the lift's slot with a packet header
// value and sent by the flush. GUI thread or a tool's worker; the slot locks its own packet.
#include <cstdint>
#include <span>

class CLift;

namespace vexo::tooldlg {

struct UnitRequest {
  std::uint32_t kind = 0;
  std::uint32_t subkind = 0;
  std::span<const std::uint8_t> payload = {};
  int trailer = -1;  // a byte 0 to 255 behind the payload, or none
};

// Queues the requests as one group on the lift's slot and flushes it, so that they leave in one
// packet. False, nothing sent, when the lift has no slot (or a route that ends nowhere) or a
// request does not fit a message.
bool SendToUnit(CLift& lift, std::uint8_t header, std::span<const UnitRequest> requests);

}  // namespace vexo::tooldlg
