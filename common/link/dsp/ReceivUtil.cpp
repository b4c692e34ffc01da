/*
 * Matches datagrams from local tools to their senders by port. FindSender looks a known port up in
 * the table, and OnNewPeer hands a first frame to Connect, which tries it against the key of each
 * waiting start. Both leave the sender in m_current, so the raw pointer they return stays valid
 * until OnHandled or the next datagram resets it.
 */
#include "common/link/dsp/ReceivUtil.h"

#include <span>

#include "common/link/disp/PackDisp.h"
#include "common/link/dsp/SendUtil.h"
#include "common/link/dsp/UtilLinkTab.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"

CReceivUtil::CReceivUtil(UtilLinkTab& table, const vexo::ToolPortHost& host) : m_table(table), m_host(host) {}

CReceivUtil::~CReceivUtil() {
  // Stop comes first because m_current belongs to the receiving thread.
  Stop();
  m_current.reset();
}

void CReceivUtil::OnDatagram(std::uint32_t, std::uint16_t, const std::uint8_t*, std::size_t) {
  m_current.reset();
}

void CReceivUtil::OnHandled(CSendDisp&) {
  m_current.reset();  // a sender the table has let go ends here
}

CSendDisp* CReceivUtil::OnNewPeer(std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                                  std::size_t length) {
  m_current = Connect(address, port, data, length);
  return m_current.get();
}

CSendDisp* CReceivUtil::FindSender(std::uint32_t, std::uint16_t port) {
  m_current = m_table.Find(port);
  return m_current.get();
}

void CReceivUtil::Log(const std::wstring& text) { m_host.log->Log(text); }

void CReceivUtil::ReportError(const std::wstring& text, std::uint32_t code) {
  m_host.log->PutErr(text, code);
}

void CReceivUtil::LogHex(const std::wstring& text, const std::uint8_t* bytes, std::size_t count) {
  std::wstring line = text;
  for (std::size_t i = 0; i < count; ++i) line += vexo::Format(L" %02X", bytes[i]);
  m_host.log->Log(line);
}

std::shared_ptr<CSendUtil> CReceivUtil::Connect(std::uint32_t address, std::uint32_t port,
                                                const std::uint8_t* data, std::size_t length) {
  // Only a tool the console started knows its start's key; anything else stays silent.
  for (const auto& start : m_table.WaitingStarts()) {
    CPackDisp frame;
    // A frame that does not decode under this start's key is tried with the next start's.
    if (!frame.Decode(std::span(data, length), &start.schedule)) continue;
    // A goodbye opens no link and leaves the start waiting.
    if (frame.HasType27()) return nullptr;
    // An early refusal that gets logged; Register checks the limit again under its lock, since the
    // table can change in between.
    if (m_table.Count() >= UtilLinkTab::kMaxTools) {
      m_host.log->Log(vexo::Format(L"Util refused Port=%d: too many tools", port));
      return nullptr;
    }
    auto sender = std::make_shared<CSendUtil>(*this, m_host, address, port, start.unit, start.schedule);
    m_host.log->Log(vexo::Format(L"Util connect Port=%d", port));
    try {
      // Started before it is registered, because RemoveStopped drops a sender in the table that is
      // not running.
      sender->Start();
    } catch (const ErrorXML& e) {
      ReportError(e.Text(), e.Code());
      return nullptr;
    }
    // Register uses the start up, so the same key cannot open a second link.
    if (!m_table.Register(start.id, port, sender)) {
      sender->Stop();
      return nullptr;
    }
    return sender;
  }
  return nullptr;
}

void CReceivUtil::Disconnect(std::uint32_t, std::uint32_t port) {
  const auto sender = m_table.Find(port);
  if (!sender) return;
  m_host.log->Log(L"CReceivUtil::Disconnect");
  sender->Stop();
  // The post carries a bare pointer and holds no reference; the sender's entry stays in the table
  // here.
  m_host.gui->Post(vexo::kMsgToolPortStopped, 0, reinterpret_cast<std::intptr_t>(sender.get()));
}
