/*
 * Carries the connection dialog from its saved settings to a started root. The handlers share
 * m_values: they read the controls into it, change it and show it again. A press of Connect copies
 * these values into a job for a worker thread, which tries the addresses and reports by posted
 * messages. The GUI thread joins the worker when the final message arrives, then either ends the
 * dialog or makes it usable again. The two sound tests run beside this, driven by the dialog's
 * timers.
 */
#include "console/shell/ConnectSession.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/link/crypto/Digest.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/log/LogFile.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/shell/ZarvoApp.h"
#include "platform/messages/MessageSink.h"
#include "platform/serial/SerialPort.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo {
namespace {

constexpr std::uint32_t kStrCancel = 3140;
constexpr std::uint32_t kStrNoConnection = 34067;
constexpr std::uint32_t kStrDeleteConnection = 34068;
constexpr std::uint32_t kStrRemote = 34069;
constexpr std::uint32_t kStrCloud = 34070;
constexpr std::uint32_t kStrBegin = 34071;
constexpr std::uint32_t kStrSuccess = 34072;
constexpr std::uint32_t kStrFailure = 34073;
constexpr std::uint32_t kStrConnectingTo = 34074;
constexpr std::uint32_t kStrRemoteNumIP = 34075;
constexpr std::uint32_t kStrLocal = 34076;
constexpr std::uint32_t kStrConnect = 34077;
constexpr std::uint32_t kStrUser = 34213;
constexpr std::uint32_t kStrAlreadyRuns = 34214;
constexpr std::uint32_t kStrListen = 34215;
constexpr std::uint32_t kStrSpeak = 34216;
constexpr std::uint32_t kStrRecordTest = 34217;
constexpr std::uint32_t kStrPlayTest = 34218;
constexpr std::uint32_t kStrForgetUser = 34219;
constexpr std::uint32_t kStrFromRemembered = 34220;

// Both the seconds of recording and the offset that turns the negative listening count back into
// seconds shown.
constexpr int kTestSeconds = 5;

// Null stands for no entry as well as for an entry whose Param is of another type; callers treat
// both as a connection without settings.
const CParPultC* Settings(const CPult* entry) {
  return entry == nullptr ? nullptr : dynamic_cast<const CParPultC*>(entry->Param.get());
}
CParPultC* Settings(CPult* entry) {
  return entry == nullptr ? nullptr : dynamic_cast<CParPultC*>(entry->Param.get());
}

int Clamp(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

// The text travels as a raw pointer in lParam, because the message outlives this call. Ownership
// passes to the receiver, which must take it back exactly once through TakeProgressText.
void PostText(IMessageSink& dialog, const std::wstring& text) {
  auto owned = std::make_unique<std::wstring>(text);
  dialog.Post(kMsgConnectProgress, 0, reinterpret_cast<std::intptr_t>(owned.release()));
}

}  // namespace

// The first five options are on when either the command line or the entry asks for them, so a
// switch can add an option but cannot turn off one the entry sets. The last three come from the
// entry alone and are off without one.
ConnectOptions MakeConnectOptions(const ConnectSwitches& switches, const CParPultC* entry) {
  ConnectOptions o;
  o.directGGSButton = switches.directGGSButton || (entry && entry->DirectGGSButton);
  o.bigPanelLift = switches.bigPanelLift || (entry && entry->BigPanelLift);
  o.noShowEventFromDisable = switches.noShowEventFromDisable || (entry && entry->NoShowEventFromDisable);
  o.fullWindowsDinamics = switches.fullWindowsDinamics || (entry && entry->FullWindowsDinamics);
  o.newDinamics = switches.newDinamics || (entry && entry->NewDinamics);
  o.newOnlyCall = entry && entry->NewOnlyCall;
  o.avtoOpenVideo = entry && entry->AvtoOpenVideo;
  o.enableProfil = entry && entry->EnableProfil;
  return o;
}

// The profile is not part of the identity: one user on one connection gets the same number under
// different profiles.
std::uint32_t InstanceId(std::wstring_view connection, std::wstring_view user) {
  std::wstring joined(connection);
  joined += L'.';
  joined += user;
  return Crc32OfText(joined);
}

std::string InstanceName(std::uint32_t id) { return "Zarvo_" + std::to_string(id); }

ControlStates IdleStates(const ConnectValues& values, bool profilesEnabled, bool compact, bool listEmpty) {
  // BusyStates serves as the full list of control ids. Everything is enabled first and then
  // narrowed, so a control added there is enabled when idle unless a line below restricts it. With
  // hardGGS set, for example, the port is enabled and both wave lists are disabled.
  ControlStates s = BusyStates();
  for (auto& [id, enabled] : s) enabled = true;
  s[kIdProfile] = profilesEnabled;
  s[kIdPort] = values.hardGGS;
  s[kIdWavIn] = !values.hardGGS;
  s[kIdWavOut] = !values.hardGGS;
  s[kIdDeleteName] = !compact;
  s[kIdEdit] = !listEmpty;
  s[kIdDelete] = !listEmpty;
  return s;
}

ControlStates BusyStates() {
  ControlStates s;
  for (int id : {kIdRemote, kIdAutoLoad, kIdOneForUser, kIdHardGGS, kIdRecordTest, kIdPlayTest, kIdDeleteName,
                 kIdNew, kIdEdit, kIdDelete, kIdUser, kIdProfile, kIdConnection, kIdPort, kIdWavIn, kIdWavOut,
                 kIdPassword, kIdVolIn, kIdVolOut})
    s[id] = false;
  // The connect button stays enabled while a connect runs because it then serves as the cancel
  // button.
  s[kIdConnect] = true;
  return s;
}

std::vector<std::wstring> RememberedUsers(const CListDisp& list) {
  std::vector<std::wstring> users;
  for (const auto& entry : list.ListName) users.push_back(entry.Name);
  return users;
}

std::vector<std::wstring> RememberedProfiles(const CListDisp& list, const std::wstring& user) {
  for (const auto& entry : list.ListName)
    if (entry.Name == user) return entry.Users;
  return {};
}

void RememberProfile(CListDisp& list, const std::wstring& user, const std::wstring& profile) {
  // The list keeps a name with the names that follow it; the dialog files profiles under users.
  list.RememberUser(user, profile);
}

bool ForgetUser(CListDisp& list, const std::wstring& user) {
  const auto it = std::find_if(list.ListName.begin(), list.ListName.end(),
                               [&](const UserList& entry) { return entry.Name == user; });
  // An unknown name changes nothing and writes nothing.
  if (it == list.ListName.end()) return false;
  list.ListName.erase(it);
  list.XMLSave();
  list.Save();
  return true;
}

// The list keeps ownership; the pointer is good until the entry is erased from Pults. With equal
// names the first one wins.
CPult* FindConnection(const CListDisp& list, const std::wstring& name) {
  for (const auto& pult : list.Pults)
    if (pult->Name == name) return pult.get();
  return nullptr;
}

// Copies everything the connect needs out of the list and the entry, so the worker thread reads
// neither of them while the GUI thread goes on using them.
ConnectJob MakeConnectJob(const ConnectValues& values, const ConnectSwitches& switches, const CPult* entry) {
  ConnectJob job;
  job.values = values;
  const CParPultC* settings = Settings(entry);
  job.options = MakeConnectOptions(switches, settings);
  if (settings != nullptr) {
    job.hasEntry = true;
    job.useCloud = settings->UseCloud;
    // The root's start knows three addresses, index 0 to 2, so a stored count of 7 becomes 3 and a
    // negative one becomes 0.
    job.totalAddr = std::clamp(settings->TotalAddr, 0, 3);
    job.addresses = settings->AddrServ;
  }
  return job;
}

int ConnectProc(const ConnectJob& job, IConnectRoot& root, const std::atomic<bool>& abort, LogFile& log,
                IMessageSink& dialog, ConnectOptions& appOptions) {
  // The options are in place before the root starts, and they stay set when the connect fails.
  appOptions = job.options;
  const ConnectValues& v = job.values;
  const std::wstring identity = v.connection + L"/" + v.user + L"/" + v.profile;
  const auto outcome = [](bool ok) { return StrFromRes(ok ? kStrSuccess : kStrFailure); };
  // Index 0 holds for the local and the cloud start; the address loop alone changes it.
  RootStartArgs args{v.autoLoad, v.remote, 0, v.user, v.password, v.connection, v.profile};
  bool ok = false;
  if (!v.remote) {
    log.Put(StrFromRes(kStrLocal) + identity + StrFromRes(kStrBegin));
    ok = root.Start(args);
    log.Put(StrFromRes(kStrLocal) + identity + outcome(ok));
  } else {
    log.Put(StrFromRes(kStrRemote) + identity + StrFromRes(kStrBegin));
    if (job.useCloud) {
      PostText(dialog, StrFromRes(kStrCloud));
      ok = root.Start(args);
      log.Put(StrFromRes(kStrRemote) + identity + outcome(ok));
    } else {
      // Addresses are tried in order until one connects. With totalAddr 2 and a failing first
      // address, Start runs with index 0 and then with index 1. With totalAddr 0 nothing is tried
      // and the result is a failure.
      for (int i = 0; i < job.totalAddr && !ok; ++i) {
        PostText(dialog, StrFromRes(kStrConnectingTo) + job.addresses[static_cast<std::size_t>(i)]);
        args.index = i;
        ok = root.Start(args);
        // An abort ends the loop before the outcome is logged, so an aborted attempt leaves no
        // result line and the remaining addresses are not tried.
        if (abort.load()) break;
        log.Put(Format(StrFromRes(kStrRemoteNumIP), i) + identity + outcome(ok));
      }
    }
  }
  // Start may succeed just as the operator aborts. The root has then been told to stop, so this
  // counts as a failure too.
  const int result = ok && !abort.load() ? 1 : 0;
  dialog.Post(kMsgConnectDone, static_cast<std::uintptr_t>(result), 0);
  return result;
}

std::unique_ptr<std::wstring> TakeProgressText(std::intptr_t lParam) {
  return std::unique_ptr<std::wstring>(reinterpret_cast<std::wstring*>(lParam));
}

const std::vector<std::array<std::uint8_t, 80>>& TestSoundBlocks() {
  // Two rising tones of half a second each under a soft envelope: 200 blocks of 40 samples.
  static const std::vector<std::array<std::uint8_t, 80>> blocks = [] {
    std::vector<std::array<std::uint8_t, 80>> out(200);
    // 8000 samples at 8000 a second make one second; the tone changes from 440 to 660 Hz at sample
    // 4000.
    const double total = 200.0 * 40.0;
    for (std::size_t b = 0; b < out.size(); ++b) {
      for (std::size_t s = 0; s < 40; ++s) {
        const double n = double(b * 40 + s);
        const double hz = n < total / 2 ? 440.0 : 660.0;
        // Half a sine period over the whole sound: 0 at the start, 1 at sample 4000 and nearly 0
        // at the end, so the sound neither begins nor ends with a click.
        const double envelope = std::sin(std::numbers::pi * n / total);
        const auto sample =
            static_cast<std::int16_t>(8000.0 * envelope * std::sin(2.0 * std::numbers::pi * hz * n / 8000.0));
        // Samples are stored as 16 bits with the low byte first: a sample of -2 (FFFE) becomes the
        // bytes FE, FF. Forty of them fill the 80-byte block that Feed takes.
        out[b][2 * s] = static_cast<std::uint8_t>(sample & 0xFF);
        out[b][2 * s + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(sample) >> 8) & 0xFF);
      }
    }
    return out;
  }();
  return blocks;
}

// ---- ConnectSession

ConnectSession::ConnectSession(ConnectEnv env, ConnectView& view) : m_env(std::move(env)), m_view(view) {
  if (m_env.host != nullptr) m_env.host->SetOpenDialog(m_env.dialog);
}

ConnectSession::~ConnectSession() {
  if (m_worker.joinable()) {
    // The flag goes up before Stop makes Start return; otherwise the worker could see no abort and
    // go on to the next address. The threads must be joined before the members they use are
    // destroyed.
    m_env.abort->store(true);
    m_env.root->Stop();
  }
  JoinWorker();
  StopTests();
  // The remote link must not post to a dialog that is gone.
  if (m_env.host != nullptr) m_env.host->SetOpenDialog(nullptr);
}

LogFile& ConnectSession::Log() { return *m_env.log; }

// Blocks until both threads have ended and leaves them unjoinable, which is how OnConnect and
// OnCancel see that no connect is under way. The worker goes first, since it clears the
// m_workerRunning counter that the waiter is given.
void ConnectSession::JoinWorker() {
  if (m_worker.joinable()) m_worker.join();
  if (m_waiter.joinable()) m_waiter.join();
}

// Fills the dialog in layers, each overriding the one before: the values saved in the list, then
// the default connection's own settings, then the command line.
void ConnectSession::OnInitDialog() {
  CListDisp& list = *m_env.list;
  std::vector<std::wstring> ports;
  if (m_env.serialPorts) {
    ports = m_env.serialPorts();
  } else {
    for (const auto& port : ListSerialPorts()) ports.push_back(FromUtf8(port));
  }
  m_view.FillDevices(m_env.audio->WaveInNames(), m_env.audio->WaveOutNames(), ports);

  list.Open();
  const CPult* chosen = list.FindDefault();
  const CParPultC* chosenSettings = Settings(chosen);
  m_values.autoLoad = list.AvtoLoadNew != 0;
  m_values.remote = list.Remote != 0;
  m_values.oneForUser = list.OneForUser != 0;
  m_values.user = list.LastName;
  m_values.enableProfil = chosenSettings != nullptr && chosenSettings->EnableProfil;
  m_values.profile = ProfilesEnabled() ? list.LastProfil : std::wstring();
  m_values.hardGGS = list.TypVoiceCnv == 1;
  m_values.port = list.Port;
  // Each voice path keeps its own pair of levels. Stored numbers outside the range are pulled into
  // it: a level of -3 becomes 0.
  m_values.volIn = Clamp(m_values.hardGGS ? list.VolumInH : list.VolumInS, 0, kVolumeMax);
  m_values.volOut = Clamp(m_values.hardGGS ? list.VolumOutH : list.VolumOutS, 0, kVolumeMax);
  // A negative device number becomes 0, the first device in the list.
  m_values.wavIn = std::max(list.NumWavIn, 0);
  m_values.wavOut = std::max(list.NumWavOut, 0);

  RefillUsers();
  RefillProfiles();
  RefillConnections();
  if (chosen != nullptr) ApplyConnection(chosen->Name);

  if (m_env.switches.compact) m_view.Compact();
  // The connection comes before the user and the profile because ApplyConnection may replace both
  // with the entry's own; the two lines after it then put the command line's values on top.
  if (m_env.switches.connection) ApplyConnection(*m_env.switches.connection);
  if (m_env.switches.user) m_values.user = *m_env.switches.user;
  if (m_env.switches.profile) m_values.profile = *m_env.switches.profile;
  // A password on the command line, even an empty one, is what makes the dialog connect by itself.
  // The press comes through a timer half a second later, after the values have been shown.
  if (m_env.switches.password) {
    m_values.password = *m_env.switches.password;
    m_env.timers->SetTimer(kTimerAutoConnect, 500);
  }
  m_view.ShowValues(m_values);
  ResetControls();
}

// Makes the named connection current in m_values and refreshes the lists that depend on it. It
// does not show the values or reset the controls; callers do that afterwards. An unknown name
// keeps the user, the profile and the remote mark as they are.
void ConnectSession::ApplyConnection(const std::wstring& name) {
  m_values.connection = name;
  CPult* entry = FindConnection(*m_env.list, name);
  const CParPultC* settings = Settings(entry);
  m_values.enableProfil = settings != nullptr && settings->EnableProfil;
  if (settings != nullptr) {
    // An entry without a user of its own leaves the current user and profile alone.
    if (!settings->User.empty()) {
      m_values.user = settings->User;
      m_values.profile = ProfilesEnabled() ? settings->Profil : std::wstring();
    }
    m_values.remote = settings->Remote;
  }
  RefillConnections();
  m_view.SetKeyBrush(settings != nullptr && !settings->SystemKey.empty());
  // Comes last because the profiles belong to the user, who may just have changed.
  RefillProfiles();
}

void ConnectSession::OnSelectConnection(const std::wstring& name) {
  // Typed changes must be taken in first, or ShowValues below would overwrite them with the older
  // values.
  m_view.ReadValues(m_values);
  ApplyConnection(name);
  m_view.ShowValues(m_values);
  ResetControls();
}

void ConnectSession::OnSelectUser(const std::wstring& name) {
  m_view.ReadValues(m_values);
  m_values.user = name;
  RefillProfiles();
  m_view.ShowValues(m_values);
}

void ConnectSession::OnRemoteChanged() {
  m_view.ReadValues(m_values);
  ResetControls();
}

void ConnectSession::OnHardGGSChanged() {
  // The old path must be noted before ReadValues replaces it; the comparison tells whether the
  // levels have to be exchanged.
  const bool wasHard = m_values.hardGGS;
  m_view.ReadValues(m_values);
  CListDisp& list = *m_env.list;
  if (m_values.hardGGS != wasHard) {
    // The positions the track bars showed belong to the path that was chosen until now.
    const int shownIn = m_values.volIn;
    const int shownOut = m_values.volOut;
    // Moving from the sound card to the hardware converter with the bars at 9 and 4 stores 9 and 4
    // as VolumInS and VolumOutS, then shows VolumInH and VolumOutH. Moving back does the reverse,
    // so neither path loses its levels.
    if (m_values.hardGGS) {
      list.VolumInS = shownIn;
      list.VolumOutS = shownOut;
      m_values.volIn = Clamp(list.VolumInH, 0, kVolumeMax);
      m_values.volOut = Clamp(list.VolumOutH, 0, kVolumeMax);
    } else {
      list.VolumInH = shownIn;
      list.VolumOutH = shownOut;
      m_values.volIn = Clamp(list.VolumInS, 0, kVolumeMax);
      m_values.volOut = Clamp(list.VolumOutS, 0, kVolumeMax);
    }
  }
  // The list is changed in memory here; this handler does not write it to disk.
  list.TypVoiceCnv = m_values.hardGGS ? 1 : 0;
  m_view.ShowValues(m_values);
  ResetControls();
}

void ConnectSession::ResetControls() {
  // The button may still read as Cancel after a connect, so its text goes back together with the
  // states.
  m_view.SetControlText(kIdConnect, StrFromRes(kStrConnect));
  m_view.ApplyStates(
      IdleStates(m_values, ProfilesEnabled(), m_env.switches.compact, m_env.list->Pults.empty()));
}

void ConnectSession::RefillConnections() {
  std::vector<std::wstring> names;
  for (const auto& pult : m_env.list->Pults) names.push_back(pult->Name);
  m_view.FillConnections(names, m_values.connection);
}

void ConnectSession::RefillUsers() { m_view.FillUsers(RememberedUsers(*m_env.list)); }

void ConnectSession::RefillProfiles() {
  m_view.FillProfiles(ProfilesEnabled() ? RememberedProfiles(*m_env.list, m_values.user)
                                        : std::vector<std::wstring>());
}

// Handles both meanings of the button: it starts a connect when there is no worker and aborts the
// one that runs. The outcome of either arrives later as kMsgConnectDone, except when a check below
// refuses the start.
void ConnectSession::OnConnect() {
  if (m_worker.joinable()) {
    // Already aborting, or the worker has finished and its result is on the way: stopping the
    // root now could undo a connect that is about to be reported.
    if (m_waiter.joinable() || m_workerRunning.load() == 0) return;
    m_view.EnableControl(kIdConnect, false);
    // The flag is set before Stop for the same reason as in the destructor. The wait for the
    // worker has a thread of its own, so the dialog goes on handling messages while Start winds
    // down.
    m_env.abort->store(true);
    m_env.root->Stop();
    m_waiter =
        std::thread([this] { m_env.waitThreadStop(m_workerRunning, L"CConnect::m_hConnectThread"); });
    return;
  }
  // A flag left from an earlier abort would turn the new connect's success into a failure.
  m_env.abort->store(false);
  m_view.ReadValues(m_values);
  CListDisp& list = *m_env.list;

  CPult* entry = FindConnection(list, m_values.connection);
  // Moves the default mark to the connection being used: old marks are cleared before the new one
  // is set, and just the entries that change are written.
  if (entry != nullptr && entry->Default == 0) {
    for (const auto& pult : list.Pults) {
      if (pult->Default == 0) continue;
      pult->Default = 0;
      pult->XMLSave();
    }
    entry->Default = 1;
    entry->XMLSave();
  }
  // A local start can do without an entry, but a remote one takes its addresses from it.
  if (m_values.remote && entry == nullptr) {
    m_view.InfoBox(StrFromRes(kStrNoConnection));
    TryFailed();
    return;
  }

  // These choices are saved before the attempt, so they survive a failed connect. The last user
  // and profile are recorded in OnConnectDone, after success.
  list.AvtoLoadNew = m_values.autoLoad ? 1 : 0;
  list.Remote = m_values.remote ? 1 : 0;
  list.OneForUser = m_values.oneForUser ? 1 : 0;
  list.TypVoiceCnv = m_values.hardGGS ? 1 : 0;
  list.Port = m_values.port;
  (m_values.hardGGS ? list.VolumInH : list.VolumInS) = m_values.volIn;
  (m_values.hardGGS ? list.VolumOutH : list.VolumOutS) = m_values.volOut;
  list.NumWavIn = m_values.wavIn;
  list.NumWavOut = m_values.wavOut;
  list.XMLSave();
  list.Save();

  m_identity = InstanceId(m_values.connection, m_values.user);
  if (m_values.oneForUser) {
    // The lock is held through the connect and kept after success; OnConnectDone releases it on
    // failure.
    const auto got = m_instance.Acquire(InstanceName(m_identity), m_env.lockFolder);
    if (got == InstanceLock::Result::Held) {
      const std::wstring text =
          StrFromRes(kStrUser) + L" " + m_values.user + L" " + StrFromRes(kStrAlreadyRuns);
      Log().Put(text);
      m_view.ErrorBox(text);
      if (!m_env.broadcast->Broadcast(m_identity))
        Log().PutErr(L"::PostMessage(HWND_BROADCAST, VEXO_OPENINGZARVO, ...", 0xFFFFFFFFu);
      m_identity = 0;  // our own notice must not bring this console forward
      TryFailed();
      return;
    }
    if (got == InstanceLock::Result::Failed) {
      // An alarm console must run all the same; the log says why a second one could start.
      const std::filesystem::path folder =
          m_env.lockFolder.empty() ? vexo::UserRuntimeDirCandidate() : m_env.lockFolder;
      Log().PutErr(L"The single-instance check is off: no lock " + FromUtf8(InstanceName(m_identity)) +
                       L" in " + FromUtf8(folder.string()) +
                       L" (a folder of another user, open to others, or not made)",
                   static_cast<std::uint32_t>(m_instance.LastError()));
    }
  }

  const ConnectJob job = MakeConnectJob(m_values, m_env.switches, entry);
  // Set before the thread exists, so that an early second press is taken as an abort and not as a
  // finished worker.
  m_workerRunning.store(1);
  // The job is captured by value; the worker keeps its own copy after this method returns.
  m_worker = std::thread([this, job] {
    ConnectProc(job, *m_env.root, *m_env.abort, Log(), *m_env.dialog, *m_env.options);
    // Cleared after the result has been posted. A press between this point and the handling of
    // that message finds 0 and is ignored.
    m_workerRunning.store(0);
  });
  m_view.SetControlText(kIdConnect, StrFromRes(kStrCancel));
  m_view.ApplyStates(BusyStates());
  m_env.timers->SetTimer(kTimerProgress, 500);
}

void ConnectSession::OnMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case kMsgConnectPress:
      OnConnect();
      break;
    case kMsgConnectProgress:
      // The text is freed when the pointer leaves this statement, after the caption has been set.
      if (auto text = TakeProgressText(lParam)) m_view.SetCaption(*text);
      break;
    case kMsgConnectDone:
      // The worker posts as its last step: the join is at most a moment.
      JoinWorker();
      // An abort that came after the worker's last look stopped the root all the same.
      OnConnectDone(wParam != 0 && !m_env.abort->load() ? 1 : 0);
      break;
    default:
      break;
  }
}

// Runs after the join, which matters on failure: TryFailed may call OnCancel, and that refuses
// while the worker is joinable.
void ConnectSession::OnConnectDone(int result) {
  CListDisp& list = *m_env.list;
  if (result != 0) {
    list.LastName = m_values.user;
    list.LastProfil = m_values.profile;
    RememberProfile(list, m_values.user, m_values.profile);
  }
  m_view.SetCaption(StrFromRes(kStrConnect));
  if (result == 0) {
    // Frees the identity, so that a new attempt here or in another console can take it.
    m_instance.Release();
    m_progress = 0;
    m_view.SetProgress(0);
    m_env.timers->KillTimer(kTimerProgress);
    ResetControls();
    TryFailed();
    return;
  }
  m_autoTry = false;
  m_env.timers->KillTimer(kTimerProgress);
  m_env.host->SetOpenDialog(nullptr);
  m_env.host->RestoreMainWindow();
  m_env.host->StartFrameTimer(kFrameTimerClock, 1000);
  // The second frame timer is started just for a remote connection; a local one gets the clock
  // alone.
  if (m_values.remote) m_env.host->StartFrameTimer(kFrameTimerKeepAlive, 5000);
  m_view.End(true);
}

// Ends the dialog when the attempt that failed was the automatic one and nobody attends the
// console. The mark is cleared either way, so a later attempt by hand leaves the dialog open when
// it fails.
void ConnectSession::TryFailed() {
  const bool ends = m_autoTry && m_env.unattended;
  m_autoTry = false;
  if (ends) OnCancel();
}

bool ConnectSession::OnCancel() {
  // A running connect has to be aborted with the connect button first; closing now would take the
  // dialog away from under the worker.
  if (m_worker.joinable()) return false;
  StopTests();
  m_env.host->SetOpenDialog(nullptr);
  m_env.host->RestoreMainWindow();
  m_view.End(false);
  return true;
}

void ConnectSession::OnTimer(int id) {
  switch (id) {
    case kTimerProgress:
      // Runs from 0 to kProgressMax and starts again at 0: it shows activity, not how far the
      // connect has come.
      m_progress = m_progress >= kProgressMax ? 0 : m_progress + 1;
      m_view.SetProgress(m_progress);
      break;
    case kTimerAutoConnect:
      m_env.timers->KillTimer(kTimerAutoConnect);
      m_autoTry = true;
      m_env.dialog->Post(kMsgConnectPress, 0, 0);
      break;
    case kTimerRecord:
      // The sign of m_testCount is the phase. From 5 it falls to 0 while the operator speaks; the
      // tick that finds 0 switches to playback, shows 5 and sets -1. From there -1 shows 4, -2
      // shows 3 and so on.
      if (m_testCount == 0) {
        m_view.SetControlText(kIdRecordTest, Format(StrFromRes(kStrListen), m_testCount + kTestSeconds));
        TestObject().SwitchToPlayback();
        // The watch starts with playback, since its job is to notice that the test has finished
        // playing by itself.
        m_env.timers->SetTimer(kTimerRecordWatch, 100);
        m_testCount = -1;
      } else if (m_testCount > 0) {
        --m_testCount;
        m_view.SetControlText(kIdRecordTest, Format(StrFromRes(kStrSpeak), m_testCount));
      } else {
        m_view.SetControlText(kIdRecordTest, Format(StrFromRes(kStrListen), m_testCount + kTestSeconds));
        --m_testCount;
      }
      break;
    case kTimerRecordWatch:
      if (!TestObject().IsRunning()) StopRecordTest();
      break;
    case kTimerPlay:
      // Shows the seconds down to 0 and then leaves the text alone until the watch timer finds the
      // test finished.
      if (m_testCount >= 0) {
        m_view.SetControlText(kIdPlayTest, Format(StrFromRes(kStrListen), m_testCount));
        --m_testCount;
      }
      break;
    case kTimerPlayWatch:
      if (!TestObject().IsRunning()) StopPlayTest();
      break;
    default:
      break;
  }
}

// Chosen afresh on each call from the current voice path, so the result must not be kept across a
// change of hardGGS.
ISoundTest& ConnectSession::TestObject() {
  return m_values.hardGGS ? m_env.audio->HardTest() : m_env.audio->SoftTest();
}

void ConnectSession::StartTest() {
  if (m_values.hardGGS) {
    // The hardware test is started and stopped under the same lock, so the two cannot overlap; the
    // sound card's test does without it.
    std::lock_guard lock(m_hardTestLock);
    m_env.audio->HardTest().Start(m_values.volIn, m_values.volOut, m_values.port);
  } else {
    m_env.audio->SoftTest().Start(m_values.volIn, m_values.volOut, m_values.port);
  }
}

// Stops both tests whichever path is chosen now. It also runs when the dialog ends with no test
// started, so Stop must accept an idle test.
void ConnectSession::StopTests() {
  m_env.audio->SoftTest().Stop();
  std::lock_guard lock(m_hardTestLock);
  m_env.audio->HardTest().Stop();
}

void ConnectSession::StopRecordTest() {
  // Both timers go first, so that no later tick changes the button's text after it has been
  // restored.
  m_env.timers->KillTimer(kTimerRecord);
  m_env.timers->KillTimer(kTimerRecordWatch);
  StopTests();
  m_view.SetControlText(kIdRecordTest, StrFromRes(kStrRecordTest));
  m_view.EnableControl(kIdPlayTest, true);
}

void ConnectSession::StopPlayTest() {
  m_env.timers->KillTimer(kTimerPlay);
  m_env.timers->KillTimer(kTimerPlayWatch);
  StopTests();
  m_view.SetControlText(kIdPlayTest, StrFromRes(kStrPlayTest));
  m_view.EnableControl(kIdRecordTest, true);
}

void ConnectSession::OnRecordTest() {
  // A second press of the button ends a running test.
  if (TestObject().IsRunning()) {
    StopRecordTest();
    return;
  }
  // The port and the levels go to Start, so they must be those now in the controls.
  m_view.ReadValues(m_values);
  m_testCount = kTestSeconds;
  m_env.timers->SetTimer(kTimerRecord, 1000);
  m_view.SetControlText(kIdRecordTest, Format(StrFromRes(kStrSpeak), m_testCount));
  StartTest();
  // One test at a time: the other button stays disabled until StopRecordTest enables it again.
  m_view.EnableControl(kIdPlayTest, false);
}

void ConnectSession::OnPlayTest() {
  if (TestObject().IsRunning()) {
    StopPlayTest();
    return;
  }
  m_view.ReadValues(m_values);
  m_testCount = kTestSeconds;
  m_view.SetControlText(kIdPlayTest, Format(StrFromRes(kStrListen), m_testCount));
  StartTest();
  // The whole second of sound is handed over at once, after Start; the timers below follow the
  // playing and do not feed it.
  for (const auto& block : TestSoundBlocks()) TestObject().Feed(block);
  m_env.timers->SetTimer(kTimerPlay, 1000);
  m_env.timers->SetTimer(kTimerPlayWatch, 100);
  m_view.EnableControl(kIdRecordTest, false);
}

void ConnectSession::OnNew() {
  m_view.ReadValues(m_values);
  CListDisp& list = *m_env.list;
  if (list.FreeNumber() >= CListDisp::kMaxNumbers) return;  // a hundred connections: no number left
  // The new entry belongs to this method until the parameters dialog ends with OK; on Cancel it is
  // destroyed and AddConnection is not reached.
  std::unique_ptr<CPult> entry = list.NewConnection();
  if (!m_env.param->Run(*entry, true)) return;
  // Copied now because the entry is moved into the list on the next line and cannot be read
  // through this pointer afterwards.
  const std::wstring name = entry->Name;
  list.AddConnection(std::move(entry));
  m_values.connection = name;
  RefillConnections();
  ApplyConnection(name);
  m_view.ShowValues(m_values);
  ResetControls();
}

void ConnectSession::OnEdit() {
  m_view.ReadValues(m_values);
  CPult* entry = FindConnection(*m_env.list, m_values.connection);
  if (entry == nullptr) {
    m_view.InfoBox(StrFromRes(kStrNoConnection));
    return;
  }
  // The dialog works on the list's own entry; on Cancel nothing is saved or shown again.
  if (!m_env.param->Run(*entry, false)) return;
  entry->XMLSave();
  m_env.list->Save();
  // The name is read from the entry again, as the dialog may have changed it.
  ApplyConnection(entry->Name);
  m_view.ShowValues(m_values);
  ResetControls();
}

void ConnectSession::OnDelete() {
  m_view.ReadValues(m_values);
  CListDisp& list = *m_env.list;
  CPult* entry = FindConnection(list, m_values.connection);
  if (entry == nullptr) {
    m_view.InfoBox(StrFromRes(kStrNoConnection));
    return;
  }
  if (!m_view.AskYesNo(StrFromRes(kStrDeleteConnection) + entry->Name + L" ?")) return;
  // Read before the entry is destroyed below.
  const bool wasChosen = entry->Default != 0;
  // The element leaves the document while the entry still holds it; once the entry is erased there
  // is no handle left to remove it by.
  if (entry->Element) entry->Element.Parent().RemoveChild(entry->Element);
  std::erase_if(list.Pults, [entry](const std::unique_ptr<CPult>& p) { return p.get() == entry; });
  // Deleting the default connection passes the mark to the first one left. Deleting another leaves
  // the mark where it was, and the selection goes to that default.
  if (wasChosen && !list.Pults.empty()) {
    list.Pults.front()->Default = 1;
    list.Pults.front()->XMLSave();
  }
  list.Save();
  const CPult* chosen = list.FindDefault();
  // With the last connection gone the name becomes empty, and refilling the list is all that
  // remains to do.
  m_values.connection = chosen != nullptr ? chosen->Name : std::wstring();
  if (chosen != nullptr)
    ApplyConnection(chosen->Name);
  else
    RefillConnections();
  m_view.ShowValues(m_values);
  ResetControls();
}

void ConnectSession::OnDeleteName() {
  m_view.ReadValues(m_values);
  const std::wstring question =
      StrFromRes(kStrForgetUser) + L" " + m_values.user + L" " + StrFromRes(kStrFromRemembered);
  if (!m_view.AskYesNo(question)) return;
  // The result is not needed: for a name that was not remembered the lists are refilled with the
  // same content. The user stays in m_values.
  ForgetUser(*m_env.list, m_values.user);
  RefillUsers();
  RefillProfiles();
}

}  // namespace vexo
