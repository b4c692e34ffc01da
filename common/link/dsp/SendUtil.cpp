/*
 * Serves one tool's link on the console's side. Handling takes the messages out of a frame: data
 * for the unit goes to ToLU, which checks it, subscribes the unit on first use and sends the bytes
 * to the server. A close message and a lost peer both end in Finish. The unit that ToLU stores is
 * the one the table compares when it forwards packets back to tools.
 */
#include "common/link/dsp/SendUtil.h"

#include <vector>

#include "common/link/dsp/ReceivUtil.h"
#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"

namespace {

constexpr std::uint32_t kSenderMode = 1;

}  // namespace

CSendUtil::CSendUtil(CReceivUtil& receiver, const vexo::ToolPortHost& host, std::uint32_t address,
                     std::uint32_t port, std::uint32_t boundUnit, const IdeaSchedule& schedule)
    : CSendDisp(address, port, kSenderMode),
      m_created(vexo::OleDate::Now()),
      m_receiver(receiver),
      m_host(host),
      m_boundUnit(boundUnit) {
  SetSchedule(schedule);
}

CSendUtil::~CSendUtil() {
  // 0 means nothing was subscribed. An ErrorXML is caught here because an exception leaving a
  // destructor ends the program.
  if (const std::uint32_t unit = m_unit) {
    try {
      m_host.server->SubscripMsg(unit, false);
    } catch (const ErrorXML& e) {
      m_host.log->PutErr(e.Text(), e.Code());
    }
  }
  m_host.log->Log(vexo::Format(L"Util disconnect Port=%d LU=%d", PeerPort(), m_unit.load()));
  Stop();
}

void CSendUtil::LogSent(std::uint32_t address, std::uint32_t port, const CPackDisp& frame) {
  m_host.log->PutPacket(address, port, 2, frame.Bytes());
}

void CSendUtil::LogRecv(std::uint32_t address, std::uint32_t port, const CPackDisp& frame) {
  m_host.log->PutPacket(address, port, 1, frame.Bytes());
}

void CSendUtil::Log(const std::wstring& text) { m_host.log->Log(text); }

void CSendUtil::ReportError(const std::wstring& text, std::uint32_t code) { m_host.log->PutErr(text, code); }

void CSendUtil::LogHex(const std::wstring& text, const std::uint8_t* bytes, std::size_t count) {
  std::wstring line = text;
  for (std::size_t i = 0; i < count; ++i) line += vexo::Format(L" %02X", bytes[i]);
  m_host.log->Log(line);
}

int CSendUtil::Send(const std::uint8_t* data, std::size_t length, std::uint32_t address, std::uint32_t port) {
  // The sender sends through its receiver and opens no socket of its own.
  return m_receiver.Send(data, length, address, port);
}

void CSendUtil::Finish() {
  Stop();
  // The object cannot delete itself here, as its caller is still using it; the GUI thread is told
  // instead.
  m_host.gui->Post(vexo::kMsgToolPortStopped, 0, reinterpret_cast<std::intptr_t>(this));
}

void CSendUtil::Lost(std::uint32_t, std::uint32_t) { Finish(); }

void CSendUtil::Handling(CPackDisp& frame) {
  CDispMsg mes;
  while (frame.NextMes(mes)) {
    switch (mes.Type()) {
      case CDispMsg::kTypeClose:
        Finish();
        break;
      case kTypeToLU:
        ToLU(mes);
        break;
      default:
        break;
    }
  }
}

void CSendUtil::ToLU(CDispMsg& mes) {
  mes.SetCursor(3);
  const auto unit = mes.GetU32();
  const auto value = mes.GetU8();
  const auto count = mes.GetU8();
  // This tests whether the fields were present, not their values: a value byte of 0 passes.
  if (!unit || !value || !count) return;
  std::vector<std::uint8_t> bytes(*count);
  // A message with fewer bytes than its count announces is dropped whole.
  if (!mes.GetBytes(bytes.data(), bytes.size())) return;
  // The tool was started for one unit; commanding any other would let a local program reach
  // lifts its user was never given.
  if (*unit != m_boundUnit) {
    m_host.log->Log(
        vexo::Format(L"Util refused Port=%d LU=%d (started for LU=%d)", PeerPort(), *unit, m_boundUnit));
    return;
  }
  try {
    const std::uint32_t old = m_unit;
    // With unit 7, the first message finds old at 0, subscribes 7 and stores it; later ones skip
    // this block. m_unit is set last, so a subscription that throws is tried again with the next
    // message.
    if (*unit != old) {
      if (old != 0) m_host.server->SubscripMsg(old, false);
      if (*unit != 0) m_host.server->SubscripMsg(*unit, true);
      m_unit = *unit;
    }
  } catch (const ErrorXML& e) {
    m_host.log->PutErr(e.Text(), e.Code());
  }
  // A separate try block, so the data is still sent when subscribing threw.
  try {
    m_host.server->SendMsg(*unit, *value, bytes);
  } catch (const ErrorXML& e) {
    m_host.log->PutErr(e.Text(), e.Code());
  }
}
