// The far end of a dispatcher link for tests: the same link over real UDP on 127.0.0.1, which
// echoes every message of type 7 it receives and can drop, delay or duplicate datagrams with a
// seeded random source. Prints "PORT <n>" when bound and "STATS received=<n> dup=<n> unordered=<n>"
// (messages whose number is not above the one before it in the same frame) when it
// ends: on a link-closed message, on end of stdin, or after --timeout seconds.
//
//   peer_DispPeer --key <32 hex digits> [--drop P] [--dup P] [--delay-ms N --delay P]
//                 [--seed N] [--tick-ms N] [--timeout S]
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "common/link/LinkKey.h"
#include "common/link/ReceivDisp.h"
#include "common/link/SendDisp.h"
#include "platform/text/Text.h"

namespace {

struct Options {
  std::string key;
  double drop = 0, dup = 0, delay = 0;
  int delayMs = 0;
  unsigned seed = 1;
  int tickMs = 100;
  int timeout = 120;
};

class Faults {
 public:
  explicit Faults(const Options& o) : m_o(o), m_random(o.seed) {}
  bool Hit(double p) {
    std::lock_guard lock(m_mutex);
    return p > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < p;
  }
  const Options& Opt() const { return m_o; }

 private:
  const Options& m_o;
  std::mutex m_mutex;
  std::mt19937 m_random;
};

class PeerReceiver;

class PeerLink : public CSendDisp {
 public:
  PeerLink(std::uint32_t address, std::uint32_t port, PeerReceiver& receiver, Faults& faults,
           std::shared_ptr<vexo::TickSource> ticks)
      : CSendDisp(address, port, 0, std::move(ticks)), m_receiver(receiver), m_faults(faults) {}
  ~PeerLink() override {
    Stop();
    std::unique_lock lock(m_delayMutex);
    m_ending = true;
    m_delayCv.notify_all();
    lock.unlock();
    if (m_delayer.joinable()) m_delayer.join();
  }

  void LogSent(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void LogRecv(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void Log(const std::wstring& text) override { std::cerr << vexo::ToUtf8(text) << "\n"; }
  void ReportError(const std::wstring& text, std::uint32_t code) override {
    std::cerr << vexo::ToUtf8(text) << " " << code << "\n";
  }
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) override;
  void Lost(std::uint32_t, std::uint32_t) override { std::cerr << "lost\n"; }
  void Handling(CPackDisp& frame) override;

  int m_received = 0, m_dups = 0, m_unordered = 0;  // the receiving thread's
  std::set<std::uint32_t> m_seen;

 private:
  void Delayer();
  PeerReceiver& m_receiver;
  Faults& m_faults;
  std::mutex m_delayMutex;
  std::condition_variable m_delayCv;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::vector<std::uint8_t>>> m_delayed;
  bool m_ending = false;
  std::thread m_delayer;
};

class PeerReceiver : public CReceivDisp {
 public:
  PeerReceiver(Faults& faults, std::shared_ptr<vexo::TickSource> ticks, IdeaSchedule key)
      : m_faults(faults), m_ticks(std::move(ticks)), m_key(key) {}
  ~PeerReceiver() override { Stop(); }
  void Log(const std::wstring& text) override { std::cerr << vexo::ToUtf8(text) << "\n"; }
  void ReportError(const std::wstring& text, std::uint32_t code) override {
    std::cerr << vexo::ToUtf8(text) << " " << code << "\n";
  }
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  CSendDisp* FindSender(std::uint32_t address, std::uint16_t port) override {
    if (m_faults.Hit(m_faults.Opt().drop)) return nullptr;  // dropped on the way in
    std::lock_guard lock(m_mutex);
    return m_link && m_link->PeerAddress() == address && m_link->PeerPort() == port ? m_link.get() : nullptr;
  }
  CSendDisp* OnNewPeer(std::uint32_t address, std::uint16_t port, const std::uint8_t*, std::size_t) override {
    std::lock_guard lock(m_mutex);
    if (m_link) return nullptr;
    m_link = std::make_unique<PeerLink>(address, port, *this, m_faults, m_ticks);
    m_link->SetSchedule(m_key);
    m_link->Start();
    m_ready.Set();
    return m_link.get();
  }
  void Disconnect() override {}
  PeerLink* Link() {
    std::lock_guard lock(m_mutex);
    return m_link.get();
  }
  vexo::Event m_ready{vexo::Event::Mode::Manual, false};
  vexo::Event m_done{vexo::Event::Mode::Manual, false};

 private:
  Faults& m_faults;
  std::shared_ptr<vexo::TickSource> m_ticks;
  IdeaSchedule m_key;
  std::mutex m_mutex;
  std::unique_ptr<PeerLink> m_link;
};

int PeerLink::Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) {
  if (m_faults.Hit(m_faults.Opt().drop)) return static_cast<int>(length);  // lost on the way out
  if (m_faults.Opt().delayMs > 0 && m_faults.Hit(m_faults.Opt().delay)) {
    std::lock_guard lock(m_delayMutex);
    if (!m_delayer.joinable()) m_delayer = std::thread([this] { Delayer(); });
    m_delayed.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(m_faults.Opt().delayMs),
                           std::vector<std::uint8_t>(data, data + length));
    m_delayCv.notify_all();
    return static_cast<int>(length);
  }
  const int n = m_receiver.Send(data, length, address, port);
  if (n >= 0 && m_faults.Hit(m_faults.Opt().dup)) m_receiver.Send(data, length, address, port);
  return n;
}

void PeerLink::Delayer() {
  std::unique_lock lock(m_delayMutex);
  while (!m_ending) {
    if (m_delayed.empty()) {
      m_delayCv.wait(lock);
      continue;
    }
    const auto due = m_delayed.front().first;
    if (m_delayCv.wait_until(lock, due) == std::cv_status::timeout || std::chrono::steady_clock::now() >= due) {
      auto bytes = std::move(m_delayed.front().second);
      m_delayed.pop_front();
      lock.unlock();
      m_receiver.Send(bytes.data(), bytes.size(), PeerAddress(), PeerPort());
      lock.lock();
    }
  }
}

void PeerLink::Handling(CPackDisp& frame) {
  CDispMsg m;
  bool first = true;
  std::uint32_t last = 0;
  while (frame.NextMes(m)) {
    if (m.Type() == CDispMsg::kTypeClose) {
      m_receiver.m_done.Set();
    }
    if (m.Type() != 7) continue;
    m.SetCursor(3);
    const std::uint32_t id = m.GetU32().value_or(0);
    if (!first && id <= last) ++m_unordered;
    first = false;
    last = id;
    if (!m_seen.insert(id).second) ++m_dups;
    ++m_received;
    Put(m);
  }
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--key") o.key = v;
    else if (k == "--drop") o.drop = std::atof(v.c_str());
    else if (k == "--dup") o.dup = std::atof(v.c_str());
    else if (k == "--delay") o.delay = std::atof(v.c_str());
    else if (k == "--delay-ms") o.delayMs = std::atoi(v.c_str());
    else if (k == "--seed") o.seed = static_cast<unsigned>(std::atoi(v.c_str()));
    else if (k == "--tick-ms") o.tickMs = std::atoi(v.c_str());
    else if (k == "--timeout") o.timeout = std::atoi(v.c_str());
    else return false;
  }
  return o.key.size() == 32 && o.tickMs > 0 && o.timeout > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::cerr << "usage: peer_DispPeer --key <32 hex digits> [options]\n";
    return 2;
  }
  IdeaSchedule key{};
  const CLinkKey k = CLinkKey::FromHexDigits(vexo::FromUtf8(o.key));
  IdeaSetKey(key, k.m_key.data());
  Faults faults(o);
  auto ticks = std::make_shared<vexo::SteadyTicks>(std::chrono::milliseconds(o.tickMs));
  PeerReceiver receiver(faults, ticks, key);
  receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
  try {
    receiver.Start();
  } catch (...) {
    std::cerr << "cannot bind\n";
    return 1;
  }
  std::printf("PORT %u\n", unsigned(receiver.BoundPort()));
  std::fflush(stdout);

  std::thread stdinWatch([&] {
    char buf[64];
    while (::read(0, buf, sizeof buf) > 0) {
    }
    receiver.m_done.Set();
  });
  stdinWatch.detach();
  receiver.m_done.Wait(std::chrono::seconds(o.timeout));

  int received = 0, dups = 0, unordered = 0;
  PeerLink* link = receiver.Link();
  if (link) link->Stop();
  receiver.Stop();  // the receiving thread, which counts, has ended
  if (link) {
    received = link->m_received;
    dups = link->m_dups;
    unordered = link->m_unordered;
  }
  std::printf("STATS received=%d dup=%d unordered=%d\n", received, dups, unordered);
  std::fflush(stdout);
  std::_Exit(0);  // the stdin watcher may still sit in read()
}
