// How long a caller spends in CBaseLog::Put while the writer runs, per call (p50, p99, p99.9 in
// nanoseconds), beside a bare mutex-guarded queue whose writer thread writes the same lines to a
// file; and how many lines per second the writer puts into a real file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/link/log/LogFile.h"
#include "common/link/log/RemLog.h"
#include "platform/text/Text.h"

namespace {

const std::wstring kText = L"CSendDisp::PutProc frame 1234 sent to 010.000.000.005:00080";

std::filesystem::path MakeFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vexo-logbench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  std::filesystem::create_directory(std::filesystem::path(tmpl) / "LogZarvoBad");
  return tmpl;
}

// The reference: one mutex and condition variable around a deque that keeps the newest 101 lines,
// and a writer thread that writes each line in UTF-8 and flushes, as the log's writer does.
class BareQueueLog {
 public:
  explicit BareQueueLog(const std::filesystem::path& file) : m_out(file, std::ios::binary) {
    m_writer = std::thread([this] { Run(); });
  }
  ~BareQueueLog() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_cv.notify_one();
    m_writer.join();
  }
  void Put(std::wstring_view text) {
    // Same length as the log's stamp, so the line costs the same to build and write.
    std::wstring line = L"05.03.2024 07:08.09 ";
    line += text;
    {
      std::lock_guard lock(m_mutex);
      while (m_lines.size() > 100) m_lines.pop_front();
      m_lines.push_back(std::move(line));
    }
    m_cv.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(m_mutex);
    while (true) {
      m_cv.wait(lock, [this] { return m_stop || !m_lines.empty(); });
      if (m_stop) return;
      std::wstring line = std::move(m_lines.front());
      m_lines.pop_front();
      lock.unlock();
      const std::string bytes = vexo::ToUtf8(line);
      m_out.write(bytes.data(), std::streamsize(bytes.size()));
      m_out.put('\n');
      m_out.flush();
      lock.lock();
    }
  }

  std::ofstream m_out;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::wstring> m_lines;
  bool m_stop = false;
  std::thread m_writer;
};

// The call times of all threads of one run, pooled; thread 0 reports the percentiles.
class Latencies {
 public:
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
    m_cv.wait(lock, [this] { return m_added == m_threads; });
    if (m_all.empty()) return;
    std::sort(m_all.begin(), m_all.end());
    const auto at = [&](double q) { return double(m_all[std::size_t(q * double(m_all.size() - 1))]); };
    state.counters["p50_ns"] = at(0.50);
    state.counters["p99_ns"] = at(0.99);
    state.counters["p99.9_ns"] = at(0.999);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::int64_t> m_all;
  int m_threads = 0;
  int m_added = 0;
};

Latencies g_latencies;
std::unique_ptr<LogFile> g_log;
std::unique_ptr<BareQueueLog> g_bare;
std::filesystem::path g_folder;

// Times each call of put(); the first thread owns the shared log and reports.
template <typename Setup, typename Teardown, typename PutFn>
void TimePuts(benchmark::State& state, Setup setup, Teardown teardown, PutFn put) {
  if (state.thread_index() == 0) {
    g_folder = MakeFolder();
    setup();
    g_latencies.Start(state.threads());
  }
  std::vector<std::int64_t> own;
  own.reserve(1 << 20);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    put();
    const auto t1 = std::chrono::steady_clock::now();
    if (own.size() < own.capacity()) own.push_back((t1 - t0).count());
  }
  state.SetItemsProcessed(state.iterations());
  g_latencies.Add(own);
  if (state.thread_index() == 0) {
    g_latencies.Report(state);
    teardown();
    std::filesystem::remove_all(g_folder);
  }
}

void BM_PutWhileWriting(benchmark::State& state) {
  TimePuts(
      state,
      [] {
        g_log = std::make_unique<LogFile>(g_folder);
        if (!g_log->Start()) std::abort();
      },
      [] { g_log.reset(); }, [] { benchmark::DoNotOptimize(g_log->Put(kText)); });
}
BENCHMARK(BM_PutWhileWriting)->Threads(1)->Threads(4)->UseRealTime();

void BM_BareMutexQueuePut(benchmark::State& state) {
  TimePuts(
      state, [] { g_bare = std::make_unique<BareQueueLog>(g_folder / "bare.log"); }, [] { g_bare.reset(); },
      [] { g_bare->Put(kText); });
}
BENCHMARK(BM_BareMutexQueuePut)->Threads(1)->Threads(4)->UseRealTime();

// Batches of 100 lines (the queue keeps 101), each written out before the next.
void BM_WriterLinesPerSecond(benchmark::State& state) {
  g_folder = MakeFolder();
  g_log = std::make_unique<LogFile>(g_folder);
  if (!g_log->Start()) std::abort();
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) g_log->Put(kText);
    if (!g_log->WaitDrained(std::chrono::seconds(30))) state.SkipWithError("writer stalled");
  }
  state.SetItemsProcessed(state.iterations() * 100);
  g_log.reset();
  std::filesystem::remove_all(g_folder);
}
BENCHMARK(BM_WriterLinesPerSecond)->UseRealTime();

// The packet log's whole cost of a datagram, on the caller's thread and the writer's together:
// the process's CPU time per line, over batches of 100 lines of 69 bytes, each written out before
// the next.
void BM_PacketLineCpu(benchmark::State& state) {
  g_folder = MakeFolder();
  std::filesystem::create_directory(g_folder / "LogZarvoRmt");
  auto log = std::make_unique<CRemLog>(g_folder);
  if (!log->Start()) std::abort();
  std::vector<std::uint8_t> datagram(69);
  for (std::size_t i = 0; i < datagram.size(); ++i) datagram[i] = static_cast<std::uint8_t>(i * 37);
  const auto cpu = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
  };
  const double start = cpu();
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) log->PutPacket(CRemLog::kReceived, 0x7F000001, 36171, datagram);
    if (!log->WaitDrained(std::chrono::seconds(30))) state.SkipWithError("writer stalled");
  }
  state.counters["cpu_ns_line"] = (cpu() - start) / (static_cast<double>(state.iterations()) * 100);
  state.SetItemsProcessed(state.iterations() * 100);
  log.reset();
  std::filesystem::remove_all(g_folder);
}
BENCHMARK(BM_PacketLineCpu)->UseRealTime();

}  // namespace

// The writer's encoding of one remote-log line (a datagram of 69 bytes in hex) into its pieces.
void BM_EncodeRemoteLine(benchmark::State& state) {
  std::wstring line = L">127.000.000.001:36171 16.12.2026 14:52.19";
  for (int i = 0; i < 69; ++i) line += L" 4A";
  for (auto _ : state) benchmark::DoNotOptimize(vexo::EncodeLogPieces(line));
}
BENCHMARK(BM_EncodeRemoteLine);

BENCHMARK_MAIN();
