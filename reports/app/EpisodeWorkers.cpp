/*
 * Builds the steps that turn one lift's journal rows into report records. Each factory binds its
 * parameters into a rule and pairs it with a start-state and a period selection. For a lift, the
 * start state fixes where reading begins, the period rows are then opened and wrapped in the abort
 * and row checks, and the rule pulls them and writes its records. The selections are reused from
 * lift to lift, so one lift must be finished before the next begins.
 */
#include "reports/app/EpisodeWorkers.h"

#include "console/model/LiftB.h"
#include "reports/data/EventSelect.h"
#include "reports/data/EventSelections.h"
#include "reports/data/QueryFrame.h"

namespace vexo::tavrin {

namespace {

// OleDate counts in days, so 9 / 24 = 0.375: a period ending at 23:59:59 is read up to 08:59:59
// the next morning.
constexpr double kPril1Reach = 0.375;  // CPril1 reads 9 hours past the period end

// The period's rows; none once the abort byte is set.
class AbortableRows : public IEventRows {
 public:
  AbortableRows(IEventRows& rows, const std::atomic<std::uint8_t>& abort) : m_rows(rows), m_abort(abort) {}
  // Tested before the fetch to spare a query step, and after it so that a row which arrived during
  // the abort is dropped. To the reader this looks like an ordinary end of rows.
  bool Next(Journal::EventA& row) override { return !m_abort.load() && m_rows.Next(row) && !m_abort.load(); }

 private:
  IEventRows& m_rows;
  const std::atomic<std::uint8_t>& m_abort;
};

// The period selections whose Select takes a further value.
class Pril1Period : public CPril1Msg {
 public:
  using CPril1Msg::CPril1Msg;
  // Hides the base's Select: JournalEventSelections calls Msg's Select with three arguments, so
  // the fourth has to wait in a member.
  bool Select(const OleDate& from, const OleDate& to, std::int32_t lift) {
    return CPril1Msg::Select(from, to, lift, option);
  }
  std::uint8_t option = 1;
};
class Pril4Period : public CPril4Msg {
 public:
  using CPril4Msg::CPril4Msg;
  bool Select(const OleDate& from, const OleDate& to, std::int32_t lift) {
    return CPril4Msg::Select(from, to, lift, state);
  }
  std::int32_t state = 0;
};

// setUp runs once, before the selections move into the step, so what it stores in the period query
// holds for every lift.
template <class Frs, class Msg>
std::unique_ptr<EpisodeLiftStep> Step(const EpisodeStepArgs& args, typename Frs::Params start, double reach,
                                      EpisodeLiftStep::Rule rule,
                                      const std::function<void(Msg&)>& setUp = nullptr) {
  auto selections = std::make_unique<JournalEventSelections<Frs, Msg>>(args.first, start);
  if (setUp) setUp(selections->PeriodQuery());
  return std::make_unique<EpisodeLiftStep>(std::move(selections), args.period, reach, args.log,
                                           std::move(rule));
}

// The step with the record layout it writes in, kept alive with it.
class OwningStep : public ILiftStep {
 public:
  // The step's rule keeps a reference to *m_out. Members are destroyed in reverse order, so m_step
  // goes before the output it refers to.
  OwningStep(std::unique_ptr<EpisodeOutput> out, std::unique_ptr<ILiftStep> step)
      : m_out(std::move(out)), m_step(std::move(step)) {}
  bool Lift(std::size_t index, CLiftB& lift, const std::atomic<std::uint8_t>& abort) override {
    return m_step->Lift(index, lift, abort);
  }

 private:
  std::unique_ptr<EpisodeOutput> m_out;
  std::unique_ptr<ILiftStep> m_step;
};

template <class Make>
std::unique_ptr<ILiftStep> Owning(ReportOutput& out, Make make) {
  // Made on the heap first, so the reference given to make stays good when ownership moves. make
  // runs at once and may capture locals by reference; the rule it builds outlives this call and
  // must copy them.
  auto records = std::make_unique<EpisodeOutput>(out);
  auto step = make(*records);
  return std::make_unique<OwningStep>(std::move(records), std::move(step));
}

}  // namespace

EpisodeLiftStep::EpisodeLiftStep(std::unique_ptr<IEventSelections> selections, const Period& period,
                                 double reachPastEnd, DetailLog log, Rule rule)
    : m_selections(std::move(selections)),
      m_period(period),
      m_rangeEnd(period.InclusiveEnd().Value() + reachPastEnd),
      m_log(std::move(log)),
      m_rule(std::move(rule)) {}

bool EpisodeLiftStep::Lift(std::size_t, CLiftB& lift, const std::atomic<std::uint8_t>& abort) {
  // Reading starts at the event that had already put the lift in its state, if there is one, so an
  // episode running into the period keeps its beginning.
  const OleDate from = PeriodFrom(m_selections->StartState(lift.IdDB, m_period.start), m_period.start);
  IEventRows& rows = m_selections->Period(lift.IdDB, from, m_rangeEnd);
  AbortableRows abortable(rows, abort);
  // The wrappers live on this stack and refer to the selections' rows, so a rule must not keep
  // them after it returns.
  CheckedRows checked(abortable, m_log);
  m_rule(checked, lift, abort);
  // The rule returns normally even when its rows were cut short; false is what marks the lift as
  // unfinished.
  return !abort.load();
}

std::unique_ptr<ILiftStep> Pril1Step(const EpisodeStepArgs& args, ReportOutput& out,
                                     const StateChoice& chosen, std::int32_t minimum, bool absence) {
  // The start-state and the period query must get the same option, or the range would start from
  // an event of another selection.
  const std::uint8_t option = absence ? 0 : 1;
  const ReportPeriod period = ReportPeriod::Of(args.period);
  CPril1Frs::Params start;
  start.option = option;
  return Owning(out, [&](EpisodeOutput& records) {
    return Step<CPril1Frs, Pril1Period>(
        args, start, kPril1Reach,
        [&records, period, chosen, minimum, absence](IEventRows& rows, CLiftB& lift, const auto&) {
          if (absence)
            Pril1AbsentLift(rows, lift, period, chosen, records);
          else
            Pril1Lift(rows, lift, period, chosen, minimum, records);
        },
        [option](Pril1Period& msg) { msg.option = option; });
  });
}

std::unique_ptr<ILiftStep> Pril2Step(const EpisodeStepArgs& args, ReportOutput& out,
                                     const StateChoice& chosen, std::int32_t count, Repetition kind) {
  const ReportPeriod period = ReportPeriod::Of(args.period);
  return Owning(out, [&](EpisodeOutput& records) {
    return Step<CPril2Frs, CPril2Msg>(
        args, {}, 0,
        [&records, period, chosen, count, kind](IEventRows& rows, CLiftB& lift, const auto& abort) {
          // This rule needs the abort byte itself: with two of three incidents read, a group would
          // miss a count of 3 and the cut would pass for a complete lift.
          Pril2Lift(rows, lift, period, chosen, count, kind, records, &abort);
        });
  });
}

std::unique_ptr<ILiftStep> Pril3Step(const EpisodeStepArgs& args, ReportOutput& out) {
  const ReportPeriod period = ReportPeriod::Of(args.period);
  return Owning(out, [&](EpisodeOutput& records) {
    return Step<CPril3Frs, CPril3Msg>(args, {}, 0,
                                      [&records, period](IEventRows& rows, CLiftB& lift, const auto&) {
                                        Pril3Lift(rows, lift, period, records);
                                      });
  });
}

std::unique_ptr<ILiftStep> Pril4Step(const EpisodeStepArgs& args, ReportOutput& out,
                                     std::int32_t packedState) {
  const ReportPeriod period = ReportPeriod::Of(args.period);
  CPril4Frs::Params start;
  // Both queries are narrowed to this state, so the rule isn't told it and takes it from the rows.
  start.state = packedState;
  return Owning(out, [&](EpisodeOutput& records) {
    return Step<CPril4Frs, Pril4Period>(
        args, start, 0,
        [&records, period](IEventRows& rows, CLiftB& lift, const auto&) {
          Pril4Lift(rows, lift, period, records);
        },
        [packedState](Pril4Period& msg) { msg.state = packedState; });
  });
}

std::unique_ptr<ILiftStep> Pril5Step(const EpisodeStepArgs& args, ReportOutput& out) {
  const ReportPeriod period = ReportPeriod::Of(args.period);
  return Owning(out, [&](EpisodeOutput& records) {
    return Step<CPril5Frs, CPril5Msg>(args, {}, 0,
                                      [&records, period](IEventRows& rows, CLiftB& lift, const auto&) {
                                        Pril5Lift(rows, lift, period, records);
                                      });
  });
}

std::unique_ptr<ILiftStep> Pril6Step(const EpisodeStepArgs& args, ReportOutput& out, std::int32_t key) {
  const ReportPeriod period = ReportPeriod::Of(args.period);
  CPril6Frs::Params start;
  start.key = key;
  // Counts run while the period rows are still being fetched on the first connection, hence the
  // second. Shared because std::function needs a copyable closure, which a unique_ptr would
  // prevent.
  auto faults = std::make_shared<CPril6Err>(args.second);
  return Owning(out, [&](EpisodeOutput& records) {
    return Step<CPril6Frs, CPril6Msg>(
        args, start, 0, [&records, period, key, faults](IEventRows& rows, CLiftB& lift, const auto&) {
          Pril6Lift(
              rows, lift, period, key,
              [&](const OleDate& from, const OleDate& to) {
                return faults->SelectValue(from, to, lift.IdDB);
              },
              records);
        });
  });
}

std::wstring KeyOwner(SDBConnect* first, std::int32_t key, std::int32_t team) {
  FindSrvKeyByNum q(first, team);
  return q.Find(key) ? q.Owner : std::wstring();
}

}  // namespace vexo::tavrin
