#pragma once
// Melvik's link object: the one-unit network structure (a console numbered by the subnet, its line
// controller, the slot of type 1 and the unit's device record) with the unit's table of reported
// NVRAM words, and the two roads that go through it. On the console road a packet becomes one
// unit-data message (44) for the tool's lift on the tool link to the console; on the address road
// it goes to the communication component "Comm", tagged with the subnet, and the component's
// packets come back through an advised sink, each cut to 63 bytes. A component that fails with
// anything but E_FAIL (which counts as sent) is connected afresh once and the packet sent again;
// a second such failure throws ErrorXML. The cloud and direct roads use only the device record
// and the table. GUI thread, except the sink and the tool link's threads, which only queue
// packets and post to the dialog.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/link/comm/Comm.h"
#include "common/link/comm/CommSink.h"
#include "common/link/lu/DevValues.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "common/link/netdoc/Dev.h"
#include "common/link/netdoc/Disp.h"
#include "nvram/MelvikToolLink.h"
#include "nvram/NvramSeams.h"

namespace vexo::nvram {

class CMelvikPult : public CDisp {
 public:
  // How the component is reached; over the session bus unless told otherwise.
  using CommFactory = std::function<HRESULT(std::unique_ptr<ICommSend>&)>;
  // The sender pair of every message the device record builds, set once connected.
  static constexpr std::int32_t kSenderUM = 255, kSenderSlot = 15;
  // The flag the NVRAM messages are queued with.
  static constexpr std::uint8_t kMessageTag = 16;

  CMelvikPult(std::int32_t subnet, std::int32_t um, std::int32_t slot, std::int32_t dev,
              CLockedQueue<CPackLU>& queue, IMessageSink& dialog);
  ~CMelvikPult() override;

  // The console road: the tool's lift, the console's tool port and this start's key. Before
  // ConnectComm.
  void SetConsole(std::uint32_t lift, std::uint16_t consolePort, const ToolKey& key, LinkReport report);
  void SetCommFactory(CommFactory factory) { m_factory = std::move(factory); }

  // Starts the tool link (console road) or connects the component as "Melvik"; false when a step
  // failed, its text in LastError.
  bool ConnectComm();
  // The component released, made again, a new sink advised and connected as "Servik". Throws
  // ErrorXML with the failing step.
  void ReconnectComm();
  void Disconnect();
  // The slot's packet that CSlot::Flush hands over.
  void SendPack(CPult& pult, const CPackLU& pack) override;

  CDev& Device() { return m_dev; }
  CDevValues& Values() { return m_values; }
  bool AllWordsValid() const { return m_values.AllValid(32); }
  const std::wstring& LastError() const { return m_lastError; }
  // The console road's link, once set; its receiver's port is the tool's.
  MelvikToolLink* ToolLink() { return m_toolLink.get(); }

 private:
  // The component made, the sink advised and Connect called with the client's name.
  void Attach(const std::wstring& client);
  void Release();

  CLockedQueue<CPackLU>& m_queue;
  IMessageSink& m_dialog;
  CDev m_dev;
  CDevValues m_values;
  CPult* m_pult = nullptr;
  CSlot* m_slot = nullptr;
  std::uint32_t m_lift = 0;
  std::unique_ptr<MelvikToolLink> m_toolLink;
  CommFactory m_factory;
  CommConnection m_comm;
  std::wstring m_lastError;
};

// The console and address roads' way of sending one kind-58 message: queued on the device record
// and sent at once. A send the link cannot make (the component failing twice) is logged and shown
// through `show`; the tool goes on.
class NvramSendPult : public INvramSend {
 public:
  NvramSendPult(CMelvikPult& pult, INvramLog& log, std::function<void(const std::wstring&)> show)
      : m_pult(pult), m_log(log), m_show(std::move(show)) {}
  void Send(std::uint32_t subkind, std::span<const std::uint8_t> data) override;

 private:
  CMelvikPult& m_pult;
  INvramLog& m_log;
  std::function<void(const std::wstring&)> m_show;
};

}  // namespace vexo::nvram
