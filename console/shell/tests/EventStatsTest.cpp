#include "console/shell/EventStats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/text/Text.h"

namespace {

using namespace std::chrono_literals;

const vexo::OleDate kNow = vexo::OleDate::FromParts(2026, 12, 16, 12, 0, 0);

vexo::OleDate Before(std::chrono::milliseconds lag) {
  return vexo::OleDate(kNow.Value() - static_cast<double>(lag.count()) / 86'400'000.0);
}

// A line comes once a period has passed since the last one, with that period's figures only,
// and none for a period in which nothing was handled.
TEST(EventStats, WritesOneLinePerPeriodWithThatPeriodsFigures) {
  vexo::EventStats stats;
  stats.SetPeriod(5000ms);
  EXPECT_FALSE(stats.Line(1000ms, 0));  // nothing yet: the period starts here
  for (int i = 0; i < 300; ++i) stats.Handled();
  for (int i = 0; i < 200; ++i) stats.Handled(Before(40ms), kNow);
  EXPECT_FALSE(stats.Line(5999ms, 0));
  const auto first = stats.Line(6000ms, 7);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first,
            L"Events handled: 500 in 5000 ms (100 a second); lag after the server's stamp: p50 40 ms, "
            L"p99 40 ms, max 40 ms; dropped at the queue's bound so far 7");
  stats.Handled();
  EXPECT_FALSE(stats.Line(10999ms, 7));
  const auto second = stats.Line(12000ms, 7);
  ASSERT_TRUE(second);
  // Only control messages this time: no lag to tell.
  EXPECT_EQ(*second, L"Events handled: 1 in 6000 ms (0 a second); dropped at the queue's bound so far 7");
  EXPECT_FALSE(stats.Line(30000ms, 7));
}

TEST(EventStats, TellsTheLagsMedianTailAndMaximum) {
  struct Case {
    const char* name;
    std::vector<std::chrono::milliseconds> lags;
    const wchar_t* want;
  };
  std::vector<std::chrono::milliseconds> ramp;
  for (int ms = 1; ms <= 100; ++ms) ramp.emplace_back(ms);
  std::vector<std::chrono::milliseconds> tail(98, 10ms);
  tail.push_back(65'000ms);
  tail.push_back(71'000ms);
  const Case cases[] = {
      {"a ramp", ramp, L"p50 50 ms, p99 99 ms, max 100 ms"},
      {"lags past the kept range", tail, L"p50 10 ms, p99 71000 ms, max 71000 ms"},
      {"a server clock ahead", {-300ms, -1ms, 2ms}, L"p50 0 ms, p99 2 ms, max 2 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vexo::EventStats stats;
    stats.SetPeriod(1000ms);
    stats.Line(0ms, 0);
    for (const auto lag : c.lags) stats.Handled(Before(lag), kNow);
    const auto line = stats.Line(1000ms, 0);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(c.want), std::wstring::npos) << vexo::ToUtf8(*line);
  }
}

// An event without a valid stamp counts as handled but tells no lag.
TEST(EventStats, AnUnstampedEventCountsWithoutALag) {
  vexo::EventStats stats;
  stats.SetPeriod(1000ms);
  stats.Line(0ms, 0);
  stats.Handled(vexo::OleDate::Null(), kNow);
  stats.Handled(Before(5ms), vexo::OleDate::Invalid());
  const auto line = stats.Line(1000ms, 0);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, L"Events handled: 2 in 1000 ms (2 a second); dropped at the queue's bound so far 0");
}

}  // namespace
