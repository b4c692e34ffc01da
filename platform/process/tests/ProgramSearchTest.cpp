/*
 * Checks where a helper program is looked for, by building small folder trees in a temporary
 * directory and asking for a name. Put makes the files, and each table row names the one file that
 * must win, or none. The later tests move the process to another current folder for the search and
 * move it back before any check, so that a failed check does not leave later tests there.
 */
#include "platform/process/ProgramSearch.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Makes the parent folders too, so a row can name a file in a folder that is not there yet. The
// permissions replace those the file was created with, so the umask has no say in whether it can
// be run.
void Put(const fs::path& file, bool executable) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "#!/bin/sh\n";
  fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// Program folder "root/bin"; the search goes bin, root/Common, bin/Common, root/Tools, bin/Tools.
TEST(FindProgram, TakesTheFirstExecutableOnTheToolPathInOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, bool>> files;  // relative to the root, executable
    const char* want;                                 // relative to the root, or none
  };
  const Case cases[] = {
      {"nowhere", {}, nullptr},
      {"program folder first", {{"bin/Flasmo", true}, {"Common/Flasmo", true}}, "bin/Flasmo"},
      {"upper Common before own Common",
       {{"bin/Common/Flasmo", true}, {"Common/Flasmo", true}},
       "Common/Flasmo"},
      {"own Common before upper Tools",
       {{"bin/Common/Flasmo", true}, {"Tools/Flasmo", true}},
       "bin/Common/Flasmo"},
      {"upper Tools before own Tools", {{"bin/Tools/Flasmo", true}, {"Tools/Flasmo", true}}, "Tools/Flasmo"},
      {"own Tools last", {{"bin/Tools/Flasmo", true}}, "bin/Tools/Flasmo"},
      {"not executable is skipped", {{"bin/Flasmo", false}, {"bin/Tools/Flasmo", true}}, "bin/Tools/Flasmo"},
      {"a folder of that name is skipped", {{"bin/Flasmo/x", true}, {"Tools/Flasmo", true}}, "Tools/Flasmo"},
      {"other names do not count", {{"bin/Flasmo.exe", true}, {"bin/flasmo", true}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each row, as a file left by the row before could win the search.
    vexo::test::TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "bin");
    for (const auto& [file, executable] : c.files) Put(root / file, executable);
    const auto found = vexo::FindProgram("Flasmo", root / "bin");
    if (!c.want) {
      EXPECT_FALSE(found) << found->string();
    } else {
      ASSERT_TRUE(found);
      // Both sides are made canonical, so that root/bin/../Common/Flasmo equals
      // root/Common/Flasmo.
      EXPECT_EQ(fs::canonical(*found), fs::canonical(root / c.want));
    }
  }
}

// The current folder is never searched, and a name cannot step out of the path.
TEST(FindProgram, IgnoresTheCurrentFolderAndNamesWithFolders) {
  vexo::test::TempDir dir;
  Put(dir / "cwd" / "Flasmo", true);
  Put(dir / "cwd" / "Tools" / "Flasmo", true);
  Put(dir / "other" / "Flasmo", true);
  fs::create_directories(dir / "root" / "bin");
  const fs::path before = fs::current_path();
  fs::current_path(dir / "cwd");
  const auto found = vexo::FindProgram("Flasmo", dir / "root" / "bin");
  // Seen from root/bin this path leads to an executable that exists, so an empty result shows that
  // the name itself was refused.
  const auto stepped = vexo::FindProgram("../../other/Flasmo", dir / "root" / "bin");
  fs::current_path(before);
  EXPECT_FALSE(found);
  EXPECT_FALSE(stepped);
}

// A relative folder of a search path would be the current folder's: it is never searched.
TEST(FindProgram, OnGivenFoldersSkipsRelativeOnes) {
  vexo::test::TempDir dir;
  Put(dir / "cwd" / "Tools" / "Formex", true);
  Put(dir / "forms" / "Formex", true);
  const fs::path before = fs::current_path();
  fs::current_path(dir / "cwd");
  const auto relativeOnly = vexo::FindProgramOn("Formex", {"Tools", "."});
  // A relative folder is passed over and does not end the search: the absolute one behind it still
  // counts.
  const auto then = vexo::FindProgramOn("Formex", {"Tools", dir / "forms"});
  fs::current_path(before);
  EXPECT_FALSE(relativeOnly);
  ASSERT_TRUE(then);
  EXPECT_EQ(*then, dir / "forms" / "Formex");
}

}  // namespace
