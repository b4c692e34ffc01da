// The event road under load: 4 producer threads put 10,000 mixed events a second each (journal
// events and control messages of kinds 1, 6, 7 and 12) for 2,000 lifts into the input queue,
// while the GUI thread's drain runs every 500 ms with a driven shell clock. Beside it the same
// producers feed a bare mutex-guarded deque whose reader only pops.
//
// Figures: put-to-handled latency (an item put before a tick began is handled by that tick's
// end), the time a producer spends in Put (lock wait and hold), and the tick's time per 1,000
// events.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "console/model/tests/ParkFixture.h"
#include "console/shell/AppServices.h"
#include "console/shell/FrameTimers.h"
#include "platform/files/AtomicFile.h"
#include "platform/process/Process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Together the producers aim at 40,000 events a second, or about 20,000 between two ticks.
constexpr int kProducers = 4;
// Soak divides this by 1000 to get the events per millisecond, so it should stay a multiple of
// 1000; a smaller remainder would be lost in the integer division.
constexpr int kRatePerProducer = 10'000;
constexpr auto kRun = 4s;
// Used both as the real pause between ticks and as the step by which BM_EventRoad moves the driven
// clock, so the two advance at the same pace.
constexpr auto kTick = 500ms;

class BenchRoot : public CRootB {
 public:
  std::unique_ptr<CPunctB> CreatePunct() override { return std::make_unique<CPunct>(this); }
  void Message(const std::wstring&, bool) override {}
  void MessageF(const std::wstring&, std::uint32_t, bool) override {}
};

// Time stands still until someone moves it: the benchmark adds kTick before each tick, and Sleep
// adds its argument at once instead of waiting. The local date is fixed, so nothing depends on the
// day of the run.
class NullClock : public vexo::ShellClock {
 public:
  std::chrono::milliseconds Steady() const override { return now; }
  vexo::OleDate LocalNow() const override { return vexo::OleDate::FromParts(2024, 3, 5); }
  void Sleep(std::chrono::milliseconds t) override { now += t; }
  std::chrono::milliseconds now{0};
};

// An alarm list held as a vector of pointers sorted by IdDB. It does not own the lifts, so they
// must outlive it. Every insertion has to keep the order, because Find searches by halves.
class BenchAlarms : public vexo::IAlarmList {
 public:
  int Find(const CLift& lift) const override {
    const auto it = std::lower_bound(m_lifts.begin(), m_lifts.end(), lift.IdDB,
                                     [](const CLift* l, std::int32_t id) { return l->IdDB < id; });
    // The id only leads to the place; the match is by address, so another object with the same id
    // counts as not found.
    return it != m_lifts.end() && *it == &lift ? static_cast<int>(it - m_lifts.begin()) : kNotFound;
  }
  void Add(CLift& lift) override {
    // A lift already in the list is not added again, so Remove needs to erase only one entry.
    if (Find(lift) != kNotFound) return;
    m_lifts.insert(std::lower_bound(m_lifts.begin(), m_lifts.end(), lift.IdDB,
                                    [](const CLift* l, std::int32_t id) { return l->IdDB < id; }),
                   &lift);
  }
  // An alarm of kind 1 stays unless force is set. Otherwise the answer is true even if the lift
  // was not in the list, since Remove ignores a missing one.
  bool Drop(CLift& lift, bool force) override {
    if (!force && lift.GetAlarmKind() == 1) return false;
    Remove(lift);
    return true;
  }
  void Remove(CLift& lift) override {
    if (const int at = Find(lift); at != kNotFound) m_lifts.erase(m_lifts.begin() + at);
  }
  // The index is not checked here or in GetAt; it must be below GetCount.
  void RemoveAt(std::size_t at) override { m_lifts.erase(m_lifts.begin() + static_cast<std::ptrdiff_t>(at)); }
  void Recheck() override {}
  std::size_t GetCount() const override { return m_lifts.size(); }
  CLift* GetAt(std::size_t at) const override { return m_lifts[at]; }
  int GetBlink() const override { return m_blink; }
  void SetBlink(int phase) override { m_blink = phase; }

 private:
  std::vector<CLift*> m_lifts;
  int m_blink = 1;
};

// One object stands in for all the interfaces around the road. Commands do nothing, lookups and
// factories return null and questions are answered with false, so the tick's time holds little
// beyond the road's own work. Event is the exception and returns true.
class NullPorts : public vexo::IRootOps,
                  public vexo::IShellWindows,
                  public vexo::IFrame,
                  public vexo::IAlarmClock,
                  public vexo::IConsoleParts,
                  public vexo::ConsoleShell,
                  public vexo::IMessageSink,
                  public vexo::ILiftView {
 public:
  bool Event(const CJourRecord&) override { return true; }
  void RefreshLU(std::int32_t) override {}
  void SaveLiftStatus() override {}
  void LoadLiftStatus() override {}
  void StatLUNode() override {}
  void Rebuild() override {}
  void SaveStructFile() override {}
  void SaveOnServer() override {}
  CPunct* GetCurrentPunct() const override { return nullptr; }
  CLift* FindDevice(CPunct&, int, int, int) override { return nullptr; }
  bool HasSlot(CPunct&, int, int, int) override { return false; }
  CSlot* FindRootSlot(int, int, int) override { return nullptr; }
  std::unique_ptr<vexo::IDrivLift> CreateDrivLift(CLift&, bool) override { return nullptr; }
  vexo::IPanora* CreatePanora(CLift&, bool, bool) override { return nullptr; }
  vexo::INewError* CreateNewError() override { return nullptr; }
  bool AskAdminPassword() override { return false; }
  bool AskYesNo(const std::wstring&) override { return false; }
  void Warning(const std::wstring&) override {}
  void RunReconnect(const std::wstring&) override {}
  void SetMenu(int) override {}
  void SetSizingBorder(bool) override {}
  void Disconnect() override {}
  void StartWork() override {}
  void ShowModeButtons(int) override {}
  void PressButton(int, bool) override {}
  void SavePlacement() override {}
  void ShowClock(const std::wstring&) override {}
  void KillTimer(int) override {}
  void CloseAllDocuments() override {}
  void OpenDefaultViews() override {}
  void CloseDocuments(int) override {}
  void OpenDocument(int) override {}
  void ShowDynamicsCommand() override {}
  void EndJournalPause() override {}
  bool IsRunning() const override { return false; }
  void Stop() override {}
  void Start() override {}
  void Remind(int, int) override {}
  bool IsTalking() const override { return false; }
  void RemoveDeadToolLinks() override {}
  void PostToolWindows(std::uint32_t, CSlot*) override {}
  void PutErr(const std::wstring&, std::uint32_t, bool) override {}
  void Put(const std::wstring&) override {}
  void InfoMsg(const std::wstring&, bool, int) override {}
  std::wstring CloudHost() const override { return {}; }
  void SetServerAddress(const IPv4Bytes&) override {}
  void StopBox(const std::wstring&) override {}
  void DropAlarm(CLift&) override {}
  std::wstring DataFolder() const override { return {}; }
  bool NoShowEventFromDisable() const override { return false; }
  void Post(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
  // Keeps the pointer in use, so the compiler cannot drop the work that leads to the call.
  void DrawLift(CLift* lift) override { benchmark::DoNotOptimize(lift); }
  void DrawTabs() override {}
  void Relayout() override {}
  void RelayoutPainter() override {}
  void InvertBlinking() override {}
  void SelectLift(CLift*) override {}
  CLift* GetCurrentLift() const override { return nullptr; }
};

// Made once per process. The process id in the name keeps two runs at the same time from writing
// over each other's park file.
std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("EventRoadBench" + std::to_string(vexo::ProcessId()));
    std::filesystem::create_directories(d / "LogZarvoBad");
    // 1 x 10 x 20 x 10 gives 2,000 lifts, the same range from which MakeEvent draws its ids.
    // Change the two together.
    vexo::WriteFileAtomically(d / "park.XML", vexo::testing::ParkFileBytes(1, 10, 20, 10));
    return d;
  }();
  return dir;
}

// The mixed event a producer puts as its n-th.
CInpEvent MakeEvent(int producer, std::uint64_t n, std::mt19937& random) {
  CInpEvent e;
  e.IdLift = 1 + random() % 2000;
  // Of every five events two are journal events, one is of kind 1, one of kind 7, and the last is
  // of kind 6 or 12.
  switch (n % 5) {
    case 0:
    case 1:
      e.Kind = 0;
      // The producer number sits above bit 40 and the running number below it, so keys of
      // different producers cannot clash while n stays under 2^40. Event 5 of producer 2 gets 2 *
      // 2^40 + 5.
      e.Key = (std::int64_t(producer) << 40) | std::int64_t(n);
      e.Status = 5;
      e.Text = L"Открыта дверь шахты";
      break;
    case 2:
      e.Kind = 1;
      e.Param = 2;
      e.Body[0] = random() % 4;
      e.Body[1] = random() % 6;
      break;
    case 3:
      e.Kind = 7;
      // Param matches the number of Body bytes filled below, here twelve and in the default case
      // four.
      e.Param = 12;
      for (int i = 0; i < 12; ++i) e.Body[i] = static_cast<std::uint8_t>(random());
      break;
    default:
      // Only n ending in 4 or 9 comes here, so the parity alternates: 4 gives kind 6, 9 gives kind
      // 12, and each makes up a tenth of the events.
      e.Kind = n % 2 ? 12 : 6;
      e.Param = 4;
      for (int i = 0; i < 4; ++i) e.Body[i] = static_cast<std::uint8_t>(random());
      break;
  }
  return e;
}

// What one soak yields: a latency for each put that a later tick covered, the duration of every
// put, and one scaled duration for each tick that handled something.
struct Figures {
  std::vector<double> latencyMs;
  std::vector<double> putUs;
  std::vector<double> tickMsPer1000;
  std::uint64_t events = 0;
};

// Takes the values by copy because it sorts them. The position p * size is cut to a whole number
// and held to the last element, so p = 1.0 gives the maximum: seven values give position 7, which
// becomes 6. An empty set gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

// Runs the producers against put() while the caller's tick() runs every 500 ms; tick returns the
// number of events it handled.
template <typename Put, typename TickFn>
Figures Soak(Put put, TickFn tick) {
  Figures f;
  std::atomic<bool> stop{false};
  // Each producer writes only to its own inner vector, so no lock is needed that would disturb the
  // timing. The outer vectors have their full size before the threads start, and the results are
  // read only after the join.
  std::vector<std::vector<Clock::time_point>> putTimes(kProducers);
  std::vector<std::vector<double>> putUs(kProducers);
  std::vector<std::thread> producers;
  const auto start = Clock::now();
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      // A fixed seed per producer, so each run makes the same sequence of events.
      std::mt19937 random(p + 1);
      std::uint64_t n = 0;
      auto next = start;
      while (!stop) {
        // The deadline advances from the common start and not from the present time. A producer
        // that falls behind finds its deadline already past, does not sleep, and catches up, so
        // the average rate holds.
        next += 1ms;
        for (int i = 0; i < kRatePerProducer / 1000; ++i, ++n) {
          // Made before the first clock reading, so building the event is not counted as time
          // spent in put.
          const CInpEvent e = MakeEvent(p, n, random);
          const auto before = Clock::now();
          put(e);
          const auto after = Clock::now();
          putUs[p].push_back(std::chrono::duration<double, std::micro>(after - before).count());
          putTimes[p].push_back(after);
        }
        std::this_thread::sleep_until(next);
      }
    });
  }
  std::vector<std::pair<Clock::time_point, Clock::time_point>> ticks;
  // Ticks fall at 500, 1000 and so on up to 3500 ms, seven in all, since the one at 4000 ms is
  // excluded. They run on the calling thread; one that overruns its slot makes the next start at
  // once.
  for (auto next = start + kTick; next < start + kRun; next += kTick) {
    std::this_thread::sleep_until(next);
    const auto began = Clock::now();
    const std::size_t handled = tick();
    const auto ended = Clock::now();
    ticks.push_back({began, ended});
    f.events += handled;
    // An empty tick is skipped to avoid a division by zero. Otherwise the time is scaled: 2,000
    // events in 50 ms count as 25 ms per 1,000.
    if (handled)
      f.tickMsPer1000.push_back(std::chrono::duration<double, std::milli>(ended - began).count() * 1000.0 /
                                double(handled));
  }
  // The producers go on putting until the last tick has ended, so the load does not ease off
  // during any measured tick.
  stop = true;
  for (auto& t : producers) t.join();
  for (int p = 0; p < kProducers; ++p) {
    f.putUs.insert(f.putUs.end(), putUs[p].begin(), putUs[p].end());
    // Both lists are in time order, so k only moves forward and one pass is enough. With ticks
    // beginning at 500 and 1000 ms, a put that ended at 620 ms belongs to the second; if that tick
    // ended at 1010 ms the latency is 390 ms.
    std::size_t k = 0;
    for (const auto& t : putTimes[p]) {
      while (k < ticks.size() && ticks[k].first <= t) ++k;
      if (k == ticks.size()) break;  // put after the last tick began
      // Counted to the end of the tick, not to the moment of the single event, so the figure is an
      // upper limit for each event.
      f.latencyMs.push_back(std::chrono::duration<double, std::milli>(ticks[k].second - t).count());
    }
  }
  return f;
}

// Percentile 1.0 means the maximum, so tick_ms_per_1000 is the slowest tick of the run and not an
// average.
void Report(benchmark::State& state, const Figures& f) {
  state.counters["events"] = double(f.events);
  state.counters["latency_p99_ms"] = Percentile(f.latencyMs, 0.99);
  state.counters["latency_max_ms"] = Percentile(f.latencyMs, 1.0);
  state.counters["put_p99_us"] = Percentile(f.putUs, 0.99);
  state.counters["put_max_us"] = Percentile(f.putUs, 1.0);
  state.counters["tick_ms_per_1000"] = Percentile(f.tickMsPer1000, 1.0);
}

void BM_EventRoad(benchmark::State& state) {
  BenchRoot root;
  root.XMLCreateDoc();
  if (!root.m_document.LoadFile(Folder() / "park.XML")) return state.SkipWithError("park did not load");
  root.XMLLoad(root.m_document.DocumentElement());
  // The index is put in order after the tree is loaded and before the journal file receives it and
  // events are looked up.
  root.LiftIndex.Sort();
  CZarvoApp app(CZarvoApp::Options{Folder(), {}});
  app.m_jourFile.SetLiftIndex(&root.LiftIndex);
  NullPorts ports;
  NullClock clock;
  BenchAlarms alarms;
  // Filled by position, so the order must follow the members of ShellParts. The same ports object
  // serves seven of the places. All these locals are declared before services and timers and are
  // therefore destroyed after them.
  vexo::ShellParts parts{&app,   &root,  &ports, &alarms, &ports, &ports,
                         &ports, &ports, &ports, &ports,  &clock};
  vexo::AppServices services(parts, {});
  services.Views().block = &ports;
  // The callback throws away whatever function it is given, so work posted through it never runs.
  vexo::FrameTimers timers(services, nullptr, [](std::function<void()>) {});
  for (auto _ : state) {
    const Figures f = Soak([&](const CInpEvent& e) { app.m_inpEventQueue.Put(e); },
                           [&] {
                             // Read before the tick starts. Events that producers add while it
                             // runs are left out of this number.
                             const std::size_t queued = app.m_inpEventQueue.GetCount();
                             // The clock must move before OnTimer, so that the timers find half a
                             // second gone by since the last call.
                             clock.now += kTick;
                             timers.OnTimer(0);
                             return queued;
                           });
    Report(state, f);
  }
}
// One iteration is a complete soak of about four seconds, so the library must not choose the count
// itself.
BENCHMARK(BM_EventRoad)->Iterations(1)->Unit(benchmark::kSecond);

// The lower bound for the road: the same producers and ticks, but the reader only pops, with no
// lookup, journal or drawing.
void BM_BareDeque(benchmark::State& state) {
  std::mutex mutex;
  std::deque<CInpEvent> items;
  for (auto _ : state) {
    const Figures f = Soak(
        [&](const CInpEvent& e) {
          std::lock_guard lock(mutex);
          items.push_back(e);
        },
        [&] {
          std::size_t n = 0;
          CInpEvent out;
          for (;;) {
            {
              // The lock is taken for each item and released before the item is used, so producers
              // can get in between two pops.
              std::lock_guard lock(mutex);
              // The drain ends only when the deque is found empty, so items put during the tick
              // are taken and counted too, unlike the count in BM_EventRoad.
              if (items.empty()) break;
              out = items.front();
              items.pop_front();
            }
            benchmark::DoNotOptimize(out);
            ++n;
          }
          return n;
        });
    Report(state, f);
  }
}
BENCHMARK(BM_BareDeque)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
