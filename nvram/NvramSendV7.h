#pragma once
// The cloud and direct roads' way of sending one kind-58 message: built with the fixed address
// values 1, 2, 3, 4 and device 1, wrapped in a V7 frame from the tool's endpoint to the unit's and
// queued on the V7 sender (its Put, thread-safe, so the burst thread may send too).
#include <functional>

#include "common/link/v7/PackV7.h"
#include "nvram/NvramSeams.h"

namespace vexo::nvram {

class NvramSendV7 : public INvramSend {
 public:
  using Put = std::function<bool(const CPackV7&)>;
  NvramSendV7(Put put, const CEndpointV7& own, const CEndpointV7& unit)
      : m_put(std::move(put)), m_own(own), m_unit(unit) {}
  void Send(std::uint32_t subkind, std::span<const std::uint8_t> data) override;

 private:
  Put m_put;
  CEndpointV7 m_own, m_unit;
};

}  // namespace vexo::nvram
