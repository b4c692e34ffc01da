/*
 * Runs UserDataDir under a table of environment settings and compares the folder it picks. The
 * test changes the variables of its own process, so it saves them first and restores them at the
 * end.
 */
#include "platform/paths/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/environment/Environment.h"

namespace {

// The per-user data folder by what the environment says, its variables put back afterwards.
TEST(UserDataDir, ComesFromTheEnvironmentOrTheUserDatabaseNeverTheSharedTemporaryFolder) {
  const char* names[] = {"VEXO_HOME", "XDG_DATA_HOME", "HOME"};
  // An optional keeps a variable that was unset apart from one set to an empty text, so each is
  // put back as it was.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = vexo::EnvironmentValue(names[i]);
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const std::filesystem::path home = user->pw_dir;
  struct Case {
    const char* name;
    std::optional<std::string> vexoHome, xdg, homeVar;
    std::filesystem::path want;
  };
  // The first two rows also set the variables of lower rank, so they prove the order of choice and
  // not just that each variable is read.
  const Case cases[] = {
      {"VEXO_HOME first", "/srv/v", "/x", "/h", "/srv/v"},
      {"then XDG_DATA_HOME", std::nullopt, "/x", "/h", "/x/VEXO"},
      {"then HOME", std::nullopt, std::nullopt, "/h", "/h/.local/share/VEXO"},
      {"an empty HOME is none", std::nullopt, std::nullopt, "", home / ".local/share/VEXO"},
      {"no HOME: the user database's", std::nullopt, std::nullopt, std::nullopt, home / ".local/share/VEXO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string>* values[] = {&c.vexoHome, &c.xdg, &c.homeVar};
    for (int i = 0; i < 3; ++i) {
      if (*values[i])
        vexo::SetEnvironmentValue(names[i], **values[i]);
      else
        vexo::RemoveEnvironmentValue(names[i]);
    }
    const std::filesystem::path got = vexo::UserDataDir();
    // EXPECT lets a failing row carry on to the restore below, where ASSERT would return with the
    // variables still changed.
    EXPECT_EQ(got, c.want);
    EXPECT_NE(got.string().rfind("/tmp", 0), 0u);
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      vexo::SetEnvironmentValue(names[i], *saved[i]);
    else
      vexo::RemoveEnvironmentValue(names[i]);
  }
}

}  // namespace
