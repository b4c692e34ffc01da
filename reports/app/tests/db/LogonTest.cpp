// Tavrin's log-on end to end: the console's root on the remote link to peer_DispPeer, the
// databases opened through the server's relay on the test server, the operator found by name, the
// link's figures the keep-alive reads, and the server's stop order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include "common/link/crypto/Digest.h"
#include "common/link/crypto/LinkKey.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "console/model/ParPultC.h"
#include "console/model/tests/DispServerPeer.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "reports/app/TavrinApp.h"
#include "reports/app/tests/RelayLogon.h"
#include "reports/app/tests/TavrinTestSupport.h"
#include "reports/data/ReDirectDB.h"
#include "reports/data/testsupport/PgServer.h"

using reports_test::TheServer;
using namespace vexo::tavrin;
using namespace std::chrono_literals;

using tavrin_test::kConnection;
using tavrin_test::kPassword;
using tavrin_test::kUser;
using tavrin_test::LogText;
using tavrin_test::TempDir;

namespace {

// Stands where the main window would and keeps each message with its first parameter; the second
// is dropped. Posts may come from another thread than the test's, so the list is touched only
// under the lock.
class Posts : public vexo::IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override {
    {
      std::lock_guard hold(m_lock);
      m_posts.push_back({message, wParam});
    }
    // Notified after the lock is released, so the woken waiter does not run straight into a lock
    // still held.
    m_posted.notify_all();
  }
  // Returns a copy, so the caller can look through it while further posts arrive.
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> Seen() const {
    std::lock_guard hold(m_lock);
    return m_posts;
  }
  // The predicate is tested before waiting, so a post that came earlier is not missed, and a
  // spurious wake-up does not end the wait. The result is false only if the list is still empty
  // when the limit runs out.
  bool WaitAny(std::chrono::milliseconds limit) {
    std::unique_lock hold(m_lock);
    return m_posted.wait_for(hold, limit, [this] { return !m_posts.empty(); });
  }

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_posted;
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> m_posts;
};

}  // namespace

TEST(TavrinLogon, ConnectsThroughTheRelayFindsTheOperatorAndHearsTheStopOrder) {
  ASSERT_TRUE(TheServer().Started());
  // Inserted once, ahead of the loop, because the row stays in the database for both cases.
  ASSERT_TRUE(TheServer().Psql(
      "insert into UserTeam (CodUser, CodUserSrc, CodTeam, Name) values (711, 0, 0, 'Оператор');",
      "vexocloud"));
  struct Case {
    const char* name;
    const wchar_t* line;
    // Whether the text of SQL statements is expected in the log; the last check of the loop
    // compares it with a search for "select ".
    bool statements;
  } cases[] = {
      {"R: frames only", L"-R", false},
      {"L: frames and statements", L"/l", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case keeps the log of the first run from satisfying the searches of
    // the second.
    TempDir dir;
    auto server = tavrin_test::RelayPeer(
        dir.Path(), "vexocloud", tavrin_test::OneLiftPark(" GUID=\"0102030405060708090A0B0C0D0E0F10\""));
    auto& peer = *server;
    ASSERT_TRUE(peer.Ready());

    // Declared outside the block of the application, which holds a pointer to it, so it outlives
    // the application.
    Posts posts;
    {
      AppEnv env;
      env.moduleFolder = dir.Path() / "Zarvo";
      env.dataFolder = dir.Path() / "data";
      env.main = &posts;
      CTavrinApp app(env);
      app.StartFolders(L"Tavrin");
      CTavrinLineInfo line;
      line.ParseParam(c.line);
      app.TakeLine(line);
      tavrin_test::AddRelayConnection(app.List(), peer.Port());
      // Set before Start, which brings up the link; the receiver then works on the loopback
      // address.
      app.Root().m_receiver.m_localAddress = vexo::SockAddrV4::Loopback().NetworkOrder();

      ASSERT_TRUE(app.Root().Start(false, true, 0, kUser, kPassword, kConnection, L""));
      // In transit the statements travel through the server, which is why the operator is found
      // although the application's own connection 1 stays closed.
      EXPECT_TRUE(app.m_transit);
      EXPECT_TRUE(RemoteMode.load());
      EXPECT_EQ(app.m_userId, 711);
      EXPECT_EQ(app.FrameTitle(), L"Tavrin - Парк.Оператор (transit)");
      EXPECT_FALSE(app.m_conn1.IsOpen());
      EXPECT_TRUE(std::filesystem::is_directory(app.m_soundFolder));
      // The folder is named by the GUID of the park given to the peer, with its 32 digits split
      // 8-4-4-4-12 and put in braces.
      EXPECT_EQ(app.m_soundFolder.filename(), "{01020304-0506-0708-090A-0B0C0D0E0F10}");
      // What the keep-alive reads of a healthy link.
      EXPECT_EQ(app.Root().m_sender.LostCount(), 0);
      // OleDate counts days, so the difference times 86400 is in seconds: the last sending must
      // lie within a minute of now.
      EXPECT_LT(std::abs(app.Root().m_sender.LastSendTime().Value() - vexo::OleDate::Now().Value()) * 86400,
                60);

      ASSERT_TRUE(peer.Do("close"));
      // ASSERT, since front() below needs at least one post. The wait is needed because the order
      // arrives over the link some time after the peer has taken the command.
      ASSERT_TRUE(posts.WaitAny(10s));
      EXPECT_EQ(posts.Seen().front(), std::make_pair(kMsgLinkLost, kLostStopped));
      EXPECT_TRUE(app.StopFromServer());
      app.StopRoot();
      app.ExitInstance();
    }
    // These are globals that outlive the application, so they are put back for the next case and
    // for the tests after it.
    StoppedByServer = false;
    RemoteMode = false;
    ChosenUseDomain = false;
    EXPECT_NE(LogText(dir.Path() / "data").find("Stop (from server)"), std::string::npos);
    EXPECT_NE(LogText(dir.Path() / "data", "LogTavrinRmt").find(">"), std::string::npos);
    // The log is read after the block has ended, when the application has exited and been
    // destroyed.
    EXPECT_EQ(LogText(dir.Path() / "data").find("select ") != std::string::npos, c.statements);
  }
}

TEST(TavrinLogon, OnTheServerOfThisComputerOpensTheDatabasesDirectly) {
  ASSERT_TRUE(TheServer().Started());
  // Here the operator is looked up in UserDisp of vexodisp, while the remote log-on above finds
  // him in UserTeam of vexocloud. The different codes, 711 and 721, show which row was used.
  ASSERT_TRUE(TheServer().Psql(
      "insert into UserDisp (CodUser, CodUserSrc, Name) values (721, 0, 'Оператор');", "vexodisp"));
  vexo::test::SessionBus bus;
  ASSERT_TRUE(bus.Running());
  TempDir dir;
  std::ofstream(dir.Path() / "park.xml", std::ios::binary)
      << "<PULT><DISP Name=\"Пункт\"><STREET Name=\"улица\"><HOME Name=\"дом\"><LIFT Name=\"подъезд 1\" "
         "IdDB=\"7\" "
         "SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\"/></HOME></STREET></DISP></PULT>";
  vexo::testing::DispServerPeer server({"--struct", (dir.Path() / "park.xml").string()});
  ASSERT_TRUE(server.Ready());
  ASSERT_TRUE(server.Command("result GetPathGGS 0 /голос"));

  AppEnv env;
  env.moduleFolder = dir.Path() / "Zarvo";
  env.dataFolder = dir.Path() / "data";
  std::vector<std::wstring> boxes;
  // The texts of error boxes are collected instead of shown; a failed Start prints the first one,
  // and at the end none may have appeared.
  env.errorBox = [&](const std::wstring& t) { boxes.push_back(t); };
  Posts posts;
  env.main = &posts;
  {
    CTavrinApp app(env);
    app.StartFolders(L"Tavrin");
    app.List().Open();
    CPult& rec = app.List().AddConnection(app.List().NewConnection());
    rec.Name = kConnection;
    auto& par = static_cast<CParPultC&>(*rec.Param);
    // This flag makes the connection local, so the fields below describe the database server
    // itself and not a relay.
    par.Remote = false;
    par.MSQL = TheServer().Server();
    par.Trust = 0;
    par.UserSQL = TheServer().Role();
    par.PasswordSQL = TheServer().Password();
    par.UsePostgreSQL = true;

    ASSERT_TRUE(app.ConnectRoot().Start({false, false, 0, kUser, kPassword, kConnection, L""}))
        << (boxes.empty() ? std::string() : vexo::ToUtf8(boxes[0]));
    EXPECT_FALSE(app.m_transit);
    EXPECT_TRUE(app.m_conn1.IsOpen());
    EXPECT_TRUE(app.m_conn2.IsOpen());
    EXPECT_EQ(app.m_userId, 721);
    // With a direct connection the brackets hold the database server's name, where the remote
    // title has "transit".
    EXPECT_EQ(app.FrameTitle(), L"Tavrin - <Локально>.Оператор (" + TheServer().Server() + L")");
    app.StopRoot();
    app.ExitInstance();
  }
  // The root's copy of the structure is Tavrin's own, not the console's of the same connection.
  int copies = 0, console = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir.Path() / "data" / "Tavrin"))
    copies += f.path().extension() == ".XML";
  // The iterator does not descend into subfolders, so the copy in data/Tavrin is not counted
  // twice. ListConnect.XML is the list of connections, not a structure, and is left out.
  for (const auto& f : std::filesystem::directory_iterator(dir.Path() / "data"))
    console += f.path().extension() == ".XML" && f.path().filename() != "ListConnect.XML";
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(console, 0);
  EXPECT_TRUE(boxes.empty()) << vexo::ToUtf8(boxes.empty() ? L"" : boxes[0]);
  // The line end right after the word tells an ordinary stop from the "Stop (from server)" of the
  // test above.
  EXPECT_NE(LogText(dir.Path() / "data").find("Stop\n"), std::string::npos) << LogText(dir.Path() / "data");
}
