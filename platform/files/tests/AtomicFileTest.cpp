/*
 * Exercises the atomic write and both whole-file reads against real files in a fresh temporary
 * folder for each test. The write tests look at the content, the mode and the names left in the
 * folder, since a stray temporary shows only there. The read tests go through ReadInto, which
 * plays the caller of ReadWholeFileInto and records each block size asked for, so that the number
 * of calls and the growth can be checked as well as the bytes.
 */
#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/testsupport/FileSizeLimit.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesWholeFileAndKeepsOldOnFailure) {
  const vexo::test::TempDir temp;
  const fs::path& dir = temp.Path();
  const fs::path file = dir / "ListConnect.XML";
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "first"));
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "second"));
  EXPECT_EQ(vexo::ReadWholeFile(file), "second");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The first write found no old file and made a private one; the second kept that mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int error = 0;
  EXPECT_FALSE(vexo::WriteFileAtomically(dir / "missing" / "x", "y", &error));
  EXPECT_NE(error, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temp left
  EXPECT_FALSE(vexo::ReadWholeFile(dir / "nope"));
}

TEST(AtomicFile, NextWriteRemovesTemporariesOfKilledWritersOnly) {
  const vexo::test::TempDir dir;
  const fs::path file = dir.Path() / "Struct.XML";
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "first"));
  // Left by writers that died mid-save, one held by a writer still at work, and files that only
  // look alike.
  for (const char* name : {"Struct.XML.tmpAb12Cd", "Struct.XML.tmpzzzzzz", "Struct.XML.tmpLIVE01",
                           "Struct.XML.backup", "Struct.XML.tmpABC", "Other.XML.tmpAb12Cd"})
    ASSERT_TRUE(vexo::WriteFileAtomically(dir.Path() / name, "left"));
  // An flock belongs to the open file, not to the process, so this descriptor acts as a foreign
  // writer although the same test does the saving. It has to be held before the second write,
  // which clears the leftovers.
  const int live = ::open((dir.Path() / "Struct.XML.tmpLIVE01").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  ASSERT_TRUE(vexo::WriteFileAtomically(file, "second"));
  ::close(live);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
  // Only the two unlocked names with six characters after ".tmp" are gone. "ABC" is too short for
  // a temporary's name, and the temporary of Other.XML belongs to another target.
  EXPECT_EQ(names, (std::set<std::string>{"Struct.XML", "Struct.XML.tmpLIVE01", "Struct.XML.backup",
                                          "Struct.XML.tmpABC", "Other.XML.tmpAb12Cd"}));
  EXPECT_EQ(vexo::ReadWholeFile(file), "second");
}

TEST(AtomicFile, FolderIsNoFile) {
  const vexo::test::TempDir dir;
  // Cleared first, so that EISDIR can only come from the read below.
  errno = 0;
  EXPECT_FALSE(vexo::ReadWholeFile(dir.Path()));
  EXPECT_EQ(errno, EISDIR);
  int error = 0;
  EXPECT_FALSE(vexo::WriteFileAtomically(dir.Path(), "x", &error));
  EXPECT_TRUE(fs::is_directory(dir.Path()));
}

TEST(AtomicFile, OwnerOnlyNarrowsAnOlderFilesMode) {
  const vexo::test::TempDir dir;
  const fs::path file = dir.Path() / "Team_Status.XML";
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "first"));
  // A new file starts at 0600, so it is widened by hand to tell keeping from narrowing.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  auto mode = [&] {
    struct stat st {};
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda that
    // returns the mode cannot do.
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mode & 07777;
  };
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "kept", nullptr, vexo::FileAccess::KeepOld));
  EXPECT_EQ(mode(), 0644u);
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "narrowed", nullptr, vexo::FileAccess::OwnerOnly));
  EXPECT_EQ(mode(), 0600u);
  EXPECT_EQ(vexo::ReadWholeFile(file), "narrowed");
}

// A write that fails half-way over an existing file (the file-size limit stops it after 8 bytes)
// leaves the old bytes and no temporary file.
TEST(AtomicFile, AWriteFailingHalfWayKeepsTheOldFile) {
  vexo::test::TempDir temp;
  const fs::path file = temp / "ListConnect.XML";
  // These 9 bytes would themselves break the 8-byte limit, so they are written before it applies.
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "old bytes"));
  const auto failed = vexo::test::RunWithFileSizeLimit(8, [&] {
    int error = 0;
    // EFBIG shows that the size limit stopped the write and not some earlier step such as opening
    // the temporary.
    return !vexo::WriteFileAtomically(file, std::string(4096, 'n'), &error) && error == EFBIG;
  });
  ASSERT_TRUE(failed.has_value());
  EXPECT_TRUE(*failed);
  EXPECT_EQ(vexo::ReadWholeFile(file), "old bytes");
  EXPECT_EQ(temp.Count(), 1u);
}

namespace {

// What a read into the caller's block saw: the bytes, the sizes asked for, the result.
struct IntoRead {
  std::optional<std::size_t> size;
  std::string bytes;
  std::vector<std::size_t> asked;
  int error = 0;
};

// Requests of refuseFrom bytes or more get null: 0 refuses the first one, and the default in
// practice none.
IntoRead ReadInto(const fs::path& path, std::size_t refuseFrom = SIZE_MAX) {
  IntoRead r;
  std::string block;
  errno = 0;
  r.size = vexo::ReadWholeFileInto(path, [&](std::size_t n) -> char* {
    // Noted before the refusal, so refused sizes are listed too.
    r.asked.push_back(n);
    if (n >= refuseFrom) return nullptr;
    // The filler is not NUL, so a result that counts too many bytes shows up in the comparison.
    block.resize(n, '\x7F');  // keeps what was read, as the contract asks
    return block.data();
  });
  // Saved before the substr below, whose allocation may change errno.
  r.error = errno;
  if (r.size) r.bytes = block.substr(0, *r.size);
  return r;
}

}  // namespace

TEST(AtomicFile, ReadIntoTakesOneBlockOfTheSizePlusOne) {
  const vexo::test::TempDir temp;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"text with NULs", std::string("a\0b\0", 4)},
      {"larger than a page run", std::string(200000, 'q') + "end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = temp.Path() / "Struct.XML";
    ASSERT_TRUE(vexo::WriteFileAtomically(file, c.bytes));
    const IntoRead r = ReadInto(file);
    ASSERT_TRUE(r.size);
    EXPECT_EQ(r.bytes, c.bytes);
    ASSERT_EQ(r.asked.size(), 1u);
    // One byte asks for 2 and the longest text, of 200003 bytes, for 200004. An empty file reports
    // size 0, as a pipe does, and so gets the general first block of 65536.
    EXPECT_EQ(r.asked[0], c.bytes.empty() ? 65536u : c.bytes.size() + 1);
    EXPECT_EQ(vexo::ReadWholeFile(file), c.bytes);
  }
}

TEST(AtomicFile, ReadIntoGrowsForAFileOfNoSize) {
  // A pipe tells no size: the block doubles and keeps what came before.
  const vexo::test::TempDir temp;
  const fs::path fifo = temp.Path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string sent;
  // Running numbers make lost, doubled or swapped pieces visible. The text ends at 300002 bytes,
  // too many for a block of 262144.
  for (int i = 0; sent.size() < 300000; ++i) sent += std::to_string(i) + ',';
  // The writer needs its own thread: opening a pipe blocks until the other end is opened too, and
  // a pipe holds far less than the whole text.
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    for (std::size_t at = 0; fd >= 0 && at < sent.size();) {
      const ssize_t n = ::write(fd, sent.data() + at, std::min<std::size_t>(sent.size() - at, 10000));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    // Closing the only writing end is what gives the reader its end of file.
    if (fd >= 0) ::close(fd);
  });
  const IntoRead r = ReadInto(fifo);
  writer.join();
  ASSERT_TRUE(r.size);
  EXPECT_EQ(r.bytes, sent);
  EXPECT_EQ(r.asked, (std::vector<std::size_t>{65536, 131072, 262144, 524288}));
}

TEST(AtomicFile, ReadIntoFailsWithoutRoomOrFile) {
  const vexo::test::TempDir temp;
  const fs::path file = temp.Path() / "Struct.XML";
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "<PULT/>"));
  struct Case {
    const char* name;
    fs::path path;
    std::size_t refuseFrom;
    int error;
  };
  const Case cases[] = {
      {"no room", file, 0, ENOMEM},
      {"missing", temp.Path() / "nope", SIZE_MAX, ENOENT},
      {"folder", temp.Path(), SIZE_MAX, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IntoRead r = ReadInto(c.path, c.refuseFrom);
    EXPECT_FALSE(r.size);
    EXPECT_EQ(r.error, c.error);
  }
}
