/*
 * Ties the program's parts together: the constructor builds logs, profile, connection list, root
 * and relay and wires the root's link, and the rest answers calls from the root, the tool port and
 * the data layer. StartFolders opens the logs and loads the texts; StructureLoaded later picks the
 * chosen connection's settings and opens both databases, directly or through a relay. The data
 * layer finds its way here through the globals theSDBApp and theSDBRemote, which the destructor
 * clears. The close runs through StopRoot, and ExitInstance ends the logs.
 */
#include "reports/app/TavrinApp.h"

#include <system_error>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Guid.h"
#include "console/model/ParPultC.h"
#include "console/shell/AppServices.h"
#include "platform/files/PrivateFiles.h"
#include "platform/paths/Paths.h"
#include "platform/text/Format.h"
#include "platform/time/OleDate.h"
#include "reports/data/ReDirectDB.h"
#include "reports/data/UserSelect.h"

namespace vexo::tavrin {

namespace {

// Bit 3 of the flags the server returns with its parameters: a server of the cloud kind.
constexpr std::uint32_t kFlagServerKind = 8;

std::filesystem::path DataOf(const AppEnv& env) {
  return env.dataFolder.empty() ? UserDataDir() : env.dataFolder;
}

// The user's hive, or a hive of the tests' own data folder.
AppProfile ProfileOf(const AppEnv& env) {
  return env.dataFolder.empty() ? AppProfile(L"Tavrin")
                                : AppProfile(L"Tavrin", env.dataFolder / "Profile.txt");
}

// An empty result is a working state: the connection list then gets a null cipher pointer and
// start-up goes on.
std::optional<IdeaSettingsCipher> InstallationCipher() {
  try {
    return IdeaSettingsCipher::FromSystemKeys();
  } catch (const ErrorXML&) {
    return std::nullopt;  // system keys of connections cannot be read; the log says so at start
  }
}

}  // namespace

// Members are built in the order of their declaration in the class. Those before m_env read the
// parameter `env`, which is then moved from, so later ones must read m_env. m_cipher must also
// stay ahead of m_list, which is handed a pointer into it.
CTavrinApp::CTavrinApp(AppEnv env)
    : m_moduleFolder(env.moduleFolder),
      m_dataFolder(DataOf(env)),
      m_log(m_dataFolder, L"LogTavrinBad"),
      m_remLog(m_dataFolder, L"LogTavrinRmt"),
      m_profile(ProfileOf(env)),
      m_env(std::move(env)),
      m_cipher(InstallationCipher()),
      m_list(m_dataFolder, SettingsEnv{this, m_cipher ? &*m_cipher : nullptr}),
      m_root(RootEnv{this, m_env.main, nullptr, nullptr, nullptr, this}, nullptr),
      m_relay(CRemoteSql::Env{[this](const CDispMsg& m) { m_root.m_sender.Put(m); }, nullptr, &m_relayInfo,
                              m_env.main, nullptr}) {
  theSDBApp = this;
  // The connection list is saved here before any log runs.
  MakePrivateFolder(m_dataFolder);
  MakePrivateFolder(m_dataFolder / "Tavrin");
  FillEventTexts(m_eventTexts);
  // A caller's own wait log is kept; only an empty one is pointed at the main log, so the notes of
  // WaitWorkers have somewhere to go.
  if (!m_env.wait.log) m_env.wait.log = [this](const std::wstring& line) { Put(line); };
  WireLink();
}

// The root stops first, while the relay and the logs its callbacks use still exist. The globals
// are cleared only if they still point at this object or its relay, so that an application or
// relay installed since keeps its place.
CTavrinApp::~CTavrinApp() {
  m_root.Stop();
  if (theSDBRemote == &m_relay || (m_env.remote && theSDBRemote == m_env.remote)) theSDBRemote = nullptr;
  if (theSDBApp == this) theSDBApp = nullptr;
}

// Gives the root its two links: the server link, whose calls come back to this object's queue,
// tool and log interfaces, and the sender's environment, whose frames go to the relay. The lambdas
// capture `this`, so they are valid only while the application lives.
void CTavrinApp::WireLink() {
  CRoot::ServerLink server;
  server.queue = this;
  server.tools = this;
  server.toolPort = this;
  server.gui = m_env.main;
  server.create = m_env.createServer;
  m_root.SetServerLink(std::move(server));
  RemoteLinkEnv link;
  link.shell = this;
  link.gui = m_env.main;
  link.state = &m_root.m_serverState;
  // Every frame goes to the relay, which also takes the server's stop and parameters.
  link.handling = [this](CPackDisp& frame) {
    // Once the server state is closing, frames are dropped here and no longer reach the relay.
    if (!m_root.m_serverState.Closing()) m_relay.Handling(frame);
  };
  link.packets = this;
  link.runPacketLog = [this](bool on) {
    // Without the packet log switch, both the start and the stop request do nothing.
    if (!m_packetLog) return;
    if (!on) return m_remLog.Stop();
    MakePrivateFolder(m_dataFolder / "LogTavrinRmt");
    m_remLog.Start();
  };
  m_root.m_sender.SetEnv(link);
}

// The order matters: the log's folder must exist before m_log starts, and the version must be
// known before LoadTavrinRC compares it and the start line prints it. The folder notice is taken
// before the library's texts are loaded. A sound folder that can't be made doesn't stop the start,
// as its error code is not looked at.
std::optional<std::wstring> CTavrinApp::StartFolders(const std::wstring& commandLine) {
  auto notice = FolderNotice(m_moduleFolder);
  m_soundFolder = m_moduleFolder / "WAV";
  m_formPath = FormPath(m_moduleFolder);
  std::error_code ec;
  std::filesystem::create_directories(m_soundFolder, ec);
  MakePrivateFolder(m_dataFolder / "LogTavrinBad");
  MakePrivateFolder(m_dataFolder / "TavrinLocks");
  m_log.Start();
  m_version = ProgramVersion();
  LoadTavrinRC(m_moduleFolder, m_version,
               {[this](const std::wstring& t) { Put(t); }, [this](const std::wstring& t) { StopBox(t); }});
  Put(Format(L"Start v%d.%d.%d.%d %s", int(m_version.major), int(m_version.minor), int(m_version.build),
             int(m_version.revision), commandLine));
  m_recentFiles.Load(m_profile);
  return notice;
}

// Has to run before OpenDatabases and StructureLoaded, which read these flags for the trace level
// and the packet log.
void CTavrinApp::TakeLine(const CTavrinLineInfo& line) {
  m_detailLog = line.m_detailLog;
  m_packetLog = line.m_packetLog;
  m_cloudHost = line.m_host.empty() ? std::wstring(kDefaultCloudHost) : line.m_host;
}

// The dialog's choice goes before the root's own connection name. If no connection has that name,
// or its parameters are not a CParPultC, the settings stay as they were. Cloud use forces transit
// and rules out the PostgreSQL flag, whatever the connection says of it.
void CTavrinApp::TakeConnectionSettings() {
  const std::wstring& name = m_chosenConnection.empty() ? m_root.m_connectionName : m_chosenConnection;
  const CPult* pult = nullptr;
  for (const auto& p : m_list.Pults)
    if (p->Name == name) pult = p.get();
  const auto* par = pult ? dynamic_cast<const CParPultC*>(pult->Param.get()) : nullptr;
  if (!par) return;
  m_dbServer = par->MSQL;
  m_trusted = par->Trust;
  m_dbUser = par->UserSQL;
  m_dbPassword = par->PasswordSQL;
  m_useCloud = par->UseCloud;
  m_useDomain = par->UseDomain;
  m_transit = par->UseCloud || par->ViaServer;
  m_postgres = !par->UseCloud && par->UsePostgreSQL;
}

// The globals are filled before either road is taken, so the first request already finds the
// names, dialect and mode. Both connections must open for true; when the second fails, the first
// is not closed here.
bool CTavrinApp::OpenDatabases() {
  const DatabaseNames names = MakeDatabaseNames(m_useDomain, m_serverKind);
  FirstDbName = names.first;
  SecondDbName = names.second;
  m_bPostgreSQL = m_postgres;
  SqlTraceLevel = m_detailLog ? 1 : 0;
  ChosenUseCloud = m_useCloud;
  ChosenUseDomain = m_useDomain;
  RemoteMode = m_transit;
  if (m_transit) {
    // A relay given in the environment replaces the application's own; the destructor knows both
    // cases.
    SDBRemote& relay = m_env.remote ? *m_env.remote : m_relay;
    theSDBRemote = &relay;
    // Connection 1 is not asked for when connection 0 failed.
    return relay.ExecuteSQL(0, CRemoteSql::kOpOpen, L"OpenSQLConn") &&
           relay.ExecuteSQL(1, CRemoteSql::kOpOpen, L"OpenSQLConn");
  }
  m_workstation = WorkstationText(m_env.computerName(), m_env.loginName());
  const DbSettings settings{m_dbServer, m_dbUser, m_dbPassword, m_trusted, m_postgres};
  const auto open = [&](SDBConnect& c, const std::wstring& database) {
    const ConnectParams p = MakeConnectParams(settings, m_workstation, database);
    return c.SetConnectParams(p.server, p.user, p.password, p.application, p.workstation, p.database,
                              p.driver);
  };
  if (!open(m_conn1, names.first)) return false;
  return open(m_conn2, names.second);
}

// Each step needs the one before: the settings and the server kind decide the database names, and
// the user's code is looked up only after the connections have opened. An empty result means
// success, otherwise the text is the failure to show. From here on the sound folder is one of its
// own for the structure's GUID.
std::optional<std::wstring> CTavrinApp::StructureLoaded() {
  TakeConnectionSettings();
  // Features of 12 contain bit 3 (12 & 8 = 8) and give true; features of 7 give false.
  m_serverKind = (m_root.m_serverState.ServerFeatures() & kFlagServerKind) != 0;
  if (!OpenDatabases()) return ResText(kStrDbFailed);
  m_userId = FindUserCode(&m_conn1, m_root.IdDB, m_root.m_userName);
  m_soundFolder = m_moduleFolder / "WAV" / GuidToRegistryText(m_root.GUID);
  std::error_code ec;
  std::filesystem::create_directories(m_soundFolder, ec);
  if (m_packetLog) {
    MakePrivateFolder(m_dataFolder / "LogTavrinRmt");
    m_remLog.Start();
  }
  return std::nullopt;
}

bool CTavrinApp::WaitWorkers(const std::atomic<std::uint32_t>& flag, const std::wstring& name, bool bounded) {
  return vexo::tavrin::WaitWorkers(flag, name, m_env.wait,
                                   bounded ? std::optional(kCloseWaitLimit) : std::nullopt);
}

// Connection "Main" and user "ivan" in transit mode give "Tavrin - Main.ivan (transit)".
std::wstring CTavrinApp::FrameTitle() const {
  return L"Tavrin - " + m_root.m_connectionName + L"." + m_root.m_userName + L" (" +
         (m_transit ? std::wstring(L"transit") : m_dbServer) + L")";
}

// The root is marked closing before it is stopped, and its XML is released only after Stop has
// returned. The server state is marked here last; that mark shuts the frame path to the relay.
void CTavrinApp::StopRoot() {
  Put(StopFromServer() ? L"Stop (from server)" : L"Stop");
  m_root.SetClosing(true);
  m_root.Stop();
  m_root.XMLRelease();
  m_root.m_serverState.SetClosing(true);
}

// The recent files are saved first because a failure is still to be written to the main log, which
// stops last.
void CTavrinApp::ExitInstance() {
  if (!m_recentFiles.Save(m_profile)) Put(L"Recent File List not saved");
  m_remLog.Stop();
  m_log.Stop();
}

void CTavrinApp::Log(const std::wstring& text, bool show) {
  m_log.Put(text);
  if (show) StopBox(text);
}

// The cast keeps the bits of a negative code: -1 is passed on as 0xFFFFFFFF.
void CTavrinApp::LogError(const std::wstring& text, std::int32_t code, bool show) {
  PutErr(text, static_cast<std::uint32_t>(code), show);
}

void CTavrinApp::PutErr(const std::wstring& text, std::uint32_t code, bool show) {
  m_log.PutErr(text, code, false);
  if (show) StopBox(FormatWinError(text, code));
}

void CTavrinApp::Put(const std::wstring& text) { m_log.Put(text); }

void CTavrinApp::InfoMsg(const std::wstring& text, bool red, int seconds) {
  if (m_env.infoMsg) m_env.infoMsg(text, red, seconds);
}

void CTavrinApp::StopBox(const std::wstring& text) {
  if (m_env.errorBox) m_env.errorBox(text);
}

// The root's local copies of the structure: Tavrin's own, never the console's files of the same
// connection and user.
std::wstring CTavrinApp::DataFolder() const { return (m_dataFolder / "Tavrin" / "").wstring(); }

StartShell::Answer CTavrinApp::Ask(const std::wstring& text) {
  // Without windows (the tests of the log-on) the server's structure is taken.
  return m_env.ask ? m_env.ask(text) : Answer::Yes;
}

// The 0 is no handle to a window: CloseInfo ignores its argument, and the text goes away by its
// own time.
std::uint64_t CTavrinApp::OpenInfo(const std::wstring& text, bool red, int seconds) {
  InfoMsg(text, red, seconds);
  return 0;
}

void CTavrinApp::SendEvent(std::uint32_t flags, std::uint32_t cls, std::uint32_t idLift, std::uint32_t status,
                           const std::wstring& text, const CFaultBits& faultBits) {
  m_root.Event(OperatorEvent(OleDate::Now(), flags, cls, idLift, status, text, faultBits));
}

void CTavrinApp::KillKeepAlive() {
  if (m_env.killLinkTimer) m_env.killLinkTimer();
}

void CTavrinApp::PutPacket(std::uint32_t address, std::uint32_t port, int direction,
                           std::span<const std::uint8_t> frame) {
  if (m_packetLog) m_remLog.PutPacket(direction, address, static_cast<std::uint16_t>(port), frame);
}

// The message carries a heap string in lParam and its ownership passes here, so the sender must
// make it with new and not touch it again. Other messages return before lParam is read as a
// pointer.
void CTavrinApp::RelayInfo::Post(std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
  if (message != kMsgRelayInfo) return;
  std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
  if (text) m_app.InfoMsg(*text, false, 5);
}

}  // namespace vexo::tavrin
