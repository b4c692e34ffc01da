// The lift's reference data window ends: the open lift control window hears of it, under the
// window lock; with none open nothing happens. The short-form setting chooses the window.
#include "console/shell/tests/DrainFixture.h"

namespace shelltest {
namespace {

TEST_F(DrainTest, TheDataWindowsEndReachesOnlyTheOpenControlWindow) {
  services->InfoLiftClosed();
  EXPECT_FALSE(Called("info closed 40"));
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
    services->Settings().newDrivLift = row.shortForm;
    services->RunDrivLift(*lift);
    EXPECT_TRUE(Called(row.window));
  }
}

}  // namespace
}  // namespace shelltest
