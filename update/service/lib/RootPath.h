#pragma once
// The one place where a folder or file name of the update documents ("bin\rus", Windows-style,
// relative to the installation root) becomes a path. The names come from the update host, so a
// name that is absolute, holds "..", or would lead out of the root is refused.
#include <filesystem>
#include <string>
#include <string_view>

namespace vexo::renovo {

// Throws ErrorUPD naming `entry` when the relative name could leave any root.
void CheckRelative(std::wstring_view relative, std::wstring_view entry);
// The root joined with the name's pieces (split on "\" and "/"; empty and "." pieces dropped),
// made lexically normal; throws ErrorUPD naming `entry` as CheckRelative does, or when the path
// does not stay under the root.
std::filesystem::path JoinUnderRoot(const std::filesystem::path& root, std::wstring_view relative,
                                    std::wstring_view entry);

}  // namespace vexo::renovo
