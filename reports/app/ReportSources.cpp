/*
 * Feeds the idle and downtime analyses from the journal's selections, turning fetched columns into
 * plain event and record structs. For one lift the order is StartState, Open, then Next until it
 * returns false. StartState takes the thread's error count as the baseline that the later calls
 * compare with, so it has to come first. A fetch that returns false may mean the end or a failure;
 * the count check tells them apart and throws for the latter.
 */
#include "reports/app/ReportSources.h"

#include "reports/app/ReportFrame.h"
#include "reports/data/SDBApp.h"

namespace vexo::tavrin {
namespace {

// Throws when the data access reported a failure on this thread since `before`; else gives the
// present count.
std::uint64_t CheckErrors(std::uint64_t before) {
  const ThreadDbErrors& errors = DbErrorsOfThisThread();
  if (errors.count != before) throw ReportFailure(errors.last);
  return errors.count;
}

}  // namespace

DbIdleEvents::DbIdleEvents(SDBConnect* first, SDBConnect* second, const std::array<bool, kIdleFaultBits>& faults,
                           IdleExclusions exclusions)
    : m_frs(first), m_msg(first), m_pulse(second), m_pulseRows(second) {
  m_frsParams.states = faults;
  // The flags become a list of codes for the pulse rows: flags set at 2 and 5 give {2, 5}.
  for (std::size_t code = 0; code < faults.size(); ++code)
    if (faults[code]) m_states.push_back(static_cast<std::uint8_t>(code));
  m_frsParams.excludeKey = exclusions.key;
  m_frsParams.excludeCall = exclusions.call;
  m_frsParams.excludeStop = exclusions.stop;
}

OleDate DbIdleEvents::StartState(std::int32_t lift, const OleDate& periodStart) {
  // Works on a copy, so one call's lift and period do not stay in the shared parameters.
  IdleFrsParams p = m_frsParams;
  p.start = periodStart;
  p.lift = lift;
  m_errors = DbErrorsOfThisThread().count;
  const OleDate found = m_frs.SelectMax(p);
  m_errors = CheckErrors(m_errors);
  return found;
}

bool DbIdleEvents::Open(std::int32_t lift, const OleDate& from, const OleDate& to) {
  // The previous list's rows are dropped, but the new selection waits for the first Pulse, so a
  // list without a candidate end costs no query for them.
  m_pulseRows.Forget();
  m_pulseRowsDue = true;
  // The rows reach one minute past the list's end: with `to` at 23:59:59 they run to 00:00:59 of
  // the next day.
  m_pulseBound = OleDate(to.Value() + kMinute);
  const bool selected = m_msg.Select(from, to, lift);
  m_errors = CheckErrors(m_errors);
  return selected;
}

bool DbIdleEvents::Next(IdleEvent& event) {
  if (!m_msg.Fetch()) {
    m_errors = CheckErrors(m_errors);
    return false;
  }
  event.key = static_cast<std::uint64_t>(m_msg.CodEvent);
  event.time = m_msg.DataEvent;
  event.flags = m_msg.Flags;
  event.fault = m_msg.StateIndex;
  event.sign = m_msg.StateA;
  return true;
}

bool DbIdleEvents::Pulse(std::uint64_t key, const OleDate& bound, std::int32_t lift, std::uint32_t fault) {
  // The list's later candidates nearly always have greater keys; one whose key or bound falls
  // outside the rows is asked alone.
  if (m_pulseRowsDue) {
    // Cleared before the query, so a list runs it at most once even when the check below throws.
    m_pulseRowsDue = false;
    m_pulseRows.SelectAll(key, m_pulseBound, lift, m_states);
    m_errors = CheckErrors(m_errors);
  }
  // An empty answer means the rows cannot decide, not that there is no pulse; only then is the
  // single question asked.
  if (const auto answer = m_pulseRows.Answer(key, bound, lift, static_cast<std::uint8_t>(fault))) return *answer;
  const bool found = m_pulse.SelectFirst(key, bound, lift, static_cast<std::uint8_t>(fault));
  m_errors = CheckErrors(m_errors);
  return found;
}

DbDriveRecords::DbDriveRecords(SDBConnect* first) : m_frs(first), m_select(first) {}

OleDate DbDriveRecords::StartState(std::int32_t lift, const OleDate& periodStart) {
  m_errors = DbErrorsOfThisThread().count;
  const OleDate found = m_frs.SelectMax({periodStart, lift});
  m_errors = CheckErrors(m_errors);
  return found;
}

bool DbDriveRecords::Open(std::int32_t lift, const OleDate& from, const OleDate& to) {
  const bool selected = m_select.Select(lift, from, to);
  m_errors = CheckErrors(m_errors);
  return selected;
}

bool DbDriveRecords::Next(DriveRecord& record) {
  if (!m_select.Fetch()) {
    m_errors = CheckErrors(m_errors);
    return false;
  }
  record.time = m_select.DataRec;
  record.numOnMain = m_select.NumOnMain;
  record.timOnMain = m_select.TimOnMain;
  return true;
}

}  // namespace vexo::tavrin
