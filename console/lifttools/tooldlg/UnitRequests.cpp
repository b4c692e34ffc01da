/*
 * Turns a list of requests into messages addressed from the console's root slot to one unit and
 * sends them through the lift's slot. The route is checked first, then the messages are built, and
 * queueing starts last.
 */
#include "console/lifttools/tooldlg/UnitRequests.h"

#include <vector>

#include "common/link/lu/MesLU.h"
#include "common/link/netdoc/Disp.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/Lift.h"

namespace vexo::tooldlg {

bool SendToUnit(CLift& lift, std::uint8_t header, std::span<const UnitRequest> requests) {
  CSlot* slot = lift.CDev::Slot;
  if (slot == nullptr || slot->UM == nullptr || slot->UM->Pult == nullptr) return false;
  const CPult& pult = *slot->UM->Pult;
  // The unit's address as the network description entered the lift, which a unit reached by
  // number has only there.
  const auto addr = static_cast<std::uint32_t>(lift.m_net.addr);
  // Built completely before anything is queued: if the third of three requests does not fit, the
  // first two are not sent either.
  std::vector<CMesLU> messages(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i)
    if (!messages[i].Make(static_cast<std::uint32_t>(slot->UM->Number),
                          static_cast<std::uint32_t>(slot->Number), static_cast<std::uint32_t>(pult.RootUM),
                          static_cast<std::uint32_t>(pult.RootSlot), addr, requests[i].kind,
                          requests[i].subkind, requests[i].payload, requests[i].trailer))
      return false;
  CSlot::PackGroup group(*slot);
  for (const CMesLU& mes : messages) slot->AddPack(header, mes);
  slot->Flush();
  return true;
}

}  // namespace vexo::tooldlg
