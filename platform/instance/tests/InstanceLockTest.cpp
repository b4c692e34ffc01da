#include "platform/instance/InstanceLock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/testsupport/TempDir.h"

namespace {

using vexo::InstanceLock;

class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& path) {
    if (const char* old = std::getenv("VEXO_HOME")) m_old = old;
    ::setenv("VEXO_HOME", path.c_str(), 1);
  }
  ~ScopedHome() {
    if (m_old.empty())
      ::unsetenv("VEXO_HOME");
    else
      ::setenv("VEXO_HOME", m_old.c_str(), 1);
  }

 private:
  std::string m_old;
};

TEST(InstanceLock, SecondHolderOfOneNameIsRefusedUntilTheFirstLets) {
  vexo::test::TempDir dir;
  ScopedHome home(dir.Path());
  InstanceLock first;
  InstanceLock second;
  InstanceLock other;
  EXPECT_EQ(first.Acquire("Zarvo_1"), InstanceLock::Result::Acquired);
  EXPECT_EQ(second.Acquire("Zarvo_1"), InstanceLock::Result::Held);
  EXPECT_FALSE(second.IsHeld());
  EXPECT_EQ(other.Acquire("Zarvo_2"), InstanceLock::Result::Acquired);
  first.Release();
  EXPECT_EQ(second.Acquire("Zarvo_1"), InstanceLock::Result::Acquired);
  {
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
  EXPECT_TRUE(vexo::UserRuntimeDir().empty());
  InstanceLock lock;
  EXPECT_EQ(lock.Acquire("Zarvo_1"), InstanceLock::Result::Failed);
}

TEST(InstanceLock, PlantedLinkIsNotFollowed) {
  vexo::test::TempDir dir;
  ScopedHome home(dir.Path());
  const auto run = vexo::UserRuntimeDir();
  std::filesystem::create_symlink(dir / "victim", run / "Zarvo_5");
  InstanceLock lock;
  EXPECT_EQ(lock.Acquire("Zarvo_5"), InstanceLock::Result::Failed);
  EXPECT_FALSE(std::filesystem::exists(dir / "victim"));
}

}  // namespace
