/*
 * Passes the server link's calls on to the root, the connection list and the services that m_parts
 * points to.
 */
#include "console/shell/app/ProgramLink.h"

#include "console/model/ListDisp.h"
#include "console/model/Root.h"
#include "console/shell/AppServices.h"

void ProgramLink::SetRights(const std::array<std::uint32_t, CDispMsg::kMaxRights>& rights) {
  m_parts.root->m_serverState.SetRights(rights);
}

void ProgramLink::PostToConnectDialog(std::uint32_t message) {
  // The pointer is loaded once, so the test and the post use the same value even if another thread
  // clears it in between.
  if (vexo::IMessageSink* dialog = m_parts.connectDialog->load()) dialog->Post(message, 0, 0);
}

bool ProgramLink::SubscripMsg(std::uint32_t unit, std::uint32_t on) {
  try {
    // Any nonzero value of on counts as switching the subscription on.
    return m_parts.root->SubscripMsg(static_cast<std::int32_t>(unit), on != 0);
  } catch (const ErrorXML&) {
    // The root has logged it; the link only learns that the subscription did not go.
    return false;
  }
}

bool ProgramLink::RestoreDefer() const { return m_parts.connections->RestoreDefer; }

bool ProgramLink::LiftPassesFilter(const CLift& lift) const {
  return m_parts.services->LiftPassesFilter(lift);
}
