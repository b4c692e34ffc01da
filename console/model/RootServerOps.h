#pragma once
// The root's operations on the dispatch server that the network descriptions call: the working
// root implements them over its server link, tests record them. GUI thread.
#include <cstdint>
#include <span>

namespace vexo {

class RootServerOps {
 public:
  virtual ~RootServerOps() = default;
  // A lift-unit packet for the unit (its IdDB), with the packet's tag byte.
  virtual bool SendMsg(std::int32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) = 0;
  // Switches the lift off smoothly.
  virtual bool GradOff(std::int32_t lift) = 0;
};

}  // namespace vexo
