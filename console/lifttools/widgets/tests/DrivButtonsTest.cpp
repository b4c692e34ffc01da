/*
 * Checks the small controls by sending them synthetic mouse events and reading back their state,
 * text or pixels. Several controls take their input through callbacks or a shared variable, so a
 * test changes a local variable and the next click or paint picks it up. The checks need no lift
 * window, server or console.
 */
#include "console/lifttools/widgets/DrivButtons.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include "console/lifttools/drivlift/DrivRules.h"

namespace vexo::drivlift {
namespace {

// Whether any pixel of the widget's rendering is pure red (the meters' bar colour).
bool HasRed(QWidget& widget) {
  // The widget paints into an off-screen image over white, so it need not be shown and the
  // background cannot count as red. The match is exact: a blended edge pixel does not count, but
  // one full bar pixel is enough.
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  widget.render(&image);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == qRgb(255, 0, 0)) return true;
  return false;
}

template <class Flag>
void ExpectClicksIgnored(const char* name) {
  SCOPED_TRACE(name);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* other = new QPushButton(QStringLiteral("other"));
  auto* flag = new Flag(QStringLiteral("ВЫЗОВ"));
  layout->addWidget(other);
  layout->addWidget(flag);
  window.show();
  // Focus starts on the other button, so the focus check fails if a click moves it to the flag.
  other->setFocus();
  // Both starting states are tried, because a flag that a click could only clear would pass with
  // false alone.
  for (const bool checked : {false, true}) {
    flag->setChecked(checked);
    QTest::mouseClick(flag, Qt::LeftButton, {}, QPoint(5, flag->height() / 2));
    QTest::mouseDClick(flag, Qt::LeftButton, {}, QPoint(5, flag->height() / 2));
    EXPECT_EQ(flag->isChecked(), checked);
    EXPECT_FALSE(flag->hasFocus());
  }
}

TEST(DrivButtons, FlagsIgnoreClicks) {
  ExpectClicksIgnored<CFlagOut>("CFlagOut");
  ExpectClicksIgnored<CFlagOutDWT>("CFlagOutDWT");
  ExpectClicksIgnored<CFlagOutFlasmo>("CFlagOutFlasmo");
  QCheckBox plain(QStringLiteral("plain"));  // the probe works: an ordinary box does toggle
  plain.show();
  QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(5, plain.height() / 2));
  EXPECT_TRUE(plain.isChecked());
}

TEST(DrivButtons, DirectTalkTogglesOnlyWithItsOption) {
  std::atomic<std::int32_t> direction{kListen};
  // The button asks for the option at the click, so the same button sees it change from false to
  // true. While it is false, the direction, the text and the post counter must stay as they were.
  bool option = false;
  int posts = 0;
  CDirectGGS button(
      direction, [&option] { return option; }, [&posts] { ++posts; });
  button.setText(QStringLiteral("hint"));
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(direction, kListen);
  EXPECT_EQ(button.text(), QStringLiteral("hint"));
  EXPECT_EQ(posts, 0);
  option = true;
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(direction, kTalk);
  EXPECT_EQ(button.text(), QStringLiteral("Говорите, нажмите чтобы слушать"));
  EXPECT_EQ(posts, 1);
}

TEST(DrivButtons, VoiceStatusHidesOutsideItsStates) {
  QWidget window;
  auto* status = new CStatusVoice(&window);
  // Showing a window also shows its children unless they were hidden explicitly, so the first
  // check proves that the status starts hidden by itself.
  window.show();
  EXPECT_FALSE(status->isVisible());
  status->SetState(0);
  EXPECT_TRUE(status->isVisible());
  status->SetState(3);
  EXPECT_FALSE(status->isVisible());
  status->SetState(2);
  EXPECT_TRUE(status->isVisible());
  status->SetState(-1);
  EXPECT_FALSE(status->isVisible());
}

TEST(DrivButtons, LevelMeterDrawsOnlyAValidLevelForARightfulUser) {
  struct Row {
    const char* name;
    int level;
    bool valid, right, drawn;
  };
  // The third callback returns 101: level 1 is drawn, while 0 and 101 are not, so both ends are
  // excluded.
  const Row rows[] = {
      {"level 50", 50, true, true, true},    {"level 0", 0, true, true, false},
      {"level 101", 101, true, true, false}, {"level 1", 1, true, true, true},
      {"not valid", 50, false, true, false}, {"no right", 50, true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CLevelGGS meter({[&] { return row.level; }, [&] { return row.valid; }, [] { return 101; },
                     [&] { return row.right; }});
    meter.resize(220, 60);
    EXPECT_EQ(HasRed(meter), row.drawn);
  }
}

TEST(DrivButtons, DraggingTheCriterionClampsToTheScale) {
  int criterion = 50;
  CLevelGGSLoud meter({[&] { return criterion; }, [&](int v) { criterion = v; }, [] { return true; },
                       [] { return -1; }, [] { return 101; }});
  meter.resize(210, 80);
  meter.show();
  const QRect scale = meter.ScaleRect();
  // The marker's x follows the criterion as a percentage of the scale, so 50 puts it at half the
  // width. The drag begins only if the press lands there.
  const QPoint marker(scale.left() + scale.width() * 50 / 100, scale.center().y());
  QTest::mousePress(&meter, Qt::LeftButton, {}, marker);
  ASSERT_TRUE(meter.Dragging());
  QTest::mouseMove(&meter, QPoint(scale.left() - 20, marker.y()));
  EXPECT_EQ(criterion, 1);
  QTest::mouseMove(&meter, QPoint(scale.right() + 30, marker.y()));
  EXPECT_EQ(criterion, 100);
  // A quarter of the width gives 25. It also leaves the marker far from the right end, where the
  // last press must miss it.
  QTest::mouseMove(&meter, QPoint(scale.left() + scale.width() / 4, marker.y()));
  EXPECT_EQ(criterion, 25);
  QTest::mouseRelease(&meter, Qt::LeftButton, {}, QPoint(scale.left() + scale.width() / 4, marker.y()));
  EXPECT_FALSE(meter.Dragging());
  // A press away from the marker starts nothing.
  QTest::mousePress(&meter, Qt::LeftButton, {}, QPoint(scale.right() - 2, marker.y()));
  EXPECT_FALSE(meter.Dragging());
}

}  // namespace
}  // namespace vexo::drivlift
