/*
 * Runs the lift view's commands against a small park whose host notes redraws and opened panels in
 * lists. A command goes through Execute, whose result tells whether it was recognised, whether it
 * had an effect and whether the tabs need repainting; the tests then look at the lift, the point
 * and the host's lists. Commands that belong to other parts are passed to an opener, which may be
 * absent. The sound commands work on the host's current point instead of a lift.
 */
#include "console/views/LiftCommands.h"
#include "console/views/LiftLooks.h"

#include <set>

#include <gtest/gtest.h>

#include "console/views/tests/ViewFixture.h"

namespace {

using namespace vexo::views;
using vexo::testing::ViewPark;

// Lift 2 of the first point has InsContr 0 and serves as the unmonitored one. Lift(1, 0, 0, 0)
// names the single lift of the second point, since the indexes count from 0.
constexpr wchar_t kPark[] =
    L"<PULT Name=\"Парк\"><DISP Name=\"Центр\" SpeakGDP=\"1\"><STREET Name=\"Ленина\"><HOME Name=\"5\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"1\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"2\" InsContr=\"0\" IdDB=\"2\"/>"
    L"</HOME></STREET></DISP><DISP Name=\"Север\"><STREET Name=\"Мира\"><HOME Name=\"1\">"
    L"<LIFT Name=\"1\" SubNet=\"2\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"4\"/>"
    L"</HOME></STREET></DISP></PULT>";

class RecordingOpener : public vexo::ILiftOpener {
 public:
  // Only the numbers a test puts into can are offered; Open merely notes the call, so order and
  // arguments can be compared afterwards.
  bool CanOpen(int command) const override { return can.count(command) != 0; }
  void Open(int command, CLift* lift) override { opened.push_back({command, lift}); }
  std::set<int> can;
  std::vector<std::pair<int, CLift*>> opened;
};

TEST(LiftCommands, SelectAndUnselectBothToggle) {
  ViewPark park(kPark);
  LiftCommands commands(park.host, nullptr);
  CLift& lift = park.Lift(0, 0, 0, 0);
  for (int command : {kCmdSelect, kCmdUnselect}) {
    SCOPED_TRACE(command);
    // Starting from 0 for both commands shows that neither sets a fixed value: whichever is sent,
    // the first call selects and the second unselects. Each call redraws once, which makes four in
    // all.
    lift.IsSelected = 0;
    EXPECT_TRUE(commands.Execute(command, &lift).acted);
    EXPECT_EQ(lift.IsSelected, 1);
    EXPECT_TRUE(commands.Execute(command, &lift).acted);
    EXPECT_EQ(lift.IsSelected, 0);
  }
  EXPECT_EQ(park.host.redrawn.size(), 4u);
}

TEST(LiftCommands, NothingActsWithoutACurrentLift) {
  ViewPark park(kPark);
  RecordingOpener opener;
  // The opener would accept these commands, so the refusals below come from the missing lift
  // alone.
  opener.can = {32810, 34330, 33497};
  LiftCommands commands(park.host, &opener);
  for (int command : {kCmdSelect, kCmdUnselect, kCmdDynamics, 32810, 34330}) {
    SCOPED_TRACE(command);
    const CommandResult r = commands.Execute(command, nullptr);
    // A known command that can do nothing is still reported as handled; only acted tells the two
    // outcomes apart.
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.acted);
    EXPECT_FALSE(commands.IsEnabled(command, nullptr));
  }
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_TRUE(park.host.redrawn.empty());
  EXPECT_TRUE(park.host.dynamics.empty());
  // The view mode dialog works on the point, not on a lift.
  EXPECT_TRUE(commands.Execute(kCmdViewMode, nullptr).acted);
  EXPECT_EQ(opener.opened.size(), 1u);
}

TEST(LiftCommands, OtherPartsCommandsWaitForTheirOpener) {
  ViewPark park(kPark);
  CLift& lift = park.Lift(0, 0, 0, 0);
  LiftCommands none(park.host, nullptr);
  EXPECT_FALSE(none.IsEnabled(32828, &lift));
  EXPECT_FALSE(none.Execute(32828, &lift).acted);
  RecordingOpener opener;
  opener.can = {32828};
  LiftCommands some(park.host, &opener);
  EXPECT_TRUE(some.IsEnabled(32828, &lift));
  EXPECT_FALSE(some.IsEnabled(32837, &lift));
  EXPECT_TRUE(some.Execute(32828, &lift).acted);
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], (std::pair<int, CLift*>{32828, &lift}));
  EXPECT_FALSE(some.Execute(32837, &lift).acted);
  // Unlike 32837, which is recognised but has no opener here, 40000 is not a command of this class
  // at all.
  EXPECT_FALSE(some.Execute(40000, &lift).handled);
  // The dynamics panel too: greyed and doing nothing until its opener is there.
  EXPECT_FALSE(none.IsEnabled(kCmdDynamics, &lift));
  EXPECT_FALSE(none.Execute(kCmdDynamics, &lift).acted);
  EXPECT_TRUE(park.host.dynamics.empty());
}

TEST(LiftCommands, ForbiddingSoundDropsThePointsAlarmsAndGreysItsTab) {
  ViewPark park(kPark);
  LiftCommands commands(park.host, nullptr);
  CLift& here = park.Lift(0, 0, 0, 0);
  CLift& there = park.Lift(1, 0, 0, 0);
  park.host.alarms.lifts = {&here, &there};
  const CommandResult r = commands.Execute(kCmdSoundOff, nullptr);
  EXPECT_TRUE(r.acted);
  EXPECT_TRUE(r.redrawTabs);
  // Only the lifts of the current point leave the alarm list. Its tab can then turn grey, because
  // an alarm mark would take precedence over the sound setting.
  EXPECT_EQ(park.host.alarms.lifts, (std::vector<CLift*>{&there}));
  EXPECT_EQ(park.Point(0).SpeakGDP, 0);
  EXPECT_EQ(TabFill(MarkOfPunct(park.Point(0), park.host.alarms), park.Point(0).SpeakGDP), 0xE0E0E0u);

  // With this set on the host, switching the sound on also notes the current point in expanded.
  park.host.stopsJournal = true;
  EXPECT_TRUE(commands.Execute(kCmdSoundOn, nullptr).redrawTabs);
  EXPECT_EQ(park.Point(0).SpeakGDP, 1);
  EXPECT_EQ(park.host.expanded, (std::vector<CPunct*>{&park.Point(0)}));
}

TEST(LiftCommands, SoundCommandsWithoutAPointOnlyRepaintTheTabs) {
  ViewPark park(kPark);
  park.host.current = nullptr;
  LiftCommands commands(park.host, nullptr);
  // Without a current point there is nothing to change, so SpeakGDP keeps its 1, yet the repaint
  // is still requested.
  EXPECT_TRUE(commands.Execute(kCmdSoundOff, nullptr).redrawTabs);
  EXPECT_EQ(park.Point(0).SpeakGDP, 1);
}

TEST(LiftCommands, EnterOpensTheControlWindowOfAMonitoredLiftInWorkMode) {
  ViewPark park(kPark);
  LiftCommands commands(park.host, nullptr);
  CLift& monitored = park.Lift(0, 0, 0, 0);
  CLift& unmonitored = park.Lift(0, 0, 0, 1);
  struct Case {
    const char* name;
    int mode;
    CLift* lift;
    bool opens;
  } const cases[] = {
      {"work mode", 2, &monitored, true},      {"settings mode", 1, &monitored, false},
      {"configuration", 3, &monitored, false}, {"not monitored", 2, &unmonitored, false},
      {"no current lift", 2, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    park.host.mode = c.mode;
    // Emptied for each case, so the count below is that of a single key press. The return value
    // and the opened window must agree.
    park.host.drivLifts.clear();
    EXPECT_EQ(commands.OnEnter(c.lift), c.opens);
    EXPECT_EQ(park.host.drivLifts.size(), c.opens ? 1u : 0u);
  }
}

}  // namespace
