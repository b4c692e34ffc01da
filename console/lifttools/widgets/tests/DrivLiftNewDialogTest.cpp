/*
 * Drives the short lift window in the same way as an operator: buttons are found by their numeric
 * object names, pressed, and the results read from the widgets and from one shared call log. The
 * fixture joins a recording server, a fake console, recording tools and a two-record state source,
 * and owns the talk direction that the window reads through a pointer. Floor, cabin and state
 * picture are there from construction, while the voice buttons need Open, which waits for the
 * subscription, the scan and the first data. Voice links, closing, the detector and the reference
 * data window are then tried on that base.
 */
#include "console/lifttools/widgets/DrivLiftNewDialog.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include "console/lifttools/drivlift/tests/DrivDoubles.h"
#include "console/lifttools/widgets/DrivButtons.h"
#include "console/lifttools/widgets/tests/WaitFor.h"

namespace vexo::drivlift {
namespace {

using test::Calls;
using test::FakeConsole;
using test::RecordingServer;
using test::WaitFor;
using test::With;

// Delivers two records and no car state, so a finished scan leaves exactly two rows, the number
// that Open waits for. Rewinding in OpenScanState lets a repeated scan give the same two.
class OneState : public IStateSource {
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
    mask = 0;
    return true;
  }
  std::vector<std::pair<std::uint32_t, std::wstring>> records{{10, L"Вызов диспетчера"},
                                                              {4, L"Открыты двери кабины"}};
  std::size_t next = 0;
};

// Turns tool calls into log lines. The reaction mode is kept as a value and not logged, because
// the window reads it back through OnlyCall to choose the menu text.
class Tools : public IShortTools {
 public:
  explicit Tools(Calls& calls) : m_calls(calls) {}
  void ShowServiceRequest() override { m_calls.Add("service request"); }
  void ShowOperMsg() override { m_calls.Add("operator message"); }
  void OpenStation() override { m_calls.Add("station terminal"); }
  void OpenKeypad() override { m_calls.Add("keypad"); }
  void RunMelvik() override { m_calls.Add("melvik"); }
  void SetShortForm(bool on) override { m_calls.Add(on ? "short form on" : "short form off"); }
  bool OnlyCall() const override { return onlyCall; }
  void SetOnlyCall(bool on) override { onlyCall = on; }
  bool onlyCall = false;

 private:
  Calls& m_calls;
};

DrivShortView View() {
  DrivShortView view;
  view.caption = L"ЛБ-14 v2.3.1";
  view.displayName = L"ул. Ленина, 5\r\nподъезд 2";
  view.car = {3, 4, 1, 0};
  // The name and the two numbers together give the floor text, here "4 (4/9)".
  view.levelName = L"4";
  view.level = 4;
  view.levels = 9;
  view.lastState = OleDate::FromParts(2026, 12, 16, 9, 41, 7);
  view.hasMap = true;
  view.hasVideoCmd = true;
  view.statePicture = 150;
  return view;
}

// Stands in for the picture resources: 150 is green and any other number is red, so a test can
// tell from one pixel which kind was asked for.
QPixmap Square(std::int32_t resource) {
  QPixmap pixmap(20, 20);
  pixmap.fill(resource == 150 ? QColor(0, 160, 0) : QColor(200, 0, 0));
  return pixmap;
}

// Builds the window on members that outlive it: the window is declared last and so is destroyed
// first. Since the options and the panel action point back into this object, it has to stay where
// it was constructed.
struct Fixture {
  explicit Fixture(std::int32_t unitType = 14, DrivShortOptions options = {},
                   test::RightsTable rights = With({1})) {
    settings.timeGGS = 60;
    settings.unitType = unitType;
    // Overrides whatever the caller put there, so a test sets the talk direction through the
    // fixture's own variable.
    options.direction = &direction;
    DrivShortActions actions;
    actions.picture = Square;
    actions.showPanel = [this] { calls.Add("panel"); };
    dialog = std::make_unique<DrivLiftNewDialog>(View(), settings, rights.Rights(), ShortMenuInput{}, options,
                                                 server, console, tools, &states, actions);
    dialog->resize(420, 420);
    dialog->show();
  }
  void Open() {
    // The opening timer subscribes and starts a scan; the data comes after that scan's hand-over.
    EXPECT_TRUE(WaitFor([&] { return dialog->Session().Subscribed(); }));
    EXPECT_TRUE(WaitFor([&] { return dialog->StateList()->count() == 2; }));
    dialog->ShowData(View());
    EXPECT_TRUE(WaitFor([&] { return dialog->StateList()->count() == 2; }));
  }
  template <typename T = QPushButton>
  T* Control(const char* id) const {
    // Gives null if no child has both that name and that type, so controls other than push buttons
    // need the template argument.
    return dialog->findChild<T*>(QString::fromLatin1(id));
  }
  void Screenshot(const char* name) {
    const QString dir = QString::fromUtf8(VEXO_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    dialog->grab().save(dir + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
  }
  Calls calls;
  RecordingServer server{calls};
  FakeConsole console{calls};
  Tools tools{calls};
  OneState states;
  DrivSettings settings;
  std::atomic<std::int32_t> direction{kListen};
  std::unique_ptr<DrivLiftNewDialog> dialog;
};

// How many colours the widget shows: a button that draws nothing shows only its background.
int Colours(QWidget* widget) {
  // Grabbing renders the widget afresh, so the count reflects its present state and not an earlier
  // paint.
  const QImage image = widget->grab().toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

TEST(DrivLiftNewDialog, OpensIdleWithTheVoiceButtonsAfterTheFirstData) {
  struct Row {
    const char* name;
    std::int32_t unitType;
    test::RightsTable rights;
    bool voice, pit;
  };
  // The last row has rights but not number 1, and loses the pit link along with the others. Unit
  // 12 has the right and lacks only the pit.
  const Row rows[] = {
      {"unit 14", 14, With({1}), true, true},
      {"unit 12 has no pit link", 12, With({1}), true, false},
      {"no voice right", 14, With({6, 7, 22}), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f(row.unitType, {}, row.rights);
    // Before the first data the buttons are off even for a user with the right, so a link cannot
    // start on an unknown lift.
    EXPECT_FALSE(f.Control("1014")->isEnabled());
    EXPECT_FALSE(f.Control("1117")->isEnabled());
    f.Open();
    EXPECT_EQ(f.Control("1014")->isEnabled(), row.voice);
    EXPECT_EQ(f.Control("1015")->isEnabled(), row.voice);
    EXPECT_EQ(f.Control("1117")->isEnabled(), row.pit);
    EXPECT_FALSE(f.Control("1016")->isEnabled());
    EXPECT_TRUE(f.calls.Has("SubscripDial 1"));
    EXPECT_TRUE(f.calls.Has("event 17 T17"));
    if (row.unitType == 14 && row.pit) f.Screenshot("drivliftnew-idle");
  }
}

TEST(DrivLiftNewDialog, FloorAndCabinFollowTheLiftsMessages) {
  Fixture f;
  // Open is not called: these values come from the view given to the constructor.
  EXPECT_EQ(f.Control<QLineEdit>("1115")->text(), QStringLiteral("4 (4/9)"));
  EXPECT_EQ(f.dialog->Form().CabinIndex(), 24);  // door 3, load 1
  // The message replaces name, floor and floor count together, while the cabin picture has its own
  // message below.
  f.dialog->ShowFloor(L"Подвал", 1, 9);
  EXPECT_EQ(f.Control<QLineEdit>("1115")->text(), QStringLiteral("Подвал (1/9)"));
  f.dialog->ShowCar({4, 4, 2, 0}, false, 0);
  EXPECT_EQ(f.dialog->Form().CabinIndex(), 12);
}

TEST(DrivLiftNewDialog, APitLinkGreysTheMenuAndEscapeNeitherEndsNorCloses) {
  Fixture f;
  f.Open();
  QTest::mouseClick(f.Control("1117"), Qt::LeftButton);
  ASSERT_TRUE(f.dialog->Session().InVoice());
  // The pit has its own number, 253, in the same server call that starts the other links.
  EXPECT_TRUE(f.calls.Has("OnGGS 253"));
  EXPECT_TRUE(f.calls.Has("event 13 Включение ГГС с приямком"));
  EXPECT_EQ(f.Control("1016")->text(), QStringLiteral("Выключение ГГС с приямком"));
  EXPECT_TRUE(f.Control("1016")->isEnabled());
  EXPECT_FALSE(f.Control("1014")->isEnabled());
  EXPECT_FALSE(f.Control("1117")->isEnabled());
  for (QAction* action : f.dialog->Menu()->actions()) {
    // Separators are actions too, but they carry no command, so their state is not checked.
    if (action->isSeparator()) continue;
    SCOPED_TRACE(action->text().toStdString());
    EXPECT_FALSE(action->isEnabled());
  }
  // The operator listens: the status shows it.
  EXPECT_EQ(f.dialog->VoiceStatus()->State(), 0);
  EXPECT_TRUE(f.dialog->VoiceStatus()->isVisible());
  EXPECT_TRUE(f.Control("1038")->isVisible());
  f.Screenshot("drivliftnew-pit");

  QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
  f.dialog->close();
  // Lets a close that was merely queued take effect, so the checks below cannot pass too early.
  QApplication::processEvents();
  EXPECT_TRUE(f.dialog->isVisible());
  EXPECT_TRUE(f.dialog->Session().InVoice());
  EXPECT_FALSE(f.calls.Has("OffGGS"));

  // The End button is the way out of the link; once it is pressed the menu works again and the
  // status and the direct button disappear.
  QTest::mouseClick(f.Control("1016"), Qt::LeftButton);
  EXPECT_FALSE(f.dialog->Session().InVoice());
  EXPECT_TRUE(f.calls.Has("OffGGS"));
  EXPECT_FALSE(f.dialog->VoiceStatus()->isVisible());
  EXPECT_FALSE(f.Control("1038")->isVisible());
  EXPECT_TRUE(f.dialog->Item(kItemRefresh)->isEnabled());
}

TEST(DrivLiftNewDialog, TheDetectorDrivesTheVoiceStatus) {
  DrivShortOptions options;
  options.useVAD = true;
  Fixture f(14, options);
  f.Open();
  QTest::mouseClick(f.Control("1014"), Qt::LeftButton);
  ASSERT_TRUE(f.dialog->Session().InVoice());
  EXPECT_FALSE(f.Control("1038")->isVisible()) << "the detector switches the direction";
  // Changing the variable alone tells the window nothing; it reads the direction when OnDetector
  // or OnDirection is called. While talking, 0 gives state 1 and 4 gives state 2.
  f.direction = kTalk;
  f.dialog->OnDetector(0);
  EXPECT_EQ(f.dialog->VoiceStatus()->State(), 1);
  f.dialog->OnDetector(4);
  EXPECT_EQ(f.dialog->VoiceStatus()->State(), 2);
  // When listening, the detector's value no longer matters: the same 4 now gives state 0.
  f.direction = kListen;
  f.dialog->OnDetector(4);
  EXPECT_EQ(f.dialog->VoiceStatus()->State(), 0);
  f.direction = kTalk;
  // A change of direction reports without a detector value, and talking then starts at state 1,
  // not at the 2 seen before.
  f.dialog->OnDirection();
  EXPECT_EQ(f.dialog->VoiceStatus()->State(), 1);
}

TEST(DrivLiftNewDialog, TheCabinPictureIsEmptyDuringALinkExceptForVideoUnits) {
  struct Row {
    const char* name;
    std::int32_t unitType;
    bool drawnInLink;
  };
  const Row rows[] = {{"unit 11", 11, false}, {"unit 12", 12, true}, {"unit 14", 14, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f(row.unitType);
    f.Open();
    QWidget* cabin = f.Control("1113");
    // Proves that something is drawn before the link, so a single colour afterwards means that the
    // picture was taken away.
    EXPECT_GT(Colours(cabin), 1);
    QTest::mouseClick(f.Control("1014"), Qt::LeftButton);
    ASSERT_TRUE(f.dialog->Session().InVoice());
    EXPECT_EQ(Colours(cabin) > 1, row.drawnInLink);
    EXPECT_EQ(cabin->isEnabled(), row.drawnInLink);
  }
}

TEST(DrivLiftNewDialog, EnterNeverEndsTheWindowButTheFullFormItemDoes) {
  Fixture f;
  f.Open();
  // Return in a Qt dialog normally presses its default button. It is sent to the window and, as
  // Enter, to a voice button; neither may close the window or open a link.
  QTest::keyClick(f.dialog.get(), Qt::Key_Return);
  QTest::keyClick(f.Control("1015"), Qt::Key_Enter);
  QApplication::processEvents();
  EXPECT_TRUE(f.dialog->isVisible());
  EXPECT_FALSE(f.dialog->Session().InVoice());
  f.dialog->Item(kItemFullForm)->trigger();
  EXPECT_FALSE(f.dialog->isVisible());
  EXPECT_EQ(f.dialog->result(), kEndClosed);
  EXPECT_TRUE(f.calls.Has("short form off"));
  // Leaving for the full form also ends the subscription that Open waited for.
  EXPECT_TRUE(f.calls.Has("SubscripDial 0"));
}

TEST(DrivLiftNewDialog, TheReactionItemIsMissingWithTheFixedMode) {
  DrivShortOptions fixed;
  fixed.fixedReaction = true;
  Fixture f(14, fixed);
  EXPECT_EQ(f.dialog->Item(kItemReaction), nullptr);
  Fixture g;
  ASSERT_NE(g.dialog->Item(kItemReaction), nullptr);
  g.dialog->Item(kItemReaction)->trigger();
  // The mode changes in the tools, and the item then offers the way back, so its text names the
  // opposite mode.
  EXPECT_TRUE(g.tools.onlyCall);
  EXPECT_EQ(g.dialog->Item(kItemReaction)->text(), QStringLiteral("Установить реакцию на все события"));
}

// A stand-in of the reference data window that reports its end as the real one does.
class DataWindow : public QWidget {
 public:
  // A window of the lift window's own, which goes with it, as the program's does.
  DataWindow(DrivLiftBase& owner, QWidget* parent) : QWidget(parent, Qt::Window), m_owner(owner) {
    // Without this a closed window would only be hidden, and the waits for its pointer to become
    // null would run out.
    setAttribute(Qt::WA_DeleteOnClose);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Reports while the window still exists, as its deletion comes only after the close event has
    // been handled.
    m_owner.OnInfoLiftClosed();
    QWidget::closeEvent(event);
  }

 private:
  DrivLiftBase& m_owner;
};

TEST(DrivLiftNewDialog, TheInfoButtonOpensBesideTheWindowAndClosesOnTheSecondPress) {
  Fixture f;
  std::vector<QPoint> opened;
  f.dialog->Info().SetOpener([&](QPoint at) {
    opened.push_back(at);
    auto* window = new DataWindow(*f.dialog, f.dialog.get());
    window->move(at);
    window->show();
    return window;
  });
  QPushButton* info = f.Control("1047");
  QTest::mouseClick(info, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  const QRect frame = f.dialog->frameGeometry();
  // The place is 10 pixels to the right of the frame, not of the client area, and level with its
  // top.
  EXPECT_EQ(opened[0], QPoint(frame.x() + frame.width() + 10, frame.y()));
  // A guarded pointer turns null by itself when the window is deleted. The deletion happens later
  // in the event loop, hence the wait after the second press.
  QPointer<QWidget> window = f.dialog->Info().Window();
  ASSERT_TRUE(window);
  QTest::mouseClick(info, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return !window; }));
  EXPECT_EQ(f.dialog->Info().Window(), nullptr);
  EXPECT_EQ(opened.size(), 1u) << "the second press only closes";
  QTest::mouseClick(info, Qt::LeftButton);
  EXPECT_EQ(opened.size(), 2u);
  // Closed by the operator: the window forgets it as well.
  window = f.dialog->Info().Window();
  ASSERT_TRUE(window);
  // Here the close does not come from the button, so the owner learns of it only through the
  // window's own report.
  window->close();
  EXPECT_TRUE(WaitFor([&] { return !window; }));
  EXPECT_EQ(f.dialog->Info().Window(), nullptr);
}

}  // namespace
}  // namespace vexo::drivlift

namespace vexo::drivlift {
namespace {

// The colour in the middle of the state picture.
QRgb StatePictureColour(Fixture& f) {
  const QPixmap pixmap = f.Control<QLabel>("1120")->pixmap();
  // The top byte is alpha; it is cut off here and in the expected colours, so only red, green and
  // blue are compared.
  return pixmap.toImage().pixel(pixmap.width() / 2, pixmap.height() / 2) & 0xFFFFFF;
}

TEST(DrivLiftNewDialog, TheStatePictureFollowsTheLiftsData) {
  Fixture f;
  EXPECT_EQ(StatePictureColour(f), QColor(0, 160, 0).rgb() & 0xFFFFFF);
  DrivShortView alarm = View();
  // Any number other than 150 makes Square return red, so the change of colour shows that ShowData
  // asked for the new picture.
  alarm.statePicture = 151;
  f.dialog->ShowData(alarm);
  EXPECT_EQ(StatePictureColour(f), QColor(200, 0, 0).rgb() & 0xFFFFFF);
}

TEST(DrivLiftNewDialog, TheEnlargedInterfaceScalesTheFontByHalf) {
  const QFont saved = QApplication::font();
  QFont eight = saved;
  // A fixed size makes the expected result exact: 8 points and half as much again is 12.
  eight.setPointSize(8);
  QApplication::setFont(eight);
  DrivShortOptions big;
  // The inner block that follows destroys both windows before the saved font is put back. The
  // application font is shared by the whole process, so leaving it at 8 would reach later tests.
  big.enlarged = true;
  {
    Fixture normal;
    Fixture enlarged(14, big);
    EXPECT_EQ(normal.dialog->font().pointSize(), 8);
    EXPECT_EQ(enlarged.dialog->font().pointSize(), 12);
  }
  QApplication::setFont(saved);
}

}  // namespace
}  // namespace vexo::drivlift
