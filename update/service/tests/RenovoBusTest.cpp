// The program itself on a private bus, copied into a temporary installation, with clients in
// this process.
#include <signal.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <sstream>

#include "platform/ipc/tests/SessionBus.h"
#include "platform/process/Process.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "update/service/RenovoBus.h"
#include "update/service/RenovoModule.h"
#include "platform/profile/Profile.h"
#include "update/service/BackupFiles.h"
#include "update/service/Manifest.h"
#include "update/service/lib/ErrorUPD.h"
#include "update/service/lib/Language.h"
#include "update/service/lib/RenovoClient.h"
#include "update/service/lib/SoftWare.h"
#include "update/service/lib/UpdateList.h"
#include "update/service/tests/UpdateServerSupport.h"

namespace vexo::renovo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Sink = servertest::RecordingSink;

std::string BusExtra(const fs::path& dir) { return servertest::RenovoBusExtra(dir, RENOVO_POLICY); }

// Each test gets its own bus and its own copy of the program in a temporary folder, so the service
// finds its installation around itself and leaves nothing behind for the next test.
class RenovoOnTheBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_daemon.Running());
    fs::create_directories(m_temp.Path() / "Renovo");
    m_program = m_temp.Path() / "Renovo" / "Renovo";
    fs::copy_file(RENOVO_PROGRAM, m_program);
    ::setenv("VEXO_RENOVO_BUS", m_daemon.Address().c_str(), 1);
    ::setenv("VEXO_SYSTEMD_UNIT_DIR", (m_temp.Path() / "units").c_str(), 1);
  }
  void TearDown() override {
    // Still positive only if the test did not collect the service itself. The check matters: Wait
    // sets m_pid to -1, and kill with -1 would signal all processes this user may signal.
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      Wait();
    }
    ::unsetenv("VEXO_RENOVO_BUS");
    ::unsetenv("VEXO_SYSTEMD_UNIT_DIR");
  }
  // Started by the test, and owning its name before any client calls (a call would have the bus
  // start another).
  void StartService() {
    m_pid = SpawnProgram(m_program, {}).pid;
    ASSERT_GT(m_pid, 0);
    // Asking the bus whether a name has an owner does not start the service, as a call to it
    // would, so the question can be repeated until the name appears.
    auto probe = ipc::Bus::AtAddress(m_daemon.Address());
    ASSERT_TRUE(probe);
    while (!probe->NameHasOwner(bus::kName, 5s)) std::this_thread::yield();
  }
  void WaitNameGone() {
    // Works for a service that the bus started as well, which is no child of this process and
    // cannot be waited for by its pid.
    auto probe = ipc::Bus::AtAddress(m_daemon.Address());
    ASSERT_TRUE(probe);
    while (probe->NameHasOwner(bus::kName, 5s)) std::this_thread::yield();
  }
  int Run(const std::string& word) {
    const int pid = SpawnProgram(m_program, {word}).pid;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit code lies between 0 and 255, so -1 stands apart as the sign of a program ended by a
    // signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Wait() {
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::unique_ptr<CRenovoClient> Client(Sink& sink) {
    HRESULT hr = E_FAIL;
    // The service takes the name a moment after it starts.
    for (int tries = 0; tries < 2000; ++tries) {
      auto c = CRenovoClient::Create(m_daemon.Address(), sink, hr, 30s);
      // Only an unavailable service is worth another try. Any other failure returns the empty
      // pointer at once, so a refusal is not hidden behind two thousand repeats.
      if (c || hr != RPC_S_SERVER_UNAVAILABLE) return c;
      std::this_thread::yield();
    }
    return nullptr;
  }
  std::string Log() {
    std::string all;
    // Directory entries come in no particular order, so callers search this text or count in it
    // and do not rely on which file comes first.
    for (const auto& e : fs::directory_iterator(m_temp.Path() / "Renovo" / "BadUpdate")) {
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      all += s.str();
    }
    return all;
  }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on one character after the last match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // The update server double over HTTPS on the test's server folder (the file's text and the two
  // variants "russian" and "english"), describing it, and the service trusting it; the server's
  // base address.
  std::string ServeSigned(std::string_view text) {
    using namespace servertest;
    const fs::path server = m_temp.Path() / "server";
    WriteAll(server / "Bin" / "new.txt", text);
    WriteAll(server / "Bin" / "rus" / "Lang.dll", "russian");
    WriteAll(server / "Bin" / "enu" / "Lang.dll", "english");
    // Made by the first test that needs them and kept for the later ones in this process.
    if (!g_keys) g_keys = new Keys;
    EXPECT_TRUE(g_keys->made);
    m_peer.emplace(std::vector<std::string>{"--root", (m_temp.Path() / "server").string(), "--description",
                                            "/Soft.xml", "--key", (*g_keys / "maker.pem").string(), "--tls",
                                            (*g_keys / "server.pem").string(), (*g_keys / "server.key").string()});
    const std::string base = "https://127.0.0.1:" + std::to_string(m_peer->Port()) + "/";
    // The description carries the base address, whose port is known only once the server runs, so
    // it is written into the served folder after the server has started.
    Describe(base);
    StartSigned();
    return base;
  }
  std::wstring Entry(const char* element, const std::string& relative, const std::wstring& attributes) {
    std::uint32_t length = 0, crc = 0;
    ErrorRecord error;
    CBadLog log(m_temp.Path());
    // Length and checksum are taken from the served file itself, so the description agrees with
    // what the server hands out at this moment. After a served file changes, Describe has to run
    // again.
    GetFileLenCRC(m_temp.Path() / "server" / relative, length, crc, error, log);
    return L"<" + FromUtf8(element) + L" Name=\"" + FromUtf8(fs::path(relative).filename().string()) + L"\" " +
           attributes + L" Len=\"" + std::to_wstring(length) + L"\" CRC=\"" + std::to_wstring(crc) + L"\"/>";
  }
  // The server's description of its tree: one plain file and a language file with two variants.
  void Describe(const std::string& base) {
    // The File of Lang.dll has no length or checksum of its own; its Parts carry them. A Part's
    // directory is relative to that of its File: "rus" under "Bin" is the served Bin/rus/Lang.dll.
    servertest::WriteAll(m_temp.Path() / "server" / "Soft.xml",
                         servertest::Utf16(L"<SoftWare Url=\"" + FromUtf8(base) + L"\">" +
                                               Entry("File", "Bin/new.txt", L"Directory=\"Bin\" Order=\"1\" TypUpdate=\"2\"") +
                                               L"<File Name=\"Lang.dll\" Directory=\"Bin\" Order=\"2\" TypFile=\"4\">" +
                                               Entry("Part", "Bin/enu/Lang.dll", L"Directory=\"enu\" Locale=\"ENU\"") +
                                               Entry("Part", "Bin/rus/Lang.dll", L"Directory=\"rus\" Locale=\"RUS\"") +
                                               L"</File></SoftWare>",
                                           true));
  }
  // The service with the maker's key pinned in the machine hive and the test CA trusted, as
  // update-sim runs it, in Russian.
  void StartSigned() {
    const auto key = servertest::PublicKeyOf(*servertest::g_keys / "maker.pem");
    ASSERT_TRUE(ProfileStore::Open(Hive::Machine).SetBinary(kMakerKeyPath, kMakerKeyValue, key));
    ASSERT_TRUE(WriteLanguage(L"RUS"));
    ::setenv("VEXO_RENOVO_CA_FILE", (*servertest::g_keys / "ca.pem").c_str(), 1);
    // The CA path must be in the environment when the program is spawned. The child has its own
    // copy from then on, so the variable can be removed here right afterwards.
    StartService();
    ::unsetenv("VEXO_RENOVO_CA_FILE");
  }

  test::TempDir m_temp;
  std::optional<servertest::UpdateServer> m_peer;
  // Declared after m_temp because its initializer uses that folder's path; members are built in
  // the order of their declaration.
  test::SessionBus m_daemon{BusExtra(m_temp.Path())};
  fs::path m_program;
  int m_pid = -1;
};

TEST_F(RenovoOnTheBus, ClientsAreServedAndToldOfTheStopAndAVanishedOneIsCut) {
  StartService();
  Sink first, second;
  auto a = Client(first);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Application(L"Novira"), S_OK);
  std::wstring config;
  // S_FALSE is still a success: the text is filled in, as the next line checks.
  EXPECT_EQ(a->GetConfig(config), S_FALSE) << "no configuration was there";
  EXPECT_NE(config.find(L"Renovo"), std::wstring::npos);
  // A check runs and is told to this client alone: the service asks over HTTPS only.
  EXPECT_EQ(a->StartCheck(L"http://h/d.xml", (m_temp.Path().wstring() + L"\\")), S_OK);
  // The call returned S_OK because the check was started; the refusal of the address comes later
  // as a notification, and the completion follows even so.
  ASSERT_TRUE(first.WaitFor(2));
  EXPECT_EQ(first.heard[0].first, nfErrorUpdate);
  EXPECT_TRUE(first.heard[0].second.starts_with(L"Plain HTTP refused: http://h/d.xml")) << ToUtf8(first.heard[0].second);
  EXPECT_EQ(first.heard[1].first, nfCheckComplete);

  // With the service running a second start ends at once; "/Service" only writes the unit.
  EXPECT_EQ(Run("/RegServer"), 0);
  EXPECT_FALSE(fs::exists(m_temp.Path() / "units" / "renovo.service"));
  EXPECT_EQ(Run("/Service"), 0);
  EXPECT_TRUE(fs::exists(m_temp.Path() / "units" / "renovo.service"));

  // A client whose connection vanishes without letting go.
  {
    auto raw = ipc::Bus::AtAddress(m_daemon.Address());
    ASSERT_TRUE(raw);
    // This takes client ID 2. The connection closes at the end of the block with nothing released,
    // so the service has to notice the loss from the bus.
    const auto r = raw->Call(bus::kName, bus::kManagerPath, bus::kManagerInterface, "CreateInstance", {}, "sss", 30s);
    ASSERT_EQ(r.status, ipc::CallStatus::Ok) << r.error;
  }
  auto b = Client(second);
  ASSERT_TRUE(b);
  ASSERT_EQ(::kill(m_pid, SIGTERM), 0);
  ASSERT_TRUE(first.WaitFor(3));
  // The second client hears a single message, the shutdown: the check that the first one started
  // was not told to it.
  ASSERT_TRUE(second.WaitFor(1));
  EXPECT_EQ(first.heard[2], (std::pair<std::uint32_t, std::wstring>{nfShutdown, L""}));
  EXPECT_EQ(second.heard[0], (std::pair<std::uint32_t, std::wstring>{nfShutdown, L""}));
  // Both clients are still held at this point, so the stop does not wait for them to leave.
  EXPECT_EQ(Wait(), 0);
  // Let go after the service has ended. The two starts counted below leave no room for one caused
  // by this.
  a.reset();
  b.reset();

  const std::string log = Log();
  EXPECT_EQ(Count(log, "Start - "), 2u) << log;  // the service's and "/Service"'s
  EXPECT_NE(log.find("Connect ID=1 Novira"), std::string::npos) << log;
  EXPECT_NE(log.find("Disconnect ID=2"), std::string::npos) << log;
  EXPECT_NE(log.find("Cut clients ID=2"), std::string::npos) << log;
  EXPECT_NE(log.find("Connect ID=3"), std::string::npos) << log;
}

TEST_F(RenovoOnTheBus, TheLastClientLeavingEndsTheServiceAndTheNextCallStartsItAgain) {
  StartService();
  Sink sink;
  auto a = Client(sink);
  ASSERT_TRUE(a);
  a.reset();
  // No signal was sent: the service ended by itself when its only client left.
  EXPECT_EQ(Wait(), 0);
  EXPECT_TRUE(sink.heard.empty()) << "nobody was left to tell";
  // The end of the process and the release of its name are separate events for the bus. The next
  // call must find the name free, or it would not cause a new start.
  WaitNameGone();

  // Started by the bus this time.
  auto b = Client(sink);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Application(L"Glossan"), S_OK);
  b.reset();
  // The bus started this one, so its end shows only in the name.
  WaitNameGone();
  const std::string log = Log();
  EXPECT_EQ(Count(log, "Start - "), 2u) << log;
  // Client numbers begin at 1 again in the new process.
  EXPECT_NE(log.find("Connect ID=1 Glossan"), std::string::npos) << log;
}

// Callers are judged by their user id, on the manager and on every instance.
TEST_F(RenovoOnTheBus, ACallerOfAnotherUserIsRefused) {
  // The service runs inside this process here, so the test can change the answer to who is
  // admitted while a client is connected.
  daemon::ModuleOptions o;
  o.rootFolder = m_temp.Path() / "Renovo";
  o.installRoot = m_temp.Path();
  daemon::CRenovoModule module(o, nullptr, nullptr);
  // Atomic because the test changes it while the service's loop runs on another thread.
  std::atomic<bool> admit{true};
  daemon::CRenovoBus service(module, ipc::Bus::AtAddress(m_daemon.Address(), bus::kName),
                             ipc::Bus::AtAddress(m_daemon.Address()), [&](std::uint32_t uid) {
                               return admit && uid == ::geteuid();
                             });
  ASSERT_TRUE(service.Start());
  std::thread loop([&] { module.RunMessageLoop(); });
  Sink sink;
  auto client = Client(sink);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Application(L"Novira"), S_OK);
  admit = false;
  // The instance was created while the caller was admitted, yet the call is refused: the judgement
  // is made per call and not once at the connection.
  EXPECT_EQ(client->Application(L"Novira"), E_ACCESSDENIED);
  // Starts as a success, so the refusal read below must have been set by Create.
  HRESULT hr = S_OK;
  EXPECT_FALSE(CRenovoClient::Create(m_daemon.Address(), sink, hr, 30s));
  EXPECT_EQ(hr, E_ACCESSDENIED);
  // Admitted again before letting go, because the join below returns only once the service has
  // seen its last client leave.
  admit = true;
  client.reset();
  loop.join();  // its last client left
}

TEST_F(RenovoOnTheBus, ACheckTellsAndAnUpdateReplacesAgainstTheSignedServer) {
  using namespace servertest;
  // The installation: one file older than the server's, a language file and its two variants on
  // the server only.
  WriteAll(m_temp.Path() / "Bin" / "new.txt", "old text");
  // Not a structure at all, just a text that can be recognized in the backup later.
  WriteAll(m_temp.Path() / "Renovo" / "Struct.xml", "old structure");
  // Both texts are eight bytes long, so the length is the same on both sides and only the checksum
  // shows that new.txt is out of date.
  const std::string base = ServeSigned("new text");
  Sink sink;
  auto client = Client(sink);
  ASSERT_TRUE(client);
  const std::wstring root = m_temp.Path().wstring() + L"/";
  const std::wstring url = FromUtf8(base + "Soft.xml");

  ASSERT_EQ(client->StartCheck(url, root), S_OK);
  auto heard = sink.Until(nfCheckComplete);
  // One replacement for new.txt, two copies and the completion: Lang.dll with its two variants
  // adds two copies, not three.
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].first, nfReplaceFile);
  EXPECT_NE(heard[0].second.find(L"Bin/new.txt"), std::wstring::npos) << ToUtf8(heard[0].second);
  EXPECT_EQ(heard[1].first, nfCopyFile);
  EXPECT_EQ(heard[2].first, nfCopyFile);
  EXPECT_EQ(heard[3], (std::pair<std::uint32_t, std::wstring>{nfCheckComplete, LoadResText(str::kCheckFound)}));
  EXPECT_EQ(ReadAll(m_temp.Path() / "Bin" / "new.txt"), "old text") << "a check changes nothing";

  // The check's messages are dropped so that the loop below judges the update alone.
  sink.heard.clear();
  ASSERT_EQ(client->StartUpdate(url, root), S_OK);
  heard = sink.Until(nfComplete);
  for (const auto& [cod, text] : heard) EXPECT_NE(cod, nfErrorUpdate) << ToUtf8(text);
  EXPECT_EQ(ReadAll(m_temp.Path() / "Bin" / "new.txt"), "new text");
  EXPECT_EQ(ReadAll(m_temp.Path() / "Bin" / "Lang.dll"), "russian") << "the machine's language";
  // The backup folder lies directly in the root. It keeps new.txt under its relative path, while
  // Struct.xml sits at the top of the folder and not under Renovo.
  bool backedUp = false;
  for (const auto& e : fs::directory_iterator(m_temp.Path()))
    if (e.path().filename().string().starts_with("Update_"))
      backedUp = ReadAll(e.path() / "Bin" / "new.txt") == "old text" && ReadAll(e.path() / "Struct.xml") == "old structure";
  EXPECT_TRUE(backedUp);
  CSoftWare saved;
  saved.Create();
  EXPECT_NO_THROW(saved.LoadFile(m_temp.Path() / "Renovo" / "Struct.xml"));
  // The text put there before has given way to a real structure. It lists new.txt and Lang.dll;
  // the variants are Parts of the latter and do not count as files.
  EXPECT_EQ(saved.files.size(), 2u);
  client.reset();
}

// An installation two update runs left, rolled back through the saved updates a client lists,
// then switched to English.
TEST_F(RenovoOnTheBus, AnUpdateIsRolledBackAndTheLanguageSwitchedOnTheSameRoot) {
  using namespace servertest;
  const fs::path server = m_temp.Path() / "server";
  const std::string base = ServeSigned("old text");
  Sink sink;
  auto client = Client(sink);
  ASSERT_TRUE(client);
  const std::wstring root = m_temp.Path().wstring() + L"/";
  const std::wstring url = FromUtf8(base + "Soft.xml");
  auto Until = [&](std::uint32_t code) {
    auto heard = sink.Until(code);
    for (const auto& [cod, text] : heard) EXPECT_NE(cod, nfErrorUpdate) << ToUtf8(text);
    EXPECT_EQ(heard.back().first, code);
    // Emptied after each wait, because nfComplete is awaited three times in this test and an old
    // one would end the next wait too early.
    sink.heard.clear();
    return heard;
  };
  ASSERT_EQ(client->StartUpdate(url, root), S_OK);
  Until(nfComplete);
  WriteAll(server / "Bin" / "new.txt", "new text");
  // The served text has changed, so its checksum in the description has to be renewed before the
  // second update; the length stays at eight.
  Describe(base);
  ASSERT_EQ(client->StartUpdate(url, root), S_OK);
  Until(nfComplete);
  ASSERT_EQ(ReadAll(m_temp.Path() / "Bin" / "new.txt"), "new text");

  std::wstring updates;
  ASSERT_EQ(client->GetUpdates(root, updates), S_OK);
  CUpdateList list;
  list.XMLLoadText(updates);
  // Two updates ran but one is listed: the first found none of the files in place, and only the
  // second replaced something.
  ASSERT_EQ(list.items.size(), 1u) << ToUtf8(updates);
  // Kept from the list before the rollback, which renames the folder.
  const fs::path folder = ToUtf8(list.items[0].Path);
  // The date from the list is what picks the saved update.
  ASSERT_EQ(client->RollbackUpdate(root, list.items[0].Date.Value()), S_OK);
  Until(nfRollbackComplete);
  EXPECT_EQ(ReadAll(m_temp.Path() / "Bin" / "new.txt"), "old text");
  EXPECT_FALSE(fs::exists(folder));
  // The saved update is kept under a new name beside the old place: Update_X becomes
  // RollbackUpdate_X.
  EXPECT_TRUE(fs::is_directory(folder.parent_path() / ("Rollback" + folder.filename().string())));

  ASSERT_EQ(ReadAll(m_temp.Path() / "Bin" / "Lang.dll"), "russian");
  // Needs no server: the updates above put both variants under Bin, and the switch copies the
  // English one over Lang.dll.
  ASSERT_EQ(client->Glossan(L"ENU", root), S_OK);
  const auto heard = Until(nfComplete);
  // One message for the copied file, source before target, and one for the completion.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].second, FromUtf8((m_temp.Path() / "Bin" / "enu" / "Lang.dll").string()) + L"->" +
                                 FromUtf8((m_temp.Path() / "Bin" / "Lang.dll").string()));
  EXPECT_EQ(heard[1].second, L"Change language is completed");
  EXPECT_EQ(ReadAll(m_temp.Path() / "Bin" / "Lang.dll"), "english");
  std::wstring stored;
  // The service ran as its own process, so the value read here shows that the switch was stored;
  // it was RUS when the service started.
  EXPECT_TRUE(ReadLanguage(stored));
  EXPECT_EQ(stored, L"ENU");
  client.reset();
}

}  // namespace
}  // namespace vexo::renovo
