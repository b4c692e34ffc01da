#pragma once
// The console's working root: the top of the lift park's tree of working nodes and the holder of
// everything that belongs to one connection (the server's client objects, the texts that name the
// connection and the user, the network description, the users table, the last event records).
// One lives for the whole run; start-up and reload build a second, temporary one to read the
// local structure file, which never connects. It keeps the local copies of the structure and the
// operator's lift marks in files named after connection, user and profile.
//
// GUI thread, and the connect worker during start-up. Lookups report absence by null, 0 or -1 and
// never throw; reads of the files throw ErrorXML to the caller, the saves report themselves.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/link/disp/DispMsg.h"
#include "common/link/dsp/AsyncCall.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/v7/EndpointV7.h"
#include "console/model/BusRoad.h"
#include "console/model/ConsoleShell.h"
#include "console/model/Guid.h"
#include "console/model/LiftViews.h"
#include "console/model/Punct.h"
#include "console/model/RemoteRoad.h"
#include "console/model/RootB.h"
#include "console/model/RootMembers.h"
#include "console/model/RootMessages.h"
#include "console/model/RootRebuild.h"
#include "console/model/RootS.h"
#include "console/model/RootServerOps.h"
#include "console/model/ServerState.h"
#include "console/model/StartShell.h"
#include "console/model/UsersTable.h"
#include "platform/messages/MessageSink.h"
#include "platform/sync/Event.h"

class CLift;

// The console-wide services the root reports to and asks. Not owned; they outlive the root.
struct RootEnv {
  vexo::ConsoleShell* shell = nullptr;
  vexo::IMessageSink* gui = nullptr;  // thread messages to the GUI thread
  vexo::LiftViews* views = nullptr;
  vexo::RootServerOps* server = nullptr;  // SendMsg and GradOff of the network descriptions
  CAlarmList* alarms = nullptr;           // lets go of the pseudo-lifts a rebuild deletes
  vexo::StartShell* start = nullptr;      // start, reload, stop and save; none in the temporary root
};

class CRoot : public CRootB, public vexo::RootServerOps {
 public:
  // users may be null for a root that never loads users (the temporary one).
  CRoot(RootEnv env, std::unique_ptr<IUsersTable> users);
  ~CRoot() override;

  // The connect on one address of a connection (remote) or to the server on this computer: the
  // structure from the server or the local copy, the rebuild and the flow of events. True when
  // connected and loaded; failures are reported through the shell and give false. Connect worker.
  bool Start(bool noAsk, bool remote, int index, const std::wstring& user, const std::wstring& password,
             const std::wstring& connection, const std::wstring& profile);
  // The server's structure again in place of the loaded one, keeping the lifts' run-time state.
  void Reload();
  // Ends the connection; Start may follow.
  void Stop();
  // Sends the changed structure (and users) to the server; true when the server took it.
  bool SaveAll();

  // The base load, then the provider list from Providers, UseCloud and UseDomain.
  void XMLLoad(const vexo::XmlNode& node) override;
  // After every load: the lift index, every point's and the root's network description, the slot
  // colours and the duplicate-address check; false only when that check showed its box.
  bool Rebuild() { return RebuildRoot(*this, m_struct, {this, m_env.shell, m_env.server, m_env.alarms}); }
  // Carries this console's settings and groups from the local structure into the one just loaded.
  void MergeGroupsAfterLoad(const CRootB& local) { ::MergeGroupsAfterLoad(*this, local); }
  std::unique_ptr<CPunctB> CreatePunct() override { return std::make_unique<CPunct>(this); }
  // The text to the main log, and in a stop-icon box when asked.
  void Message(const std::wstring& text, bool show) override;
  // The same with the code's system text.
  void MessageF(const std::wstring& text, std::uint32_t code, bool show) override;

  // Position of the provider kind (1, 2 or 3) in the provider list; -1 when absent.
  int IndexOfProvider(int kind) const;
  // The provider list's length and its kind at a position (0 outside the list).
  int ProviderCount() const { return m_providerCount; }
  int ProviderKind(int index) const {
    return index >= 0 && index < m_providerCount ? m_providers[static_cast<std::size_t>(index)] : 0;
  }
  // The address-tree item of the first node of this tree identical to the argument; 0 when the
  // node is not in the tree.
  std::uint32_t GetNodeKey(const CNodeB* node) const;
  // The type (1 to 4) of the first point, street, house or lift holding the item; 0 for none.
  std::int32_t GetTypeByKey(std::uint32_t item) const;
  // The first lift in tree order whose unit key (Ident the low word, IDPro the high one) is key.
  CLift* FindLiftByUnitKey(std::uint64_t key) const;
  // Whether the current point has a lift at the lift's network address.
  bool HasLiftAt(const CLift* lift) const;
  // Makes the first point current, or the first one whose sound is on when events of the others
  // are hidden. At least one point exists.
  void SelectFirstPunct();
  // Makes the point current: the first open lift view renews its title, and a change of view
  // kind between two points goes to the GUI thread.
  void SetCurObject(CPunct* point);
  // Over all points: the number of lifts, and the calls and faults among them when asked.
  std::int32_t CountLiftStates(std::int32_t* calls, std::int32_t* faults) const;
  // One point's figures, as its own CountLiftStates gives them.
  struct PointCounts {
    bool found = false;  // the point is one of the root's
    std::int32_t lifts = 0, calls = 0, faults = 0, insured = 0;
  };
  // The same, and the figures of one of the points on the way: the status bar shows both, and a
  // second walk of a large park for the point cost the GUI thread as much as the first.
  std::int32_t CountLiftStates(std::int32_t* calls, std::int32_t* faults, const CPunct* point,
                               PointCounts* ofPoint) const;
  // The profile's kind and name as the captions show them; empty for no profile.
  std::wstring GetProfileText() const;
  // "connection server/user/profile: title", then " - point" and ": lift" when current.
  std::wstring GetCaption(std::wstring_view title) const;
  // The server form of the structure (or of one lift's request) under the root's user name.
  bool BuildFromStruct(CRootS& server, const CLiftB* lift, std::wstring_view reason,
                       const std::vector<std::wstring>& faultTexts) const;

  // Structure files. Names from connection (remote only), user and profile in the data folder.
  std::wstring GetObjectFileName() const;
  std::wstring GetStatusFileName() const;
  // Reads the file into the document the caller made and loads its first top-level "PULT" (none
  // leaves the tree empty). True; ErrorXML 41089 when the file does not load.
  bool LoadStructFile(const std::filesystem::path& path);
  // Writes the structure document to its file (owner-only) and clears the modified flags; a
  // failure is logged and shown, changes nothing and gives false.
  bool SaveStructFile();
  // Writes the structure document to the path; ErrorXML to the caller.
  void SaveXmlText(const std::filesystem::path& path);

  // The operator's lift marks (selected, calls only, postponed) to the status file; failures are
  // logged and shown.
  void SaveLiftStatus();
  // The marks back from the status file onto the lifts; failures reach only the log.
  void LoadLiftStatus();

  std::shared_ptr<IVEXODsp> m_pIVEXODsp;  // none on the remote link and before connecting
  std::shared_ptr<CReceive> m_sink;       // none until advised
  std::uint32_t m_adviseCookie = 0;
  CSendRemoteDisp m_sender{*this};
  CReceivRemoteDisp m_receiver{*this};
  CStruct m_struct;
  CPunct* m_curPunct = nullptr;  // not owning
  std::wstring m_voicePath;      // before the first ";" of the server's voice path
  std::wstring m_voicePath2;     // after it
  std::wstring m_team;           // through the cloud or the domain only
  std::wstring m_userName;
  std::wstring m_password;
  std::wstring m_systemKey;
  std::wstring m_profileName;  // may be empty
  std::wstring m_connectionName;
  std::wstring m_serverText;
  std::uint16_t m_toolPort = 0;
  std::uint16_t m_dataPort = 0;  // 0: no TCP data transfer
  bool m_remote = false;         // the UDP remote link rather than a server on this computer
  // The voice target of the last OnGGS on the remote link.
  std::uint32_t m_voicePoint = 0;
  GuidBytes m_voiceGuid{};
  GuidBytes m_nullGuid{};
  std::int32_t m_selectionCount = 0;
  CEventVector m_events;
  // The server's answers to the player dialog's request, the conversation headers by record id;
  // the dialog empties it, the voice list request adds what came, the list marks played ones.
  // GUI thread only.
  std::map<std::uint32_t, CDispMsg> m_mapAnswers;
  bool m_structLoaded = false;
  int m_providerCount = 0;
  std::array<int, 3> m_providers{};  // provider kinds in display order
  std::unique_ptr<IUsersTable> m_users;
  CEndpointV7 m_endpoint;

  // ==== The dispatch server: connection, asynchronous calls and the server operations ========
  // (RootServer.cpp, RootAsync.cpp, RootOperations.cpp). Each operation is written once over the
  // road m_remote selects (ServerRoad.h): BusRoad, a method of m_pIVEXODsp on this computer, or
  // RemoteRoad, a message or request on the remote link's sender. Over the local server a failed
  // call rebuilds the connection once and calls again; a second failure throws ErrorXML
  // "m_pIVEXODsp-><method>" with the result code (E_FAIL only ends the operations that may simply
  // refuse). On the remote link the requests catch their ErrorXML, log it and report false. The
  // operations run on their caller's thread (GUI thread, dialog workers, pool work items); the
  // server pointer is swapped under its own lock, so a reconnect on one thread never frees the
  // interface another thread is calling.

  // What the server connection needs of the console; set once before the first connect.
  struct ServerLink {
    // The callback sink's targets: the input event queue, the tool dialogs, the tool port and the
    // GUI thread (the sink's state is m_serverState).
    vexo::IInputEventQueue* queue = nullptr;
    vexo::IToolDialogs* tools = nullptr;
    vexo::IUnitForward* toolPort = nullptr;
    vexo::IMessageSink* gui = nullptr;
    // How the calling thread waits for an asynchronous call; none blocks without messages.
    std::shared_ptr<vexo::MessagePump> pump;
    // Creates the server's object; CoCreateVEXODsp (the server on the session bus) when empty.
    std::function<vexo::HRESULT(std::shared_ptr<IVEXODsp>&)> create;
    // Replaces the remote link's TCP transfer of a profile (kind 3, the profile number as id);
    // true when it was delivered. None: the remote sender's own transfer.
    std::function<bool(std::uint32_t id, const std::wstring& text)> sendData;
  };
  void SetServerLink(ServerLink link);

  // Rebuilds the connection to the server on this computer: a new server object, a new advised
  // sink, Connect2 with the root's user, password and profile, the rights and the mode word.
  // ErrorXML on every failure ("Неопознанный пользователь" for an unknown user; kCoCreateFailure
  // when no server object could be made). At start-up an administrator is also refused while
  // another one works; the answer (structure text, lift count, identifier) is returned.
  static constexpr const wchar_t* kCoCreateFailure = L"CoCreate(CLSID_VEXODsp)";
  IVEXODsp::Connection ConnectServer(bool startUp = false);
  // The console closes or reconnects: the sink drops what the server still sends.
  void SetClosing(bool closing);
  // Runs one request of type 23, 33, 38 or 47 on the thread pool while the calling thread keeps
  // dispatching; true when the reply holds a typed message.
  bool CallAsync(const CDispMsg& request, CDispMsg& reply);

  bool OnGGS(std::int32_t lift, std::uint32_t point);
  bool OffGGS(std::int32_t lift);
  bool SubscripDial(std::int32_t unit, std::uint32_t mode);
  bool GetStatusGroup(std::int32_t group, std::uint32_t& status);
  void OpenScanState(std::int32_t lift);
  bool NextState(std::int32_t lift, std::uint32_t& value1, std::wstring& text, std::uint32_t& value2);
  bool StateCar(std::int32_t lift, std::wstring& text, vexo::OleDate& date1, vexo::OleDate& date2);
  bool MngOutput(std::int32_t lift, std::uint8_t output, std::span<const std::uint8_t> bytes);
  bool GradOff(std::int32_t lift) override;
  bool TestGGS(std::int32_t lift);
  // Asks the server to suspend the lift's alarms; virtual so that tests of the status file see it.
  virtual bool Suspend(std::int32_t lift);
  bool RefreshLU(std::int32_t lift);
  // Clears the lift's faults at the server.
  bool CleanErr(std::int32_t lift);
  // The event log's selection; count 0 when it failed.
  bool StateOpenLog(std::uint32_t& count, const CDispMsg::OpenJour& selection);
  // The record at the position (1 to the count) into the record, from the cache when it is there.
  bool EventLog(std::uint32_t index, CJourRecord& record);
  bool CloseLog();
  bool ParamStatist(std::int32_t lift, vexo::OleDate& date, double& value);
  bool StateOpenStatist(std::uint32_t& count, std::int32_t lift, const vexo::OleDate& from,
                        const vexo::OleDate& to);
  bool GetStatDriv(std::uint32_t index, std::int32_t& lift, std::uint32_t& value, vexo::OleDate& date,
                   std::array<std::uint32_t, 4>& values);
  bool CloseStatDriv();
  bool StateOpenErr(std::uint32_t& count, std::int32_t lift, const vexo::OleDate& from,
                    const vexo::OleDate& to);
  static constexpr std::size_t kCheckPointBytes = vexo::ServerRoad::kCheckPointBytes;
  bool GetCheckPoint(std::uint32_t index, std::int32_t& lift, std::uint32_t& value1, std::uint32_t& value2,
                     vexo::OleDate& date, std::uint32_t& count,
                     std::array<std::uint8_t, kCheckPointBytes>& bytes);
  bool CloseCheckPoint();
  bool SendMsg(std::int32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) override;
  bool SubscripMsg(std::int32_t unit, bool on);
  bool ChangeUser(const std::wstring& user, const std::wstring& extra, const std::wstring& password,
                  std::uint32_t& value);
  // After the server accepted the change: the root goes on as the new user and, on the remote
  // link, under the new user's key at once, with a frame under it, since the server changes keys
  // only on the console's first frame under the new one and would otherwise speak into the void.
  void TakeUser(const std::wstring& user, const std::wstring& password);
  bool SaveProfile(const std::wstring& number, const std::wstring& profile);
  void StatLUNode();
  // The operator's event for the journal; nothing is sent in administrator mode.
  bool Event(const CJourRecord& record);

  vexo::ServerState m_serverState;

 protected:
  // The remote link's sender; the remote road uses only its CSendDisp side.
  virtual CSendDisp& RemoteSender();

 private:
  using ServerCall = std::function<vexo::HRESULT(IVEXODsp&)>;
  // The failure rule: the call, and after a failure other than an exempt E_FAIL a reconnect and a
  // second call; kNotConnected without a server. Throws as the block's comment says.
  vexo::HRESULT CallServer(const wchar_t* method, bool retryEFail, const ServerCall& call);
  std::shared_ptr<IVEXODsp> Server();
  // The work of one asynchronous request, on a pool thread.
  void AsyncProc(const CDispMsg& request, CDispMsg& reply);
  // The road of the connection.
  vexo::ServerRoad& Road();
  // The two selections of a lift's records over a period; the count of records opened.
  bool OpenSelection(std::uint32_t& count,
                     bool (vexo::ServerRoad::*open)(const CDispMsg::OpenSel&, std::uint32_t&),
                     const CDispMsg::OpenSel& selection);
  // The roads reach the root's server calls, its sender and its voice target.
  friend class vexo::BusRoad;
  friend class vexo::RemoteRoad;

  std::mutex m_serverLock;  // guards m_pIVEXODsp and m_sink while a connect swaps them
  ServerLink m_link;
  std::unique_ptr<vexo::AsyncCall> m_asyncCall;  // reset first in the destructor
  vexo::BusRoad m_busRoad{*this};
  vexo::RemoteRoad m_remoteRoad{*this};
  // ==== end of the dispatch server block ======================================================

 private:
  vexo::ConsoleShell& Shell() const { return *m_env.shell; }

  // ==== Start, reload and stop (RootStart.cpp) ================================================
  vexo::StartShell& StartSh() const;
  // What a temporary root (the local copy, a text on trial) needs: the shell, nothing to connect.
  RootEnv TemporaryEnv() const;
  // No current point, no descriptions, no document, no nodes.
  void ClearTree();
  // The local structure file into the temporary root; false when there is none or it does not
  // load (logged).
  bool LoadLocalCopy(CRoot& local) const;
  // Compares the local copy with the server's count and identifier and asks the operator when
  // they differ; true when the server's structure is to be loaded. ErrorXML on Cancel.
  bool TakeServerStructure(bool noAsk, const CRoot& local, std::uint32_t lifts, std::uint32_t id,
                           bool& countChanged);
  void LoadLocalStructure();
  // The server's structure just loaded: the console's own settings merged in, the identifier
  // taken and the local copy written.
  void KeepServerStructure(const CRoot& local, bool localLoaded, std::uint32_t id);
  void LogStructureText(const std::wstring& text);
  void StartRemote(bool noAsk, int index, const CRoot& local, bool localLoaded, bool& countChanged);
  void StartLocal(bool noAsk, const CRoot& local, bool localLoaded, bool& countChanged);
  void ChooseCurrentPoint();
  // The flow of events from the server; ErrorXML when the local server refuses.
  void StartEventRefresh();
  void StopLinks();

  RootEnv m_env;
};
