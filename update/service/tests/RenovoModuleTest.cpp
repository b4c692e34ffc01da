/*
 * Runs the service's module inside the test process on a temporary folder and plays its clients
 * through CRenovoMng objects. A test starts the message loop on a second thread, waits for
 * m_ready, connects clients, then checks return values, captured posts and notifications, and
 * files on disk. Finish ends the loop, joins the thread and destroys the module before it returns
 * the log text, so log checks come last. Some tests also use the module's client count and run
 * lock directly to show a client or a worker being held up.
 */
#include "update/service/RenovoModule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "update/service/RenovoMng.h"

namespace vexo::renovo::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Posts : IPostSender {
  std::mutex lock;
  std::vector<std::wstring> texts;
  void PutPost(const std::wstring& text, const Guid&) override {
    std::lock_guard g(lock);
    texts.push_back(text);
  }
};

// Stands in for a client's callback: it keeps the code and text of what it hears and returns
// answer, so a test can play a client that can no longer be reached.
struct Sink : IRenovoReceive {
  std::mutex lock;
  std::vector<std::pair<std::uint32_t, std::wstring>> heard;
  HRESULT answer = S_OK;
  HRESULT Notification(std::uint32_t Cod, std::uint32_t, const std::wstring& text) override {
    std::lock_guard g(lock);
    heard.emplace_back(Cod, text);
    return answer;
  }
};

// A missing file gives an empty string, just as an empty file does, so tests check existence
// separately where the difference matters.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A module on a temporary root whose loop runs on its own thread; the log is read once the module
// is gone, since its lines are written at the stop.
class Service : public ::testing::Test {
 protected:
  ModuleOptions Options() {
    ModuleOptions o;
    o.rootFolder = m_temp.Path();
    o.installRoot = m_temp.Path();
    o.version = L"v3.2.0.0 ";
    // A waiter reports after each 5 ms slice, so its log text appears quickly, while the one-hour
    // limit keeps a wait from running out during a test. The test of the limit itself sets 20 ms.
    o.lockSlice = 5ms;
    o.lockLimit = 1h;
    return o;
  }
  // The previous loop must have been joined first: assigning to a std::thread that is still
  // joinable terminates the process.
  void Start(ModuleOptions o) {
    m_module = std::make_unique<CRenovoModule>(std::move(o), &m_posts, nullptr);
    m_loop = std::thread([this] { m_module->RunMessageLoop(); });
  }
  void StartAndWaitReady(ModuleOptions o) {
    Start(std::move(o));
    m_module->m_ready.Wait();
  }
  // FinalConstruct is called by hand and its result is not checked here; a client that got no
  // number shows it by Identifier() being 0.
  std::shared_ptr<CRenovoMng> Connect() {
    auto m = std::make_shared<CRenovoMng>(*m_module);
    m->FinalConstruct();
    return m;
  }
  // Ends the loop (when it has not ended) and the module; the log's text.
  std::string Finish() {
    // A test that joined the loop itself, to prove that it ends unasked, leaves nothing to stop
    // here.
    if (m_loop.joinable()) {
      m_module->PostQuit();
      m_loop.join();
    }
    m_module.reset();
    std::string all;
    for (const auto& e : fs::directory_iterator(m_temp.Path() / "BadUpdate")) all += ReadAll(e.path());
    return all;
  }
  // An ASSERT that fails leaves the test early with the loop still running; without this stop the
  // destructor of the joinable m_loop would terminate the whole test program.
  void TearDown() override {
    if (m_module) Finish();
  }
  fs::path Config() const { return m_temp.Path() / "Renovo.XML"; }

  // Members are destroyed in reverse order, so the module goes before m_posts, whose address it
  // was given, and before the folder it works in.
  test::TempDir m_temp;
  Posts m_posts;
  std::unique_ptr<CRenovoModule> m_module;
  std::thread m_loop;
};

constexpr char kZeroGuid[] =
    "<?xml version=\"1.0\"?><Renovo HourStart=\"5\" PathStruct=\"http://h/s.xml\" "
    "GUID=\"00000000000000000000000000000000\"/>";

TEST_F(Service, SettlesTheConfigurationItFindsAndReportsNothingOfIt) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: none
    std::vector<std::wstring> postsStart;
    HRESULT getConfig;
    // Whether HourStart="5" must survive: a file that can be read is repaired in place, one that
    // cannot is generated anew.
    bool keepsHour;
  };
  const Case cases[] = {
      {"no file", nullptr, {}, S_FALSE, false},
      {"all-zero GUID", kZeroGuid, {L"bad config: v3.2.0.0 "}, S_OK, true},
      {"not XML", "secret-bytes <<<", {L"m_Config.XMLLoadFile(sync): ", L"generate config: v3.2.0.0 "}, S_OK, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before left its settled file behind; removing a file that is not there is no error,
    // so the first case passes here too.
    fs::remove(Config());
    m_posts.texts.clear();
    if (c.file) std::ofstream(Config()) << c.file;
    StartAndWaitReady(Options());
    auto client = Connect();
    std::wstring text;
    EXPECT_EQ(client->GetConfig(text), c.getConfig);
    ASSERT_TRUE(fs::exists(Config()));
    const std::string saved = ReadAll(Config());
    EXPECT_NE(saved.find("<Renovo"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("GUID=\"00000000000000000000000000000000\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("HourStart=\"5\"") != std::string::npos, c.keepsHour) << saved;
    const auto guidAt = saved.find("GUID=\"");
    ASSERT_NE(guidAt, std::string::npos);
    // The 6 skips the characters GUID=" and the 32 takes the hex digits after them, so the posts
    // can be searched for the very key that was saved.
    const std::wstring guid = FromUtf8(saved.substr(guidAt + 6, 32));
    ASSERT_EQ(m_posts.texts.size(), c.postsStart.size());
    for (std::size_t i = 0; i < c.postsStart.size(); ++i) {
      // rfind with position 0 can match at the start alone, so this checks the prefix and leaves
      // the rest of the post free.
      EXPECT_EQ(m_posts.texts[i].rfind(c.postsStart[i], 0), 0u) << ToUtf8(m_posts.texts[i]);
      EXPECT_EQ(m_posts.texts[i].find(guid), std::wstring::npos);
      EXPECT_EQ(m_posts.texts[i].find(L"secret-bytes"), std::wstring::npos);
      EXPECT_EQ(m_posts.texts[i].find(L"<Renovo"), std::wstring::npos);
    }
    client->FinalRelease();
    Finish();
  }
}

TEST_F(Service, AConfigurationIsReplacedOnlyByAValidOneWithNumberedCopiesKept) {
  std::ofstream(Config()) << "<?xml version=\"1.0\"?><Renovo HourStart=\"1\" GUID=\"0123456789ABCDEF00112233445566FF\"/>";
  for (int n = 1; n <= 12; ++n) std::ofstream(m_temp.Path() / (n < 10 ? "Renovo.X0" + std::to_string(n) : "Renovo.X" + std::to_string(n))) << n;
  StartAndWaitReady(Options());
  auto client = Connect();
  // Read after the start, because settling the configuration may have rewritten the file.
  const std::string before = ReadAll(Config());

  EXPECT_EQ(client->SetConfig(L"not a configuration <"), S_FALSE);
  EXPECT_EQ(ReadAll(Config()), before);
  // A refused text must leave the numbered copies alone too: no new one is made and the oldest is
  // not dropped.
  EXPECT_FALSE(fs::exists(m_temp.Path() / "Renovo.X13"));
  EXPECT_TRUE(fs::exists(m_temp.Path() / "Renovo.X01"));
  // The gate is open again: another client gets in.
  auto other = Connect();
  EXPECT_EQ(other->Identifier(), 2);

  EXPECT_EQ(client->SetConfig(L"<Renovo HourStart=\"7\" GUID=\"0123456789ABCDEF00112233445566FF\"/>"), S_OK);
  // The copy takes the number after the highest, 12 + 1 = 13. Then 01 and 02 go, which leaves 03
  // to 13, eleven copies.
  EXPECT_EQ(ReadAll(m_temp.Path() / "Renovo.X13"), before);
  for (int n = 1; n <= 2; ++n) EXPECT_FALSE(fs::exists(m_temp.Path() / ("Renovo.X0" + std::to_string(n)))) << n;
  for (int n = 3; n <= 12; ++n)
    EXPECT_TRUE(fs::exists(m_temp.Path() / (n < 10 ? "Renovo.X0" + std::to_string(n) : "Renovo.X" + std::to_string(n))))
        << n;
  EXPECT_NE(ReadAll(Config()).find("HourStart=\"7\""), std::string::npos);
  std::wstring text;
  EXPECT_EQ(client->GetConfig(text), S_OK);
  const std::string log = Finish();
  EXPECT_EQ(log.find("0123456789ABCDEF"), std::string::npos) << "the GUID is a key";
}

TEST_F(Service, IdentifiersGoUpToTheLastAndThenToTheNextFreeFromOne) {
  StartAndWaitReady(Options());
  std::vector<std::shared_ptr<CRenovoMng>> clients;
  for (int n = 1; n <= 255; ++n) {
    clients.push_back(Connect());
    ASSERT_EQ(clients.back()->Identifier(), n);
  }
  // The index is one below the identifier. 4 is freed before 1, yet 1 is handed out first, so the
  // order of release does not count.
  clients[3]->FinalRelease();  // 4
  clients[0]->FinalRelease();  // 1
  // The temporary client is destroyed at the end of the line without FinalRelease and its number
  // stays taken, which is why the next one gets 4 and not 1 again.
  EXPECT_EQ(Connect()->Identifier(), 1);
  EXPECT_EQ(Connect()->Identifier(), 4);
  EXPECT_EQ(Connect()->Identifier(), 0) << "none free";
}

TEST_F(Service, AClientConnectingBeforeTheConfigurationIsSettledWaitsAtTheGate) {
  m_module = std::make_unique<CRenovoModule>(Options(), &m_posts, nullptr);
  std::shared_ptr<CRenovoMng> early;
  std::thread connect([&] { early = Connect(); });
  // The gate's lock text appears while the client waits, slice after slice.
  for (;;) {
    if (m_module->Log().GetLastLines().find(L"CRenovoMng::FinalConstruct - lock 0 sec") != std::wstring::npos) break;
    std::this_thread::yield();
  }
  // A client held at the gate is not counted yet; it gets its number once the loop, started next,
  // has settled the configuration.
  EXPECT_EQ(m_module->m_clients.Count(), 0u);
  m_loop = std::thread([this] { m_module->RunMessageLoop(); });
  connect.join();
  EXPECT_EQ(early->Identifier(), 1);
}

TEST_F(Service, AClientWhoseProcessIsGoneIsCutAndTheLastEndsTheService) {
  StartAndWaitReady(Options());
  auto client = Connect();
  auto sink = std::make_shared<Sink>();
  sink->answer = RPC_S_SERVER_UNAVAILABLE;
  client->Advise(sink);
  EXPECT_EQ(client->Fire_Notification(nfErrorUpdate, 0, L"x"), RPC_S_SERVER_UNAVAILABLE);
  // There is no PostQuit before this join, so it would hang if the failed notification did not cut
  // the client.
  m_loop.join();  // ends by itself with its last client
  EXPECT_TRUE(m_module->m_shuttingDown);
  const std::string log = Finish();
  EXPECT_NE(log.find("Disconnect ID=1"), std::string::npos) << log;
  EXPECT_NE(log.find("Cut clients ID=1"), std::string::npos) << log;
  EXPECT_NE(log.find("pConnection->Notification"), std::string::npos) << log;
}

TEST_F(Service, AStopTellsEveryConnectedClientAndTheLastLeavingEndsTheLoop) {
  StartAndWaitReady(Options());
  auto first = Connect(), second = Connect();
  auto sinkFirst = std::make_shared<Sink>(), sinkSecond = std::make_shared<Sink>();
  first->Advise(sinkFirst);
  second->Advise(sinkSecond);
  first->Fire_Notification(nfCopyFile, 0, L"only mine");
  m_module->PostQuit();
  m_loop.join();
  using Heard = std::vector<std::pair<std::uint32_t, std::wstring>>;
  EXPECT_EQ(sinkFirst->heard, (Heard{{nfCopyFile, L"only mine"}, {nfShutdown, L""}}));
  EXPECT_EQ(sinkSecond->heard, (Heard{{nfShutdown, L""}}));
  Finish();

  StartAndWaitReady(Options());
  auto only = Connect();
  only->FinalRelease();
  m_loop.join();  // the last client left
}

TEST_F(Service, WorkIsRefusedForAnotherRootAndUntilItsWorkersExist) {
  const fs::path other = m_temp.Path() / "other";
  fs::create_directories(other);
  fs::create_directory_symlink(m_temp.Path(), m_temp.Path() / "link");
  StartAndWaitReady(Options());
  auto client = Connect();
  const std::wstring root = m_temp.Path().wstring() + L"\\";
  struct Case {
    const char* name;
    std::wstring root;
    // Both kinds of refusal return E_FAIL, so the log text is what tells a rejected root from an
    // accepted one that found no workers.
    const char* logged;
  };
  const Case cases[] = {
      {"another folder", other.wstring() + L"\\", "RootPath refused: "},
      {"out and back in by dots", other.wstring() + L"\\..\\other\\", "RootPath refused: "},
      {"empty", L"", "RootPath refused: "},
      {"the root itself, no workers yet", root, "::QueueUserWorkItem(CheckUpdate)"},
      {"the root through a link", (m_temp.Path() / "link").wstring() + L"\\", "::QueueUserWorkItem(CheckUpdate)"},
  };
  std::vector<std::string> wanted;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(client->StartCheck(L"http://h/d.xml", c.root), E_FAIL);
    wanted.push_back(c.logged);
  }
  // The maker's former address is replaced by the update server's, in the letter case written only.
  client->StartCheck(L"http://www.vexo-lift.ru/soft/d.xml", root);
  wanted.push_back("StartCheck DefineXML=http://update.vexo-lift.ru:81/soft/d.xml RootPath=");
  client->StartUpdate(L"HTTP://WWW.VEXO-LIFT.RU/d.xml", root);
  wanted.push_back("StartUpdate DefineXML=HTTP://WWW.VEXO-LIFT.RU/d.xml RootPath=");
  // Filled beforehand, so that an empty string afterwards proves the call cleared it.
  std::wstring updates = L"x";
  EXPECT_EQ(client->GetUpdates(other.wstring(), updates), E_FAIL);
  EXPECT_TRUE(updates.empty());
  EXPECT_EQ(client->GetUpdates(root, updates), S_OK);
  EXPECT_NE(updates.find(L"Updates"), std::wstring::npos) << ToUtf8(updates);
  const std::string log = Finish();
  std::size_t at = 0;
  for (const auto& w : wanted) {
    at = log.find(w, at);
    ASSERT_NE(at, std::string::npos) << w << "\n" << log;
    // Stepping past the hit makes each wanted text need its own later occurrence: the three equal
    // refusals must be logged three times, and in call order.
    ++at;
  }
}

TEST_F(Service, ALockWaitEndsAtItsLimit) {
  auto o = Options();
  o.lockLimit = 20ms;
  StartAndWaitReady(o);
  auto client = Connect();
  ASSERT_TRUE(m_module->m_runLock.Wait(0ms));  // a worker holds the run lock
  std::wstring updates = L"x";
  // Running out of time is not an error to the caller: the result is S_OK with an empty list, and
  // the log alone tells why.
  EXPECT_EQ(client->GetUpdates(m_temp.Path().wstring(), updates), S_OK);
  EXPECT_TRUE(updates.empty());
  const std::string log = Finish();
  EXPECT_NE(log.find("CRenovoMng::CheckUpdate - lock 0 sec"), std::string::npos);
  EXPECT_NE(log.find("GetUpdates blocked"), std::string::npos);
}

}  // namespace
}  // namespace vexo::renovo::daemon
