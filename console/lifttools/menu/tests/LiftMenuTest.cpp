/*
 * Opens the work menu on a real QMenu and checks which items are greyed and which command reaches
 * the view. The exec hook takes the place of the operator, so no popup waits for a click: it notes
 * each item's state and returns the action to be chosen. The opener knows two windows only, so the
 * other items that need one must be grey.
 */
#include "console/lifttools/menu/LiftMenu.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include "console/model/Lift.h"
#include "console/model/ServerState.h"
#include "console/model/UserRights.h"

namespace {

using namespace vexo::lifttools;

// One application for the test program, on the offscreen platform unless told otherwise, and
// gone before the program ends so that the font caches it holds are given back.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "liftmenu_tests";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { m_app.reset(); }

 private:
  std::unique_ptr<QApplication> m_app;
};
// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// environment.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// An opener that has the windows it was given.
class Opener : public vexo::ILiftOpener {
 public:
  explicit Opener(std::set<int> have) : m_have(std::move(have)) {}
  bool CanOpen(int command) const override { return m_have.count(command) != 0; }
  void Open(int, CLift*) override {}

 private:
  std::set<int> m_have;
};

TEST(LiftMenu, ItemsWithoutTheirWindowAreGreyedAndTheChosenCommandGoesBackToTheView) {
  vexo::ServerState state;
  std::array<std::uint32_t, 23> masks{};
  // The index is the right's code and the value its group mask. Control for group 1, which is the
  // lift's Access, brings in every gated item, so greying depends on the opener alone.
  masks[1] = 1;
  state.SetRights(masks);
  CUserRights rights(state);
  CLift lift(nullptr);
  lift.Access = 1;
  lift.Type = CLift::kUnitFull12;
  Opener opener({kCmdLiftInfo, kCmdBattery});

  struct Case {
    const char* name;
    int pick;       // the command the operator clicks
    int delivered;  // what reaches the view
  } const cases[] = {
      {"the view's own selection", kCmdSelect, kCmdSelect},
      {"a window that is there", kCmdBattery, kCmdBattery},
      {"a greyed window gives nothing", kCmdJurnik, 0},
      {"closed without a choice", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, bool> shown;
    int delivered = 0;
    LiftMenu::Env env;
    env.rights = &rights;
    env.opener = &opener;
    env.deliver = [&](QWidget*, int command, CLift& l) {
      EXPECT_EQ(&l, &lift);
      delivered = command;
    };
    env.exec = [&](QMenu& menu, const QPoint&) -> QAction* {
      QAction* pick = nullptr;
      for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        shown[a->data().toInt()] = a->isEnabled();
        // A greyed action is returned as well, so it is Track that must turn it into 0.
        if (a->data().toInt() == c.pick) pick = a;
      }
      // One case is enough for the screenshot. The menu was never shown, so it needs its size set
      // before the grab.
      if (c.pick == kCmdBattery) {
        menu.adjustSize();
        const auto dir = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(menu.grab().save(QString::fromStdString((dir / "lift_menu_work.png").string()), "PNG"));
      }
      return pick;
    };
    LiftMenu menu(std::move(env));
    menu.ShowLiftMenu(kModeWork, lift, {10, 10}, nullptr);
    EXPECT_EQ(delivered, c.delivered);
    // at() throws for an item that is not in the menu, so a missing item cannot pass for a greyed
    // one.
    EXPECT_TRUE(shown.at(kCmdSelect));
    EXPECT_FALSE(shown.at(kCmdDynamics)) << "the dynamics panel is not open to the opener";
    EXPECT_TRUE(shown.at(kCmdLiftInfo));
    EXPECT_TRUE(shown.at(kCmdBattery));
    EXPECT_FALSE(shown.at(kCmdJurnik));
    EXPECT_FALSE(shown.at(kCmdOperMsg));
  }
}

}  // namespace
