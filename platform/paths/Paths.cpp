#include "platform/paths/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace vexo {
namespace {

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The user's home as the user database gives it, for a process started without HOME (a service,
// a cron job); empty when the database has no entry.
std::filesystem::path HomeOfUser() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      !*found->pw_dir)
    return {};
  return found->pw_dir;
}

}  // namespace

std::filesystem::path ProgramDir() {
  if (const char* v = Env("VEXO_PROGRAM_DIR")) return v;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::filesystem::path UserDataDir() {
  if (const char* v = Env("VEXO_HOME")) return v;
  if (const char* v = Env("XDG_DATA_HOME")) return std::filesystem::path(v) / "VEXO";
  if (const char* v = Env("HOME")) return std::filesystem::path(v) / ".local/share/VEXO";
  // Never a folder of the shared temporary directory, which another user may have made first:
  // without a home the data folder is none (relative), and the folder a program makes is its own.
  const auto home = HomeOfUser();
  return home.empty() ? std::filesystem::path("VEXO") : home / ".local/share/VEXO";
}

std::filesystem::path MachineDir() {
  if (const char* v = Env("VEXO_MACHINE")) return v;
  return "/etc/VEXO";
}

}  // namespace vexo
