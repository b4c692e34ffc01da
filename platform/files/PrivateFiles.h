#pragma once
// Files and folders only their owner may read: logs hold user names, fault texts and whole
// requests. Any thread; no throws.
#include <cstddef>
#include <filesystem>

namespace vexo {

// Creates the folder with its missing parents and leaves the folder itself to its owner alone
// (0700), an existing one included. False when it is not a folder afterwards.
bool MakePrivateFolder(const std::filesystem::path& folder);
// Creates the file empty when it is missing, owner-only (0600) from its first moment, and narrows
// an existing one to the same. False when it cannot be created or opened.
bool MakePrivateFile(const std::filesystem::path& file);

// The user's own folder for short-lived hand-over files between programs: "VEXO" under
// $XDG_RUNTIME_DIR, else "VEXO-<uid>" under the temporary folder, made 0700. A folder there that
// another user owns, or a link in its place, is refused: in a shared folder anyone may have made
// it first. Empty when there is none.
std::filesystem::path PrivateTempFolder();

// A file made new for writing, owner-only: an existing file or link of that name is never opened.
// Every Write reaches the system at once; the first failure is kept, and later writes do nothing.
// Move-only; one thread at a time.
class ExclusiveFile {
 public:
  ExclusiveFile() = default;
  ~ExclusiveFile();
  ExclusiveFile(ExclusiveFile&& other) noexcept;
  ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  // False with the code in Error() when the file exists or cannot be made.
  bool Create(const std::filesystem::path& path);
  bool IsOpen() const { return m_fd >= 0; }
  bool Write(const void* bytes, std::size_t size);
  // Closes the file; false when it was not open or the close reported a lost write.
  bool Close();
  // The first failure's errno, 0 while there was none.
  int Error() const { return m_error; }

 private:
  int m_fd = -1;
  int m_error = 0;
};

}  // namespace vexo
