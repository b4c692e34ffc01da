// The inputs check and the state panel over the remote link to peer_DispPeer, which hosts the lift
// units: the dialogs' requests leave through the lift's slot and the root's description, the
// unit's answers come back as the server's tool data and reach the dialog through the registry.
#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include "common/link/disp/ReplyPump.h"
#include "common/link/testsupport/ScriptedServer.h"
#include "common/link/testsupport/TestKeys.h"
#include "console/app/dialogs/tests/DialogTestSupport.h"
#include "console/lifttools/tooldlg/RootToolConsole.h"
#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/lifttools/tooldlg/tests/ToolDoubles.h"
#include "console/lifttools/widgets/DrivButtons.h"
#include "console/lifttools/widgets/KontrixDlg.h"
#include "console/lifttools/widgets/PanoraDlg.h"
#include "console/model/Lift.h"
#include "console/model/RemoteConsole.h"
#include "console/model/Root.h"
#include "console/model/tests/NetParkFixture.h"
#include "console/model/tests/RemoteRootLink.h"
#include "console/model/tests/ServerFixture.h"

namespace {

using vexo::tooldlg::CKontrixDlg;
using vexo::tooldlg::KontrixLogic;
using vexo::tooldlg::test::FakeTimers;

constexpr int kLift = 40;

// The root's descriptions send through the root itself, as the console's do.
class Forward : public vexo::RootServerOps {
 public:
  bool SendMsg(std::int32_t unit, std::uint8_t value, std::span<const std::uint8_t> bytes) override {
    return root->SendMsg(unit, value, bytes);
  }
  bool GradOff(std::int32_t) override { return true; }
  CRoot* root = nullptr;
};

class KontrixServer : public vexo::testing::ServerRootFixture {
 protected:
  void SetUp() override {
    m_forward.root = &m_root;
    vexo::testing::LoadPark(m_root, vexo::testing::NetPark({{0, 3, 2, 1, 5, 0, 0, kLift}}));
    m_root.Rebuild();
    m_lift = vexo::testing::LiftById(m_root, kLift);
    ASSERT_NE(m_lift, nullptr);
    m_server = std::make_unique<vexo::test::ScriptedServer>();
    ASSERT_TRUE(m_server->Ready());
    vexo::RemoteLinkEnv env;
    env.shell = &m_shell;
    env.gui = &m_gui;
    env.tools = &m_registry;
    env.toolPort = &m_targets;
    vexo::testing::StartRemoteLink(m_root, env, m_console, m_server->Port());
  }
  void TearDown() override {
    delete m_dialog.data();
    vexo::testing::StopRemoteLink(m_root);
  }
  CKontrixDlg& Open() {
    CKontrixDlg::Parts parts;
    parts.timers = &m_timers;
    parts.now = [] { return std::wstring(L"10:00.00"); };
    parts.errorBox = [this](const std::wstring& t) { m_boxes.push_back(t); };
    m_dialog = new CKontrixDlg(*m_lift, m_registry, parts);
    m_dialog->show();
    return *m_dialog;
  }
  bool Pump(const std::function<bool()>& done) { return dialogtest::PumpUntil(done); }

  vexo::testing::IdleConsole m_console;
  Forward m_forward;
  CRoot m_root{RootEnv{&m_shell, &m_gui, nullptr, &m_forward}, nullptr};
  vexo::tooldlg::RootToolConsole m_toolConsole{m_root};
  vexo::tooldlg::ToolRegistry m_registry{m_toolConsole};
  std::unique_ptr<vexo::test::ScriptedServer> m_server;
  CLift* m_lift = nullptr;
  FakeTimers m_timers;
  std::vector<std::wstring> m_boxes;
  QPointer<CKontrixDlg> m_dialog;
};

TEST_F(KontrixServer, ATypeSixUnitShowsItsInputsAndAShortAnswerReadsAsZeros) {
  CKontrixDlg& dialog = Open();
  // Subscribed, then both requests as the server's SendMsg with the packet header 16.
  ASSERT_TRUE(m_server->WaitMessages(45, 1));
  EXPECT_EQ(m_server->Messages(45).front(), "2800000001");
  ASSERT_TRUE(m_server->WaitMessages(44, 2));
  EXPECT_EQ(m_server->Messages(44).front().substr(0, 10), "2800000010");
  ASSERT_TRUE(Pump([&] { return m_timers.running.contains(KontrixLogic::kTimerInputs); }));
  EXPECT_EQ(m_lift->Type, 6);
  ASSERT_TRUE(Pump([&] { return dialog.TimeText() == QStringLiteral("10:00.00"); }));
  // The unit at rest: phases, voltages and D26 on, the car at its floor.
  EXPECT_TRUE(dialog.Indicator(1179)->isChecked());
  EXPECT_TRUE(dialog.Indicator(1204)->isChecked());
  EXPECT_FALSE(dialog.Indicator(1208)->isChecked());
  EXPECT_EQ(dialog.Indicator(1203)->text(), QStringLiteral("Д25 - Пересброс Б.Л."));

  // Seven payload bytes: the last three of the record read as 0.
  ASSERT_TRUE(m_server->Do("unit 40 inputs-length 7"));
  ASSERT_TRUE(m_server->Do("unit 40 inputs 3F3F3F3F3F3F3F3F3F3F"));
  const std::size_t asked = m_server->Messages(44).size();
  m_lift->m_inputs = CFaultBits();
  dialog.Logic().OnTimer(KontrixLogic::kTimerInputs);
  ASSERT_TRUE(m_server->WaitMessages(44, asked + 1));
  ASSERT_TRUE(Pump([&] { return m_lift->m_inputs.m_flags[0] == 0x3F; }));
  EXPECT_EQ(m_lift->m_inputs.m_flags[6], 0x3F);
  EXPECT_EQ(m_lift->m_inputs.m_flags[7], 0);
  EXPECT_EQ(m_lift->m_inputs.m_extra[0], 0);
  EXPECT_EQ(m_lift->m_inputs.m_extra[1], 0);

  dialog.OnCancel();
  ASSERT_TRUE(Pump([&] { return m_dialog.isNull(); }));
  ASSERT_TRUE(m_server->WaitMessages(45, 2));
  EXPECT_EQ(m_server->Messages(45).back(), "2800000000");
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(KontrixServer, ASilentUnitAndAnotherTypeCloseTheDialog) {
  struct Case {
    const char* name;
    const char* knob;
    const wchar_t* box;
  };
  const Case cases[] = {
      {"another type", "unit 40 type 14", L"Лифтовой блок не ДВТ"},
      {"marked answers only", "unit 40 marked 1", L"Лифтовой блок не отвечает"},
      {"silent", "unit 40 silent 1", L"Лифтовой блок не отвечает"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_server->Do(c.knob));
    m_boxes.clear();
    m_timers.running.clear();
    const std::size_t answered = m_server->Messages(44).size();
    Open();
    ASSERT_TRUE(m_server->WaitMessages(44, answered + 2));
    if (std::wstring(c.box) == L"Лифтовой блок не отвечает") {
      // Whatever came back changed nothing: the 10 s run out.
      QApplication::processEvents();
      ASSERT_TRUE(m_timers.Runs(KontrixLogic::kTimerNoAnswer, 10000));
      m_dialog->Logic().OnTimer(KontrixLogic::kTimerNoAnswer);
    }
    ASSERT_TRUE(Pump([&] { return m_dialog.isNull(); }));
    EXPECT_EQ(m_boxes, std::vector<std::wstring>{c.box});
  }
}

// The panel's poll thread waits on the test: a step ends the wait as its span running out would
// (false), while an answer or the stop setting the event ends it as they do (true). A step given
// while the thread is still in its round is kept for its next wait.
class StepWait : public vexo::tooldlg::IPanoraWait {
 public:
  bool Wait(vexo::Event& timer, std::chrono::milliseconds) override {
    {
      std::lock_guard lock(m_lock);
      m_timer = &timer;
      if (TakeStep()) {
        timer.Reset();  // the step's own wake-up, given before this wait
        return false;
      }
    }
    timer.Wait();
    std::lock_guard lock(m_lock);
    return !TakeStep();
  }
  void Step() {
    std::lock_guard lock(m_lock);
    ++m_steps;
    if (m_timer) m_timer->Set();
  }

 private:
  bool TakeStep() {
    if (m_steps == 0) return false;
    --m_steps;
    return true;
  }
  std::mutex m_lock;
  vexo::Event* m_timer = nullptr;
  int m_steps = 0;
};

class PanoraServer : public KontrixServer {
 protected:
  vexo::tooldlg::CPanoraDlg& OpenPanel() {
    vexo::tooldlg::CPanoraDlg::Parts parts;
    parts.wait = &m_wait;
    parts.screen = QSize(1280, 1024);
    m_panel = new vexo::tooldlg::CPanoraDlg(*m_lift, m_registry, parts);
    return *m_panel;
  }
  void TearDown() override {
    delete m_panel.data();
    KontrixServer::TearDown();
  }
  std::uint32_t Floor() {
    auto& record = *m_panel->Poller().Records().at(0);
    std::lock_guard lock(record.lock);
    return record.state.floor;
  }
  StepWait m_wait;
  QPointer<vexo::tooldlg::CPanoraDlg> m_panel;
};

// The panel's rounds ask the simulated unit, which answers with its car: a move of the car shows
// after the next round.
TEST_F(PanoraServer, TheCarOfTheSimulatedUnitShowsAndMovesRoundByRound) {
  ASSERT_TRUE(m_server->Do("unit 40 floors 12"));
  ASSERT_TRUE(m_server->Do("unit 40 floor 4"));
  OpenPanel();
  ASSERT_TRUE(m_server->WaitMessages(44, 1));
  ASSERT_TRUE(Pump([&] { return Floor() == 4; }));
  ASSERT_TRUE(m_server->Do("unit 40 floor 7"));
  const std::size_t asked = m_server->Messages(44).size();
  m_wait.Step();
  ASSERT_TRUE(m_server->WaitMessages(44, asked + 1));
  ASSERT_TRUE(Pump([&] { return Floor() == 7; }));
  m_panel->RemoveLift(kLift);
  ASSERT_TRUE(Pump([&] { return m_panel.isNull(); })) << "the last lift gone, the panel closes";
}

}  // namespace
