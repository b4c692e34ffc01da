/*
 * Runs the receiving end of the link and the way out for its replies. Start binds the socket and
 * starts one thread, which takes datagrams, finds or creates the sender object for the peer
 * address and port, and lets it handle the bytes. Send goes out through the same socket or, when
 * m_sendCom is set, through the VEXOProt component. The send lock keeps Send apart from a rebind
 * on the receive thread and from the release of the component in Stop.
 */
#include "common/link/disp/ReceivDisp.h"

#include <system_error>

#include "common/link/crypto/Digest.h"
#include "common/link/disp/SendDisp.h"
#include "common/link/disp/detail/LinkSync.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/sync/WaitFlag.h"
#include "platform/text/Format.h"

using vexo::detail::EventLock;

namespace {

constexpr std::uint32_t kLineTooLong = 10040;

std::wstring AddressText(std::uint32_t networkOrder) {
  return vexo::SockAddrV4::FromNetworkOrder(networkOrder).Text();
}

}  // namespace

CReceivDisp::~CReceivDisp() {
  // The flag falls before the socket closes: the loop tests it right after each receive and so
  // leaves without reporting the failed receive as an error.
  m_running = false;
  m_socket.Close();
  vexo::detail::JoinUnlessSelf(m_thread);
}

void CReceivDisp::Lock(vexo::Event& event, const wchar_t* /*label*/) { event.Wait(); }

void CReceivDisp::WaitFlag(std::atomic<std::uint32_t>& flag, const wchar_t* label) {
  vexo::WaitFlagCleared(flag, m_stopLimit, [&] { Log(label); });
}

void CReceivDisp::LogBuffers() {
  if (const auto r = m_socket.ReceiveBufferSize()) {
    Log(vexo::Format(L"CReceivUser::Bind(): SO_RCVBUF %d", *r));
  } else {
    ReportError(L"CReceivUser::Bind(): getsockopt(.. SO_RCVBUF  ...)", r.Error().Number());
  }
  if (const auto s = m_socket.SendBufferSize()) {
    Log(vexo::Format(L"CReceivUser::Bind(): SO_SNDBUF %d", *s));
  } else {
    ReportError(L"CReceivUser::Bind(): getsockopt(.. SO_SNDBUF  ...)", s.Error().Number());
  }
}

// Creates the component and sets its addresses. On failure it leaves no component behind and gives
// either a fixed reason with the result code, or the component's own text with code 0.
bool CReceivDisp::ConnectComponent(std::wstring& reason, std::uint32_t& code) {
  m_pIVEXOSend.reset();
  vexo::HRESULT hr = vexo::S_OK;
  m_pIVEXOSend = CreateVexoProt(hr);
  if (!m_pIVEXOSend) {
    reason = L"CoCreateInstance VEXOProt";
    code = static_cast<std::uint32_t>(hr);
    return false;
  }
  m_pIVEXOSend->SetClientName(PeerName());
  hr = m_pIVEXOSend->SetPar(m_gateway, m_localAddress);
  if (hr == vexo::S_OK) return true;
  std::wstring text;
  // A success code other than S_OK is a refusal only if the component can be asked about it.
  // S_FALSE with a text gives that text as the reason; if the question itself fails, the
  // connection stands.
  if (vexo::SUCCEEDED(hr) && vexo::FAILED(m_pIVEXOSend->GetErrorText(hr, text)))
    return true;  // counts as S_OK
  if (vexo::FAILED(hr) || text.empty()) {
    reason = L"m_pIVEXOSend->SetPar";
    code = static_cast<std::uint32_t>(hr);
  } else {
    reason = text;
    code = 0;
  }
  m_pIVEXOSend.reset();
  return false;
}

// Returns 0 on success. The error text stays empty when socket() or bind() fails, which are only
// reported here; the later steps fill it.
std::uint32_t CReceivDisp::Bind(std::wstring& error) {
  error.clear();
  if (const auto e = m_socket.Open(); e.Failed()) {
    ReportError(L"CReceivDisp::Bind(): socket()", e.Number());
    return e.Number();
  }
  if (m_enlargeBuffers) {
    LogBuffers();
    // A refused buffer size is reported but does not stop the bind; the sizes are logged before
    // and after to show what the system granted.
    if (const auto e = m_socket.SetReceiveBufferSize(kEnlargedBuffer); e.Failed())
      ReportError(L"CReceivUser::Bind(): setsockopt(.. SO_RCVBUF  ...)", e.Number());
    if (const auto e = m_socket.SetSendBufferSize(kEnlargedBuffer); e.Failed())
      ReportError(L"CReceivUser::Bind(): setsockopt(.. SO_SNDBUF  ...)", e.Number());
    LogBuffers();
  }
  if (const auto e = m_socket.Bind(vexo::SockAddrV4::FromNetworkOrder(m_localAddress, m_localPort));
      e.Failed()) {
    m_socket.Close();
    ReportError(L"CReceivDisp::Bind(): bind()", e.Number());
    return e.Number();
  }
  std::wstring reason;
  std::uint32_t code = 0;
  bool ok = !m_sendCom || ConnectComponent(reason, code);
  if (ok) {
    // With port 0 the system picks the port, so it has to be read back: SendCom passes it to the
    // component as the sending port.
    if (m_localPort != 0) {
      m_boundPort = m_localPort;
    } else if (const auto local = m_socket.LocalAddress()) {
      m_boundPort = local->Port();
    } else {
      reason = L"CReceivDisp::Bind(): getsockname()";
      code = local.Error().Number();
      ok = false;
    }
  }
  if (ok) return 0;
  m_socket.Close();
  error = L"CReceivDisp::Bind(): IP " + AddressText(m_localAddress) + L", GTW " + AddressText(m_gateway) +
          L", error connect to VEXOProt - " + reason;
  ReportError(error, code);
  // A reason given as text comes with code 0, which the callers would take for success.
  return code != 0 ? code : 1;
}

void CReceivDisp::Start() {
  std::wstring error;
  if (const std::uint32_t code = Bind(error); code != 0) {
    m_running = false;
    throw ErrorXML(error, code);
  }
  // The old thread may have ended by itself after an error. It must still be joined, because
  // assigning to a joinable std::thread ends the program.
  vexo::detail::JoinUnlessSelf(m_thread);
  m_running = true;
  // Both flags are set before the thread exists: the loop tests m_running at once, and the thread
  // clears m_threadId as it ends, which a later write here would undo.
  m_threadId = 1;
  try {
    m_thread = std::thread([this] { WinSockProc(); });
  } catch (const std::system_error& e) {
    m_threadId = 0;
    m_running = false;
    throw ErrorXML(L"Error start CReceivDisp::WinSockProc", static_cast<std::uint32_t>(e.code().value()));
  }
}

void CReceivDisp::WinSockProc() {
  std::uint8_t buffer[kReceiveBuffer];
  while (m_running) {
    // While lines are counted the wait ends in time to write them.
    const auto got = m_socket.ReceiveFrom(buffer, m_lines.NextDue(m_clock->TickMs()));
    if (!m_running) break;
    WriteCountedLines();
    if (!got) {
      const auto code = got.Error().Code();
      if (code == vexo::SocketError::TimedOut) continue;
      // On a UDP socket this reports that an earlier send found no listener. One absent peer must
      // not stop reception for the others.
      if (code == vexo::SocketError::ConnectionReset || code == vexo::SocketError::NetworkReset) continue;
      if (code == vexo::SocketError::Interrupted) {
        m_socket.Close();
        break;
      }
      if (code == vexo::SocketError::MessageTooLong) {
        // Logged, never shown: anyone can send such datagrams, one after another.
        const std::wstring line =
            FormatWinError(L"CReceivDisp::WinSockProc recvfrom()", got.Error().Number());
        // Admit decides whether this line is written now; lines it holds back come out later
        // through WriteCountedLines, or through Stop.
        if (m_lines.Admit(kLineTooLong, 0, line, m_clock->TickMs())) Log(line);
        continue;
      }
      ReportError(L"CReceivDisp::WinSockProc recvfrom()", got.Error().Number());
      // Held through the pause and the new bind, so no Send meets the closed socket; senders wait
      // for at least that second. If the bind fails, the thread ends.
      EventLock lock(*this, m_sendLock, L"CReceivDisp::WinSockProc");
      m_socket.Close();
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      if (!m_running) break;
      std::wstring error;
      if (Bind(error) != 0) break;
      continue;
    }
    if (got->size == 0) continue;
    const std::uint32_t address = got->from.NetworkOrder();
    const std::uint16_t port = got->from.Port();
    OnDatagram(address, port, buffer, got->size);
    // A frame has at least 4 header bytes and 2 CRC bytes. Shorter datagrams reach OnDatagram but
    // no sender, and create no peer.
    if (got->size < 6) continue;
    CSendDisp* sender = FindSender(address, port);
    if (!sender) sender = OnNewPeer(address, port, buffer, got->size);
    if (!sender) continue;
    // The span points into this thread's buffer, which the next receive overwrites, so it is good
    // only for the duration of the call.
    sender->Handling(std::span<const std::uint8_t>(buffer, got->size));
    OnHandled(*sender);
  }
  // Cleared on every way out of the loop, since Stop waits for it.
  m_threadId = 0;
  m_running = false;
}

void CReceivDisp::WriteCountedLines() {
  for (const auto& line : m_lines.Due(m_clock->TickMs())) Log(line);
}

void CReceivDisp::Stop() {
  m_running = false;
  m_socket.Close();
  WaitFlag(m_threadId, L"Not stopped CReceivDisp::WinSockProc");
  vexo::detail::JoinUnlessSelf(m_thread);
  // Drained after the wait for the thread, which is the one that counts lines while it runs.
  for (const auto& line : m_lines.Drain()) Log(line);
  EventLock lock(*this, m_sendLock, L"CReceivDisp::Stop");
  m_pIVEXOSend.reset();
}

// Returns -1 on failure, the byte count through the socket, but 0 for success through the
// component: callers must test for a negative value, not for the length.
int CReceivDisp::Send(const std::uint8_t* data, std::size_t length, std::uint32_t address,
                      std::uint32_t port) {
  EventLock lock(*this, m_sendLock, L"CReceivDisp::Send");
  if (!m_sendCom) {
    const auto sent =
        m_socket.SendTo(std::span(data, length),
                        vexo::SockAddrV4::FromNetworkOrder(address, static_cast<std::uint16_t>(port)));
    if (!sent) {
      ReportError(L"CReceivDisp::Send sendto()", sent.Error().Number());
      return -1;
    }
    return static_cast<int>(*sent);
  }
  return SendCom(m_boundPort, address, static_cast<std::uint16_t>(port), data, length) ? 0 : -1;
}

// Runs under the send lock taken by Send, because it may replace the component. The result is true
// only for S_OK.
bool CReceivDisp::SendCom(std::uint16_t ownPort, std::uint32_t address, std::uint16_t port,
                          const std::uint8_t* data, std::size_t length) {
  const auto create = [&]() -> bool {
    // The pause comes before each creation and is spent under the lock, so other sends wait as
    // well.
    std::this_thread::sleep_for(std::chrono::milliseconds(32));
    vexo::HRESULT hr = vexo::S_OK;
    m_pIVEXOSend = CreateVexoProt(hr);
    if (!m_pIVEXOSend) {
      ReportError(L"CoCreateInstance VEXOProt", static_cast<std::uint32_t>(hr));
      return false;
    }
    m_pIVEXOSend->SetClientName(PeerName());
    hr = m_pIVEXOSend->SetPar(m_gateway, m_localAddress);
    if (vexo::FAILED(hr)) {
      ReportError(L"m_pIVEXOSend->SetPar", static_cast<std::uint32_t>(hr));
      m_pIVEXOSend.reset();
      return false;
    }
    // Here such a code is only logged and the component is kept, unlike in ConnectComponent, which
    // can refuse it.
    if (hr != vexo::S_OK) {
      std::wstring text;
      if (vexo::SUCCEEDED(m_pIVEXOSend->GetErrorText(hr, text)) && !text.empty()) {
        Log(L"m_pIVEXOSend->SetPar " + text);
      } else {
        ReportError(L"m_pIVEXOSend->SetPar", static_cast<std::uint32_t>(hr));
      }
    }
    return true;
  };
  const bool existed = m_pIVEXOSend != nullptr;
  if (!existed && !create()) return false;
  const auto count = static_cast<std::uint32_t>(length);
  vexo::HRESULT hr = m_pIVEXOSend->SendUDP(ownPort, address, port, count, data);
  // Only a component left from an earlier call is replaced and tried again, once. If one created
  // just now fails, a further one is not tried.
  if (vexo::FAILED(hr) && existed) {
    if (!create()) return false;
    hr = m_pIVEXOSend->SendUDP(ownPort, address, port, count, data);
  }
  if (vexo::FAILED(hr)) {
    ReportError(L"m_pIVEXOSend->SendUDP", static_cast<std::uint32_t>(hr));
    return false;
  }
  // A success code other than S_OK still makes the send count as failed: with S_FALSE the text or
  // code is logged and Send returns -1.
  if (hr != vexo::S_OK) {
    std::wstring text;
    if (vexo::SUCCEEDED(m_pIVEXOSend->GetErrorText(hr, text))) {
      if (!text.empty()) {
        Log(L"m_pIVEXOSend->SendUDP " + text);
      } else {
        ReportError(L"m_pIVEXOSend->SendUDP", static_cast<std::uint32_t>(hr));
      }
    }
  }
  return hr == vexo::S_OK;
}
