// The application's two database connections: directly against the test server, and through the
// dispatch server in transit mode (a recording relay).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "reports/app/TavrinApp.h"
#include "reports/app/tests/TavrinTestSupport.h"
#include "reports/data/ReDirectDB.h"
#include "reports/data/testsupport/PgServer.h"

using reports_test::TheServer;
using namespace vexo::tavrin;

using tavrin_test::LogText;
using tavrin_test::TempDir;

namespace {

// Answers OpenSQLConn per connection as told and keeps what was asked.
class RecordingRelay : public SDBRemote {
 public:
  // Selecting and fetching are refused, as these tests only open connections.
  bool InitSel(int, SDBOper&) override { return false; }
  bool FetchRow(int, SDBOper&) override { return false; }
  bool ExecuteSQL(int number, int operation, const std::wstring& text) override {
    // Kept as "number:operation:text", for example "0:1:OpenSQLConn", so one comparison checks the
    // connection, the operation and the order of the requests. The text is narrowed character by
    // character, which suits ASCII only.
    asked.push_back(std::to_string(number) + ":" + std::to_string(operation) + ":" +
                    std::string(text.begin(), text.end()));
    // The connection number is the index, so it must be 0 or 1.
    return answers[static_cast<std::size_t>(number)];
  }
  std::array<bool, 2> answers{true, true};
  std::vector<std::string> asked;
};

class OpenDatabases : public ::testing::Test {
 protected:
  // The error callback refers to the fixture, and the relay is kept as a bare pointer, so both
  // must outlive the returned application.
  std::unique_ptr<CTavrinApp> MakeApp(SDBRemote* remote = nullptr) {
    AppEnv env;
    env.moduleFolder = m_dir.Path() / "Zarvo";
    env.dataFolder = m_dir.Path() / "data";
    // An empty optional means that the name could not be read; the first test checks what the
    // workstation name becomes then.
    env.computerName = [] { return std::optional<std::wstring>(); };
    env.loginName = [] { return std::optional<std::wstring>(L"op"); };
    env.errorBox = [this](const std::wstring& t) { boxes.push_back(t); };
    env.remote = remote;
    auto app = std::make_unique<CTavrinApp>(env);
    app->StartFolders(L"Tavrin -L");
    return app;
  }
  // Fills the fields OpenDatabases reads for a connection without a relay. The password is a
  // parameter so that a test can pass a wrong one.
  void Direct(CTavrinApp& app, const std::wstring& password) {
    app.m_dbServer = TheServer().Server();
    app.m_dbUser = TheServer().Role();
    app.m_dbPassword = password;
    app.m_trusted = 0;
    app.m_postgres = true;
    app.m_detailLog = true;
  }
  // Transit mode leaves this global set, and the next test would otherwise start with it.
  void TearDown() override { RemoteMode = false; }

  TempDir m_dir;
  std::vector<std::wstring> boxes;
};

}  // namespace

TEST_F(OpenDatabases, DirectOpensBothWithoutThePasswordInTheLog) {
  ASSERT_TRUE(TheServer().Started());
  {
    // The block ends the application before its log is read.
    auto app = MakeApp();
    Direct(*app, TheServer().Password());
    ASSERT_TRUE(app->OpenDatabases());
    EXPECT_TRUE(app->m_conn1.IsOpen());
    EXPECT_TRUE(app->m_conn2.IsOpen());
    EXPECT_EQ(FirstDbName, L"VEXODISP");
    EXPECT_EQ(SecondDbName, L"VEXOCLOUD");
    // Follows from m_detailLog, set in Direct. The search for the password below is therefore made
    // in a log with statement tracing on.
    EXPECT_EQ(SqlTraceLevel, 1);
    // The computer's name could not be read: the backslash stays.
    EXPECT_EQ(app->m_workstation, L"\\op");
    app->ExitInstance();
  }
  const std::string log = LogText(m_dir.Path() / "data");
  // Proves that the log was found and has content; without it the search for the password would
  // also succeed on an empty text.
  EXPECT_NE(log.find("Start v"), std::string::npos);
  const std::wstring pw = TheServer().Password();
  EXPECT_EQ(log.find(std::string(pw.begin(), pw.end())), std::string::npos);
}

TEST_F(OpenDatabases, AFailedOpenFailsTheConnectWithItsText) {
  ASSERT_TRUE(TheServer().Started());
  auto app = MakeApp();
  Direct(*app, L"not the password");
  // The failure comes back as the text of the returned optional.
  EXPECT_EQ(app->StructureLoaded(), std::optional<std::wstring>(L"Ошибка подключения к СУБД"));
  EXPECT_FALSE(app->m_conn1.IsOpen());
  // Connection 2 is opened only after connection 1.
  EXPECT_FALSE(app->m_conn2.IsOpen());
  app->ExitInstance();
}

TEST_F(OpenDatabases, TransitAsksTheServerAndOpensNoOdbcConnection) {
  struct Case {
    const char* name;
    std::array<bool, 2> answers;
    bool want;
    std::vector<std::string> asked;
  } cases[] = {
      {"both open", {true, true}, true, {"0:1:OpenSQLConn", "1:1:OpenSQLConn"}},
      {"connection 0 fails: 1 is not asked", {false, true}, false, {"0:1:OpenSQLConn"}},
      {"connection 1 fails", {true, false}, false, {"0:1:OpenSQLConn", "1:1:OpenSQLConn"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the application, so it is destroyed after it.
    RecordingRelay relay;
    relay.answers = c.answers;
    auto app = MakeApp(&relay);
    // Set before OpenDatabases, which chooses by this flag between asking the relay and opening
    // the connections itself.
    app->m_transit = true;
    app->m_dbServer = TheServer().Server();
    EXPECT_EQ(app->OpenDatabases(), c.want);
    // The list shows that a refusal stops the sequence: when connection 0 is refused it has one
    // entry, and when only connection 1 is refused it has both.
    EXPECT_EQ(relay.asked, c.asked);
    EXPECT_TRUE(RemoteMode.load());
    EXPECT_EQ(theSDBRemote, &relay);
    EXPECT_FALSE(app->m_conn1.IsOpen());
    EXPECT_FALSE(app->m_conn2.IsOpen());
    // Stays empty in transit, unlike in the direct case, where it is "\op".
    EXPECT_TRUE(app->m_workstation.empty());
    app->ExitInstance();
  }
}
