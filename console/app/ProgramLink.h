#pragma once
// What the server's link reaches of the program: the input event queue the journal and the lift
// views drain, the rights and the server's end, the connection dialog while it is open, the lift
// filter, the root's subscription, the local tool port with its tools' links and the console's
// voice, which takes the cabin's voice frames, the player and recorder of saved conversations, which take a streamed
// conversation while they run, and the registry of the open tool dialogs, which takes the units'
// answers. Any thread; everything it reaches outlives it. The tool
// port is started and stopped on the GUI thread; the tool dialogs must be gone before the link.
#include <atomic>
#include <cstdint>

#include "common/link/dsp/ReceivUtil.h"
#include "common/link/dsp/Receive.h"
#include "common/link/dsp/ToolPortHost.h"
#include "common/link/dsp/UtilLinkTab.h"
#include "console/lifttools/tooldlg/RootToolConsole.h"
#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/model/RemoteConsole.h"
#include "console/shell/ServerTargets.h"

class CRoot;
class CListDisp;

namespace vexo {
class AppServices;
class ConsoleVoice;
class PlayWav;
class SaveWav;
}  // namespace vexo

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
    vexo::IToolPortLog* log = nullptr;                          // main and packet log
    vexo::IMessageSink* gui = nullptr;                          // thread messages to the GUI thread
  };
  explicit ProgramLink(const Parts& parts);
  ~ProgramLink() override;

  // The local tool port on 127.0.0.1, on a port the system chooses (logged as "UtilPort=%u");
  // a failed bind is logged and the console works on without it.
  void StartUtilPort();
  // Stops the port and drops every tool's link.
  void StopUtilPort();
  // Drops the tools' links that ended (thread message 0x8010).
  void RemoveDeadToolLinks() { m_tools.RemoveStopped(); }
  // Drops every tool's link (the reload).
  void DropToolLinks() { m_tools.Clear(); }

  vexo::IInputEventQueue& Events() { return m_events; }
  bool ServerEnded() const { return m_serverEnded.load(); }

  void SetRights(const std::array<std::uint32_t, CDispMsg::kMaxRights>& rights) override;
  void SetServerEnded() override { m_serverEnded = true; }
  bool ConnectCancelling() const override { return m_parts.connectAbort->load(); }
  void PostToConnectDialog(std::uint32_t message) override;
  // The lifts the open tool dialogs listen to, each once.
  std::vector<std::uint32_t> ToolDialogUnits() override { return m_toolDialogs.SubscribedLifts(); }
  bool SubscripMsg(std::uint32_t unit, std::uint32_t on) override;
  bool RestoreDefer() const override;
  bool LiftPassesFilter(const CLift& lift) const override;

  bool PlayRunning() override;
  void PlayFrame(std::span<const std::uint8_t> bytes) override;
  bool SaveRunning() override;
  void SaveFrame(std::span<const std::uint8_t> bytes) override;
  bool SerialFrame(std::uint32_t lift, std::span<const std::uint8_t> bytes) override;
  void CardFrame(std::uint32_t lift, std::span<const std::uint8_t> bytes) override;
  void VoiceEnded() override;
  // Set once the voice exists, cleared before it goes.
  void SetVoice(vexo::ConsoleVoice* voice) { m_voice = voice; }
  // The same for the saved conversations' player and recorder.
  void SetRecorded(vexo::PlayWav* play, vexo::SaveWav* save) {
    m_playWav = play;
    m_saveWav = save;
  }

  void DispatchPacket(std::uint32_t lift, const CPackLU& packet) override;
  void ForwardToLU(std::uint32_t unit, const CPackLU& packet) override { m_tools.ForwardToLU(unit, packet); }
  // A new start of a tool for the unit at the local tool port: the key it is to present.
  std::optional<vexo::ToolKey> ToolStart(std::uint32_t unit) { return m_tools.AddStart(unit); }
  vexo::tooldlg::ToolRegistry& ToolDialogs() { return m_toolDialogs; }
  // The local tool port's number while it runs, else 0.
  std::uint16_t ToolPort() const { return m_utilPort.Running() ? m_utilPort.BoundPort() : 0; }

 private:
  Parts m_parts;
  InpEventTarget m_events;
  vexo::tooldlg::RootToolConsole m_toolConsole{*m_parts.root};
  vexo::tooldlg::ToolRegistry m_toolDialogs{m_toolConsole};
  std::atomic<bool> m_serverEnded{false};
  std::atomic<vexo::ConsoleVoice*> m_voice{nullptr};
  std::atomic<vexo::PlayWav*> m_playWav{nullptr};
  std::atomic<vexo::SaveWav*> m_saveWav{nullptr};
  RootToolServer m_toolServer;
  UtilLinkTab m_tools;
  CReceivUtil m_utilPort;  // after the table, which it reaches
};
