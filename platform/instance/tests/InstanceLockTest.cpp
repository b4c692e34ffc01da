/*
 * Checks the lock between several holders in one process, and the rules for the folder its file
 * lies in. Each test points the environment at a temporary folder before the first Acquire, since
 * the runtime folder is worked out anew from the variables on every call. The scoped variables are
 * declared after the folder and so are restored before it is destroyed.
 */
#include "platform/instance/InstanceLock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "platform/environment/Environment.h"
#include "platform/testsupport/TempDir.h"

namespace {

using vexo::InstanceLock;

// Sets or (null) removes a variable of the environment for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name), m_old(vexo::EnvironmentValue(name)) {
    if (value)
      vexo::SetEnvironmentValue(name, value);
    else
      vexo::RemoveEnvironmentValue(name);
  }
  ~ScopedEnv() {
    if (m_old)
      vexo::SetEnvironmentValue(m_name, *m_old);
    else
      vexo::RemoveEnvironmentValue(m_name);
  }

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// VEXO_HOME is looked at before XDG_RUNTIME_DIR, so this alone moves the runtime folder to "run"
// below the path.
class ScopedHome : public ScopedEnv {
 public:
  explicit ScopedHome(const std::filesystem::path& path) : ScopedEnv("VEXO_HOME", path.c_str()) {}
};

TEST(InstanceLock, SecondHolderOfOneNameIsRefusedUntilTheFirstLets) {
  vexo::test::TempDir dir;
  ScopedHome home(dir.Path());
  InstanceLock first;
  InstanceLock second;
  InstanceLock other;
  EXPECT_EQ(first.Acquire("Zarvo_1"), InstanceLock::Result::Acquired);
  // Each Acquire opens the file anew and flock sets separate opens against each other, so one
  // process is enough to see Held.
  EXPECT_EQ(second.Acquire("Zarvo_1"), InstanceLock::Result::Held);
  EXPECT_FALSE(second.IsHeld());
  EXPECT_EQ(other.Acquire("Zarvo_2"), InstanceLock::Result::Acquired);
  first.Release();
  EXPECT_EQ(second.Acquire("Zarvo_1"), InstanceLock::Result::Acquired);
  {
    // The move hands over the descriptor without closing it, so the lock is never free in between.
    InstanceLock moved = std::move(second);
    EXPECT_EQ(first.Acquire("Zarvo_1"), InstanceLock::Result::Held);
  }
  // The moved-to holder went out of scope and took the lock with it.
  EXPECT_EQ(first.Acquire("Zarvo_1"), InstanceLock::Result::Acquired);
}

TEST(InstanceLock, RuntimeFolderIsPrivateAndARelaxedOneIsRefused) {
  vexo::test::TempDir dir;
  ScopedHome home(dir.Path());
  const auto run = vexo::UserRuntimeDir();
  ASSERT_EQ(run, dir / "run");
  struct stat st {};
  ASSERT_EQ(::stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(vexo::PrivateRuntimeDir("opening"), run / "opening");

  ::chmod(run.c_str(), 0755);
  // UserRuntimeDir refuses a folder that others may enter and does not narrow it, as 0755 has bits
  // within the mask 077.
  EXPECT_TRUE(vexo::UserRuntimeDir().empty());
  InstanceLock lock;
  // The empty folder path ends Acquire before it opens a file.
  EXPECT_EQ(lock.Acquire("Zarvo_1"), InstanceLock::Result::Failed);
}

// Without a runtime folder of the system's the lock lives in the user's own data folder, not in
// the shared temporary folder where another user could make the folder first.
TEST(InstanceLock, WithoutTheSystemsRuntimeFolderTheLockStaysInTheUsersDataFolder) {
  vexo::test::TempDir dir;
  ScopedEnv home("HOME", (dir / "home").c_str());
  ScopedEnv vexoHome("VEXO_HOME", nullptr);
  ScopedEnv xdgData("XDG_DATA_HOME", nullptr);
  // With this and VEXO_HOME unset the choice falls through to the data folder, whose missing
  // parents UserRuntimeDir makes.
  ScopedEnv xdgRun("XDG_RUNTIME_DIR", nullptr);
  const auto run = vexo::UserRuntimeDir();
  ASSERT_EQ(run, dir / "home" / ".local/share/VEXO/run");
  struct stat st {};
  ASSERT_EQ(::stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  InstanceLock lock;
  EXPECT_EQ(lock.Acquire("Zarvo_1"), InstanceLock::Result::Acquired);
  EXPECT_TRUE(std::filesystem::exists(run / "Zarvo_1"));
}

TEST(InstanceLock, PlantedLinkIsNotFollowed) {
  vexo::test::TempDir dir;
  ScopedHome home(dir.Path());
  // Called first because it makes the folder the link is put into.
  const auto run = vexo::UserRuntimeDir();
  std::filesystem::create_symlink(dir / "victim", run / "Zarvo_5");
  InstanceLock lock;
  // O_NOFOLLOW fails the open; without it O_CREAT would make the missing target.
  EXPECT_EQ(lock.Acquire("Zarvo_5"), InstanceLock::Result::Failed);
  EXPECT_FALSE(std::filesystem::exists(dir / "victim"));
}

}  // namespace
