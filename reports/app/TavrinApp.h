#pragma once
// Tavrin's application object without its windows: its folders, settings, logs, the structure
// root with the dispatcher link, the two database connections and the relay, and what the root's
// start and the data access layer ask of the program (the console shell's services, the start
// shell, the database layer's messages). The windows give it their boxes and the main thread's
// message sink.
//
// Threads: built and torn down on the GUI thread. The root's start runs on the connection dialog's
// worker (StructureLoaded and OpenDatabases with it); Log, LogError, PutErr and Put may come from
// any thread, and a box asked for there goes through `errorBox`, which the windows post.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/link/dsp/Receive.h"
#include "common/link/dsp/ToolPortHost.h"
#include "common/link/log/LogFile.h"
#include "common/link/log/RemLog.h"
#include "console/model/ConsoleShell.h"
#include "console/model/EventTexts.h"
#include "console/model/IdeaSettingsCipher.h"
#include "console/model/ListDisp.h"
#include "console/model/Root.h"
#include "console/model/StartShell.h"
#include "console/shell/ConnectPorts.h"
#include "platform/messages/MessageSink.h"
#include "platform/profile/AppProfile.h"
#include "platform/version/Version.h"
#include "reports/app/RecentFiles.h"
#include "reports/app/TavrinLineInfo.h"
#include "reports/app/TavrinRules.h"
#include "reports/data/RemoteSql.h"
#include "reports/data/SDBApp.h"
#include "reports/data/SDBConnect.h"

namespace vexo::tavrin {

// The built-in cloud host; switch C names another.
inline constexpr const wchar_t* kDefaultCloudHost = L"cloud.vexo.local";
// The close path's limit on the wait for a thread to stop.
inline constexpr std::chrono::seconds kCloseWaitLimit{60};

struct AppEnv {
  std::filesystem::path moduleFolder;  // the program's own folder
  std::filesystem::path dataFolder;    // logs and the connection list; empty: the user data folder
  std::function<void(const std::wstring&)> errorBox;                        // any thread
  std::function<void(const std::wstring&, bool red, int seconds)> infoMsg;  // any thread
  std::function<StartShell::Answer(const std::wstring&)> ask;               // any thread, waits
  IMessageSink* main = nullptr;  // thread messages to the GUI thread (32774)
  std::function<std::optional<std::wstring>()> computerName = [] { return ComputerName(); };
  std::function<std::optional<std::wstring>()> loginName = [] { return LoginName(); };
  WaitEnv wait;  // its log is the main log when empty
  std::function<void()> killLinkTimer;
  SDBRemote* remote = nullptr;  // the relay of transit mode; none: the application's own
  // Makes the server object on this computer; none: the server on the session bus.
  std::function<HRESULT(std::shared_ptr<IVEXODsp>&)> createServer;
};

// Tavrin keeps no live journal: what the server on this computer calls back with (events, unit
// packets) is not its business and is dropped.
class CTavrinApp final : public SDBApp,
                         public ConsoleShell,
                         public StartShell,
                         public IToolPortLog,
                         private IInputEventQueue,
                         private IToolDialogs,
                         private IUnitForward {
 public:
  explicit CTavrinApp(AppEnv env);
  ~CTavrinApp() override;

  // Start-up steps 1 to 6, 8 and 9: folder notice (returned, the caller shows it), sound folder,
  // main log, version, TavrinRC, the start line, the profile's recent files.
  std::optional<std::wstring> StartFolders(const std::wstring& commandLine);
  // The command line's flags and the cloud host.
  void TakeLine(const CTavrinLineInfo& line);

  // Opens both database connections, directly or through the dispatch server; the names, the
  // dialect and the trace flag are set first.
  bool OpenDatabases();
  // Waits for a thread's running flag; with the close path's limit when asked.
  bool WaitWorkers(const std::atomic<std::uint32_t>& flag, const std::wstring& name, bool bounded = false);
  // The title: "Tavrin - connection.user (transit or the database server)".
  std::wstring FrameTitle() const;
  // The close: "Stop" or "Stop (from server)", the root stopped, its XML released, closing set.
  void StopRoot();
  // Keeps the recent files in the profile and stops the main log.
  void ExitInstance();

  // SDBApp.
  void Log(const std::wstring& text, bool show) override;
  void LogError(const std::wstring& text, std::int32_t code, bool show) override;

  // ConsoleShell.
  void PutErr(const std::wstring& text, std::uint32_t code, bool show) override;
  void Put(const std::wstring& text) override;
  void InfoMsg(const std::wstring& text, bool red, int seconds) override;
  std::wstring CloudHost() const override { return m_cloudHost; }
  void SetServerAddress(const IPv4Bytes&) override {}
  void StopBox(const std::wstring& text) override;
  void DropAlarm(CLift&) override {}
  std::wstring DataFolder() const override;
  bool NoShowEventFromDisable() const override { return false; }
  void ErrorBox(const std::wstring& text) override { StopBox(text); }

  // StartShell.
  bool Aborted() const override { return m_abort.load(); }
  Answer Ask(const std::wstring& text) override;
  void RunReconnect(const std::wstring& text) override { StopBox(text); }
  std::uint64_t OpenInfo(const std::wstring& text, bool red, int seconds) override;
  void CloseInfo(std::uint64_t) override {}
  void SendEvent(std::uint32_t flags, std::uint32_t cls, std::uint32_t idLift, std::uint32_t status,
                 const std::wstring& text, const CFaultBits& faultBits) override;
  void Disconnect() override {}
  void StartWork() override {}
  void ClearJournal() override {}
  void StopVoice() override {}
  void KillKeepAlive() override;
  const CListDisp& Connections() const override { return m_list; }
  bool StartedWithConnection() const override { return false; }
  std::optional<std::wstring> StructureLoaded() override;

  // IToolPortLog: the packet log is written only with switch L or R.
  void Log(const std::wstring& text) override { Put(text); }
  void PutErr(const std::wstring& text, std::uint32_t code) override { PutErr(text, code, true); }
  void PutPacket(std::uint32_t address, std::uint32_t port, int direction,
                 std::span<const std::uint8_t> frame) override;

  // The dialog's view of the root's start and stop.
  IConnectRoot& ConnectRoot() { return m_connectRoot; }
  std::atomic<bool>& AbortFlag() { return m_abort; }
  CListDisp& List() { return m_list; }
  CRoot& Root() { return m_root; }
  bool StopFromServer() const { return StoppedByServer.load(); }

  ModuleVersion m_version{};
  std::filesystem::path m_moduleFolder;
  std::filesystem::path m_soundFolder;
  std::filesystem::path m_dataFolder;
  std::wstring m_formPath;  // the generator's and the forms' folders
  LogFile m_log;
  CRemLog m_remLog;
  bool m_serverKind = false;
  SDBConnect m_conn1{0};
  SDBConnect m_conn2{1};
  bool m_detailLog = false;
  bool m_packetLog = false;
  std::wstring m_cloudHost = kDefaultCloudHost;
  std::wstring m_dbServer;
  std::int32_t m_trusted = 1;
  std::wstring m_dbUser;
  std::wstring m_dbPassword;
  bool m_transit = false;
  bool m_postgres = false;
  bool m_useCloud = false;
  bool m_useDomain = false;
  std::wstring m_workstation;
  std::int32_t m_userId = 0;
  EventTextTable m_eventTexts;
  std::wstring m_chosenConnection;  // the connection dialog's choice
  // Tavrin's sections under the root key "VEXO" (the report dialogs keep their choices there).
  AppProfile m_profile;
  RecentFiles m_recentFiles;

 private:
  // The dialog's chosen connection names the database settings on either road.
  class RootStart final : public IConnectRoot {
   public:
    explicit RootStart(CTavrinApp& app) : m_app(app) {}
    bool Start(const RootStartArgs& a) override {
      m_app.m_chosenConnection = a.connection;
      return m_app.m_root.Start(a.autoLoad, a.remote, a.index, a.user, a.password, a.connection, a.profile);
    }
    void Stop() override { m_app.m_root.Stop(); }

   private:
    CTavrinApp& m_app;
  };
  void Put(const InputEvent&) override {}
  void DispatchPacket(std::uint32_t, const CPackLU&) override {}
  void ForwardToLU(std::uint32_t, const CPackLU&) override {}
  // Drops the relay's texts for the information window after logging them.
  class RelayInfo final : public IMessageSink {
   public:
    explicit RelayInfo(CTavrinApp& app) : m_app(app) {}
    void Post(std::uint32_t message, std::uintptr_t, std::intptr_t lParam) override;

   private:
    CTavrinApp& m_app;
  };
  // The chosen connection's database settings into the application, as the dialog's OK does.
  void TakeConnectionSettings();
  void WireLink();

  AppEnv m_env;
  std::atomic<bool> m_abort{false};
  std::optional<IdeaSettingsCipher> m_cipher;
  CListDisp m_list;
  CRoot m_root;
  RootStart m_connectRoot{*this};
  RelayInfo m_relayInfo{*this};
  CRemoteSql m_relay;
};

}  // namespace vexo::tavrin
