/*
 * Runs the tool's side of the console link as a sender and a receiver that refer to each other.
 * The sender transmits through the receiver's socket, and the receiver finds the sender by the
 * console's address and port. Messages in a frame become queued packets, each announced to the
 * dialog, or end the tool. A goodbye, a lost link and the receiver's Disconnect all lead to End.
 */
#include "nvram/MelvikToolLink.h"

#include "common/link/errors/ErrorXML.h"
#include "nvram/MelvikReceive.h"
#include "nvram/NvramProcedure.h"
#include "platform/net/SockAddr.h"
#include "platform/text/Format.h"

namespace vexo::nvram {

// The header writes these two message numbers as literals; a change on one side alone fails to
// compile here.
static_assert(ToolLinkUse{}.packet == NvramProcedure::kMsgPacket && ToolLinkUse{}.quit == NvramProcedure::kMsgQuit);

namespace {

constexpr std::uint32_t kSenderMode = 1;

std::wstring HexLine(const std::wstring& text, const std::uint8_t* bytes, std::size_t count) {
  std::wstring line = text;
  for (std::size_t i = 0; i < count; ++i) line += vexo::Format(L" %02X", bytes[i]);
  return line;
}

}  // namespace

void CMelvikToolReceiv::ReportError(const std::wstring& text, std::uint32_t code) {
  Report(FormatWinError(text, code));
}

void CMelvikToolReceiv::LogHex(const std::wstring& text, const std::uint8_t* bytes, std::size_t count) {
  Report(HexLine(text, bytes, count));
}

// Both address and port must match; null means the datagram has no sender here, as before
// SetSender.
CSendDisp* CMelvikToolReceiv::FindSender(std::uint32_t address, std::uint16_t port) {
  // Only the console answers on this socket.
  if (m_sender == nullptr || address != m_sender->PeerAddress() || port != m_sender->PeerPort())
    return nullptr;
  return m_sender;
}

void CMelvikToolReceiv::Disconnect() {
  if (m_sender) m_sender->End();
}

CMelvikToolSend::CMelvikToolSend(CMelvikToolReceiv& receiver, std::uint16_t consolePort, std::uint32_t lift,
                                 const ToolKey& key, CLockedQueue<CPackLU>& queue, IMessageSink& dialog,
                                 LinkReport report, ToolLinkUse use)
    : CSendDisp(SockAddrV4::Loopback().NetworkOrder(), consolePort, kSenderMode),
      m_receiver(receiver),
      m_lift(lift),
      m_queue(queue),
      m_dialog(dialog),
      m_report(std::move(report)),
      m_posts(use) {
  // The sender takes the expanded IDEA schedule, not the raw key.
  IdeaSchedule schedule{};
  IdeaSetKey(schedule, key.data());
  SetSchedule(schedule);
}

void CMelvikToolSend::ReportError(const std::wstring& text, std::uint32_t code) {
  Report(FormatWinError(text, code));
}

void CMelvikToolSend::LogHex(const std::wstring& text, const std::uint8_t* bytes, std::size_t count) {
  Report(HexLine(text, bytes, count));
}

// The quit message is posted after Stop has returned.
void CMelvikToolSend::End() {
  Stop();
  m_dialog.Post(m_posts.quit, 0, 0);
}

void CMelvikToolSend::Lost(std::uint32_t, std::uint32_t) { End(); }

void CMelvikToolSend::Handling(CPackDisp& frame) {
  CDispMsg mes;
  // A frame may carry several messages. A goodbye leaves the loop, so those behind it are not
  // read.
  while (frame.NextMes(mes)) {
    switch (TakeToolLinkMessage(mes, m_lift, m_queue, m_posts.cutLong)) {
      case ToolLinkTake::Queued:
        // Posted after the packet is in the queue, so the dialog finds it there.
        m_dialog.Post(m_posts.packet, 0, 0);
        break;
      case ToolLinkTake::Goodbye:
        End();
        return;
      case ToolLinkTake::Nothing:
        break;
    }
  }
}

MelvikToolLink::MelvikToolLink(std::uint16_t consolePort, std::uint32_t lift, const ToolKey& key,
                               CLockedQueue<CPackLU>& queue, IMessageSink& dialog, LinkReport report,
                               ToolLinkUse use)
    : m_receiv(dialog, report), m_send(m_receiv, consolePort, lift, key, queue, dialog, report, use) {
  // The sender gets its receiver in the constructor, but the way back can be set only once both
  // exist, and before Start.
  m_receiv.SetSender(&m_send);
  m_receiv.m_localAddress = SockAddrV4::Loopback().NetworkOrder();
}

void MelvikToolLink::Start() {
  // The receiver comes first because the sender's Send goes through it; Stop runs the other way
  // round.
  m_receiv.Start();
  m_send.Start();
}

void MelvikToolLink::Stop() {
  m_send.Stop();
  m_receiv.Stop();
}

}  // namespace vexo::nvram
