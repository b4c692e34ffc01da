/*
 * Connects the V7 sender, receiver and serial port to the application object. Received frames are
 * put into the application's queue and announced to the main window by a message, while log and
 * error callbacks go to its two logs. The network receiver first filters by station and turns
 * closing frames on the cloud kinds into a link loss; the serial port queues what it gets without
 * that check. The callbacks read the window pointer afresh, since shutdown clears it first.
 */
#include "tools/common/ToolLink.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "common/link/v7/NetV7.h"
#include "tools/common/ToolApp.h"

namespace {

// The count is cut to the frame's buffer, so a larger one cannot make the span run past it.
std::span<const std::uint8_t> FrameBytes(const CPackV7& frame, std::size_t count) {
  return std::span(frame.m_frame.data(), std::min(count, frame.m_frame.size()));
}

// Only the identifiers are compared; a differing m_sub still counts as the same station.
bool SameStation(const CEndpointV7& a, const CEndpointV7& b) { return a.m_ident == b.m_ident; }

}  // namespace

// The application stops the sender before its receiver goes; a running one is stopped here.
CSendTool::~CSendTool() {
  if (IsRunning()) StopTool(false);
}

CPackV7 CSendTool::CloseFrame(const CEndpointV7& from, const CEndpointV7& to, const CEndpointV7& named) {
  CPackV7 frame(from, to);
  frame.m_kind = 3;
  frame.m_subkind = 4;
  frame.PackHeader();
  const auto id = static_cast<std::uint32_t>(named.m_ident);
  // One byte of m_sub, then the low 24 bits of the identifier, lowest byte first: sub 1 with
  // identifier 70000 (0x011170) gives 01 70 11 01.
  const std::uint8_t data[4] = {static_cast<std::uint8_t>(named.m_sub), static_cast<std::uint8_t>(id),
                                static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id >> 16)};
  frame.AppendData(data);
  return frame;
}

void CSendTool::StopTool(bool closeFrames) {
  // Both frames are built and sent before Stop, while the sender still runs; a sender that is not
  // running sends none.
  if (closeFrames && IsRunning()) {
    const CEndpointV7 own = Receiver().Own();
    CPackV7 toUnit = CloseFrame(own, Remote(), own);
    CPackV7 toNone = CloseFrame(own, CEndpointV7{}, Remote());
    SendFrame(toUnit);
    SendFrame(toNone);
  }
  // The shared stop's own goodbye is not the tools': kinds 0 and 2 send none.
  const bool disabled = Disabled();
  SetDisabled(true);
  Stop();
  // The earlier setting comes back, so a sender that was enabled is not left disabled by its stop.
  SetDisabled(disabled);
}

void CSendTool::LogSent(const CEndpointV7& remote, const vexo::SockAddrV4& to, const CPackV7& frame,
                        std::size_t count) {
  if (m_app.m_packetLog)
    m_app.m_packetLog->PutFrame(true, remote, &to, FrameBytes(frame, count), static_cast<std::size_t>(frame.m_len));
}

void CSendTool::Notify() {
  if (auto* main = m_app.MainWindow()) main->Post(m_app.LinkLostMessage(), 0, 0);
}

void CSendTool::Log(std::wstring_view text) { m_app.Log(text); }

void CSendTool::ReportError(std::wstring_view text, std::uint32_t code) {
  // Only Setrano asks for a box on network errors; Flasmo just logs them.
  m_app.LogError(text, code, m_app.Kind() == ToolKind::Setrano);
}

void CSendTool::LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int) {
  // The dump goes to the main log, but the packet log does the masking because it holds the secret
  // spans. Without it nothing is written, rather than unmasked bytes.
  if (m_app.m_packetLog) m_app.Log(std::wstring(text) + m_app.m_packetLog->Masked(bytes, bytes.size()));
}

CReceivV7& CSendTool::Receiver() { return m_app.m_receiver; }

void CReceivTool::LogRecv(CSendV7& sender, const vexo::SockAddrV4& from, const CPackV7& frame, std::size_t count) {
  if (m_app.m_packetLog)
    m_app.m_packetLog->PutFrame(false, sender.Remote(), &from, FrameBytes(frame, count),
                                static_cast<std::size_t>(frame.m_len));
}

void CReceivTool::Log(std::wstring_view text, int) { m_app.Log(text); }

void CReceivTool::ReportError(std::wstring_view text, std::uint32_t code) {
  m_app.LogError(text, code, m_app.Kind() == ToolKind::Setrano);
}

void CReceivTool::LogHex(std::wstring_view text, std::span<const std::uint8_t> bytes, int) {
  if (m_app.m_packetLog) m_app.Log(std::wstring(text) + m_app.m_packetLog->Masked(bytes, bytes.size()));
}

void CReceivTool::OnFrame(const CPackV7& frame, CSendV7& sender) {
  if (!SameStation(frame.m_target, Own()) || !SameStation(frame.m_source, sender.Remote())) return;
  vexo::IMessageSink* main = m_app.MainWindow();
  const int kind = m_app.m_typConnect;
  // On the cloud kinds this closing frame is not queued. On kind 1 it goes to the window like
  // other frames.
  if ((kind == kTypCloudButtons || kind == kTypCloudKey) && frame.m_kind == 3 && frame.m_subkind == 4) {
    if (main) main->Post(m_app.LinkLostMessage(), 0, 0);
    return;
  }
  // Without a window Flasmo drops the frame, while Setrano still queues it and only leaves out the
  // message.
  if (!main && m_app.Kind() == ToolKind::Flasmo) return;
  // Queued before the post, so the window finds the frame when the message arrives.
  m_app.m_frames.Put(frame);
  if (main) main->Post(m_app.FrameMessage(), 0, 0);
}

CSendV7* CReceivTool::FindSender(const CEndpointV7& endpoint) {
  CSendV7& sender = m_app.m_sender;
  if (endpoint.m_ident == sender.Remote().m_ident) return &sender;
  // The empty endpoint also leads to the tool's one sender; other foreign identifiers give null.
  if (endpoint.m_ident == 0 && endpoint.m_sub == 0) return &sender;
  return nullptr;
}

bool CReceivTool::OnUnknownFrame(const CEndpointV7& source, const vexo::SockAddrV4&, const CLinkKey&) {
  if (source.m_ident == kCloudServerIdent) {
    m_app.m_cloudAnswered = true;
    return false;
  }
  return true;
}

bool CReceivTool::OnPeerReset(std::wstring_view text, std::uint32_t code) {
  // Written with Log and not LogError, so the after-error hook does not run and the tool keeps
  // going.
  m_app.Log(FormatWinError(text, code));
  return true;
}

bool CReceivTool::Decipher(std::span<const std::uint8_t> bytes, CPackV7& frame, CLinkKey& key, bool& enciphered) {
  // While m_secondary is clear, this returns at once and leaves frame, key and enciphered
  // untouched.
  if (!m_app.m_secondary) return false;
  return vexo::DecipherCarried(bytes, frame, key, enciphered, [this](std::wstring_view t) { Log(t, 1); });
}

std::wstring CReceivTool::ProgName() { return m_app.Kind() == ToolKind::Setrano ? L"Setrano" : L"CReceivV7"; }

bool CPortTool::Send(CPackV7& frame) {
  CEndpointV7 source, target;
  source.m_sub = 1;
  // Replaces whatever ends the frame had. Only the low byte of the device code is used: 254 stays
  // 254, and 256 would become 0.
  if (m_app.Kind() == ToolKind::Flasmo) target.m_sub = static_cast<std::uint32_t>(m_app.m_device & 0xFF);
  frame.SetEnds(source, target);
  return Write(frame);
}

// Unlike the network classes, the serial port asks for a box in both tools.
void CPortTool::ReportError(const std::wstring& text, std::uint32_t code) { m_app.LogError(text, code, true); }

void CPortTool::LogRecv(const CPackV7& frame, int count) {
  if (m_app.m_packetLog)
    m_app.m_packetLog->PutFrame(false, frame.m_source, nullptr, FrameBytes(frame, static_cast<std::size_t>(count)),
                                static_cast<std::size_t>(frame.m_len));
}

void CPortTool::LogSent(const CPackV7& frame, int count) {
  if (m_app.m_packetLog)
    m_app.m_packetLog->PutFrame(true, frame.m_target, nullptr, FrameBytes(frame, static_cast<std::size_t>(count)),
                                static_cast<std::size_t>(frame.m_len));
}

void CPortTool::OnFrame(const CPackV7& frame) {
  vexo::IMessageSink* main = m_app.MainWindow();
  if (!main && m_app.Kind() == ToolKind::Flasmo) return;
  m_app.m_frames.Put(frame);
  if (main) main->Post(m_app.FrameMessage(), 0, 0);
}
