/*
 * Checks the frame that views share for title, background, picking and opening a lift, without
 * building the views themselves. Bare Qt widgets are wrapped in a ViewFrame, the test calls the
 * frame's methods directly, and then looks at the widget's palette and title or at what the
 * recording host and tools caught. The mode is read from the host, so a test sets it there before
 * the call.
 */
#include "console/views/ViewFrame.h"

#include <gtest/gtest.h>
#include <QListWidget>
#include <QTableView>
#include <QTreeWidget>

#include "console/views/tests/ViewsFixture.h"

namespace {

using namespace viewstest;
using vexo::views::ViewFrame;

// The journal's and the address tree's titles, which the views hand their frames.
constexpr std::uint32_t kJournalTitle = 33188;
constexpr std::uint32_t kTreeTitle = 33173;

class ViewFrameTest : public ::testing::Test {
 protected:
  // Widgets need a QApplication, hence the first check. The second point is made current, so a
  // title has to show "Точка 02" and cannot pass by naming the first point.
  void SetUp() override {
    ASSERT_NE(qApp, nullptr);
    m_park.Load(ParkText(2, 2));
    m_park.root.SetCurObject(&m_park.Point(1));
  }
  ParkRoot m_park;
  RecordingHost m_host;
  RecordingTools m_tools;
};

// Whatever widget it frames, a frame gives it the same title and the same background in each mode.
TEST_F(ViewFrameTest, EveryKindOfViewTakesTheModesBackgroundAndItsTitle) {
  QTableView table;
  QTreeWidget tree;
  QListWidget list;
  struct View {
    const char* name;
    QAbstractItemView* widget;
    std::uint32_t title;
    const char* shows;
  };
  const View views[] = {{"table", &table, kJournalTitle, "Журнал - Точка 02"},
                        {"tree", &tree, kTreeTitle, "Адреса - Точка 02"},
                        {"list", &list, kTreeTitle, "Адреса - Точка 02"}};
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    ViewFrame frame(*v.widget, &m_park.root, &m_host, &m_tools, v.title);
    // Taken before the first activation, so it is the colour to which no mode has been applied
    // yet.
    const QColor own = v.widget->palette().color(QPalette::Base);
    struct Case {
      int mode;
      bool activate;
      QColor want;
    };
    // The rows run in this order on one frame, each starting from the colour the last one left.
    // Leaving the view in settings mode changes nothing, and neither does entering in work mode.
    // That is why the last row expects the grey from configuration mode and not the widget's own
    // colour.
    const Case cases[] = {{vexo::views::kSettingsMode, false, own},
                          {vexo::views::kWorkMode, true, own},
                          {vexo::views::kSettingsMode, true, QColor(255, 255, 192)},
                          {vexo::views::kConfigMode, true, QColor(192, 192, 192)},
                          {vexo::views::kWorkMode, true, QColor(192, 192, 192)}};  // work mode keeps it
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.activate ? ", activated" : ", left"));
      // Cleared so that a title found afterwards was written by this call; a view that is left
      // must not get one.
      v.widget->setWindowTitle({});
      m_host.mode = c.mode;
      frame.OnActivateView(c.activate);
      EXPECT_EQ(v.widget->palette().color(QPalette::Base), c.want);
      EXPECT_EQ(v.widget->windowTitle().indexOf(QString::fromUtf8(v.shows)) != -1, c.activate)
          << v.widget->windowTitle().toStdString();
    }
  }
}

TEST_F(ViewFrameTest, APickedLiftBlinksAndOpensOnlyInWorkModeWithAController) {
  QTableView table;
  ViewFrame frame(table, &m_park.root, &m_host, &m_tools, kJournalTitle);
  CLift& lift = m_park.Lift(1);
  frame.PickLift(lift);
  EXPECT_EQ(m_host.blinked, std::vector<CLift*>{&lift});
  EXPECT_NE(table.windowTitle().indexOf("Журнал"), -1);
  frame.ShowWorkMenu(lift, QPoint(3, 4));
  EXPECT_EQ(m_tools.workMenus, std::vector<CLift*>{&lift});

  struct Case {
    const char* name;
    int mode;
    std::int32_t controller;
    bool runs;
  };
  // Each of the last three rows differs from the first in one value, either the controller or the
  // mode, so each condition is shown to be needed by itself.
  const Case cases[] = {{"work mode, controller", vexo::views::kWorkMode, 1, true},
                        {"work mode, none", vexo::views::kWorkMode, 0, false},
                        {"settings", vexo::views::kSettingsMode, 1, false},
                        {"configuration", vexo::views::kConfigMode, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_host.drivRuns.clear();
    m_host.mode = c.mode;
    lift.InsContr = c.controller;
    frame.RunLiftInWorkMode(lift);
    EXPECT_EQ(m_host.drivRuns.size(), c.runs ? 1u : 0u);
  }
}

}  // namespace
