#pragma once
// Test doubles of the dispatcher link: a pump the test drives, and a sender whose datagrams are
// captured and deciphered instead of sent.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/link/disp/ReplyPump.h"
#include "common/link/disp/SendDisp.h"
#include "common/link/testsupport/ManualTicks.h"
#include "platform/net/SockAddr.h"

namespace vexo::test {

// A pump whose clock the test advances: a wait ends when its event is set, when a posted message
// is waiting (if it waits for messages), or when the driven time has reached its end. Records
// its calls as "wait <ms>", "wait <ms> messages" and "dispatch".
class DrivenPump : public MessagePump {
 public:
  Woken Wait(ReplySignal& signal, unsigned which, std::chrono::milliseconds timeout, bool messages) override {
    signal.SetWaker([this] {
      std::lock_guard lock(m_mutex);
      m_cv.notify_all();
    });
    Woken woken = Woken::Timeout;
    {
      std::unique_lock lock(m_mutex);
      m_calls.push_back("wait " + std::to_string(timeout.count()) + (messages ? " messages" : ""));
      ++m_waits;
      const auto end = m_now + timeout;
      m_blocking = [&, end] {
        return !signal.Ready(which) && !(messages && !m_posted.empty()) && m_now < end;
      };
      m_cv.notify_all();
      m_cv.wait(lock, [&] { return !m_blocking(); });
      m_blocking = nullptr;
      if (signal.Ready(which)) {
        woken = Woken::Signal;
      } else if (messages && !m_posted.empty()) {
        woken = Woken::Message;
      }
    }
    signal.SetWaker(nullptr);
    return woken;
  }
  bool Dispatch() override {
    std::deque<std::function<void()>> posted;
    {
      std::lock_guard lock(m_mutex);
      m_calls.push_back("dispatch");
      posted.swap(m_posted);
    }
    for (auto& f : posted) {
      if (!f) return false;  // the quit message
      f();
    }
    return true;
  }
  std::int64_t Seconds() override {
    std::lock_guard lock(m_mutex);
    return m_now.count() / 1000;
  }

  void Advance(std::chrono::milliseconds d) {
    std::lock_guard lock(m_mutex);
    m_now += d;
    m_cv.notify_all();
  }
  // A message for the waiting thread; an empty one is the quit message.
  void Post(std::function<void()> f) {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(f));
    m_cv.notify_all();
  }
  // Waits (bounded, real time) until the n-th wait has begun.
  bool WaitWaits(int n) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_waits >= n; });
  }
  // Waits (bounded, real time) until a call recorded as `call` has begun, however many came
  // before it.
  bool WaitCall(const std::string& call) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(10),
                         [&] { return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end(); });
  }
  // Waits (bounded, real time) until a wait is blocked: nothing it waits for has come and its
  // driven time has not run out. False when none blocks within 10 s, as when the waiter has
  // ended instead of waiting on: the event that shows a wait did not end too early.
  bool WaitBlocked() {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_blocking && m_blocking(); });
  }
  int Waits() {
    std::lock_guard lock(m_mutex);
    return m_waits;
  }
  std::chrono::milliseconds Now() {
    std::lock_guard lock(m_mutex);
    return m_now;
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::chrono::milliseconds m_now{0};
  std::function<bool()> m_blocking;  // while a wait runs: whether it is blocked (under m_mutex)
  int m_waits = 0;
  std::deque<std::function<void()>> m_posted;
  std::vector<std::string> m_calls;
};

inline constexpr char kTestKeyHex[] = "1032547698BADCFE0123456789ABCDEF";

inline IdeaSchedule TestSchedule() {
  IdeaSchedule s{};
  const std::uint8_t key[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  IdeaSetKey(s, key);
  return s;
}

constexpr std::uint32_t kPeerAddress = SockAddrV4::FromOctets(127, 0, 0, 1).NetworkOrder();
constexpr std::uint32_t kPeerPort = 4000;

// Keeps every frame it sends (deciphered again), every log line and every frame handled.
class CaptureLink : public CSendDisp {
 public:
  explicit CaptureLink(LinkClock& clock, std::uint32_t mode = 0)
      : CSendDisp(kPeerAddress, kPeerPort, mode, clock) {
    SetSchedule(TestSchedule());
  }
  ~CaptureLink() override { Stop(); }
  using CSendDisp::Handling;

  void LogSent(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void LogRecv(std::uint32_t, std::uint32_t, const CPackDisp&) override {}
  void Log(const std::wstring& text) override { Note(m_logs, text); }
  void ReportError(const std::wstring& text, std::uint32_t) override { Note(m_logs, text); }
  void LogHex(const std::wstring&, const std::uint8_t*, std::size_t) override {}
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t, std::uint32_t) override {
    CPackDisp f;
    const IdeaSchedule key = TestSchedule();
    const bool ok = f.Decode(std::span(data, length), &key);
    std::lock_guard lock(m_mutex);
    if (!ok) ++m_bad;
    m_sent.push_back(f);
    m_cv.notify_all();
    return static_cast<int>(length);
  }
  void Lost(std::uint32_t, std::uint32_t) override {
    std::lock_guard lock(m_mutex);
    ++m_lostCalls;
  }
  void Handling(CPackDisp& frame) override {
    std::lock_guard lock(m_mutex);
    m_handled.push_back(frame);
  }

  // Waits (bounded) until n frames have been sent in all.
  bool WaitSent(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, limit, [&] { return m_sent.size() >= n; });
  }
  std::vector<CPackDisp> Sent() {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }
  std::vector<CPackDisp> Handled() {
    std::lock_guard lock(m_mutex);
    return m_handled;
  }
  std::vector<std::wstring> Logs() {
    std::lock_guard lock(m_mutex);
    return m_logs;
  }
  int LostCalls() {
    std::lock_guard lock(m_mutex);
    return m_lostCalls;
  }
  int Bad() {
    std::lock_guard lock(m_mutex);
    return m_bad;
  }

 private:
  void Note(std::vector<std::wstring>& to, const std::wstring& text) {
    std::lock_guard lock(m_mutex);
    to.push_back(text);
  }
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<CPackDisp> m_sent, m_handled;
  std::vector<std::wstring> m_logs;
  int m_lostCalls = 0;
  int m_bad = 0;
};

// A datagram from the peer: a frame with the sequence number, messages and trailer, enciphered.
inline std::vector<std::uint8_t> PeerDatagram(std::uint8_t seq, const std::vector<CDispMsg>& messages,
                                              const std::vector<std::uint8_t>& trailer = {}) {
  CPackDisp f;
  for (const auto& m : messages) f.AddMes(m);
  f.SetSeq(seq);
  f.AddTrailer(trailer);
  std::uint8_t wire[CPackDisp::kMaxDatagram];
  const IdeaSchedule key = TestSchedule();
  return {wire, wire + f.Encode(wire, &key)};
}

// A message of the type, `length` bytes long, whose first body bytes hold `id`.
inline CDispMsg NumberedMes(std::uint32_t id, std::size_t length = 10, std::uint8_t type = 7) {
  CDispMsg m;
  m.Begin(type);
  m.PutU32(id);
  for (std::size_t i = 7; i < length; ++i) m.PutU8(static_cast<std::uint8_t>(i));
  return m;
}

inline std::vector<std::uint32_t> Ids(CPackDisp f) {
  std::vector<std::uint32_t> out;
  f.m_cursor = 4;
  CDispMsg m;
  while (f.NextMes(m)) {
    if (m.Type() != 7) continue;
    m.SetCursor(3);
    out.push_back(m.GetU32().value_or(0));
  }
  return out;
}

}  // namespace vexo::test
