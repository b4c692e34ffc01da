#include "console/model/RootMembers.h"

#include "console/model/Root.h"

void CSendRemoteDisp::Log(const std::wstring& text) { m_root.Message(text, false); }

void CSendRemoteDisp::ReportError(const std::wstring& text, std::uint32_t code) {
  m_root.MessageF(text, code, true);
}

int CSendRemoteDisp::Send(const std::uint8_t* data, std::size_t length, std::uint32_t address,
                          std::uint32_t port) {
  return m_root.m_receiver.Send(data, length, address, port);
}

void CReceivRemoteDisp::Log(const std::wstring& text) { m_root.Message(text, false); }

void CReceivRemoteDisp::ReportError(const std::wstring& text, std::uint32_t code) {
  m_root.MessageF(text, code, true);
}

CSendDisp* CReceivRemoteDisp::FindSender(std::uint32_t address, std::uint16_t port) {
  CSendDisp& sender = m_root.m_sender;
  return sender.PeerAddress() == address && sender.PeerPort() == port ? &sender : nullptr;
}
