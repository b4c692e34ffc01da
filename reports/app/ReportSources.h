#pragma once
// The idle and downtime reports' sources over the journal database: the lift's start state, its
// fault events on connection 1 and the follow-up questions on connection 2 while that cursor is
// open (one selection a lift at its first candidate end, the rest answered from its rows); the drive statistics' last record before the period and the period's records, both on
// connection 1. Built and used on the report's worker thread. A failure the data access reported
// on this thread while they ran throws ReportFailure with its own text.
#include <array>

#include "reports/app/DownTimeReport.h"
#include "reports/app/IdleReport.h"
#include "reports/data/IdleSelections.h"

namespace vexo::tavrin {

struct IdleExclusions {
  bool key = false, call = false, stop = false;
};

class DbIdleEvents : public IIdleEvents {
 public:
  DbIdleEvents(SDBConnect* first, SDBConnect* second, const std::array<bool, kIdleFaultBits>& faults,
               IdleExclusions exclusions);
  OleDate StartState(std::int32_t lift, const OleDate& periodStart) override;
  bool Open(std::int32_t lift, const OleDate& from, const OleDate& to) override;
  bool Next(IdleEvent& event) override;
  bool Pulse(std::uint64_t key, const OleDate& bound, std::int32_t lift, std::uint32_t fault) override;

 private:
  CIdleFrs m_frs;
  CIdleMsg m_msg;
  CIdlePulse m_pulse;
  CIdlePulseRows m_pulseRows;
  IdleFrsParams m_frsParams;
  std::vector<std::uint8_t> m_states;  // the chosen faults
  OleDate m_pulseBound;                // the latest bound of the open list's candidate ends
  bool m_pulseRowsDue = false;
  std::uint64_t m_errors = 0;
};

class DbDriveRecords : public IDriveRecords {
 public:
  explicit DbDriveRecords(SDBConnect* first);
  OleDate StartState(std::int32_t lift, const OleDate& periodStart) override;
  bool Open(std::int32_t lift, const OleDate& from, const OleDate& to) override;
  bool Next(DriveRecord& record) override;

 private:
  StatDrivFrs m_frs;
  StatDrivSelect m_select;
  std::uint64_t m_errors = 0;
};

}  // namespace vexo::tavrin
