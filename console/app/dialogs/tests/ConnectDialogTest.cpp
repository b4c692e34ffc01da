/*
 * Drives the connect dialog offscreen through its own widgets, with doubles for the root, the
 * audio, the host and the timers. A test writes the connection list into the fixture's folder,
 * opens the dialog with Open and then clicks or types as a user would. Connecting runs on a worker
 * thread, so the tests wait on two sides: WaitStarts for the worker to reach the root double, and
 * PumpUntil for the form to catch up through the GUI thread's events. Time moves through the
 * driven timers, which hand their ticks to the open dialog's session.
 */
#include "console/app/dialogs/Connect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "console/app/dialogs/tests/DialogTestSupport.h"
#include "console/shell/tests/ConnectTestSupport.h"

namespace {

using namespace connecttest;
using dialogtest::PumpUntil;
using dialogtest::SaveScreenshot;

// The members depend on their order: app and list are built from folder, and root takes abort. The
// dialog that Open returns is a local of the test body, so it is destroyed before the members it
// points into.
class ConnectDialogTest : public ::testing::Test {
 protected:
  // Wires a dialog to the fixture's members and shows it. The environment holds their addresses,
  // so the dialog must not outlive the fixture. A second call overwrites the timer hook, and ticks
  // then go to the newer dialog.
  std::unique_ptr<CConnect> Open(vexo::ConnectSwitches switches = {}) {
    vexo::ConnectEnv env;
    env.log = &app.m_log;
    env.waitThreadStop = [this](const std::atomic<std::uint32_t>& running, std::wstring_view thread) {
      app.WaitThreadStop(running, thread);
    };
    env.list = &list;
    env.root = &root;
    env.audio = &audio;
    env.param = &param;
    env.host = &host;
    env.broadcast = &broadcast;
    env.timers = &timers;
    env.abort = &abort;
    env.options = &options;
    env.switches = std::move(switches);
    // Two fixed names, so the count of the port box does not depend on the computer's real ports.
    env.serialPorts = [] { return std::vector<std::wstring>{L"/dev/ttyS0", L"/dev/ttyUSB0"}; };
    CConnect::Boxes boxes;
    // Errors and plain messages go into the same vector, so an empty vector proves that neither
    // box was raised.
    boxes.error = [this](const std::wstring& t) { errors.push_back(t); };
    boxes.info = [this](const std::wstring& t) { errors.push_back(t); };
    // Any question is answered yes at once, so no test stops at a modal box.
    boxes.ask = [](const std::wstring&) { return true; };
    auto dialog = std::make_unique<CConnect>(env, nullptr, boxes);
    // The hook keeps a raw pointer, so the timers must not be advanced once this dialog is gone.
    timers.onTimer = [raw = dialog.get()](int id) { raw->Session().OnTimer(id); };
    dialog->show();
    return dialog;
  }
  template <typename T>
  static T* Get(CConnect& d, int id) {
    // Gives null when the control is not a T. The tests use the result unchecked, so the id and
    // the widget type have to agree.
    return qobject_cast<T*>(d.Control(id));
  }

  ConnectFolder folder;
  CZarvoApp app{CZarvoApp::Options{folder.Dir(), {}}};
  std::atomic<bool> abort{false};
  CListDisp list{folder.Dir(), folder.env};
  RootDouble root{abort};
  AudioDouble audio;
  ParamDouble param;
  HostDouble host;
  BroadcastDouble broadcast;
  DrivenTimers timers;
  vexo::ConnectOptions options;
  std::vector<std::wstring> errors;
};

// Follows one connect from the idle form to acceptance: the first server's answer sends the dialog
// on to srv2, and the second's closes it.
TEST_F(ConnectDialogTest, ShowsTheRememberedValuesAndConnectsOnTheWorker) {
  folder.WriteList(
      {{.name = L"Main", .chosen = true, .totalAddr = 2, .systemKey = L"key"}, {.name = L"Reserve"}},
      [](CListDisp& l) {
        l.LastName = L"oper";
        l.ListName = {{L"oper", {L"day"}}, {L"kate", {}}};
        l.VolumInS = 4;
        l.VolumOutS = 9;
      });
  // With hold set, a start stays open until Release, which gives the test time to look at the busy
  // form.
  root.hold = true;
  root.answers = {{0, false}, {1, true}};
  auto d = Open();
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Подключение"));
  EXPECT_EQ(Get<QComboBox>(*d, vexo::kIdUser)->currentText(), QStringLiteral("oper"));
  EXPECT_EQ(Get<QComboBox>(*d, vexo::kIdUser)->count(), 2);
  EXPECT_EQ(Get<QComboBox>(*d, vexo::kIdConnection)->currentText(), QStringLiteral("Main"));
  EXPECT_TRUE(Get<QCheckBox>(*d, vexo::kIdRemote)->isChecked());
  EXPECT_TRUE(Get<QCheckBox>(*d, vexo::kIdOneForUser)->isChecked());
  EXPECT_EQ(Get<QSlider>(*d, vexo::kIdVolIn)->value(), 4);
  EXPECT_EQ(Get<QSlider>(*d, vexo::kIdVolOut)->value(), 9);
  EXPECT_EQ(Get<QComboBox>(*d, vexo::kIdWavIn)->count(), 2);
  EXPECT_EQ(Get<QComboBox>(*d, vexo::kIdPort)->count(), 2);
  EXPECT_FALSE(Get<QComboBox>(*d, vexo::kIdPort)->isEnabled());
  EXPECT_FALSE(Get<QComboBox>(*d, vexo::kIdProfile)->isEnabled());
  EXPECT_EQ(Get<QLineEdit>(*d, vexo::kIdPassword)->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0x80));
  SaveScreenshot(*d, "connect.png");

  // The converter path: the port comes on, the sound card's devices go off.
  QTest::mouseClick(Get<QCheckBox>(*d, vexo::kIdHardGGS), Qt::LeftButton);
  EXPECT_TRUE(Get<QComboBox>(*d, vexo::kIdPort)->isEnabled());
  EXPECT_FALSE(Get<QComboBox>(*d, vexo::kIdWavIn)->isEnabled());
  // The second click unticks the box again, so the connect below starts without the converter.
  QTest::mouseClick(Get<QCheckBox>(*d, vexo::kIdHardGGS), Qt::LeftButton);

  Get<QLineEdit>(*d, vexo::kIdPassword)->setText(QStringLiteral("pw"));
  QTest::mouseClick(Get<QPushButton>(*d, vexo::kIdConnect), Qt::LeftButton);
  // The worker being inside the root does not mean the form has been updated yet, hence the pump
  // for the title before the checks on the widgets.
  ASSERT_TRUE(root.WaitStarts(1));
  ASSERT_TRUE(PumpUntil([&] { return d->windowTitle() == QStringLiteral("Подключение к srv1"); }));
  EXPECT_EQ(Get<QPushButton>(*d, vexo::kIdConnect)->text(), QStringLiteral("Отменить"));
  EXPECT_FALSE(Get<QComboBox>(*d, vexo::kIdUser)->isEnabled());
  EXPECT_FALSE(Get<QPushButton>(*d, vexo::kIdNew)->isEnabled());
  // 1500 ms of driven time brings the bar to 3, which fits one step per 500 ms. No real time has
  // to pass.
  timers.Advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(Get<QProgressBar>(*d, vexo::kIdProgress)->value(), 3);
  // Escape while connecting leaves the dialog as it is.
  QTest::keyClick(d.get(), Qt::Key_Escape);
  EXPECT_TRUE(d->isVisible());
  SaveScreenshot(*d, "connect-busy.png");

  // Release frees the start being held, so the second Release has to come after the second start
  // was seen. WaitStarts counts from the beginning of the test: 1, then 2.
  root.Release();
  ASSERT_TRUE(root.WaitStarts(2));
  ASSERT_TRUE(PumpUntil([&] { return d->windowTitle() == QStringLiteral("Подключение к srv2"); }));
  root.Release();
  ASSERT_TRUE(PumpUntil([&] { return !d->isVisible(); }));
  EXPECT_EQ(d->result(), QDialog::Accepted);
  // Index 1 is the start against srv2, so the typed password must survive the move from the first
  // server to the second.
  EXPECT_EQ(root.Calls()[1].args.password, L"pw");
  // The whole list is compared, so an extra timer or another order fails too.
  EXPECT_EQ(host.frameTimers, (std::vector<std::pair<int, int>>{{1, 1000}, {3, 5000}}));
  EXPECT_TRUE(errors.empty());
}

// Connect and abort share one button. Nothing calls Release here, so the abort itself has to end
// the held start.
TEST_F(ConnectDialogTest, TheAbortButtonReturnsTheFormToIdle) {
  folder.WriteList({{.name = L"Main", .chosen = true}}, [](CListDisp& l) { l.LastName = L"oper"; });
  root.hold = true;
  auto d = Open();
  auto* button = Get<QPushButton>(*d, vexo::kIdConnect);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(root.WaitStarts(1));
  QTest::mouseClick(button, Qt::LeftButton);
  // The button goes off right after the abort click and comes back when the form is idle again, so
  // the pump below waits for that.
  EXPECT_FALSE(button->isEnabled());
  ASSERT_TRUE(PumpUntil([&] { return button->isEnabled(); }));
  EXPECT_EQ(button->text(), QStringLiteral("Подключение"));
  EXPECT_TRUE(Get<QComboBox>(*d, vexo::kIdUser)->isEnabled());
  EXPECT_EQ(Get<QProgressBar>(*d, vexo::kIdProgress)->value(), 0);
  EXPECT_TRUE(d->isVisible());
  // Idle again, Cancel ends the dialog.
  QTest::keyClick(d.get(), Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), QDialog::Rejected);
  // The dialog object still exists here, so its destructor cannot be what leaves this pointer
  // null.
  EXPECT_EQ(host.openDialog, nullptr);
}

TEST_F(ConnectDialogTest, TheCompactFormKeepsOnlyTheUserRowsAndTheConnectButton) {
  folder.WriteList({{.name = L"Main", .chosen = true}});
  vexo::ConnectSwitches full;
  auto wide = Open(full);
  const int fullHeight = wide->sizeHint().height();
  // The wide dialog goes before the next Open, because both would share the same list, host and
  // timers.
  wide.reset();
  vexo::ConnectSwitches compact;
  compact.compact = true;
  auto d = Open(compact);
  EXPECT_FALSE(d->Control(vexo::kIdConnection)->isVisible());
  EXPECT_FALSE(d->Control(vexo::kIdHardGGS)->isVisible());
  EXPECT_TRUE(d->Control(vexo::kIdPassword)->isVisible());
  EXPECT_TRUE(d->Control(vexo::kIdConnect)->isVisible());
  EXPECT_TRUE(d->Control(vexo::kIdDeleteName)->isVisible());
  // The button keeps its place but is off: this test gives WriteList no user names.
  EXPECT_FALSE(d->Control(vexo::kIdDeleteName)->isEnabled());
  EXPECT_LT(d->height(), fullHeight);
  SaveScreenshot(*d, "connect-compact.png");
}

TEST_F(ConnectDialogTest, TheListButtonsAndTheUserChoiceReachTheSession) {
  folder.WriteList({{.name = L"Main", .chosen = true, .enableProfil = true}}, [](CListDisp& l) {
    l.LastName = L"oper";
    l.ListName = {{L"oper", {L"day"}}, {L"kate", {L"night", L"week"}}};
  });
  auto d = Open();
  auto* users = Get<QComboBox>(*d, vexo::kIdUser);
  auto* profiles = Get<QComboBox>(*d, vexo::kIdProfile);
  EXPECT_EQ(profiles->count(), 1);
  users->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // test emits it to make the profiles follow.
  emit users->activated(1);
  EXPECT_EQ(users->currentText(), QStringLiteral("kate"));
  ASSERT_EQ(profiles->count(), 2);
  EXPECT_EQ(profiles->itemText(0), QStringLiteral("night"));

  // The name that the parameter double gives to the new connection. It has to be set before the
  // click on New.
  param.name = L"Резерв";
  QTest::mouseClick(Get<QPushButton>(*d, vexo::kIdNew), Qt::LeftButton);
  auto* connections = Get<QComboBox>(*d, vexo::kIdConnection);
  ASSERT_EQ(connections->count(), 2);
  EXPECT_EQ(connections->currentText(), QStringLiteral("Резерв"));
  EXPECT_TRUE(Get<QPushButton>(*d, vexo::kIdDelete)->isEnabled());

  QTest::mouseClick(Get<QPushButton>(*d, vexo::kIdDelete), Qt::LeftButton);
  EXPECT_EQ(connections->count(), 1);
  EXPECT_EQ(connections->currentText(), QStringLiteral("Main"));
}

TEST_F(ConnectDialogTest, ADuplicateIdentityShowsTheErrorAndStaysOpen) {
  folder.WriteList({{.name = L"Main", .chosen = true}}, [](CListDisp& l) { l.LastName = L"oper"; });
  // Takes the lock under the name made from the same connection and user the dialog will use, so
  // the dialog finds it held. It must stay in scope until the end of the test.
  vexo::InstanceLock first;
  ASSERT_EQ(first.Acquire(vexo::InstanceName(vexo::InstanceId(L"Main", L"oper"))),
            vexo::InstanceLock::Result::Acquired);
  auto d = Open();
  QTest::mouseClick(Get<QPushButton>(*d, vexo::kIdConnect), Qt::LeftButton);
  // Checked straight after the click with no pumping: the refusal comes within the click itself,
  // before the root is called.
  EXPECT_EQ(errors, (std::vector<std::wstring>{L"Пользователь oper уже запустил приложение Zarvo"}));
  EXPECT_TRUE(root.Calls().empty());
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(Get<QPushButton>(*d, vexo::kIdConnect)->text(), QStringLiteral("Подключение"));
}

}  // namespace
