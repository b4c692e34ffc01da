#include "reports/app/EpisodeWorkers.h"

#include "console/model/LiftB.h"
#include "reports/data/EventSelect.h"
#include "reports/data/EventSelections.h"

namespace vexo::tavrin {

namespace {

constexpr double kPril1Reach = 0.375;  // CPril1 reads 9 hours past the period end

// A period selection's rows; none once the break flag is set.
template <class Q>
class SelectionRows : public IEventRows {
 public:
  SelectionRows(Q& q, const std::atomic<bool>* stop) : m_q(q), m_stop(stop) {}
  bool Next(Journal::EventA& row) override {
    if (Stopped() || !m_q.Fetch() || Stopped()) return false;
    row = static_cast<const Journal::EventA&>(m_q);
    return true;
  }
  bool Stopped() const { return m_stop && m_stop->load(); }

 private:
  Q& m_q;
  const std::atomic<bool>* m_stop;
};

// For each lift: progress, the break flag, the start state, then the period from it to the
// range end through `rule`. select(msg, from, lift) opens the period selection.
template <class Frs, class Msg, class Select, class Rule>
void EachLift(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, typename Frs::Params start,
              int firstIndex, Select select, Rule rule) {
  Frs frs(run.first);
  Msg msg(run.first);
  auto stopped = [&] { return run.stop && run.stop->load(); };
  for (std::size_t m = 0; m < lifts.size(); ++m) {
    if (run.progress) run.progress(static_cast<std::int32_t>(m) + firstIndex);
    if (stopped()) break;
    CLiftB& lift = *lifts[m];
    start.start = run.period.start;
    start.lift = lift.IdDB;
    const OleDate from = PeriodFrom(frs.SelectMax(start), run.period.start);
    if (select(msg, from, lift.IdDB)) {
      SelectionRows<Msg> rows(msg, run.stop);
      CheckedRows checked(rows, run.log);
      rule(checked, lift);
    }
    msg.CancelSel();
    if (stopped()) break;
  }
}

}  // namespace

void RunPril1(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, const StateChoice& chosen,
              std::int32_t minimum, bool absence, EpisodeOutput& out) {
  const std::uint8_t option = absence ? 0 : 1;
  CPril1Frs::Params start;
  start.option = option;
  const OleDate rangeEnd(run.period.end.Value() + kPril1Reach);
  EachLift<CPril1Frs, CPril1Msg>(
      run, lifts, start, 0,
      [&](CPril1Msg& msg, const OleDate& from, std::int32_t lift) {
        return msg.Select(from, rangeEnd, lift, option);
      },
      [&](IEventRows& rows, CLiftB& lift) {
        if (absence)
          Pril1AbsentLift(rows, lift, run.period, chosen, out);
        else
          Pril1Lift(rows, lift, run.period, chosen, minimum, out);
      });
}

void RunPril2(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, const StateChoice& chosen,
              std::int32_t count, Repetition kind, EpisodeOutput& out) {
  EachLift<CPril2Frs, CPril2Msg>(
      run, lifts, {}, 0,
      [&](CPril2Msg& msg, const OleDate& from, std::int32_t lift) {
        return msg.Select(from, run.period.end, lift);
      },
      [&](IEventRows& rows, CLiftB& lift) {
        Pril2Lift(rows, lift, run.period, chosen, count, kind, out, run.stop);
      });
}

void RunPril3(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, EpisodeOutput& out) {
  EachLift<CPril3Frs, CPril3Msg>(
      run, lifts, {}, 0,
      [&](CPril3Msg& msg, const OleDate& from, std::int32_t lift) {
        return msg.Select(from, run.period.end, lift);
      },
      [&](IEventRows& rows, CLiftB& lift) { Pril3Lift(rows, lift, run.period, out); });
}

void RunPril4(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, std::int32_t packedState,
              EpisodeOutput& out) {
  CPril4Frs::Params start;
  start.state = packedState;
  EachLift<CPril4Frs, CPril4Msg>(
      run, lifts, start, 0,
      [&](CPril4Msg& msg, const OleDate& from, std::int32_t lift) {
        return msg.Select(from, run.period.end, lift, packedState);
      },
      [&](IEventRows& rows, CLiftB& lift) { Pril4Lift(rows, lift, run.period, out); });
}

void RunPril5(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, EpisodeOutput& out) {
  EachLift<CPril5Frs, CPril5Msg>(
      run, lifts, {}, 0,
      [&](CPril5Msg& msg, const OleDate& from, std::int32_t lift) {
        return msg.Select(from, run.period.end, lift);
      },
      [&](IEventRows& rows, CLiftB& lift) { Pril5Lift(rows, lift, run.period, out); });
}

void RunPril6(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, std::int32_t key,
              EpisodeOutput& out) {
  CPril6Err faults(run.second);
  CPril6Frs::Params start;
  start.key = key;
  EachLift<CPril6Frs, CPril6Msg>(
      run, lifts, start, 1,
      [&](CPril6Msg& msg, const OleDate& from, std::int32_t lift) {
        return msg.Select(from, run.period.end, lift);
      },
      [&](IEventRows& rows, CLiftB& lift) {
        Pril6Lift(
            rows, lift, run.period, key,
            [&](const OleDate& from, const OleDate& to) { return faults.SelectValue(from, to, lift.IdDB); },
            out);
      });
}

std::wstring KeyOwner(SDBConnect* first, std::int32_t key, std::int32_t team) {
  FindSrvKeyByNum q(first, team);
  return q.Find(key) ? q.Owner : std::wstring();
}

}  // namespace vexo::tavrin
