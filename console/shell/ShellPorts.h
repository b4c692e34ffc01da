#pragma once
// What the event drain, the frame's timers and the application services need of the parts of the
// console that live elsewhere: the alarm list, the root's server operations and network
// descriptions, the windows (lift control window, state panels, unviewed-faults window, boxes),
// the views, the frame, the alarm sound and the remote sender. The Qt console implements them;
// tests give recording doubles. Unless a line says otherwise every call comes on the GUI thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/time/OleDate.h"

class CLift;
class CPunct;
class CSlot;
class CJourRecord;

namespace vexo {

// To the lift views after a right click in one: wParam whether it hit a dispatch-point tab, lParam
// the screen point (x in the low, y in the high 16 bits). A view shows its menu once the click is
// over.
inline constexpr std::uint32_t kMsgViewRightClick = 0x8056;

// The shell's time: a steady clock for the timers, the local wall time for the records and a
// pause for the refresh worker. Tests drive it.
class ShellClock {
 public:
  virtual ~ShellClock() = default;
  virtual std::chrono::milliseconds Steady() const = 0;
  virtual OleDate LocalNow() const = 0;
  // The local wall time with its milliseconds, for the lag of events; to the second unless the
  // clock knows better.
  virtual OleDate LocalNowExact() const { return LocalNow(); }
  // Called on the refresh worker's thread.
  virtual void Sleep(std::chrono::milliseconds time) = 0;
};

// The system's clocks.
class SystemShellClock : public ShellClock {
 public:
  std::chrono::milliseconds Steady() const override;
  OleDate LocalNow() const override;
  OleDate LocalNowExact() const override;
  void Sleep(std::chrono::milliseconds time) override;
};

// The lifts in alarm, sorted by IdDB, with their blink phase. Add, Drop and Remove redraw and
// open the unviewed-faults window as the list does; RemoveAt is the blink step's own erase.
class IAlarmList {
 public:
  static constexpr int kNotFound = -1;
  virtual ~IAlarmList() = default;
  virtual int Find(const CLift& lift) const = 0;
  virtual void Add(CLift& lift) = 0;
  // Without force a lift in a call (kind 1, not intercom-only) stays and false is returned.
  virtual bool Drop(CLift& lift, bool force) = 0;
  virtual void Remove(CLift& lift) = 0;
  // Erases the entry at the position, without a redraw.
  virtual void RemoveAt(std::size_t position) = 0;
  virtual void Recheck() = 0;
  virtual std::size_t GetCount() const = 0;
  virtual CLift* GetAt(std::size_t position) const = 0;
  virtual int GetBlink() const = 0;
  virtual void SetBlink(int phase) = 0;
};

// The root's server operations and what the shell reads of its networks.
class IRootOps {
 public:
  virtual ~IRootOps() = default;
  // Sends an operator event to the dispatch server; whether it was sent.
  virtual bool Event(const CJourRecord& record) = 0;
  // The refresh worker's request for one lift unit; called on the worker's thread.
  virtual void RefreshLU(std::int32_t idDB) = 0;
  virtual void SaveLiftStatus() = 0;
  virtual void LoadLiftStatus() = 0;
  // The direct connection's state query; may throw ErrorXML for the message loop.
  virtual void StatLUNode() = 0;
  virtual void Rebuild() = 0;
  virtual void SaveStructFile() = 0;
  virtual void SaveOnServer() = 0;
  virtual CPunct* GetCurrentPunct() const = 0;
  // The intercom-only device at (subnet, slot, address) in the point's network description.
  virtual CLift* FindDevice(CPunct& point, int subNet, int slot, int addr) = 0;
  // Whether the point's network description has that slot.
  virtual bool HasSlot(CPunct& point, int subNet, int slot, int addr) = 0;
  // The slot record of the root's own network description, or null.
  virtual CSlot* FindRootSlot(int subNet, int slot, int addr) = 0;
};

// The one lift control window.
class IDrivLift {
 public:
  virtual ~IDrivLift() = default;
  // Runs the window modally; its result (1022: the service was postponed).
  virtual int Run() = 0;
  virtual CLift* GetLift() const = 0;
  virtual void ClearLift() = 0;
  // Called from any thread under "LockDrivDlg"; the parameter is the message's first (the voice's
  // speech count with 32795).
  virtual void Post(std::uint32_t message, std::uintptr_t param) = 0;
  // The lift's reference data window went (under "LockDrivDlg"): the window forgets it.
  virtual void OnInfoLiftClosed() {}
};

// A lift state panel; it deletes itself when closed and tells the services through ClosePanora.
class IPanora {
 public:
  virtual ~IPanora() = default;
  // Takes the lift into the poll list, subscribes its unit and repaints.
  virtual void AddLift(CLift& lift) = 0;
  virtual bool IsMaximised() const = 0;
  virtual void Restore() = 0;
};

// The unviewed-faults window; it tells the services through CloseNewError when it goes.
class INewError {
 public:
  virtual ~INewError() = default;
  virtual void Activate() = 0;
  virtual void Close() = 0;
};

// The windows the services open, and the boxes they show.
class IShellWindows {
 public:
  virtual ~IShellWindows() = default;
  virtual std::unique_ptr<IDrivLift> CreateDrivLift(CLift& lift, bool newWindow) = 0;
  // Creates and shows a panel for the lift (maximised when asked); owned by itself.
  virtual IPanora* CreatePanora(CLift& lift, bool extended, bool maximised) = 0;
  virtual INewError* CreateNewError() = 0;
  // The administrator's password; false for anything but a match.
  virtual bool AskAdminPassword() = 0;
  virtual bool AskYesNo(const std::wstring& text) = 0;
  virtual void Warning(const std::wstring& text) = 0;
  // The reconnect dialog, modally, with its text.
  virtual void RunReconnect(const std::wstring& text) = 0;
};

// A lift view (block, state, group, street or provider view).
class ILiftView {
 public:
  virtual ~ILiftView() = default;
  virtual void DrawLift(CLift* lift) = 0;
  virtual void DrawTabs() = 0;
  virtual void Relayout() = 0;         // the view's own relayout
  virtual void RelayoutPainter() = 0;  // the painter part's
  virtual void InvertBlinking() = 0;
  virtual void SelectLift(CLift* lift) = 0;
  virtual CLift* GetCurrentLift() const = 0;
  virtual void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

class ITreeView {
 public:
  virtual ~ITreeView() = default;
  virtual void SortStreets(CPunct& point) = 0;
  // Sets the lift's item image from its state.
  virtual void UpdateLiftImage(CLift& lift) = 0;
};

class IJournalView {
 public:
  virtual ~IJournalView() = default;
  virtual void AppendNew() = 0;
};

// The registry of open views, one pointer per kind, set and cleared by the views.
struct ViewRegistry {
  ITreeView* tree = nullptr;
  ILiftView* block = nullptr;
  IJournalView* journal = nullptr;
  ILiftView* state = nullptr;
  ILiftView* group = nullptr;
  ILiftView* street = nullptr;
  ILiftView* provider = nullptr;
};

// The main frame and its documents.
class IFrame {
 public:
  virtual ~IFrame() = default;
  virtual void SetMenu(int menu) = 0;
  virtual void SetSizingBorder(bool on) = 0;
  virtual void Disconnect() = 0;
  virtual void StartWork() = 0;
  virtual void ShowModeButtons(int mode) = 0;
  virtual void PressButton(int command, bool pressed) = 0;
  virtual void SavePlacement() = 0;
  virtual void ShowClock(const std::wstring& text) = 0;
  virtual void KillTimer(int timer) = 0;
  virtual void CloseAllDocuments() = 0;
  virtual void OpenDefaultViews() = 0;
  // Documents of a view kind's template (2, 3, 5, 6, 7; others have none).
  virtual void CloseDocuments(int viewKind) = 0;
  virtual void OpenDocument(int viewKind) = 0;
  // The dynamics command's work when the start-up list is empty.
  virtual void ShowDynamicsCommand() = 0;
  virtual void EndJournalPause() = 0;
};

// The alarm clock of the operator.
class IAlarmClock {
 public:
  virtual ~IAlarmClock() = default;
  virtual bool IsRunning() const = 0;
  virtual void Stop() = 0;
  virtual void Start() = 0;
};

// The rest of the console the services call into.
class IConsoleParts {
 public:
  virtual ~IConsoleParts() = default;
  // The alarm sound: repeats the class to repeat when it is due, sounds the other now (13 none).
  virtual void Remind(int repeatClass, int soundNow) = 0;
  // Whether the operator is talking (push-to-talk held).
  virtual bool IsTalking() const = 0;
  // Removes every tool sender whose link ended.
  virtual void RemoveDeadToolLinks() = 0;
  // Under the tool windows' lock: posts to every registered tool window.
  virtual void PostToolWindows(std::uint32_t message, CSlot* slot) = 0;
};

// The remote sender's keep-alive figures.
class IRemoteSender {
 public:
  virtual ~IRemoteSender() = default;
  // Frames dropped unanswered since the last frame received.
  virtual int DroppedCount() const = 0;
  // The steady time of its last send.
  virtual std::chrono::milliseconds LastSend() const = 0;
  virtual void SendEmpty() = 0;
};

}  // namespace vexo
