#pragma once
// The lift steps of the six journal reports for the report frame's worker: the lift's state at the
// period start and its period rows through the journal selections, the rows checked and read by
// the report's rules, the abort byte after every fetch. The selections are made with the step, on
// the worker, on the first connection (CPril6's fault count on the second). A database failure
// throws ReportFailure out of Lift.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "reports/app/EpisodeReports.h"
#include "reports/app/EventLiftStep.h"

class SDBConnect;

namespace vexo::tavrin {

class EpisodeLiftStep : public ILiftStep {
 public:
  using Rule = std::function<void(IEventRows& rows, CLiftB& lift, const std::atomic<std::uint8_t>& abort)>;
  EpisodeLiftStep(std::unique_ptr<IEventSelections> selections, const Period& period, double reachPastEnd,
                  DetailLog log, Rule rule);
  bool Lift(std::size_t index, CLiftB& lift, const std::atomic<std::uint8_t>& abort) override;

 private:
  std::unique_ptr<IEventSelections> m_selections;
  Period m_period;
  OleDate m_rangeEnd;
  DetailLog m_log;
  Rule m_rule;
};

// What every step of a run shares.
struct EpisodeStepArgs {
  SDBConnect* first = nullptr;
  SDBConnect* second = nullptr;
  Period period;  // as cut to days
  DetailLog log;  // bad rows; null when the detail log is off
};

std::unique_ptr<ILiftStep> Pril1Step(const EpisodeStepArgs& args, ReportOutput& out,
                                     const StateChoice& chosen, std::int32_t minimum, bool absence);
std::unique_ptr<ILiftStep> Pril2Step(const EpisodeStepArgs& args, ReportOutput& out,
                                     const StateChoice& chosen, std::int32_t count, Repetition kind);
std::unique_ptr<ILiftStep> Pril3Step(const EpisodeStepArgs& args, ReportOutput& out);
// packedState: the chosen item's packed state number.
std::unique_ptr<ILiftStep> Pril4Step(const EpisodeStepArgs& args, ReportOutput& out,
                                     std::int32_t packedState);
std::unique_ptr<ILiftStep> Pril5Step(const EpisodeStepArgs& args, ReportOutput& out);
std::unique_ptr<ILiftStep> Pril6Step(const EpisodeStepArgs& args, ReportOutput& out, std::int32_t key);

// The service key's owner; empty when no key has the number or the lookup failed. team: the
// structure root's identifier, under which the cloud keeps its keys.
std::wstring KeyOwner(SDBConnect* first, std::int32_t key, std::int32_t team);

}  // namespace vexo::tavrin
