/*
 * Table-driven checks of three lookups that depend on the console's mode number, 1 to 3: the state
 * a command's button gets, the menu shown, and whether a command is enabled for a given set of
 * inputs. Two of the tables name their rows, and that name goes into the failure output through
 * SCOPED_TRACE. The lookups are plain functions of their arguments, so the tests need no fixture
 * and no order of calls.
 */
#include "console/shell/FrameModes.h"

#include <gtest/gtest.h>

namespace {

using B = ButtonState;

TEST(ModeButton, FollowsWhatEachCommandDoesInTheMode) {
  struct Case {
    const char* name;
    int command;
    // Wanted states for modes 1, 2 and 3, at indexes 0, 1 and 2.
    B modes[3];
  };
  const Case cases[] = {
      {"layout reset only outside work mode", 32771, {B::kOn, B::kOff, B::kOn}},
      {"unviewed faults only in work mode", 137, {B::kOff, B::kOn, B::kOff}},
      {"passwords", 32788, {B::kOff, B::kOn, B::kOn}},
      {"loudspeaker check", 32820, {B::kOn, B::kOff, B::kOn}},
      {"microphone check", 34322, {B::kOn, B::kOff, B::kOn}},
      {"service keys", 32816, {B::kOn, B::kOn, B::kUnchanged}},
      {"mode switch", 32777, {B::kUnchanged, B::kUnchanged, B::kOn}},
      {"operator message", 32779, {B::kUnchanged, B::kUnchanged, B::kOn}},
      {"about box", 57664, {B::kUnchanged, B::kUnchanged, B::kUnchanged}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Command 137 in mode 2 is compared with modes[1], which is kOn. The mode is streamed so that
    // a failure tells which of the three it was.
    for (int mode = 1; mode <= 3; ++mode) EXPECT_EQ(ModeButton(c.command, mode), c.modes[mode - 1]) << mode;
  }
  // A mode past 3 leaves the button as it is, even for a command that modes 1 to 3 all set.
  EXPECT_EQ(ModeButton(137, 4), B::kUnchanged);
}

TEST(MenuForMode, OneMenuPerMode) {
  EXPECT_EQ(MenuForMode(1), 221);
  EXPECT_EQ(MenuForMode(2), 220);
  EXPECT_EQ(MenuForMode(3), 222);
  // 0 means no menu.
  EXPECT_EQ(MenuForMode(0), 0);
}

TEST(CommandEnabled, TableOfStates) {
  struct Case {
    const char* name;
    int command;
    CommandInputs in;
    // nullopt means that the function has no say over the command, which differs from false, a
    // command it disables.
    std::optional<bool> want;
  };
  // Starts from default inputs and applies one change, so a row lists only the fields that differ.
  auto with = [](auto change) {
    CommandInputs in;
    change(in);
    return in;
  };
  const Case cases[] = {
      {"smooth off allowed", 154, {}, true},
      {"smooth off forbidden", 154, with([](auto& i) { i.disGrad = 1; }), false},
      {"service keys hidden in work mode", 32816, with([](auto& i) { i.disServKey = 1; }), false},
      {"service keys in settings mode", 32816, with([](auto& i) {
         // The same flag disables the command in the row above; mode 1 lifts that.
         i.disServKey = 1;
         i.mode = 1;
       }),
       true},
      {"save with nothing modified", 34000, {}, false},
      {"save", 34000, with([](auto& i) { i.anythingModified = true; }), true},
      {"profile save as without the flag", 34041, with([](auto& i) { i.typProfil = 1; }), false},
      {"profile save as by the connection", 34041, with([](auto& i) {
         i.typProfil = 1;
         i.enableProfil = true;
       }),
       true},
      {"profile change needs kind 2 or 3", 34042, with([](auto& i) {
         i.typProfil = 1;
         i.profileFlag = true;
       }),
       false},
      {"profile delete", 34043, with([](auto& i) {
         i.typProfil = 3;
         i.profileFlag = true;
       }),
       true},
      {"make default kind 4", 34048, with([](auto& i) {
         i.typProfil = 4;
         i.profileFlag = true;
       }),
       true},
      {"mode switch barred by s", 32777, with([](auto& i) { i.noModeSwitch = true; }), false},
      {"Korvane import", 2912, {}, true},
      {"dynamics without a list", 34037, {}, false},
      {"export", 34348, with([](auto& i) { i.exportFlag = true; }), true},
      {"exit locked out", 57665, with([](auto& i) { i.lockOut = 1; }), false},
      {"exit of a configuration console", 57665, with([](auto& i) {
         // lockOut alone bars the exit, as in the row above, but not in mode 3.
         i.lockOut = 1;
         i.mode = 3;
       }),
       true},
      {"not the frame's", 32781, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CommandEnabled(c.command, c.in), c.want);
  }
}

}  // namespace
