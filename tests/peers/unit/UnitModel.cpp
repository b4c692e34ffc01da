/*
 * Turns a request into at most one answer, and a knob's text into a change of the unit's state.
 * Answer tries the battery slot and the periodic poll first, then looks for the table row with the
 * request's kind and sub-code; that row's function makes the payload, and Answer wraps it into a
 * message of kind minus 32. The payload functions read and change the same UnitModel members that
 * Set writes, so a knob takes effect from the next request on.
 */
#include "tests/peers/unit/UnitModel.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace vexo::peers {

namespace {

// The protocols: a request's kind and sub-code, and the answer's payload.
struct Protocol {
  std::uint32_t kind, subkind;
  // An empty optional means the request is known but gets no answer.
  std::function<std::optional<std::vector<std::uint8_t>>(UnitModel&, const CMesLU&)> payload;
};
// The keypad's RMEM key: tag bits 11 in the low bits of the second value.
bool IsRmemKey(const CMesLU& r) { return r.Length() >= 12 && r.DataAt(0) == 0x2D && (r.DataAt(1) & 3) == 3; }
// The first row that matches ends the search, even when its payload is none, so a second row with
// the same pair would never be reached. Protocols that share a pair must be told apart inside one
// row, as 58/14 does.
const Protocol kProtocols[] = {
    {58, 0, [](UnitModel& u, const CMesLU&) { return IdentificationPayload(u); }},
    {60, 2, [](UnitModel& u, const CMesLU&) { return InputsPayload(u); }},
    {58, 15, [](UnitModel& u, const CMesLU&) { return NvramPayload(u); }},
    {58, 18, RebootPayload},
    {58, 17, [](UnitModel& u, const CMesLU& r) { return u.iap.Answer(r); }},
    {58, 10, [](UnitModel& u, const CMesLU&) { return StatePayload(u); }},
    {58, 5, [](UnitModel& u, const CMesLU&) { return PositionPayload(u); }},
    {57, 1, [](UnitModel& u, const CMesLU&) { return FaultPayload(u); }},
    {58, 14,
     [](UnitModel& u, const CMesLU& r) {
       // A request shorter than 12 holds no key to tell the transits apart, so it follows the one
       // opened last.
       const bool rmem = IsRmemKey(r) || (r.Length() < 12 && u.transit == UnitModel::Transit::Rmem);
       return rmem ? RmemPayload(u, r) : MecsPayload(u, r);
     }},
};

// Reads digits in pairs and reports no error: an odd last digit is dropped, so "1F2" gives just
// 0x1F, and a pair that is not hex gives 0.
std::vector<std::uint8_t> FromHex(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

}  // namespace

// Each group of three bytes is read as 24 bits, lowest first: FF 01 80 becomes 63, 7, 0, 32. Bytes
// past the end read as 0, so six bytes asked for as 10 values give eight values and two zeros.
std::vector<std::uint8_t> PackSixBits(std::span<const std::uint8_t> bytes, std::size_t values) {
  std::vector<std::uint8_t> c;
  const auto b = [&](std::size_t i) { return i < bytes.size() ? bytes[i] : std::uint8_t{0}; };
  for (std::size_t g = 0; c.size() < values; ++g) {
    const std::uint8_t b0 = b(3 * g), b1 = b(3 * g + 1), b2 = b(3 * g + 2);
    for (const int v : {b0 & 63, (b0 >> 6) | ((b1 & 15) << 2), (b1 >> 4) | ((b2 & 3) << 4), b2 >> 2})
      c.push_back(static_cast<std::uint8_t>(v));
  }
  // Groups add four values at a time, so 10 asked for has grown to 12 here and is trimmed.
  c.resize(values);
  return c;
}

// nvramTool is built from nvram, which works because the class declares nvram first; members are
// initialised in that order, not in the order of this list.
UnitModel::UnitModel(const UnitIdentity& id)
    : identity(id), inputs(RestingInputs()), nvram(FreshNvram(id)), nvramTool(FreshNvramUnit(nvram)) {}

std::optional<CMesLU> UnitModel::Answer(const CMesLU& request) {
  if (knobs.silent) return std::nullopt;
  // Must come before the kind 46 line, since the battery command is also of kind 46 and would be
  // taken for a periodic poll.
  if (auto slot = BatterySlotAnswer(*this, request)) return slot;
  if (request.Kind() == 46) return PeriodicPoll(*this, request);
  for (const Protocol& p : kProtocols) {
    if (request.Kind() != p.kind || request.Subkind() != p.subkind) continue;
    // Lets payload functions that are not passed the request still see it. It points at the
    // caller's object, so it is cleared straight after the call, before any return.
    this->request = &request;
    std::optional<std::vector<std::uint8_t>> answered = p.payload(*this, request);
    this->request = nullptr;
    if (!answered) return std::nullopt;
    std::vector<std::uint8_t> payload = std::move(*answered);
    if (knobs.marked) {
      // The mark is bit 5 of the last value, so an empty payload first needs a value to carry it.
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

// Text that is not a number counts as 0. The empty branches are knobs already handled by the
// helper in their condition. Order matters for "floor", which is clamped to the floors of that
// moment: with the default 9, "floor 12" gives 9 unless "floors 12" came first.
bool UnitModel::Set(const std::string& knob, const std::string& value) {
  const int n = std::atoi(value.c_str());
  if (knob == "silent") {
    knobs.silent = n != 0;
  } else if (knob == "marked") {
    knobs.marked = n != 0;
  } else if (knob == "delay") {
    // Only kept here; Answer itself does not wait.
    knobs.delayMs = std::max(n, 0);
  } else if (knob == "type") {
    identity.type = static_cast<std::uint8_t>(n);
  } else if (knob == "nvram-active") {
    nvram[17] = n != 0 ? 0x55 : 0;
  } else if (knob == "self-check") {
    identity.capabilities = static_cast<std::uint8_t>(n != 0 ? identity.capabilities | 0x04 : identity.capabilities & ~0x04);
  } else if (knob == "quality-test") {
    quality.supported = n != 0;
  } else if (knob == "channel") {
    quality.channel = std::clamp(n, 0, 100);
  } else if (SetNvramKnob(*this, knob, n) || SetBatteryKnob(*this, knob, n)) {
  } else if (knob == "state-length") {
    stateLength = n;
  } else if (knob == "floor") {
    // Put there, the car stands: its ride goes on from that floor after a round.
    car.floor = std::clamp(n, 1, car.floors);
    car.motion = 0;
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
    // Cleared first, so a short list leaves the remaining bytes zero; bytes beyond the array are
    // ignored.
    faults.fill(0);
    for (std::size_t i = 0; i < bytes.size() && i < faults.size(); ++i) faults[i] = bytes[i];
  } else if (knob == "mecs") {
    identity.mecs = n != 0;
  } else if (knob == "rmem") {
    identity.rmem = n != 0;
  } else if (knob == "iap") {
    identity.capabilities = static_cast<std::uint8_t>((identity.capabilities & ~0x10) | (n != 0 ? 0x10 : 0));
  } else if (iap.Set(knob, value)) {
  } else if (knob == "inputs-length") {
    knobs.inputsLength = n;
  } else if (knob == "inputs") {
    const auto bytes = FromHex(value);
    inputs.fill(0);
    // Inputs are six-bit payload values, so the upper two bits are dropped: FF becomes 63.
    for (std::size_t i = 0; i < bytes.size() && i < inputs.size(); ++i) inputs[i] = bytes[i] & 63;
  } else {
    return false;
  }
  return true;
}

}  // namespace vexo::peers
