/*
 * Checks text lookup by number: a known number gives its text, 0 an empty one without logging, and
 * an unknown one "String" plus the number, logged if a log is given.
 */
#include "nvram/MelvikTexts.h"

#include <gtest/gtest.h>

#include "nvram/tests/NvramDoubles.h"

namespace vexo::nvram::test {
namespace {

TEST(MelvikTexts, AMissingNumberIsNamedAndLoggedOnce) {
  RecordingLog log;
  EXPECT_EQ(GetResString(41214, &log), L"Нет связи");
  EXPECT_EQ(GetResString(0, &log), L"");
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(GetResString(4000000000u, &log), L"String4000000000");
  EXPECT_EQ(log.lines, std::vector<std::wstring>{L"No find resource 4000000000"});
  EXPECT_EQ(GetResString(4000000001u, nullptr), L"String4000000001");
}

}  // namespace
}  // namespace vexo::nvram::test
