// 5000 event records put into the event vector in random order: the vector's insertion at its
// place beside appending and sorting again after each record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "console/model/EventVector.h"
#include "console/model/LiftIndex.h"

namespace {

// Both benchmarks feed the same shuffled records, built before the timed loop, one by one into a
// container that starts empty on every iteration. The time of an iteration is thus spread over all
// sizes from empty to full, not taken at one fixed size. Each loop finishes by handing the
// container's data to DoNotOptimize, which keeps the compiler from dropping the work.
constexpr std::uint32_t kRecords = 5000;

std::vector<CJourRecord> Records() {
  std::vector<std::uint32_t> numbers(kRecords);
  std::iota(numbers.begin(), numbers.end(), 1u);
  // The fixed seed gives both benchmarks the same order, and the numbers 1 to 5000 hold no
  // duplicate.
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(19));
  std::vector<CJourRecord> records(kRecords);
  for (std::uint32_t i = 0; i < kRecords; ++i) {
    records[i].Number = numbers[i];
    records[i].IdLift = numbers[i] % 50;
    records[i].Text = L"Авария лифта: нет связи с лифтовым блоком";
  }
  return records;
}

void BM_InsertInPlace(benchmark::State& state) {
  const auto records = Records();
  const CLiftIndex index(nullptr);
  for (auto _ : state) {
    CEventVector v;
    for (const auto& r : records) v.Insert(r, index);
    benchmark::DoNotOptimize(v.data());
  }
  // The rate counter multiplies by the iterations and divides by the time, and kInvert turns that
  // into seconds per record: an iteration of 10 ms shows as 10 ms / 5000 = 2 µs.
  state.counters["per insert"] = benchmark::Counter(
      kRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InsertInPlace)->Unit(benchmark::kMillisecond);

void BM_AppendAndSort(benchmark::State& state) {
  const auto records = Records();
  const CLiftIndex index(nullptr);
  const auto less = [](const CJourRecord& a, const CJourRecord& b) { return a.Number < b.Number; };
  for (auto _ : state) {
    std::vector<CJourRecord> v;
    for (const auto& r : records) {
      // The binary search needs v sorted by Number, which the sort at the end of the previous pass
      // provides.
      const auto at = std::lower_bound(v.begin(), v.end(), r, less);
      if (at != v.end() && at->Number == r.Number) continue;
      v.emplace_back().AssignResolve(r, index);
      std::sort(v.begin(), v.end(), less);
    }
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["per insert"] = benchmark::Counter(
      kRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendAndSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
