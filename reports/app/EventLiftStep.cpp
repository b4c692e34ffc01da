/*
 * Feeds one lift's events, from its start state to the range end, through the rules in the order
 * Begin, Row, End.
 */
#include "reports/app/EventLiftStep.h"

#include "console/model/LiftB.h"
#include "reports/data/QueryFrame.h"

namespace vexo::tavrin {

bool EventLiftStep::Lift(std::size_t, CLiftB& lift, const std::atomic<std::uint8_t>& abort) {
  const OleDate from = PeriodFrom(m_selections.StartState(lift.IdDB, m_periodStart), m_periodStart);
  IRowSource<Journal::EventA>& rows = m_selections.Period(lift.IdDB, from, m_rangeEnd);
  m_rules.Begin(lift, from);
  Journal::EventA row;
  while (rows.Next(row)) {
    m_rules.Row(row);
    // Checked after Row, so the row just fetched still counts; End runs on either way out.
    if (abort.load()) {
      m_rules.End(true);
      return false;
    }
  }
  m_rules.End(false);
  return true;
}

}  // namespace vexo::tavrin
