// The root against the dispatch server double on a private session bus: the connect, the sink's
// callbacks, the failure rule and the reconnect to a server that was restarted.
#include <gtest/gtest.h>

#include "common/link/dsp/dbus/DspBus.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/MesLU.h"
#include "common/link/lu/PackLU.h"
#include "common/link/testsupport/PeerProcess.h"
#include "console/model/Root.h"
#include "console/model/tests/DispServerPeer.h"
#include "console/model/tests/ServerFixture.h"
#include "platform/ipc/tests/SessionBus.h"

namespace {

using namespace std::chrono_literals;
using vexo::E_FAIL;

// Builds the list "1,2,...,n" for a scripted Connect2 reply. The entry at index i is i + 1, which
// is why Right(22) is expected to be 23; n = 0 gives an empty string.
std::string Rights(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + std::to_string(i);
  return s;
}

// Runs a real root against the server double. Each test scripts the double's replies with "result"
// commands, calls the root, then reads the double's call log and what the root passed to the
// shell, targets and GUI. The bus is declared first so that it is destroyed last, after the server
// and the root that use it.
class RootOnTheBus : public vexo::testing::ServerRootFixture {
 protected:
  // The order matters: the double needs a running bus, and the root is made once there is a server
  // to find.
  void SetUp() override {
    ASSERT_TRUE(m_bus.Running());
    StartServer();
    m_root = MakeRoot(nullptr);  // the server on the session bus
  }
  void TearDown() override { m_root.reset(); }
  // The new double is built before the assignment drops an old one, so a test that restarts the
  // server must reset m_server first, or two would be up at once.
  void StartServer() {
    m_server = std::make_unique<vexo::testing::DispServerPeer>();
    ASSERT_TRUE(m_server->Ready());
  }

  vexo::test::SessionBus m_bus;
  std::unique_ptr<vexo::testing::DispServerPeer> m_server;
  std::unique_ptr<CRoot> m_root;
};

TEST_F(RootOnTheBus, TheConnectCutsTheRightsAndTheSinkQueuesTheCallbacks) {
  ASSERT_TRUE(m_server->Command("result Connect2 0 0 - " + Rights(30) + " 0 44 99"));
  m_root->ConnectServer();
  EXPECT_TRUE(m_server->Saw("call Connect2 Zarvo Иванов *** -"));
  EXPECT_EQ(m_root->m_serverState.Right(0), 1u);
  EXPECT_EQ(m_root->m_serverState.Right(22), 23u);
  EXPECT_EQ(m_shell.lines, std::vector<std::wstring>{L"Reconnect to VEXODisp"});

  // Two hex digits make a byte, so this body is 200 bytes long. The queued event is expected to
  // carry 128 of them, with 128 in param as well.
  std::string body200;
  for (int i = 0; i < 200; ++i) body200 += "5A";
  ASSERT_TRUE(m_server->Command("packet 13 2 -"));
  ASSERT_TRUE(m_server->Command("packet 26 77 " + body200));
  ASSERT_TRUE(m_server->Command("event -5 42 45000.5 010203040506 1 2 3 4 5 Текст 9"));
  // Two packets and one event make three callbacks; they must be in the double's log before the
  // queue is examined.
  ASSERT_EQ(m_server->Count("callback Packet 0") + m_server->Count("callback Event 0"), 3u);
  auto queued = m_targets.Queued();
  ASSERT_EQ(queued.size(), 2u);  // the profile's result is a thread message, not an event
  EXPECT_EQ(queued[0].kind, 26u);
  EXPECT_EQ(queued[0].param, 128u);
  EXPECT_EQ(queued[0].body, vexo::Bytes(128, 0x5A));
  EXPECT_EQ(queued[1].text, L"Текст");
  EXPECT_EQ(m_gui.Posted(), (std::vector<vexo::test::PostedMessage>{{vexo::kMsgProfileResult, 2, 0}}));

  // In administrator mode the server's packets and events are dropped, its tool data is not.
  ASSERT_TRUE(m_server->Command("result Connect2 0 0 - - 2"));
  m_root->ConnectServer();
  // The empty rights list of the second connect replaces the 1 left here by the first.
  EXPECT_EQ(m_root->m_serverState.Right(0), 0u);
  ASSERT_TRUE(m_server->Command("packet 26 77 01"));
  ASSERT_TRUE(m_server->Command("event -5 42 45000.5 010203040506 1 2 3 4 5 Текст 9"));
  ASSERT_TRUE(m_server->Command("tooldata 7 0102"));
  // These are the two entries from before the second connect: reading the queue does not empty it,
  // so an accepted packet or event would raise the count.
  EXPECT_EQ(m_targets.Queued().size(), 2u);
  EXPECT_EQ(m_targets.Units(), std::vector<std::uint32_t>{7});
  EXPECT_EQ(m_targets.DialogPackets(), 1);
}

// The server's lift unit answers a tool's request by the tool-data callback, after the method.
TEST_F(RootOnTheBus, AToolsRequestIsAnsweredByTheUnitsToolData) {
  m_root->ConnectServer();
  CMesLU ask;
  ASSERT_TRUE(ask.Make(2, 1, 255, 15, 5, 58, 0));
  CPackLU packet;
  ASSERT_TRUE(packet.Append(ask.Raw()));
  ASSERT_TRUE(m_root->SendMsg(40, 16, packet.Raw()));
  EXPECT_TRUE(m_server->Saw("call SendMsg 40 16"));
  ASSERT_TRUE(m_server->Saw("callback ToolData 0"));
  // The unit is the 40 given to SendMsg, carried back by the callback.
  EXPECT_EQ(m_targets.Units(), std::vector<std::uint32_t>{40});
  EXPECT_EQ(m_targets.DialogPackets(), 1);
}

TEST_F(RootOnTheBus, AnUnknownUserIsToldApart) {
  struct Case {
    const char* name;
    const wchar_t* profile;
    const wchar_t* text;
  };
  const Case cases[] = {{"no profile", L"", L"Неопознанный пользователь"},
                        {"a profile", L"Диспетчер", L"Неопознанный пользователь или профиль"}};
  // One scripted reply serves both cases. The 1 is not a failing HRESULT, since its top bit is
  // clear, so the refusal arrives as an ErrorXML with code 0 and a text chosen by whether a
  // profile name is set.
  ASSERT_TRUE(m_server->Command("result Connect2 1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_root->m_profileName = c.profile;
    try {
      m_root->ConnectServer();
      ADD_FAILURE() << "connected";
    } catch (const ErrorXML& e) {
      EXPECT_EQ(e.Text(), c.text);
      EXPECT_EQ(e.Code(), 0u);
    }
  }
  EXPECT_TRUE(m_shell.lines.empty());
}

TEST_F(RootOnTheBus, ARefusedSendMsgOrCloseCheckPointIsCalledAgainAfterAReconnect) {
  m_root->ConnectServer();
  struct Case {
    const char* name;
    const char* method;
    std::function<bool()> call;
    // True where a failed call is repeated after a reconnect; when the repeat fails too, the
    // method throws. Where it is false, the method returns false after one try and does not
    // reconnect.
    bool again;
  };
  const std::uint8_t data[] = {0x0A, 0x0B};
  const Case cases[] = {
      {"SendMsg", "SendMsg", [&] { return m_root->SendMsg(5, 3, data); }, true},
      {"CloseCheckPoint", "CloseCheckPoint", [&] { return m_root->CloseCheckPoint(); }, true},
      {"MngOutput", "MngOutput", [&] { return m_root->MngOutput(5, 3, data); }, false},
      {"CloseStatDriv", "CloseStatDriv", [&] { return m_root->CloseStatDriv(); }, false},
      {"CleanErr", "CleanErr", [&] { return m_root->CleanErr(5); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string method = c.method;
    ASSERT_TRUE(m_server->Command("result " + method + " 0x80004005"));
    // The log keeps the connects of earlier cases, so the check compares with this count. Each
    // method occurs in one case only and needs no such base.
    const std::size_t connects = m_server->Count("call Connect2");
    bool thrown = false;
    try {
      // Checked only when the call returns; a repeated call throws past it, and the flag tells the
      // two outcomes apart.
      EXPECT_FALSE(c.call());
    } catch (const ErrorXML& e) {
      thrown = true;
      EXPECT_EQ(e.Text(), L"m_pIVEXODsp->" + std::wstring(method.begin(), method.end()));
      EXPECT_EQ(e.Code(), static_cast<std::uint32_t>(E_FAIL));
    }
    EXPECT_EQ(thrown, c.again);
    EXPECT_EQ(m_server->Count("call " + method), c.again ? 2u : 1u);
    EXPECT_EQ(m_server->Count("call Connect2"), connects + (c.again ? 1 : 0));
  }
}

TEST_F(RootOnTheBus, ClearingFaultsThatFailsTwiceReconnectsOnceThenThrows) {
  m_root->ConnectServer();
  // The scripted result stays in force until it is replaced, so the repeat fails as well. The code
  // matters: with 0x80004005 CleanErr just returns false, as the cases above show, while this one
  // brings the reconnect.
  ASSERT_TRUE(m_server->Command("result CleanErr 0x800706BA"));
  const std::size_t connects = m_server->Count("call Connect2");
  try {
    m_root->CleanErr(9);
    ADD_FAILURE() << "no failure";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"m_pIVEXODsp->CleanErr");
    EXPECT_EQ(e.Code(), 0x800706BAu);
  }
  EXPECT_EQ(m_server->Count("call CleanErr 9"), 2u);
  EXPECT_EQ(m_server->Count("call Connect2"), connects + 1);
  // The same root must still be usable after the throw, with no connect made by the test.
  ASSERT_TRUE(m_server->Command("result CleanErr 0"));
  EXPECT_TRUE(m_root->CleanErr(9));
}

TEST_F(RootOnTheBus, ACallToAServerThatWentAwayReachesItsSuccessor) {
  m_root->ConnectServer();
  m_server.reset();
  StartServer();
  EXPECT_TRUE(m_root->GradOff(42));  // the old connection is lost: reconnect, then the call
  ASSERT_TRUE(m_server->Command("sync"));
  const auto lines = m_server->Lines();
  // The new double's log starts afresh, so fixed positions work: the sink is advised first, then
  // comes Connect2, then the repeated GradOff.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].rfind("call Advise", 0), 0u);
  EXPECT_EQ(lines[2].rfind("call Connect2", 0), 0u);
  EXPECT_EQ(lines[3], "call GradOff 42");

  // With nobody on the name the reconnect itself fails, and says so.
  m_server.reset();
  try {
    m_root->GradOff(42);
    ADD_FAILURE() << "no failure";
  } catch (const ErrorXML& e) {
    // The text names the step that failed, creating the server object, and not the GradOff that
    // led to it.
    EXPECT_EQ(e.Text(), L"CoCreate(CLSID_VEXODsp)");
    EXPECT_EQ(e.Code(), static_cast<std::uint32_t>(vexo::dsp::kNoServer));
  }
}

TEST_F(RootOnTheBus, ACheckPointOf257BytesIsFalseAndTheSelectionCountsComeThroughThePool) {
  m_root->ConnectServer();
  // The 514 hex digits make 257 bytes. The reply itself succeeds, so the false comes from the
  // root's own check of the size.
  ASSERT_TRUE(m_server->Command("result GetCheckPoint 0 5 1 2 45000.5 " + std::string(514, '7')));
  // This 9 also goes out with the call, as "3 9" in the log shows. It differs from every number in
  // the reply, so it would reveal an output written despite the refusal.
  std::int32_t lift = 9;
  std::uint32_t v1 = 0, v2 = 0, count = 0;
  vexo::OleDate date = vexo::OleDate::Null();
  std::array<std::uint8_t, CRoot::kCheckPointBytes> bytes{};
  EXPECT_FALSE(m_root->GetCheckPoint(3, lift, v1, v2, date, count, bytes));
  EXPECT_EQ(lift, 9);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_TRUE(m_server->Saw("call GetCheckPoint 3 9"));

  ASSERT_TRUE(m_server->Command("result StateOpenStatist 0 17"));
  // The refused call left count at 0, so the 17 can only come from this reply. The dates travel as
  // plain day numbers.
  EXPECT_TRUE(m_root->StateOpenStatist(count, 42, vexo::OleDate(45000.0), vexo::OleDate(45001.0)));
  EXPECT_EQ(count, 17u);
  EXPECT_TRUE(m_server->Saw("call StateOpenStatist 42 45000 45001"));
}

}  // namespace
