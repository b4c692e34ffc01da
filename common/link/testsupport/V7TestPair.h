#pragma once
// A derived sender and receiver for the V7 link tests: they record what the bases log, send and
// deliver, and a clock that the test drives.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/link/log/BaseLog.h"
#include "common/link/testsupport/ManualTicks.h"
#include "common/link/v7/ReceivV7.h"
#include "common/link/v7/SendV7.h"

namespace vexo::test {

inline CEndpointV7 Endpoint(std::int64_t ident, std::uint32_t sub = 0) {
  CEndpointV7 e;
  e.m_ident = ident;
  e.m_sub = sub;
  return e;
}

// The console's client identifier (0xBC614E) and the lift unit it talks to.
inline const CEndpointV7 kOwn = Endpoint(12345678);
inline const CEndpointV7 kRemote = Endpoint(4321);

// A numbered lift-unit frame from the console whose one message byte tells frames apart.
inline CPackV7 Ordinary(std::uint8_t marker) {
  CPackV7 f(kOwn, kRemote);
  f.m_kind = 4;
  f.m_subkind = 1;
  f.PackHeader();
  const std::uint8_t data[] = {2, marker};
  f.AppendData(data);
  return f;
}

// A frame as it goes on the wire: scrambled under a key, or block-enciphered carrying one.
inline std::vector<std::uint8_t> Scrambled(CPackV7 f, const CLinkKey& key) {
  std::vector<std::uint8_t> out(kMaxScrambledV7);
  out.resize(f.Scramble(out, key));
  return out;
}
inline std::vector<std::uint8_t> Enciphered(CPackV7 f, const CLinkKey& carried) {
  std::vector<std::uint8_t> out(kFrameSizeV7);
  out.resize(f.Encipher(out, carried));
  return out;
}

// Its times move when the test says, and so do the ticks of a window that ticks on it.
class DrivenClock final : public ManualTicks {
 public:
  using ManualTicks::Advance;  // n ticks
  std::uint32_t TickMs() override { return m_ms; }
  std::int64_t UnixSeconds() override { return m_s; }
  void Advance(std::chrono::milliseconds d) {
    m_ms += static_cast<std::uint32_t>(d.count());
    m_s += d.count() / 1000;
  }
  void AdvanceSeconds(std::int64_t s) {
    m_ms += static_cast<std::uint32_t>(s * 1000);
    m_s += s;
  }

 private:
  std::atomic<std::uint32_t> m_ms{0xFFFF0000u};  // close to the wrap of the 32-bit tick count
  std::atomic<std::int64_t> m_s{1'700'000'000};
};

// Log lines of either side, in the order they came.
class LogRecord {
 public:
  void Add(std::wstring line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
  }
  std::vector<std::wstring> Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  bool Has(const std::wstring& line) const {
    for (const auto& l : Lines())
      if (l == line) return true;
    return false;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::wstring> m_lines;
};

class TestSenderV7 final : public CSendV7 {
 public:
  TestSenderV7(CReceivV7& receiver, LogRecord& log) : m_receiver(receiver), m_log(log) {}
  ~TestSenderV7() override { Stop(); }

  void Notify() override { ++m_notified; }
  void Log(std::wstring_view text) override { m_log.Add(std::wstring(text)); }
  void ReportError(std::wstring_view text, std::uint32_t code) override {
    m_log.Add(std::wstring(text) + L" #" + std::to_wstring(code));
  }
  void LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int) override {
    m_log.Add(CBaseLog::PutHex(text, bytes));
  }
  CReceivV7& Receiver() override { return m_receiver; }
  void LogSent(const CEndpointV7&, const vexo::SockAddrV4&, const CPackV7& frame, std::size_t) override {
    std::lock_guard lock(m_mutex);
    m_sent.push_back(frame);
  }

  std::vector<CPackV7> Sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }
  std::size_t SentCount() const { return Sent().size(); }
  void ClearSent() {
    std::lock_guard lock(m_mutex);
    m_sent.clear();
  }
  int Notified() const { return m_notified; }

 private:
  CReceivV7& m_receiver;
  LogRecord& m_log;
  mutable std::mutex m_mutex;
  std::vector<CPackV7> m_sent;
  std::atomic<int> m_notified{0};
};

class TestReceiverV7 final : public CReceivV7 {
 public:
  explicit TestReceiverV7(LogRecord& log) : m_log(log) {}
  ~TestReceiverV7() override { Stop(); }

  void Log(std::wstring_view text, int) override { m_log.Add(std::wstring(text)); }
  void ReportError(std::wstring_view text, std::uint32_t code) override {
    m_log.Add(std::wstring(text) + L" #" + std::to_wstring(code));
  }
  void LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int) override {
    m_log.Add(CBaseLog::PutHex(text, bytes));
  }
  void OnFrame(const CPackV7& frame, CSendV7&) override {
    std::lock_guard lock(m_mutex);
    m_delivered.push_back(frame);
  }
  CSendV7* FindSender(const CEndpointV7& endpoint) override {
    std::lock_guard lock(m_mutex);
    for (auto* s : m_senders)
      if (s->Remote().m_ident == endpoint.m_ident) return s;
    return nullptr;
  }
  void OnPeerMoved(CSendV7&) override { ++m_moved; }
  // The console's rule: through the cloud a frame is block-enciphered, otherwise scrambled under
  // the link key of the lift served.
  bool Decipher(std::span<const std::uint8_t> bytes, CPackV7& frame, CLinkKey& key,
                bool& enciphered) override {
    if (m_cloud) {
      auto carried = frame.Decipher(bytes);
      if (!carried) return false;
      key = *carried;
      enciphered = true;
      return true;
    }
    if (!frame.Descramble(bytes, m_liftKey)) return false;
    key = m_liftKey;
    enciphered = false;
    return true;
  }

  void AddSender(CSendV7& sender) {
    std::lock_guard lock(m_mutex);
    m_senders.push_back(&sender);
  }
  void RemoveSender(CSendV7& sender) {
    std::lock_guard lock(m_mutex);
    std::erase(m_senders, &sender);
  }
  std::vector<CPackV7> Delivered() const {
    std::lock_guard lock(m_mutex);
    return m_delivered;
  }
  std::size_t DeliveredCount() const { return Delivered().size(); }
  int Moved() const { return m_moved; }
  void SetCloud(bool cloud) { m_cloud = cloud; }
  void SetLiftKey(const CLinkKey& key) { m_liftKey = key; }

 private:
  LogRecord& m_log;
  mutable std::mutex m_mutex;
  std::vector<CSendV7*> m_senders;
  std::vector<CPackV7> m_delivered;
  std::atomic<int> m_moved{0};
  bool m_cloud = false;
  CLinkKey m_liftKey;
};

// Polls until the condition holds: for states that another thread reaches, never for timing.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vexo::test
