// Messages per second and round-trip latency through two dispatcher link ends over loopback,
// against the same traffic as bare UDP request and reply, at 0 % and 5 % loss (datagrams dropped
// on sending, both ways). The link runs on its production timing (100 ms ticks, 2000 ms resends);
// bare UDP resends a request after the same 2000 ms.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "common/link/disp/ReceivDisp.h"
#include "common/link/disp/SendDisp.h"

namespace {

IdeaSchedule Key() {
  IdeaSchedule s{};
  const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  IdeaSetKey(s, key);
  return s;
}

bool Drop(double p) {
  thread_local std::mt19937 random{std::random_device{}()};
  return p > 0 && std::uniform_real_distribution<double>(0, 1)(random) < p;
}

class End;

class Receiver : public CReceivDisp {
 public:
  ~Receiver() override { Stop(); }
  void Log(const std::wstring&) override {}
  void ReportError(const std::wstring&, std::uint32_t) override {}
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  CSendDisp* FindSender(std::uint32_t, std::uint16_t) override { return m_sender.load(); }
  void Disconnect() override {}
  std::atomic<CSendDisp*> m_sender{nullptr};
};

// One end: echoes type 7 when echoing, else counts what comes back.
class End : public CSendDisp {
 public:
  End(std::uint16_t peerPort, Receiver& r, double loss, bool echo)
      : CSendDisp(vexo::SockAddrV4::Loopback().NetworkOrder(), peerPort, 0),
        m_r(r),
        m_loss(loss),
        m_echo(echo) {
    SetSchedule(Key());
  }
  ~End() override { Stop(); }
  void LogSent(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void LogRecv(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void Log(const std::wstring&) override {}
  void ReportError(const std::wstring&, std::uint32_t) override {}
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  int Send(const std::uint8_t* d, std::size_t n, std::uint32_t a, std::uint32_t p) override {
    if (Drop(m_loss)) return static_cast<int>(n);
    return m_r.Send(d, n, a, p);
  }
  void Lost(std::uint32_t, std::uint32_t) override {}
  void Handling(CPackDisp& frame) override {
    CDispMsg m;
    int got = 0;
    while (frame.NextMes(m)) {
      if (m.Type() != 7) continue;
      if (m_echo) Put(m);
      ++got;
    }
    std::lock_guard lock(m_mutex);
    m_count += got;
    m_cv.notify_all();
  }
  void WaitCount(long n) {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_count >= n; });
  }
  long Count() {
    std::lock_guard lock(m_mutex);
    return m_count;
  }

 private:
  Receiver& m_r;
  double m_loss;
  bool m_echo;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  long m_count = 0;
};

struct LinkPair {
  explicit LinkPair(double loss) {
    ra.m_localAddress = rb.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
    ra.Start();
    rb.Start();
    a = std::make_unique<End>(rb.BoundPort(), ra, loss, false);
    b = std::make_unique<End>(ra.BoundPort(), rb, loss, true);
    ra.m_sender = a.get();
    rb.m_sender = b.get();
    a->Start();
    b->Start();
  }
  ~LinkPair() {
    a->Stop();
    b->Stop();
    ra.m_sender = nullptr;
    rb.m_sender = nullptr;
  }
  Receiver ra, rb;
  std::unique_ptr<End> a, b;
};

CDispMsg Mes(std::uint32_t id) {
  CDispMsg m;
  m.Begin(7);
  m.PutU32(id);
  m.PutBytes(nullptr, 13);  // 20 bytes
  return m;
}

void LinkThroughput(benchmark::State& state) {
  LinkPair pair(state.range(0) / 100.0);
  const long burst = 1000;
  long total = 0;
  for (auto _ : state) {
    for (long i = 0; i < burst; ++i) pair.a->Put(Mes(static_cast<std::uint32_t>(i)));
    total += burst;
    pair.a->WaitCount(total);
  }
  state.SetItemsProcessed(total);
}

void LinkRoundTrip(benchmark::State& state) {
  LinkPair pair(state.range(0) / 100.0);
  long total = 0;
  for (auto _ : state) {
    pair.a->Put(Mes(0));
    pair.a->WaitCount(++total);
  }
  state.SetItemsProcessed(total);
}

// Bare UDP: a request of 20 bytes, an echo thread, resend after 2000 ms without an answer.
struct UdpPair {
  explicit UdpPair(double loss) : m_loss(loss) {
    client.Open();
    server.Open();
    client.Bind(vexo::SockAddrV4::Loopback());
    server.Bind(vexo::SockAddrV4::Loopback());
    serverAddr = *server.LocalAddress();
    echo = std::thread([this] {
      std::uint8_t buf[64];
      for (;;) {
        auto got = server.ReceiveFrom(buf);
        if (!got) return;
        if (!Drop(m_loss)) server.SendTo(std::span(buf, got->size), got->from);
      }
    });
  }
  ~UdpPair() {
    server.Close();
    echo.join();
  }
  // Sends one request and waits for its answer.
  void RoundTrip(std::uint32_t id) {
    std::uint8_t req[20] = {};
    std::memcpy(req, &id, 4);
    for (;;) {
      if (!Drop(m_loss)) client.SendTo(req, serverAddr);
      std::uint8_t buf[64];
      for (;;) {
        auto got = client.ReceiveFrom(buf, std::chrono::milliseconds(2000));
        if (!got) break;  // timed out: send again
        std::uint32_t back = 0;
        std::memcpy(&back, buf, 4);
        if (back == id) return;
      }
    }
  }
  double m_loss;
  vexo::UdpSocket client, server;
  vexo::SockAddrV4 serverAddr;
  std::thread echo;
};

void UdpRoundTrip(benchmark::State& state) {
  UdpPair pair(state.range(0) / 100.0);
  std::uint32_t id = 0;
  for (auto _ : state) pair.RoundTrip(++id);
  state.SetItemsProcessed(id);
}

// Throughput of bare UDP: one request at a time, as a request and reply protocol goes.
void UdpThroughput(benchmark::State& state) {
  UdpPair pair(state.range(0) / 100.0);
  std::uint32_t id = 0;
  for (auto _ : state)
    for (long i = 0; i < state.range(1); ++i) pair.RoundTrip(++id);
  state.SetItemsProcessed(id);
}

}  // namespace

BENCHMARK(LinkThroughput)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(UdpThroughput)->Args({0, 1000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(UdpThroughput)->Args({5, 100})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(LinkRoundTrip)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);
BENCHMARK(LinkRoundTrip)->Arg(5)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);
BENCHMARK(UdpRoundTrip)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);
BENCHMARK(UdpRoundTrip)->Arg(5)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);
BENCHMARK_MAIN();
