#pragma once
// What the remote console link needs of the console around it: the shell's console-wide values,
// the connection dialog, the tool dialogs, the voice paths and the root's subscription. The shell
// implements these; tests give doubles. Every call may come from the link's receiving thread (or
// the refresh work item): an implementation takes its own locks and posts window work to the GUI
// thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "common/link/disp/DispMsg.h"
#include "common/link/disp/ReplyPump.h"
#include "common/link/dsp/Receive.h"
#include "common/link/dsp/ToolPortHost.h"
#include "console/model/RootMessages.h"
#include "platform/time/OleDate.h"

class CPackDisp;

class CAlarmList;
class CLift;

namespace vexo {

class ConsoleShell;

// Thread messages of the remote link to the GUI thread.
inline constexpr std::uint32_t kMsgRecord = 0x800A;      // to a streamed request's window
inline constexpr std::uint32_t kMsgVoiceEnded = 0x800B;  // to the lift control window
// The refresh has fetched the lifts' states: the GUI thread applies them (ApplyStatus).
inline constexpr std::uint32_t kMsgApplyStatus = 0x8060;

class RemoteConsole {
 public:
  virtual ~RemoteConsole() = default;
  // The rights table as the server's rights answer left it.
  virtual void SetRights(const std::array<std::uint32_t, CDispMsg::kMaxRights>& rights) = 0;
  // The server ended the connection (the shell then offers no silent reconnect).
  virtual void SetServerEnded() = 0;
  // The connection dialog is cancelling a connect: frames are dropped as if sent.
  virtual bool ConnectCancelling() const = 0;
  // Window message 0x800F to the connection dialog when it is open.
  virtual void PostToConnectDialog(std::uint32_t message) = 0;
  // The units in every open tool dialog's list, read under the tool dialogs' lock.
  virtual std::vector<std::uint32_t> ToolDialogUnits() = 0;
  // The root's server operation: subscribes to (1) or leaves (0) a unit's messages.
  virtual bool SubscripMsg(std::uint32_t unit, std::uint32_t on) = 0;
  // The console setting RestoreDefer.
  virtual bool RestoreDefer() const = 0;
  // The operator's lift filter of the alarm list.
  virtual bool LiftPassesFilter(const CLift& lift) const = 0;
};

// The voice paths a voice frame from the server may take, first match wins.
class RemoteVoice {
 public:
  virtual ~RemoteVoice() = default;
  // A recorded conversation playing, and the recording: each takes frames (empty: the end).
  virtual bool PlayRunning() = 0;
  virtual void PlayFrame(std::span<const std::uint8_t> bytes) = 0;
  virtual bool SaveRunning() = 0;
  virtual void SaveFrame(std::span<const std::uint8_t> bytes) = 0;
  // The serial voice device: false when none is open; an open one sends the frame when it is
  // active, serves the lift and the frame is a whole codec frame.
  virtual bool SerialFrame(std::uint32_t lift, std::span<const std::uint8_t> bytes) = 0;
  // The sound card path.
  virtual void CardFrame(std::uint32_t lift, std::span<const std::uint8_t> bytes) = 0;
  // The cabin ended its voice: 0x800B to the open lift control window under "LockDrivDlg".
  virtual void VoiceEnded() = 0;
};

// Everything the remote link reaches; not owned, set before the link starts and outliving it.
struct RemoteLinkEnv {
  ConsoleShell* shell = nullptr;    // main log, error entries and boxes
  IToolPortLog* packets = nullptr;  // the packet log
  // Starts (true) or stops the packet log: started before the link's first frame, stopped after
  // its last.
  std::function<void(bool)> runPacketLog;
  IMessageSink* gui = nullptr;  // thread messages to the GUI thread
  IInputEventQueue* queue = nullptr;
  IToolDialogs* tools = nullptr;
  IUnitForward* toolPort = nullptr;
  IConsoleState* state = nullptr;  // mode word and the closing flag
  RemoteConsole* console = nullptr;
  RemoteVoice* voice = nullptr;
  CAlarmList* alarms = nullptr;
  std::shared_ptr<MessagePump> pump;     // the GUI thread's, for the streamed requests
  std::shared_ptr<LinkDisplay> display;  // progress of texts in parts and of TCP transfers
  std::function<OleDate()> now = [] { return OleDate::Now(); };
  // A program of its own over the same link (the report client) handles every frame here, on the
  // receiving thread, in place of the console's handling.
  std::function<void(CPackDisp&)> handling;
};

}  // namespace vexo
