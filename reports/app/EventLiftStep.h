#pragma once
// The lift step of the reports over the journal's events: the date of the lift's state at the
// period start, then its events from there to the range end, each handed to the report's rules,
// which write the records. The selections sit behind IEventSelections, so that the rules run
// against rows in memory as well as against the journal (JournalEventSelections). Worker thread.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/time/OleDate.h"
#include "reports/app/ReportFrame.h"
#include "reports/data/JournalTables.h"
#include "reports/data/SDBApp.h"

class SDBConnect;

namespace vexo::tavrin {

// One report's selections for one lift at a time. A database failure throws ReportFailure.
class IEventSelections {
 public:
  virtual ~IEventSelections() = default;
  // The date of the lift's latest event before the period start that put it in the reported
  // state; the null date when none came.
  virtual OleDate StartState(std::int32_t lift, const OleDate& periodStart) = 0;
  // The lift's events from `from` to `to`, ordered by date; valid until the next call.
  virtual IRowSource<Journal::EventA>& Period(std::int32_t lift, const OleDate& from, const OleDate& to) = 0;
};

// What a report makes of one lift's events.
class IEventRules {
 public:
  virtual ~IEventRules() = default;
  // `rangeStart`: the start state's date, or the period start.
  virtual void Begin(CLiftB& lift, const OleDate& rangeStart) = 0;
  virtual void Row(const Journal::EventA& row) = 0;
  // After the last row, also after an abort (aborted then).
  virtual void End(bool aborted) = 0;
};

class EventLiftStep : public ILiftStep {
 public:
  // rangeEnd: the bound of the period selection (the period's inclusive end, or past it).
  EventLiftStep(IEventSelections& selections, IEventRules& rules, const OleDate& periodStart,
                const OleDate& rangeEnd)
      : m_selections(selections), m_rules(rules), m_periodStart(periodStart), m_rangeEnd(rangeEnd) {}
  bool Lift(std::size_t index, CLiftB& lift, const std::atomic<std::uint8_t>& abort) override;

 private:
  IEventSelections& m_selections;
  IEventRules& m_rules;
  OleDate m_periodStart, m_rangeEnd;
};

// The journal's own selections of a report: a start-state class (CPril1Frs and its like, which
// select the maximum date) and a period class (CPril2Msg and its like), both on the connection,
// built and used on the worker. A failure the data access reported on this thread while they ran
// throws ReportFailure with the failure's own text, also when it ended the rows early.
template <class Frs, class Msg>
class JournalEventSelections : public IEventSelections, private IRowSource<Journal::EventA> {
 public:
  using StartParams = typename Frs::Params;
  explicit JournalEventSelections(SDBConnect* connection, StartParams start = {})
      : m_frs(connection), m_msg(connection), m_start(start) {}

  OleDate StartState(std::int32_t lift, const OleDate& periodStart) override {
    StartParams p = m_start;
    p.start = periodStart;
    p.lift = lift;
    const std::uint64_t before = DbErrorsOfThisThread().count;
    const OleDate found = m_frs.SelectMax(p);
    ThrowOnNew(before);
    return found;
  }
  IRowSource<Journal::EventA>& Period(std::int32_t lift, const OleDate& from, const OleDate& to) override {
    m_errorsBefore = DbErrorsOfThisThread().count;
    if (!m_msg.Select(from, to, lift)) {
      ThrowOnNew(m_errorsBefore);
      throw ReportFailure(L"");
    }
    return *this;
  }
  // The period selection, for a member whose selection takes a further parameter.
  Msg& PeriodQuery() { return m_msg; }

 private:
  bool Next(Journal::EventA& row) override {
    if (!m_msg.Fetch()) {
      ThrowOnNew(m_errorsBefore);
      return false;
    }
    row = static_cast<const Journal::EventA&>(m_msg);
    return true;
  }
  static void ThrowOnNew(std::uint64_t before) {
    if (DbErrorsOfThisThread().count != before) throw ReportFailure(DbErrorsOfThisThread().last);
  }

  Frs m_frs;
  Msg m_msg;
  StartParams m_start;
  std::uint64_t m_errorsBefore = 0;
};

}  // namespace vexo::tavrin
