#pragma once
// One exchange with the outside maintenance service: a POST of an XML document over HTTP or HTTPS
// to the service's URL, accepted when the answer's status line says 200. The program keeps one
// port; the request dialogs use it one at a time from their worker threads.
//
// Threads: SendRequest runs on one worker thread at a time, and the setters are called while no
// exchange runs. Shutdown may come from any thread (the dialog's abort). The answer is read by a
// work item on the thread pool; nothing it uses is freed before it has ended.
//
// Bad input: the answer is outside input. It is read into a zeroed buffer of 2048 until its first
// line has ended (CR LF), 2047 bytes have come, the service has closed or the answer's time-out
// has passed, so that a status line in several TCP segments or TLS records counts whole; only the
// text up to its first zero byte is judged, a longer answer by its first piece. A silent service
// holds no step for longer than its time-out: the connect and the TLS handshake each end within
// the connect's, the request's sending too, every read within the answer's. Every failure is
// logged (TLS failures in the TLS log) and gives false; the port is closed and idle afterwards,
// ready for the next exchange.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/link/http/detail/SocketBio.h"
#include "platform/net/Socket.h"
#include "platform/sync/Event.h"
#include "platform/threads/ThreadPool.h"

class LogFile;
class TlsClientContext;
struct ServiceTarget;
struct ssl_st;

class CRequestPort {
 public:
  static constexpr std::chrono::milliseconds kAnswerTimeout{30000};
  static constexpr std::chrono::milliseconds kConnectTimeout{30000};
  static constexpr std::size_t kAnswerSize = 2048;
  // How much longer than the answer's time-out the exchange waits for a read that should have
  // ended by its deadline.
  static constexpr std::chrono::milliseconds kReadMargin{2000};

  // The TLS log "SSL.Log" is written in sslLogFolder.
  CRequestPort(LogFile& mainLog, std::filesystem::path sslLogFolder);
  ~CRequestPort();
  CRequestPort(const CRequestPort&) = delete;
  CRequestPort& operator=(const CRequestPort&) = delete;

  // The service's URL (the connection's "URLService").
  void SetUrl(std::wstring url) { m_url = std::move(url); }
  // The TLS client context for https, not owned; without one an https exchange fails.
  void SetContext(const TlsClientContext* context) { m_context = context; }
  // How long an exchange waits for the answer once the request has gone.
  void SetAnswerTimeout(std::chrono::milliseconds timeout) { m_answerTimeout = timeout; }
  // How long the connect, the TLS handshake and the request's sending may each take.
  void SetConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }

  // Posts the document and waits for the answer; true only when the service answered 200.
  // Failures go to the main log and an error box (the TLS ones to the TLS log); none escapes.
  bool SendRequest(std::wstring_view xml);
  // Ends the connection: TLS shut down, socket shut down and closed, TLS connection freed. Waits
  // for a pending read, which it ends first.
  void Close();
  // Shuts the connection down in both directions so that a pending send or read ends; the
  // exchange then fails and its worker frees what it used. An abort: any thread, any time.
  void Shutdown();
  // Whether a connection (socket or TLS) is held; false between exchanges.
  bool IsOpen() const;

 private:
  void Connect(const ServiceTarget& target);
  void StartTls(const ServiceTarget& target);
  void Send(std::span<const std::uint8_t> bytes);
  bool WaitAnswer();
  void Receive();
  // One read into `into` before the answer's deadline: the bytes (0 when the service closed), or
  // the failure's text and code; `late` when the deadline passed first.
  struct Read {
    std::size_t got = 0;
    bool late = false;
    const wchar_t* failed = nullptr;
    std::uint32_t code = 0;
  };
  Read ReadSome(std::span<std::uint8_t> into);

  LogFile& m_log;
  const std::filesystem::path m_sslLogFolder;
  std::wstring m_url;
  const TlsClientContext* m_context = nullptr;
  std::chrono::milliseconds m_answerTimeout = kAnswerTimeout;
  std::chrono::milliseconds m_connectTimeout = kConnectTimeout;

  vexo::TcpSocket m_socket;
  SocketBioState m_bio;
  ssl_st* m_ssl = nullptr;
  // After a fatal TLS error the connection must not be shut down politely.
  bool m_tlsFailed = false;
  // Set by Shutdown: a read that fails afterwards has failed because of it.
  std::atomic<bool> m_shutDown{false};

  std::array<std::uint8_t, kAnswerSize> m_answer{};
  // Set before the read starts; the read's own flag, read once it has ended.
  std::chrono::steady_clock::time_point m_answerDeadline;
  bool m_answerLate = false;
  vexo::Event m_answerEvent{vexo::Event::Mode::Manual};
  vexo::WorkHandle m_receive;
};
