#pragma once
// The lift units behind a simulated dispatch server, one model per lift, made the first time the
// lift is asked for with the identity the server's park gives it. The server hands it the bytes
// of a tool's request (a lift-unit packet without its check byte, as the console's SendMsg
// carries it) and sends what comes back to the consoles that subscribed the lift. Any thread.
//
// Knobs by option (--unit "<lift> <knob> <value>") or by a command line on stdin of the same
// form behind "unit": silent, marked, delay, type, inputs, inputs-length (see UnitModel::Set).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

class UnitPark {
 public:
  // The identity of a lift's unit when its model is made; none given: the model's defaults.
  using IdentityOf = std::function<UnitIdentity(std::uint32_t lift)>;
  explicit UnitPark(IdentityOf identityOf = nullptr) : m_identityOf(std::move(identityOf)) {}

  struct Reply {
    std::chrono::milliseconds delay{0};
    std::vector<std::uint8_t> bytes;  // a lift-unit packet without its check byte
  };
  // The answers to each request message of the packet, one packet each.
  std::vector<Reply> Answer(std::uint32_t lift, std::span<const std::uint8_t> packet);
  // "<lift> <knob> <value>"; false when it names no knob.
  bool Command(const std::string& line);

 private:
  UnitModel& Unit(std::uint32_t lift);  // under m_mutex

  IdentityOf m_identityOf;
  std::mutex m_mutex;
  std::map<std::uint32_t, UnitModel> m_units;
};

}  // namespace vexo::peers
