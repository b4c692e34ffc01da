/*
 * Keeps one unit model per lift and routes request packets and knob commands to it, with one mutex
 * over the map and the models.
 */
#include "tests/peers/unit/UnitPark.h"

#include <sstream>

#include "common/link/lu/PackLU.h"

namespace vexo::peers {

// The caller holds m_mutex. Map nodes do not move, so the reference stays valid when other lifts
// are added.
UnitModel& UnitPark::Unit(std::uint32_t lift) {
  auto it = m_units.find(lift);
  if (it == m_units.end())
    it = m_units.emplace(lift, UnitModel(m_identityOf ? m_identityOf(lift) : UnitIdentity{})).first;
  return it->second;
}

std::vector<UnitPark::Reply> UnitPark::Answer(std::uint32_t lift, std::span<const std::uint8_t> packet) {
  CPackLU in;
  in.FromBytes(packet);
  std::vector<Reply> replies;
  std::lock_guard lock(m_mutex);
  UnitModel& unit = Unit(lift);
  std::size_t at = in.ReadPos();
  CMesLU request;
  while (in.MesAt(at, request)) {
    const auto answer = unit.Answer(request);
    // A request the unit leaves unanswered yields no reply, but the messages after it are still
    // handled.
    if (!answer) continue;
    CPackLU out;
    out.Append(answer->Raw());
    replies.push_back({std::chrono::milliseconds(unit.knobs.delayMs), {out.Raw().begin(), out.Raw().end()}});
  }
  return replies;
}

bool UnitPark::Command(const std::string& line) {
  std::istringstream in(line);
  std::uint32_t lift = 0;
  std::string knob, value;
  if (!(in >> lift >> knob >> value)) return false;
  std::lock_guard lock(m_mutex);
  return Unit(lift).Set(knob, value);
}

}  // namespace vexo::peers
