/*
 * Hands one lift's key and address to the idle or downtime analysis and translates its end into
 * the worker's terms: true for done, false for aborted, an exception for failed output.
 */
#include "reports/app/ReportSteps.h"

#include "console/model/LiftB.h"
#include "reports/app/TavrinRules.h"

namespace vexo::tavrin {

bool IdleLiftStep::Lift(std::size_t, CLiftB& lift, const std::atomic<std::uint8_t>& abort) {
  switch (m_analysis.Lift({lift.IdDB, lift.GetAddress(), lift.m_excludedDays}, abort)) {
    case IdleEnd::Done:
      return true;
    case IdleEnd::Aborted:
      return false;
    case IdleEnd::OutputFailed:
      break;
  }
  // Only OutputFailed gets here, since the other ends return above.
  throw ReportFailure(ResText(kStrExcelFailed));
}

bool DownTimeStep::Lift(std::size_t, CLiftB& lift, const std::atomic<std::uint8_t>& abort) {
  switch (m_run.Lift({lift.IdDB, lift.GetAddress2()}, *m_records, abort)) {
    case DownEnd::Done:
      return true;
    case DownEnd::Aborted:
      return false;
    case DownEnd::OutputFailed:
      break;
  }
  throw ReportFailure(ResText(kStrExcelFailed));
}

}  // namespace vexo::tavrin
