#pragma once
// The console's tool search path: the program folder, then "../Common", "Common", "../Tools" and
// "Tools", each taken against the program folder and never against the current folder, so that
// whatever folder the console was started from cannot put a program of its own in the way.
// Any thread.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vexo {

// The folders searched, in order.
std::vector<std::filesystem::path> ToolSearchPath(const std::filesystem::path& programDir);

// The first regular, executable file of that name on the tool search path; nothing when none is.
std::optional<std::filesystem::path> FindProgram(std::string_view name,
                                                 const std::filesystem::path& programDir);

// The same over the given folders in order; a relative folder is skipped, since it would be
// taken against the current folder.
std::optional<std::filesystem::path> FindProgramOn(std::string_view name,
                                                   const std::vector<std::filesystem::path>& folders);

}  // namespace vexo
