#include "platform/files/AtomicFile.h"

#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/testsupport/FileSizeLimit.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesWholeFileAndKeepsOldOnFailure) {
  const fs::path dir = fs::temp_directory_path() / ("vexo-atomic-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "ListConnect.XML";
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "first"));
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "second"));
  EXPECT_EQ(vexo::ReadWholeFile(file), "second");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int error = 0;
  EXPECT_FALSE(vexo::WriteFileAtomically(dir / "missing" / "x", "y", &error));
  EXPECT_NE(error, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temp left
  EXPECT_FALSE(vexo::ReadWholeFile(dir / "nope"));
  fs::remove_all(dir);
}

// A write that fails half-way over an existing file (the file-size limit stops it after 8 bytes)
// leaves the old bytes and no temporary file.
TEST(AtomicFile, AWriteFailingHalfWayKeepsTheOldFile) {
  vexo::test::TempDir temp;
  const fs::path file = temp / "ListConnect.XML";
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "old bytes"));
  const auto failed = vexo::test::RunWithFileSizeLimit(8, [&] {
    int error = 0;
    return !vexo::WriteFileAtomically(file, std::string(4096, 'n'), &error) && error == EFBIG;
  });
  ASSERT_TRUE(failed.has_value());
  EXPECT_TRUE(*failed);
  EXPECT_EQ(vexo::ReadWholeFile(file), "old bytes");
  EXPECT_EQ(temp.Count(), 1u);
}
