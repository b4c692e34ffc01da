#pragma once
// The battery tool's network structure of one unit (console N, line controller U, slot S of type
// 1 and, in line addressing, the device at line address A) and its two relayed roads. On the
// console's tool port a slot's packet becomes unit-data message 44 for the tool's lift; through
// the Comm server it goes out tagged with N, by SendPackDirect with the slot number of -d put
// into its first byte, else by SendPack. A send refused with E_FAIL is logged and shown once and
// not retried; any other failure connects the server afresh and sends once more, and a second
// such failure throws ErrorXML. What comes back is queued for the window, which gets 32868. GUI
// thread, except the sink and the tool link's threads, which only queue and post.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/link/comm/Comm.h"
#include "common/link/comm/CommSink.h"
#include "common/link/dsp/ToolPortHost.h"
#include "common/link/lu/LockedQueue.h"
#include "common/link/lu/PackLU.h"
#include "common/link/netdoc/Dev.h"
#include "common/link/netdoc/Disp.h"
#include "nvram/MelvikToolLink.h"
#include "platform/messages/MessageSink.h"
#include "tools/battery/BatteryProcedure.h"

namespace vexo::battery {

// A packet's first byte with the low 4 bits of `slot` in its low 4 bits.
std::uint8_t WithSlot(std::uint8_t first, std::int32_t slot);

class CVoltrinPult : public CDisp {
 public:
  using CommFactory = std::function<HRESULT(std::unique_ptr<ICommSend>&)>;
  static constexpr std::uint8_t kMark = 8;

  struct Parts {
    Target target;                             // N, U, S, A
    std::int32_t lift = 0;                     // -i: the console's lift unit
    std::int32_t consolePort = 0;              // -p: above 0 the console's tool port
    std::optional<std::int32_t> slotOverride;  // -d
    std::optional<ToolKey> key;                // the console's start key
    CLockedQueue<CPackLU>& queue;
    IMessageSink& window;
    nvram::LinkReport report;  // the tool link's own texts, in boxes without icon
    CommFactory comm;          // empty: the server on the session bus
    // The failures: logged (event log) and shown with the error icon.
    std::function<void(const std::wstring&)> error;
  };

  explicit CVoltrinPult(Parts parts);
  ~CVoltrinPult() override;

  // The structure built and the relayed link opened; false after the failure was logged and shown.
  bool Build();
  // The Comm server released, made again, a new sink advised and connected as "Voltrin"; nothing
  // on the console's road. Throws ErrorXML with the failing step.
  void ConnectComm();
  void Close();
  void SendPack(CPult& pult, const CPackLU& pack) override;

  CSlot& Slot() { return *m_slot; }
  nvram::MelvikToolLink* ToolLink() { return m_toolLink.get(); }

 private:
  Parts m_parts;
  CPult* m_pult = nullptr;
  CSlot* m_slot = nullptr;
  CDev m_dev;
  std::unique_ptr<nvram::MelvikToolLink> m_toolLink;
  CommConnection m_comm;
  bool m_refusalShown = false;
};

// The relayed roads' requests: queued on the slot and sent at once.
class RelayedSend : public ISend {
 public:
  RelayedSend(CVoltrinPult& pult, Target target) : m_pult(pult), m_target(target) {}
  void Send(Request request) override;
  void StopLink() override {}

 private:
  CVoltrinPult& m_pult;
  Target m_target;
};

}  // namespace vexo::battery
