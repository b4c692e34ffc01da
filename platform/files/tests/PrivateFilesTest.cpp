// The user's private hand-over folder and the files made new in it.
#include "platform/files/PrivateFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    // Copied at once, because the setenv below may invalidate the pointer getenv gave.
    if (const char* old = std::getenv(name)) m_old = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

// Reads the mode of the entry itself, not of a link's target. A failed lstat gives 0, which
// matches no mode expected here.
unsigned Mode(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(PrivateTempFolder, IsTheUsersOwnFolderOrNone) {
  const std::string uid = std::to_string(::geteuid());
  struct Case {
    const char* name;
    const char* runtime;  // relative to the test's folder; null: unset
    std::function<void(const fs::path&)> setUp;
    // Null stands for the fallback folder, whose name holds the user id and is put together in the
    // loop.
    const char* want;  // relative to the test's folder; "" for none
  };
  const Case cases[] = {
      {"under the runtime folder", "run", nullptr, "run/VEXO"},
      {"an open one is narrowed", "run", [](const fs::path& d) { fs::create_directories(d / "run/VEXO"); },
       "run/VEXO"},
      {"a link in its place is refused", "run",
       [](const fs::path& d) {
         fs::create_directories(d / "other");
         fs::create_directory_symlink(d / "other", d / "run/VEXO");
       },
       ""},
      {"a file in its place is refused", "run", [](const fs::path& d) { std::ofstream(d / "run/VEXO") << "x"; },
       ""},
      {"no runtime folder: the temporary one", nullptr, nullptr, nullptr},
      {"a relative runtime folder is not taken", "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vexo::test::TempDir dir;
    fs::create_directories(dir / "run");
    fs::create_directories(dir / "tmp");
    ::chmod((dir / "run").c_str(), 0755);
    // Runs once "run" exists and before the chmod below, so that a VEXO folder made here is
    // widened as well.
    if (c.setUp) c.setUp(dir.Path());
    // Widened to 0755 to give the narrowing something to do. is_directory follows links, hence the
    // second test: chmod would otherwise change the link's target.
    if (fs::is_directory(dir / "run/VEXO") && !fs::is_symlink(dir / "run/VEXO"))
      ::chmod((dir / "run/VEXO").c_str(), 0755);
    // An empty entry sets the variable to the relative "run", which PrivateTempFolder passes over
    // because it does not start with a slash.
    const std::string runtime = c.runtime && *c.runtime ? (dir / c.runtime).string() : "run";
    ScopedEnv xdg("XDG_RUNTIME_DIR", c.runtime ? runtime.c_str() : nullptr);
    // temp_directory_path reads TMPDIR, so the fallback stays inside the test's folder too.
    ScopedEnv tmp("TMPDIR", (dir / "tmp").c_str());
    const fs::path want = c.want ? (*c.want ? dir / c.want : fs::path()) : dir / "tmp" / ("VEXO-" + uid);
    const fs::path got = vexo::PrivateTempFolder();
    EXPECT_EQ(got, want);
    if (!got.empty()) {
      EXPECT_EQ(Mode(got), 0700u);
    }
    // Only the link case makes "other"; it must stay empty, as the refusal comes before anything
    // is put there.
    if (fs::exists(dir / "other")) {
      EXPECT_TRUE(fs::is_empty(dir / "other"));
    }
  }
}

TEST(ExclusiveFile, MakesOnlyANewFileAndKeepsTheFirstFailure) {
  vexo::test::TempDir dir;
  std::ofstream(dir / "old") << "kept";
  // The link's target does not exist, so an open that followed the link would create it.
  fs::create_symlink(dir / "target", dir / "link");
  struct Case {
    const char* name;
    const char* file;
    int error;
  };
  const Case cases[] = {{"new", "new", 0}, {"an existing file", "old", EEXIST}, {"a link", "link", EEXIST}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vexo::ExclusiveFile f;
    // With O_EXCL the link's own name counts as taken, whatever it points to, so it gives EEXIST
    // like the old file. Write and Close then answer false, as there is no descriptor.
    EXPECT_EQ(f.Create(dir / c.file), c.error == 0);
    EXPECT_EQ(f.Error(), c.error);
    EXPECT_EQ(f.Write("ab", 2), c.error == 0);
    EXPECT_EQ(f.Close(), c.error == 0);
  }
  std::stringstream old;
  old << std::ifstream(dir / "old").rdbuf();
  EXPECT_EQ(old.str(), "kept");
  EXPECT_FALSE(fs::exists(dir / "target")) << "nothing made through the link";
  EXPECT_EQ(fs::file_size(dir / "new"), 2u);
  EXPECT_EQ(Mode(dir / "new"), 0600u);
}

}  // namespace
