#pragma once
// Files and folders only their owner may read: logs hold user names, fault texts and whole
// requests. Any thread; no throws.
#include <filesystem>

namespace vexo {

// Creates the folder with its missing parents and leaves the folder itself to its owner alone
// (0700), an existing one included. False when it is not a folder afterwards.
bool MakePrivateFolder(const std::filesystem::path& folder);
// Creates the file empty when it is missing, owner-only (0600) from its first moment, and narrows
// an existing one to the same. False when it cannot be created or opened.
bool MakePrivateFile(const std::filesystem::path& file);

}  // namespace vexo
