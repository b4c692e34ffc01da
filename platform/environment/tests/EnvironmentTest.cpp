#include "platform/environment/Environment.h"

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/time/LocalTime.h"

namespace {

constexpr char kName[] = "VEXO_ENVIRONMENT_TEST";

TEST(EnvironmentValue, TellsAnEmptyValueFromNone) {
  vexo::RemoveEnvironmentValue(kName);
  EXPECT_EQ(vexo::EnvironmentValue(kName), std::nullopt);
  vexo::SetEnvironmentValue(kName, "");
  EXPECT_EQ(vexo::EnvironmentValue(kName), std::optional<std::string>(""));
  vexo::SetEnvironmentValue(kName, "a b=c");
  EXPECT_EQ(vexo::EnvironmentValue(kName), std::optional<std::string>("a b=c"));
  vexo::SetEnvironmentValue(kName, "d");
  EXPECT_EQ(vexo::EnvironmentValue(kName), std::optional<std::string>("d")) << "overwritten";
  vexo::RemoveEnvironmentValue(kName);
  EXPECT_EQ(vexo::EnvironmentValue(kName), std::nullopt);
}

TEST(TimeZone, IsReadAndSetThroughTzAndLocalTimeFollowsAtOnce) {
  const auto old = vexo::TimeZoneSetting();
  const auto when = std::chrono::system_clock::from_time_t(1709622489);  // 2024-03-05 07:08:09 UTC
  vexo::SetTimeZone("UTC0");
  EXPECT_EQ(vexo::TimeZoneSetting(), std::optional<std::string>("UTC0"));
  EXPECT_EQ(vexo::EnvironmentValue("TZ"), std::optional<std::string>("UTC0"));
  EXPECT_EQ(vexo::FormatLocalTime(when, "%H:%M"), "07:08");
  vexo::SetTimeZone("MSK-3");
  EXPECT_EQ(vexo::TimeZoneSetting(), std::optional<std::string>("MSK-3"));
  EXPECT_EQ(vexo::FormatLocalTime(when, "%H:%M"), "10:08");
  vexo::RemoveEnvironmentValue("TZ");
  EXPECT_EQ(vexo::TimeZoneSetting(), std::nullopt);
  vexo::SetTimeZone(old.value_or("UTC"));
}

}  // namespace
