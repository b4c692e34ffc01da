#include "platform/process/ProgramSearch.h"

namespace vexo {

std::vector<std::filesystem::path> ToolSearchPath(const std::filesystem::path& programDir) {
  return {programDir, programDir / ".." / "Common", programDir / "Common", programDir / ".." / "Tools",
          programDir / "Tools"};
}

std::optional<std::filesystem::path> FindProgram(std::string_view name,
                                                 const std::filesystem::path& programDir) {
  if (name.empty() || programDir.empty()) return std::nullopt;
  namespace fs = std::filesystem;
  // A name with a folder in it would leave the search path.
  if (fs::path(name).has_parent_path()) return std::nullopt;
  constexpr auto kExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  for (const fs::path& dir : ToolSearchPath(programDir)) {
    std::error_code ec;
    const fs::path candidate = (dir / name).lexically_normal();
    const fs::file_status status = fs::status(candidate, ec);
    if (ec || !fs::is_regular_file(status)) continue;
    if ((status.permissions() & kExec) == fs::perms::none) continue;
    return candidate;
  }
  return std::nullopt;
}

}  // namespace vexo
