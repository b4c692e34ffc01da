// The short lift control window in the program: the console's short-form setting opens it, the
// lift's car messages reach its picture and floor, its information button opens the lift's
// reference data, and its item back to the full form makes the next opening the full one.
#include <array>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "console/app/tests/ProgramFixture.h"
#include "console/config/widgets/InfoLift.h"
#include "console/lifttools/widgets/DrivLiftDialog.h"
#include "console/lifttools/widgets/DrivLiftNewDialog.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"

namespace {

using apptest::ProgramTest;
namespace dl = vexo::drivlift;

constexpr wchar_t kPark[] =
    L"<PULT Name=\"Парк\"><DISP Name=\"Центр\" TypViewLift=\"6\" IdDB=\"100\">"
    L"<STREET Name=\"Ленина\"><HOME Name=\"5\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"1\" Owner=\"ТСЖ Ленина 5\" "
    L"Model=\"ПП-0411\"/>"
    L"</HOME></STREET></DISP></PULT>";

void LoadPark(CRoot& root) {
  root.XMLCreateDoc();
  root.XMLLoadText(kPark);
  root.LiftIndex.Sort();
  for (CNodeB* p : root.m_children) static_cast<CPunct*>(p)->RebuildLiftList();
  root.SetCurObject(static_cast<CPunct*>(root.m_children.front()));
  root.m_structLoaded = true;
}

class DrivLiftNewProgramTest : public ProgramTest {
 protected:
  ZarvoProgram& Start(std::vector<std::wstring> args = {}) {
    ZarvoProgram& program = Make("Zarvo", std::move(args));
    m_root.loading = [&program] { LoadPark(program.WorkRoot()); };
    EXPECT_TRUE(program.InitInstance());
    Pump();
    return program;
  }
  CLift& Lift() { return *static_cast<CLift*>(m_program->WorkRoot().LiftIndex.Find(1)); }
  // Runs the lift window and hands what is open to the check, which ends it.
  void WhileOpen(const std::function<void(QWidget*)>& check) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      seen = true;
      QPointer<QDialog> open = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      check(open.data());
      // A check that stopped short leaves no window waiting for the operator.
      QTimer::singleShot(0, [open] {
        if (open && open->isVisible()) open->done(2);
      });
    });
    m_program->Views().Services().RunDrivLift(Lift());
    EXPECT_TRUE(seen);
  }
};

TEST_F(DrivLiftNewProgramTest, TheShortFormFollowsTheCarAndHandsBackToTheFullForm) {
  ZarvoProgram& program = Start();
  vexo::AppServices& services = program.Views().Services();
  CLift& lift = Lift();
  lift.Type = 14;
  lift.m_curFloor = 3;
  lift.m_topFloor = 9;
  services.Settings().newDrivLift = true;

  WhileOpen([&](QWidget* open) {
    auto* dialog = qobject_cast<dl::DrivLiftNewDialog*>(open);
    ASSERT_NE(dialog, nullptr) << "the short form opens";
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("1115"))->text(), QStringLiteral("3 (3/9)"));
    // The car stands with its doors closed and a load of 2, on the fifth floor.
    lift.m_carA = 4, lift.m_carB = 4, lift.m_carC = 2, lift.m_carE = 0;
    lift.m_curFloor = 5;
    services.NotifyDrivLift(lift, vexo::kMsgDrivState);
    services.NotifyDrivLift(lift, vexo::kMsgDrivFloor);
    QApplication::processEvents();
    EXPECT_EQ(dialog->Form().CabinIndex(), 12);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("1115"))->text(), QStringLiteral("5 (5/9)"));

    // The reference data beside the window, closed by the next press.
    auto* info = dialog->findChild<QPushButton*>(QStringLiteral("1047"));
    info->click();
    auto* data = dynamic_cast<InfoLift*>(dialog->Info().Window());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Text(1093), QStringLiteral("ТСЖ Ленина 5"));
    Screenshot(*dialog, "drivliftnew-program.png");
    data->close();
    QApplication::processEvents();
    EXPECT_EQ(dialog->Info().Window(), nullptr) << "its end reached the window under the lock";

    dialog->Item(dl::kItemFullForm)->trigger();
  });
  EXPECT_FALSE(services.Settings().newDrivLift);

  WhileOpen([&](QWidget* open) {
    EXPECT_NE(qobject_cast<dl::DrivLiftDialog*>(open), nullptr) << "the next opening is the full form";
    if (auto* dialog = qobject_cast<QDialog*>(open)) dialog->reject();
  });
}

TEST_F(DrivLiftNewProgramTest, TheFullFormsItemMakesTheNextOpeningShort) {
  ZarvoProgram& program = Start();
  vexo::AppServices& services = program.Views().Services();
  services.Settings().newDrivLift = false;

  WhileOpen([&](QWidget* open) {
    auto* dialog = qobject_cast<dl::DrivLiftDialog*>(open);
    ASSERT_NE(dialog, nullptr) << "the full form opens";
    dialog->ShortFormItem()->trigger();
    EXPECT_FALSE(dialog->isVisible()) << "the window closes at once";
  });
  EXPECT_TRUE(services.Settings().newDrivLift);

  WhileOpen([&](QWidget* open) {
    EXPECT_NE(qobject_cast<dl::DrivLiftNewDialog*>(open), nullptr) << "the next opening is the short form";
  });
}

}  // namespace

namespace {

// The short form offers the smooth switch-off to a unit that can do it, as the full form does, and
// a closed window leaves its lift viewed.
TEST_F(DrivLiftNewProgramTest, TheShortFormOffersTheSmoothSwitchOffAndLeavesTheLiftViewed) {
  ZarvoProgram& program = Start();
  vexo::AppServices& services = program.Views().Services();
  std::array<std::uint32_t, 23> masks;
  masks.fill(~0u);  // an operator with every right
  program.WorkRoot().m_serverState.SetRights(masks);
  const struct {
    const char* name;
    std::uint32_t capabilities;
    bool smooth;
  } cases[] = {{"a unit that switches off smoothly", 0x02, true}, {"one that cannot", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLift& lift = Lift();
    lift.Type = 14;
    lift.m_capabilities = c.capabilities;
    lift.m_viewStatus = 0;
    lift.Access = 1;
    services.Settings().newDrivLift = true;
    WhileOpen([&](QWidget* open) {
      auto* dialog = qobject_cast<dl::DrivLiftNewDialog*>(open);
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(dialog->Item(dl::kItemSwitchOff)->isEnabled()) << "the operator may switch it off";
      EXPECT_EQ(dialog->Item(dl::kItemSmoothOff)->isEnabled(), c.smooth);
      dialog->done(dl::kEndClosed);
    });
    EXPECT_EQ(Lift().m_viewStatus, CLift::kViewedCleared);
  }
}


// The direct-talk button (switch -g) turns the console's talk direction, which the voice link's
// frames carry, both ways.
TEST_F(DrivLiftNewProgramTest, TheShortFormsDirectTalkButtonTurnsTheConsolesTalkDirection) {
  ZarvoProgram& program = Start({L"-g"});
  program.Views().Services().Settings().newDrivLift = true;
  ASSERT_EQ(program.App().m_talk.load(), dl::kListen);
  WhileOpen([&](QWidget* open) {
    ASSERT_NE(qobject_cast<dl::DrivLiftNewDialog*>(open), nullptr);
    auto* button = open->findChild<QPushButton*>(QStringLiteral("1038"));
    ASSERT_NE(button, nullptr);
    button->click();
    Pump();
    EXPECT_EQ(program.App().m_talk.load(), dl::kTalk) << "talking";
    button->click();
    Pump();
    EXPECT_EQ(program.App().m_talk.load(), dl::kListen) << "listening again";
    static_cast<QDialog*>(open)->done(dl::kEndClosed);
  });
}

}  // namespace
