// The state panel's move command on the remote link to peer_DispPeer: offered only with right 2
// or 9 on the lift, it goes to the server as a V7 message of sub-kind 10 for the lift with
// 0x82, 1 and the level.
#include <gtest/gtest.h>

#include "common/link/testsupport/ScriptedServer.h"
#include "console/app/ProgramPanora.h"
#include "console/model/ListDisp.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "console/model/tests/NetParkFixture.h"
#include "console/model/tests/RemoteRootLink.h"
#include "console/model/tests/ServerFixture.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"

namespace {

constexpr int kLift = 40;

class PanoraMove : public vexo::testing::ServerRootFixture {
 protected:
  void SetUp() override {
    vexo::testing::LoadPark(m_root, vexo::testing::NetPark({{0, 3, 2, 1, 5, 0, 0, kLift}}));
    m_root.Rebuild();
    m_lift = vexo::testing::LiftById(m_root, kLift);
    ASSERT_NE(m_lift, nullptr);
    m_lift->Access = 4;
    m_server = std::make_unique<vexo::test::ScriptedServer>();
    ASSERT_TRUE(m_server->Ready());
    vexo::RemoteLinkEnv env;
    env.shell = &m_shell;
    env.gui = &m_gui;
    vexo::testing::StartRemoteLink(m_root, env, m_console, m_server->Port());
    program::PanoraEnv panora;
    panora.root = &m_root;
    panora.list = &m_list;
    panora.extendedPanels = true;
    program::FillPanoraParts(m_parts, panora);
  }
  void TearDown() override { vexo::testing::StopRemoteLink(m_root); }
  void Rights(int code, std::uint32_t mask) {
    std::array<std::uint32_t, 23> masks{};
    masks[static_cast<std::size_t>(code)] = mask;
    m_root.m_serverState.SetRights(masks);
  }

  vexo::testing::IdleConsole m_console;
  CRoot m_root{RootEnv{&m_shell, &m_gui}, nullptr};
  vexo::test::TempDir m_dir;
  CListDisp m_list{m_dir.Path(), {}};
  std::unique_ptr<vexo::test::ScriptedServer> m_server;
  vexo::tooldlg::CPanoraDlg::Parts m_parts;
  CLift* m_lift = nullptr;
};

TEST_F(PanoraMove, OfferedByRightTwoOrNineOnTheLiftAndSentAsItsV7Message) {
  EXPECT_TRUE(m_parts.moveItem) << "the switch el";
  struct Case {
    const char* name;
    int code;
    std::uint32_t mask;
    bool offered;
  };
  const Case cases[] = {{"right 2", 2, 4, true},
                        {"right 9", 9, 4, true},
                        {"right 2 on other lifts", 2, 1, false},
                        {"right 3", 3, 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rights(c.code, c.mask);
    EXPECT_EQ(m_parts.mayMove(*m_lift), c.offered);
  }
  m_parts.move(*m_lift, 5);
  ASSERT_TRUE(m_server->WaitMessages(84, 1));
  // The lift, a zero, the frame's sub-kind 10, three data bytes: 0x82, 1 and the level.
  EXPECT_EQ(m_server->Messages(84), std::vector<std::string>{"28000000" "00" "0A" "0300" "820105"});
}

TEST_F(PanoraMove, AConsoleWithoutTheRemoteLinkOffersNoMove) {
  Rights(2, 4);
  m_root.m_remote = false;
  EXPECT_FALSE(m_parts.mayMove(*m_lift));
}

}  // namespace
