/*
 * Turns a bare tool name into the path of an executable file. FindProgram makes the program folder
 * absolute, ToolSearchPath derives the five folders from it, and FindProgramOn returns the first
 * match in their order.
 */
#include "platform/process/ProgramSearch.h"

#include <system_error>

namespace vexo {

std::vector<std::filesystem::path> ToolSearchPath(const std::filesystem::path& programDir) {
  return {programDir, programDir / ".." / "Common", programDir / "Common", programDir / ".." / "Tools",
          programDir / "Tools"};
}

std::optional<std::filesystem::path> FindProgram(std::string_view name,
                                                 const std::filesystem::path& programDir) {
  std::error_code ec;
  // Needed because FindProgramOn skips relative folders; an empty programDir stays empty and is
  // refused below.
  const std::filesystem::path dir = programDir.empty() ? programDir : std::filesystem::absolute(programDir, ec);
  if (dir.empty() || ec) return std::nullopt;
  return FindProgramOn(name, ToolSearchPath(dir));
}

std::optional<std::filesystem::path> FindProgramOn(std::string_view name,
                                                   const std::vector<std::filesystem::path>& folders) {
  if (name.empty()) return std::nullopt;
  namespace fs = std::filesystem;
  // A name with a folder in it would leave the search path.
  if (fs::path(name).has_parent_path()) return std::nullopt;
  constexpr auto kExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  for (const fs::path& dir : folders) {
    if (dir.is_relative()) continue;
    std::error_code ec;
    // Resolves ".." in the text alone: /opt/app/../Tools/x becomes /opt/Tools/x.
    const fs::path candidate = (dir / name).lexically_normal();
    const fs::file_status status = fs::status(candidate, ec);
    if (ec || !fs::is_regular_file(status)) continue;
    // One execute bit, whether for owner, group or others, is enough.
    if ((status.permissions() & kExec) == fs::perms::none) continue;
    return candidate;
  }
  return std::nullopt;
}

}  // namespace vexo
