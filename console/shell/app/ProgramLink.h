#pragma once
// What the server's link reaches of the program: the input event queue the journal and the lift
// views drain, the rights and the server's end, the connection dialog while it is open, the lift
// filter and the root's subscription. Tool dialogs, the local tool port and the intercom do not
// exist in the console yet: their packets and voice frames find nobody and are dropped. Any
// thread; everything it reaches outlives it.
#include <atomic>

#include "common/link/dsp/Receive.h"
#include "console/model/RemoteConsole.h"
#include "console/shell/ServerTargets.h"

class CRoot;
class CListDisp;

namespace vexo {
class AppServices;
}

class ProgramLink final : public vexo::RemoteConsole,
                          public vexo::RemoteVoice,
                          public vexo::IToolDialogs,
                          public vexo::IUnitForward {
 public:
  struct Parts {
    CRoot* root = nullptr;
    CInpEventQueue* queue = nullptr;
    const CListDisp* connections = nullptr;
    vexo::AppServices* services = nullptr;
    const std::atomic<bool>* connectAbort = nullptr;            // the connection dialog's
    std::atomic<vexo::IMessageSink*>* connectDialog = nullptr;  // while the dialog is open
  };
  explicit ProgramLink(const Parts& parts) : m_parts(parts), m_events(*parts.queue) {}

  vexo::IInputEventQueue& Events() { return m_events; }
  bool ServerEnded() const { return m_serverEnded.load(); }

  void SetRights(const std::array<std::uint32_t, CDispMsg::kMaxRights>& rights) override;
  void SetServerEnded() override { m_serverEnded = true; }
  bool ConnectCancelling() const override { return m_parts.connectAbort->load(); }
  void PostToConnectDialog(std::uint32_t message) override;
  std::vector<std::uint32_t> ToolDialogUnits() override { return {}; }
  bool SubscripMsg(std::uint32_t unit, std::uint32_t on) override;
  bool RestoreDefer() const override;
  bool LiftPassesFilter(const CLift& lift) const override;

  bool PlayRunning() override { return false; }
  void PlayFrame(std::span<const std::uint8_t>) override {}
  bool SaveRunning() override { return false; }
  void SaveFrame(std::span<const std::uint8_t>) override {}
  bool SerialFrame(std::uint32_t, std::span<const std::uint8_t>) override { return false; }
  void CardFrame(std::uint32_t, std::span<const std::uint8_t>) override {}
  void VoiceEnded() override {}

  void DispatchPacket(const CPackLU&) override {}
  void ForwardToLU(std::uint32_t, const CPackLU&) override {}

 private:
  Parts m_parts;
  InpEventTarget m_events;
  std::atomic<bool> m_serverEnded{false};
};
