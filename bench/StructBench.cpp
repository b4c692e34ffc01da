// Loading, saving and reloading a generated park (points of 25 streets of 10 homes of 4 lifts) in
// the structure file's Windows-1251 form. The yardstick is pugixml alone parsing the same bytes
// from memory: the file read and the code-page conversion count on the project's side.
//
// BM_Phases times, in one run and at 1,000, 10,000 and 50,000 lifts: the reference parse; the
// load (read, convert, parse, build the tree); the save (every node writes its element again,
// then the file in the console's form, also timed without the disk as write_cpu); the reload of that file;
// destroying the tree. It also reports the peak and the held memory of a load, and the memory of pugixml's
// own document of the same bytes, against the file's size (an untimed load with the heap counted).
// The floor (floor_x for the park, reload_floor_x for the saved file, BM_FloorReadAndWalk alone) is
// what any loader of a kept document pays before it builds a node: the file read, converted and
// parsed, and every attribute visited once.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include <pugixml.hpp>

#include "console/model/RootRebuild.h"
#include "console/model/StructFiles.h"
#include "console/model/tests/ParkFixture.h"
#include "platform/files/AtomicFile.h"
#include "platform/process/Process.h"

// Live and peak bytes on the heap, through operator new and pugixml's allocator alike.
namespace {

// Counting costs a call per block: it is on only for the untimed load that measures memory.
std::atomic<bool> g_counting{false};
std::atomic<long long> g_live{0}, g_peak{0};

void* Counted(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p || !g_counting.load(std::memory_order_relaxed)) return p;
  const long long now = g_live += static_cast<long long>(malloc_usable_size(p));
  for (long long peak = g_peak; now > peak && !g_peak.compare_exchange_weak(peak, now);) {
  }
  return p;
}

void Uncounted(void* p) {
  if (!p) return;
  if (g_counting.load(std::memory_order_relaxed)) g_live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

const bool g_pugiCounted = [] {
  pugi::set_memory_management_functions(Counted, Uncounted);
  return true;
}();

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = Counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

namespace {

class BenchRoot : public CRootB {
 public:
  void Message(const std::wstring&, bool) override {}
  void MessageF(const std::wstring&, std::uint32_t, bool) override {}
};

const std::filesystem::path& ParkFile() {
  static const std::filesystem::path path = [] {
    auto p =
        std::filesystem::temp_directory_path() / ("StructBench" + std::to_string(vexo::ProcessId()) + ".XML");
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

std::filesystem::path WriteTemp(const std::string& bytes, const char* what) {
  auto p = std::filesystem::temp_directory_path() /
           ("StructBench" + std::to_string(vexo::ProcessId()) + what + std::to_string(bytes.size()) + ".XML");
  vexo::WriteFileAtomically(p, bytes);
  return p;
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

template <typename F>
double TimeMs(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return Ms(std::chrono::steady_clock::now() - t0);
}

// The least any loader of a kept document pays: the file read, converted and parsed, then every
// attribute of every element visited once with its name's and value's length.
std::size_t WalkAttributes(const vexo::XmlNode& node) {
  std::size_t bytes = 0;
  std::array<std::pair<std::string_view, std::string_view>, 64> room;
  const std::size_t n = std::min(node.AttributesUtf8(room), room.size());
  for (std::size_t i = 0; i < n; ++i) bytes += room[i].first.size() + room[i].second.size();
  for (vexo::XmlNode c = node.FirstChild(); c; c = c.NextSibling())
    if (c.IsElement()) bytes += WalkAttributes(c);
  return bytes;
}

void BM_Phases(benchmark::State& state) {
  const int lifts = static_cast<int>(state.range(0));
  const std::string bytes = vexo::testing::ParkFileBytes(lifts / 1000, 25, 10, 4);
  const auto file = WriteTemp(bytes, "park");
  const auto saved = std::filesystem::path(file).replace_extension(".saved.XML");
  std::vector<double> parse, floor, reloadFloor, load, nodes, writeCpu, write, reload, destroy, pugiSave;
  long long peak = 0, held = 0, pugiHeld = 0, docHeld = 0;
  for (auto _ : state) {
    parse.push_back(TimeMs([&] {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_buffer(bytes.data(), bytes.size()));
    }));
    if (pugiHeld == 0) {
      g_live = 0;
      g_counting = true;
      {
        pugi::xml_document doc;
        doc.load_buffer(bytes.data(), bytes.size());
        pugiHeld = g_live;
      }
      g_live = 0;
      {
        auto doc = vexo::XmlDocument::Create();
        doc.LoadFile(file);
        docHeld = g_live;
      }
      g_counting = false;
    }
    {
      pugi::xml_document doc;
      doc.load_buffer(bytes.data(), bytes.size());
      pugiSave.push_back(TimeMs([&] {
        struct Sink : pugi::xml_writer {
          std::size_t n = 0;
          void write(const void*, std::size_t size) override { n += size; }
        } sink;
        doc.save(sink, "", pugi::format_raw);
        benchmark::DoNotOptimize(sink.n);
      }));
    }
    floor.push_back(TimeMs([&] {
      auto doc = vexo::XmlDocument::Create();
      if (doc.LoadFile(file)) benchmark::DoNotOptimize(WalkAttributes(doc.DocumentElement()));
    }));
    std::unique_ptr<BenchRoot> root;
    if (peak == 0) {
      // Blocks freed in the window that were made before it would count against it; a fresh
      // load frees next to nothing of what came before.
      g_live = 0;
      g_peak = 0;
      g_counting = true;
      root = Load(file);
      held = g_live;
      peak = g_peak;
      g_counting = false;
      root.reset();
    }
    load.push_back(TimeMs([&] { root = Load(file); }));
    if (!root || root->LiftIndex.size() != static_cast<std::size_t>(lifts)) {
      state.SkipWithError("park did not load");
      break;
    }
    nodes.push_back(TimeMs([&] { vexo::testing::SaveAllNodes(*root); }));
    // The file's bytes in memory apart from the whole write: the durable write's fsync alone takes
    // several times the reference.
    writeCpu.push_back(TimeMs([&] { benchmark::DoNotOptimize(StructFileText(root->m_document)); }));
    write.push_back(TimeMs([&] { WriteStructText(root->m_document, saved, 0); }));
    destroy.push_back(TimeMs([&] { root.reset(); }));
    reloadFloor.push_back(TimeMs([&] {
      auto doc = vexo::XmlDocument::Create();
      if (doc.LoadFile(saved)) benchmark::DoNotOptimize(WalkAttributes(doc.DocumentElement()));
    }));
    reload.push_back(TimeMs([&] { root = Load(saved); }));
    if (!root || root->LiftIndex.size() != static_cast<std::size_t>(lifts)) {
      state.SkipWithError("saved park did not load");
      break;
    }
    root.reset();
    state.SetIterationTime(
        (parse.back() + load.back() + nodes.back() + write.back() + destroy.back() + reload.back()) / 1000.0);
  }
  std::filesystem::remove(file);
  std::filesystem::remove(saved);
  if (parse.empty()) return;
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double ref = median(parse), save = median(nodes) + median(write);
  state.counters["parse_ms"] = ref;
  state.counters["load_ms"] = median(load);
  state.counters["save_ms"] = save;
  state.counters["nodes_ms"] = median(nodes);
  state.counters["write_ms"] = median(write);
  state.counters["write_cpu_ms"] = median(writeCpu);
  state.counters["save_cpu_x"] = (median(nodes) + median(writeCpu)) / ref;
  // Against pugixml's own save: the console's save of the structure (the document's bytes; each
  // editor has written its node at its change), and the same after every node wrote its element.
  state.counters["file_cpu_x_pugisave"] = median(writeCpu) / median(pugiSave);
  state.counters["save_cpu_x_pugisave"] = (median(nodes) + median(writeCpu)) / median(pugiSave);
  // What the durable write (temporary file, fsync, rename) adds to the bytes in memory.
  state.counters["disk_x"] = (median(write) - median(writeCpu)) / ref;
  state.counters["reload_ms"] = median(reload);
  state.counters["destroy_ms"] = median(destroy);
  state.counters["load_x"] = median(load) / ref;
  state.counters["floor_x"] = median(floor) / ref;
  state.counters["reload_floor_x"] = median(reloadFloor) / ref;
  state.counters["save_x"] = save / ref;
  state.counters["save_x_pugisave"] = save / median(pugiSave);
  state.counters["pugisave_x"] = median(pugiSave) / ref;
  state.counters["reload_x"] = median(reload) / ref;
  state.counters["load_us_lift"] = median(load) * 1000 / lifts;
  state.counters["save_us_lift"] = save * 1000 / lifts;
  state.counters["destroy_us_lift"] = median(destroy) * 1000 / lifts;
  state.counters["peak_x_file"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
  state.counters["held_x_file"] = static_cast<double>(held) / static_cast<double>(bytes.size());
  state.counters["pugi_x_file"] = static_cast<double>(pugiHeld) / static_cast<double>(bytes.size());
  state.counters["doc_x_file"] = static_cast<double>(docHeld) / static_cast<double>(bytes.size());
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_Phases)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = vexo::XmlDocument::Create();
    benchmark::DoNotOptimize(doc.LoadFile(ParkFile()));
  }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_FloorReadAndWalk(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = vexo::XmlDocument::Create();
    if (!doc.LoadFile(ParkFile())) state.SkipWithError("park did not load");
    benchmark::DoNotOptimize(WalkAttributes(doc.DocumentElement()));
  }
}
BENCHMARK(BM_FloorReadAndWalk)->Unit(benchmark::kMillisecond);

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

// The two halves of a save apart, over one loaded park: every node's element, then the file's
// bytes in memory.
void BM_SaveNodes(benchmark::State& state) {
  auto root = Load(ParkFile());
  for (auto _ : state) vexo::testing::SaveAllNodes(*root);
}
BENCHMARK(BM_SaveNodes)->Unit(benchmark::kMillisecond);

void BM_StructFileText(benchmark::State& state) {
  auto root = Load(ParkFile());
  vexo::testing::SaveAllNodes(*root);
  for (auto _ : state) benchmark::DoNotOptimize(StructFileText(root->m_document));
}
BENCHMARK(BM_StructFileText)->Unit(benchmark::kMillisecond);

// The text a save on the remote link sends: the document as it stands, wide.
void BM_DocumentTextRaw(benchmark::State& state) {
  auto root = Load(ParkFile());
  vexo::testing::SaveAllNodes(*root);
  for (auto _ : state) benchmark::DoNotOptimize(root->m_document.Text(vexo::XmlLayout::Raw));
}
BENCHMARK(BM_DocumentTextRaw)->Unit(benchmark::kMillisecond);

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
