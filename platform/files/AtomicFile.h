#pragma once
// Whole-file reads and writes. A write goes to a temporary file beside the target, is flushed to
// disk and renamed over the old file, so that a crash or a full disk never leaves a half-written
// user file: the old content stays until the new one is complete. Any thread; no throws.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

// Who may read the file written: as the old file allowed (private when there is none), or the
// owner alone whatever the old file allowed, for files that hold secrets.
enum class FileAccess { KeepOld, OwnerOnly };

// False (and errno-style code in *error when given) when anything failed; the old file is kept.
// Temporaries of the same file left by a writer that was killed are removed first.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, int* error = nullptr,
                         FileAccess access = FileAccess::KeepOld);
// Nothing (errno set, EISDIR for a folder) when the file cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);
// The same straight into the caller's block, for a caller that keeps the bytes where they land (a
// parser working in place): room(n) gives a block of at least n bytes that holds the bytes given
// so far (as realloc would), or null to stop (ENOMEM). A regular file that keeps its size costs one
// call, of its size plus one. The block always has a byte free after the bytes read (for a
// terminating NUL). The number of bytes read, or nothing as above.
std::optional<std::size_t> ReadWholeFileInto(const std::filesystem::path& path,
                                             const std::function<char*(std::size_t)>& room);

}  // namespace vexo
