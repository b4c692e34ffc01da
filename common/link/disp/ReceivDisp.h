#pragma once
// The UDP socket of a dispatcher link end: binds it, runs the receiving thread that hands every
// datagram to the sender serving its origin (which handles it on this thread), and sends the
// senders' datagrams, with the socket or, when the setting asks for it, through the outside
// protocol server (IVEXOSend). One receiver may serve several senders.
//
// Threads: Start and Stop from one controlling thread; Send from any thread (serialised by the
// send lock); the receiving thread calls FindSender, OnNewPeer and OnDatagram. A derived class
// must call Stop in its own destructor. Datagrams of any length or content never crash it: longer
// ones than 524 bytes are skipped with a log line (at most one a second, with the count of the
// others), shorter ones than 6 go no further than OnDatagram.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "common/link/errors/RepeatLines.h"
#include "common/link/prot/VexoProt.h"
#include "platform/net/Socket.h"
#include "platform/sync/Event.h"
#include "platform/time/LinkClock.h"

class CSendDisp;

class CReceivDisp {
 public:
  static constexpr std::size_t kReceiveBuffer = 524;
  static constexpr int kEnlargedBuffer = 1'048'576;

  CReceivDisp() = default;
  virtual ~CReceivDisp();
  CReceivDisp(const CReceivDisp&) = delete;
  CReceivDisp& operator=(const CReceivDisp&) = delete;

  virtual void Lock(vexo::Event& event, const wchar_t* label);
  virtual void WaitFlag(std::atomic<std::uint32_t>& flag, const wchar_t* label);
  virtual void OnDatagram(std::uint32_t /*address*/, std::uint16_t /*port*/, const std::uint8_t* /*data*/,
                          std::size_t /*length*/) {}
  virtual CSendDisp* OnNewPeer(std::uint32_t /*address*/, std::uint16_t /*port*/,
                               const std::uint8_t* /*data*/, std::size_t /*length*/) {
    return nullptr;
  }
  // After a sender has handled a datagram (the receiving thread).
  virtual void OnHandled(CSendDisp& /*sender*/) {}
  virtual void Log(const std::wstring& text) = 0;
  virtual void ReportError(const std::wstring& text, std::uint32_t code) = 0;
  virtual void LogHex(const std::wstring& text, const std::uint8_t* bytes, std::size_t count) = 0;
  virtual CSendDisp* FindSender(std::uint32_t address, std::uint16_t port) = 0;
  virtual void Disconnect() = 0;
  virtual std::wstring PeerName() { return L"CReceivDisp"; }

  // 0 on success; otherwise the failure's code with its text in error.
  std::uint32_t Bind(std::wstring& error);
  // Throws ErrorXML when the bind or the thread fails.
  void Start();
  void Stop();
  // Bytes sent on the socket, 0 when handed to the protocol server, -1 on failure.
  int Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port);
  bool SendCom(std::uint16_t ownPort, std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
               std::size_t length);

  std::uint16_t BoundPort() const { return m_boundPort; }
  bool Running() const { return m_running; }
  void SetStopLimit(std::chrono::milliseconds limit) { m_stopLimit = limit; }
  // The clock of the error lines' seconds; set before Start. The system's by default.
  void SetClock(vexo::LinkClock& clock) { m_clock = &clock; }

  // Settings, read by Bind.
  bool m_enlargeBuffers = false;
  std::uint32_t m_localAddress = 0;  // network order; 0 binds all
  std::uint16_t m_localPort = 0;     // 0 lets the system choose
  std::uint32_t m_sendCom = 0;       // send through the protocol server
  std::uint32_t m_gateway = 0;       // network order

 private:
  void WinSockProc();
  // Creates the component and hands it the name and addresses; the failure's reason and code.
  bool ConnectComponent(std::wstring& reason, std::uint32_t& code);
  void LogBuffers();
  // The lines that stand for the counted ones, when their second has passed.
  void WriteCountedLines();

  vexo::Event m_sendLock{vexo::Event::Mode::Auto, true};
  std::unique_ptr<IVEXOSend> m_pIVEXOSend;  // under the send lock once running
  std::atomic<bool> m_running{false};
  std::atomic<std::uint16_t> m_boundPort{0};
  std::chrono::milliseconds m_stopLimit{3000};
  std::atomic<std::uint32_t> m_threadId{0};
  vexo::LinkClock* m_clock = &vexo::SystemLinkClock();
  vexo::RepeatLines m_lines;  // error lines of over-long datagrams, at most one a second
  vexo::UdpSocket m_socket;
  std::thread m_thread;
};
