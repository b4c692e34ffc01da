#include "platform/process/Process.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/testsupport/RecordChild.h"
#include "platform/testsupport/TempDir.h"

namespace {

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(SpawnProgram, PassesEachArgumentWholeWithoutAShell) {
  vexo::test::TempDir dir;
  const auto got =
      vexo::test::RunRecordChild(dir / "rec", {"-uIvan Petrov", "-r\"a\" -wX", "$(id)", "*"}, {});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got,
            "arg:-uIvan Petrov\narg:-r\"a\" -wX\narg:$(id)\narg:*\n"
            "handoff: none\nfd3:closed\nenv:unset\n");
}

TEST(SpawnProgram, HandsOffThroughAPipeOnlyTheChildHolds) {
  vexo::test::TempDir dir;
  const std::size_t before = OpenDescriptors();
  const std::string bytes("se\0cr\xD0\xB5t", 8);
  const auto got = vexo::test::RunRecordChild(dir / "rec", {"-q"}, bytes);
  ASSERT_TRUE(got);
  // Read once: the descriptor is closed and its variable gone after the child took it.
  EXPECT_EQ(*got, "arg:-q\nhandoff:7365006372D0B574\nfd3:closed\nenv:unset\n");
  EXPECT_EQ(OpenDescriptors(), before);  // neither end of the pipe stays with the parent
}

TEST(SpawnProgram, ReportsAProgramThatIsMissing) {
  vexo::test::TempDir dir;
  const auto result = vexo::SpawnProgram(dir / "no-such-program", {}, std::string_view("x"));
  EXPECT_EQ(result.pid, 0);
  EXPECT_NE(result.error, 0);
}

}  // namespace
