/*
 * Serves the tool dialogs from the structure root: an unknown lift yields no subnet instead of an
 * error, and subscription changes go straight to the root.
 */
#include "console/lifttools/tooldlg/RootToolConsole.h"

#include "console/model/LiftB.h"
#include "console/model/Root.h"

namespace vexo::tooldlg {

std::optional<std::int32_t> RootToolConsole::LiftSubnet(std::uint32_t lift) {
  const CLiftB* found = m_root.LiftIndex.Find(static_cast<std::int32_t>(lift));
  if (!found) return std::nullopt;
  return found->SubNet;
}

void RootToolConsole::SubscripMsg(std::uint32_t lift, bool on) {
  m_root.SubscripMsg(static_cast<std::int32_t>(lift), on);
}

}  // namespace vexo::tooldlg
