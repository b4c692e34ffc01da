#pragma once
// The Zarvo program around the window-free application object: start-up (InitInstance), the
// message loop that survives an escaped exception by restarting (Run), the idle work (OnIdle),
// the shutdown (ExitInstance), the restart with the same identity, and the console shell that
// the model reports to. Its boxes go through ProgramUi so that tests answer them. Constructed
// and used on the GUI thread; the shell's calls and Post come from any thread and are taken to
// the GUI thread with posted events.
#include <QObject>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/link/dsp/ToolPortHost.h"
#include "console/app/MainFrame.h"
#include "console/app/ProgramLink.h"
#include "console/app/ProgramPasswords.h"
#include "console/app/ProgramStartShell.h"
#include "console/app/ProgramViews.h"
#include "console/app/dialogs/OpeningChannel.h"
#include "console/lifttools/voice/ConsoleVoice.h"
#include "console/lifttools/voice/RecordedVoice.h"
#include "console/lifttools/voice/Sound.h"
#include "console/model/ConsoleShell.h"
#include "console/model/EventTexts.h"
#include "console/model/IdeaSettingsCipher.h"
#include "console/model/ListDisp.h"
#include "console/model/Root.h"
#include "console/shell/AlarmClock.h"
#include "console/shell/AppCommands.h"
#include "console/shell/CloseSequence.h"
#include "console/shell/ConnectAudio.h"
#include "console/shell/ConnectSession.h"
#include "console/shell/ConsoleRoot.h"
#include "console/shell/MenuCommands.h"
#include "console/shell/Restart.h"
#include "console/shell/ShellPorts.h"
#include "console/shell/ZarvoApp.h"
#include "console/shell/ZarvoLineInfo.h"
#include "console/views/QtPictures.h"
#include "platform/instance/InstanceLock.h"
#include "platform/messages/MessageSink.h"
#include "platform/process/Process.h"
#include "platform/version/Version.h"

class CChangeUser;
class CConnect;
class CFindLiftByLU;
class CParamConnect;
class CParPultC;
class QDialog;
class QPrinter;
class CSaveProfile;
class CWaitLoad;
class ErrorXML;
namespace vexo {
class DialogBoxes;
struct ServiceEnv;
}  // namespace vexo

// The program's boxes; the Qt form shows them modally.
class ProgramUi {
 public:
  virtual ~ProgramUi() = default;
  virtual void MessageBox(const std::wstring& text) = 0;  // plain, no icon
  virtual void ErrorBox(const std::wstring& text) = 0;
  virtual CloseAnswer AskYesNoCancel(const std::wstring& text) = 0;
  // A question with the two buttons Yes and No; true for Yes.
  virtual bool AskYesNo(const std::wstring& text) { return AskYesNoCancel(text) == CloseAnswer::kYes; }
  virtual void InfoMsg(const std::wstring& text, bool red, int seconds) = 0;
  // No one sees or answers a box (no screen): what would wait for a press ends instead.
  virtual bool Unattended() const { return false; }
};

// The boxes of the Qt platform. Offscreen no one sees them: an error or a plain box is also
// written to standard error and the log and does not wait for its press.
class QtProgramUi : public ProgramUi {
 public:
  void MessageBox(const std::wstring& text) override;
  void ErrorBox(const std::wstring& text) override;
  CloseAnswer AskYesNoCancel(const std::wstring& text) override;
  bool AskYesNo(const std::wstring& text) override;
  void InfoMsg(const std::wstring& text, bool red, int seconds) override;
  bool Unattended() const override;
  // Where an unattended box's text goes besides standard error.
  void SetLog(std::function<void(const std::wstring&)> log) { m_log = std::move(log); }

 private:
  // True when the box was told rather than shown modally.
  bool TellUnattended(const std::wstring& text);
  std::function<void(const std::wstring&)> m_log;
};

// Sets the application font the windows' pixel layouts were drawn for: the metric twin of the
// Windows dialog font at its size, 8 points (11 pixels at 96 dots per inch). Once, after the
// QApplication is made.
void SetDialogFont();

class ZarvoProgram : public QObject,
                     public MainFrameHost,
                     public vexo::ConsoleShell,
                     public vexo::IMessageSink,
                     private ICloseParts,
                     private StartShellWindows,
                     private vexo::IConnectHost,
                     private vexo::IReconnectHost,
                     private vexo::IParamConnect {
  Q_OBJECT
 public:
  struct Options {
    std::filesystem::path programDir;  // empty: the running program's folder
    std::filesystem::path dataFolder;  // empty: the per-user data folder
    std::vector<std::wstring> args;    // after the program's name
    ProgramUi* ui = nullptr;           // none: Qt boxes
    IConsoleRoot* root = nullptr;      // none: the program's own
    // Runs the connection dialog; true when it ended connected. None: modally.
    std::function<bool(CConnect&)> runConnect;
    vexo::IDialogTimers* connectTimers = nullptr;          // the connection dialog's; none: Qt timers
    std::function<void(std::chrono::milliseconds)> sleep;  // none: the thread sleeps
    // How a restart starts the new instance; none: the program itself.
    std::function<void(const RestartLaunch&)> launch;
    // Where a password switch without a value reads the password; none: it stays empty.
    PasswordLine passwordLine;
    vexo::IAudioBackend* audio = nullptr;  // the sound devices; none: the machine's
    // The connection parameters, profile, common parameters and lift parameters dialogs' boxes;
    // none: Qt's.
    vexo::DialogBoxes* dialogBoxes = nullptr;
    // The users dialogs' boxes (password entry, change of user); none: Qt's.
    vexo::UserBoxes* userBoxes = nullptr;
    // Runs the change-of-user dialog in place of its modal loop (tests); true for result 1.
    std::function<bool(CChangeUser&)> runChangeUser;
    // Run the connection parameters dialog (true: accepted) and the profile dialog; none: modally.
    std::function<bool(CParamConnect&)> runParamConnect;
    std::function<void(CSaveProfile&)> runSaveProfile;
    // Runs the find-a-lift dialog (true: a search was asked for); none: modally.
    std::function<bool(CFindLiftByLU&)> runFindLift;
    // The password pop-up (the chosen command, 0 none) and the password dialogs (their result) in
    // place of their modal loops (tests).
    std::function<int(QMenu&)> runPasswMenu;
    std::function<int(QDialog&)> runPasswDialog;
    // Runs the common parameters dialog (true: accepted); none: modally.
    std::function<bool(QDialog&)> runCommonParameters;
    // Runs the users administration window and then the dialogs it opens (tests); none: modally.
    std::function<void(QDialog&)> runTreeUsers;
    std::function<int(QDialog&)> runTreeUsersDialog;
    // Opens a web page (the public map); none: the desktop's opener.
    std::function<void(const std::string&)> openAddress;
    // Starts a user tool; none: a new process. The exclamation beep; none: the platform's.
    std::function<vexo::SpawnResult(const std::filesystem::path&, const std::vector<std::string>&)> spawnTool;
    std::function<void()> beep;
    // Run the menu commands' modal dialogs (the About box, the print set-up, the countdown
    // before all lifts are switched off) in place of exec; none: modally.
    std::function<int(QDialog&)> runMenuDialog;
    // Runs the lift parameters editor in place of its modal loop (tests); none: modally.
    std::function<int(QDialog&)> runEditLift;
    // The structure export's save dialog, starting in the folder with the name: the file the
    // operator chose, or none; none: the Qt dialog.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&, const std::wstring&)>
        chooseExportFile;
    // The earlier console's structure file of the tree's import; none: the file dialog.
    std::function<std::optional<std::filesystem::path>()> chooseImportFile;
  };

  explicit ZarvoProgram(Options options);
  ~ZarvoProgram() override;

  // Start-up; false ends the program before the message loop.
  bool InitInstance();
  int ExitInstance();
  // The message loop, then ExitInstance; an escaped exception stops the console and starts a
  // new instance.
  int Run();
  // The idle work: the status bar, and the end of the loop once the console closes.
  bool OnIdle();
  // Runs the console anew in this process with the same identity (the reconnect dialog, or after
  // an exception); returns only when that failed, or to the test's launch.
  void Restart(bool afterException);
  // A user profile that holds no profile is said (logged and shown) and set aside.
  void CheckUserProfile();
  // The main log's line (once) and the status bar's note when no device plays the alarms.
  static constexpr const wchar_t* kNoSoundOutput = L"Нет устройства вывода звука: сигналы тревоги не слышны";
  // The operator's answers to the root's start, its windows and the journal.
  vexo::StartShell& StartShell() { return m_startShell; }

  CMainFrame* Frame() const { return m_frame.get(); }
  CRoot& WorkRoot() { return m_root; }
  CListDisp& Connections() { return m_list; }
  const vexo::InstanceLock& HeldInstance() const { return m_instanceLock; }
  CZarvoApp& App() { return m_app; }
  ProgramViews& Views() { return *m_views; }
  int m_mode = 2;
  int m_tabHeight = 18;
  bool m_connected = false;
  bool m_liftParamsChanged = false;
  ZarvoLineValues m_line;
  vexo::ModuleVersion m_version;
  std::array<bool, 5> m_wavPresent{};
  EventTextTable m_eventTexts;

  // MainFrameHost
  int Mode() const override { return m_mode; }
  CRootB* Root() override { return &m_root; }
  CommandInputs CommandState() const override;
  bool HandlesCommand(int command) const override;
  void OnCommand(int command) override;
  void OnTimer(int timer) override;
  bool CloseRequested() override;
  void StartUtilPort() override { m_link.StartUtilPort(); }
  void StopWork() override;
  std::uint32_t InstanceId() const override { return m_instanceId; }
  QWidget* CreateView(DocKind kind) override;
  void Log(const std::wstring& text) override { Put(text); }
  void ErrorBox(const std::wstring& text) override;

  // vexo::ConsoleShell
  void PutErr(const std::wstring& text, std::uint32_t code, bool show) override;
  void Put(const std::wstring& text) override;
  void InfoMsg(const std::wstring& text, bool red, int seconds) override;
  std::wstring CloudHost() const override { return m_line.cloud; }
  // The address a connection resolved, kept for the tools' command lines. Any thread.
  void SetServerAddress(const IPv4Bytes& address) override { m_serverAddress = address; }
  IPv4Bytes ServerAddress() const { return m_serverAddress; }
  void StopBox(const std::wstring& text) override;
  void DropAlarm(CLift& lift) override;
  std::wstring DataFolder() const override;
  bool NoShowEventFromDisable() const override { return m_connectOptions.noShowEventFromDisable; }
  void RedrawLift(CLift& lift) override;
  void RedrawTitleTabs() override;
  void CollapseTreeItem(std::uint32_t item) override;
  // The block view's colour of a slot whose segment has none; the network description sets it.
  void SetDefaultSlotColour(std::uint32_t rgb) override { m_defaultSlotColour = rgb; }
  std::uint32_t DefaultSlotColour() const override { return m_defaultSlotColour; }
  // The logged-on user's masks of rights 1, 2 and 6.
  LiftMasks GradOffMasks() const override;

  // vexo::IMessageSink: thread messages to the GUI thread.
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
  // What the GUI thread does with them; the program's own handler unless a test sets another.
  std::function<void(std::uint32_t, std::uintptr_t, std::intptr_t)> m_threadMessages;

 private:
  // ICloseParts
  CloseAnswer AskYesNoCancel(const std::wstring& text) override;
  void SaveLiftParams() override;
  void RebuildRoot() override;
  void SaveStructure() override;
  void KillClockTimer() override;
  void StorePanelPlacement() override {}
  void Disconnect() override;
  void SendExitEvent(const std::wstring& text) override;
  void Sleep(std::chrono::milliseconds time) override;
  void StopRoot() override;
  void CloseWindow() override {}

  // StartShellWindows (Disconnect as above)
  vexo::StartShell::Answer Ask(const std::wstring& text) override;
  void RunReconnect(const std::wstring& text) override;
  QWidget* InfoParent() override;
  void StartWork() override;
  void KillKeepAlive() override;

  // vexo::IConnectHost
  void SetOpenDialog(vexo::IMessageSink* dialog) override { m_openDialog = dialog; }
  // Qt has no application main window to hand back: the frame shows itself after the dialog.
  void RestoreMainWindow() override {}
  void StartFrameTimer(int id, int milliseconds) override;

  // vexo::IReconnectHost (StopRoot as above)
  void Restart() override { Restart(false); }
  void Quit() override;
  bool Quiet() const override { return m_line.quiet; }
  void SetQuiet() override { m_line.quiet = true; }

  // vexo::IParamConnect: the connection parameters dialog on the entry of the list.
  bool Run(CPult& entry, bool isNew) override;
  // The command "Сохранить профиль как...": the profile dialog; a failure of the structure's
  // text is logged and shown, the console goes on.
  void SaveProfileAs();
  // Command 34004.
  void ChangeUser();
  // The connection the console is connected through, or none.
  const CParPultC* CurrentConnection() const;
  // What Setrano and Flasmo reach the lift units by.
  vexo::lifttools::UnitRoute UnitRoute() const;
  // Command 34256: the lift at the unit address the operator gives, shown in the views; a miss beeps.
  void FindLiftCommand();
  // The public map's page of the point, as the console's setting chooses the service.
  void OpenMap(double latitude, double longitude);
  // Commands 144 and 267 to 274: the operator's user tool of that entry.
  void UserToolCommand(int command);
  // Command 34037 with the configured list: the state panels of the lifts it names.
  void ShowDynamicsCommand();
  // The console setting "ShortDial" that the lift windows switch; kept in the console's list.
  void SetShortDial(bool on);
  // Command 34049: on the operator's yes the lifts take their postponed service back from the
  // status file.
  void RestorePostponedCommand();
  // Command 32781 while the journal view is open: pauses the journal, or ends the pause.
  void JournalPauseCommand();
  // The menu commands of ProgramMenuCommands.cpp: their rows, and one function per larger row.
  void AddMenuCommands();
  int RunMenuDialog(QDialog& dialog);
  void AboutCommand();
  void PageSetupCommand();
  void AddressPrintCommand(bool preview);
  void GradOffAllCommand();
  void SpeakerCheckCommand();
  void SaveAndCloseCommand();
  void ReloadCommand();
  void ProfileCommand(int command);
  vexo::ProfileCommandEnv ProfileEnv();
  void ExportStructureCommand();
  // Command 34274: the whole park to the maintenance service; 34269: a lift's request to it.
  void ServiceStructureCommand();
  void ServiceRequestCommand(CLift& lift);
  // The lift's saved conversations (ProgramAudioPlayer.cpp).
  void AddAudioPlayer();
  void AudioPlayerCommand(CLift& lift);
  // The default connection's maintenance service; false when it uses none.
  bool ServiceEnvOf(vexo::ServiceEnv& env);
  // The changed lift parameters to the server (34333, the mode switch and the close).
  void SaveOnServer();
  // Every open child frame's placement, the journal's columns and the main window's placement.
  void SaveWindowPositions();
  // The local passwords' commands: 32788 and the three of its pop-up.
  program::PasswordParts PasswordParts();

  // An exception that escaped the message loop's work: the root stops, the operator is told and
  // the loop ends into a restart.
  void Escaped(const ErrorXML* error);
  // What the shell's services take from the console settings, the command line and the connection.
  vexo::ShellSettings ConsoleSettings() const;
  // Start-up's connect: the connection dialog on the command line's switches.
  bool RunConnectDialog();
  vexo::ConnectSwitches MakeSwitches() const;

  // Runs on the GUI thread now or later.
  void OnGui(std::function<void()> work);
  // The server link's targets for both roads: the event queue, the rights, the connection dialog.
  void ConnectServerLink();
  void ResetLayout();
  // The rows of the application's command table; each part of the console adds its own.
  void AddCommands();
  // Activates the journal's frame and runs the journal view's print command there.
  void JournalCommand(int command);
  // The small dialogs' commands: the lift display mode, the microphone test, the alarm clock.
  void ViewLiftCommand();
  // "Общие параметры..." by console mode.
  void CommonParameters();
  void VoiceLoopCommand();
  std::unique_ptr<vexo::ConsoleVoice> MakeVoice();
  // The voice device, sounds, reason dialog and options of the lift control window, as they are
  // when it opens.
  program::DrivLiftParts DrivLiftConsole();
  void PlayResourceSound(int resource);
  void AlarmClockCommand();
  // The views' hosting: the frame they live in and the tab strip's metrics.
  void HostViews();
  int CurrentViewKind() const;
  std::wstring StructName() const;

  Options m_options;
  vexo::AppCommands m_commands;
  std::uint32_t m_defaultSlotColour = 0xF0FBFF;
  std::filesystem::path m_programDir;
  std::filesystem::path m_dataFolder;
  std::unique_ptr<QtProgramUi> m_ownUi;
  ProgramUi* m_ui;
  std::atomic<bool> m_abort{false};
  std::unique_ptr<IConsoleRoot> m_ownRoot;
  IConsoleRoot* m_start;
  CZarvoApp m_app;
  vexo::ToolPortFileLog m_packetLog;  // the links' frames into the packet log
  // The connection entries' system keys are kept under the installation's settings key; without
  // one they can be neither read nor written.
  std::wstring m_cipherError;
  std::optional<vexo::IdeaSettingsCipher> m_cipher;
  CListDisp m_list;
  vexo::SystemShellClock m_clock;
  vexo::QtPictureLoader m_pictureLoader;
  ProgramStartShell m_startShell;
  std::unique_ptr<ProgramViews> m_views;  // before the root, which reports to it
  ProgramLink m_link;                     // before the root, whose link threads reach it
  CRoot m_root;
  std::unique_ptr<vexo::IAudioBackend> m_ownAudio;
  vexo::IAudioBackend* m_soundCard;
  std::unique_ptr<vexo::ConsoleVoice> m_voice;  // the loudspeaker link and its self-tests
  vexo::PlayWav m_playWav;                      // the saved conversations' player and recorder
  vexo::SaveWav m_saveWav;
  vexo::ConnectAudio m_audio;
  std::unique_ptr<CSound> m_sound;        // the alarm sounds' thread, from construction to exit
  std::unique_ptr<QPrinter> m_pageSetup;  // what the print set-up chose; made on its first use
  // The maintenance service's request port, its TLS context and the workers' shell; made on the
  // first request (shared: its type is complete only where it is made).
  class ServiceShellPort;
  struct ServiceParts;
  std::shared_ptr<ServiceParts> m_service;
  // A built-in sound the lift control window plays without waiting; one at a time.
  std::jthread m_resourceSound;
  std::atomic<bool> m_resourceSoundBusy{false};
  vexo::AlarmSound m_alarmSound;
  // The clock's timer thread; shut down before the clock goes, so that no firing outlives it.
  vexo::TimerQueue m_clockTimers;
  vexo::AlarmClock m_alarmClock;
  std::shared_ptr<CWaitLoad> m_waitLoad;  // the structure's progress over the remote link
  vexo::ConnectOptions m_connectOptions;
  OpeningListener m_listener;
  OpeningBroadcast m_broadcast;
  vexo::InstanceLock m_instanceLock;                       // this console's identity, held while it runs
  std::atomic<vexo::IMessageSink*> m_openDialog{nullptr};  // the remote link's refusal goes there
  std::unique_ptr<CMainFrame> m_frame;
  RestartHistory m_restartHistory;
  std::wstring m_password;  // from w or a restart's hand-off; never logged
  bool m_autoConnect = true;
  bool m_passwordGiven = false;    // w, or a restart's hand-over
  bool m_connectRemote = false;    // connected over the remote link
  std::wstring m_connectionEntry;  // the name of the connection it was made through
  bool m_escaped = false;          // the message loop ended on an escaped exception
  bool m_noSoundOutput = false;    // no output device at start
  std::atomic<IPv4Bytes> m_serverAddress{IPv4Bytes{}};
  std::uint32_t m_instanceId = 0;
  std::array<std::wstring, 7> m_days;
  std::array<std::wstring, 12> m_months;
};
