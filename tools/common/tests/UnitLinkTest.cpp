// The four ways to a unit, each against the simulated unit (or the cloud server with the unit
// behind it) over real sockets and a pseudo-terminal. The page's wait stands for the window's
// message loop: it hands queued frames to the shell as the main window does, and it ends where
// the real wait's time would be over, once the last word the peer will say has come.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/testsupport/PeerProcess.h"
#include "common/link/testsupport/TestKeys.h"
#include "common/link/testsupport/UnitSimProcess.h"
#include "platform/environment/Environment.h"
#include "platform/profile/Profile.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "tools/common/ConnectSettings.h"
#include "tools/common/UnitLink.h"

namespace {

using vexo::test::FieldText;
using vexo::test::Line;
using vexo::test::UnitSimProcess;
using namespace std::chrono_literals;

// SetUp writes these sixteen bytes into the machine profile as the guest key's start value, before
// the shell under test is created.
constexpr LinkKeyBytes kGuestStart = {0x47, 0x75, 0x65, 0x73, 0x74, 0x53, 0x74, 0x61,
                                      0x72, 0x74, 0x56, 0x61, 0x6C, 0x75, 0x65, 0x21};
// The tests give this key to the simulator with --key and to the shell on standard input; both
// ends need the same one, as the test with another key shows.
const char kUnitKeyHex[] = "00112233445566778899AABBCCDDEEFF";

// The main window's sink: it keeps what was posted and wakes the wait.
class MainSink final : public vexo::IMessageSink {
 public:
  // The message is stored under the lock that the wait's condition reads under, so a post that
  // falls between the check and the sleep is not lost.
  void Post(std::uint32_t message, std::uintptr_t, std::intptr_t) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(message);
    m_cv.notify_all();
  }
  // Posts that came while nobody waited end the next wait at once, and one wait takes them all:
  // after three posts m_taken goes from 0 to 3 and the next call sleeps until a fourth. The caller
  // must therefore empty its queue after each wake and not count on one wake per message.
  bool WaitPost(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    const bool got = m_cv.wait_for(lock, timeout, [&] { return m_taken < m_posted.size(); });
    m_taken = m_posted.size();
    return got;
  }
  std::size_t Count(std::uint32_t message) {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count(m_posted.begin(), m_posted.end(), message));
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::uint32_t> m_posted;
  std::size_t m_taken = 0;
};

// Stands in for the connection page: it hands out a prepared target and records what the link code
// does to the page, so that a test can check it afterwards.
class FakePage final : public ISetranoPage {
 public:
  FakePage(CToolApp& app, MainSink& main) : m_app(app), m_main(main) {}

  // The target is returned without any check of its fields. A test fills it in before it opens the
  // link.
  std::optional<LinkTarget> Exchange() override { return target; }
  void DisableAll() override { calls.push_back("disable"); }
  void EnableAll() override { calls.push_back("enable"); }
  void StartProgress() override { calls.push_back("progress"); }
  void SetButtonText(const std::wstring& text) override { button = text; }
  void PrepareUnit() override { calls.push_back("prepare"); }
  void ResetUnit() override { calls.push_back("reset"); }
  void StartMainTimer(std::chrono::milliseconds period) override { mainTimer = period; }
  void StopMainTimer() override { mainTimer = 0ms; }
  void SetStatus(const std::wstring& text) override { status = text; }
  void Warn(const std::wstring& text) override { warnings.push_back(text); }
  // The requested time is kept for the tests to compare, because Pump may end much earlier or run
  // longer than that.
  bool WaitAnswer(std::chrono::milliseconds timeout) override {
    waited = timeout;
    return Pump(timeout, lastWord);
  }
  // Hands the frames to the shell until it has the identification, or the time is over: the
  // last word (when given) is what the peer says last, after which only the time would pass.
  bool Pump(std::chrono::milliseconds timeout, const std::function<bool()>& done = {}) {
    // The deadline is at least ten seconds, whatever the caller asked for: 5000 ms and 9000 ms
    // both become 10000 ms. A slow machine then does not turn a good link into a failure.
    const auto end = std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(10000));
    while (std::chrono::steady_clock::now() < end) {
      while (auto f = m_app.m_frames.Get()) m_app.NoteUnitFrame(*f);
      // The answer is looked at after the queue is emptied and before done, so an identification
      // that arrives together with the last word still counts as success.
      if (m_app.m_answer.IsSet()) return true;
      if (done && done()) return false;
      // The short limit brings the loop back to done and to the deadline even when nothing is
      // posted.
      m_main.WaitPost(20ms);
    }
    return false;
  }

  // It starts engaged with a default target, so tests can write through it directly; an empty
  // optional would stand for a field that failed its check.
  std::optional<LinkTarget> target = LinkTarget{};
  // Left empty, the wait ends with the identification or with the time.
  std::function<bool()> lastWord;
  std::vector<std::string> calls;
  std::vector<std::wstring> warnings;
  std::wstring status, button;
  std::chrono::milliseconds mainTimer{0}, waited{0};

 private:
  CToolApp& m_app;
  MainSink& m_main;
};

// The test's own loopback address for the cloud's fixed ports.
std::string CloudAddress() {
  // The counter gives each call in the process another last octet, from 2 to 251, before it starts
  // over, so tests do not meet on one address and port.
  static int next = 0;
  const int pid = static_cast<int>(::getpid());
  return vexo::ToUtf8(vexo::Format(L"127.%d.%d.%d", 1 + (pid >> 8) % 250, pid & 0xFF, 2 + next++ % 250));
}

class UnitLink : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is set before the profile's path is asked for and before the shell starts, so
    // whatever reads it gets this test's own folder. The assertion below is fatal, and the test
    // body does not run when the value cannot be stored.
    vexo::SetEnvironmentValue("VEXO_HOME", m_dir.Path().string());
    vexo::ProfileStore machine(vexo::ProfileStore::HivePath(vexo::Hive::Machine));
    ASSERT_TRUE(machine.SetBinary(vexo::kKeysProfileKey, kGuestKeyStartValue,
                                  vexo::ProfileBytes(kGuestStart.begin(), kGuestStart.end())));
  }
  // The shell goes first, while the sink and the folder it was given still exist. The page keeps a
  // reference to it but does not use it while being destroyed.
  void TearDown() override { m_app.reset(); }

  // Creates a fresh shell and then a page bound to it. The page must be replaced together with the
  // shell, since it holds a reference to it.
  CToolApp& Start(ToolKind tool, std::vector<std::wstring> args, const std::string& input = {}) {
    m_app = std::make_unique<CToolApp>(tool);
    // This stream ends with the function, so the shell has to be done with its input when
    // InitInstance returns.
    std::istringstream in(input);
    m_app->InitInstance({m_dir.Path(), m_dir.Path(), std::move(args), &in, {1, 0, 0, 0}});
    m_app->SetMainWindow(&m_main);
    m_page = std::make_unique<FakePage>(*m_app, m_main);
    return *m_app;
  }
  std::string MainLog() {
    // Waits for the log's pending lines to be written before the files are read; otherwise a
    // search could miss the newest ones.
    m_app->m_mainLog->WaitDrained(5s);
    std::string all;
    // The files come in no particular order, so the result suits a search for a piece of text but
    // not a check of the sequence.
    for (const auto& e : std::filesystem::directory_iterator(m_dir.Path() / "BadCfg")) {
      std::ifstream in(e.path());
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
  // The console's start: the key on standard input.
  CToolApp& StartFromConsole(std::uint16_t port, bool cloud, const std::string& cloudHost = {}) {
    // The values travel through the real switch parser. Port 46000 becomes -h46000, and a cloud
    // link adds -u and the server's address after -c.
    std::vector<std::wstring> args{L"-l127.0.0.1", vexo::Format(L"-h%d", port), L"-i1234", L"-k"};
    if (cloud) {
      args.push_back(L"-u");
      args.push_back(L"-c" + vexo::FromUtf8(cloudHost));
    }
    CToolApp& app = Start(ToolKind::Setrano, args, std::string(kUnitKeyHex) + "\r\n");
    // This does by hand what the real page does at its start: it turns the switches into values
    // and sets the kind. The key text is left out of the target, so the key can come just from
    // what the shell read on standard input.
    const ConnectValues v = CommandLineValues(app.m_line, {});
    app.m_typConnect = v.kind;
    m_page->target->address = v.address;
    m_page->target->port = v.ipPort;
    m_page->target->ident = v.ident;
    return app;
  }

  vexo::test::TempDir m_dir;
  MainSink m_main;
  std::unique_ptr<CToolApp> m_app;
  std::unique_ptr<FakePage> m_page;
};

// Matches a received request whose data begins with 81; the offset and length behind it are left
// to the tests.
bool IsRead(const std::string& l) { return Line("RX", {{"kind", 4}, {"sub", 3}})(l) && FieldText(l, "data").rfind("81", 0) == 0; }
bool IsOwnNet(const std::string& l) { return Line("RX", {{"kind", 4}, {"sub", 3}})(l) && FieldText(l, "data") == "84"; }
auto Bye = Line("BYE", {{"kind", 3}, {"sub", 4}, {"len", 17}});

TEST_F(UnitLink, KindOneFromTheConsoleConnectsAndStopsWithTwoCloseFrames) {
  UnitSimProcess unit({"--ident", "1234", "--key", kUnitKeyHex, "--identify", "--type", "14", "--layout", "2"});
  ASSERT_NE(unit.Port(), 0);
  CToolApp& app = StartFromConsole(unit.Port(), false);
  ASSERT_EQ(app.m_typConnect, kTypIp);
  SetranoOpenLink(app, *m_page);
  EXPECT_EQ(m_page->button, L"Отключиться");
  // The button is checked before the identification is waited for; on this kind the test pumps the
  // frames itself.
  EXPECT_TRUE(m_page->Pump(5000ms));
  ASSERT_TRUE(app.m_unit);
  EXPECT_EQ(app.m_unit->type, 14);
  EXPECT_TRUE(app.IsNewLayoutUnit());
  EXPECT_FALSE(app.m_defaultKey);
  ASSERT_TRUE(unit.WaitLines(IsRead, 8));
  ASSERT_TRUE(unit.WaitLines(IsOwnNet, 1));
  const auto reads = unit.Matching(IsRead);
  // After 81 come two numbers, low byte first: 00 04 is 1024 and 80 00 is 128. In the last read 80
  // 07 is 1920, so the eight reads cover 1024 up to 2047.
  EXPECT_EQ(FieldText(reads.front(), "data"), "8100048000");
  EXPECT_EQ(FieldText(reads.back(), "data"), "8180078000");  // 1024 + 7 x 128

  SetranoOpenLink(app, *m_page);  // the button again stops it
  EXPECT_FALSE(app.m_receiver.IsRunning());
  EXPECT_EQ(m_page->button, L"Подключиться");
  // The order counts: the first close frame goes to the unit's full address 1234.0 and the second
  // to 0.0.
  ASSERT_TRUE(unit.WaitLines(Bye, 2));
  const auto byes = unit.Matching(Bye);
  EXPECT_EQ(FieldText(byes[0], "dst"), "1234.0");
  EXPECT_EQ(FieldText(byes[1], "dst"), "0.0");
  EXPECT_EQ(FieldText(byes[1], "data"), "00D20400");  // the unit's short form
  const std::string log = MainLog();
  EXPECT_NE(log.find("bind - 0.0.0.0:"), std::string::npos);
  // The text searched for is a piece from the middle of the key's digits; the key must not show up
  // in the log.
  EXPECT_EQ(log.find("AABBCC"), std::string::npos);
}

TEST_F(UnitLink, EmptyKeyConnectsOnTheDefaultKeyWithAWarning) {
  UnitSimProcess unit({"--ident", "1234", "--identify"});
  CToolApp& app = Start(ToolKind::Setrano, {L"-l127.0.0.1", vexo::Format(L"-h%d", unit.Port()), L"-i1234"});
  app.m_typConnect = kTypIp;
  // The address in host order, highest byte first: 7F 00 00 01 is 127.0.0.1.
  m_page->target->address = 0x7F000001;
  m_page->target->port = unit.Port();
  m_page->target->ident = 1234;
  SetranoOpenLink(app, *m_page);
  EXPECT_TRUE(m_page->Pump(5000ms));
  EXPECT_TRUE(app.m_defaultKey);
  // The warning has to be in both places, on the page for the user and in the main log.
  EXPECT_EQ(m_page->status, app.LoadStr(kStrDefaultKeyUsed));
  EXPECT_NE(MainLog().find(vexo::ToUtf8(app.LoadStr(kStrDefaultKeyUsed))), std::string::npos);
}

TEST_F(UnitLink, KindThreeThroughTheRelayWithTheUnitsKey) {
  const std::string cloud = CloudAddress();
  UnitSimProcess relay({"--cloud", cloud, "--ident", "1234", "--key", kUnitKeyHex, "--identify", "--type", "12"});
  ASSERT_NE(relay.Port(), 0);
  CToolApp& app = StartFromConsole(46000, true, cloud);
  ASSERT_EQ(app.m_typConnect, kTypCloudKey);
  SetranoOpenLink(app, *m_page);
  // Opening a cloud link waits inside the call through the page's WaitAnswer, so the unit is known
  // when it returns and no extra pump is needed.
  EXPECT_EQ(m_page->waited, 9000ms);
  EXPECT_EQ(m_page->mainTimer, 20000ms);
  ASSERT_TRUE(app.m_unit);
  EXPECT_EQ(app.m_unit->type, 12);
  ASSERT_TRUE(relay.WaitLines(IsRead, 8));
  ASSERT_TRUE(relay.WaitLines(IsOwnNet, 1));
  // The exact count guards against repeats: eight reads, one request with data 84 and one for the
  // identification make ten.
  EXPECT_EQ(relay.Matching(Line("RX", {{"kind", 4}, {"sub", 3}, {"port", 4997}})).size(), 10u);  // once the identification
  SetranoOpenLink(app, *m_page);
  EXPECT_TRUE(relay.WaitLines(Bye, 2));
}

TEST_F(UnitLink, KindThreeWithAnotherKeyIsAWrongKey) {
  const std::string cloud = CloudAddress();
  UnitSimProcess relay({"--cloud", cloud, "--ident", "1234", "--key", "FFEEDDCCBBAA99887766554433221100", "--identify"});
  CToolApp& app = StartFromConsole(46000, true, cloud);
  // With another key the unit still answers on the link level but no identification follows.
  // Ending the wait there gives the same outcome as the full time, just sooner.
  m_page->lastWord = [&] { return app.m_unitAnswered.load(); };
  SetranoOpenLink(app, *m_page);
  EXPECT_EQ(m_page->status, L"Неверный ключ");
  EXPECT_EQ(m_page->mainTimer, 0ms);
  EXPECT_TRUE(app.m_receiver.IsRunning());  // until the page's timer stops it
}

TEST_F(UnitLink, KindThreeByHandChecksTheKeyFirst) {
  CToolApp& app = Start(ToolKind::Setrano, {});
  app.m_typConnect = kTypCloudKey;
  m_page->target->ident = 1234;
  // The empty key has its own message. Four characters, eight letters without a digit, and eight
  // characters that begin with one letter three times running all get text 1100.
  for (const wchar_t* key : {L"", L"abc1", L"abcdefgh", L"aaab1234"}) {
    m_page->target->keyText = key;
    SetranoOpenLink(app, *m_page);
  }
  EXPECT_EQ(m_page->warnings, (std::vector<std::wstring>{L"Не введен ключ", app.LoadStr(1100), app.LoadStr(1100),
                                                          app.LoadStr(1100)}));
  EXPECT_FALSE(app.m_receiver.IsRunning());
  // The key is refused before the page is touched: no control was disabled and no progress
  // started.
  EXPECT_TRUE(m_page->calls.empty());
}

// Kind 2: what the status server and the unit behind it say, and what the page shows once the
// wait is over.
struct CloudCase {
  // Becomes the last part of the test's name, so it has to consist of letters, digits or
  // underscores.
  const char* name;
  std::vector<std::string> peer;  // none: no server at all
  // This flag decides whether a server is started; the Pressed case has an empty peer list too and
  // does get one.
  bool noServer;
  const wchar_t* status;
};

class KindTwo : public UnitLink, public ::testing::WithParamInterface<CloudCase> {};

TEST_P(KindTwo, StatusAfterTheWait) {
  const CloudCase& c = GetParam();
  const std::string cloud = CloudAddress();
  std::unique_ptr<UnitSimProcess> server;
  if (!c.noServer) {
    std::vector<std::string> args{"--cloud", cloud, "--ident", "1234", "--identify"};
    args.insert(args.end(), c.peer.begin(), c.peer.end());
    server = std::make_unique<UnitSimProcess>(args);
    ASSERT_NE(server->Port(), 0);
  }
  CToolApp& app = Start(ToolKind::Setrano, {L"-c" + vexo::FromUtf8(cloud)});
  app.m_typConnect = kTypCloudButtons;
  m_page->target->ident = 1234;
  const bool unit = std::find(c.peer.begin(), c.peer.end(), "--no-unit") == c.peer.end();
  // The unit that identifies itself says so last; otherwise the last word is its link-level
  // answer, or the server's.
  const bool identifies = unit && std::find(c.peer.begin(), c.peer.end(), "0") == c.peer.end() && !c.noServer;
  if (!identifies)
    m_page->lastWord = [&] { return c.noServer || (unit ? app.m_unitAnswered.load() : app.m_cloudAnswered.load()); };
  SetranoOpenLink(app, *m_page);
  EXPECT_EQ(m_page->waited, 9000ms);
  EXPECT_EQ(m_page->status, c.status);
  // The second call must stop the link after a failed wait as well as after a good one.
  SetranoOpenLink(app, *m_page);
  EXPECT_FALSE(app.m_receiver.IsRunning());
  if (server) {
    server->Command("quit");
    // No line is expected to match, so this just gives late output up to 300 ms to arrive before
    // the absence of close frames is checked.
    server->WaitLines(Line("never"), 1, 300ms);
    EXPECT_TRUE(server->Matching(Line("BYE")).empty());  // kind 2 sends no close frames
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cloud, KindTwo,
    ::testing::Values(CloudCase{"NoCloud", {}, true, L"Не найден VEXOCloud"},
                      CloudCase{"NoUnit", {"--no-unit"}, false, L"Не найден ЛБ"},
                      CloudCase{"ButtonsNotPressed", {"--buttons", "0"}, false, L"Не нажаты кнопки ЛБ"},
                      CloudCase{"Pressed", {}, false, L"Авторизация успешно пройдена"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnitLink, KindZeroOnASerialLine) {
  vexo::test::PeerProcess unit(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_UnitSim", {"--serial", "--identify", "--type", "6"});
  ASSERT_TRUE(unit.WaitLines(Line("PTY"), 1, 10s));
  std::string pty;
  // The simulator prints the name of its terminal after "PTY ", four characters: "PTY /dev/pts/5"
  // gives "/dev/pts/5".
  for (const auto& l : unit.Lines())
    if (l.rfind("PTY ", 0) == 0) pty = l.substr(4);
  CToolApp& app = Start(ToolKind::Setrano, {});
  app.m_typConnect = kTypCom;
  m_page->target->portName = vexo::FromUtf8(pty);
  SetranoOpenLink(app, *m_page);
  EXPECT_TRUE(app.m_port.IsOpen());
  EXPECT_TRUE(m_page->Pump(5000ms));
  ASSERT_TRUE(app.m_unit);
  EXPECT_EQ(app.m_unit->type, 6);
  EXPECT_TRUE(unit.WaitLines(IsRead, 8, 10s));
  const auto ident = unit.Lines();
  // On the serial line the requests go from 0.1 to 0.0, without the unit's identifier in the
  // address.
  EXPECT_TRUE(std::any_of(ident.begin(), ident.end(), [](const std::string& l) {
    return Line("RX", {{"kind", 4}, {"sub", 3}})(l) && FieldText(l, "src") == "0.1" && FieldText(l, "dst") == "0.0";
  }));
  SetranoOpenLink(app, *m_page);
  EXPECT_FALSE(app.m_port.IsOpen());
  EXPECT_EQ(m_page->button, L"Подключиться");
  unit.CloseStdin();
  unit.WaitLines(Line("never"), 1, 2s);  // its output ends with it
  const auto lines = unit.Lines();
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), Line("RX", {{"kind", 3}})));  // closed without frames
}

TEST_F(UnitLink, FlasmoKindOneAnswersOrSaysNoLink) {
  UnitSimProcess unit({"--ident", "77", "--identify"});
  CToolApp& app = Start(ToolKind::Flasmo, {});
  // Flasmo gets its target as an argument and does not ask the page for it, and the call itself
  // reports whether the unit answered.
  LinkTarget t;
  t.kind = kTypIp;
  t.address = 0x7F000001;
  t.port = unit.Port();
  t.ident = 77;
  t.device = 2;
  t.keyText = L"";
  app.m_device = 2;
  EXPECT_TRUE(FlasmoOpenLink(app, *m_page, t));
  EXPECT_EQ(m_page->waited, 5000ms);
  // The text joins identifier and device number, 77 and 2.
  EXPECT_EQ(app.GetUnitText(), L"77.2");
  StopUnitLink(app);
  EXPECT_TRUE(unit.WaitLines(Bye, 2));
  // Nobody at that identifier: no identification comes.
  t.ident = 78;
  // The wait gives up on its first look unless an answer is already set. An answer left over from
  // the first link would therefore make the call succeed and fail this test.
  m_page->lastWord = [] { return true; };
  EXPECT_FALSE(FlasmoOpenLink(app, *m_page, t));
  EXPECT_EQ(m_page->status, L"Нет связи с устройством");
  StopUnitLink(app);
}

}  // namespace
