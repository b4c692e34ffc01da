// The root's connect, reload and stop: the structure from the server or from the local copy, the
// run-time state carried across a reload, and the links ended.
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "common/link/crypto/Digest.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/FaultBits.h"
#include "console/model/Background.h"
#include "console/model/EventTexts.h"
#include "console/model/Lift.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/model/Root.h"
#include "console/model/StructFiles.h"
#include "platform/net/SockAddr.h"
#include "platform/text/Format.h"
#include "platform/time/OleDate.h"

namespace {

constexpr std::uint32_t kStrNoConnection = 34122;
constexpr std::uint32_t kStrUnknownUser = 34123;
constexpr std::uint32_t kStrUnknownUserOrProfile = 34124;
constexpr std::uint32_t kStrOrNoCloud = 34125;
constexpr std::uint32_t kStrOrNoServer = 34126;
constexpr std::uint32_t kStrCountChanged = 34127;
constexpr std::uint32_t kStrRefused = 34128;
constexpr std::uint32_t kStrParamsChanged = 34129;
constexpr std::uint32_t kStrCountWarning = 34130;
constexpr std::uint32_t kStrReloadFailed = 34131;
constexpr std::uint32_t kStrLocal = 34192;
constexpr std::uint32_t kStrNoLocalServer = 34193;
constexpr std::uint32_t kStrNewPoint = 42004;

// With UseCloud these two ports replace the ones from the connection's own parameters.
constexpr std::uint16_t kCloudDataPort = 4996;
constexpr std::uint16_t kCloudToolPort = 4997;
constexpr std::uint8_t kTextStructure = 1;
constexpr int kParamTries = 3;
// The unasked load of a changed park stays on the screen long enough to be seen.
constexpr int kCountWarningSeconds = 600;

// Flags of the remote parameter answer.
constexpr std::uint32_t kFlagAdministrator = 1;
constexpr std::uint32_t kFlagTimeShift = 2;
constexpr std::uint32_t kFlagMode4 = 4;

// The event the console sends when it has connected.
constexpr std::uint32_t kEventConnected = 1;

// The silent end: an abort, the next address to try, a key that cannot be made.
[[noreturn]] void EndSilently() { throw ErrorXML(L"", 0); }

// The unreachable-server message when the reconnect dialog, not a box, takes it.
struct ReconnectMessage {
  // A type of its own, not derived from ErrorXML, so that Start catches it separately and hands
  // the text to the reconnect dialog instead of reporting an error.
  std::wstring text;
};

// An empty profile name means none was given, so the text then speaks of the user alone.
std::wstring ProfileRefusal(const std::wstring& profile) {
  return StrFromRes(profile.empty() ? kStrUnknownUser : kStrUnknownUserOrProfile);
}

// The run-time state of the lift before a reload, onto the same lift after it.
void CarryOver(CLift& to, const CLift& from) {
  // Only the state named in this function survives a reload. A run-time field added to CLift has
  // to be added here as well, or it starts afresh each time.
  to.m_alarmColumn = from.m_alarmColumn;
  to.m_columnWords = from.m_columnWords;
  to.m_alarmKind = from.m_alarmKind;
  to.m_subState = from.m_subState;
  // Bytes 0 to 3 and byte 8 are carried over; bytes 4 to 7 keep the new lift's values.
  for (std::size_t i = 0; i < 4; ++i) to.m_stateBytes[i] = from.m_stateBytes[i];
  to.m_stateBytes[8] = from.m_stateBytes[8];
  to.m_paintBytes = from.m_paintBytes;
  to.m_version = from.m_version;
  to.m_versionByte = from.m_versionByte;
  to.OnlyCall = from.OnlyCall;
  to.IsSelected = from.IsSelected;
  to.Type = from.Type;
  to.Model = from.Model;
  to.SecondCode = from.SecondCode;
  to.Bit1_5 = from.Bit1_5;
  to.Bit2_5 = from.Bit2_5;
  to.Bit2_2 = from.Bit2_2;
  const CFaultBits& f = from.Reported().m_faults;
  // A count beyond the limit would take the copy loop past the flags, so such a block is left out
  // whole. The fields above have been carried over by then.
  if (f.m_count > CFaultBits::kMaxFlags) return;
  // Between two lifts that never reported the copy would change nothing: no block is made for it.
  if (!from.HasReported() && !to.HasReported()) return;
  CFaultBits& t = to.ReportedForWrite().m_faults;
  for (std::uint32_t i = 0; i < f.m_count; ++i) t.m_flags[i] = f.m_flags[i];
  // The larger count wins: with 3 old flags and 5 new ones, flags 0 to 2 are replaced, 3 and 4
  // stay, and the count remains 5.
  t.m_count = std::max(t.m_count, f.m_count);
  t.m_extraCount = f.m_extraCount;
  for (std::uint32_t i = 0; i < CFaultBits::kMaxExtra; ++i) t.m_extra[i] = f.m_extra[i];
}

}  // namespace

// Dereferences without a test, so callers check m_env.start first, as Start and Reload do on
// entry.
vexo::StartShell& CRoot::StartSh() const { return *m_env.start; }

// For roots that live only during a start or reload: they share the shell, the gui and the views,
// and the last three members stay null.
RootEnv CRoot::TemporaryEnv() const {
  return RootEnv{m_env.shell, m_env.gui, m_env.views, nullptr, nullptr, nullptr};
}

void CRoot::ClearTree() {
  // Points into the tree that is about to go.
  m_curPunct = nullptr;
  // The descriptions point at the lifts: they go first.
  m_struct.Clear();
  XMLRelease();
  Clear();
}

// False means there is nothing to compare with: no file, a file that LoadStructFile turns down, or
// a damaged one. After an ErrorXML the partly filled root is emptied, so nothing of it can be
// merged later.
bool CRoot::LoadLocalCopy(CRoot& local) const {
  const std::wstring name = GetObjectFileName();
  // With the error code, a failing file test counts as a missing file instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FilePath(name), ec)) return false;
  try {
    local.XMLCreateDoc();
    return local.LoadStructFile(FilePath(name));
  } catch (const ErrorXML& e) {
    // The server holds the master copy: a damaged local one only costs the comparison.
    Shell().PutErr(L"CRoot::Start - local structure not loaded: " + e.Text(), e.Code(), false);
  }
  local.XMLRelease();
  local.Clear();
  return false;
}

// Decides between the server's structure (true) and the local copy (false). The lift count is
// compared before the id: 40 local lifts against 42 raise the count question and set countChanged,
// whatever the answer. With equal counts, a CRC of 7 against id 9 raises the parameter question.
// When both match, the local copy is used without asking.
bool CRoot::TakeServerStructure(bool noAsk, const CRoot& local, std::uint32_t lifts, std::uint32_t id,
                                bool& countChanged) {
  std::uint32_t question = 0;
  if (static_cast<std::uint32_t>(local.CountLiftStates(nullptr, nullptr)) != lifts) {
    question = kStrCountChanged;
    countChanged = true;
  } else if (id != local.CRC) {
    question = kStrParamsChanged;
  } else {
    return false;
  }
  vexo::StartShell& start = StartSh();
  // The server's version is taken without a question when the caller forbids asking or the
  // connection is set to reload.
  if (noAsk || (start.StartedWithConnection() && start.Connections().ReLoad)) return true;
  switch (start.Ask(StrFromRes(question))) {
    case vexo::StartShell::Answer::Yes:
      return true;
    case vexo::StartShell::Answer::No:
      return false;
    case vexo::StartShell::Answer::Cancel:
      break;
  }
  // Cancel ends the whole start, while No goes on with the local copy.
  throw ErrorXML(StrFromRes(kStrRefused), 0);
}

// Reads the file a second time, now into this root; the temporary root served only for the
// comparison.
void CRoot::LoadLocalStructure() {
  XMLCreateDoc();
  LoadStructFile(FilePath(GetObjectFileName()));
  m_structLoaded = true;
}

// The merge has to come before the save: SaveStructFile replaces the file the local settings were
// read from. CRC takes the server's id first, since the next start compares the stored value with
// the server's.
void CRoot::KeepServerStructure(const CRoot& local, bool localLoaded, std::uint32_t id) {
  if (localLoaded && (TypProfil == 0 || TypProfil == 1)) MergeGroupsAfterLoad(local);
  CRC = id;
  XMLSave();
  SaveStructFile();
}

void CRoot::LogStructureText(const std::wstring& text) {
  // The text holds SIP and users' passwords: only its size and checksum go into the log.
  Shell().Put(vexo::Format(L"CRoot::Start - struct %d chars, CRC32 %08X", static_cast<int>(text.size()),
                           Crc32OfText(text)));
}

// Finds the connection's parameters, sets up and starts the links, asks the server for rights,
// lift count and structure id, and only then settles which structure to load. Every failure leaves
// by an exception, and Start stops the links in its handlers.
void CRoot::StartRemote(bool noAsk, int index, const CRoot& local, bool localLoaded, bool& countChanged) {
  vexo::StartShell& start = StartSh();
  const CListDisp& list = start.Connections();
  CPult* pult = nullptr;
  for (const auto& p : list.Pults)
    if (p->Name == m_connectionName) {
      pult = p.get();
      break;
    }
  auto* par = pult ? dynamic_cast<CParPultC*>(pult->Param.get()) : nullptr;
  // Null here covers both an unknown connection name and parameters of another class.
  if (!par) throw ErrorXML(StrFromRes(kStrNoConnection) + m_connectionName, 0);
  UseCloud = par->UseCloud;
  UseDomain = par->UseDomain;
  m_serverState.SetCloud(par->UseCloud);
  m_team = UseCloud || UseDomain ? par->Team : std::wstring();
  // A data port of 0 means there is no separate text transfer; the structure then comes through
  // GetConfiguration.
  m_dataPort = UseCloud ? kCloudDataPort : par->PortData;
  m_toolPort = UseCloud ? kCloudToolPort : par->PortLUZovrin;
  RandomIdent(m_endpoint);
  const IPv4Bytes address = par->ResolveServer(index);
  const auto peer = vexo::SockAddrV4::FromOctets(address[0], address[1], address[2], address[3]);
  m_sender.SetPeer(peer.NetworkOrder(), UseCloud ? CParPultC::kCloudPort : par->PortServ);
  m_serverText = UseCloud ? Shell().CloudHost() : par->AddrServ[static_cast<std::size_t>(index)];
  m_sender.RunPacketLog(true);
  m_receiver.Start();
  m_systemKey = par->SystemKey;
  if (!m_sender.SetKey(m_team, m_userName, m_systemKey + m_password, m_profileName)) EndSilently();
  if (const auto guid = vexo::CreateGuid()) m_sender.SetSenderIdent(*guid);
  m_sender.Start();

  CDispMsg::Param answer;
  // The loop ends by an answer or by an exception. Failures 1 and 2 ask again, the third goes on.
  // With TotalAddr 3, indexes 0 and 1 then end silently so that the next address gets its turn,
  // and index 2 builds the message for the user.
  for (int attempt = 1;; ++attempt) {
    try {
      answer = m_sender.GetParamConfig();
      break;
    } catch (const ErrorXML&) {
      if (start.Aborted()) EndSilently();
      if (attempt < kParamTries) continue;
      // The connection dialog tries the next address.
      if (index < par->TotalAddr - 1) EndSilently();
      std::wstring text = ProfileRefusal(m_profileName);
      if (UseCloud) {
        text += StrFromRes(kStrOrNoCloud);
      } else {
        text += StrFromRes(kStrOrNoServer);
        // Names the addresses up to the current one: index 2 lists three, joined by commas. The
        // second bound stops the loop when the list is shorter.
        for (int i = 0; i <= index && i < static_cast<int>(par->AddrServ.size()); ++i)
          text += (i ? L", " : L"") + par->AddrServ[static_cast<std::size_t>(i)];
      }
      if (start.StartedWithConnection() && list.Reconnect > 0) throw ReconnectMessage{text};
      throw ErrorXML(text, 0);
    }
  }

  if (start.Aborted()) EndSilently();
  if (answer.flags & kFlagAdministrator) {
    m_serverState.SetModeWord(vexo::kModeAdministrator);
    // This changes only the local parameter. With it false, both the question below and the merge
    // of local settings are passed over.
    localLoaded = false;  // the administrator works on the server's structure only
  } else if (answer.flags & kFlagMode4) {
    m_serverState.SetModeWord(4);
  }
  m_serverState.OverwriteRights(answer.rights);
  m_serverState.SetServerFeatures(answer.flags);
  // The flag can turn the time shift on for a server outside the cloud, but it does not turn it
  // off when UseCloud has already set it.
  if (!m_serverState.Cloud()) m_serverState.SetCloud((answer.flags & kFlagTimeShift) != 0);
  // The difference is this computer's bias less the server's: -180 against -120 gives -60.
  if (m_serverState.Cloud()) m_serverState.SetTimeDifference(vexo::CurrentTimeZoneBias() - answer.serverBias);
  // Called in both cases, since the setting belongs to the message class as a whole and a shift
  // from an earlier connection must not stay on.
  CDispMsg::SetTimeShift(m_serverState.Cloud(), m_serverState.TimeDifference());
  const bool administrator = m_serverState.Administrator();

  if (localLoaded && !TakeServerStructure(noAsk, local, answer.lifts, answer.structId, countChanged)) {
    LoadLocalStructure();
    return;
  }

  std::wstring text;
  if (m_dataPort != 0) text = m_sender.GetText(kTextStructure, nullptr);  // the worker has no messages
  // An empty text from the data port is not an error; the same structure is asked for over the
  // ordinary link.
  if (text.empty()) text = m_sender.GetConfiguration();
  if (start.Aborted()) EndSilently();
  LogStructureText(text);
  if (start.Aborted()) EndSilently();
  XMLCreateDoc();
  XMLLoadText(text);
  // An aborted start stops here, before the id is taken or the local file is overwritten.
  if (start.Aborted()) EndSilently();

  // An administrator's start writes no local file. The users come out of the structure's own
  // document, and clearing their modified mark keeps SaveAll from taking the load for an edit.
  if (administrator) {
    CRC = answer.structId;
    if (m_users) {
      m_users->LoadFromStructure(*this);
      m_users->ClearModified();
    }
  } else {
    KeepServerStructure(local, localLoaded, answer.structId);
  }
  m_structLoaded = true;
}

void CRoot::StartLocal(bool noAsk, const CRoot& local, bool localLoaded, bool& countChanged) {
  IVEXODsp::Connection c;
  try {
    // The argument marks a start, which makes ConnectServer refuse when another administrator is
    // connected.
    c = ConnectServer(true);
  } catch (const ErrorXML& e) {
    // The failure to create the server object is told apart by its text alone. After the box the
    // exception still goes on to Start.
    if (e.Text() == kCoCreateFailure) Shell().StopBox(StrFromRes(kStrNoLocalServer));
    throw;
  }
  auto server = Server();
  std::wstring path;
  const vexo::HRESULT hr = server->GetPathGGS(path);
  if (hr < 0) throw ErrorXML(L"m_pIVEXODsp->GetPathGGS", static_cast<std::uint32_t>(hr));
  // A path of "one;two" is split into "one" and "two". Without a semicolon the first path takes
  // the whole text and the second becomes empty.
  const auto split = path.find(L';');
  m_voicePath = path.substr(0, split);
  m_voicePath2 = split == std::wstring::npos ? std::wstring() : path.substr(split + 1);

  const bool administrator = m_serverState.Administrator();
  XMLCreateDoc();
  if (localLoaded && !administrator &&
      !TakeServerStructure(noAsk, local, c.liftCount, c.structureId, countChanged)) {
    LoadLocalStructure();
    return;
  }
  XMLLoadText(c.structure);
  if (administrator) {
    CRC = c.structureId;
    // On this link the users are fetched by a call of their own, whereas the remote structure
    // carries them inside.
    std::wstring users;
    const vexo::HRESULT got = server->GetUsers(users);
    if (got < 0) throw ErrorXML(L"m_pIVEXODsp->GetUsers", static_cast<std::uint32_t>(got));
    if (m_users) {
      m_users->LoadXMLText(users);
      m_users->ClearModified();
    }
  } else {
    KeepServerStructure(local, localLoaded, c.structureId);
  }
  m_structLoaded = true;
}

// Makes sure there is a current point even when the structure is empty. The new point gets an XML
// element only if the root has one to hang it under.
void CRoot::ChooseCurrentPoint() {
  if (m_children.empty()) {
    auto point = CreatePunct();
    point->Name = StrFromRes(kStrNewPoint);
    auto* made = static_cast<CPunct*>(AddChild(point.release()));
    if (!m_element.IsNull()) made->XMLCreate();
    m_curPunct = made;
  } else {
    SelectFirstPunct();
  }
}

void CRoot::StartEventRefresh() {
  if (m_remote) {
    m_sender.StartRefresh();
    return;
  }
  auto server = Server();
  const vexo::HRESULT hr = server ? server->Refresh() : vexo::E_FAIL;
  if (hr < 0) throw ErrorXML(L"m_pIVEXODsp->Refresh", static_cast<std::uint32_t>(hr));
}

// Also reached when a start fails before the links were started, for example on an unknown
// connection name, so stopping must work on idle links too.
void CRoot::StopLinks() {
  if (!m_remote) return;
  m_sender.Stop();
  m_receiver.Stop();
  m_sender.RunPacketLog(false);
}

bool CRoot::Start(bool noAsk, bool remote, int index, const std::wstring& user, const std::wstring& password,
                  const std::wstring& connection, const std::wstring& profile) {
  if (!m_env.start) return false;
  vexo::StartShell& start = StartSh();
  CRoot local(TemporaryEnv(), nullptr);
  // Set before anything can throw, because StopLinks reads it in the handlers below.
  m_remote = remote;
  m_userName = user;
  m_password = password;
  m_connectionName = remote ? connection : StrFromRes(kStrLocal);
  m_serverText.clear();
  m_profileName = profile;
  ClearTree();
  m_structLoaded = false;

  bool result = false;
  try {
    const bool localLoaded = LoadLocalCopy(local);
    bool countChanged = false;
    if (remote)
      StartRemote(noAsk, index, local, localLoaded, countChanged);
    else
      StartLocal(noAsk, local, localLoaded, countChanged);
    // A returned text is a refusal and ends the start like any other error; an empty optional lets
    // it go on.
    if (auto refused = start.StructureLoaded()) throw ErrorXML(*refused, 0);

    // Sorting comes before the choice, which may take the first point in the new order. Rebuild
    // follows both, so that a point just added is included in the index and descriptions.
    SortRecursive();
    ChooseCurrentPoint();
    if (start.Aborted()) EndSilently();
    Rebuild();
    LoadBackgrounds(*this, start.Pictures());
    EventTextTable texts;
    FillEventTexts(texts);
    start.SendEvent(3, 0, 0, 1, texts[kEventConnected] + L" - " + m_userName, CFaultBits{});
    if (!m_serverState.Administrator()) {
      StartEventRefresh();
      // With noAsk the changed park was loaded without a question, so the user is told afterwards.
      if (noAsk && countChanged) Shell().InfoMsg(StrFromRes(kStrCountWarning), false, kCountWarningSeconds);
    }
    result = true;
  } catch (const ErrorXML& e) {
    StopLinks();
    if (!e.Text().empty()) Shell().PutErr(e.Text(), e.Code(), true);
  } catch (const ReconnectMessage& m) {
    // The links are stopped before the dialog runs.
    StopLinks();
    Shell().Put(m.text);
    start.RunReconnect(m.text);
  }
  local.XMLRelease();
  return result;
}

// Takes a fresh structure over the existing connection. The text is fetched and tried on a probe
// root first; then the frame lets go of the lifts, copies of them are kept, the tree is replaced,
// and the run-time state is put back by IdDB.
void CRoot::Reload() {
  if (!m_env.start) return;
  vexo::StartShell& start = StartSh();
  CRoot local(TemporaryEnv(), nullptr);
  bool workStarted = false;
  try {
    const bool localLoaded = LoadLocalCopy(local);
    std::wstring text;
    std::uint32_t id = 0;
    if (m_remote) {
      CDispMsg::ReconnectParam answer;
      try {
        answer = m_sender.GetParamReconnect();
      } catch (const ErrorXML&) {
        throw ErrorXML(StrFromRes(kStrReloadFailed), 0);
      }
      m_serverState.SetRights(answer.rights);
      id = answer.structId;
      // Unlike the first load, this one passes the message pump for the time of the transfer.
      if (m_dataPort != 0) text = m_sender.GetText(kTextStructure, m_link.pump);
      if (text.empty()) text = m_sender.GetConfiguration();
    } else {
      auto server = Server();
      IVEXODsp::Connection c;
      const vexo::HRESULT hr = server ? server->ReConnect(c) : vexo::E_FAIL;
      if (hr < 0) throw ErrorXML(L"m_pIVEXODsp->ReConnect()", static_cast<std::uint32_t>(hr));
      m_serverState.SetRights(c.rights);
      m_serverState.SetModeWord(c.modeWord);
      id = c.structureId;
      text = std::move(c.structure);
    }
    {
      // A text that does not load leaves the working tree as it is.
      CRoot probe(TemporaryEnv(), nullptr);
      probe.XMLCreateDoc();
      probe.XMLLoadText(text);
      probe.XMLRelease();
    }

    // From here the old lifts are on their way out, so the current point, the frame and the
    // journal are dealt with before ClearTree destroys them.
    m_curPunct = nullptr;
    start.Disconnect();
    start.ClearJournal();
    std::vector<std::unique_ptr<CLift>> copies;
    copies.reserve(LiftIndex.size());
    for (CNodeB* node : LiftIndex) {
      auto* lift = static_cast<CLift*>(node);
      Shell().DropAlarm(*lift);
      auto copy = std::make_unique<CLift>(*lift);
      // The copied parent pointer leads to a house that ClearTree destroys, while the copy lives
      // on.
      copy->m_parent = nullptr;
      copies.push_back(std::move(copy));
    }
    ClearTree();
    XMLCreateDoc();
    XMLLoadText(text);
    // Merged before SaveStructFile overwrites the local file, as in KeepServerStructure.
    if (localLoaded && (TypProfil == 0 || TypProfil == 1)) MergeGroupsAfterLoad(local);
    CRC = id;
    XMLSave();
    SaveStructFile();
    SortRecursive();
    ChooseCurrentPoint();
    Rebuild();
    LoadBackgrounds(*this, start.Pictures());
    // Needs the index that Rebuild has just filled. A lift gone from the server's structure is not
    // found and its copy is dropped; a new lift has no copy and starts without earlier state.
    for (const auto& copy : copies)
      if (auto* lift = dynamic_cast<CLift*>(LiftIndex.Find(copy->IdDB))) CarryOver(*lift, *copy);
    copies.clear();
    start.StartWork();
    // Set before the refresh, so that a failing refresh does not make the line after the handler
    // start the work twice.
    workStarted = true;
    StartEventRefresh();
  } catch (const ErrorXML& e) {
    m_serverState.SetClosing(false);
    if (!e.Text().empty()) Shell().PutErr(e.Text(), e.Code(), true);
  }
  // The main frame was told to let go of the lifts: it takes up its work whatever came of it.
  if (!workStarted) start.StartWork();
  local.XMLRelease();
}

void CRoot::Stop() {
  if (m_env.start) m_env.start->StopVoice();
  if (m_remote) {
    if (m_env.start) m_env.start->KillKeepAlive();
    m_sender.Stop();  // waits for a running refresh first
    m_receiver.Stop();
    m_sender.RunPacketLog(false);
    return;
  }
  // The object is swapped out under the lock and told to unsubscribe outside it, so a thread
  // calling Server() meanwhile gets null without waiting for that call.
  std::shared_ptr<IVEXODsp> server;
  {
    std::lock_guard lock(m_serverLock);
    server.swap(m_pIVEXODsp);
    m_sink.reset();
  }
  if (server && m_adviseCookie != 0) server->Unadvise(m_adviseCookie);  // a failure changes nothing
  // Zero stands for no subscription, so a second Stop does not unsubscribe again.
  m_adviseCookie = 0;
}
