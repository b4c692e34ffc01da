// CJourFile::Put into a full journal (5000 entries) with random new keys, beside a plain sorted
// std::vector of records doing the same trim and insert.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "common/link/log/LogFile.h"
#include "console/shell/JourFile.h"

namespace {

// Two benchmarks put the same random keys into a store filled beforehand to kMaxEntries, one into
// CJourFile and one into a sorted vector. Records are built before the timed loop, so it measures
// the put alone. Each also reports the final entry count and how far the process's peak memory
// rose during the loop.
constexpr std::size_t kKeys = 100'000;

// The fixed seed gives both benchmarks the same keys in the same order. The cast from unsigned
// makes about half of them negative.
std::vector<std::int64_t> RandomKeys() {
  std::mt19937_64 random(20);
  std::vector<std::int64_t> keys(kKeys);
  for (auto& k : keys) k = static_cast<std::int64_t>(random());
  return keys;
}

// The process's peak resident size in kB: it must not grow while the journal stays full.
double PeakKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // This is a high-water mark of the whole process and never falls, so a later benchmark shows
  // growth only once it exceeds the peak left by an earlier one.
  return double(usage.ru_maxrss);
}

CJourRecord Record(std::int64_t key) {
  CJourRecord r;
  r.Key = key;
  r.IdLift = 0;
  r.Text = L"Нет связи с лифтом, дверь шахты открыта";
  return r;
}

std::filesystem::path Folder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexo-jourbench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

void BM_JourFilePut(benchmark::State& state) {
  const auto folder = Folder();
  {
    // The inner block destroys the journal, the lock service and the log, in that order, before
    // the folder is removed. Each is built on the one declared before it, so the declarations must
    // keep their order.
    LogFile log(folder);
    vexo::LockService locks(log);
    CJourFile journal(locks);
    const auto keys = RandomKeys();
    for (std::size_t i = 0; i < CJourFile::kMaxEntries; ++i) journal.Put(Record(keys[i]));
    std::vector<CJourRecord> records;
    for (const auto k : keys) records.push_back(Record(k));
    std::size_t i = 0;
    const double before = PeakKb();
    for (auto _ : state) {
      benchmark::DoNotOptimize(journal.Put(records[i]));
      if (++i == records.size()) i = 0;
    }
    state.counters["entries"] = double(journal.GetCount());
    state.counters["peak_growth_kB"] = PeakKb() - before;
  }
  std::filesystem::remove_all(folder);
}
// As many iterations as keys, so every record is put exactly once and the index wraps only after
// the last.
BENCHMARK(BM_JourFilePut)->Iterations(kKeys);

// The same trims and inserts on records held by value in one sorted vector.
void BM_SortedVectorPut(benchmark::State& state) {
  const auto keys = RandomKeys();
  std::vector<CJourRecord> entries;
  // Trimming comes before the insert, so the vector can hold one entry more than kMaxEntries: at
  // 5001 the smallest key is dropped, leaving 5000, and the new record brings it back to 5001.
  auto put = [&entries](const CJourRecord& r) {
    while (entries.size() > CJourFile::kMaxEntries) entries.erase(entries.begin());
    const auto at = std::lower_bound(entries.begin(), entries.end(), r.Key,
                                     [](const CJourRecord& e, std::int64_t key) { return e.Key < key; });
    // A key already present leaves the stored record as it is.
    if (at != entries.end() && at->Key == r.Key) return;
    entries.insert(at, r);
  };
  for (std::size_t i = 0; i < CJourFile::kMaxEntries; ++i) put(Record(keys[i]));
  std::vector<CJourRecord> records;
  for (const auto k : keys) records.push_back(Record(k));
  std::size_t i = 0;
  const double before = PeakKb();
  for (auto _ : state) {
    put(records[i]);
    if (++i == records.size()) i = 0;
  }
  state.counters["entries"] = double(entries.size());
  state.counters["peak_growth_kB"] = PeakKb() - before;
}
BENCHMARK(BM_SortedVectorPut)->Iterations(kKeys);

}  // namespace

BENCHMARK_MAIN();
