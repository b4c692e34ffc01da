#pragma once
// The V7 sender and receiver that a console window uses to talk to one lift unit directly. Their
// log lines go to the console's main log, their error reports to the main log and an error box,
// and they reach the window only by its message sink: received frames are copied into the
// owner's locked queue and announced by kMsgFramesV7, a failing link by kMsgSendFailsV7.
//
// The owner holds one sender, one receiver and the queue, sets endpoints, keys and routes, starts
// the receiver and then the sender, and stops the sender and then the receiver before either is
// destroyed (Stop is called by the destructors as well). The link threads call the owner's
// operations: they must be safe on any thread, and the lift's key and the cloud flag must not
// change while the link runs.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/link/lu/LockedQueue.h"
#include "common/link/v7/PackV7.h"
#include "common/link/v7/ReceivV7.h"
#include "common/link/v7/SendV7.h"

class LogFile;

namespace vexo {

class IMessageSink;

// Frames are waiting in the owner's queue; no parameters.
inline constexpr std::uint32_t kMsgFramesV7 = 0x8016;
// Sending keeps failing; no parameters.
inline constexpr std::uint32_t kMsgSendFailsV7 = 0x8017;

// What a window that owns a network V7 link gives the link.
class INetV7Owner {
 public:
  virtual ~INetV7Owner() = default;
  virtual IMessageSink& Messages() = 0;
  virtual CSendV7& Sender() = 0;
  virtual CReceivV7& Receiver() = 0;
  virtual CLockedQueue<CPackV7>& Frames() = 0;
  // The link key of the lift the window serves.
  virtual CLinkKey LiftLinkKey() const = 0;
  // The console works through the cloud server: frames come block-enciphered.
  virtual bool UseCloud() const = 0;
};

// "<prefix><endpoint><FormatIpPort>" followed by " %02X" for each byte: a V7 frame's log line.
// The bytes that carry a link key are written as "**" (see KeyBytesV7); `frameLength` is the
// frame's L, the bytes may run on into its CRC.
std::wstring NetFrameLine(std::wstring_view prefix, const CEndpointV7& remote, const SockAddrV4& peer,
                          std::span<const std::uint8_t> bytes, std::size_t frameLength);
// The span [first, last) of a frame's plain bytes that carries a link key: the data of an
// identification request (kind 4, subkind 3, command 0 with flag 1), in which a tool sends the
// unit's key. Empty for every other frame.
std::pair<std::size_t, std::size_t> KeyBytesV7(std::span<const std::uint8_t> frame, std::size_t frameLength);
// A block-enciphered datagram read under the process-wide cipher: the frame, the key it carries
// and `enciphered` set; false when it does not decipher (a missing cipher setting is logged).
bool DecipherCarried(std::span<const std::uint8_t> bytes, CPackV7& frame, CLinkKey& key, bool& enciphered,
                     const std::function<void(std::wstring_view)>& log);
// " %02X" for each byte, "**" for those that carry a link key.
std::wstring HexMasked(std::span<const std::uint8_t> bytes, std::size_t frameLength);

}  // namespace vexo

class CSendNet final : public CSendV7 {
 public:
  CSendNet(vexo::INetV7Owner& owner, LogFile& log) : m_owner(owner), m_log(log) {}
  ~CSendNet() override { Stop(); }

  void LogSent(const CEndpointV7& remote, const vexo::SockAddrV4& to, const CPackV7& frame,
               std::size_t count) override;
  void Notify() override;
  void Log(std::wstring_view text) override;
  void ReportError(std::wstring_view text, std::uint32_t code) override;
  void LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int flag) override;
  CReceivV7& Receiver() override { return m_owner.Receiver(); }

 private:
  vexo::INetV7Owner& m_owner;
  LogFile& m_log;
};

class CReceivNet final : public CReceivV7 {
 public:
  CReceivNet(vexo::INetV7Owner& owner, LogFile& log) : m_owner(owner), m_log(log) {}
  ~CReceivNet() override { Stop(); }

  void LogRecv(CSendV7& sender, const vexo::SockAddrV4& from, const CPackV7& frame,
               std::size_t count) override;
  void Log(std::wstring_view text, int flag) override;
  void ReportError(std::wstring_view text, std::uint32_t code) override;
  void LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int flag) override;
  // Takes only frames for this side from the owner's lift, whatever device of it answers.
  void OnFrame(const CPackV7& frame, CSendV7& sender) override;
  CSendV7* FindSender(const CEndpointV7& endpoint) override;
  bool OnPeerReset(std::wstring_view text, std::uint32_t code) override;
  // Through the cloud: block-enciphered under the process-wide cipher, carrying the sender's key.
  // Directly: scrambled under the lift's link key.
  bool Decipher(std::span<const std::uint8_t> bytes, CPackV7& frame, CLinkKey& key,
                bool& enciphered) override;
  std::wstring ProgName() override { return L"Zarvo"; }

 private:
  vexo::INetV7Owner& m_owner;
  LogFile& m_log;
};
