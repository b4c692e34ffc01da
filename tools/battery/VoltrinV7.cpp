/*
 * Runs the direct link as a receiver and a sender that share one set of logs. FindSender accepts
 * the unit's endpoint alone, and OnFrame passes on what is addressed to the tool's own identifier,
 * through the queue and a posted message. Open configures both halves before starting them;
 * StopLink says goodbye, then stops the sender before the receiver.
 */
#include "tools/battery/VoltrinV7.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "tools/common/ToolLink.h"
#include "tools/common/ToolLogs.h"

namespace vexo::battery {

namespace {

// A view into the frame, not a copy, so it must not outlive the frame. The count is cut to the
// buffer's size, so a larger one cannot read past its end.
std::span<const std::uint8_t> FrameBytes(const CPackV7& frame, std::size_t count) {
  return std::span(frame.m_frame.data(), std::min(count, frame.m_frame.size()));
}

constexpr std::int32_t kMaxUnitIdent = 16711678;

}  // namespace

void CVoltrinSendV7::LogSent(const CEndpointV7& remote, const SockAddrV4& to, const CPackV7& frame,
                             std::size_t count) {
  if (m_logs.packets)
    m_logs.packets->PutFrame(true, remote, &to, FrameBytes(frame, count),
                             static_cast<std::size_t>(frame.m_len));
}

void CVoltrinSendV7::Log(std::wstring_view text) {
  // Calling an empty std::function throws, so a callback that was not set is skipped.
  if (m_logs.log) m_logs.log(std::wstring(text));
}

void CVoltrinSendV7::ReportError(std::wstring_view text, std::uint32_t code) {
  if (m_logs.error) m_logs.error(FormatWinError(std::wstring(text), code));
}

CReceivV7& CVoltrinSendV7::Receiver() { return m_receiver; }

void CVoltrinReceivV7::LogRecv(CSendV7& sender, const SockAddrV4& from, const CPackV7& frame,
                               std::size_t count) {
  if (m_logs.packets)
    m_logs.packets->PutFrame(false, sender.Remote(), &from, FrameBytes(frame, count),
                             static_cast<std::size_t>(frame.m_len));
}

void CVoltrinReceivV7::Log(std::wstring_view text, int) {
  if (m_logs.log) m_logs.log(std::wstring(text));
}

void CVoltrinReceivV7::ReportError(std::wstring_view text, std::uint32_t code) {
  if (m_logs.error) m_logs.error(FormatWinError(std::wstring(text), code));
}

void CVoltrinReceivV7::OnFrame(const CPackV7& frame, CSendV7&) {
  // The identifier alone is compared; a different sub byte does not turn a frame away.
  if (frame.m_target.m_ident != Own().m_ident) return;
  // Queued before the post, so that the frame is there when the window handles the message.
  m_queue.Put(frame);
  m_window.Post(kMsgFrame, 0, 0);
}

CSendV7* CVoltrinReceivV7::FindSender(const CEndpointV7& endpoint) {
  if (m_sender == nullptr) return nullptr;
  const CEndpointV7& unit = m_sender->Remote();
  // Both parts must match: a frame with the unit's identifier but another sub byte finds no
  // sender.
  return endpoint.m_ident == unit.m_ident && endpoint.m_sub == unit.m_sub ? m_sender : nullptr;
}

VoltrinV7Link::VoltrinV7Link(CLockedQueue<CPackV7>& queue, IMessageSink& window, V7Logs logs)
    : m_logs(std::move(logs)), m_receiv(queue, window, m_logs), m_send(m_receiv, window, m_logs) {
  // The two halves need each other: the sender takes the receiver at construction, and the
  // receiver learns of the sender here, once both exist.
  m_receiv.SetSender(&m_send);
}

void VoltrinV7Link::Open(std::int32_t g, std::int32_t t, const SockAddrV4& unit, const CLinkKey& key) {
  CEndpointV7 own;
  RandomIdent(own);
  m_receiv.SetOwn(own);
  CEndpointV7 remote;
  // A value out of range leaves the endpoint's default in place: with -t300 the sub byte is not
  // set.
  if (g <= kMaxUnitIdent) remote.Set(g);
  if (t >= 0 && t <= 255) remote.m_sub = static_cast<std::uint32_t>(t);
  m_send.SetRemote(remote);
  m_receiv.SetDefaultKey(key);
  m_send.SetLinkKey(key);
  m_send.SetEncipher(false);
  m_send.SetDirect(unit);
  // The receiver runs before the sender, so that it is ready when the first answer comes.
  m_receiv.Start();
  m_send.Start();
  // Set last: if a start throws, StopLink finds the link not open and sends no close frames.
  m_open = true;
}

void VoltrinV7Link::Send(Request request) {
  CPackV7 frame(m_receiv.Own(), m_send.Remote());
  if (DirectRequest(request, frame)) m_send.Put(frame);
}

void VoltrinV7Link::StopLink() {
  // Makes a repeated stop harmless, as when the destructor follows an explicit stop.
  if (!m_open) return;
  m_open = false;
  // The unit hears the end twice: under its own endpoint and under the empty one; the shared
  // stop's goodbye would be a third.
  const CEndpointV7 own = m_receiv.Own();
  CPackV7 toUnit = CSendTool::CloseFrame(own, m_send.Remote(), own);
  CPackV7 toNone = CSendTool::CloseFrame(own, CEndpointV7{}, m_send.Remote());
  m_send.SendFrame(toUnit);
  m_send.SendFrame(toNone);
  // The flag is raised just for the duration of Stop and then put back as it was.
  const bool disabled = m_send.Disabled();
  m_send.SetDisabled(true);
  m_send.Stop();
  m_send.SetDisabled(disabled);
  m_receiv.Stop();
}

}  // namespace vexo::battery
