#pragma once
// The UDP side of a V7 link: binds the socket (or hands the datagrams to the outside protocol
// server), sends what the senders prepare and runs the receiving thread. Each datagram becomes a
// frame (descrambled under the default key, or by the derived Decipher), is checked for the
// station's key and route, follows the station when its address changes, feeds the station's
// acknowledgement into its sender, is acknowledged when numbered and is handed to the owner once.
// A datagram that fails a check is dropped after its log line; nothing a peer sends ends the
// thread except a reset that the derived class refuses.
//
// Base class: logging, the lookup of senders and the delivery are supplied by a derived class,
// which must call Stop before it is destroyed. Start and Stop belong to the owner's thread; Send
// may be called from any thread (under the send lock, the last lock of a link).
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "common/link/errors/RepeatLines.h"
#include "common/link/prot/VexoProt.h"
#include "common/link/v7/PackV7.h"
#include "platform/net/Socket.h"
#include "platform/sync/Event.h"
#include "platform/time/LinkClock.h"

class CSendV7;

// Identifiers from here up are not checked against link keys.
constexpr std::int64_t kUncheckedIdentV7 = 9999900;
constexpr std::int64_t kBeaconIdentV7 = 9999997;
constexpr std::size_t kMinDatagramV7 = 15;

// Why a received datagram goes no further: the line it leaves in the log (none for kind 0),
// numbered by its string, or as a hex line with the bytes it came with.
struct DropV7 {
  std::uint32_t kind = 0;
  std::wstring text;
  bool hex = false;
  std::span<const std::uint8_t> bytes;
  int flag = 1;

  static DropV7 Quiet() { return {}; }
  static DropV7 Line(std::uint32_t kind, std::wstring text) { return {kind, std::move(text), false, {}, 1}; }
  static DropV7 Hex(std::uint32_t kind, std::wstring text, std::span<const std::uint8_t> bytes) {
    return {kind, std::move(text), true, bytes, 1};
  }
};

class CReceivV7 {
 public:
  CReceivV7();
  virtual ~CReceivV7();
  CReceivV7(const CReceivV7&) = delete;
  CReceivV7& operator=(const CReceivV7&) = delete;

  virtual void WaitFlag(const std::atomic<std::uint32_t>& flag, std::wstring_view name);
  // Makes a sender for a station not known yet; none by default. The derived class owns it.
  virtual CSendV7* CreatePeer(const CEndpointV7& source, const vexo::SockAddrV4& from, const CLinkKey& key,
                              CReceivV7& receiver);
  // Whether a frame from an unknown station is logged.
  virtual bool OnUnknownFrame(const CEndpointV7& source, const vexo::SockAddrV4& from, const CLinkKey& key);
  virtual void LogRecv(CSendV7& sender, const vexo::SockAddrV4& from, const CPackV7& frame,
                       std::size_t count);
  virtual void Log(std::wstring_view text, int flag) = 0;
  virtual void ReportError(std::wstring_view text, std::uint32_t code) = 0;
  virtual void LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int flag) = 0;
  // A new frame for this side, delivered once.
  virtual void OnFrame(const CPackV7& frame, CSendV7& sender) = 0;
  virtual CSendV7* FindSender(const CEndpointV7& endpoint) = 0;
  virtual void OnPeerMoved(CSendV7& sender);
  // The socket reported a reset or an empty datagram; false ends the receiving thread.
  virtual bool OnPeerReset(std::wstring_view text, std::uint32_t code);
  // The second way to read a datagram when the default key does not descramble it: gives the
  // frame, the key it came under and whether it was block-enciphered. None here.
  virtual bool Decipher(std::span<const std::uint8_t> bytes, CPackV7& frame, CLinkKey& key, bool& enciphered);
  virtual std::wstring ProgName();

  // Opens and binds the socket and connects the protocol server when set to use it; 0 or the
  // failure's code, with its text in `error`.
  std::uint32_t Bind(std::wstring& error);
  // Binds and starts the receiving thread; throws ErrorXML.
  void Start();
  void Stop();
  // Sends under the send lock; an address of 0 sends nothing and counts as sent. The byte count
  // or -1.
  int Send(std::span<const std::uint8_t> bytes, const vexo::SockAddrV4& to);
  bool SendCom(std::uint16_t localPort, const vexo::SockAddrV4& to, std::span<const std::uint8_t> bytes);
  // One received datagram, as the receiving thread handles it; false ends the thread.
  bool OnDatagram(std::span<const std::uint8_t> bytes, const vexo::SockAddrV4& from);

  // Settings: the owner sets them before Start.
  void SetLocal(const vexo::SockAddrV4& local) { m_local = local; }
  void SetOwn(const CEndpointV7& own) { m_own = own; }
  const CEndpointV7& Own() const { return m_own; }
  void SetDefaultKey(const CLinkKey& key) { m_defaultKey = key; }
  const CLinkKey& DefaultKey() const { return m_defaultKey; }
  void SetUseProt(bool use, std::uint32_t gatewayNetOrder) {
    m_useProt = use;
    m_gateway = gatewayNetOrder;
  }
  void SetClock(vexo::LinkClock& clock) { m_clock = &clock; }
  vexo::LinkClock& Clock() const { return *m_clock; }
  // Where the socket is bound; any address when it is not.
  vexo::SockAddrV4 BoundAddress() const;
  std::int64_t LastBeaconTime() const { return m_beaconTime; }
  // Forgets the relay's last frame, before a new start waits for one.
  void ResetBeaconTime() { m_beaconTime = 0; }
  bool IsRunning() const { return m_running; }

 private:
  void WinSockProc();
  // Connects the protocol server: 0, or the failure's code (0 allowed) with its text.
  vexo::HRESULT ConnectProt(std::wstring& failure);
  // Address and port of the datagram's sender as the texts show them.
  static std::wstring AddressPort(const vexo::SockAddrV4& from);
  // One datagram on its way through the checks.
  struct Received {
    vexo::SockAddrV4 from;
    CPackV7 frame;
    CLinkKey key;  // the key it came under
    bool enciphered = false;
    CSendV7* peer = nullptr;
    std::span<const std::uint8_t> FrameBytes() const;
  };
  // Each check passes the datagram on (none) or drops it with its line. The frame, descrambled
  // or deciphered; then the station that answers for it, made when the rules allow.
  std::optional<DropV7> ReadFrame(std::span<const std::uint8_t> bytes, Received& r);
  std::optional<DropV7> FindPeer(Received& r);
  // Both key rules: a client keeps the key it first came under, a station's key must be its own.
  std::optional<DropV7> KeyRule(CSendV7& peer, std::int64_t ident, const Received& r);
  std::optional<DropV7> CheckEnabled(CSendV7& peer, const Received& r);
  std::optional<DropV7> CheckOwnIdent(CSendV7& peer, const Received& r);
  std::optional<DropV7> CheckRoute(CSendV7& peer, const Received& r);
  std::optional<DropV7> CheckStationKey(CSendV7& peer, const Received& r);
  // The address rules: follows a station that moved; drops only what breaks a fixed address.
  std::optional<DropV7> CheckAddress(CSendV7& peer, const Received& r);
  // Not addressed to this side: passed on, or dropped when no one takes it.
  std::optional<DropV7> CheckRecipient(CSendV7& peer, const Received& r);
  // Acknowledgement, repetition filter and delivery of a frame that passed every check.
  void Deliver(CSendV7& peer, const CPackV7& frame);
  void Write(const DropV7& drop, const vexo::SockAddrV4& from);
  // The log line of a dropped datagram, at most one a second of each kind from each sender.
  void Drop(std::uint32_t kind, const vexo::SockAddrV4& from, const std::wstring& text);
  void DropHex(std::uint32_t kind, const vexo::SockAddrV4& from, const std::wstring& text,
               std::span<const std::uint8_t> bytes, int flag = 1);
  // The lines that stand for the counted ones, when their second has passed.
  void WriteCountedLines();
  static std::uint64_t SenderKey(const vexo::SockAddrV4& from);

  mutable vexo::CriticalSection m_cs;
  std::atomic<bool> m_running{false};
  std::unique_ptr<IVEXOSend> m_pIVEXOSend;
  vexo::SockAddrV4 m_local;
  CEndpointV7 m_own;
  CLinkKey m_defaultKey;
  bool m_useProt = false;
  std::uint32_t m_gateway = 0;
  std::uint16_t m_protPort = 0;
  std::atomic<std::int64_t> m_beaconTime{0};
  std::atomic<std::uint32_t> m_threadHandle{0};
  vexo::Event m_stopWait{vexo::Event::Mode::Manual, false};
  vexo::LinkClock* m_clock = &vexo::SystemLinkClock();
  vexo::RepeatLines m_lines;
  vexo::UdpSocket m_socket;
  std::thread m_thread;
};
