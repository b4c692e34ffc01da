/*
 * Connects the V7 sender and receiver to the window that owns them, through the owner's queue, its
 * message sink and the log. Decipher turns an incoming datagram into a plain frame, by block
 * cipher or by scrambler as the owner's cloud flag says. FindSender matches an endpoint against
 * the owner's one sender, and OnFrame filters a frame, queues it and announces it. Lines that show
 * bytes go through HexMasked, which hides the link key in an identification request.
 */
#include "common/link/v7/NetV7.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "common/link/log/LogFile.h"
#include "common/link/log/RemLog.h"
#include "platform/messages/MessageSink.h"
#include "platform/text/Format.h"

namespace {

constexpr std::uint32_t kStrPeerReset = 41094;

// The first `count` bytes of the frame, never beyond its buffer.
std::span<const std::uint8_t> FrameBytes(const CPackV7& frame, std::size_t count) {
  return std::span(frame.m_frame.data(), std::min(count, frame.m_frame.size()));
}

}  // namespace

std::pair<std::size_t, std::size_t> vexo::KeyBytesV7(std::span<const std::uint8_t> frame,
                                                     std::size_t frameLength) {
  constexpr std::size_t kData = kHeaderSizeV7 + 1;  // behind the command byte
  constexpr std::uint8_t kKindMessage = 4, kSubkindCommand = 3, kIdentRequest = 0x80;
  constexpr std::size_t kKeySize = 16;
  // Bounded by the stated length and by the bytes at hand: a length of 30 gives {14, 30}, while 20
  // gives {14, 20} and masks only six bytes.
  const std::size_t end = std::min({frameLength, frame.size(), kData + kKeySize});
  // Only when end is past 14 are bytes 0, 12 and 13 known to exist, so the length test must stay
  // first.
  if (end <= kData || frame[0] != kKindMessage || (frame[12] & 0x7F) != kSubkindCommand ||
      frame[kHeaderSizeV7] != kIdentRequest)
    return {0, 0};
  return {kData, end};
}

// key and enciphered are written only on success; after false they hold what the caller passed in.
bool vexo::DecipherCarried(std::span<const std::uint8_t> bytes, CPackV7& frame, CLinkKey& key, bool& enciphered,
                           const std::function<void(std::wstring_view)>& log) {
  std::optional<CLinkKey> carried;
  try {
    carried = frame.Decipher(bytes);
  } catch (const ErrorXML& e) {  // the installation's cipher key is not configured
    log(e.Text());
    return false;
  }
  if (!carried) return false;
  key = *carried;
  enciphered = true;
  return true;
}

std::wstring vexo::HexMasked(std::span<const std::uint8_t> bytes, std::size_t frameLength) {
  const auto [first, last] = KeyBytesV7(bytes, frameLength);
  std::wstring out;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out += i >= first && i < last ? std::wstring(L" **") : vexo::Format(L" %02X", bytes[i]);
  return out;
}

std::wstring vexo::NetFrameLine(std::wstring_view prefix, const CEndpointV7& remote, const SockAddrV4& peer,
                                std::span<const std::uint8_t> bytes, std::size_t frameLength) {
  std::wstring line(prefix);
  line += remote.ToText();
  line += FormatIpPort(peer.HostOrder(), peer.Port());
  return line + HexMasked(bytes, frameLength);
}

void CSendNet::LogSent(const CEndpointV7& remote, const vexo::SockAddrV4& to, const CPackV7& frame,
                       std::size_t count) {
  m_log.Put(
      vexo::NetFrameLine(L"> ", remote, to, FrameBytes(frame, count), static_cast<std::size_t>(frame.m_len)));
}

void CSendNet::Notify() { m_owner.Messages().Post(vexo::kMsgSendFailsV7, 0, 0); }

void CSendNet::Log(std::wstring_view text) { m_log.Put(text); }

void CSendNet::ReportError(std::wstring_view text, std::uint32_t code) { m_log.PutErr(text, code, true); }

// No frame length is given here, so the byte count takes its place and a key that is cut short is
// still masked to its last byte.
void CSendNet::LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int) {
  m_log.Put(std::wstring(text) + vexo::HexMasked(bytes, bytes.size()));
}

void CReceivNet::LogRecv(CSendV7& sender, const vexo::SockAddrV4& from, const CPackV7& frame,
                         std::size_t count) {
  m_log.Put(vexo::NetFrameLine(L"< ", sender.Remote(), from, FrameBytes(frame, count),
                               static_cast<std::size_t>(frame.m_len)));
}

void CReceivNet::Log(std::wstring_view text, int) { m_log.Put(text); }

void CReceivNet::ReportError(std::wstring_view text, std::uint32_t code) { m_log.PutErr(text, code, true); }

void CReceivNet::LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int) {
  m_log.Put(std::wstring(text) + vexo::HexMasked(bytes, bytes.size()));
}

void CReceivNet::OnFrame(const CPackV7& frame, CSendV7&) {
  // m_ident alone decides in both tests, and a frame that fails either is dropped without an
  // error.
  if (frame.m_target.m_ident != Own().m_ident) return;
  if (frame.m_source.m_ident != m_owner.Sender().Remote().m_ident) return;
  // Queued before the post, so the frame is already there when the window handles the message.
  m_owner.Frames().Put(frame);
  m_owner.Messages().Post(vexo::kMsgFramesV7, 0, 0);
}

CSendV7* CReceivNet::FindSender(const CEndpointV7& endpoint) {
  CSendV7& sender = m_owner.Sender();
  // The identifier is compared as a 32-bit value widened with its sign, as the lift's is.
  const std::int64_t ident = static_cast<std::int32_t>(static_cast<std::uint32_t>(endpoint.m_ident));
  if (ident == sender.Remote().m_ident) return &sender;
  // An endpoint of all zeros also gets the owner's sender, whichever lift that sender serves.
  if (endpoint.m_ident == 0 && endpoint.m_sub == 0) return &sender;
  return nullptr;
}

bool CReceivNet::OnPeerReset(std::wstring_view, std::uint32_t code) {
  ReportError(StrFromRes(kStrPeerReset), code);
  return true;
}

bool CReceivNet::Decipher(std::span<const std::uint8_t> bytes, CPackV7& frame, CLinkKey& key,
                          bool& enciphered) {
  if (m_owner.UseCloud())
    return vexo::DecipherCarried(bytes, frame, key, enciphered, [this](std::wstring_view t) { Log(t, 1); });
  // One copy of the key both descrambles the datagram and is handed back, so the caller gets
  // exactly the key that fitted. On failure key and enciphered stay untouched.
  const CLinkKey liftKey = m_owner.LiftLinkKey();
  if (!frame.Descramble(bytes, liftKey)) return false;
  key = liftKey;
  enciphered = false;
  return true;
}
