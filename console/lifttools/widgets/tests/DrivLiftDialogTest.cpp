#include "console/lifttools/widgets/DrivLiftDialog.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "console/lifttools/drivlift/tests/DrivDoubles.h"
#include "console/lifttools/widgets/DrivButtons.h"

namespace vexo::drivlift {
namespace {

using test::Calls;
using test::FakeConsole;
using test::RecordingServer;
using test::With;

class FixedStates : public IStateSource {
 public:
  void OpenScanState() override { next = 0; }
  bool NextState(std::uint32_t& code, std::wstring& text) override {
    if (next >= records.size()) return false;
    code = records[next].first;
    text = records[next++].second;
    return true;
  }
  bool StateCar(std::wstring&, OleDate&, OleDate&) override { return false; }
  bool GetStatusGroup(std::uint32_t& mask) override {
    mask = 0b110;
    return true;
  }
  std::vector<std::pair<std::uint32_t, std::wstring>> records{
      {10, L"Вызов диспетчера"}, {27, L"служебное"}, {4, L"Открыты двери кабины"}};
  std::size_t next = 0;
};

DrivLiftView LiftView(std::int32_t unitType) {
  DrivLiftView view;
  view.caption = L"ул. Ленина, 5, подъезд 2 (ID:12) - Вызов диспетчера";
  view.sensors.unitType = unitType;
  view.sensors.sensorCount = unitType == kUnitInputs ? kLongSensorForm : 4;
  view.sensors.sensor[0] = 0b101001;
  view.sensors.sensor[1] = 0b010110;
  view.sensors.shaft = {0x3F, 0x3F, 0x3F, 0x3F};
  view.lastState = OleDate::FromParts(2026, 12, 16, 9, 41, 7);
  view.versionText = L"ЛБ-14 v2.3.1";
  return view;
}

struct Fixture {
  explicit Fixture(std::int32_t unitType, test::RightsTable rights = With({1})) {
    settings.timeGGS = 60;
    settings.unitType = unitType;
    dialog = std::make_unique<DrivLiftDialog>(LiftView(unitType), settings, rights.Rights(), server, console,
                                              &states);
    dialog->resize(760, 560);
    dialog->show();
  }
  void Open() {
    QTest::qWait(150);  // the opening timer, then the scan's hand-over
    dialog->ShowData(LiftView(settings.unitType));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->StateList()->count() == 2, 2000);
  }
  void Screenshot(const char* name) {
    const QString dir = QStringLiteral(VEXO_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    dialog->grab().save(dir + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
  }
  Calls calls;
  RecordingServer server{calls};
  FakeConsole console{calls};
  FixedStates states;
  DrivSettings settings;
  std::unique_ptr<DrivLiftDialog> dialog;
};

TEST(DrivLiftDialog, OpensWithFourCommandsAndShowsTheScan) {
  Fixture f(14);
  EXPECT_EQ(f.dialog->Commands()->count(), 4);
  f.Open();
  EXPECT_TRUE(f.calls.Has("event 17 T17"));
  EXPECT_TRUE(f.calls.Has("SubscripDial 1"));
  EXPECT_EQ(f.dialog->StateList()->item(0)->text(), QStringLiteral("Открыты двери кабины"));
  EXPECT_EQ(f.dialog->Tabs()[0]->text(), QStringLiteral("1"));
  EXPECT_EQ(f.dialog->Tabs()[1]->text(), QStringLiteral("2"));
  EXPECT_TRUE(f.dialog->ShortLamps()[kLampShaft]->isChecked());
  EXPECT_TRUE(f.dialog->ShortLamps()[0]->isChecked());
  EXPECT_TRUE(f.dialog->CabinButton()->isEnabled());
  f.Screenshot("drivlift-unit14");
}

TEST(DrivLiftDialog, TypeSixShowsItsInputsInsteadOfTheLamps) {
  Fixture f(kUnitInputs);
  f.Open();
  EXPECT_FALSE(f.dialog->ShortLamps()[0]->isVisible());
  EXPECT_TRUE(f.dialog->Inputs()[0]->isVisible());
  // The second byte 010110 holds S(7), S(8) and S(10): D35, D1 and D3.
  EXPECT_TRUE(f.dialog->Inputs()[0]->isChecked());
  EXPECT_FALSE(f.dialog->Inputs()[1]->isChecked());
  EXPECT_TRUE(f.dialog->Inputs()[2]->isChecked());
  EXPECT_TRUE(f.dialog->Inputs()[34]->isChecked());
  f.Screenshot("drivlift-unit6");
}

TEST(DrivLiftDialog, WithoutTheVoiceRightTheVoiceButtonsStayDisabled) {
  Fixture f(14, With({6, 7}));
  f.Open();
  EXPECT_FALSE(f.dialog->CabinButton()->isEnabled());
  EXPECT_FALSE(f.dialog->MachineRoomButton()->isEnabled());
  EXPECT_FALSE(f.dialog->ResetButton()->isEnabled());
}

TEST(DrivLiftDialog, SwitchOffFirstTalksAndTheWindowWillNotCloseDuringTheLink) {
  Fixture f(14);
  f.Open();
  f.dialog->Commands()->setCurrentIndex(2);
  QTest::mouseClick(f.dialog->ExecuteButton(), Qt::LeftButton);
  EXPECT_TRUE(f.calls.Has("OnGGS 1"));
  EXPECT_TRUE(f.dialog->EndButton()->isEnabled());
  EXPECT_EQ(f.dialog->EndButton()->text(), QStringLiteral("Выключить ГГС с лифтом"));
  f.Screenshot("drivlift-voice");
  QTest::mouseClick(f.dialog->CloseButton(), Qt::LeftButton);
  f.dialog->reject();
  EXPECT_TRUE(f.dialog->isVisible());
  QTest::mouseClick(f.dialog->EndButton(), Qt::LeftButton);
  EXPECT_TRUE(f.calls.Has("OffGGS"));
  QTest::mouseClick(f.dialog->CloseButton(), Qt::LeftButton);
  EXPECT_FALSE(f.dialog->isVisible());
  EXPECT_EQ(f.dialog->result(), kEndClosed);
}

}  // namespace
}  // namespace vexo::drivlift

namespace vexo::drivlift {
namespace {

TEST(DrivLiftDialog, PostponingNeedsAFault) {
  for (const bool fault : {false, true}) {
    SCOPED_TRACE(fault ? "fault" : "no fault");
    Fixture f(14);
    DrivLiftView view = LiftView(14);
    view.hasFault = fault;
    f.Open();
    f.dialog->ShowData(view);
    for (auto* button : f.dialog->findChildren<QPushButton*>())
      if (button->text() == QStringLiteral("Отложить обслуживание"))
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(f.calls.Has("Postpone"), fault);
    EXPECT_EQ(f.calls.Has("inform На лифте нет неисправностей"), !fault);
    EXPECT_EQ(f.dialog->isVisible(), !fault);
    if (fault) {
      EXPECT_EQ(f.dialog->result(), kEndPostponed);
    }
  }
}

}  // namespace
}  // namespace vexo::drivlift
