/*
 * Builds the one-unit structure and carries its packets over one of two roads, chosen for good by
 * the console port. RelayedSend puts a request on the slot and flushes it; SendPack is where a
 * packet leaves, as a console message or through the Comm server. Build sets the slot pointer, so
 * it must run before Slot() or any send.
 */
#include "tools/battery/VoltrinPult.h"

#include <algorithm>
#include <vector>

#include "common/link/comm/CommSink.h"
#include "common/link/comm/dbus/CommBus.h"
#include "common/link/disp/DispMsg.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Slot.h"

namespace vexo::battery {

namespace {

constexpr std::int32_t kConsole = 255, kConsoleSlot = 15;

}  // namespace

// The high 4 bits stay: 0x2F with slot 3 gives 0x23. A slot above 15 is cut to its low bits, so 19
// also counts as 3.
std::uint8_t WithSlot(std::uint8_t first, std::int32_t slot) {
  return static_cast<std::uint8_t>((first & 0xF0) | (slot & 0x0F));
}

CVoltrinPult::CVoltrinPult(Parts parts) : m_parts(std::move(parts)) {
  // An empty factory is replaced here, so ConnectComm can call it without a test.
  if (!m_parts.comm) m_parts.comm = [](std::unique_ptr<ICommSend>& out) { return CoCreateComm(out); };
}

CVoltrinPult::~CVoltrinPult() {
  Close();
  if (m_slot) m_slot->Devs.Detach();  // the record is a member, not the table's
}

bool CVoltrinPult::Build() {
  const Target& t = m_parts.target;
  auto pult = std::make_unique<CPult>(t.n, this);
  pult->Route = 0;  // the one slot sends its own packets
  auto lc = std::make_unique<CUM>(pult.get());
  lc->Number = t.u;
  auto s = std::make_unique<CSlot>(lc.get());
  s->Number = t.s;
  s->TypSlot = 1;
  if (t.LineAddressing()) {
    m_dev.Addr = t.a;
    m_dev.Slot = s.get();
    s->Devs.Add(&m_dev);
  }
  // These bare pointers are taken before the owners are moved; moving a unique_ptr leaves the
  // object in place, so they stay valid as long as Pults holds the structure.
  m_slot = s.get();
  m_pult = pult.get();
  lc->Slots.push_back(std::move(s));
  pult->UMs.push_back(std::move(lc));
  Pults.push_back(std::move(pult));
  try {
    if (m_parts.consolePort > 0) {
      nvram::ToolLinkUse use{kMsgPacket, kMsgQuit, true};
      m_toolLink = std::make_unique<nvram::MelvikToolLink>(
          static_cast<std::uint16_t>(m_parts.consolePort),
          static_cast<std::uint32_t>(std::max(m_parts.lift, 0)), m_parts.key.value_or(ToolKey{}),
          m_parts.queue, m_parts.window, m_parts.report, use);
      m_toolLink->Start();
    } else {
      ConnectComm();
    }
    m_pult->RootUM = kConsole;
    m_pult->RootSlot = kConsoleSlot;
    return true;
  } catch (const ErrorXML& e) {
    // Start may have thrown after the link object was made, so it is stopped before the failure is
    // reported.
    if (m_toolLink) m_toolLink->Stop();
    if (m_parts.error) m_parts.error(FormatWinError(e.Text(), e.Code()));
    return false;
  }
}

void CVoltrinPult::ConnectComm() {
  if (m_parts.consolePort != 0) return;
  // The old connection is let go before the new one is made, each time with a fresh sink.
  m_comm.Release();
  m_comm.Attach(m_parts.comm, std::make_shared<CommPacketSink>(m_parts.queue, m_parts.window, kMsgPacket),
                L"Voltrin");
}

void CVoltrinPult::Close() {
  if (m_toolLink) m_toolLink->Stop();
  m_comm.Release();
}

void CVoltrinPult::SendPack(CPult& pult, const CPackLU& pack) {
  // The slot's packet begins with its slot number.
  std::vector<std::uint8_t> bytes(pack.Raw().begin(), pack.Raw().end());
  if (!bytes.empty()) bytes[0] = WithSlot(bytes[0], m_parts.target.s);
  // The low byte alone goes along as the mark: 0x0108 would give 8.
  const auto mark = static_cast<std::uint8_t>(pack.m_words[1] & 0xFF);
  if (m_parts.consolePort > 0) {
    CDispMsg mes;
    if (m_toolLink && mes.MakeUnitData(static_cast<std::uint32_t>(m_parts.lift), mark, bytes))
      m_toolLink->Sender().Put(mes);
    return;
  }
  if (!m_comm.Get()) return;
  const auto subnet = static_cast<std::uint32_t>(pult.Number);
  const bool direct = m_parts.slotOverride.has_value();
  // Replaces the slot number put in above: a first byte of 0x83 with -d5 goes out as 0x85.
  if (direct && !bytes.empty()) bytes[0] = WithSlot(bytes[0], *m_parts.slotOverride);
  const auto send = [&] {
    // Fetched at each call, because ConnectComm replaces the connection between the two tries and
    // an earlier pointer would no longer be good.
    ICommSend* comm = m_comm.Get();
    return direct ? comm->SendPackDirect(subnet, mark, bytes) : comm->SendPack(subnet, mark, bytes);
  };
  const wchar_t* step = direct ? L"m_pICommSend->SendPackDirect" : L"m_pICommSend->SendPack";
  HRESULT hr = send();
  // FAILED is also true for E_FAIL, hence the second test: a refusal skips the reconnect. If the
  // second try is the one refused, it falls through to the report below instead of throwing.
  if (FAILED(hr) && hr != E_FAIL) {
    ConnectComm();
    hr = send();
    if (FAILED(hr) && hr != E_FAIL) throw ErrorXML(step, static_cast<std::uint32_t>(hr));
  }
  if (hr == E_FAIL && !m_refusalShown) {
    // The server refused the packet: said once, since every later request would say it again.
    m_refusalShown = true;
    if (m_parts.error) m_parts.error(FormatWinError(step, static_cast<std::uint32_t>(hr)));
  }
}

void RelayedSend::Send(Request request) {
  const auto mes = RelayedRequest(request, m_target);
  // A request without a relayed form for this target sends nothing.
  if (!mes) return;
  m_pult.Slot().AddPack(CVoltrinPult::kMark, *mes);
  m_pult.Slot().Flush();
}

}  // namespace vexo::battery
