#pragma once
// The idle and downtime reports as lift steps of the report frame's worker: each lift of the
// park handed to the analysis, its failures turned into the frame's. Made and used on the worker.
#include <memory>

#include "reports/app/DownTimeReport.h"
#include "reports/app/IdleReport.h"
#include "reports/app/ReportFrame.h"

namespace vexo::tavrin {

class IdleLiftStep : public ILiftStep {
 public:
  IdleLiftStep(std::unique_ptr<IIdleEvents> events, std::unique_ptr<IIdleOutput> output,
               const IdleSettings& settings, IdleTotals& totals, const IdleHooks& hooks)
      : m_events(std::move(events)),
        m_output(std::move(output)),
        m_analysis(settings, *m_events, *m_output, totals, hooks) {}
  bool Lift(std::size_t index, CLiftB& lift, const std::atomic<std::uint8_t>& abort) override;

 private:
  std::unique_ptr<IIdleEvents> m_events;
  std::unique_ptr<IIdleOutput> m_output;
  IdleAnalysis m_analysis;
};

class DownTimeStep : public ILiftStep {
 public:
  DownTimeStep(std::unique_ptr<IDriveRecords> records, DownTimeRun& run)
      : m_records(std::move(records)), m_run(run) {}
  bool Lift(std::size_t index, CLiftB& lift, const std::atomic<std::uint8_t>& abort) override;

 private:
  std::unique_ptr<IDriveRecords> m_records;
  DownTimeRun& m_run;
};

}  // namespace vexo::tavrin
