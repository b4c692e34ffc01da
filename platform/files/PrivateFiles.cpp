/*
 * Makes folders and files owner-only through POSIX calls that set the mode again on entries
 * already there, since a creation mode has no effect on those. The helpers answer with a plain
 * success or an empty path, while ExclusiveFile carries a descriptor and the first errno through
 * Create, Write and Close. Create starts afresh: it closes what was open and clears the kept
 * error.
 */
#include "platform/files/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace vexo {

bool MakePrivateFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return false;
  return ::chmod(folder.c_str(), 0700) == 0;
}

bool MakePrivateFile(const std::filesystem::path& file) {
  // O_APPEND without O_TRUNC keeps an existing log's content, and O_NOFOLLOW makes a link in its
  // place fail.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool narrowed = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return narrowed;
}

std::filesystem::path PrivateTempFolder() {
  namespace fs = std::filesystem;
  fs::path folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    folder = fs::path(runtime) / "VEXO";
  } else {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty()) return {};
    folder = temp / ("VEXO-" + std::to_string(::geteuid()));
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // lstat judges the entry itself, so a link to a folder is no S_ISDIR and is refused before chmod
  // could follow it.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return folder;
}

ExclusiveFile::~ExclusiveFile() { Close(); }

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(std::exchange(other.m_error, 0)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = std::exchange(other.m_fd, -1);
    m_error = std::exchange(other.m_error, 0);
  }
  return *this;
}

bool ExclusiveFile::Create(const std::filesystem::path& path) {
  Close();
  m_error = 0;
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_fd < 0) m_error = errno;
  return m_fd >= 0;
}

bool ExclusiveFile::Write(const void* bytes, std::size_t size) {
  if (m_fd < 0 || m_error != 0) {
    if (m_error == 0) m_error = EBADF;
    return false;
  }
  const auto* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(m_fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_error = n < 0 ? errno : EIO;
      return false;
    }
    // The system may take fewer bytes than asked, so the rest is offered again.
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ExclusiveFile::Close() {
  if (m_fd < 0) return false;
  const bool closed = ::close(m_fd) == 0;
  // An earlier write's code outranks the close's, as Error() promises the first failure.
  if (!closed && m_error == 0) m_error = errno;
  m_fd = -1;
  return closed;
}

}  // namespace vexo
