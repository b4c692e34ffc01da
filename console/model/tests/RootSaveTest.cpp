// Saving the structure to the server on both roads: the remote link against the scripted
// dispatch server (TCP data port and the request in parts) on 127.0.0.1, and the server on this
// computer played by peer_DispServer on a private session bus.
#include <future>

#include <gtest/gtest.h>

#include "common/link/crypto/Digest.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "console/model/ListDisp.h"
#include "console/model/Root.h"
#include "console/model/tests/DispServerPeer.h"
#include "console/model/tests/ParkFixture.h"
#include "console/model/tests/RecordingShell.h"
#include "console/model/tests/ServerFixture.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/messages/tests/RecordingSink.h"
#include "platform/text/Format.h"

namespace {

using namespace std::chrono_literals;
using vexo::test::DrivenPump;
using vexo::test::ScriptedServer;

constexpr wchar_t kStarted[] = L"Запущено сохранение структуры, дождитесь сообщения о завершении сохранения";
constexpr wchar_t kFailed[] = L"Ошибка при сохранении структуры";

// The information windows of the save, as the shell opened and closed them.
class InfoShell : public vexo::StartShell {
 public:
  // One call of OpenInfo with its arguments.
  struct Opened {
    std::wstring text;
    bool red;
    int seconds;
  };
  bool Aborted() const override { return false; }
  Answer Ask(const std::wstring&) override { return Answer::Cancel; }
  void RunReconnect(const std::wstring&) override {}
  std::uint64_t OpenInfo(const std::wstring& text, bool red, int seconds) override {
    opened.push_back({text, red, seconds});
    // The handle is the position counted from 1, so the first window gets handle 1 and closing it
    // puts a 1 into closed.
    return opened.size();
  }
  void CloseInfo(std::uint64_t handle) override { closed.push_back(handle); }
  void SendEvent(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const std::wstring&,
                 const CFaultBits&) override {}
  void Disconnect() override {}
  void StartWork() override {}
  void ClearJournal() override {}
  void StopVoice() override {}
  void KillKeepAlive() override {}
  const CListDisp& Connections() const override { return m_list; }
  bool StartedWithConnection() const override { return false; }

  std::vector<Opened> opened;
  std::vector<std::uint64_t> closed;

 private:
  // Connections has to return a reference, and this list is there to be its target.
  CListDisp m_list{std::filesystem::temp_directory_path(), vexo::SettingsEnv{}};
};

// The users table: its own document and a modified flag the test sets.
class Users : public IUsersTable {
 public:
  // A document with one user is enough for the tests: they compare its whole text with what the
  // server received.
  Users() {
    m_document = vexo::XmlDocument::Create();
    m_document.LoadText(L"<Users><User Name=\"Петров\" Password=\"тайна\"/></Users>");
  }
  void Clear() override {}
  void XMLLoad(const vexo::XmlNode&) override {}
  bool IsModified() const override { return modified; }
  // The root calls this after a successful save; the tests read the flag to see whether it did.
  void ClearModified() override { modified = false; }
  vexo::XmlDocument& Document() override { return m_document; }
  void LoadXMLText(std::wstring_view) override {}
  void RemovePunctFromProfiles(std::int32_t) override {}
  void RemoveLiftFromPunct(std::int32_t, const GuidBytes&) override {}
  vexo::XmlDocument m_document;
  bool modified = false;
};

// A root with the small park, its users and the save's windows; the road is the test's.
class SaveFixture : public ::testing::Test {
 protected:
  // The root takes ownership of the table, and m_users stays behind as a plain pointer for setting
  // its flag. It is valid only as long as the root lives.
  SaveFixture() {
    auto users = std::make_unique<Users>();
    m_users = users.get();
    m_root = std::make_unique<CRoot>(RootEnv{&m_shell, &m_gui, nullptr, nullptr, nullptr, &m_start},
                                     std::move(users));
    vexo::testing::LoadPark(*m_root);
    // Every test starts from a root without changes, so a save happens only after the test has set
    // a flag itself.
    m_root->ClearModified();
  }
  // The raw text of the root's document, the form in which both roads send it; the tests compare
  // lengths, checksums and arguments with it.
  std::wstring StructText() const { return m_root->m_document.Text(vexo::XmlLayout::Raw); }
  std::size_t LinesWith(const std::wstring& part) const {
    std::size_t n = 0;
    // The comparison adds 0 or 1, so a line counts once however often the part occurs in it.
    for (const auto& l : m_shell.lines) n += l.find(part) != std::wstring::npos;
    return n;
  }

  vexo::testing::RecordingShell m_shell;
  vexo::test::RecordingSink m_gui;
  InfoShell m_start;
  Users* m_users = nullptr;
  // Declared last, so that it is destroyed before the shells and the sink it holds pointers to.
  std::unique_ptr<CRoot> m_root;
};

// ---- the remote link

class RemoteSave : public SaveFixture {
 protected:
  // The root's own link up to a scripted server started with the extra options.
  void Open(const std::vector<std::string>& extra = {}) {
    // Connects the root's own sender and receiver to the server. Both are fully set up before they
    // start, and the receiver starts first so that the server's answers find it listening.
    m_server = std::make_unique<ScriptedServer>(extra);
    ASSERT_TRUE(m_server->Ready());
    vexo::RemoteLinkEnv env;
    env.shell = &m_shell;
    env.gui = &m_gui;
    // The same pump goes into the environment and the sender, so that a test can end a wait by
    // advancing it.
    env.pump = m_pump;
    m_root->m_remote = true;
    m_root->m_sender.SetEnv(env);
    m_root->m_sender.SetPump(m_pump);
    m_root->m_receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();
    m_root->m_receiver.Start();
    m_root->m_sender.SetPeer(vexo::SockAddrV4::Loopback().NetworkOrder(), m_server->Port());
    m_root->m_sender.SetSchedule(vexo::test::TestSchedule());
    // The root starts with the data port open; tests of the other road set it to 0 afterwards.
    m_root->m_dataPort = m_server->DataAddress().Port();
    m_root->m_sender.Start();
    // The server learns of the console from its first frame.
    CDispMsg hello;
    hello.Begin(9);
    m_root->m_sender.Put(hello);
    // The server can send to the console only once it has heard from it, so no test goes on before
    // this message has arrived.
    ASSERT_TRUE(m_server->WaitMessages(9, 1));
  }
  void TearDown() override {
    // The sender and receiver belong to the root, so they are stopped here while it still exists.
    m_root->m_sender.Stop();
    m_root->m_receiver.Stop();
  }
  // The structure requests the server has seen: their announcements. The server prints them as
  // they come, so a count that is due is waited for.
  std::size_t Requests() const { return m_server->Messages(CDispMsg::kTypeStructAnnounce).size(); }
  // Waits until the due number has come and then counts afresh. One request too many can thus show
  // as a higher number, and a missing one as a lower number once the wait has run out.
  std::size_t RequestsAfter(std::size_t due) const {
    m_server->WaitMessages(CDispMsg::kTypeStructAnnounce, due);
    return Requests();
  }

  // Made together with the fixture, because Open hands it to the sender and a test advances it
  // later.
  std::shared_ptr<DrivenPump> m_pump = std::make_shared<DrivenPump>();
  std::unique_ptr<ScriptedServer> m_server;
};

TEST_F(RemoteSave, NothingChangedSendsNothingAndOpensNoWindow) {
  Open();
  // False means here that there was nothing to save; no error is logged or shown.
  EXPECT_FALSE(m_root->SaveAll());
  EXPECT_TRUE(m_start.opened.empty());
  EXPECT_TRUE(m_shell.infos.empty());
  EXPECT_TRUE(m_shell.lines.empty());
  // A marker request: once it is answered, a save's request would have been seen before it.
  m_root->m_dataPort = 0;
  std::uint32_t status = 0;
  EXPECT_TRUE(m_root->GetStatusGroup(1, status));
  // Once the server has listed the marker, the two counts below cannot miss something the save
  // sent earlier.
  ASSERT_TRUE(m_server->WaitMessages(CDispMsg::kTypeGroupErrReq, 1));
  EXPECT_EQ(Requests(), 0u);
  EXPECT_EQ(m_server->CountPrefix("CONNECT"), 0u);
}

// Follows one save over the data port: what the server received, what was logged, which window
// opened and closed, and which flags were cleared.
TEST_F(RemoteSave, WithADataPortTheTextGoesByTcpAndOnlyItsLengthAndCrcAreLogged) {
  Open();
  m_users->modified = true;  // the users alone changed: they travel in the structure's text
  // Taken before the save, so the received length and checksum are compared with the text as it
  // stood then.
  const std::wstring text = StructText();
  ASSERT_TRUE(m_root->SaveAll());
  ASSERT_TRUE(m_server->WaitPrefix("RECV", 1));
  std::string got;
  for (const auto& l : m_server->Lines())
    if (l.rfind("RECV", 0) == 0) got = l;
  // Two bytes go out for each character, so a text of 100 characters is announced with len=200.
  // The string ends at "bytes=", and whatever follows is left to the checksum below.
  const std::string want =
      vexo::ToUtf8(vexo::Format(L"RECV kind=4 id=0 len=%u bytes=", unsigned(text.size() * 2)));
  EXPECT_EQ(got.substr(0, want.size()), want);
  EXPECT_NE(got.find(vexo::ToUtf8(vexo::Format(L"crc=%08X", Crc32OfText(text)))), std::string::npos) << got;
  // The transfer succeeded, so the structure is not sent a second time as a request.
  EXPECT_EQ(Requests(), 0u);

  // The whole log is compared, so a line with the text of the structure or the users in it would
  // fail here.
  EXPECT_EQ(m_shell.lines, (std::vector<std::wstring>{vexo::Format(L"CRoot::SaveAll: %u characters, crc %08X",
                                                                   unsigned(text.size()), Crc32OfText(text)),
                                                      L"CRoot::SaveAll - struct saved"}));
  ASSERT_EQ(m_start.opened.size(), 1u);
  EXPECT_EQ(m_start.opened[0].text, kStarted);
  EXPECT_FALSE(m_start.opened[0].red);
  EXPECT_EQ(m_start.opened[0].seconds, 2);
  // Handle 1 is the start window, the only one opened; it is closed once the save is over.
  EXPECT_EQ(m_start.closed, std::vector<std::uint64_t>{1});
  EXPECT_TRUE(m_shell.infos.empty());
  EXPECT_FALSE(m_root->IsModified());
  // The users' flag is cleared too, since their changes went out within the structure's text.
  EXPECT_FALSE(m_users->modified);
  EXPECT_FALSE(m_root->SaveAll()) << "nothing changed since";
}

// The rows share one server and one root, so the loop clears the recordings and sets both answers
// anew for each row.
TEST_F(RemoteSave, TheRequestCarriesTheTextWhenTheTcpRoadIsClosedOrFails) {
  Open();
  struct Case {
    const char* name;
    bool dataPort;
    // With 1 the server turns the transfer down at its announcement, and the save has to go on to
    // the request by itself.
    int transferResult;  // the server's answer to the transfer's announcement
    int requestResult;   // its answer to the structure request
    bool saved;
    std::size_t connects;
  };
  const Case cases[] = {
      {"no data port", false, 0, 0, true, 0},
      {"a refused transfer, then the request", true, 1, 0, true, 0},
      {"a refused request", false, 0, 7, false, 0},
  };
  // Kept aside because the loop sets the root's port to 0 for the rows without a data port.
  const auto port = m_root->m_dataPort;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_shell.lines.clear();
    m_shell.infos.clear();
    m_start.opened.clear();
    m_start.closed.clear();
    ASSERT_TRUE(m_server->Do("data-result " + std::to_string(c.transferResult)));
    ASSERT_TRUE(m_server->Do("struct-result " + std::to_string(c.requestResult)));
    m_root->m_dataPort = c.dataPort ? port : 0;
    // Set for each row: a successful save before it has cleared the flag.
    m_root->m_modified = true;
    const std::size_t before = Requests();
    EXPECT_EQ(m_root->SaveAll(), c.saved);
    // Exactly one request per save, also after the refused transfer. The requests of earlier rows
    // are still in the server's list, hence the count from before.
    EXPECT_EQ(RequestsAfter(before + 1), before + 1);
    // In the row with the refused transfer, the refusal comes before any data has reached the
    // port.
    EXPECT_EQ(m_server->CountPrefix("RECV"), 0u);
    EXPECT_EQ(LinesWith(L"CRoot::SaveAll - struct saved"), c.saved ? 1u : 0u);
    EXPECT_EQ(LinesWith(L"not saved"), c.saved ? 0u : 1u);
    if (c.saved) {
      EXPECT_TRUE(m_shell.infos.empty());
    } else {
      // The code in the log is the server's own answer, 7, as set by struct-result.
      EXPECT_EQ(LinesWith(L"CRoot::SaveAll - struct not saved, cod=7"), 1u);
      ASSERT_EQ(m_shell.infos.size(), 1u);
      EXPECT_EQ(m_shell.infos[0].text, kFailed);
      EXPECT_TRUE(m_shell.infos[0].red);
      EXPECT_EQ(m_shell.infos[0].seconds, 600);
    }
    // After a refusal the change stays marked, so the next save sends it again.
    EXPECT_EQ(m_root->IsModified(), !c.saved);
    EXPECT_EQ(m_start.opened.size(), 1u);
    // The start window is closed after a failure too.
    EXPECT_EQ(m_start.closed.size(), 1u);
  }
}

// The second save succeeds without a new change in between, so it depends on the flag that the
// refusal left set.
TEST_F(RemoteSave, ASaveTheServerRefusedGoesAgainNextTime) {
  Open();
  m_root->m_dataPort = 0;
  m_root->m_modified = true;
  ASSERT_TRUE(m_server->Do("struct-result 3"));
  EXPECT_FALSE(m_root->SaveAll());
  EXPECT_TRUE(m_root->IsModified());
  ASSERT_TRUE(m_server->Do("struct-result 0"));
  EXPECT_TRUE(m_root->SaveAll());
  // The refused request and the repeated one.
  EXPECT_EQ(RequestsAfter(2), 2u);
  EXPECT_FALSE(m_root->IsModified());
}

// Here no answer comes at all, in contrast to a refusal: the error goes to the log without being
// shown, and the operator sees the failure window.
TEST_F(RemoteSave, AnUnansweredRequestShowsTheFailureAndLogsItsError) {
  Open({"--silent"});
  m_root->m_dataPort = 0;
  m_root->m_modified = true;
  // The save blocks while it waits for the answer, so it runs on its own thread and this one moves
  // the time.
  auto saving = std::async(std::launch::async, [&] { return m_root->SaveAll(); });
  // The save must already be waiting, or the time advanced next would not count towards its
  // timeout.
  ASSERT_TRUE(m_pump->WaitWaits(1));
  m_pump->Advance(std::chrono::milliseconds(CSendDisp::kReplyMs));
  // These 20 seconds are real time, a bound for the thread to finish after the pump has ended its
  // wait.
  ASSERT_EQ(saving.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(saving.get());
  ASSERT_EQ(m_shell.errors.size(), 1u);
  EXPECT_EQ(m_shell.errors[0].text, L"Not delivered struct");
  EXPECT_FALSE(m_shell.errors[0].show);
  ASSERT_EQ(m_shell.infos.size(), 1u);
  EXPECT_EQ(m_shell.infos[0].text, kFailed);
  EXPECT_TRUE(m_shell.infos[0].red);
  EXPECT_EQ(LinesWith(L"struct saved"), 0u);
  EXPECT_TRUE(m_root->IsModified());
  EXPECT_EQ(m_start.closed.size(), 1u);
}

// ---- the server on this computer

class LocalSave : public SaveFixture {
 protected:
  // The order matters: the session bus comes up first, the server joins it, and the root gets its
  // link before it connects. The park is loaded last, in place of the one from the constructor.
  void SetUp() override {
    ASSERT_TRUE(m_bus.Running());
    m_server = std::make_unique<vexo::testing::DispServerPeer>();
    ASSERT_TRUE(m_server->Ready());
    CRoot::ServerLink link;
    // One object plays the queue, the tools and the tool port; these tests do not look at what it
    // receives.
    link.queue = &m_targets;
    link.tools = &m_targets;
    link.toolPort = &m_targets;
    link.gui = &m_gui;
    m_root->SetServerLink(std::move(link));
    m_root->m_userName = L"Иванов";
    m_root->ConnectServer();
    // One line: the server double prints each call's arguments on one.
    vexo::testing::LoadPark(*m_root, L"<PULT Name=\"Парк\"><DISP Name=\"Центр\" IdDB=\"10\"/></PULT>");
    // Loading the park again is not a change to be saved.
    m_root->ClearModified();
  }
  // The root belongs to the base class and would otherwise outlive m_targets, to which its link
  // points.
  void TearDown() override { m_root.reset(); }
  // The argument lines of every SetStructAndUsers call so far.
  std::vector<std::string> Saves() {
    // The part up to the arguments is the same in each line and is cut off, so that the rest can
    // be compared with the texts directly.
    const std::string prefix = "call SetStructAndUsers ";
    std::vector<std::string> out = m_server->LinesStarting(prefix);
    for (auto& l : out) l.erase(0, prefix.size());
    return out;
  }

  // Declared first, so that the bus is destroyed after the server that runs on it.
  vexo::test::SessionBus m_bus;
  std::unique_ptr<vexo::testing::DispServerPeer> m_server;
  vexo::testing::SinkTargets m_targets;
};

// On this road the structure and the users are two arguments of one call, and each is filled only
// if its own part has changed.
TEST_F(LocalSave, EachChangedPartGoesAndAnUnchangedOneIsEmpty) {
  // Both texts are taken once before the loop, since a save leaves the documents as they are.
  const std::string usersText = vexo::ToUtf8(m_users->m_document.Text(vexo::XmlLayout::Raw));
  const std::string structText = vexo::ToUtf8(StructText());
  struct Case {
    const char* name;
    bool root, users;
    std::string sent;  // what the server's call saw, "-" for an empty text
  };
  const Case cases[] = {
      {"the users alone", false, true, "- " + usersText},
      {"the structure alone", true, false, structText + " -"},
      {"both", true, true, structText + " " + usersText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_root->m_modified = c.root;
    m_users->modified = c.users;
    // The server keeps the calls of the earlier cases, so each case looks for one more than
    // before.
    const std::size_t before = Saves().size();
    EXPECT_TRUE(m_root->SaveAll());
    const auto saves = Saves();
    ASSERT_EQ(saves.size(), before + 1);
    EXPECT_EQ(saves.back(), c.sent);
    EXPECT_FALSE(m_root->IsModified());
    EXPECT_FALSE(m_users->modified);
  }
  EXPECT_FALSE(m_root->SaveAll()) << "nothing changed";
  // One call for each of the three cases; the save without changes made none.
  EXPECT_EQ(Saves().size(), 3u);
  // A local save opens no information window, neither at the start nor at the end.
  EXPECT_TRUE(m_start.opened.empty());
  EXPECT_TRUE(m_shell.infos.empty());
}

// On this road a failure leaves SaveAll as an exception, whereas the remote road returns false and
// opens a window.
TEST_F(LocalSave, AFailedCallThrowsAndKeepsTheChangesForTheNextSave) {
  m_users->modified = true;
  m_root->m_modified = true;
  // The server double returns this result from the next calls until it is set again below.
  ASSERT_TRUE(m_server->Command("result SetStructAndUsers 0x80004005"));
  try {
    m_root->SaveAll();
    // Reached only if SaveAll returned normally.
    ADD_FAILURE() << "no failure";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Ошибка при сохраниии конфигурации (SetStructAndUsers)");
    // The exception carries the server's result code unchanged.
    EXPECT_EQ(e.Code(), 0x80004005u);
  }
  EXPECT_TRUE(m_root->IsModified());
  EXPECT_TRUE(m_users->modified);
  ASSERT_TRUE(m_server->Command("result SetStructAndUsers 0"));
  EXPECT_TRUE(m_root->SaveAll());
  // The failed call is among the two, since the server prints a call whatever result it returns.
  EXPECT_EQ(Saves().size(), 2u);
  EXPECT_FALSE(m_root->IsModified());
}

}  // namespace
