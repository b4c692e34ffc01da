/*
 * Exercises the environment wrappers on the real process environment, checking each change by
 * reading it back and, for the time zone, by formatting a fixed moment. The changes outlast a test
 * unless undone, so each test ends by removing its own variable or setting the shared ones again.
 */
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
  // A space and an equals sign in the value must come back intact; only the first equals sign in
  // an environment entry separates name from value.
  vexo::SetEnvironmentValue(kName, "a b=c");
  EXPECT_EQ(vexo::EnvironmentValue(kName), std::optional<std::string>("a b=c"));
  vexo::SetEnvironmentValue(kName, "d");
  EXPECT_EQ(vexo::EnvironmentValue(kName), std::optional<std::string>("d")) << "overwritten";
  vexo::RemoveEnvironmentValue(kName);
  EXPECT_EQ(vexo::EnvironmentValue(kName), std::nullopt);
}

TEST(LocaleUsesUtf8, TakesTheFirstLocaleSettingThatIsSet) {
  struct Case {
    const char* name;
    const char* all;
    const char* ctype;
    const char* lang;
    bool want;
  };
  const Case cases[] = {
      {"none", nullptr, nullptr, nullptr, false},
      {"lang", nullptr, nullptr, "ru_RU.UTF-8", true},
      {"lower case, no dash", nullptr, nullptr, "C.utf8", true},
      {"ctype over lang", nullptr, "ru_RU.CP866", "ru_RU.UTF-8", false},
      {"empty all is skipped", "", nullptr, "ru_RU.UTF-8", true},
      {"all over the others", "C", "C.UTF-8", "C.UTF-8", false},
  };
  // The same order as the values array in the loop below, since both are indexed together.
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> old[3];
  for (int i = 0; i < 3; ++i) old[i] = vexo::EnvironmentValue(names[i]);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* values[] = {c.all, c.ctype, c.lang};
    // A null entry removes the variable rather than skipping it, so nothing from the previous case
    // or the caller's shell remains.
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        vexo::SetEnvironmentValue(names[i], values[i]);
      else
        vexo::RemoveEnvironmentValue(names[i]);
    }
    EXPECT_EQ(vexo::LocaleUsesUtf8(), c.want);
  }
  for (int i = 0; i < 3; ++i) {
    if (old[i])
      vexo::SetEnvironmentValue(names[i], *old[i]);
    else
      vexo::RemoveEnvironmentValue(names[i]);
  }
}

TEST(TimeZone, IsReadAndSetThroughTzAndLocalTimeFollowsAtOnce) {
  const auto old = vexo::TimeZoneSetting();
  const auto when = std::chrono::system_clock::from_time_t(1709622489);  // 2024-03-05 07:08:09 UTC
  vexo::SetTimeZone("UTC0");
  EXPECT_EQ(vexo::TimeZoneSetting(), std::optional<std::string>("UTC0"));
  EXPECT_EQ(vexo::EnvironmentValue("TZ"), std::optional<std::string>("UTC0"));
  EXPECT_EQ(vexo::FormatLocalTime(when, "%H:%M"), "07:08");
  // A POSIX zone string counts hours west of Greenwich as positive, so MSK-3 lies three hours east
  // of UTC and 07:08 becomes 10:08.
  vexo::SetTimeZone("MSK-3");
  EXPECT_EQ(vexo::TimeZoneSetting(), std::optional<std::string>("MSK-3"));
  EXPECT_EQ(vexo::FormatLocalTime(when, "%H:%M"), "10:08");
  vexo::RemoveEnvironmentValue("TZ");
  EXPECT_EQ(vexo::TimeZoneSetting(), std::nullopt);
  vexo::SetTimeZone(old.value_or("UTC"));
}

}  // namespace
