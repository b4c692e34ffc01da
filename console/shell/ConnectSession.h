#pragma once
// The start-up connection dialog without its window: the values it edits, which inputs are
// enabled, the identity that allows one console per connection and user, the remembered users
// and profiles, the connect worker and the sound tests. The window supplies a view (its
// controls), the message sink the worker posts to (the window itself), and its timers; the
// session runs on the window's thread. The worker touches no window: it reads a copy of the
// values taken when it starts and posts 32786 (progress text) and 32785 (result).
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/model/RootMessages.h"
#include "console/shell/ConnectPorts.h"
#include "platform/instance/InstanceLock.h"

class CListDisp;
class CPult;
class CParPultC;
class LogFile;

namespace vexo {

// The dialog's controls, by their numbers.
inline constexpr int kIdRemote = 1002;
inline constexpr int kIdConnection = 1003;
inline constexpr int kIdNew = 1004;
inline constexpr int kIdEdit = 1005;
inline constexpr int kIdDelete = 1006;
inline constexpr int kIdWavIn = 1018;
inline constexpr int kIdWavOut = 1019;
inline constexpr int kIdProgress = 1022;
inline constexpr int kIdUser = 1028;
inline constexpr int kIdAutoLoad = 1029;
inline constexpr int kIdProfile = 1034;
inline constexpr int kIdOneForUser = 1041;
inline constexpr int kIdRecordTest = 1046;
inline constexpr int kIdPlayTest = 1047;
inline constexpr int kIdDeleteName = 1048;
inline constexpr int kIdConnect = 1058;
inline constexpr int kIdPassword = 1300;
inline constexpr int kIdPort = 2051;
inline constexpr int kIdVolIn = 2053;
inline constexpr int kIdVolOut = 2054;
inline constexpr int kIdHardGGS = 2076;

// Messages to the dialog.
inline constexpr std::uint32_t kMsgConnectDone = 32785;      // wParam: 1 connected, 0 not
inline constexpr std::uint32_t kMsgConnectProgress = 32786;  // lParam: a new std::wstring or 0

// The dialog's timers.
inline constexpr int kTimerProgress = 0;
inline constexpr int kTimerRecord = 1;
inline constexpr int kTimerRecordWatch = 2;
inline constexpr int kTimerPlay = 3;
inline constexpr int kTimerPlayWatch = 4;
inline constexpr int kTimerAutoConnect = 5;
// The main frame's clock and keep-alive timers, started when the console is connected.
inline constexpr int kFrameTimerClock = 1;
inline constexpr int kFrameTimerKeepAlive = 3;

inline constexpr std::size_t kMaxUserChars = 32;
inline constexpr int kVolumeMax = 15;
inline constexpr int kProgressMax = 10;

// What the dialog edits.
struct ConnectValues {
  std::wstring user;
  std::wstring profile;
  std::wstring password;
  bool autoLoad = false;
  bool remote = false;
  bool oneForUser = true;
  std::wstring connection;
  bool hardGGS = false;
  std::wstring port;
  int volIn = 0;
  int volOut = 0;
  int wavIn = 0;
  int wavOut = 0;
  bool enableProfil = false;  // the chosen connection's
  bool operator==(const ConnectValues&) const = default;
};

// The command-line values and flags the dialog and the worker read.
struct ConnectSwitches {
  std::optional<std::wstring> user;        // u
  std::optional<std::wstring> password;    // w: connects by itself
  std::optional<std::wstring> connection;  // r
  std::optional<std::wstring> profile;     // f
  bool compact = false;                    // s
  bool profiles = false;                   // p
  bool directGGSButton = false;            // g
  bool bigPanelLift = false;               // i
  bool noShowEventFromDisable = false;     // n
  bool fullWindowsDinamics = false;        // m
  bool newDinamics = false;                // e
};

// The application's connection options, set by the worker when it starts.
struct ConnectOptions {
  bool directGGSButton = false;
  bool bigPanelLift = false;
  bool noShowEventFromDisable = false;
  bool fullWindowsDinamics = false;
  bool newDinamics = false;
  bool newOnlyCall = false;
  bool avtoOpenVideo = false;
  bool enableProfil = false;
  bool operator==(const ConnectOptions&) const = default;
};

// The first five from the flag or the connection; the rest from the connection alone.
ConnectOptions MakeConnectOptions(const ConnectSwitches& switches, const CParPultC* entry);

// The CRC-32 of the connection name, "." and the user name joined. The joined text is the
// identity, so "a.b" with "c" and "a" with "b.c" are one.
std::uint32_t InstanceId(std::wstring_view connection, std::wstring_view user);
// "Zarvo_%u": the name of the identity's lock.
std::string InstanceName(std::uint32_t id);

// Which inputs are enabled, by control number.
using ControlStates = std::map<int, bool>;
// Idle: everything but the profile without profiles, the port without the converter, the sound
// devices with it, "Удалить имя" in the compact form, editing and deleting with an empty list.
ControlStates IdleStates(const ConnectValues& values, bool profilesEnabled, bool compact, bool listEmpty);
// Connecting: every input but the connect button is off.
ControlStates BusyStates();

// The remembered users ("ListName": each user with his profiles, the last used first).
std::vector<std::wstring> RememberedUsers(const CListDisp& list);
std::vector<std::wstring> RememberedProfiles(const CListDisp& list, const std::wstring& user);
// After a successful log-on: a new user comes with the profile as his only one; for a known user
// the profile goes first and the old first takes its place. Saves the list file.
void RememberProfile(CListDisp& list, const std::wstring& user, const std::wstring& profile);
// Removes the user and his profiles and saves; false when he was not there.
bool ForgetUser(CListDisp& list, const std::wstring& user);

// The connection entry of that name, or null.
CPult* FindConnection(const CListDisp& list, const std::wstring& name);

// What the worker works with: a copy of the values and of the chosen connection.
struct ConnectJob {
  ConnectValues values;
  bool hasEntry = false;
  bool useCloud = false;
  int totalAddr = 0;
  std::array<std::wstring, 3> addresses;
  ConnectOptions options;
};
ConnectJob MakeConnectJob(const ConnectValues& values, const ConnectSwitches& switches, const CPult* entry);

// The worker's steps: sets the options, starts the root (the addresses in order on the remote
// link, stopping at the first success or at the abort), logs, and posts the progress texts and
// the result to the dialog. Returns the result it posted.
int ConnectProc(const ConnectJob& job, IConnectRoot& root, const std::atomic<bool>& abort, LogFile& log,
                IMessageSink& dialog, ConnectOptions& appOptions);
// Takes the text a 32786 carries (the receiver owns it); null for 0.
std::unique_ptr<std::wstring> TakeProgressText(std::intptr_t lParam);

// The built-in test sound: blocks of 80 bytes, 8 kHz 16-bit samples, low byte first.
const std::vector<std::array<std::uint8_t, 80>>& TestSoundBlocks();

// The dialog's controls as the session sees them.
class ConnectView {
 public:
  virtual ~ConnectView() = default;
  virtual void ShowValues(const ConnectValues& values) = 0;
  // Reads the inputs into the values (the connection's flag stays).
  virtual void ReadValues(ConnectValues& values) = 0;
  virtual void FillDevices(const std::vector<std::wstring>& wavIn, const std::vector<std::wstring>& wavOut,
                           const std::vector<std::wstring>& ports) = 0;
  virtual void FillUsers(const std::vector<std::wstring>& users) = 0;
  virtual void FillProfiles(const std::vector<std::wstring>& profiles) = 0;
  virtual void FillConnections(const std::vector<std::wstring>& names, const std::wstring& selected) = 0;
  virtual void ApplyStates(const ControlStates& states) = 0;
  virtual void EnableControl(int id, bool enabled) = 0;
  virtual void SetControlText(int id, const std::wstring& text) = 0;
  virtual void SetCaption(const std::wstring& text) = 0;
  virtual void SetProgress(int position) = 0;
  // The password field on the pale yellow brush (the connection has a system key).
  virtual void SetKeyBrush(bool on) = 0;
  // Only the user, profile and password rows, the connect button, the progress and "Удалить имя".
  virtual void Compact() = 0;
  virtual void ErrorBox(const std::wstring& text) = 0;
  virtual void InfoBox(const std::wstring& text) = 0;
  virtual bool AskYesNo(const std::wstring& text) = 0;
  // Ends the dialog with OK or Cancel.
  virtual void End(bool ok) = 0;
};

// What the session works with; none owned, all outlive it.
struct ConnectEnv {
  LogFile* log = nullptr;  // the program's main log
  // The program's wait for a thread's running flag to clear (the aborted worker's).
  std::function<void(const std::atomic<std::uint32_t>&, std::wstring_view)> waitThreadStop;
  CListDisp* list = nullptr;
  IConnectRoot* root = nullptr;
  IConnectAudio* audio = nullptr;
  IParamConnect* param = nullptr;
  IConnectHost* host = nullptr;
  IOpeningBroadcast* broadcast = nullptr;
  IDialogTimers* timers = nullptr;
  IMessageSink* dialog = nullptr;      // where the worker and timer 5 post
  std::atomic<bool>* abort = nullptr;  // the application's abort flag, which the remote link reads
  ConnectOptions* options = nullptr;   // the application's connection options
  ConnectSwitches switches;
  std::function<std::vector<std::wstring>()> serialPorts;  // none: the system's
  std::filesystem::path lockFolder;                        // empty: the user's runtime folder
  // No one answers the dialog (no screen): a connect that the password switch started ends the
  // dialog with Cancel when it fails, rather than waiting for a press that never comes.
  bool unattended = false;
};

class ConnectSession {
 public:
  ConnectSession(ConnectEnv env, ConnectView& view);
  // A worker still running is aborted and waited for.
  ~ConnectSession();
  ConnectSession(const ConnectSession&) = delete;
  ConnectSession& operator=(const ConnectSession&) = delete;

  void OnInitDialog();
  void OnSelectConnection(const std::wstring& name);
  void OnSelectUser(const std::wstring& name);
  void OnRemoteChanged();
  void OnHardGGSChanged();
  // The connect button and 32783: connects, or aborts the running connect.
  void OnConnect();
  // 32783, 32785 and 32786.
  void OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  // Cancel and the close box: nothing while connecting; true when the dialog ended.
  bool OnCancel();
  void OnTimer(int id);
  void OnRecordTest();
  void OnPlayTest();
  void OnNew();
  void OnEdit();
  void OnDelete();
  void OnDeleteName();

  bool IsConnecting() const { return m_worker.joinable(); }
  bool ProfilesEnabled() const { return m_env.switches.profiles || m_values.enableProfil; }
  const ConnectValues& Values() const { return m_values; }
  // The identity of the last try (0 after a refused duplicate).
  std::uint32_t Identity() const { return m_identity; }
  // The lock that marks this console as running for its identity; the application keeps it for
  // as long as the console lives.
  InstanceLock TakeInstanceLock() { return std::move(m_instance); }
  int TestCount() const { return m_testCount; }

 private:
  void OnConnectDone(int result);
  // A try that ended without a connection: an unattended dialog's own try ends the dialog.
  void TryFailed();
  void ApplyConnection(const std::wstring& name);
  void ResetControls();
  void RefillConnections();
  void RefillUsers();
  void RefillProfiles();
  ISoundTest& TestObject();
  void StartTest();
  void StopTests();
  void StopRecordTest();
  void StopPlayTest();
  void JoinWorker();
  LogFile& Log();

  ConnectEnv m_env;
  ConnectView& m_view;
  ConnectValues m_values;
  int m_progress = 0;
  int m_testCount = 0;
  std::uint32_t m_identity = 0;
  bool m_autoTry = false;  // the running try was started by the password switch's timer
  InstanceLock m_instance;
  std::mutex m_hardTestLock;  // the converter's test is started and stopped under it
  std::atomic<std::uint32_t> m_workerRunning{0};
  std::thread m_waiter;  // waits for an aborted worker, off the GUI thread
  std::thread m_worker;
};

}  // namespace vexo
