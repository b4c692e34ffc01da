/*
 * Checks the table that maps a command number to a handler and to the modes in which it may run.
 * Handles answers whether a command would run, Run runs it and returns the same answer, and Add
 * fills the table, also from inside a running handler.
 */
#include "console/shell/AppCommands.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexo {
namespace {

TEST(AppCommands, ARowRunsOnlyInItsModes) {
  AppCommands commands;
  std::vector<int> ran;
  commands.Add(32771, AppCommands::Modes({1, 3}), [&] { ran.push_back(32771); });
  commands.Add(57600, AppCommands::kAnyMode, [&] { ran.push_back(57600); });
  struct Case {
    int command;
    int mode;
    bool runs;
  };
  // The any-mode row still needs a real mode: 57600 runs in mode 2 but not in 0 or 4. Command
  // 12345 was never added.
  const Case cases[] = {
      {32771, 1, true},  {32771, 2, false}, {32771, 3, true},  {57600, 2, true},
      {57600, 0, false}, {57600, 4, false}, {12345, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " in mode " << c.mode);
    ran.clear();
    EXPECT_EQ(commands.Handles(c.command, c.mode), c.runs);
    EXPECT_EQ(commands.Run(c.command, c.mode), c.runs);
    EXPECT_EQ(ran, c.runs ? std::vector<int>{c.command} : std::vector<int>{});
  }
}

TEST(AppCommands, ALaterRowReplacesTheCommandsHandlerAndAHandlerMayAddRows) {
  AppCommands commands;
  int first = 0, second = 0, added = 0;
  commands.Add(137, AppCommands::kAnyMode, [&] { ++first; });
  // The new row replaces the modes along with the handler, so 137 no longer runs in mode 1.
  commands.Add(137, AppCommands::Modes({2}), [&] {
    ++second;
    // Adding 64 rows can make the table move its storage while this handler is still running, so
    // Run must not depend on the row staying in place.
    for (int id = 1; id <= 64; ++id) commands.Add(id, AppCommands::kAnyMode, [&] { ++added; });
  });
  EXPECT_FALSE(commands.Handles(137, 1));
  EXPECT_TRUE(commands.Run(137, 2));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(commands.Run(64, 1));
  EXPECT_EQ(added, 1);
}

TEST(AppCommands, ARowWithoutAHandlerIsNotHandled) {
  AppCommands commands;
  commands.Add(32779, AppCommands::kAnyMode, nullptr);
  EXPECT_FALSE(commands.Handles(32779, 2));
  EXPECT_FALSE(commands.Run(32779, 2));
}

}  // namespace
}  // namespace vexo
