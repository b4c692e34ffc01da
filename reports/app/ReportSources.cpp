#include "reports/app/ReportSources.h"

namespace vexo::tavrin {

DbIdleEvents::DbIdleEvents(SDBConnect* first, SDBConnect* second, const std::array<bool, kIdleFaultBits>& faults,
                           IdleExclusions exclusions)
    : m_frs(first), m_msg(first), m_pulse(second) {
  m_frsParams.states = faults;
  m_frsParams.excludeKey = exclusions.key;
  m_frsParams.excludeCall = exclusions.call;
  m_frsParams.excludeStop = exclusions.stop;
}

OleDate DbIdleEvents::StartState(std::int32_t lift, const OleDate& periodStart) {
  IdleFrsParams p = m_frsParams;
  p.start = periodStart;
  p.lift = lift;
  return m_frs.SelectMax(p);
}

bool DbIdleEvents::Open(std::int32_t lift, const OleDate& from, const OleDate& to) {
  if (m_msg.Select(from, to, lift)) return true;
  m_failed = true;
  return false;
}

bool DbIdleEvents::Next(IdleEvent& event) {
  if (!m_msg.Fetch()) return false;
  event.key = static_cast<std::uint64_t>(m_msg.CodEvent);
  event.time = m_msg.DataEvent;
  event.flags = m_msg.Flags;
  event.fault = m_msg.StateIndex;
  event.sign = m_msg.StateA;
  return true;
}

bool DbIdleEvents::Pulse(std::uint64_t key, const OleDate& bound, std::int32_t lift, std::uint32_t fault) {
  return m_pulse.SelectFirst(key, bound, lift, static_cast<std::uint8_t>(fault));
}

DbDriveRecords::DbDriveRecords(SDBConnect* first) : m_frs(first), m_select(first) {}

OleDate DbDriveRecords::StartState(std::int32_t lift, const OleDate& periodStart) {
  return m_frs.SelectMax({periodStart, lift});
}

bool DbDriveRecords::Open(std::int32_t lift, const OleDate& from, const OleDate& to) {
  if (m_select.Select(lift, from, to)) return true;
  m_failed = true;
  return false;
}

bool DbDriveRecords::Next(DriveRecord& record) {
  if (!m_select.Fetch()) return false;
  record.time = m_select.DataRec;
  record.numOnMain = m_select.NumOnMain;
  record.timOnMain = m_select.TimOnMain;
  return true;
}

}  // namespace vexo::tavrin
