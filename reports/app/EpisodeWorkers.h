#pragma once
// The six reports' per-lift loop over the journal selections, for the report's worker thread: the
// state at the period start, the period's rows checked and read by the report's rules, the break
// flag after every fetch and the progress per lift. The selections are built once per run on the
// first connection (CPril6's fault count on the second). A failure of the spreadsheet or the
// database thrown by a selection is left to the worker.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reports/app/EpisodeReports.h"

class CLiftB;
class SDBConnect;

namespace vexo::tavrin {

struct EpisodeRun {
  SDBConnect* first = nullptr;
  SDBConnect* second = nullptr;
  ReportPeriod period;                         // the end at 23:59:59
  const std::atomic<bool>* stop = nullptr;     // the dialog's break flag
  DetailLog log;                               // bad rows, when the detail log is on
  std::function<void(std::int32_t)> progress;  // the lift's position (CPril6 counts from 1)
};

void RunPril1(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, const StateChoice& chosen,
              std::int32_t minimum, bool absence, EpisodeOutput& out);
void RunPril2(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, const StateChoice& chosen,
              std::int32_t count, Repetition kind, EpisodeOutput& out);
void RunPril3(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, EpisodeOutput& out);
// packedState: the chosen item's packed state number.
void RunPril4(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, std::int32_t packedState,
              EpisodeOutput& out);
void RunPril5(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, EpisodeOutput& out);
void RunPril6(const EpisodeRun& run, const std::vector<CLiftB*>& lifts, std::int32_t key, EpisodeOutput& out);

// The service key's owner on the first connection; empty when no key has the number. team: the
// structure root's identifier, which the cloud's keys are kept under.
std::wstring KeyOwner(SDBConnect* first, std::int32_t key, std::int32_t team);

}  // namespace vexo::tavrin
