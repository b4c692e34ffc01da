// Messages per second and round-trip latency of the dispatcher link over loopback: 1, 4 and 16
// sender ends against one receiving end that echoes, beside the same traffic as bare UDP request
// and reply with one message of the same size per datagram. Two references: stop-and-wait (one
// request at a time per sender) and pipelined (the link's window of 7 requests in flight per
// sender). Both resend after the link's 2000 ms. The link runs on its production timing (100 ms
// ticks, 2000 ms resends). Loss drops datagrams on sending, both ways.
//
// Counters: msgs/s (items_per_second), p50_us and p99_us of a round trip (one request at a time
// from every sender at once: the link's own synchronous request and wait, against a bare UDP
// request and its reply), wrong (replies that did not fit their request), dup (messages that arrived more than once), rcvbuf_err (datagrams
// the kernel dropped for a full receive buffer during the run, read from /proc/net/snmp: the
// machine's count, so other programs' losses show too).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "common/link/disp/ReceivDisp.h"
#include "common/link/disp/SendDisp.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMessageSize = 20;
constexpr std::size_t kWindow = CDispWind::kMaxInFlight;
constexpr auto kResend = std::chrono::milliseconds(CDispWind::kResendMs);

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

long long RcvbufErrors() {
  std::ifstream in("/proc/net/snmp");
  std::string header, values;
  while (std::getline(in, header) && std::getline(in, values)) {
    if (!header.starts_with("Udp:")) continue;
    std::istringstream h(header), v(values);
    std::string name, value;
    while (h >> name && v >> value)
      if (name == "RcvbufErrors") return std::stoll(value);
  }
  return 0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

class Receiver : public CReceivDisp {
 public:
  ~Receiver() override { Stop(); }
  void Log(const std::wstring&) override {}
  void ReportError(const std::wstring&, std::uint32_t) override {}
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  CSendDisp* FindSender(std::uint32_t, std::uint16_t port) override {
    std::lock_guard lock(m_mutex);
    const auto it = m_senders.find(port);
    return it == m_senders.end() ? nullptr : it->second;
  }
  void Disconnect() override {}
  void Serve(std::uint16_t port, CSendDisp* sender) {
    std::lock_guard lock(m_mutex);
    if (sender) {
      m_senders[port] = sender;
    } else {
      m_senders.erase(port);
    }
  }

 private:
  std::mutex m_mutex;
  std::map<std::uint16_t, CSendDisp*> m_senders;
};

// One end: echoes type 7 when echoing, else counts what comes back; notes repetitions by id.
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
    int got = 0, dup = 0;
    std::vector<std::uint32_t> ids;
    while (frame.NextMes(m)) {
      std::uint32_t group = 0;
      if (m_echo && m.ParseGroupErrReq(group)) {
        CDispMsg reply;
        reply.MakeGroupErr(group, ~group);
        Put(reply);
      }
      if (m.Type() != 7) continue;
      if (m_echo) Put(m);
      std::uint32_t id = 0;
      std::memcpy(&id, m.Bytes().data() + 3, 4);
      ids.push_back(id);
      ++got;
    }
    std::lock_guard lock(m_mutex);
    for (std::uint32_t id : ids) {
      if (id >= m_seen.size()) m_seen.resize(id + 1024);
      if (m_seen[id]) ++dup;
      m_seen[id] = true;
    }
    m_count += got;
    m_dup += dup;
    m_cv.notify_all();
  }
  void WaitCount(long n) {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_count >= n; });
  }
  long Duplicates() {
    std::lock_guard lock(m_mutex);
    return m_dup;
  }

 private:
  Receiver& m_r;
  double m_loss;
  bool m_echo;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  long m_count = 0, m_dup = 0;
  std::vector<bool> m_seen;
};

// Senders, each with its own socket, against one receiving socket whose ends echo.
struct LinkPark {
  LinkPark(int senders, double loss) {
    server.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
    server.Start();
    for (int i = 0; i < senders; ++i) {
      auto& c = clients.emplace_back(std::make_unique<Client>());
      c->r.m_localAddress = server.m_localAddress;
      c->r.Start();
      c->end = std::make_unique<End>(server.BoundPort(), c->r, loss, false);
      c->echo = std::make_unique<End>(c->r.BoundPort(), server, loss, true);
      c->r.Serve(server.BoundPort(), c->end.get());
      server.Serve(c->r.BoundPort(), c->echo.get());
      c->end->Start();
      c->echo->Start();
    }
  }
  ~LinkPark() {
    for (auto& c : clients) {
      c->end->Stop();
      c->echo->Stop();
      server.Serve(c->r.BoundPort(), nullptr);
      c->r.Serve(server.BoundPort(), nullptr);
    }
  }
  struct Client {
    Receiver r;
    std::unique_ptr<End> end, echo;
  };
  Receiver server;
  std::vector<std::unique_ptr<Client>> clients;
};

CDispMsg Mes(std::uint32_t id) {
  CDispMsg m;
  m.Begin(7);
  m.PutU32(id);
  m.PutBytes(nullptr, kMessageSize - 7);
  return m;
}

template <typename Each>
void OnEverySender(int senders, const Each& each) {
  std::vector<std::thread> threads;
  for (int i = 0; i < senders; ++i) threads.emplace_back([&, i] { each(i); });
  for (auto& t : threads) t.join();
}

void LinkThroughput(benchmark::State& state) {
  const int senders = static_cast<int>(state.range(0));
  LinkPark park(senders, static_cast<double>(state.range(1)) / 100.0);
  const long burst = 1000;
  long total = 0;
  const long long errors = RcvbufErrors();
  for (auto _ : state) {
    OnEverySender(senders, [&](int i) {
      auto& end = *park.clients[static_cast<std::size_t>(i)]->end;
      for (long k = 0; k < burst; ++k) end.Put(Mes(static_cast<std::uint32_t>(total + k)));
      end.WaitCount(total + burst);
    });
    total += burst;
  }
  long dup = 0;
  for (auto& c : park.clients) dup += c->end->Duplicates() + c->echo->Duplicates();
  state.SetItemsProcessed(total * senders);
  state.counters["dup"] = static_cast<double>(dup);
  state.counters["rcvbuf_err"] = static_cast<double>(RcvbufErrors() - errors);
}

// A synchronous request of the link (its reply completes the caller's wait), one at a time per
// sender, against the bare UDP request and reply below.
void LinkRoundTrip(benchmark::State& state) {
  const int senders = static_cast<int>(state.range(0));
  LinkPark park(senders, 0);
  const long rounds = 200;
  std::vector<double> us;
  std::mutex mutex;
  std::atomic<long> wrong{0};
  std::uint32_t total = 0;
  for (auto _ : state) {
    OnEverySender(senders, [&](int i) {
      auto& end = *park.clients[static_cast<std::size_t>(i)]->end;
      std::vector<double> mine;
      for (std::uint32_t k = 1; k <= rounds; ++k) {
        const auto t0 = Clock::now();
        if (end.GetGroupErr(total + k) != ~(total + k)) ++wrong;
        mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
      std::lock_guard lock(mutex);
      us.insert(us.end(), mine.begin(), mine.end());
    });
    total += rounds;
  }
  state.SetItemsProcessed(static_cast<long>(total) * senders);
  state.counters["p50_us"] = Percentile(us, 0.5);
  state.counters["p99_us"] = Percentile(us, 0.99);
  state.counters["wrong"] = static_cast<double>(wrong);
}

// Bare UDP: clients of 20-byte requests against one echo socket and thread.
struct UdpPark {
  UdpPark(int senders, double loss) : m_loss(loss) {
    server.Open();
    server.Bind(vexo::SockAddrV4::Loopback());
    serverAddr = *server.LocalAddress();
    for (int i = 0; i < senders; ++i) {
      auto& c = clients.emplace_back();
      c.Open();
      c.Bind(vexo::SockAddrV4::Loopback());
    }
    echo = std::thread([this] {
      std::uint8_t buf[64];
      for (;;) {
        auto got = server.ReceiveFrom(buf);
        if (!got) return;
        if (!Drop(m_loss)) server.SendTo(std::span(buf, got->size), got->from);
      }
    });
  }
  ~UdpPark() {
    server.Close();
    echo.join();
  }
  // Requests first to last, at most `window` unanswered at a time, each sent again after 2000 ms
  // without its answer; returns when every one was answered, with each answer's round trip.
  void Exchange(vexo::UdpSocket& client, std::uint32_t first, std::uint32_t last, std::size_t window,
                std::vector<double>* us) {
    struct Pending {
      Clock::time_point sent, first;
    };
    std::map<std::uint32_t, Pending> pending;
    std::uint32_t next = first;
    const auto send = [&](std::uint32_t id) {
      std::uint8_t req[kMessageSize] = {};
      std::memcpy(req, &id, 4);
      if (!Drop(m_loss)) client.SendTo(req, serverAddr);
    };
    while (next <= last || !pending.empty()) {
      while (next <= last && pending.size() < window) {
        const auto now = Clock::now();
        pending[next] = {now, now};
        send(next++);
      }
      auto oldest = Clock::time_point::max();
      for (auto& [id, p] : pending) oldest = std::min(oldest, p.sent);
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(oldest + kResend - Clock::now());
      std::uint8_t buf[64];
      auto got = client.ReceiveFrom(buf, std::max(wait, std::chrono::milliseconds(0)));
      if (got && got->size >= 4) {
        std::uint32_t back = 0;
        std::memcpy(&back, buf, 4);
        const auto it = pending.find(back);
        if (it != pending.end()) {
          if (us)
            us->push_back(std::chrono::duration<double, std::micro>(Clock::now() - it->second.first).count());
          pending.erase(it);
        }
        continue;
      }
      const auto now = Clock::now();
      for (auto& [id, p] : pending)
        if (now - p.sent >= kResend) {
          p.sent = now;
          send(id);
        }
    }
  }
  double m_loss;
  vexo::UdpSocket server;
  std::vector<vexo::UdpSocket> clients;
  vexo::SockAddrV4 serverAddr;
  std::thread echo;
};

// range(2): requests in flight per sender (1: stop-and-wait, 7: the link's window).
void UdpThroughput(benchmark::State& state) {
  const int senders = static_cast<int>(state.range(0));
  UdpPark park(senders, static_cast<double>(state.range(1)) / 100.0);
  const auto window = static_cast<std::size_t>(state.range(2));
  const std::uint32_t burst = state.range(1) > 0 ? 100 : 1000;
  std::uint32_t total = 0;
  const long long errors = RcvbufErrors();
  for (auto _ : state) {
    OnEverySender(senders, [&](int i) {
      park.Exchange(park.clients[static_cast<std::size_t>(i)], total + 1, total + burst, window, nullptr);
    });
    total += burst;
  }
  state.SetItemsProcessed(static_cast<long>(total) * senders);
  state.counters["rcvbuf_err"] = static_cast<double>(RcvbufErrors() - errors);
}

void UdpRoundTrip(benchmark::State& state) {
  const int senders = static_cast<int>(state.range(0));
  UdpPark park(senders, 0);
  const std::uint32_t rounds = 200;
  std::vector<double> us;
  std::mutex mutex;
  std::uint32_t total = 0;
  for (auto _ : state) {
    OnEverySender(senders, [&](int i) {
      std::vector<double> mine;
      for (std::uint32_t k = 1; k <= rounds; ++k)
        park.Exchange(park.clients[static_cast<std::size_t>(i)], total + k, total + k, 1, &mine);
      std::lock_guard lock(mutex);
      us.insert(us.end(), mine.begin(), mine.end());
    });
    total += rounds;
  }
  state.SetItemsProcessed(static_cast<long>(total) * senders);
  state.counters["p50_us"] = Percentile(us, 0.5);
  state.counters["p99_us"] = Percentile(us, 0.99);
}

}  // namespace

BENCHMARK(LinkThroughput)
    ->ArgsProduct({{1, 4, 16}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(UdpThroughput)
    ->ArgsProduct({{1, 4, 16}, {0}, {1, static_cast<long>(kWindow)}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(LinkThroughput)
    ->Args({1, 5})
    ->Args({4, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(UdpThroughput)
    ->Args({1, 5, static_cast<long>(kWindow)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(LinkRoundTrip)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(UdpRoundTrip)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
