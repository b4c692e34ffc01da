// The profile save against the dispatch server double on a private session bus: what the server
// is called with, and what the operator is told.
#include <gtest/gtest.h>

#include "console/config/SaveProfileLogic.h"
#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/model/tests/DispServerPeer.h"
#include "console/model/tests/ServerFixture.h"
#include "platform/ipc/tests/SessionBus.h"
#include "platform/text/Text.h"

namespace {

// The server double speaks over the fixture's own bus, so the bus is declared first and outlives
// both the double and the root that connects to it.
class ProfileOnTheBus : public vexo::testing::ServerRootFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_bus.Running());
    m_server = std::make_unique<vexo::testing::DispServerPeer>();
    ASSERT_TRUE(m_server->Ready());
    m_root = MakeRoot(nullptr);
    // The answer to Connect2 is scripted before ConnectServer, so that the connection finds it
    // ready.
    ASSERT_TRUE(m_server->Command("result Connect2 0 0 - 1,2,3 0 44 99"));
    m_root->ConnectServer();
    m_root->XMLCreateDoc();
    m_root->XMLLoadText(
        L"<PULT Name=\"Парк\"><TabState><State Number=\"10\"/></TabState><DISP Name=\"Д1\">"
        L"<STREET Name=\"Ленина\"><HOME Name=\"1\"/></STREET><GROUP Number=\"1\" "
        L"Name=\"Все\"/></DISP></PULT>");
  }
  // The root goes here, while the server double and the bus, destroyed only with the fixture, are
  // still there.
  void TearDown() override { m_root.reset(); }

  vexo::SaveProfileEnv Env() {
    // The environment holds a bare pointer to the root and lambdas over the fixture, so it must
    // not be used after TearDown.
    vexo::SaveProfileEnv env;
    env.working = m_root.get();
    env.save = [this](const std::wstring& type, const std::wstring& text) {
      return m_root->SaveProfile(type, text);
    };
    env.log = [this](const std::wstring& t) { m_logged.push_back(t); };
    // The flag is dropped; the text and the number are kept, and the first test expects that
    // number to be 2.
    env.infoMsg = [this](const std::wstring& t, bool, int s) { m_infos.emplace_back(t, s); };
    return env;
  }

  vexo::test::SessionBus m_bus;
  std::unique_ptr<vexo::testing::DispServerPeer> m_server;
  std::unique_ptr<CRoot> m_root;
  std::vector<std::wstring> m_logged;
  std::vector<std::pair<std::wstring, int>> m_infos;
};

TEST_F(ProfileOnTheBus, TheServerGetsTheTypeAndTheStrippedText) {
  vexo::testing::FakeBoxes boxes;
  ASSERT_TRUE(vexo::SaveProfileOk(L"Смена", vexo::kProfileShared, Env(), boxes));
  const auto calls = m_server->LinesStarting("call SaveProfile ");
  ASSERT_EQ(calls.size(), 1u);
  const std::string& call = calls[0];
  // A search allowed to match only at position 0 is a prefix check: the shared kind travels as 4,
  // the personal one in the next test as 1.
  EXPECT_EQ(call.rfind("call SaveProfile 4 ", 0), 0u) << call;
  EXPECT_NE(call.find(vexo::ToUtf8(L"Name=\"Смена\"")), std::string::npos) << call;
  // GROUP stays in the saved text, while the STREET branch and TabState, both present in the
  // loaded document, are left out.
  EXPECT_NE(call.find(vexo::ToUtf8(L"<GROUP Number=\"1\" Name=\"Все\"")), std::string::npos) << call;
  EXPECT_EQ(call.find("STREET"), std::string::npos) << call;
  EXPECT_EQ(call.find("TabState"), std::string::npos) << call;
  EXPECT_EQ(m_logged, std::vector<std::wstring>{L"Запущено сохранение профиля"});
  ASSERT_EQ(m_infos.size(), 1u);
  EXPECT_EQ(m_infos[0].second, 2);
}

TEST_F(ProfileOnTheBus, AFailedCallKeepsTheDialogOpen) {
  // E_FAIL twice: the call and its one repeat after the reconnect.
  ASSERT_TRUE(m_server->Command("result SaveProfile -2147467259"));
  vexo::testing::FakeBoxes boxes;
  // Starts as true, so only a false answer or the caught error can satisfy the check below.
  bool closes = true;
  try {
    closes = vexo::SaveProfileOk(L"Смена", vexo::kProfilePersonal, Env(), boxes);
  } catch (const ErrorXML&) {
    closes = false;  // the second failure is the server link's error for the console to report
  }
  EXPECT_FALSE(closes);
  EXPECT_GE(m_server->Count("call SaveProfile 1 "), 1u);
  // The line that the successful save logs must not appear when the server refused the call.
  EXPECT_TRUE(m_logged.empty());
}

}  // namespace
