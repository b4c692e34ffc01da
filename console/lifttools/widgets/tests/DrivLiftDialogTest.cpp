/*
 * Drives the full lift window from outside: the fixture builds it on a recording server, a fake
 * console and a fixed state source, and the tests press its real buttons. What the window asks of
 * the server and console lands as text lines in one shared call log, which the tests search next
 * to the widgets' own state. A test normally creates the fixture, calls Open to let the opening
 * timer and the scan run, and only then clicks. Changes to the view or settings that the
 * constructor must see go in through the fixture's change callback.
 */
#include "console/lifttools/widgets/DrivLiftDialog.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "console/lifttools/drivlift/tests/DrivDoubles.h"
#include "console/lifttools/widgets/DrivButtons.h"
#include "console/lifttools/widgets/tests/WaitFor.h"

namespace vexo::drivlift {
namespace {

using test::Calls;
using test::FakeConsole;
using test::RecordingServer;
using test::With;

// Plays back a fixed scan. OpenScanState rewinds it, so a repeated scan delivers the same records
// instead of ending at once; NextState returns false after the last one and leaves its arguments
// untouched.
class FixedStates : public IStateSource {
 public:
  void OpenScanState() override { next = 0; }
  bool NextState(std::uint32_t& code, std::wstring& text) override {
    if (next >= records.size()) return false;
    code = records[next].first;
    text = records[next++].second;
    return true;
  }
  bool StateCar(std::wstring& text, OleDate& mainDrive, OleDate& doorDrive) override {
    if (!car) return false;
    text = L"Кабина на 3 этаже";
    // The two times differ by 90 seconds, so a window that swapped the main drive and the door
    // drive would fail the test that reads both edits.
    mainDrive = OleDate::FromParts(2026, 12, 16, 8, 15, 0);
    doorDrive = OleDate::FromParts(2026, 12, 16, 8, 16, 30);
    return true;
  }
  bool car = false;
  bool GetStatusGroup(std::uint32_t& mask) override {
    // Bits 1 and 2 are set and bit 0 is clear; the strip test below relies on this mask.
    mask = 0b110;
    return true;
  }
  // Three records go in, but Open expects two rows by default, so the window must leave one out.
  // The record with code 4 comes last here and is still expected in row 0, so the list does not
  // simply append in scan order.
  std::vector<std::pair<std::uint32_t, std::wstring>> records{
      {10, L"Вызов диспетчера"}, {27, L"служебное"}, {4, L"Открыты двери кабины"}};
  std::size_t next = 0;
};

DrivLiftView LiftView(std::int32_t unitType) {
  DrivLiftView view;
  view.caption = L"ул. Ленина, 5, подъезд 2 (ID:12) - Вызов диспетчера";
  view.sensors.unitType = unitType;
  // The sensor count must agree with the unit type: the inputs type gets the long form, the others
  // a count of 4.
  view.sensors.sensorCount = unitType == kUnitInputs ? kLongSensorForm : 4;
  // Sensor bytes carry six bits each, so S(n) is bit n % 6 of byte n / 6. This first byte sets
  // S(0), S(3) and S(5).
  view.sensors.sensor[0] = 0b101001;
  view.sensors.sensor[1] = 0b010110;
  view.sensors.shaft = {0x3F, 0x3F, 0x3F, 0x3F};
  view.lastState = OleDate::FromParts(2026, 12, 16, 9, 41, 7);
  view.versionText = L"ЛБ-14 v2.3.1";
  return view;
}

// Owns the window together with everything it refers to. The window is the last member and
// therefore goes first on destruction, while the log, server, console and states are still alive
// for the calls it makes on its way out.
struct Fixture {
  explicit Fixture(std::int32_t unitType, test::RightsTable rights = With({1}),
                   const std::function<void(DrivLiftView&, DrivSettings&, FakeConsole&)>& change = {}) {
    settings.timeGGS = 60;
    settings.unitType = unitType;
    view = LiftView(unitType);
    // The change runs before the window is built, so the constructor already sees it. It edits the
    // fixture's own view, which Open later passes to ShowData again.
    if (change) change(view, settings, console);
    dialog = std::make_unique<DrivLiftDialog>(view, settings, rights.Rights(), server, console, &states);
    dialog->resize(760, 560);
    dialog->show();
  }
  // The row count is what the scan must leave in the list: 2 normally, 3 when the car state adds a
  // line. Events run inside the waits, so nothing timed happens before this call.
  void Open(std::size_t rows = 2) {
    // The opening timer subscribes and starts a scan; the data comes after that scan's hand-over.
    EXPECT_TRUE(test::WaitFor([&] { return dialog->Session().Subscribed(); }));
    EXPECT_TRUE(test::WaitFor([&] { return dialog->StateList()->count() == static_cast<int>(rows); }));
    dialog->ShowData(view);
    EXPECT_TRUE(test::WaitFor([&] { return dialog->StateList()->count() == static_cast<int>(rows); }));
  }
  DrivLiftView view;
  void Screenshot(const char* name) {
    const QString dir = QString::fromUtf8(VEXO_BINARY_DIR) + QStringLiteral("/screenshots");
    // Creates the folder if needed. The picture is for looking at; a failed save does not fail the
    // test.
    QDir().mkpath(dir);
    dialog->grab().save(dir + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
  }
  // Must stand before the server and the console: members are initialised in declaration order,
  // and both take the log in their initialisers.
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
  // S(8), S(9) and S(10) feed D1, D2 and D3, while D35 comes from S(7), just ahead of them. S(9)
  // is clear in 010110, so the second input is off.
  EXPECT_FALSE(f.dialog->Inputs()[1]->isChecked());
  EXPECT_TRUE(f.dialog->Inputs()[2]->isChecked());
  EXPECT_TRUE(f.dialog->Inputs()[34]->isChecked());
  f.Screenshot("drivlift-unit6");
}

TEST(DrivLiftDialog, WithoutTheVoiceRightTheVoiceButtonsStayDisabled) {
  // These rights contain neither 1 nor 3, the numbers with which other tests here open a cabin
  // link. The data has arrived by the time of the checks, so the buttons are held back by the
  // rights and not by a missing view.
  Fixture f(14, With({6, 7}));
  f.Open();
  EXPECT_FALSE(f.dialog->CabinButton()->isEnabled());
  EXPECT_FALSE(f.dialog->MachineRoomButton()->isEnabled());
  EXPECT_FALSE(f.dialog->ResetButton()->isEnabled());
}

TEST(DrivLiftDialog, SwitchOffFirstTalksAndTheWindowWillNotCloseDuringTheLink) {
  Fixture f(14);
  f.Open();
  // Choosing the command does nothing yet; Execute acts on it. For this entry the first effect is
  // a voice link to the cabin, so the operator can speak before the lift is switched off.
  f.dialog->Commands()->setCurrentIndex(2);
  QTest::mouseClick(f.dialog->ExecuteButton(), Qt::LeftButton);
  EXPECT_TRUE(f.calls.Has("OnGGS 1"));
  EXPECT_TRUE(f.dialog->EndButton()->isEnabled());
  EXPECT_EQ(f.dialog->EndButton()->text(), QStringLiteral("Выключить ГГС с лифтом"));
  f.Screenshot("drivlift-voice");
  // Both ways out are tried, the button and reject(), which is also where Qt sends Escape. The
  // window must survive both until the link has been ended.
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

TEST(DrivLiftDialog, TheShortFormItemIsGreyDuringALinkThenSetsTheOptionAndCloses) {
  Fixture f(14, With({3}));
  f.Open();
  QAction* item = f.dialog->ShortFormItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("Перейти на сокращённую форму окна управления"));
  EXPECT_TRUE(item->isEnabled());
  QTest::mouseClick(f.dialog->CabinButton(), Qt::LeftButton);
  ASSERT_TRUE(f.calls.Has("OnGGS 1"));
  // The item follows the link: grey from its start, usable again once the End button has finished
  // it.
  EXPECT_FALSE(item->isEnabled());
  item->trigger();  // a disabled action does not fire
  EXPECT_TRUE(f.dialog->isVisible());
  EXPECT_FALSE(f.calls.Has("short form on"));
  QTest::mouseClick(f.dialog->EndButton(), Qt::LeftButton);
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_TRUE(f.calls.Has("short form on"));
  EXPECT_FALSE(f.dialog->isVisible());
  EXPECT_EQ(f.dialog->result(), kEndClosed);
}

TEST(DrivLiftDialog, PostponingNeedsAFault) {
  for (const bool fault : {false, true}) {
    SCOPED_TRACE(fault ? "fault" : "no fault");
    Fixture f(14);
    // The fault sits in a separate view, sent after Open has shown the fixture's faultless one.
    // The button must therefore judge by the latest data, not by what the window was built with.
    DrivLiftView view = LiftView(14);
    view.hasFault = fault;
    f.Open();
    f.dialog->ShowData(view);
    // The button is found by its caption. With a fault the click hides the window during the loop,
    // which is harmless to the list: the window object itself lives until the fixture ends.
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

namespace vexo::drivlift {
namespace {

void SetSensor(DrivLiftView& view, int bit) {
  // Bit 23 goes to byte 3 as 1 << 5. The OR keeps the bits already set in that byte.
  view.sensors.sensor[static_cast<std::size_t>(bit / 6)] |= static_cast<std::uint8_t>(1u << (bit % 6));
}

// The extra inputs show the lift's own states 32 to 35 with their names; only a defined input is
// exchanged, and only the long fault-bit form lets it be used.
TEST(DrivLiftDialog, ExtraInputsShowOnlyTheLiftsDefinedStates) {
  Fixture f(14, With({1}), [](DrivLiftView& v, DrivSettings&, FakeConsole&) {
    v.extraDefined = {true, false, true, false};
    v.extraNames = {L"Пожар", L"", L"Затопление", L""};
    // A count of 8 selects the long form. Fault bits are also packed six to a byte: 32 = 5 * 6 +
    // 2, hence byte 5 and mask 0x04; 33 is the next bit, 0x08.
    v.sensors.faults.m_count = 8;
    v.sensors.faults.m_flags[5] |= 0x04;  // F(32): User1
    v.sensors.faults.m_flags[5] |= 0x08;  // F(33): User2, not defined
  });
  f.Open();
  const auto& extra = f.dialog->ExtraInputs();
  const struct {
    const char* text;
    bool enabled, checked;
  } want[] = {
      {"Пожар", true, true}, {"User2", false, false}, {"Затопление", true, false}, {"User4", false, false}};
  // User2 has its bit set but no definition, so it must stay unchecked under its default name. The
  // third input is the opposite case: defined and usable, with its bit clear.
  for (std::size_t i = 0; i < extra.size(); ++i) {
    SCOPED_TRACE(want[i].text);
    EXPECT_EQ(extra[i]->text(), QString::fromUtf8(want[i].text));
    EXPECT_EQ(extra[i]->isEnabled(), want[i].enabled);
    EXPECT_EQ(extra[i]->isChecked(), want[i].checked);
  }
}

// Output A of a full unit follows S(23); an output without a definition keeps its default text
// and cannot be switched.
TEST(DrivLiftDialog, AnOutputSwitchesWithItsMaskAndAnUndefinedOneCannot) {
  Fixture f(14, With({1}), [](DrivLiftView& v, DrivSettings&, FakeConsole&) {
    v.outputs[0] = {
        true, false, true, L"Вкл. свет", L"Включить свет в шахте", L"Выкл. свет", L"Выключить свет"};
    // With the output on, the button must offer the opposite action: the second pair of texts
    // gives its caption, and the longer text of that pair goes into the question and the journal.
    SetSensor(v, 23);  // output 1 on
  });
  f.Open();
  const auto& buttons = f.dialog->OutputButtons();
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("Выкл. свет"));
  EXPECT_TRUE(buttons[0]->isEnabled());
  // The default text counts from one, so index 1 reads as output 2.
  EXPECT_EQ(buttons[1]->text(), QStringLiteral("Включить Выход 2"));
  EXPECT_FALSE(buttons[1]->isEnabled());
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  EXPECT_TRUE(f.calls.Has("ask Выключить свет ?"));
  EXPECT_TRUE(f.calls.Has("MngOutput 0 4 1 0 0 0"));
  EXPECT_TRUE(f.calls.Has("event 40 Выключить свет"));

  // The same kind of definition on unit type 3 must not enable the button: the unit type decides
  // before the definition does.
  Fixture other(3, With({1}), [](DrivLiftView& v, DrivSettings&, FakeConsole&) {
    v.outputs[0] = {true, false, true, L"Вкл.", L"Включить", L"Выкл.", L"Выключить"};
  });
  other.Open();
  EXPECT_FALSE(other.dialog->OutputButtons()[0]->isEnabled());  // a unit without outputs
}

// During a sound-card link the direct-talk button stands where the meter was; the serial device
// leaves the meter.
TEST(DrivLiftDialog, TheDirectTalkButtonTakesTheMetersPlaceDuringACardLink) {
  for (const bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial device" : "sound card");
    Fixture f(14, With({1}), [serial](DrivLiftView& v, DrivSettings& s, FakeConsole&) {
      s.serialVoice = serial;
      // The level, its bound of 101 and the right are supplied so that the meter is visible before
      // the link; otherwise its disappearance would prove nothing.
      v.level = {40, 101, true};
      v.levelRight = true;
    });
    f.Open();
    EXPECT_TRUE(f.dialog->LevelMeter()->isVisible());
    QTest::mouseClick(f.dialog->CabinButton(), Qt::LeftButton);
    EXPECT_EQ(f.dialog->DirectButton()->isVisible(), !serial);
    EXPECT_EQ(f.dialog->LevelMeter()->isVisible(), serial);
    if (!serial) {
      // Without the direct-talk option the button carries a hint text instead of the prompts that
      // the option brings.
      EXPECT_EQ(f.dialog->DirectButton()->text(), QStringLiteral("hint listen"));
    }
    QTest::mouseClick(f.dialog->EndButton(), Qt::LeftButton);
    EXPECT_FALSE(f.dialog->DirectButton()->isVisible());
    EXPECT_TRUE(f.dialog->LevelMeter()->isVisible());
  }
}

TEST(DrivLiftDialog, TheTerminalButtonOpensTheToolsOfTheUnitsInterfaces) {
  {
    SCOPED_TRACE("type 6 without interfaces: the inputs check at once");
    Fixture f(kUnitInputs, With({10}),
              [](DrivLiftView&, DrivSettings&, FakeConsole& c) { c.tools = {kToolInputsCheck}; });
    f.Open();
    EXPECT_EQ(f.dialog->TerminalButton()->text(), QStringLiteral("Датчики"));
    QTest::mouseClick(f.dialog->TerminalButton(), Qt::LeftButton);
    EXPECT_TRUE(f.calls.Has("tool 1160"));
  }
  {
    SCOPED_TRACE("both interfaces: a menu of what the console has");
    Fixture f(14, With({8, 10}), [](DrivLiftView& v, DrivSettings&, FakeConsole& c) {
      v.interfaceBits = kInterfaceStation | kInterfaceUnit;
      // Only one of the three menu entries has its tool on this console, so the other two must be
      // listed but grey.
      c.tools = {kToolSettings};
    });
    f.Open();
    QTest::mouseClick(f.dialog->TerminalButton(), Qt::LeftButton);
    // The click returns while the menu is still open, so the menu must not block in its own event
    // loop; otherwise the test would never get here.
    ASSERT_NE(f.dialog->TerminalMenu(), nullptr);
    const auto actions = f.dialog->TerminalMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isEnabled());
    actions[2]->trigger();
    EXPECT_TRUE(f.calls.Has("tool 33530"));
    f.dialog->TerminalMenu()->close();
  }
  {
    SCOPED_TRACE("another type without interfaces");
    Fixture f(14, With({1}));
    f.Open();
    EXPECT_FALSE(f.dialog->TerminalButton()->isEnabled());
  }
}

// The scan's car state goes into the list under its own code and its drive switch-ons into the
// two edits; without the car-state flag the server is not asked and the labels stay hidden.
TEST(DrivLiftDialog, TheCarsDriveSwitchOnsShowWhenTheServerReportsThem) {
  for (const bool car : {true, false}) {
    SCOPED_TRACE(car ? "car state" : "no car state");
    Fixture f(14, With({1}), [car](DrivLiftView& v, DrivSettings&, FakeConsole&) { v.carState = car; });
    // The source has a car state in both rounds and only the view's flag differs, so empty edits
    // mean that the flag held the request back. Setting it here is early enough, because the scan
    // starts inside Open.
    f.states.car = true;
    f.Open(car ? 3 : 2);
    EXPECT_EQ(f.dialog->MainDriveEdit()->text(), car ? QStringLiteral("16.12.26 08:15:00") : QString());
    EXPECT_EQ(f.dialog->DoorDriveEdit()->text(), car ? QStringLiteral("16.12.26 08:16:30") : QString());
  }
}

TEST(DrivLiftDialog, TheReactionModeIsJournalledWhenTheWindowGoes) {
  Fixture f(14);
  f.Open();
  EXPECT_EQ(f.dialog->ReactionButton()->text(), QStringLiteral("Установить реакцию только на вызов"));
  QTest::mouseClick(f.dialog->ReactionButton(), Qt::LeftButton);
  EXPECT_EQ(f.dialog->ReactionButton()->text(), QStringLiteral("Установить реакцию на все события"));
  EXPECT_TRUE(f.calls.Has("only call"));
  EXPECT_FALSE(f.calls.Has("event 44 включен режим \"реакция только на вызов\""));
  // Destroying the window is what writes the journal line. The click above only changes the mode,
  // and the log outlives the window, so it can still be read.
  f.dialog.reset();
  EXPECT_TRUE(f.calls.Has("event 44 включен режим \"реакция только на вызов\""));
}

// A dispatcher call at a point that answers calls by itself opens the cabin link once.
TEST(DrivLiftDialog, ADispatcherCallStartsItsLinkOnlyWithTheFirstData) {
  Fixture f(14, With({1}), [](DrivLiftView& v, DrivSettings&, FakeConsole&) {
    v.dispatcherCall = v.pointAutoLink = v.passesFilter = true;
    v.sensors.faults.m_count = 4;
  });
  f.Open();
  EXPECT_TRUE(test::WaitFor([&] { return f.calls.Has("OnGGS 1"); }));
  EXPECT_FALSE(f.dialog->Intercoms()->isEnabled() && f.dialog->Intercoms()->isVisible());
  // The call is still set in the view that is shown again after the link has ended, so only the
  // window's own memory of the first data keeps a second link from opening.
  QTest::mouseClick(f.dialog->EndButton(), Qt::LeftButton);
  f.dialog->ShowData(f.view);
  // Gives a delayed second link time to appear before the count is taken.
  QTest::qWait(50);
  EXPECT_EQ(f.calls.Count("OnGGS"), 1);
}

// The strip shows the picture of each indicator whose bit the server set, the neutral one
// elsewhere.
TEST(DrivLiftDialog, TheStripShowsThePicturesOfTheIndicatorsSet) {
  Fixture f(14);
  std::vector<QPixmap> pictures;
  for (int i = 0; i < 13; ++i) {
    QPixmap p(16, 16);
    p.fill(QColor::fromHsv(i * 25, 200, 200));
    pictures.push_back(p);
  }
  // The pictures go in before Open, so the strip already has them when the scan reports its mask.
  f.dialog->SetStripPictures(pictures);
  f.Open();
  // Tab i stands for bit i + 1 and shows picture i + 1 when that bit is set, otherwise the neutral
  // picture 0. Bits 1 and 2 therefore light tabs 0 and 1.
  const int want[11] = {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // the mask 0b110
  for (std::size_t i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.dialog->Tabs()[i]->property("picture").toInt(), want[i]);
    EXPECT_EQ(f.dialog->Tabs()[i]->pixmap().toImage(), pictures[static_cast<std::size_t>(want[i])].toImage());
  }
}

TEST(DrivLiftDialog, TheEnlargedInterfaceMakesTheFontsHalfAsLargeAgain) {
  Fixture normal(14);
  Fixture large(14, With({1}), [](DrivLiftView&, DrivSettings& s, FakeConsole&) { s.enlarged = true; });
  const QFont a = normal.dialog->font(), b = large.dialog->font();
  // A font sized in pixels reports a point size of -1, so the comparison uses the unit in which
  // the font was set. The division truncates: 9 becomes 13.
  if (a.pointSize() > 0) {
    EXPECT_EQ(b.pointSize(), a.pointSize() * 150 / 100);
  } else {
    EXPECT_EQ(b.pixelSize(), a.pixelSize() * 150 / 100);
  }
}

// With the direct-talk option each click on the button turns the console's talk direction, and
// no push-to-talk key is polled.
TEST(DrivLiftDialog, ADirectTalkClickTurnsTheConsolesDirection) {
  Fixture f(14, With({1}), [](DrivLiftView&, DrivSettings& s, FakeConsole&) { s.directTalk = true; });
  f.Open();
  QTest::mouseClick(f.dialog->CabinButton(), Qt::LeftButton);
  ASSERT_TRUE(f.dialog->DirectButton()->isVisible());
  EXPECT_EQ(f.dialog->DirectButton()->text(), QStringLiteral("Слушайте, нажмите чтобы говорить"));
  // Clearing the log after the link is up allows an exact comparison: one click adds this one line
  // and nothing else.
  f.calls.lines.clear();
  QTest::mouseClick(f.dialog->DirectButton(), Qt::LeftButton);
  EXPECT_EQ(f.calls.lines, std::vector<std::string>{"direction 95"});
  EXPECT_EQ(f.dialog->DirectButton()->text(), QStringLiteral("Говорите, нажмите чтобы слушать"));
  QTest::mouseClick(f.dialog->DirectButton(), Qt::LeftButton);
  EXPECT_TRUE(f.calls.Has("direction 80"));
  EXPECT_EQ(f.dialog->DirectButton()->text(), QStringLiteral("Слушайте, нажмите чтобы говорить"));
}

}  // namespace
}  // namespace vexo::drivlift
