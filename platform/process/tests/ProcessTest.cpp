#include "platform/process/Process.h"

#include <fcntl.h>
#include <unistd.h>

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

TEST(SpawnProgram, KeepsTheParentsInheritableDescriptorsToItself) {
  // Descriptor 3, where the hand-off would be, open and inheritable in the parent.
  const int flags = ::fcntl(3, F_GETFD);
  if (flags == -1) {
    const int null = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    if (null != 3) {
      ASSERT_EQ(::dup2(null, 3), 3);
      ::close(null);
    }
  } else {
    ASSERT_EQ(::fcntl(3, F_SETFD, flags & ~FD_CLOEXEC), 0);
  }
  vexo::test::TempDir dir;
  const auto got = vexo::test::RunRecordChild(dir / "rec", {}, {});
  if (flags == -1) {
    ::close(3);
  } else {
    ::fcntl(3, F_SETFD, flags);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "handoff: none\nfd3:closed\nenv:unset\n");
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
