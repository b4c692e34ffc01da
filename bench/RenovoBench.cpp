// The update service's library: how long a caller spends in CBadLog::Log while its writer runs,
// from 8 threads and 100,000 lines, against the bare CStringQueue push of the same lines (p50,
// p99, p99.9 and the longest call in nanoseconds); the lines that reached the file and whether
// each thread's lines kept their order (the dropped ones being the oldest). And GetFileLenCRC on a
// 100 MB file against zlib's crc32 over the same bytes already in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "common/link/log/StringQueue.h"
#include "update/service/BackupFiles.h"
#include "update/service/lib/BadLog.h"

namespace {

// The threaded half runs TimeCalls with two different put functions, one for the log and one for
// the bare queue; each thread times its own calls and hands them to a shared Latencies. Thread 0
// alone sets up, reports and tears down, and the objects under test are globals so that all
// threads reach them. The other half makes one pseudo-random file and times its checksum from disk
// and from memory. That file lives until main removes it after the last benchmark.
constexpr int kThreads = 8;
// 100,000 / 8 = 12,500 with no remainder; a thread count that does not divide 100,000 would lose
// lines to integer division.
constexpr int kLinesPerThread = 100'000 / kThreads;

std::filesystem::path MakeFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexo-renovobench-XXXXXX").string();
  // mkdtemp replaces the X's inside tmpl itself, so the string holds the real folder name
  // afterwards.
  if (!::mkdtemp(tmpl.data())) std::abort();
  std::filesystem::create_directory(std::filesystem::path(tmpl) / "BadUpdate");
  return tmpl;
}

// CountLines parses the \"thread N line M\" part of this text back out of the file, so the two
// must change together.
std::wstring LineText(int thread, int n) {
  return L"CRenovoMng::StartUpdate thread " + std::to_wstring(thread) + L" line " + std::to_wstring(n) +
         L": 10060 (0x274c) - Connection timed out";
}

// The call times of all threads of one run, pooled; thread 0 reports the percentiles.
class Latencies {
 public:
  // Thread 0 calls this before it enters the timed loop. The library lets no thread begin its loop
  // until all have arrived, so no Add of the same run can come before the reset.
  void Start(int threads) {
    std::lock_guard lock(m_mutex);
    m_all.clear();
    m_threads = threads;
    m_added = 0;
  }
  void Add(const std::vector<std::int64_t>& own) {
    std::lock_guard lock(m_mutex);
    m_all.insert(m_all.end(), own.begin(), own.end());
    ++m_added;
    m_cv.notify_all();
  }
  void Report(benchmark::State& state) {
    std::unique_lock lock(m_mutex);
    // The wait gives up the mutex, which lets the remaining threads add their times; the predicate
    // also covers those that added before thread 0 got here.
    m_cv.wait(lock, [this] { return m_added == m_threads; });
    if (m_all.empty()) return;
    std::sort(m_all.begin(), m_all.end());
    // The index is rounded down. With 8 * 12,500 = 100,000 times, p99 is element 98,999 of the
    // sorted list and p99.9 is element 99,899.
    const auto at = [&](double q) { return double(m_all[std::size_t(q * double(m_all.size() - 1))]); };
    // Only thread 0 sets these counters. The library sums counters over threads, so setting them
    // in every thread would multiply the figures.
    state.counters["p50_ns"] = at(0.50);
    state.counters["p99_ns"] = at(0.99);
    state.counters["p99.9_ns"] = at(0.999);
    state.counters["max_ns"] = double(m_all.back());
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::int64_t> m_all;
  int m_threads = 0;
  int m_added = 0;
};

Latencies g_latencies;
std::filesystem::path g_folder;
std::unique_ptr<vexo::renovo::CBadLog> g_log;
std::unique_ptr<CStringQueue> g_queue;

template <typename Setup, typename Teardown, typename PutFn>
void TimeCalls(benchmark::State& state, Setup setup, Teardown teardown, PutFn put) {
  if (state.thread_index() == 0) {
    setup();
    g_latencies.Start(state.threads());
  }
  std::vector<std::int64_t> own;
  own.reserve(kLinesPerThread);
  std::vector<std::wstring> texts;
  // The texts are built before the loop so that formatting them is not timed.
  for (int n = 0; n < kLinesPerThread; ++n) texts.push_back(LineText(state.thread_index(), n));
  int n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // The index wraps round if there are more iterations than texts; with the registered count
    // each text is used once.
    put(texts[std::size_t(n++ % kLinesPerThread)]);
    const auto t1 = std::chrono::steady_clock::now();
    own.push_back((t1 - t0).count());
  }
  state.SetItemsProcessed(state.iterations());
  g_latencies.Add(own);
  if (state.thread_index() == 0) {
    g_latencies.Report(state);
    // Report has by now waited for every thread's Add, so no thread is still inside put when the
    // shared object is destroyed.
    teardown(state);
  }
}

// Per thread, whether the line numbers in the file only grow.
void CountLines(benchmark::State& state) {
  std::ifstream in(g_folder / "BadUpdate" / "B0000001.Bad");
  std::map<int, int> last;
  std::string line;
  int lines = 0;
  bool ordered = true;
  while (std::getline(in, line)) {
    ++lines;
    int thread = -1, n = -1;
    const auto at = line.find("thread ");
    // A line without the expected text still counts in lines, but takes no part in the order
    // check.
    if (at == line.npos || std::sscanf(line.c_str() + at, "thread %d line %d", &thread, &n) != 2) continue;
    // Gaps are allowed, since lines may be dropped: 16 then 19 passes, while 19 then 19 or 19 then
    // 16 clears the flag.
    if (last.count(thread) && n <= last[thread]) ordered = false;
    last[thread] = n;
  }
  state.counters["lines_in_file"] = lines;
  state.counters["each_thread_in_order"] = ordered ? 1 : 0;
}

void BM_BadLogLog(benchmark::State& state) {
  TimeCalls(
      state,
      [] {
        g_folder = MakeFolder();
        g_log = std::make_unique<vexo::renovo::CBadLog>(g_folder);
        if (!g_log->Start()) std::abort();
      },
      [](benchmark::State& s) {
        // The log is destroyed before its file is read, and the folder is removed only after the
        // count.
        g_log.reset();
        CountLines(s);
        std::filesystem::remove_all(g_folder);
      },
      [](const std::wstring& text) { g_log->Log(text); });
}
BENCHMARK(BM_BadLogLog)->Threads(kThreads)->Iterations(kLinesPerThread)->UseRealTime();

void BM_BareQueuePush(benchmark::State& state) {
  TimeCalls(
      state, [] { g_queue = std::make_unique<CStringQueue>(); }, [](benchmark::State&) { g_queue.reset(); },
      [](const std::wstring& text) {
        // The same line the log queues: its stamp and the text.
        std::wstring line = L"17.12.2026 20:50.07 ";
        // The line is put together between the two clock readings, so its allocation and copying
        // count as part of the push.
        line += text;
        g_queue->Push(std::move(line));
      });
}
BENCHMARK(BM_BareQueuePush)->Threads(kThreads)->Iterations(kLinesPerThread)->UseRealTime();

constexpr std::size_t kFileBytes = 100u << 20;

std::string g_bytes;
std::filesystem::path g_crcFolder;

void MakeCrcFile() {
  // A filled g_bytes marks the file as made, so whichever checksum benchmark runs first pays for
  // it, outside its timed loop.
  if (!g_bytes.empty()) return;
  g_bytes.resize(kFileBytes);
  std::uint32_t x = 12345;
  // The product wraps modulo 2^32 and the top byte is kept, because the low bits of such a
  // generator repeat after short periods. The fixed start gives the same bytes on every run; the
  // first is 211.
  for (char& c : g_bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  g_crcFolder = MakeFolder();
  std::ofstream(g_crcFolder / "big.bin", std::ios::binary)
      .write(g_bytes.data(), std::streamsize(g_bytes.size()));
}

void BM_GetFileLenCRC(benchmark::State& state) {
  MakeCrcFile();
  vexo::renovo::CBadLog log(g_crcFolder);
  for (auto _ : state) {
    std::uint32_t length = 0, crc = 0;
    vexo::renovo::ErrorRecord error;
    if (!vexo::renovo::GetFileLenCRC(g_crcFolder / "big.bin", length, crc, error, log))
      state.SkipWithError("read");
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kFileBytes));
}
BENCHMARK(BM_GetFileLenCRC)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibCrc32InMemory(benchmark::State& state) {
  MakeCrcFile();
  for (auto _ : state) {
    // The inner call with a null buffer returns zlib's starting value. The length of 104,857,600
    // fits in uInt, so one call covers the whole buffer.
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(g_bytes.data()),
                              static_cast<uInt>(g_bytes.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kFileBytes));
}
BENCHMARK(BM_ZlibCrc32InMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The path is empty when a filter left out both checksum benchmarks, and then there is nothing
  // to remove.
  if (!g_crcFolder.empty()) std::filesystem::remove_all(g_crcFolder);
  return 0;
}
