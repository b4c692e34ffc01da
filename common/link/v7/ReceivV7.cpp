/*
 * Binds the UDP socket, receives on one thread and sends on the caller's, with m_cs shared between
 * sending and closing. The receiving loop gives each datagram to OnDatagram, which reads the
 * frame, finds or makes its sender, runs an ordered row of checks and then delivers. A check
 * returns nothing to pass the frame on, or a DropV7 that ends its way; repeated drop lines are
 * counted in m_lines rather than written one by one. Stop wakes the loop through an event and the
 * closed socket, waits for its end and then writes the lines still counted.
 */
#include "common/link/v7/ReceivV7.h"

#include <array>
#include <chrono>
#include <system_error>

#include "common/link/errors/ErrorXML.h"
#include "common/link/v7/SendV7.h"
#include "platform/sync/WaitFlag.h"
#include "platform/text/Format.h"

namespace {

// The numbers used for drops serve twice: as the string's id for StrFromRes and as the kind under
// which m_lines counts repeats. Two drops with the same number from the same address and port
// therefore share one count.
constexpr std::uint32_t kStrNotStopped = 41093;
constexpr std::uint32_t kStrPeerReset = 41094;
constexpr std::uint32_t kStrUnknownDevice = 41095;
constexpr std::uint32_t kStrViaCloudOnly = 43300;
constexpr std::uint32_t kStrDirectOnly = 43301;
constexpr std::uint32_t kStrFixedAddress = 43302;
constexpr std::uint32_t kStrMoveTooSoon = 43303;
constexpr std::uint32_t kStrMoved = 43304;
constexpr std::uint32_t kStrMoveNoTarget = 43305;
constexpr std::uint32_t kStrNoRecipient = 43306;
constexpr std::uint32_t kStrOwnIdent = 43307;
constexpr std::uint32_t kStrUndecodable = 43308;
constexpr std::uint32_t kStrNotDefaultKey = 43471;
constexpr std::uint32_t kStrNotLinkKey = 43472;

// Kinds of error lines of their own, beside the string numbers.
constexpr std::uint32_t kLineDisabled = 0x10000;
constexpr std::uint32_t kLineTooLong = 10040;

constexpr std::uint32_t kCodeReset = 10054;
constexpr auto kRebindPause = std::chrono::milliseconds(1000);
constexpr auto kProtRetryPause = std::chrono::milliseconds(32);

// Compares the ident alone, so a frame for another m_sub of the same ident still counts as
// addressed to this side.
bool AddressedTo(const CPackV7& frame, const CEndpointV7& own) {
  return frame.m_target.m_ident == own.m_ident;
}

}  // namespace

CReceivV7::CReceivV7() = default;

// Closes and joins without WaitFlag or Log: the derived part is already gone here, and Log has no
// body in this class. After a proper Stop there is no thread left to join.
CReceivV7::~CReceivV7() {
  m_running = false;
  m_stopWait.Set();
  {
    std::lock_guard lock(m_cs);
    m_socket.Close();
  }
  if (m_thread.joinable()) m_thread.join();
}

void CReceivV7::WaitFlag(const std::atomic<std::uint32_t>& flag, std::wstring_view name) {
  vexo::WaitFlagCleared(flag, vexo::kThreadWaitLogAfter, [&] { Log(name, 0); });
}

CSendV7* CReceivV7::CreatePeer(const CEndpointV7&, const vexo::SockAddrV4&, const CLinkKey&, CReceivV7&) {
  return nullptr;
}

bool CReceivV7::OnUnknownFrame(const CEndpointV7&, const vexo::SockAddrV4&, const CLinkKey&) { return true; }

void CReceivV7::LogRecv(CSendV7&, const vexo::SockAddrV4&, const CPackV7&, std::size_t) {}

void CReceivV7::OnPeerMoved(CSendV7&) {}

bool CReceivV7::OnPeerReset(std::wstring_view text, std::uint32_t code) {
  ReportError(std::wstring(text) + StrFromRes(kStrPeerReset), code);
  return true;
}

bool CReceivV7::Decipher(std::span<const std::uint8_t>, CPackV7&, CLinkKey&, bool&) { return false; }

std::wstring CReceivV7::ProgName() { return L"CReceivV7"; }

vexo::SockAddrV4 CReceivV7::BoundAddress() const {
  std::lock_guard lock(m_cs);
  auto local = m_socket.LocalAddress();
  return local ? *local : vexo::SockAddrV4();
}

std::wstring CReceivV7::AddressPort(const vexo::SockAddrV4& from) {
  const auto o = from.Octets();
  return vexo::Format(L"%d.%d.%d.%d:%u - ", o[0], o[1], o[2], o[3], from.Port());
}

// The caller must judge by `failure`, not by the returned code. A negative result gives its code
// and a text; a positive SetPar result whose text can be read gives a text but returns 0; a
// positive result without a readable text counts as connected.
vexo::HRESULT CReceivV7::ConnectProt(std::wstring& failure) {
  m_pIVEXOSend.reset();
  vexo::HRESULT hr = vexo::S_OK;
  m_pIVEXOSend = CreateVexoProt(hr);
  if (!m_pIVEXOSend) {
    failure = L"CoCreateInstance VEXOProt";
    return vexo::FAILED(hr) ? hr : vexo::E_FAIL;
  }
  m_pIVEXOSend->SetClientName(ProgName());
  hr = m_pIVEXOSend->SetPar(m_gateway, m_local.NetworkOrder());
  if (vexo::FAILED(hr)) {
    failure = L"m_pIVEXOSend->SetPar";
    return hr;
  }
  if (hr > 0) {
    std::wstring text;
    if (vexo::SUCCEEDED(m_pIVEXOSend->GetErrorText(hr, text))) {
      failure = text.empty() ? L"m_pIVEXOSend->SetPar" : text;
      return 0;
    }
  }
  return vexo::S_OK;
}

// Also called by the receiving thread to bind again after an error, so every failure path after
// the open closes the socket again.
std::uint32_t CReceivV7::Bind(std::wstring& error) {
  if (auto e = m_socket.Open(); e.Failed()) {
    ReportError(L"CReceivV7::Bind(): socket()", e.Number());
    return e.Number();
  }
  if (auto e = m_socket.Bind(m_local); e.Failed()) {
    m_socket.Close();
    ReportError(L"CReceivV7::Bind(): bind()", e.Number());
    return e.Number();
  }
  if (!m_useProt) return 0;

  std::wstring failure;
  vexo::HRESULT code = ConnectProt(failure);
  if (failure.empty()) {
    // SendCom passes this port with each datagram, so it has to be the real one. With m_local on
    // port 0 the system picks the port at bind, and it must be read back from the socket.
    if (m_local.Port() != 0) {
      m_protPort = m_local.Port();
    } else if (auto bound = m_socket.LocalAddress()) {
      m_protPort = bound->Port();
    } else {
      failure = L"CReceivV7::Bind(): getsockname()";
      code = static_cast<vexo::HRESULT>(bound.Error().Number());
    }
  }
  if (failure.empty()) return 0;
  m_socket.Close();
  error = L"CReceivV7::Bind(): IP " + m_local.Text() + L", GTW " +
          vexo::SockAddrV4::FromNetworkOrder(m_gateway).Text() + L", error connect to VEXOProt - " + failure;
  ReportError(error, static_cast<std::uint32_t>(code));
  // ConnectProt can fail with code 0, which callers would take for success, so that case becomes
  // 1.
  return code == 0 ? 1 : static_cast<std::uint32_t>(code);
}

void CReceivV7::Start() {
  try {
    std::wstring error;
    if (const std::uint32_t code = Bind(error); code != 0) throw ErrorXML(error, code);
    // A receiving thread that ended by itself, for instance after a failed rebind, is still
    // joinable, and assigning a new std::thread over it would terminate the program.
    if (m_thread.joinable()) m_thread.join();
    // The three states are set before the thread exists. The loop ends at once if it finds
    // m_running false, a set m_stopWait would cut its rebind pause short, and setting
    // m_threadHandle later could overwrite the 0 of a thread that has already ended.
    m_running = true;
    m_stopWait.Reset();
    m_threadHandle = 1;
    try {
      m_thread = std::thread([this] { WinSockProc(); });
    } catch (const std::system_error& e) {
      // No thread will clear the flag in this case, so a later Stop would wait on it without end.
      m_threadHandle = 0;
      throw ErrorXML(L"Error start CReceivV7::WinSockProc", static_cast<std::uint32_t>(e.code().value()));
    }
  } catch (const ErrorXML&) {
    m_running = false;
    throw;
  }
}

// The order matters. m_running goes first so that the loop, once woken, sees that it must end; the
// event is set before m_cs is taken, because the loop holds m_cs during its rebind pause and Stop
// would otherwise wait that pause out. Closing the socket then ends a blocked receive.
void CReceivV7::Stop() {
  m_running = false;
  m_stopWait.Set();
  {
    std::lock_guard lock(m_cs);
    m_socket.Close();
  }
  WaitFlag(m_threadHandle, StrFromRes(kStrNotStopped) + L"CReceivV7::WinSockProc");
  if (m_thread.joinable()) m_thread.join();
  // The receiving thread fills m_lines and no lock is taken for it here, so it is drained only
  // after the join.
  for (const auto& line : m_lines.Drain()) Log(line, 1);
  std::lock_guard lock(m_cs);
  m_pIVEXOSend.reset();
}

// An unset address is tested before the route is chosen, so neither the socket nor the protocol
// server is touched: 40 bytes to such an address return 40. The lock is held for the whole call,
// so the socket cannot be closed halfway through a send.
int CReceivV7::Send(std::span<const std::uint8_t> bytes, const vexo::SockAddrV4& to) {
  std::lock_guard lock(m_cs);
  const int n = static_cast<int>(bytes.size());
  if (to.IsAny()) return n;
  if (!m_useProt) {
    auto sent = m_socket.SendTo(bytes, to);
    if (!sent) {
      ReportError(L"CReceivV7::Send sendto()", sent.Error().Number());
      return -1;
    }
    return n;
  }
  return SendCom(m_protPort, to, bytes) ? n : -1;
}

// Tries at most twice. A negative result on the existing connection drops it, and after 32 ms a
// new one is made and the datagram sent once more; a positive result is an answer from the server
// and is not retried. With no connection at hand it starts at the second step.
bool CReceivV7::SendCom(std::uint16_t localPort, const vexo::SockAddrV4& to,
                        std::span<const std::uint8_t> bytes) {
  // Send already holds m_cs when it calls this, so the lock must let the same thread in twice. It
  // stays held through the pause below, and other senders wait that long.
  std::lock_guard lock(m_cs);
  auto sendUdp = [&] {
    return m_pIVEXOSend->SendUDP(localPort, to.NetworkOrder(), to.Port(),
                                 static_cast<std::uint32_t>(bytes.size()), bytes.data());
  };
  auto positive = [&](vexo::HRESULT hr) {
    std::wstring text;
    if (vexo::SUCCEEDED(m_pIVEXOSend->GetErrorText(hr, text)) && !text.empty())
      Log(L"m_pIVEXOSend->SendUDP " + text, 0);
    else
      ReportError(L"m_pIVEXOSend->SendUDP", static_cast<std::uint32_t>(hr));
    return false;
  };
  if (m_pIVEXOSend) {
    const vexo::HRESULT hr = sendUdp();
    if (hr == vexo::S_OK) return true;
    if (hr > 0) return positive(hr);
    m_pIVEXOSend.reset();
  }
  std::this_thread::sleep_for(kProtRetryPause);
  vexo::HRESULT hr = vexo::S_OK;
  m_pIVEXOSend = CreateVexoProt(hr);
  if (!m_pIVEXOSend) {
    ReportError(L"CoCreateInstance VEXOProt",
                static_cast<std::uint32_t>(vexo::FAILED(hr) ? hr : vexo::E_FAIL));
    return false;
  }
  m_pIVEXOSend->SetClientName(ProgName());
  hr = m_pIVEXOSend->SetPar(m_gateway, m_local.NetworkOrder());
  if (vexo::FAILED(hr)) {
    ReportError(L"m_pIVEXOSend->SetPar", static_cast<std::uint32_t>(hr));
    m_pIVEXOSend.reset();
    return false;
  }
  // A positive SetPar result is only logged and the datagram is still sent, whereas in Bind the
  // same result with a readable text makes the start fail.
  if (hr > 0) {
    std::wstring text;
    if (vexo::SUCCEEDED(m_pIVEXOSend->GetErrorText(hr, text)) && !text.empty())
      Log(L"m_pIVEXOSend->SetPar " + text, 0);
    else
      ReportError(L"m_pIVEXOSend->SetPar", static_cast<std::uint32_t>(hr));
  }
  hr = sendUdp();
  if (hr == vexo::S_OK) return true;
  if (hr > 0) return positive(hr);
  ReportError(L"m_pIVEXOSend->SendUDP", static_cast<std::uint32_t>(hr));
  return false;
}

// A timeout, a network reset and an oversized datagram leave the socket as it is and the loop goes
// on. Other errors, apart from a peer's reset and a closed or interrupted socket, are reported and
// lead to a new bind after a pause.
void CReceivV7::WinSockProc() {
  std::array<std::uint8_t, kFrameSizeV7> buffer{};
  while (m_running) {
    // While lines are counted the wait ends in time to write them.
    auto got = m_socket.ReceiveFrom(buffer, m_lines.NextDue(m_clock->TickMs()));
    // Stop closes the socket to end the wait, so the error this causes must not be handled as a
    // failure and bound again.
    if (!m_running) break;
    if (!got) {
      const vexo::NetError& e = got.Error();
      if (e == vexo::SocketError::TimedOut) {
        WriteCountedLines();
        continue;
      }
      if (e == vexo::SocketError::ConnectionReset) {
        // The error carries no sender's address, so the text is made with a default one.
        if (!OnPeerReset(AddressPort({}), kCodeReset)) break;
        continue;
      }
      if (e == vexo::SocketError::NetworkReset) continue;
      if (e == vexo::SocketError::MessageTooLong) {
        // Consumed and skipped: closing and binding again would move every station's link to a
        // new port, and the error box would let any sender open boxes at will.
        Drop(kLineTooLong, {}, FormatWinError(L"CReceivV7::WinSockProc recvfrom()", e.Number()));
        continue;
      }
      if (e == vexo::SocketError::Interrupted || e == vexo::SocketError::NotSocket) {
        std::lock_guard lock(m_cs);
        m_socket.Close();
        break;
      }
      ReportError(L"CReceivV7::WinSockProc recvfrom()", e.Number());
      // The lock is held through the pause and the new bind. Sends wait until the socket is usable
      // again, and the close in Stop comes either before the pause ends, which m_stopWait then
      // cuts short, or after Bind, where it closes the new socket and so ends the next receive.
      std::lock_guard lock(m_cs);
      m_socket.Close();
      if (m_stopWait.Wait(kRebindPause) || !m_running) break;
      std::wstring error;
      if (Bind(error) != 0) break;
      continue;
    }
    if (!OnDatagram(std::span(buffer.data(), got->size), got->from)) break;
  }
  m_running = false;
  // Cleared last, since Stop takes 0 to mean that the thread has finished its work.
  m_threadHandle = 0;
}

std::uint64_t CReceivV7::SenderKey(const vexo::SockAddrV4& from) {
  return std::uint64_t{from.HostOrder()} << 16 | from.Port();
}

// When Admit refuses, the line is not lost: it is counted and appears later in a summary line from
// WriteCountedLines or, at the end, from Stop.
void CReceivV7::Drop(std::uint32_t kind, const vexo::SockAddrV4& from, const std::wstring& text) {
  if (m_lines.Admit(kind, SenderKey(from), text, m_clock->TickMs())) Log(text, 1);
}

void CReceivV7::DropHex(std::uint32_t kind, const vexo::SockAddrV4& from, const std::wstring& text,
                        std::span<const std::uint8_t> bytes, int flag) {
  if (m_lines.Admit(kind, SenderKey(from), text, m_clock->TickMs())) LogHex(text, bytes, flag);
}

void CReceivV7::WriteCountedLines() {
  for (const auto& line : m_lines.Due(m_clock->TickMs())) Log(line, 1);
}

bool CReceivV7::OnDatagram(std::span<const std::uint8_t> bytes, const vexo::SockAddrV4& from) {
  // Done for each datagram too, because under steady traffic the receive may never time out and
  // the counted lines would stay unwritten.
  WriteCountedLines();
  // An empty datagram is treated as a reset with code 0, and here the derived class may end the
  // thread. One of 1 to 14 bytes is ignored without a line; from 15 bytes on it is read.
  if (bytes.empty()) return OnPeerReset(AddressPort(from), 0);
  if (bytes.size() < kMinDatagramV7) return true;

  Received r;
  r.from = from;
  std::optional<DropV7> drop = ReadFrame(bytes, r);
  if (!drop) drop = FindPeer(r);
  // The checks of a known station, in the order of the rules.
  using Check = std::optional<DropV7> (CReceivV7::*)(CSendV7&, const Received&);
  // The order carries meaning. A disabled sender is dropped before its frame reaches LogRecv;
  // route and key are checked before CheckAddress, so a frame under the wrong key cannot move a
  // station's address; the recipient comes last, so a frame to be forwarded still updates the
  // route of its sender.
  static constexpr Check kChecks[] = {&CReceivV7::CheckEnabled, &CReceivV7::CheckOwnIdent,
                                      &CReceivV7::CheckRoute,   &CReceivV7::CheckStationKey,
                                      &CReceivV7::CheckAddress, &CReceivV7::CheckRecipient};
  for (const Check check : kChecks) {
    if (drop) break;
    drop = (this->*check)(*r.peer, r);
  }
  if (drop) {
    Write(*drop, r.from);
    return true;
  }
  Deliver(*r.peer, r.frame);
  return true;
}

void CReceivV7::Write(const DropV7& drop, const vexo::SockAddrV4& from) {
  if (drop.kind == 0) return;
  if (drop.hex)
    DropHex(drop.kind, from, drop.text, drop.bytes, drop.flag);
  else
    Drop(drop.kind, from, drop.text);
}

// The span points into this object's frame. A DropV7 that carries it must be written while the
// Received lives, as OnDatagram does.
std::span<const std::uint8_t> CReceivV7::Received::FrameBytes() const {
  return std::span(frame.m_frame.data(), static_cast<std::size_t>(frame.m_len));
}

std::optional<DropV7> CReceivV7::ReadFrame(std::span<const std::uint8_t> bytes, Received& r) {
  // Set before the first try, so that a successful Descramble leaves the right key for the later
  // key rules; Decipher replaces it when the second way succeeds.
  r.key = m_defaultKey;
  if (r.frame.Descramble(bytes, m_defaultKey)) return std::nullopt;
  // Descramble may have left part of its failed result behind, and Decipher must start from an
  // empty frame.
  r.frame.Clear();
  if (Decipher(bytes, r.frame, r.key, r.enciphered)) return std::nullopt;
  const auto o = r.from.Octets();
  return DropV7::Hex(kStrUndecodable,
                     vexo::Format(StrFromRes(kStrUndecodable), o[0], o[1], o[2], o[3], r.from.Port()), bytes);
}

// The ident picks the rule. Up to 9999899 it is a station and its key is compared; from 9999900 to
// just below kFirstClientIdentV7 nothing is compared; above that the sender itself decides through
// AdoptKey.
std::optional<DropV7> CReceivV7::KeyRule(CSendV7& peer, std::int64_t ident, const Received& r) {
  const std::wstring source = r.frame.m_source.ToText();
  if (ident >= kFirstClientIdentV7) {
    // A client keeps the key it first came under; anyone holding the cipher key could pose as it.
    if (peer.AdoptKey(r.key, m_clock->TickMs())) return std::nullopt;
    return DropV7::Line(kStrNotLinkKey, vexo::Format(StrFromRes(kStrNotLinkKey), source));
  }
  if (ident >= kUncheckedIdentV7) return std::nullopt;
  // A station: a carried key is checked as strictly as a scrambling key, since the cipher key is
  // shared by the whole installation.
  const CLinkKey linkKey = peer.LinkKey();
  // A station without a link key of its own must come under the default key. Once it has one, the
  // default key is refused like any other wrong key.
  if (linkKey.IsZero()) {
    if (r.key == m_defaultKey) return std::nullopt;
    return DropV7::Line(kStrNotDefaultKey, vexo::Format(StrFromRes(kStrNotDefaultKey), source));
  }
  if (r.key == linkKey) return std::nullopt;
  return DropV7::Line(kStrNotLinkKey, vexo::Format(StrFromRes(kStrNotLinkKey), source));
}

// A known client has its key checked here, before the row of checks; a known station passes and
// meets CheckStationKey there. For an unknown source a sender may be made, and a new station then
// goes through the same checks as a known one.
std::optional<DropV7> CReceivV7::FindPeer(Received& r) {
  const CPackV7& frame = r.frame;
  r.peer = FindSender(frame.m_source);
  if (r.peer) {
    if (frame.m_source.m_ident >= kFirstClientIdentV7) return KeyRule(*r.peer, frame.m_source.m_ident, r);
    return std::nullopt;
  }
  const std::int64_t id = frame.m_source.m_ident;
  const bool goodbye = frame.m_kind == 3 && frame.m_subkind == 4;
  const bool reserved = id >= kUncheckedIdentV7 && id < kFirstClientIdentV7;
  // An unknown station gets a sender only if its frame came under the default key, has m_sub 0, is
  // addressed to this side and is not of kind 3, subkind 5. Clients are not held to these
  // conditions; a goodbye or a reserved ident makes no sender for anyone.
  const bool stationRefused =
      id < kUncheckedIdentV7 && (r.enciphered || frame.m_source.m_sub != 0 || !AddressedTo(frame, m_own) ||
                                 (frame.m_kind == 3 && frame.m_subkind == 5));
  if (!goodbye && !reserved && !stationRefused) r.peer = CreatePeer(frame.m_source, r.from, r.key, *this);
  if (r.peer) return std::nullopt;

  // The source has no sender to log under, so the frame is logged under the one registered for
  // this side's own endpoint, if there is one. The 2 added to m_len are the CRC.
  if (CSendV7* self = FindSender(m_own))
    LogRecv(*self, r.from, frame, static_cast<std::size_t>(frame.m_len) + 2);
  // Reached only when no sender answers for the source; a sender registered for the beacon would
  // keep this time from being updated.
  if (id == kBeaconIdentV7) {
    m_beaconTime = m_clock->UnixSeconds();
    return DropV7::Quiet();
  }
  if (!OnUnknownFrame(frame.m_source, r.from, r.key)) return DropV7::Quiet();
  const auto o = r.from.Octets();
  return DropV7::Hex(
      kStrUnknownDevice,
      vexo::Format(StrFromRes(kStrUnknownDevice), frame.m_source.ToText(), o[0], o[1], o[2], o[3]),
      r.FrameBytes());
}

std::optional<DropV7> CReceivV7::CheckEnabled(CSendV7& peer, const Received& r) {
  if (!peer.Disabled()) return std::nullopt;
  const auto o = r.from.Octets();
  DropV7 drop = DropV7::Hex(kLineDisabled,
                            vexo::Format(L"Pack from disable link Ident %s - %d.%d.%d.%d:%u",
                                         r.frame.m_source.ToText(), o[0], o[1], o[2], o[3], r.from.Port()),
                            r.FrameBytes());
  // Written with flag 0, where the other drop lines use 1.
  drop.flag = 0;
  return drop;
}

std::optional<DropV7> CReceivV7::CheckOwnIdent(CSendV7& peer, const Received& r) {
  // Every frame from a known, enabled sender is logged here, including those that this check or a
  // later one drops.
  LogRecv(peer, r.from, r.frame, static_cast<std::size_t>(r.frame.m_len) + 2);
  if (peer.Remote().m_ident != m_own.m_ident) return std::nullopt;
  const auto o = r.from.Octets();
  return DropV7::Hex(
      kStrOwnIdent,
      vexo::Format(StrFromRes(kStrOwnIdent), r.frame.m_source.ToText() + L"->" + r.frame.m_target.ToText(),
                   o[0], o[1], o[2], o[3], r.from.Port()),
      r.FrameBytes());
}

// Compares how the frame was read with how the peer is set. A peer with Encipher on whose frame
// came under the default key is dropped with kStrViaCloudOnly; the reverse case gives
// kStrDirectOnly.
std::optional<DropV7> CReceivV7::CheckRoute(CSendV7& peer, const Received& r) {
  // A station is reached either through the cloud relay or directly, never both.
  if (peer.Encipher() == r.enciphered) return std::nullopt;
  const std::uint32_t id = peer.Encipher() ? kStrViaCloudOnly : kStrDirectOnly;
  const auto o = r.from.Octets();
  return DropV7::Line(
      id, vexo::Format(StrFromRes(id), r.frame.m_source.ToText(), o[0], o[1], o[2], o[3], r.from.Port()));
}

std::optional<DropV7> CReceivV7::CheckStationKey(CSendV7& peer, const Received& r) {
  const std::int64_t ident = peer.Remote().m_ident;
  if (ident >= kUncheckedIdentV7) return std::nullopt;  // clients had their rule when found
  return KeyRule(peer, ident, r);
}

std::optional<DropV7> CReceivV7::CheckRecipient(CSendV7& peer, const Received& r) {
  if (AddressedTo(r.frame, m_own)) return std::nullopt;
  // A quiet drop here means that the frame was passed on. It must stop before Deliver, or its
  // acknowledgement and sequence number would be applied to this side's link and the owner would
  // get a frame meant for another.
  if (peer.Forward(*this, r.frame, r.from)) return DropV7::Quiet();
  const auto o = r.from.Octets();
  return DropV7::Hex(kStrNoRecipient,
                     vexo::Format(StrFromRes(kStrNoRecipient), r.frame.m_source.ToText(),
                                  r.frame.m_target.ToText(), o[0], o[1], o[2], o[3]),
                     r.FrameBytes());
}

// The acknowledgement is taken even from a repeated frame, since it may confirm something new. If
// frame 7 arrives twice, the second is not given to OnFrame but the owed acknowledgement is sent
// again, in case the first was lost. Frames with sequence number 0 skip the filter and are
// delivered each time.
void CReceivV7::Deliver(CSendV7& peer, const CPackV7& frame) {
  peer.Clear(frame.m_ack);
  const std::uint32_t nowMs = m_clock->TickMs();
  peer.NoteSource(frame.m_source, nowMs);
  // A station that says goodbye numbers from its own start when it comes back.
  if (frame.m_kind == 3 && frame.m_subkind == 4) peer.NoteGoodbye();
  if (frame.m_seq > 0 && !peer.NoteReceived(frame.m_seq, frame.ResendCheck(), nowMs)) {
    peer.SendOwedAck();
    return;
  }
  OnFrame(frame, peer);
  peer.SendOwedAck();
}

std::optional<DropV7> CReceivV7::CheckAddress(CSendV7& peer, const Received& r) {
  const CPackV7& frame = r.frame;
  const vexo::SockAddrV4& from = r.from;
  const auto o = from.Octets();
  const std::uint16_t port = from.Port();
  const std::wstring source = frame.m_source.ToText();
  const vexo::SockAddrV4 current = peer.Direct();
  // Only the host is compared for a fixed address, so the station may change its port; the stored
  // address is left as it is.
  if (peer.FixedAddress()) {
    if (from.HostOrder() == current.HostOrder()) return std::nullopt;
    return DropV7::Line(
        kStrFixedAddress,
        vexo::Format(StrFromRes(kStrFixedAddress), source, o[0], o[1], o[2], o[3]) + current.Text());
  }
  if (from.HostOrder() == current.HostOrder() && port == current.Port()) return std::nullopt;

  // The lines below keep the old route or follow the station; the frame goes on either way.
  const std::int64_t changed = peer.ChangeTime();
  // A frame for a target that has no sender here does not move the route. A change time of 0 skips
  // this rule and the next, so the first move is followed at once.
  if (!AddressedTo(frame, m_own) && FindSender(frame.m_target) == nullptr && changed != 0) {
    Drop(kStrMoveNoTarget, from,
         vexo::Format(StrFromRes(kStrMoveNoTarget), source, o[0], o[1], o[2], o[3], port, current.Text(),
                      current.Port(), frame.m_target.ToText()));
    return std::nullopt;
  }
  const std::int64_t now = m_clock->UnixSeconds();
  // Keeps two senders with the same ident from pulling the route back and forth with each frame.
  // After a move at second 100, frames from another address at 101 and 102 leave the route alone;
  // one at 103 moves it.
  if (changed != 0 && now - changed <= 2) {
    Drop(kStrMoveTooSoon, from,
         vexo::Format(StrFromRes(kStrMoveTooSoon), source, o[0], o[1], o[2], o[3], port, current.Text(),
                      current.Port()));
    return std::nullopt;
  }
  peer.SetChangeTime(now);
  // Logged directly and not through Drop, so no move is merged into a count. `current` still holds
  // the old address for the text.
  Log(vexo::Format(StrFromRes(kStrMoved), source, o[0], o[1], o[2], o[3], port, current.Text(),
                   current.Port()),
      1);
  peer.SetDirect(from);
  // Called after SetDirect, so that an override finds the new address in the sender.
  OnPeerMoved(peer);
  return std::nullopt;
}
