// The lift's reference data window ends: the open lift control window hears of it, under the
// window lock; with none open nothing happens. The short-form setting chooses the window.
#include <algorithm>

#include "console/shell/tests/DrainFixture.h"

namespace shelltest {
namespace {

TEST_F(DrainTest, TheDataWindowsEndReachesOnlyTheOpenControlWindow) {
  services->InfoLiftClosed();
  EXPECT_FALSE(Called("info closed 40"));
  // The hook runs while RunDrivLift has the window open, the only time the notice can arrive.
  // After the return the same call must find no window, so the services may not keep one past its
  // run.
  windows.whileOpen = [&] { services->InfoLiftClosed(); };
  services->RunDrivLift(*lift);
  EXPECT_TRUE(Called("info closed 40"));
  calls.clear();
  services->InfoLiftClosed();
  EXPECT_TRUE(calls.empty());
}

TEST_F(DrainTest, TheShortFormSettingChoosesTheWindowAtEachOpening) {
  struct Row {
    const char* name;
    bool shortForm;
    const char* window;
  };
  const Row rows[] = {{"full form", false, "control window 40"},
                      {"short form", true, "new control window 40"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    calls.clear();
    // Both rows use one services object, so a form remembered from the first opening would fail
    // the second row.
    services->Settings().newDrivLift = row.shortForm;
    services->RunDrivLift(*lift);
    EXPECT_TRUE(Called(row.window));
  }
}

// The form the window was opened with decides, not the setting when it ends: a run that starts
// full and switches to short still activates the faults window, and the reverse does not.
TEST_F(DrainTest, TheFullFormHandsTheOperatorBackToTheOpenFaultsWindow) {
  struct Row {
    const char* name;
    bool faultsOpen;
    bool shortForm;
    bool switchesForm;  // the window changes the option while it runs
    bool activated;
  };
  const Row rows[] = {
      {"full form", true, false, false, true},
      {"full form switching to the short one", true, false, true, true},
      {"short form", true, true, false, false},
      {"short form switching to the full one", true, true, true, false},
      {"no faults window", false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one fixture, so a faults window left by the row before is closed first.
    services->CloseNewError();
    if (row.faultsOpen) services->OnOpenNewErrors(false);
    services->Settings().newDrivLift = row.shortForm;
    windows.whileOpen = [&] {
      if (row.switchesForm) services->Settings().newDrivLift = !row.shortForm;
    };
    // Cleared after the faults window is opened, so that its creation is not taken for one made by
    // RunDrivLift.
    calls.clear();
    services->RunDrivLift(*lift);
    // The search for the activation starts at the run, so an earlier one does not count.
    const auto run = std::find(calls.begin(), calls.end(), "run 40");
    ASSERT_NE(run, calls.end());
    EXPECT_EQ(std::find(run, calls.end(), "faults window active") != calls.end(), row.activated);
    EXPECT_FALSE(Called("faults window")) << "no window is made for it";
  }
}

}  // namespace
}  // namespace shelltest
