#pragma once
// The application's services to the whole console: the view broadcasts over the view registry,
// the blink step of the alarm list, operator events, the lift filter, the openers of the windows
// that exist at most once (lift control window, state panels, unviewed-faults window), the
// push-to-talk hint, the handlers of the thread messages and the switch between work and
// settings mode.
//
// Everything runs on the GUI thread (debug builds assert it in the handlers) except
// NotifyDrivLift, DrivLiftShows and PostToDrivLift, which any thread may call: they reach the
// lift control window only under "LockDrivDlg". Worker threads start GUI work only by posting
// thread messages, which the GUI thread hands to OnThreadMessage.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/link/lu/FaultBits.h"
#include "common/link/prot/ConsoleMessages.h"
#include "console/model/ConsoleShell.h"
#include "console/model/EventTexts.h"
#include "console/model/RootMessages.h"
#include "console/model/JourRecord.h"
#include "console/shell/ShellPorts.h"
#include "console/shell/ZarvoApp.h"
#include "platform/messages/MessageSink.h"
#include "platform/threads/ThreadChecker.h"

class CLift;
class CRootB;

namespace vexo {

// Thread and window messages of the console.
inline constexpr std::uint32_t kMsgDrivKind2 = 32769;
inline constexpr std::uint32_t kMsgDrivUnitData = 32770;
inline constexpr std::uint32_t kMsgDrivUnitDataFirst = 32771;
inline constexpr std::uint32_t kMsgDrivTest = 32772;
inline constexpr std::uint32_t kMsgIntercomOn = 32776;
inline constexpr std::uint32_t kMsgIntercomOff = 32777;
inline constexpr std::uint32_t kMsgDrivFloor = 32792;
inline constexpr std::uint32_t kMsgDrivState = 32793;
inline constexpr std::uint32_t kMsgDrivVoice = 32794;
inline constexpr std::uint32_t kMsgReconnectNotice = 32799;
inline constexpr std::uint32_t kMsgShowDynamics = 34037;
inline constexpr std::uint32_t kMsgStreetColumns = 34299;

// The lift control window's result when the operator postponed the service.
inline constexpr int kDrivPostponed = 1022;

inline constexpr int kModeSettings = 1;
inline constexpr int kModeWork = 2;
inline constexpr int kModeConfig = 3;

// Connection options and command-line values the services and the timers read.
struct ShellSettings {
  bool noShowEventFromDisable = false;
  bool newDinamics = false;
  bool fullWindowsDinamics = false;
  bool newOnlyCall = false;
  bool newDrivLift = false;   // the console setting for the new lift control window
  bool reLoad = false;        // restart through the reconnect dialog when the lift count changes
  bool alarmFocus = false;    // "af"
  bool noModeSwitch = false;  // "s"
  bool remote = false;        // connected over the remote link
  bool bigPanelLift = false;  // big fonts and pictures for a large panel
  int talkKey = 162;          // push-to-talk virtual key
  std::wstring dynamicsList;  // "d"
};

// The parts the services work with; none owned, all outlive the services.
struct ShellParts {
  CZarvoApp* app = nullptr;
  CRootB* root = nullptr;
  IRootOps* rootOps = nullptr;
  IAlarmList* alarms = nullptr;
  IShellWindows* windows = nullptr;
  IFrame* frame = nullptr;
  IAlarmClock* alarmClock = nullptr;
  IConsoleParts* console = nullptr;
  ConsoleShell* shell = nullptr;  // main log and notices
  IMessageSink* sink = nullptr;   // thread messages to the GUI thread
  ShellClock* clock = nullptr;
};

// The operator event as the root's event operation takes it: key 0, the time given, the fault
// bits only when they fit the record.
CJourRecord OperatorEvent(OleDate time, std::uint32_t flags, std::uint32_t cls, std::uint32_t idLift,
                          std::uint32_t status, const std::wstring& text, const CFaultBits& faultBits);

class AppServices {
 public:
  AppServices(const ShellParts& parts, ShellSettings settings);
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;
  ~AppServices();

  // Broadcasts to the registered lift views (block, state, group, street, provider).
  void RedrawLift(CLift* lift);
  void RedrawTitleTabs();
  void RelayoutViews();
  void RelayoutViewsLocked();
  void BlinkViews(CLift* lift);
  // In work mode the current lift of the first registered view (street, group, block, state,
  // provider); null otherwise.
  CLift* GetCurrentLift() const;
  void OpenDrivLiftOfCurrent();

  // Flips the blink phase, lets go of the lifts whose alarm is over and inverts the blinking ones.
  void BlinkStep();
  // An operator event through the root; whether it was sent.
  bool SendEvent(std::uint32_t flags, std::uint32_t cls, std::uint32_t idLift, std::uint32_t status,
                 const std::wstring& text, const CFaultBits& faultBits);
  // May the lift's news sound, blink and open the unviewed-faults window.
  bool LiftPassesFilter(const CLift& lift) const;

  void ShowPanoraDlg(CLift& lift);
  // A panel tells that it is gone.
  void ClosePanora(IPanora* panel);
  // Runs the lift control window for the lift; nothing while one is open.
  void RunDrivLift(CLift& lift);
  // Posts to the open lift control window when it shows a lift (the voice's 32794, and 32795 with
  // its speech count); any thread.
  void PostToDrivLift(std::uint32_t message = kMsgDrivVoice, std::uintptr_t param = 0);
  // Whether the open lift control window shows the lift; any thread.
  bool DrivLiftShows(const CLift& lift);
  // Posts the message when the open lift control window shows the lift; any thread.
  void NotifyDrivLift(const CLift& lift, std::uint32_t message);
  // The lift's reference data window closed: the open lift control window forgets it.
  void InfoLiftClosed();

  // Command 137 (activate false) and thread message 32846 (activate true).
  void OnOpenNewErrors(bool activate);
  // The unviewed-faults window tells that it is gone; a window that is no longer the open one
  // (the services closed it themselves and may have opened another) changes nothing. Null: the
  // open one.
  void CloseNewError(const INewError* window = nullptr);
  // A tool dialog's window is gone: in work mode the operator goes back to the unviewed faults.
  void ToolDialogGone();

  std::wstring GetTalkHint() const;

  // A thread message taken off the GUI thread's queue.
  void OnThreadMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

  // Command 32777.
  void OnSwitchMode();
  // Rebuilds the root and writes the structure file, warning of lifts left out of groups.
  void SaveSettings();

  ShellSettings& Settings() { return m_settings; }
  const ShellSettings& Settings() const { return m_settings; }
  ViewRegistry& Views() { return m_views; }
  const ShellParts& Parts() const { return m_parts; }

  int m_mode = kModeWork;
  // Cleared by the connection-lost and reconnect notices so that the dialog rings.
  bool m_quiet = false;
  // Set by the lift parameter editors in settings mode.
  bool m_liftParamsChanged = false;
  // The rights block of the last configuration message.
  std::array<std::uint8_t, 92> m_configSnapshot{};
  EventTextTable m_eventTexts;

 private:
  template <typename Fn>
  void ForLiftViews(Fn fn) const;
  void OnConnectionLost(std::uintptr_t reason);
  void OnProfileResult(std::uintptr_t result);
  void OnChangeLiftView(int oldKind, int newKind);
  void OnShowDynamics();
  void RestartAlarmClock(bool on);

  ShellParts m_parts;
  ShellSettings m_settings;
  ViewRegistry m_views;
  std::unique_ptr<IDrivLift> m_drivLift;  // under "LockDrivDlg"
  INewError* m_newError = nullptr;        // under "LockErrDlg"
  IPanora* m_panora = nullptr;            // under "LockPanoraDlg"
  IPanora* m_panoraEx = nullptr;
  ThreadChecker m_gui;
};

}  // namespace vexo
