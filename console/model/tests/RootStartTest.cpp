// The root's start-up, reload and stop: against peer_DispPeer --serve on 127.0.0.1 (the remote
// link), peer_DispServer on a private session bus (the server on this computer) and a scripted
// server object for the reloads; a temporary data folder holds the local copy.
#include <atomic>
#include <fstream>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/lu/FaultBits.h"
#include "common/link/testsupport/DispLinkSupport.h"
#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "console/model/Lift.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/model/Root.h"
#include "console/model/StructFiles.h"
#include "console/model/tests/DispServerPeer.h"
#include "console/model/tests/ServerFixture.h"
#include "platform/files/AtomicFile.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "platform/time/OleDate.h"

namespace {

using namespace std::chrono_literals;
using Answer = vexo::StartShell::Answer;

// The shell's side of start-up: answers the questions it is given, records the rest. Any thread.
class FakeStartShell : public vexo::StartShell {
 public:
  // The list is held by reference and must outlive this object; the fixture declares it earlier
  // for that reason.
  explicit FakeStartShell(const CListDisp& list) : m_list(list) {}

  bool Aborted() const override { return aborted; }
  // Gives the same answer to each question and keeps the text. The lock is needed because a start
  // may run on a thread of its own, as in SilentStart. The tests read the vectors directly, once
  // that start has returned.
  Answer Ask(const std::wstring& text) override {
    std::lock_guard lock(m_mutex);
    asked.push_back(text);
    return answer;
  }
  void RunReconnect(const std::wstring& text) override {
    std::lock_guard lock(m_mutex);
    reconnects.push_back(text);
  }
  // No information window is opened here, so each caller gets handle 0.
  std::uint64_t OpenInfo(const std::wstring&, bool, int) override { return 0; }
  void CloseInfo(std::uint64_t) override {}
  void SendEvent(std::uint32_t flags, std::uint32_t cls, std::uint32_t idLift, std::uint32_t status,
                 const std::wstring& text, const CFaultBits&) override {
    std::lock_guard lock(m_mutex);
    // The four numbers come first, each followed by a space, then the text. A connected event thus
    // begins with "3 0 0 1 ", which tests compare as a prefix.
    events.push_back(vexo::Format(L"%u %u %u %u ", flags, cls, idLift, status) + text);
  }
  void Disconnect() override { ++disconnects; }
  void StartWork() override { ++startWorks; }
  void ClearJournal() override { ++journalClears; }
  void StopVoice() override { ++voiceStops; }
  void KillKeepAlive() override { ++keepAliveKills; }
  const CListDisp& Connections() const override { return m_list; }
  bool StartedWithConnection() const override { return startedWithConnection; }

  // Atomic because the test's thread sets it while the start may read it from another.
  std::atomic<bool> aborted{false};
  Answer answer = Answer::Yes;
  bool startedWithConnection = false;
  std::vector<std::wstring> asked, reconnects, events;
  int disconnects = 0, startWorks = 0, journalClears = 0, voiceStops = 0, keepAliveKills = 0;

 private:
  std::mutex m_mutex;
  const CListDisp& m_list;
};

// The users table in administrator mode: records that it was read and left unmodified.
class FakeUsers : public IUsersTable {
 public:
  void Clear() override { ++clears; }
  void XMLLoad(const vexo::XmlNode&) override { ++loads; }
  bool IsModified() const override { return modified; }
  void ClearModified() override { modified = false; }
  vexo::XmlDocument& Document() override { return document; }
  // The real table's load: a text that parses replaces the content.
  void LoadXMLText(std::wstring_view text) override {
    // The text is parsed into a document of its own first. One that does not parse throws before
    // Clear, so the old content stays.
    vexo::XmlDocument parsed = vexo::XmlDocument::Create();
    if (!parsed.LoadText(text)) throw ErrorXML(L"loadXML", 1);
    Clear();
    document = parsed;
    XMLLoad(document.DocumentElement());
  }
  void RemovePunctFromProfiles(std::int32_t) override {}
  void RemoveLiftFromPunct(std::int32_t, const GuidBytes&) override {}
  vexo::XmlDocument document;
  int clears = 0, loads = 0;
  // Starts as true, so a test can tell that the start really cleared the mark after loading the
  // table.
  bool modified = true;
};

// A park of one point with the lifts of these IdDB in one house. A marker attribute stands for
// the passwords a real structure carries.
std::wstring Park(const std::wstring& point, const std::vector<int>& ids, std::uint32_t crc = 0) {
  // The name of the point is what tests compare to tell which structure was loaded. The CRC
  // attribute is what a local copy is compared by.
  std::wstring x = vexo::Format(
      L"<PULT CRC=\"%u\" Secret=\"пароль-в-структуре\"><DISP Name=\"%s\" IdDB=\"100\">"
      L"<STREET Name=\"улица\" IdDB=\"200\"><HOME Name=\"дом\">",
      crc, point);
  // One number makes the whole lift: its name, IdDB, address and the first eight hex digits of the
  // GUID. Lift 2 is the same lift in two parks that both list 2, which the reload tests rely on.
  for (int id : ids)
    x += vexo::Format(
        L"<LIFT Name=\"подъезд %d\" IdDB=\"%d\" GUID=\"%08X000000000000000000000000\" SubNet=\"1\" "
        L"UM=\"1\" Slot=\"1\" Addr=\"%d\"/>",
        id, id, id, id);
  return x + L"</HOME></STREET></DISP></PULT>";
}

// Two upper-case digits for each byte, so a 16-byte key becomes 32 characters for the peer's
// command line.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string s;
  for (auto b : bytes) s += vexo::ToUtf8(vexo::Format(L"%02X", static_cast<unsigned>(b)));
  return s;
}

// StartRemote and KeyFor both work from these constants. The console and the peer derive the same
// link key only while they agree.
constexpr wchar_t kConnection[] = L"Парк";
constexpr wchar_t kTeam[] = L"Команда";
constexpr wchar_t kUser[] = L"Оператор";
constexpr wchar_t kPassword[] = L"пароль";

class StartFixture : public vexo::testing::ServerRootFixture {
 protected:
  StartFixture() {
    // The local copies are written under this folder, so each test has its own set and leaves none
    // behind.
    m_shell.folder = vexo::FromUtf8(m_dir.Path().string()) + L"/";
    m_list.Open();
  }
  void TearDown() override {
    // Stop comes before the root is destroyed, so the link is shut down first. Tests that loop
    // over rows have already let their root go, hence the check.
    if (m_root) m_root->Stop();
    m_root.reset();
    CDispMsg::SetTimeShift(false, 0);  // process-wide: no other test may see it
  }

  // The working root with the start shell; pump the remote link's, users the table's.
  CRoot& MakeStartRoot(std::shared_ptr<vexo::MessagePump> pump = nullptr,
                       std::unique_ptr<IUsersTable> users = nullptr,
                       std::function<vexo::HRESULT(std::shared_ptr<IVEXODsp>&)> create = nullptr) {
    // The users table is handed over to the root. A test that wants to look at it later has to
    // take a reference before the call.
    m_root = std::make_unique<CRoot>(RootEnv{&m_shell, &m_gui, nullptr, nullptr, nullptr, &m_start},
                                     std::move(users));
    CRoot::ServerLink link;
    link.queue = &m_targets;
    link.tools = &m_targets;
    link.toolPort = &m_targets;
    link.gui = &m_gui;
    // Left empty, the root reaches the server by its own means, as the LocalStart tests need; the
    // reload tests give a function that returns their scripted object.
    link.create = std::move(create);
    m_root->SetServerLink(std::move(link));
    vexo::RemoteLinkEnv env;
    env.shell = &m_shell;
    env.gui = &m_gui;
    // Null except in SilentStart, which passes a driven pump to end the waits by hand.
    env.pump = std::move(pump);
    // The link's threads stamp their sends from this clock, not the system's.
    env.now = [] { return vexo::OleDate(45000.5); };
    m_root->m_sender.SetEnv(env);
    // The peers run on this machine, so the receiver's own address has to be the loopback one too.
    m_root->m_receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
    return *m_root;
  }

  // The connection to the peer: the addresses are names the test resolves to 127.0.0.1.
  CParPultC& AddConnection(std::uint16_t port, std::uint16_t dataPort, int addresses = 1) {
    CPult& rec = m_list.AddConnection(m_list.NewConnection());
    rec.Name = kConnection;
    auto& par = static_cast<CParPultC&>(*rec.Param);
    // Three names are always filled in, but only the first TotalAddr of them belong to the
    // connection.
    par.AddrServ = {L"srv-a", L"srv-b", L"srv-c"};
    par.TotalAddr = addresses;
    par.PortServ = port;
    // With 0 there is no data port, and the structure is fetched in parts by requests.
    par.PortData = dataPort;
    par.UseDomain = true;  // the link key then comes from the team, as the peer's key does
    par.Team = kTeam;
    // A test may change the record through this reference between two starts, for instance to
    // point it at another peer.
    return par;
  }

  // The link key the console derives for the profile, as the peer's --key.
  static std::string KeyFor(const std::wstring& profile) {
    // Team and user are joined into one string, and the password goes in as its MD5 in hex. The
    // profile is part of the key, so a peer has to be started for the same profile the console
    // uses.
    std::array<std::uint8_t, 16> key{};
    DeriveKey4(key, std::wstring(kTeam) + kUser, profile, Md5Hex(kPassword), L"");
    return Hex(key);
  }

  std::filesystem::path LocalFile(const std::wstring& profile = L"", bool remote = true) {
    // A root that is never started builds the name, so the tests follow the product's own rule for
    // it instead of repeating that rule. The fields have to be set before the name is asked for.
    CRoot probe(RootEnv{&m_shell, &m_gui}, nullptr);
    probe.m_remote = remote;
    probe.m_connectionName = kConnection;
    probe.m_userName = kUser;
    probe.m_profileName = profile;
    return FilePath(probe.GetObjectFileName());
  }
  void WriteLocal(const std::string& utf8, const std::wstring& profile = L"", bool remote = true) {
    // The stream is a temporary: it is closed at the end of the statement, so the file is complete
    // when a start reads it. Binary mode keeps the bytes as given.
    std::ofstream(LocalFile(profile, remote), std::ios::binary) << utf8;
  }
  void WriteLocalPark(const std::wstring& point, const std::vector<int>& ids, std::uint32_t crc) {
    WriteLocal("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + vexo::ToUtf8(Park(point, ids, crc)));
  }
  std::filesystem::path WriteText(const char* name, const std::wstring& text) {
    const auto path = m_dir / name;
    std::ofstream(path, std::ios::binary) << vexo::ToUtf8(text);
    return path;
  }

  // The peer with the park as its structure and the given answers.
  std::unique_ptr<vexo::test::ScriptedServer> Serve(const std::wstring& park, std::vector<std::string> extra,
                                                    const std::wstring& profile = L"") {
    // The structure goes to the peer as a file. What the peer announces about it, the lift count
    // and the identifier, comes from the extra arguments and may differ from the file on purpose.
    std::vector<std::string> args = {"--key", KeyFor(profile), "--struct",
                                     WriteText("server.xml", park).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto peer = std::make_unique<vexo::test::ScriptedServer>(args);
    // The caller uses the peer's port right after this, so it has to be up by now.
    EXPECT_TRUE(peer->Ready());
    return peer;
  }

  bool StartRemote(bool noAsk = false, int index = 0, const std::wstring& profile = L"") {
    return m_root->Start(noAsk, true, index, kUser, kPassword, kConnection, profile);
  }
  // A name in place of the null point lets one comparison cover a start that loaded nothing.
  std::wstring PointName() const { return m_root->m_curPunct ? m_root->m_curPunct->Name.Wide() : L"(no point)"; }
  std::vector<std::wstring> ErrorTexts() const {
    std::vector<std::wstring> out;
    for (const auto& e : m_shell.errors) out.push_back(e.text);
    return out;
  }

  // The order of the members matters: the list is built on this folder and the start shell on the
  // list. The root is declared last, so it is destroyed before all of them.
  vexo::test::TempDir m_dir;
  // The resolver ignores the host and turns the service into the port, so srv-a, srv-b and srv-c
  // all lead to the one peer on this machine.
  CListDisp m_list{m_dir.Path(),
                   vexo::SettingsEnv{&m_shell, nullptr, [](const std::string&, const std::string& service) {
                                       return vexo::NetResult<vexo::SockAddrV4>(vexo::SockAddrV4::Loopback(
                                           static_cast<std::uint16_t>(std::stoi(service))));
                                     }}};
  FakeStartShell m_start{m_list};
  std::unique_ptr<CRoot> m_root;
};

// ---- the remote link

TEST_F(StartFixture, WithoutALocalCopyTheServersStructureLoadsUnaskedAndIsKept) {
  struct Row {
    const char* name;
    bool dataPort;  // the text by TCP, else in parts by requests
  };
  for (const Row& row : {Row{"in parts", false}, Row{"by the data port", true}}) {
    SCOPED_TRACE(row.name);
    m_shell.lines.clear();
    m_start.events.clear();
    // The first row leaves a local copy behind. With it in place the second row would compare
    // structures instead of loading without one.
    std::filesystem::remove(LocalFile());
    const std::wstring park = Park(L"Сервер", {1, 2, 3});
    // The structure itself carries CRC 0 while the peer announces 0xBEEF. The expected CRC can
    // therefore only come from the announced identifier.
    auto peer = Serve(park, {"--lifts", "3", "--ident", "0xBEEF"});
    AddConnection(peer->Port(), row.dataPort ? peer->DataAddress().Port() : 0);
    MakeStartRoot();
    ASSERT_TRUE(StartRemote());
    EXPECT_TRUE(m_start.asked.empty());
    EXPECT_EQ(PointName(), L"Сервер");
    EXPECT_EQ(m_root->CountLiftStates(nullptr, nullptr), 3);
    EXPECT_EQ(m_root->CRC, 0xBEEFu);
    EXPECT_TRUE(m_root->m_structLoaded);
    EXPECT_EQ(m_root->m_serverText, L"srv-a");
    // The peer's lines reach the test through a pipe, later than the transfer's end may.
    if (row.dataPort)
      EXPECT_TRUE(peer->WaitPrefix("CONNECT", 1));
    else
      EXPECT_EQ(peer->CountPrefix("CONNECT"), 0u);
    // The local copy holds the server's structure under its identifier.
    CRoot copy(RootEnv{&m_shell, &m_gui}, nullptr);
    // The file is read back by a root of its own. The CRC there has to be 0xBEEF, so the saved
    // copy carries the announced identifier and not the 0 in the server's text. The next start
    // compares against it.
    copy.XMLCreateDoc();
    ASSERT_TRUE(copy.LoadStructFile(LocalFile()));
    EXPECT_EQ(copy.CRC, 0xBEEFu);
    EXPECT_EQ(copy.CountLiftStates(nullptr, nullptr), 3);
    // The connected event, and the flow of events asked for.
    ASSERT_EQ(m_start.events.size(), 1u);
    EXPECT_EQ(m_start.events[0].substr(0, 8), L"3 0 0 1 ");
    // The text must end with the user's name; what stands before it is not checked.
    EXPECT_TRUE(m_start.events[0].ends_with(std::wstring(L" - ") + kUser));
    EXPECT_TRUE(peer->WaitMessages(9, 1));
    m_root->Stop();  // the refresh has ended: nothing writes the log any more
    // The log has the text's size and checksum, never the text.
    const std::wstring expected = vexo::Format(L"CRoot::Start - struct %d chars, CRC32 %08X",
                                               static_cast<int>(park.size()), Crc32OfText(park));
    // The expected line is built from the park the test made, so both the length and the checksum
    // must be those of the text as sent.
    EXPECT_NE(std::find(m_shell.lines.begin(), m_shell.lines.end(), expected), m_shell.lines.end());
    for (const auto& l : m_shell.lines)
      EXPECT_EQ(l.find(L"пароль-в-структуре"), std::wstring::npos) << vexo::ToUtf8(l);
    EXPECT_TRUE(m_shell.errors.empty());
    // The root goes before the list is emptied, and the list is emptied because the next row adds
    // a connection of the same name and starts from index 0.
    m_root.reset();
    m_list.Pults.clear();
  }
}

TEST_F(StartFixture, ALocalCopyOfTheSameCountAndIdentifierLoadsUnasked) {
  // Two lifts and CRC 77, the same as the peer announces below. Only the name of the point
  // differs, which shows that the local copy was used.
  WriteLocalPark(L"Локально", {1, 2}, 77);
  auto peer = Serve(Park(L"Сервер", {1, 2}), {"--lifts", "2", "--ident", "77"});
  AddConnection(peer->Port(), 0);
  MakeStartRoot();
  ASSERT_TRUE(StartRemote());
  EXPECT_TRUE(m_start.asked.empty());
  EXPECT_EQ(PointName(), L"Локально");
  EXPECT_TRUE(m_root->m_structLoaded);
  EXPECT_EQ(peer->CountPrefix("MSG 29"), 0u);  // the configuration was never asked for
  EXPECT_TRUE(m_shell.errors.empty());
}

TEST_F(StartFixture, ADifferentLocalCopyAsksAndTheAnswerDecides) {
  struct Row {
    const char* name;
    const char* lifts;
    const char* ident;
    bool noAsk;
    Answer answer;
    const wchar_t* question;  // none: nothing asked
    bool started;
    const wchar_t* point;
    bool warned;  // the information window on the changed count
  };
  const wchar_t* kCount =
      L"В вашей конфигурации изменилось количество лифтов, загрузить последнюю конфигурацию ?";
  const wchar_t* kParams =
      L"Изменились некоторые параметры вашей конфигурации, загрузить последнюю конфигурацию ?";
  // The local copy has two lifts and CRC 77. Three lifts with 77 lead to the question on the
  // count, two lifts with 78 to the one on the parameters. Yes takes the server's structure, No
  // keeps the local one, and Cancel ends the start. With no-ask the server's structure is taken
  // although the prepared answer is No, and only a changed count opens the information window.
  const Row rows[] = {
      {"another count, Yes", "3", "77", false, Answer::Yes, kCount, true, L"Сервер", false},
      {"another count, No", "3", "77", false, Answer::No, kCount, true, L"Локально", false},
      {"another count, Cancel", "3", "77", false, Answer::Cancel, kCount, false, L"(no point)", false},
      {"another identifier, Yes", "2", "78", false, Answer::Yes, kParams, true, L"Сервер", false},
      {"another identifier, No", "2", "78", false, Answer::No, kParams, true, L"Локально", false},
      {"no-ask, another count", "3", "77", true, Answer::No, nullptr, true, L"Сервер", true},
      {"no-ask, another identifier", "2", "78", true, Answer::No, nullptr, true, L"Сервер", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_shell.errors.clear();
    m_shell.infos.clear();
    m_start.asked.clear();
    m_start.answer = row.answer;
    // Written again for each row, because a row that takes the server's structure replaces the
    // copy.
    WriteLocalPark(L"Локально", {1, 2}, 77);
    // The structure has three lifts in every row. The decision rests on the count the peer
    // announces, so rows that announce two still load this text when the answer is Yes.
    auto peer = Serve(Park(L"Сервер", {1, 2, 3}), {"--lifts", row.lifts, "--ident", row.ident});
    AddConnection(peer->Port(), 0);
    MakeStartRoot();
    EXPECT_EQ(StartRemote(row.noAsk), row.started);
    EXPECT_EQ(m_start.asked,
              row.question ? std::vector<std::wstring>{row.question} : std::vector<std::wstring>{});
    EXPECT_EQ(PointName(), row.point);
    // The emptiness check has to come first, since back() on an empty list is undefined. The
    // window must be the last one opened, not red, and set to 600 seconds.
    const bool warned = !m_shell.infos.empty() &&
                        m_shell.infos.back().text == L"Внимание, изменилось количество лифтов" &&
                        !m_shell.infos.back().red && m_shell.infos.back().seconds == 600;
    EXPECT_EQ(warned, row.warned);
    if (row.answer == Answer::Cancel) {
      ASSERT_EQ(m_shell.errors.size(), 1u);
      EXPECT_EQ(m_shell.errors[0].text, L"Отказ от загрузки конфигурации");
      EXPECT_TRUE(m_shell.errors[0].show);
      // A cancelled start must also take the link down: neither the sender nor the receiver may go
      // on running.
      EXPECT_FALSE(m_root->m_sender.Running());
      EXPECT_FALSE(m_root->m_receiver.Running());
    } else {
      EXPECT_TRUE(m_shell.errors.empty());
    }
    m_root->Stop();
    m_root.reset();
    m_list.Pults.clear();
  }
}

TEST_F(StartFixture, ADamagedLocalCopyIsLoggedAndTheServersStructureLoads) {
  // The text breaks off inside an attribute, so it cannot be parsed. The start then behaves as if
  // there were no copy and asks nothing.
  WriteLocal("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PULT><DISP Name=\"обрыв");
  auto peer = Serve(Park(L"Сервер", {1}), {"--lifts", "1"});
  AddConnection(peer->Port(), 0);
  MakeStartRoot();
  ASSERT_TRUE(StartRemote());
  EXPECT_TRUE(m_start.asked.empty());
  EXPECT_EQ(PointName(), L"Сервер");
  ASSERT_EQ(m_shell.errors.size(), 1u);
  EXPECT_FALSE(m_shell.errors[0].show);  // no box on the connect worker for a copy the server replaces
  EXPECT_TRUE(m_shell.boxes.empty());
}

// A server that never answers: every wait of the link ends at once on the driven clock.
class SilentStart : public StartFixture {
 protected:
  // Runs the start while the test's clock moves on by one reply time per request.
  bool StartAgainstSilence(int index, const std::wstring& profile, int requests) {
    // Shared with the root: the link waits on it while the test moves its clock.
    auto pump = std::make_shared<vexo::test::DrivenPump>();
    MakeStartRoot(pump);
    // The start blocks until each wait runs out, so it needs a thread of its own while this one
    // drives the clock. The lambda holds references to the arguments, and get() below makes sure
    // it has ended before they go.
    auto pending = std::async(std::launch::async, [&] { return StartRemote(false, index, profile); });
    for (int i = 1; i <= requests; ++i) {
      // The clock may move only once the i-th wait has begun. Moved earlier, the time would pass
      // before that wait and not end it.
      EXPECT_TRUE(pump->WaitWaits(i));
      pump->Advance(std::chrono::milliseconds(CSendDisp::kReplyMs));
    }
    const bool started = pending.get();
    // No more waits than requests: the start did not try again after the last one.
    EXPECT_EQ(pump->Waits(), requests);
    return started;
  }
};

TEST_F(SilentStart, ADeadServerEndsSilentlyUntilTheLastAddressWhichNamesThemAll) {
  struct Row {
    const char* name;
    int index;
    const wchar_t* profile;
    bool startedWithConnection;
    const wchar_t* message;  // none: the silent end
    bool reconnectDialog;
  };
  // The connection has three addresses. A failure at index 0 or 1 says nothing, since there are
  // more to try. At index 2 the message names all three, and mentions the profile if one was
  // given. In the last row the same text goes to the reconnect dialog instead of the errors.
  const Row rows[] = {
      {"first of three", 0, L"", false, nullptr, false},
      {"second of three", 1, L"", false, nullptr, false},
      {"last of three", 2, L"", false,
       L"Неопознанный пользователь, либо недоступен сервер по адресам: srv-a, srv-b, srv-c", false},
      {"last, with a profile", 2, L"Профиль", false,
       L"Неопознанный пользователь или профиль, либо недоступен сервер по адресам: srv-a, srv-b, srv-c",
       false},
      {"last, started with a connection", 2, L"", true,
       L"Неопознанный пользователь, либо недоступен сервер по адресам: srv-a, srv-b, srv-c", true},
  };
  // Set for all rows, so what separates the dialog row from the others is startedWithConnection.
  m_list.Reconnect = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_shell.errors.clear();
    m_shell.lines.clear();
    m_start.reconnects.clear();
    m_start.startedWithConnection = row.startedWithConnection;
    // The key depends on the profile, so the peer is started for the row's own.
    auto peer = Serve(Park(L"Сервер", {1}), {"--silent"}, row.profile);
    AddConnection(peer->Port(), 0, 3);
    EXPECT_FALSE(StartAgainstSilence(row.index, row.profile, 3));
    // The peer did receive all three requests, so the start failed for want of an answer and not
    // because nothing was sent.
    EXPECT_TRUE(peer->WaitMessages(5, 3));
    const std::vector<std::wstring> none;
    if (!row.message) {
      EXPECT_TRUE(m_shell.errors.empty());
      EXPECT_TRUE(m_start.reconnects.empty());
    } else if (row.reconnectDialog) {
      EXPECT_TRUE(m_shell.errors.empty());
      EXPECT_EQ(m_start.reconnects, std::vector<std::wstring>{row.message});
    } else {
      EXPECT_EQ(ErrorTexts(), std::vector<std::wstring>{row.message});
      EXPECT_TRUE(m_start.reconnects.empty());
    }
    EXPECT_TRUE(m_shell.boxes.empty());
    EXPECT_FALSE(m_root->m_sender.Running());
    EXPECT_TRUE(m_start.events.empty());
    m_root->Stop();
    m_root.reset();
    m_list.Pults.clear();
  }
}

TEST_F(SilentStart, AnAbortEndsStartUpAfterTheFailedRequest) {
  auto peer = Serve(Park(L"Сервер", {1}), {"--silent"});
  AddConnection(peer->Port(), 0, 1);
  // Set before the start, so it is seen after the first request fails: one request is made where
  // the silent rows make three. Index 0 is also the last address here, yet no message is shown.
  m_start.aborted = true;
  EXPECT_FALSE(StartAgainstSilence(0, L"", 1));
  EXPECT_TRUE(m_shell.errors.empty());
}

TEST_F(StartFixture, AnAdministratorNeitherWritesTheLocalCopyNorAsksForEvents) {
  auto users = std::make_unique<FakeUsers>();
  // Taken before the table is moved into the root; it holds while that root exists.
  FakeUsers& table = *users;
  // A copy that differs from the server's in count and identifier. An ordinary user would be asked
  // about it.
  WriteLocalPark(L"Локально", {1, 2}, 77);
  const auto before = vexo::ReadWholeFile(LocalFile());
  auto peer = Serve(Park(L"Сервер", {1, 2, 3}), {"--flags", "1", "--lifts", "3", "--ident", "5"});
  AddConnection(peer->Port(), 0);
  MakeStartRoot(nullptr, std::move(users));
  ASSERT_TRUE(StartRemote());
  EXPECT_TRUE(m_root->m_serverState.Administrator());
  EXPECT_TRUE(m_start.asked.empty());  // the local copy takes no part
  EXPECT_EQ(PointName(), L"Сервер");
  EXPECT_EQ(m_root->CRC, 5u);
  EXPECT_EQ(table.loads, 1);
  // The table starts as modified, so false means the start cleared the mark after loading.
  EXPECT_FALSE(table.modified);
  EXPECT_EQ(vexo::ReadWholeFile(LocalFile()), before);
  EXPECT_EQ(m_start.events.size(), 1u);
  // With the link stopped, no late request can still arrive after the count below is taken.
  m_root->Stop();
  // The space after the 9 keeps other message numbers that begin with 9 out of the count.
  EXPECT_EQ(peer->CountPrefix("MSG 9 "), 0u);
}

TEST_F(StartFixture, TheServersAnswerSetsTheRightsAndTheTimeShift) {
  // The bias of -180 is the server's. The difference kept is this computer's bias minus it: with a
  // local bias of -300 that is -300 + 180 = -120.
  auto peer = Serve(Park(L"Сервер", {1}),
                    {"--lifts", "1", "--flags", "2", "--bias", "-180", "--rights", "0x10,0x20"});
  AddConnection(peer->Port(), 0);
  MakeStartRoot();
  // Fills the table with a known value, so masks the answer does not carry can be seen to stay as
  // they were.
  m_root->m_serverState.SetRights(std::vector<std::uint32_t>(23, 7));
  ASSERT_TRUE(StartRemote());
  EXPECT_EQ(m_root->m_serverState.Right(0), 0x10u);
  EXPECT_EQ(m_root->m_serverState.Right(1), 0x20u);
  EXPECT_EQ(m_root->m_serverState.Right(2), 7u);  // the answer writes over the first masks only
  EXPECT_TRUE(m_root->m_serverState.Cloud());
  EXPECT_EQ(m_root->m_serverState.TimeDifference(), vexo::CurrentTimeZoneBias() + 180);
  // The shift is also set for all messages in the process, which is why TearDown switches it off.
  EXPECT_TRUE(CDispMsg::TimeShiftOn());
  EXPECT_EQ(CDispMsg::TimeShiftBias(), vexo::CurrentTimeZoneBias() + 180);
}

TEST_F(StartFixture, TheServersOptionsComeWithItsAnswer) {
  auto peer = Serve(Park(L"Сервер", {1}), {"--lifts", "1", "--features", "4"});
  AddConnection(peer->Port(), 0);
  MakeStartRoot();
  ASSERT_TRUE(StartRemote());
  // The options are kept apart from the flags: 4 here does not make the user an administrator.
  EXPECT_EQ(m_root->m_serverState.ServerFeatures(), 4u);
  EXPECT_FALSE(m_root->m_serverState.Administrator());
  m_root->Stop();
}

TEST_F(StartFixture, AfterStopStartConnectsAgain) {
  auto peer = Serve(Park(L"Сервер", {1, 2}), {"--lifts", "2"});
  CParPultC& par = AddConnection(peer->Port(), 0);
  MakeStartRoot();
  ASSERT_TRUE(StartRemote());
  m_root->Stop();
  EXPECT_FALSE(m_root->m_sender.Running());
  EXPECT_FALSE(m_root->m_receiver.Running());
  EXPECT_EQ(m_start.keepAliveKills, 1);
  EXPECT_EQ(m_start.voiceStops, 1);
  // The console said goodbye, and the peer ends with it: a server started anew takes the second.
  EXPECT_TRUE(peer->WaitMessages(27, 1));
  auto second = Serve(Park(L"Второй", {1, 2, 3}), {"--lifts", "3"});
  // The same connection record is used again with only its port changed, and the same root is
  // started a second time.
  par.PortServ = second->Port();
  ASSERT_TRUE(StartRemote());
  EXPECT_EQ(PointName(), L"Второй");
  EXPECT_EQ(m_root->CountLiftStates(nullptr, nullptr), 3);
  // One connected event for each of the two starts.
  EXPECT_EQ(m_start.events.size(), 2u);
  EXPECT_TRUE(m_shell.errors.empty());
}

TEST_F(StartFixture, ARemoteReloadTakesTheReconnectAnswerAndKeepsTheMarks) {
  auto peer = Serve(Park(L"Сервер", {1, 2}), {"--lifts", "2", "--ident", "31", "--rights", "4,5,6"});
  // No data port: the start's refresh then fetches nothing over TCP while the reload asks.
  AddConnection(peer->Port(), 0);
  MakeStartRoot();
  ASSERT_TRUE(StartRemote());
  auto* lift = dynamic_cast<CLift*>(m_root->LiftIndex.Find(2));
  ASSERT_NE(lift, nullptr);
  // Stands for a mark set by the operator. The structure from the server knows nothing of it, so
  // the reload has to carry it over.
  lift->OnlyCall = 1;
  // The old rights and the zero CRC below are set by hand, so the expected 6 and 31 can only come
  // from the reload's answer.
  m_root->m_serverState.SetRights(std::vector<std::uint32_t>(23, 9));
  m_root->CRC = 0;
  m_root->Reload();
  m_root->Stop();  // the refresh has ended: nothing writes the log any more
  EXPECT_TRUE(m_shell.errors.empty());
  // The reconnect parameters; the peer's line may come after the answer it printed it for.
  EXPECT_TRUE(peer->WaitPrefix("MSG 63 ", 1));
  EXPECT_EQ(peer->CountPrefix("MSG 63 "), 1u);
  EXPECT_EQ(m_root->CRC, 31u);
  EXPECT_EQ(m_root->m_serverState.Right(2), 6u);
  EXPECT_EQ(m_root->m_serverState.Right(3), 0u);  // the reconnect answer replaces the whole table
  // Looked up again because the reload loads the structure anew, and the pointer from before may
  // no longer be valid.
  lift = dynamic_cast<CLift*>(m_root->LiftIndex.Find(2));
  ASSERT_NE(lift, nullptr);
  EXPECT_EQ(lift->OnlyCall, 1);
  EXPECT_EQ(m_start.startWorks, 1);
}

// ---- the server on this computer

class LocalStart : public StartFixture {
 protected:
  void Serve(const std::wstring& park, std::vector<std::string> extra) {
    // A failed ASSERT leaves only this helper, not the test that called it. The tests therefore
    // find out at their next own check.
    ASSERT_TRUE(m_bus.Running());
    std::vector<std::string> args = {"--struct", WriteText("server.xml", park).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    m_server = std::make_unique<vexo::testing::DispServerPeer>(args);
    ASSERT_TRUE(m_server->Ready());
  }
  bool StartLocal(const std::wstring& profile = L"") {
    // The second argument selects the server on this computer. The connection name passed here is
    // not used: the root keeps its own fixed one.
    return m_root->Start(false, false, 0, kUser, kPassword, L"не используется", profile);
  }

  // Declared before the server, so the server is ended first, while its bus is still there.
  vexo::test::SessionBus m_bus;
  std::unique_ptr<vexo::testing::DispServerPeer> m_server;
};

TEST_F(LocalStart, TheServersStructureLoadsAndIsKeptUnderItsIdentifier) {
  Serve(Park(L"Сервер", {1, 2}), {"--lifts", "2", "--ident", "41", "--rights", "5,6"});
  // Scripts the answer to one method: result 0 and a text. The text holds two paths with a
  // semicolon between them, which end up in m_voicePath and m_voicePath2.
  ASSERT_TRUE(m_server->Command("result GetPathGGS 0 /голос;/запись"));
  MakeStartRoot();
  ASSERT_TRUE(StartLocal());
  EXPECT_EQ(m_root->m_connectionName, L"<Локально>");
  EXPECT_EQ(PointName(), L"Сервер");
  EXPECT_EQ(m_root->CRC, 41u);
  EXPECT_EQ(m_root->m_serverState.Right(1), 6u);
  EXPECT_EQ(m_root->m_voicePath, L"/голос");
  EXPECT_EQ(m_root->m_voicePath2, L"/запись");
  // The file is looked for under the name for a server on this computer, not the remote one.
  EXPECT_TRUE(std::filesystem::exists(LocalFile(L"", false)));
  EXPECT_EQ(m_server->Count("call Refresh"), 1u);
  EXPECT_EQ(m_start.events.size(), 1u);
  EXPECT_TRUE(m_shell.errors.empty());

  // Stopped, the server's object is let go; a second start connects again.
  m_root->Stop();
  // The root must let the object go as well as unregister its sink; the second start then makes a
  // new connection.
  EXPECT_EQ(m_root->m_pIVEXODsp, nullptr);
  EXPECT_EQ(m_server->Count("call Unadvise"), 1u);
  ASSERT_TRUE(StartLocal());
  EXPECT_EQ(m_server->Count("call Connect2"), 2u);
}

TEST_F(LocalStart, ARefusedUserWithoutAProfileIsTold) {
  Serve(Park(L"Сервер", {1}), {});
  // 1 is S_FALSE, the refusal that is not a failure. No profile is given, so the shorter text is
  // expected.
  ASSERT_TRUE(m_server->Command("result Connect2 1"));
  MakeStartRoot();
  EXPECT_FALSE(StartLocal());
  ASSERT_EQ(m_shell.errors.size(), 1u);
  EXPECT_EQ(m_shell.errors[0].text, L"Неопознанный пользователь");
  EXPECT_TRUE(m_shell.errors[0].show);
  EXPECT_EQ(PointName(), L"(no point)");
  EXPECT_TRUE(m_start.events.empty());
}

TEST_F(LocalStart, AnAdministratorReadsTheUsersAndWritesNoLocalCopy) {
  Serve(Park(L"Сервер", {1}), {"--mode", "2", "--ident", "9"});
  // The scripted text has to parse, since the table counts a load only after parsing it.
  ASSERT_TRUE(m_server->Command("result GetUsers 0 <USERS/>"));
  auto users = std::make_unique<FakeUsers>();
  FakeUsers& table = *users;
  MakeStartRoot(nullptr, std::move(users));
  ASSERT_TRUE(StartLocal());
  EXPECT_EQ(table.loads, 1);
  EXPECT_FALSE(table.modified);
  EXPECT_EQ(m_root->CRC, 9u);
  EXPECT_FALSE(std::filesystem::exists(LocalFile(L"", false)));
  // As over the remote link, an administrator does not ask for the flow of events.
  EXPECT_EQ(m_server->Count("call Refresh"), 0u);
}

TEST_F(LocalStart, AnotherAdministratorAtWorkRefusesTheConnect) {
  // The previous test's mode 2 with 0x100 added: the connection is made, but the start is refused
  // with a text of its own.
  Serve(Park(L"Сервер", {1}), {"--mode", "0x102"});
  MakeStartRoot();
  EXPECT_FALSE(StartLocal());
  EXPECT_EQ(ErrorTexts(), std::vector<std::wstring>{L"Уже работает другой администратор"});
}

TEST_F(StartFixture, NoServerOnThisComputerIsShownAndLogged) {
  // Fails without setting an object, so the start ends at creation.
  MakeStartRoot(nullptr, nullptr, [](std::shared_ptr<IVEXODsp>&) { return vexo::E_FAIL; });
  EXPECT_FALSE(m_root->Start(false, false, 0, kUser, kPassword, L"", L""));
  ASSERT_EQ(m_shell.boxes.size(), 1u);
  // Only the beginning of the box is compared; what follows the comma is left open.
  EXPECT_EQ(m_shell.boxes[0].substr(0, 46), L"Не удалось подключиться к локальному серверу, ");
  EXPECT_EQ(ErrorTexts(), std::vector<std::wstring>{L"CoCreate(CLSID_VEXODsp)"});
}

// ---- reload, with a scripted server object on this computer

class ReloadTest : public StartFixture {
 protected:
  void SetUp() override {
    m_dsp = std::make_shared<vexo::testing::FakeDsp>();
    m_dsp->connection.structure = Park(L"Сервер", {1, 2, 3}, 0);
    m_dsp->connection.liftCount = 3;
    // The structure carries CRC 0, so the identifier the root ends up with comes from here.
    m_dsp->connection.structureId = 10;
    // The lambda keeps its own pointer to the object and hands out the same one at each creation,
    // so call counts go on across reconnects.
    MakeStartRoot(nullptr, nullptr, [dsp = m_dsp](std::shared_ptr<IVEXODsp>& out) {
      out = dsp;
      return vexo::S_OK;
    });
    // Each test begins with a root that is already started. If this fails, the test body is not
    // run.
    ASSERT_TRUE(m_root->Start(false, false, 0, kUser, kPassword, L"", L""));
  }
  // Null when the tree has no such lift, which is how the tests see that one is gone. The pointer
  // should not be kept across a reload.
  CLift* Lift(int id) const { return dynamic_cast<CLift*>(m_root->LiftIndex.Find(id)); }
  // The operator's marks on every lift: postponed, selected, calls only.
  void Mark() {
    for (int id : {1, 2, 3}) {
      CLift* lift = Lift(id);
      ASSERT_NE(lift, nullptr);
      // All three marks get values other than the zeros a newly loaded lift has.
      lift->m_alarmColumn = 2;
      lift->IsSelected = 1;
      lift->OnlyCall = 1;
    }
  }

  std::shared_ptr<vexo::testing::FakeDsp> m_dsp;
};

TEST_F(ReloadTest, TheMarksStayOnTheLiftsThatAreStillThere) {
  Mark();
  // The new park drops lift 1, keeps 2 and 3, and adds 4. The marks must follow the lifts by their
  // number: gone with 1, kept on 2 and 3, and zero on 4.
  m_dsp->connection.structure = Park(L"Новая", {2, 3, 4}, 0);
  m_dsp->connection.structureId = 11;
  m_root->Reload();
  EXPECT_TRUE(m_shell.errors.empty());
  EXPECT_EQ(PointName(), L"Новая");
  EXPECT_EQ(m_root->CRC, 11u);
  ASSERT_EQ(Lift(1), nullptr);
  for (int id : {2, 3}) {
    SCOPED_TRACE(id);
    ASSERT_NE(Lift(id), nullptr);
    EXPECT_EQ(Lift(id)->m_alarmColumn, 2);
    EXPECT_EQ(Lift(id)->IsSelected, 1);
    EXPECT_EQ(Lift(id)->OnlyCall, 1);
  }
  ASSERT_NE(Lift(4), nullptr);
  EXPECT_EQ(Lift(4)->m_alarmColumn, 0);
  EXPECT_EQ(Lift(4)->IsSelected, 0);
  EXPECT_EQ(Lift(4)->OnlyCall, 0);
  EXPECT_EQ(m_start.disconnects, 1);
  EXPECT_EQ(m_start.journalClears, 1);
  EXPECT_EQ(m_start.startWorks, 1);
  // One call from the start in SetUp and one from the reload.
  EXPECT_EQ(m_dsp->CallsOf("Refresh"), 2u);
  // The local copy follows the server's.
  CRoot copy(RootEnv{&m_shell, &m_gui}, nullptr);
  copy.XMLCreateDoc();
  ASSERT_TRUE(copy.LoadStructFile(LocalFile(L"", false)));
  EXPECT_EQ(copy.CRC, 11u);
}

TEST_F(ReloadTest, AFailureKeepsTheOldTreeAndItsMarksAndTheWorkGoesOn) {
  struct Row {
    const char* name;
    std::function<void(vexo::testing::FakeDsp&)> setUp;
    const wchar_t* error;
  };
  // The first row fails when the new text is read, the second at the call itself. Where error is
  // null the text is not compared, only that exactly one error is shown.
  const Row rows[] = {
      {"a text that does not parse",
       [](vexo::testing::FakeDsp& d) { d.connection.structure = L"<PULT><DISP Name=\"обрыв"; }, nullptr},
      {"the server refuses", [](vexo::testing::FakeDsp& d) { d.Script("ReConnect", {vexo::E_FAIL}); },
       L"m_pIVEXODsp->ReConnect()"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_shell.errors.clear();
    // Set back for each row, so the check below counts this reload alone.
    m_start.startWorks = 0;
    Mark();
    row.setUp(*m_dsp);
    m_root->Reload();
    ASSERT_EQ(m_shell.errors.size(), 1u);
    if (row.error) {
      EXPECT_EQ(m_shell.errors[0].text, row.error);
    }
    EXPECT_TRUE(m_shell.errors[0].show);
    EXPECT_EQ(PointName(), L"Сервер");
    // Lift 1 and its marks must still be there: a failed reload may not leave a half-built tree or
    // drop what the operator set.
    ASSERT_NE(Lift(1), nullptr);
    EXPECT_EQ(Lift(1)->m_alarmColumn, 2);
    EXPECT_EQ(Lift(1)->IsSelected, 1);
    EXPECT_EQ(m_root->CountLiftStates(nullptr, nullptr), 3);
    // The work is started again after a failure too, since the old tree stays in use.
    EXPECT_EQ(m_start.startWorks, 1);
    // A closing flag left set would make the root drop incoming packets from then on.
    EXPECT_FALSE(m_root->m_serverState.Closing());
  }
}

}  // namespace
