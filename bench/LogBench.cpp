// How long a caller spends in CBaseLog::Put while the writer runs, and how many lines per second
// the writer puts into a real file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/link/log/LogFile.h"

namespace {

std::filesystem::path MakeFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexo-logbench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  std::filesystem::create_directory(std::filesystem::path(tmpl) / "LogZarvoBad");
  return tmpl;
}

// One running log shared by the threads of a run.
std::unique_ptr<LogFile> g_log;
std::filesystem::path g_folder;

void StartShared() {
  g_folder = MakeFolder();
  g_log = std::make_unique<LogFile>(g_folder);
  if (!g_log->Start()) std::abort();
}

void StopShared() {
  g_log.reset();
  std::filesystem::remove_all(g_folder);
}

void BM_PutWhileWriting(benchmark::State& state) {
  if (state.thread_index() == 0) StartShared();
  const std::wstring text = L"CSendDisp::PutProc frame 1234 sent to 010.000.000.005:00080";
  for (auto _ : state) benchmark::DoNotOptimize(g_log->Put(text));
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) StopShared();
}
BENCHMARK(BM_PutWhileWriting)->Threads(4)->UseRealTime();

// Batches of 100 lines (the queue keeps 101), each written out before the next.
void BM_WriterLinesPerSecond(benchmark::State& state) {
  StartShared();
  const std::wstring text = L"CSendDisp::PutProc frame 1234 sent to 010.000.000.005:00080";
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) g_log->Put(text);
    if (!g_log->WaitDrained(std::chrono::seconds(30))) state.SkipWithError("writer stalled");
  }
  state.SetItemsProcessed(state.iterations() * 100);
  StopShared();
}
BENCHMARK(BM_WriterLinesPerSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
