/*
 * Holds the network structure for one unit and carries its packets over the console's tool link or
 * the communication component. Which of the two is used hangs on m_lift, set by SetConsole before
 * ConnectComm and tested again on sending, reconnecting and disconnecting. NvramSendPult queues a
 * message on the device record and flushes the slot, which hands the packets to SendPack. Both
 * roads are given the same queue and dialog for what comes back.
 */
#include "nvram/MelvikPult.h"

#include "common/link/comm/CommSink.h"
#include "common/link/comm/dbus/CommBus.h"
#include "common/link/disp/DispMsg.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/NvramRequest.h"
#include "common/link/netdoc/Slot.h"
#include "nvram/NvramProcedure.h"

namespace vexo::nvram {

CMelvikPult::CMelvikPult(std::int32_t subnet, std::int32_t um, std::int32_t slot, std::int32_t dev,
                         CLockedQueue<CPackLU>& queue, IMessageSink& dialog)
    : m_queue(queue),
      m_dialog(dialog),
      m_factory([](std::unique_ptr<ICommSend>& out) { return CoCreateComm(out); }) {
  auto pult = std::make_unique<CPult>(subnet, this);
  pult->Route = 0;  // the one slot sends its own packets
  auto lc = std::make_unique<CUM>(pult.get());
  lc->Number = um;
  auto s = std::make_unique<CSlot>(lc.get());
  s->Number = slot;
  s->TypSlot = 1;
  m_dev.Addr = dev;
  m_dev.Slot = s.get();
  s->Devs.Add(&m_dev);
  // The raw pointers stay valid after the moves below, since only ownership passes on and the
  // objects stay where they are.
  m_slot = s.get();
  m_pult = pult.get();
  lc->Slots.push_back(std::move(s));
  pult->UMs.push_back(std::move(lc));
  Pults.push_back(std::move(pult));
}

CMelvikPult::~CMelvikPult() {
  Disconnect();
  m_toolLink.reset();
  // The structure in Pults belongs to the base class and is destroyed after this body, so m_slot
  // is still alive here. Without the detach the table would still refer to m_dev then.
  m_slot->Devs.Detach();  // the record is a member, not the table's
}

void CMelvikPult::SetConsole(std::uint32_t lift, std::uint16_t consolePort, const ToolKey& key,
                             LinkReport report) {
  m_lift = lift;
  m_toolLink = std::make_unique<MelvikToolLink>(consolePort, lift, key, m_queue, m_dialog, std::move(report));
}

bool CMelvikPult::ConnectComm() {
  try {
    if (m_lift >= 1 && m_toolLink)
      m_toolLink->Start();
    else
      Attach(L"Melvik");
    // Reached only when the connection step did not throw, so a failed connect leaves the sender
    // pair unset.
    m_pult->RootUM = kSenderUM;
    m_pult->RootSlot = kSenderSlot;
    return true;
  } catch (const ErrorXML& e) {
    m_lastError = FormatWinError(e.Text(), e.Code());
    return false;
  }
}

void CMelvikPult::Attach(const std::wstring& client) {
  m_comm.Attach(m_factory, std::make_shared<CommPacketSink>(m_queue, m_dialog, NvramProcedure::kMsgPacket),
                client);
}

void CMelvikPult::Release() { m_comm.Release(); }

void CMelvikPult::ReconnectComm() {
  if (m_lift >= 1) return;
  Release();
  Attach(L"Servik");
}

void CMelvikPult::Disconnect() {
  if (m_lift >= 1) {
    // The tool link is stopped but kept, so ToolLink still returns it.
    if (m_toolLink) m_toolLink->Stop();
    return;
  }
  Release();
}

void CMelvikPult::SendPack(CPult& pult, const CPackLU& pack) {
  if (m_lift >= 1) {
    if (!m_toolLink) return;
    CDispMsg mes;
    // A packet that MakeUnitData refuses is dropped without an error.
    if (mes.MakeUnitData(m_lift, 8, pack.Raw())) m_toolLink->Sender().Put(mes);
    return;
  }
  ICommSend* comm = m_comm.Get();
  if (!comm) return;  // no component: the packet is dropped
  // The component gives the tag back with the unit's answers, which the address filter reads.
  const auto tag = static_cast<std::uint32_t>(pult.Number);
  HRESULT hr = comm->SendPack(tag, pack.m_channel, pack.Raw());
  // E_FAIL is a failure code, so SUCCEEDED alone would send it on to the reconnect.
  if (SUCCEEDED(hr) || hr == E_FAIL) return;
  ReconnectComm();
  // The component is asked for again because the reconnect released the one behind comm.
  hr = m_comm.Get()->SendPack(tag, pack.m_channel, pack.Raw());
  if (FAILED(hr) && hr != E_FAIL) throw ErrorXML(L"m_pICommSend->SendPack", static_cast<std::uint32_t>(hr));
}

void NvramSendPult::Send(std::uint32_t subkind, std::span<const std::uint8_t> data) {
  CDev& dev = m_pult.Device();
  try {
    if (!dev.SendMes(CMelvikPult::kMessageTag, NvramRequest::kKind, subkind, data, -1)) return;
    // Flush stays inside the try because SendPack can throw through it; the caller gets no result,
    // only the log line and the box.
    dev.Slot->Flush();
  } catch (const ErrorXML& e) {
    const std::wstring text = FormatWinError(e.Text(), e.Code());
    m_log.Put(text);
    if (m_show) m_show(text);
  }
}

}  // namespace vexo::nvram
