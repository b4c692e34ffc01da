// The full form's information button: the lift's reference data beside the window, closed again
// by the next press, and forgotten when it closes itself.
#include <gtest/gtest.h>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "console/lifttools/drivlift/tests/DrivDoubles.h"
#include "console/lifttools/widgets/DrivLiftDialog.h"

namespace vexo::drivlift {
namespace {

template <typename Done>
bool WaitFor(Done done, int milliseconds = 30000) {
  for (int waited = 0; !done() && waited < milliseconds; waited += 10) QTest::qWait(10);
  return done();
}

// Reports its end to the lift window as the reference data window does.
class DataWindow : public QWidget {
 public:
  // A window of the lift window's own, which goes with it, as the program's does.
  explicit DataWindow(DrivLiftDialog& owner) : QWidget(&owner, Qt::Window), m_owner(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    m_owner.OnInfoLiftClosed();
    QWidget::closeEvent(event);
  }

 private:
  DrivLiftDialog& m_owner;
};

TEST(DrivLiftInfoButton, OpensTheDataBesideTheFullFormAndClosesItOnTheNextPress) {
  test::Calls calls;
  test::RecordingServer server{calls};
  test::FakeConsole console{calls};
  DrivLiftView view;
  view.caption = L"ул. Ленина, 5";
  view.sensors.unitType = 14;
  DrivSettings settings;
  settings.unitType = 14;
  DrivLiftDialog dialog(view, settings, test::With({1}).Rights(), server, console, nullptr);
  dialog.show();
  std::vector<QPoint> opened;
  dialog.Info().SetOpener([&](QPoint at) {
    opened.push_back(at);
    auto* window = new DataWindow(dialog);
    window->show();
    return window;
  });
  auto* button = dialog.findChild<QPushButton*>(QStringLiteral("1047"));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  const QRect frame = dialog.frameGeometry();
  EXPECT_EQ(opened[0], QPoint(frame.x() + frame.width() + 10, frame.y()));
  QPointer<QWidget> window = dialog.Info().Window();
  ASSERT_TRUE(window);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return !window; }));
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(dialog.Info().Window(), nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
}  // namespace vexo::drivlift
