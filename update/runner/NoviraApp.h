#pragma once
// Novira's rules without its windows: the command line, the connection to the update service,
// the daily schedule, the update and check runs, the tips and the tray menu, what each
// notification of the service does and the restart that follows an update of the runner itself.
// What needs the desktop (the tray icon, message boxes, timers, windows, starting a program) is
// asked of the frame, which the Qt program and the tests each give. GUI thread, but for the sink
// `CReceive`, which the bus's thread calls.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages/MessageSink.h"
#include "update/language/LanguageSwitch.h"
#include "update/runner/NoticeList.h"
#include "update/runner/NoviraLineInfo.h"
#include "update/runner/Schedule.h"
#include "update/service/lib/RenovoContract.h"
#include "update/service/lib/UpdateCFG.h"

namespace vexo::novira {

using renovo::HRESULT;

// The frame's messages: from the sink, the tray, and the one the list window refreshes on.
inline constexpr std::uint32_t kMsgComplete = 0x8001;
inline constexpr std::uint32_t kMsgShutdown = 0x8002;
inline constexpr std::uint32_t kMsgTray = 0x8003;
inline constexpr std::uint32_t kMsgCheckComplete = 0x8004;
inline constexpr std::uint32_t kMsgRefreshList = 0x8005;
inline constexpr std::uint32_t kMsgRollbackComplete = 0x8006;
inline constexpr std::uint32_t kMsgEraseComplete = 0x8007;

// The tray menu's commands, numbered as their texts.
namespace cmd {
inline constexpr std::uint32_t kUpdate = 2000;
inline constexpr std::uint32_t kMessages = 2006;
inline constexpr std::uint32_t kCheck = 2011;
inline constexpr std::uint32_t kParams = 2013;
inline constexpr std::uint32_t kUpdates = 2016;
inline constexpr std::uint32_t kRollback = 2017;
inline constexpr std::uint32_t kErase = 2018;
inline constexpr std::uint32_t kAbout = 57664;
inline constexpr std::uint32_t kExit = 57665;
}  // namespace cmd

// The frame's timers: the daily run, the keep-alive while connected, the reconnect after the
// service was lost.
inline constexpr int kTimerSchedule = 0;
inline constexpr int kTimerKeepAlive = 1;
inline constexpr int kTimerReconnect = 2;
inline constexpr std::chrono::milliseconds kKeepAlive{5000};

inline constexpr std::size_t kTipMax = 127;
inline constexpr wchar_t kApplication[] = L"Novira";
// The outside notifier, told to restart when an update replaced it.
inline constexpr wchar_t kNotifierFile[] = L"Notification";

enum class TrayIcon { kIdle = 310, kWorking = 311, kError = 312 };

// One row of the tray menu; id 0 is a separator.
struct MenuItem {
  std::uint32_t id = 0;
  std::wstring text;
  bool isDefault = false;
  bool operator==(const MenuItem&) const = default;
};

class INoviraFrame {
 public:
  virtual ~INoviraFrame() = default;
  virtual void SetTip(const std::wstring& tip, TrayIcon icon) = 0;
  virtual void MessageBox(const std::wstring& text) = 0;
  // Starts or restarts the timer with the wait.
  virtual void SetTimer(int id, std::chrono::milliseconds wait) = 0;
  virtual void KillTimer(int id) = 0;
  // Opens the notice list window, or refreshes it when it is open.
  virtual void ShowMessageList() = 0;
  virtual void BroadcastRestartNotification() = 0;
  virtual void StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args) = 0;
  virtual void Close() = 0;
};

// Local time and the random draw of the run's minute.
class INoviraClock {
 public:
  virtual ~INoviraClock() = default;
  virtual OleDate Now() = 0;
  virtual int Rand() = 0;
};
// The system's: local time to the millisecond, a generator seeded with the time.
INoviraClock& SystemNoviraClock();

// Every notification is kept; completions and the service's shutdown are posted to the frame.
// Any thread.
class CReceive final : public renovo::IRenovoReceive {
 public:
  CReceive(CNoticeList& list, IMessageSink& frame, INoviraClock& clock)
      : m_list(list), m_frame(frame), m_clock(clock) {}
  HRESULT Notification(std::uint32_t Cod, std::uint32_t Option, const std::wstring& aDescription) override;

 private:
  CNoticeList& m_list;
  IMessageSink& m_frame;
  INoviraClock& m_clock;
};

struct NoviraSetup {
  std::wstring programFolder;         // ends with a separator
  std::filesystem::path programPath;  // started again by the restart
  std::vector<std::string> args;      // the command line after the program's name
  std::filesystem::path saveList;     // SaveList.txt
  glossan::Connector connect;
};

class CNoviraApp {
 public:
  CNoviraApp(NoviraSetup setup, INoviraFrame& frame, IMessageSink& post, INoviraClock& clock);
  ~CNoviraApp();

  // The start-up: the command line, then after the settling pause (the service may be starting
  // with the desktop session) Start; false, with its message shown, when the program is to end.
  bool InitInstance(std::chrono::milliseconds settle);
  // Lets the service go at the end.
  void ExitInstance() { Disconnect(); }
  // The command line: false, with its message shown, when the program is to end.
  bool ParseCommandLine();
  // Reads the configuration, plans the daily run, shows the idle tip and, with the show-list
  // switch, the saved notices.
  void Start();

  bool Connect();
  void Disconnect();
  bool Connected() const { return m_pIRenovo != nullptr; }
  void ShowMessageList() { m_frame.ShowMessageList(); }

  void Schedule();
  void Reschedule();
  void DoUpdate();
  void DoCheck();
  void ShowIdleTip();
  void RestartSelf();
  void OnTimer(int id);
  // A message the sink posted (0x8001 to 0x8007).
  void OnMessage(std::uint32_t message);
  std::vector<MenuItem> Menu() const;

  // For the dialogs, which talk to the service only between Connect and Disconnect.
  renovo::IRenovoMng* Service() const { return m_pIRenovo.get(); }
  renovo::CUpdateCFG& Config() { return *m_cfg; }
  CNoticeList& Notices() { return m_notices; }
  const CNoviraLineInfo& Line() const { return m_line; }
  INoviraFrame& Frame() { return m_frame; }
  INoviraClock& Clock() { return m_clock; }
  // The installation's root as the service takes it: the program folder and "..\".
  std::wstring RootPath() const;
  // The start hour the schedule and the idle tip use: the configured one, or the command line's
  // when the configuration could not be read.
  int StartHour() const;
  // The tip of the string with the software's name (and the hour), the program folder after it.
  std::wstring Tip(std::uint32_t id) const;
  void SetTip(std::uint32_t id, TrayIcon icon) { m_frame.SetTip(Tip(id), icon); }
  // The text with the code's words, in a box and as a notice.
  void Fail(const std::wstring& text, HRESULT hr);
  // A notice of the runner's own.
  void Note(const std::wstring& text);
  std::size_t RunStart() const { return m_runStart; }

 private:
  // The first failing step's text and result, or none.
  struct StepFailure {
    std::wstring step;
    HRESULT hr;
  };
  std::optional<StepFailure> ConnectSteps();
  void KeepAlive();
  void Reconnect();
  // Starts the update or the check with its texts.
  void Run(bool update);

  NoviraSetup m_setup;
  INoviraFrame& m_frame;
  INoviraClock& m_clock;
  CNoviraLineInfo m_line;
  CNoticeList m_notices;
  std::size_t m_runStart = 0;
  std::unique_ptr<renovo::CUpdateCFG> m_cfg = std::make_unique<renovo::CUpdateCFG>();
  CBackoff m_backoff;
  bool m_reconnecting = false;
  CReceive m_sink;  // outlives the connection that calls it
  std::unique_ptr<renovo::IRenovoMng> m_pIRenovo;
};

// The about box's version text.
std::wstring AboutVersion();

}  // namespace vexo::novira
