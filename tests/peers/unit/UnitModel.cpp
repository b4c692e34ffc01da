#include "tests/peers/unit/UnitModel.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace vexo::peers {

namespace {

// The protocols: a request's kind and sub-code, and the answer's payload.
struct Protocol {
  std::uint32_t kind, subkind;
  std::function<std::vector<std::uint8_t>(UnitModel&)> payload;
};
const Protocol kProtocols[] = {
    {58, 0, [](UnitModel& u) { return IdentificationPayload(u); }},
    {60, 2, [](UnitModel& u) { return InputsPayload(u); }},
    {58, 15, [](UnitModel& u) { return NvramPayload(u); }},
    {58, 10, [](UnitModel& u) { return StatePayload(u); }},
    {58, 5, [](UnitModel& u) { return PositionPayload(u); }},
    {57, 1, [](UnitModel& u) { return FaultPayload(u); }},
};

std::vector<std::uint8_t> FromHex(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

}  // namespace

UnitModel::UnitModel(const UnitIdentity& id) : identity(id), inputs(RestingInputs()), nvram(FreshNvram(id)) {}

std::optional<CMesLU> UnitModel::Answer(const CMesLU& request) {
  if (knobs.silent) return std::nullopt;
  if (request.Kind() == 46) return PeriodicPoll(*this, request);
  for (const Protocol& p : kProtocols) {
    if (request.Kind() != p.kind || request.Subkind() != p.subkind) continue;
    this->request = &request;
    std::vector<std::uint8_t> payload = p.payload(*this);
    this->request = nullptr;
    if (knobs.marked) {
      if (payload.empty()) payload.push_back(0);
      payload.back() |= 0x20;
    }
    CMesLU answer;
    // From the unit's place to the console's slot: the request's two pairs swapped.
    if (!answer.Make(request.SrcLC(), request.SrcSlot(), request.DstLC(), request.DstSlot(), request.Addr(),
                     p.kind - 32, p.subkind, payload))
      return std::nullopt;
    return answer;
  }
  return std::nullopt;
}

bool UnitModel::Set(const std::string& knob, const std::string& value) {
  const int n = std::atoi(value.c_str());
  if (knob == "silent") {
    knobs.silent = n != 0;
  } else if (knob == "marked") {
    knobs.marked = n != 0;
  } else if (knob == "delay") {
    knobs.delayMs = std::max(n, 0);
  } else if (knob == "type") {
    identity.type = static_cast<std::uint8_t>(n);
  } else if (knob == "nvram-active") {
    nvram[17] = n != 0 ? 0x55 : 0;
  } else if (knob == "state-length") {
    stateLength = n;
  } else if (knob == "floor") {
    car.floor = std::clamp(n, 1, car.floors);
  } else if (knob == "floors") {
    car.floors = std::max(n, 1);
  } else if (knob == "door") {
    car.door = std::clamp(n, 1, 4);
  } else if (knob == "load") {
    car.load = std::clamp(n, 0, 3);
  } else if (knob == "mode") {
    car.mode = n & 15;
  } else if (knob == "link") {
    car.link = n != 0;
  } else if (knob == "faults") {
    const auto bytes = FromHex(value);
    faults.fill(0);
    for (std::size_t i = 0; i < bytes.size() && i < faults.size(); ++i) faults[i] = bytes[i];
  } else if (knob == "inputs-length") {
    knobs.inputsLength = n;
  } else if (knob == "inputs") {
    const auto bytes = FromHex(value);
    inputs.fill(0);
    for (std::size_t i = 0; i < bytes.size() && i < inputs.size(); ++i) inputs[i] = bytes[i] & 63;
  } else {
    return false;
  }
  return true;
}

}  // namespace vexo::peers
