#include "platform/paths/Paths.h"

#include <cstdlib>
#include <system_error>

namespace vexo {
namespace {

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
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
  return std::filesystem::path("/tmp/VEXO");
}

std::filesystem::path MachineDir() {
  if (const char* v = Env("VEXO_MACHINE")) return v;
  return "/etc/VEXO";
}

}  // namespace vexo
