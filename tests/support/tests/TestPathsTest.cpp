/*
 * Checks the folder search against the real build tree this program runs in, and the path joining
 * against the VEXO_ macros.
 */
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(TestPaths, FindsTheNearestBuildFolderAboveTheProgramAndItsSources) {
  const fs::path program = fs::read_symlink("/proc/self/exe");
  // Also pins which cache is found: one nearer the program would give a shorter relative path.
  EXPECT_EQ(program.parent_path().lexically_relative(vexo::test::BinaryDir()), fs::path("tests/support"));
  EXPECT_TRUE(fs::is_regular_file(fs::path(vexo::test::BinaryDir()) / "CMakeCache.txt"));
  EXPECT_TRUE(fs::is_regular_file(fs::path(vexo::test::SourceDir()) / "tests/support/TestPaths.h"));
}

TEST(TestPaths, JoinsRelativePathsAndTheMacrosSayTheSame) {
  EXPECT_EQ(vexo::test::BinaryPath("tests/peers"), std::string(vexo::test::BinaryDir()) + "/tests/peers");
  EXPECT_EQ(vexo::test::SourcePath("resources"), std::string(vexo::test::SourceDir()) + "/resources");
  // Compares the text, as the pointers need not be equal.
  EXPECT_STREQ(VEXO_BINARY_DIR, vexo::test::BinaryDir());
  EXPECT_STREQ(VEXO_SOURCE_DIR, vexo::test::SourceDir());
  EXPECT_EQ(VEXO_TEST_DATA, vexo::test::SourcePath("tests/support/tests/data"));
}
