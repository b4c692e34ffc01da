/*
 * Checks how the console restarts itself. PlanRestart turns the history of earlier restarts into a
 * delay, a decision on connecting automatically and a new history. The hand-off functions pack the
 * password, that history and the decision into bytes. PrepareRestart joins both with a new command
 * line, and its test passes the result to a real child process that records what it received.
 * Times are plain numbers of seconds given by the tests, so no test waits.
 */
#include "console/shell/Restart.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/RecordChild.h"
#include "platform/testsupport/TempDir.h"

namespace {

// This is a view and not a copy, so the string has to live as long as the span is used.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(PlanRestart, BacksOffAndLeavesTheFifthWithinTenMinutesToTheOperator) {
  // Restarts after escaped exceptions, each one 30 s after the one before.
  RestartHistory history;
  std::int64_t now = 1'000'000;
  // The delay doubles from 1 to 32 seconds and is then held at 60 instead of 64. Automatic
  // connection ends with the fifth restart, while the delays go on growing.
  const int wantDelays[] = {1, 2, 4, 8, 16, 32, 60, 60};
  const bool wantAuto[] = {true, true, true, true, false, false, false, false};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 1);
    const RestartPlan plan = PlanRestart(history, now, true);
    EXPECT_EQ(plan.delay.count(), wantDelays[i]);
    EXPECT_EQ(plan.autoConnect, wantAuto[i]);
    EXPECT_EQ(plan.history.count, static_cast<std::uint32_t>(i + 1));
    EXPECT_EQ(plan.history.windowStart, 1'000'000);
    // Each plan's history feeds the next call. Eight restarts 30 seconds apart span 210 seconds,
    // so they all stay in the window opened by the first.
    history = plan.history;
    now += 30;
  }
}

TEST(PlanRestart, StartsOverAfterTheWindowOrWithoutAnException) {
  const RestartHistory four{4, 1'000'000};
  struct Case {
    const char* name;
    std::int64_t now;
    bool afterException;
    RestartHistory want;
    int delay;
    bool autoConnect;
  };
  // The window is 600 seconds and excludes its end: at 1'000'599 the count goes on to 5 with a
  // delay of 16, at 1'000'600 it starts again at 1. A time before the window's start also begins a
  // new window, and a restart without an exception empties the history.
  const Case cases[] = {
      {"fifth just inside the window", 1'000'599, true, {5, 1'000'000}, 16, false},
      {"ten minutes later", 1'000'600, true, {1, 1'000'600}, 1, true},
      {"clock set back", 999'000, true, {1, 999'000}, 1, true},
      {"reconnect dialog", 1'000'010, false, {0, 0}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RestartPlan plan = PlanRestart(four, c.now, c.afterException);
    EXPECT_EQ(plan.history, c.want);
    EXPECT_EQ(plan.delay.count(), c.delay);
    EXPECT_EQ(plan.autoConnect, c.autoConnect);
  }
}

TEST(RestartHandoff, ReadsWhatItWroteAndNothingElse) {
  // The window start needs more than 32 bits, so a hand-off that shortened it would not compare
  // equal. The password carries quotes and Cyrillic letters for the same reason.
  const RestartHandoff handoff{L"пароль \"1\"", {3, 0x1'2345'6789}, true};
  const std::string bytes = EncodeHandoff(handoff);
  EXPECT_EQ(DecodeHandoff(Bytes(bytes)), handoff);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The first four bytes are the mark, and the length must fit exactly: one byte less or one byte
  // more makes the whole hand-off invalid.
  const Case bad[] = {
      {"empty", ""},
      {"other mark", "XXXX" + bytes.substr(4)},
      {"cut", bytes.substr(0, bytes.size() - 1)},
      {"longer", bytes + "x"},
      {"cut in the header", bytes.substr(0, 10)},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeHandoff(Bytes(c.bytes)));
  }
}

// What the new instance would get: the child records its arguments and its hand-off.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Only text ended by a line feed counts as a line; a tail without one is dropped.
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  // Reads two digits at a time and ignores a single digit left at the end. Characters that are not
  // hexadecimal make stoi throw.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TEST(PrepareRestart, TheChildGetsAFreshLineAndThePasswordOnlyThroughThePipe) {
  vexo::test::TempDir dir;
  struct Case {
    const char* name;
    RestartHistory previous;
    std::wstring wantPassword;
    std::uint32_t wantCount;
    bool wantAuto;
  };
  // The second row has four restarts in a window opened 60 seconds ago, so this one is the fifth:
  // no automatic connection, and the password is withheld from the hand-off.
  const Case cases[] = {
      {"first restart", {}, L"Секрет 1", 1, true},
      {"fifth within ten minutes", {4, 1'000'000 - 60}, L"", 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartRequest request;
    // The old line holds a password and another user. Of these only -e survives; the user and the
    // connection come from the identity.
    request.values = ParseZarvoLine({L"-wСекрет 1", L"-uOld", L"-e"});
    request.identity = {L"Ivan", L"Conn", L"", false};
    request.password = L"Секрет 1";
    request.previous = c.previous;
    request.afterException = true;
    request.now = 1'000'000;
    const RestartLaunch launch = PrepareRestart(request);
    const auto record = vexo::test::RunRecordChild(dir / c.name, launch.args, launch.handoff);
    ASSERT_TRUE(record);
    // The child writes the hand-off in hexadecimal, so finding the password as readable text would
    // mean that it had travelled in the arguments.
    EXPECT_EQ(record->find("Секрет"), std::string::npos);
    const auto lines = Lines(*record);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "arg:-e");
    EXPECT_EQ(lines[1], "arg:-uIvan");
    EXPECT_EQ(lines[2], "arg:-rConn");
    ASSERT_EQ(lines[3].rfind("handoff:", 0), 0u);
    const std::string got = FromHex(lines[3].substr(8));
    const auto handoff = DecodeHandoff(Bytes(got));
    ASSERT_TRUE(handoff);
    EXPECT_EQ(handoff->password, c.wantPassword);
    EXPECT_EQ(handoff->history.count, c.wantCount);
    EXPECT_EQ(handoff->autoConnect, c.wantAuto);
  }
}

}  // namespace
