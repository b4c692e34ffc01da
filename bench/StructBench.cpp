// Loading, saving and reloading a generated park of 10,000 lifts (10 points of 25 streets of
// 10 homes of 4 lifts) in the structure file's Windows-1251 form. Parse alone is the yardstick:
// a load should cost little more than the parser.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <memory>

#include "console/model/RootRebuild.h"
#include "console/model/tests/ParkFixture.h"
#include "platform/files/AtomicFile.h"

namespace {

class BenchRoot : public CRootB {
 public:
  void Message(const std::wstring&, bool) override {}
  void MessageF(const std::wstring&, std::uint32_t, bool) override {}
};

const std::filesystem::path& ParkFile() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / ("StructBench" + std::to_string(getpid()) + ".XML");
    vexo::WriteFileAtomically(p, vexo::testing::ParkFileBytes(10, 25, 10, 4));
    return p;
  }();
  return path;
}

std::unique_ptr<BenchRoot> Load(const std::filesystem::path& file) {
  auto root = std::make_unique<BenchRoot>();
  root->XMLCreateDoc();
  if (!root->m_document.LoadFile(file)) return nullptr;
  root->XMLLoad(root->m_document.DocumentElement());
  return root;
}

void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = vexo::XmlDocument::Create();
    benchmark::DoNotOptimize(doc.LoadFile(ParkFile()));
  }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  for (auto _ : state) {
    auto root = Load(ParkFile());
    if (!root || root->LiftIndex.size() != 10000) state.SkipWithError("park did not load");
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_SaveAllNodesAndFile(benchmark::State& state) {
  auto root = Load(ParkFile());
  const auto out = std::filesystem::path(ParkFile()).replace_extension(".saved.XML");
  for (auto _ : state) {
    vexo::testing::SaveAllNodes(*root);
    if (!root->m_document.Save(out)) state.SkipWithError("save failed");
  }
  std::filesystem::remove(out);
}
BENCHMARK(BM_SaveAllNodesAndFile)->Unit(benchmark::kMillisecond);

void BM_Reload(benchmark::State& state) {
  const auto out = std::filesystem::path(ParkFile()).replace_extension(".reload.XML");
  {
    auto root = Load(ParkFile());
    vexo::testing::SaveAllNodes(*root);
    root->m_document.Save(out);
  }
  for (auto _ : state) {
    auto root = Load(out);
    if (!root || root->LiftIndex.size() != 10000) state.SkipWithError("saved park did not load");
  }
  std::filesystem::remove(out);
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);

// The working tree (points of the console's own class), which the rebuild needs.
std::unique_ptr<vexo::testing::WorkRoot> LoadWorking(const std::filesystem::path& file) {
  auto root = std::make_unique<vexo::testing::WorkRoot>();
  root->XMLCreateDoc();
  if (!root->m_document.LoadFile(file)) return nullptr;
  root->XMLLoad(root->m_document.DocumentElement());
  return root;
}

void BM_LoadWorking(benchmark::State& state) {
  for (auto _ : state) {
    auto root = LoadWorking(ParkFile());
    if (!root || root->LiftIndex.size() != 10000) state.SkipWithError("park did not load");
  }
}
BENCHMARK(BM_LoadWorking)->Unit(benchmark::kMillisecond);

// Lift index, ten point descriptions, the park's description with its pseudo-lifts, the sort
// and the duplicate check up to its first find (the generated park repeats addresses).
void BM_Rebuild(benchmark::State& state) {
  auto root = LoadWorking(ParkFile());
  CStruct rootStruct;
  bool unique = true;
  for (auto _ : state) unique = RebuildRoot(*root, rootStruct, {root.get(), nullptr, nullptr, nullptr});
  if (root->LiftIndex.size() != 10000) state.SkipWithError("index incomplete");
  state.counters["slots"] = rootStruct.CountSlots();
  state.counters["unique"] = unique;
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove(ParkFile());
  benchmark::Shutdown();
  return 0;
}
