// Real Zarvo processes offscreen on one per-user folder, each against a dispatch-server simulator
// of its own on 127.0.0.1: the lock file and the local socket decide between them, as for two
// consoles an operator starts. Every wait is on a line of the shared log, with a deadline.
#include <stdlib.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/testsupport/PeerProcess.h"
#include "console/model/ListDisp.h"
#include "console/model/ParPultC.h"
#include "console/shell/ConnectSession.h"
#include "platform/environment/Environment.h"
#include "platform/process/Process.h"
#include "platform/process/StopSignals.h"
#include "platform/testsupport/TempDir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kParkSim = std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim";
const std::string kDispPeer = std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_DispPeer";
constexpr auto kDeadline = 30s;

// Polls until the condition holds.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kDeadline) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

void SetEnv(const char* name, const std::string& value, std::string& old) {
  if (const auto v = vexo::EnvironmentValue(name)) old = *v;
  vexo::SetEnvironmentValue(name, value);
}

void RestoreEnv(const char* name, const std::string& old) {
  if (old.empty())
    vexo::RemoveEnvironmentValue(name);
  else
    vexo::SetEnvironmentValue(name, old);
}

// What the server counts of a park the simulator wrote: the last number of its shape line.
std::string Devices(const std::string& shape) { return shape.substr(shape.rfind(' ') + 1); }

// One simulated dispatch server that lets one user in with a password of its own.
class Server {
 public:
  Server(const fs::path& dir, const std::string& user) {
    fs::create_directories(dir);
    m_password = "pw-" + user + "-" + std::to_string(vexo::ProcessId());
    std::ofstream(dir / "password") << m_password << "\n";
    vexo::test::PeerProcess park(kParkSim, {"park", "--out", (dir / "park.xml").string(), "--lifts", "5",
                                            "--streets", "1", "--ident", "4660"});
    const auto shape = park.NextLine(20s);  // "LIFTS 5 STREETS 1 IDENT 4660 DEVICES 6"
    vexo::test::PeerProcess key(
        kParkSim, {"key", "--user", user, "--password-file", (dir / "password").string(), "--key-file",
                   (dir / "key").string()});
    key.NextLine(20s);  // it prints nothing: the end of its output is the end of its work
    std::string hex;
    std::ifstream(dir / "key") >> hex;
    if (!shape || hex.empty()) {
      ADD_FAILURE() << "the simulator made no park or key for " << user;
      return;
    }
    m_peer = std::make_unique<vexo::test::PeerProcess>(
        kDispPeer,
        std::vector<std::string>{"--key", hex, "--serve", "--script", "--data", "--timeout", "600", "--lifts",
                                 Devices(*shape), "--ident", "4660", "--struct", (dir / "park.xml").string()});
    for (int i = 0; i < 2; ++i) {
      const auto line = m_peer->NextLine(20s);
      if (!line) break;
      if (line->rfind("PORT ", 0) == 0) m_port = std::stoi(line->substr(5));
      if (line->rfind("DATA ", 0) == 0) m_dataPort = std::stoi(line->substr(5));
    }
    if (m_port == 0 || m_dataPort == 0) ADD_FAILURE() << "the server for " << user << " did not start";
  }

  int Port() const { return m_port; }
  int DataPort() const { return m_dataPort; }
  const std::string& Password() const { return m_password; }

 private:
  std::unique_ptr<vexo::test::PeerProcess> m_peer;  // stopped with the server
  std::string m_password;
  int m_port = 0, m_dataPort = 0;
};

class TwoConsolesTest : public ::testing::Test {
 protected:
  TwoConsolesTest() {
    SetEnv("VEXO_HOME", (m_dir / "home").string(), m_oldHome);
    SetEnv("VEXO_MACHINE", (m_dir / "machine").string(), m_oldMachine);
    // The standard folder name: elsewhere the console would first ask about its folder.
    SetEnv("VEXO_PROGRAM_DIR", (m_dir / "Zarvo").string(), m_oldProgramDir);
    fs::create_directories(m_dir / "home");
    fs::create_directories(m_dir / "Zarvo");
    vexo::test::PeerProcess keys(kParkSim, {"keys"});
    keys.NextLine(20s);
  }
  // The consoles end before their servers, as they would leave a running server.
  ~TwoConsolesTest() override {
    for (auto& console : m_consoles) Stop(*console);
    m_consoles.clear();
    m_servers.clear();
    RestoreEnv("VEXO_HOME", m_oldHome);
    RestoreEnv("VEXO_MACHINE", m_oldMachine);
    RestoreEnv("VEXO_PROGRAM_DIR", m_oldProgramDir);
  }

  const Server& AddServer(const std::string& name, const std::string& user) {
    m_servers.push_back(std::make_unique<Server>(m_dir / name, user));
    return *m_servers.back();
  }

  struct Target {
    std::wstring connection;
    const Server* server;
  };
  // The list file: one remote connection per target, to its server's ports.
  void WriteList(const std::vector<Target>& targets) {
    std::error_code ec;
    fs::remove(m_dir / "home" / "ListConnect.XML", ec);
    CListDisp list(m_dir / "home", vexo::SettingsEnv{nullptr, nullptr});
    list.Open();
    for (const auto& t : targets) {
      auto record = list.NewConnection();
      record->Name = t.connection;
      auto& par = dynamic_cast<CParPultC&>(*record->Param);
      par.AddrServ = {L"127.0.0.1", L"", L""};
      par.IP = {IPv4Bytes{127, 0, 0, 1}, IPv4Bytes{}, IPv4Bytes{}};
      par.TotalAddr = 1;
      par.PortServ = static_cast<std::uint16_t>(t.server->Port());
      par.PortData = static_cast<std::uint16_t>(t.server->DataPort());
      par.Remote = true;
      par.UseCloud = par.UseDomain = false;
      list.AddConnection(std::move(record));
    }
    list.Save();
  }

  // A console started as an operator starts it with its connection: it logs on by itself.
  QProcess& Start(const std::wstring& connection, const std::wstring& user, const std::string& password) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(QString::fromStdString(ZARVO_PROGRAM), {QStringLiteral("-r") + QString::fromStdWString(connection),
                                             QStringLiteral("-u") + QString::fromStdWString(user),
                                             QStringLiteral("-w") + QString::fromStdString(password)});
    EXPECT_TRUE(p->waitForStarted(5000));
    m_consoles.push_back(std::move(p));
    return *m_consoles.back();
  }

  // A stop closes the console as its exit command does; one that does not end is killed.
  static void Stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(10000)) {
      p.kill();
      p.waitForFinished(5000);
    }
  }

  // How many lines of the shared main log hold the text.
  int LogCount(const std::string& text) const {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(m_dir / "home" / "LogZarvoBad", ec), end; !ec && it != end;
         it.increment(ec)) {
      std::ifstream in(it->path());
      for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) ++n;
    }
    return n;
  }
  std::string LogText() const {
    std::string all;
    std::error_code ec;
    for (fs::directory_iterator it(m_dir / "home" / "LogZarvoBad", ec), end; !ec && it != end;
         it.increment(ec)) {
      std::ifstream in(it->path());
      all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
  bool WaitLog(const std::string& text, int count = 1) {
    const bool seen = WaitUntil([&] { return LogCount(text) >= count; });
    if (!seen)
      ADD_FAILURE() << "the log never held \"" << text << "\" " << count << " time(s):\n" << LogText();
    return seen;
  }
  static std::string Connected(const std::string& connection, const std::string& user) {
    return "Удаленное подключение NumIP=0 " + connection + "/" + user + "/ - успешно";
  }
  static std::string Connecting(const std::string& connection, const std::string& user) {
    return "Удаленное подключение " + connection + "/" + user + "/ - начало";
  }
  static std::string Refused(const std::string& user) {
    return "Пользователь " + user + " уже запустил приложение Zarvo";
  }

  vexo::test::TempDir m_dir;
  std::vector<std::unique_ptr<Server>> m_servers;
  std::vector<std::unique_ptr<QProcess>> m_consoles;

 private:
  std::string m_oldHome, m_oldMachine, m_oldProgramDir;
};

TEST_F(TwoConsolesTest, ASecondConsoleForTheIdentityIsRefusedWhileOthersConnect) {
  const Server& main = AddServer("main", "oper");
  const Server& joined = AddServer("joined", "c");
  ASSERT_TRUE(main.Port() && joined.Port());
  // "a.b" with user "c" and "a" with user "b.c" are one identity.
  WriteList({{L"Main", &main}, {L"a.b", &joined}, {L"a", &joined}});

  QProcess& first = Start(L"Main", L"oper", main.Password());
  ASSERT_TRUE(WaitLog(Connected("Main", "oper")));
  // The second logs the refusal and never tries the server. Its error box waits for an OK
  // nobody can press offscreen (the notice to the first goes out after it): the test ends it.
  QProcess& second = Start(L"Main", L"oper", main.Password());
  ASSERT_TRUE(WaitLog(Refused("oper")));
  EXPECT_EQ(LogCount(Connecting("Main", "oper")), 1);
  Stop(second);
  EXPECT_EQ(first.state(), QProcess::Running);

  // Another connection under another user connects; the same identity spelled otherwise is
  // refused.
  Start(L"a.b", L"c", joined.Password());
  ASSERT_TRUE(WaitLog(Connected("a.b", "c")));
  Start(L"a", L"b.c", joined.Password());
  ASSERT_TRUE(WaitLog(Refused("b.c")));
  EXPECT_EQ(LogCount(Connecting("a", "b.c")), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(TwoConsolesTest, AKilledConsoleLetsItsIdentityGo) {
  const Server& main = AddServer("main", "oper");
  ASSERT_TRUE(main.Port());
  WriteList({{L"Main", &main}});
  QProcess& first = Start(L"Main", L"oper", main.Password());
  ASSERT_TRUE(WaitLog(Connected("Main", "oper")));
  first.kill();
  ASSERT_TRUE(first.waitForFinished(10000));

  // The simulator serves one console: the next one gets a server of its own on the connection.
  const Server& again = AddServer("again", "oper");
  ASSERT_TRUE(again.Port());
  WriteList({{L"Main", &again}});
  Start(L"Main", L"oper", again.Password());
  ASSERT_TRUE(WaitLog(Connected("Main", "oper"), 2));
  EXPECT_EQ(LogCount(Refused("oper")), 0);
}

// A console waiting in its connection dialog, started as a background job of a script is (with
// Ctrl+C ignored), still ends on Ctrl+C, at once and with the interrupted code.
TEST_F(TwoConsolesTest, CtrlCEndsAConsoleStillInItsConnectionDialogThoughItStartedIgnoringIt) {
  auto ignored = std::make_unique<vexo::InterruptIgnored>();
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(QString::fromStdString(ZARVO_PROGRAM), {});
  const bool started = p.waitForStarted(5000);
  ignored.reset();
  ASSERT_TRUE(started);
  // The dialog is up once the start is logged; nobody answers it offscreen.
  EXPECT_TRUE(WaitUntil([&] { return LogCount("Start v") == 1; }));
  ASSERT_TRUE(vexo::SendInterrupt(static_cast<int>(p.processId())));
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 130);
  EXPECT_EQ(LogCount("Stopped by a signal"), 1);
}

}  // namespace
