// The update service's notices on the message bus: 255 connected client instances, one notice
// each from the service's fan-out (Fire_Notification → the instance's signal → the client's sink),
// against bare signals of the same count, one to each of 255 listening connections, in the same
// run on the same private bus. Per notice: the time from the first send to the last arrival,
// divided by 255.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ipc/Bus.h"
#include "update/service/RenovoBus.h"
#include "update/service/RenovoMng.h"
#include "update/service/RenovoModule.h"
#include "update/service/lib/RenovoClient.h"

// Each benchmark starts its own dbus-daemon, connects 255 receivers, then sends one message to
// each of them per pass and waits until all have arrived. Arrivals is the meeting point: receivers
// count into it, and the timed loop blocks on a running total that is never reset. The service run
// goes through the module's client instances, while the bare run emits directly to each listener's
// unique name. The environment declared here is handed on to the daemon.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vexo;
using namespace vexo::renovo;
using namespace std::chrono_literals;
constexpr int kClients = 255;

// A private bus in a temporary folder for the whole run.
struct Daemon {
  fs::path dir;
  std::string address;
  // It stays -1 when no daemon was started, and the destructor depends on that.
  pid_t pid = -1;
  Daemon() {
    std::string tmpl = (fs::temp_directory_path() / "vexo-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    // The bare run alone opens 256 connections for one user, the emitter and 255 listeners, so the
    // limit is set well above that.
    std::ofstream(dir / "bus.conf") << "<busconfig><type>session</type><listen>unix:path=" << (dir / "bus").string()
                                    << "</listen><auth>EXTERNAL</auth><limit name=\"max_connections_per_user\">4096"
                                       "</limit><policy context=\"default\"><allow send_destination=\"*\"/>"
                                       "<allow own=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end is closed before the write end is copied to 3. If the read end were itself
    // descriptor 3, the other order would close the copy just made.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string config = "--config-file=" + (dir / "bus.conf").string();
    // With --nofork the spawned pid stays the daemon's own, so the destructor can signal it and
    // wait for it. The address comes back through descriptor 3.
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(config.c_str()),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address=3"), nullptr};
    // The pid is set back by hand because its value is unspecified after a failed spawn.
    if (::posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent has closed its write end by now, so a daemon that exits without printing gives
    // end of file and not an endless wait.
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(fds[0]);
  }
  ~Daemon() {
    // The test also matters for the kill: a pid of -1 would send the signal to every process the
    // user may signal.
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

struct Arrivals {
  std::mutex lock;
  std::condition_variable cv;
  int count = 0;
  void One() {
    std::lock_guard g(lock);
    // Waiters are woken only when the total reaches a multiple of 255, so WaitFor must be given
    // such a multiple: 255, 510 and so on.
    if (++count % kClients == 0) cv.notify_all();
  }
  void WaitFor(int n) {
    std::unique_lock g(lock);
    cv.wait(g, [&] { return count >= n; });
  }
};

struct CountingSink : IRenovoReceive {
  Arrivals& arrivals;
  explicit CountingSink(Arrivals& a) : arrivals(a) {}
  HRESULT Notification(std::uint32_t, std::uint32_t, const std::wstring&) override {
    arrivals.One();
    return S_OK;
  }
};

void BM_ServiceFanOut(benchmark::State& state) {
  Daemon daemon;
  daemon::ModuleOptions o;
  o.rootFolder = daemon.dir / "Renovo";
  o.installRoot = daemon.dir;
  daemon::CRenovoModule module(o, nullptr, nullptr);
  daemon::CRenovoBus service(module, ipc::Bus::AtAddress(daemon.address, bus::kName),
                             ipc::Bus::AtAddress(daemon.address), [](std::uint32_t) { return true; });
  if (!service.Start()) {
    state.SkipWithError("no bus");
    return;
  }
  // The module's message loop needs a thread of its own, since this one creates the clients and
  // runs the timing.
  std::thread loop([&] { module.RunMessageLoop(); });
  Arrivals arrivals;
  CountingSink sink(arrivals);
  std::vector<std::unique_ptr<CRenovoClient>> clients;
  HRESULT hr = S_OK;
  for (int i = 0; i < kClients; ++i) clients.push_back(CRenovoClient::Create(daemon.address, sink, hr, 30s));
  // The instances are copied once, after all clients have been created, so looking them up is not
  // timed.
  const auto instances = module.m_clients.Copy();
  int expected = 0;
  for (auto _ : state) {
    for (const auto& instance : instances) instance->Fire_Notification(nfCopyFile, 0, L"Renovo\\Struct.xml");
    expected += kClients;
    arrivals.WaitFor(expected);
  }
  // The rate is notices per second and the inversion makes it seconds per notice: a pass of 5.1 ms
  // gives 0.0051 / 255 = 0.00002, which the console shows with a u suffix.
  state.counters["us_per_notice"] = benchmark::Counter(
      static_cast<double>(kClients) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::OneK::kIs1000);
  // The clients go before the join, because nothing else here brings the message loop to an end.
  clients.clear();
  loop.join();
}

void BM_BareSignal(benchmark::State& state) {
  Daemon daemon;
  auto emitter = ipc::Bus::AtAddress(daemon.address);
  Arrivals arrivals;
  std::vector<std::unique_ptr<ipc::Bus>> listeners;
  // Declared after the listeners, so the subscriptions are destroyed before the connections they
  // were made on.
  std::vector<std::unique_ptr<ipc::Exported>> subscriptions;
  for (int i = 0; i < kClients; ++i) {
    listeners.push_back(ipc::Bus::AtAddress(daemon.address));
    // The signature \"uus\" has to match the two unsigned numbers and the string that Emit sends
    // below.
    subscriptions.push_back(listeners.back()->Subscribe(emitter->UniqueName(), "/bench", "org.vexo.Bench", "Note",
                                                        "uus", [&](const ipc::Values&) { arrivals.One(); }));
  }
  int expected = 0;
  for (auto _ : state) {
    for (const auto& l : listeners)
      emitter->Emit("/bench", "org.vexo.Bench", "Note",
                    {std::uint32_t{nfCopyFile}, std::uint32_t{0}, std::string("Renovo\\Struct.xml")}, l->UniqueName());
    // The target grows by 255 with each pass, in step with the total in arrivals, so one pass
    // cannot be satisfied by the signals of the pass before.
    expected += kClients;
    arrivals.WaitFor(expected);
  }
  state.counters["us_per_notice"] = benchmark::Counter(
      static_cast<double>(kClients) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::OneK::kIs1000);
}

BENCHMARK(BM_ServiceFanOut)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSignal)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
