#include "platform/instance/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/paths/Paths.h"

namespace vexo {
namespace {

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// Makes the folder (mode 0700) when missing; true when it is a real folder of ours that no one
// else may enter.
bool EnsurePrivate(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 077) == 0;
}

}  // namespace

std::filesystem::path UserRuntimeDirCandidate() {
  if (const char* home = Env("VEXO_HOME")) return std::filesystem::path(home) / "run";
  if (const char* run = Env("XDG_RUNTIME_DIR")) return std::filesystem::path(run) / "VEXO";
  return UserDataDir() / "run";
}

std::filesystem::path UserRuntimeDir() {
  const std::filesystem::path path = UserRuntimeDirCandidate();
  // The parent of the per-user folder may be missing on a fresh account; $XDG_RUNTIME_DIR is the
  // system's to make.
  if (!Env("XDG_RUNTIME_DIR") || Env("VEXO_HOME")) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
  }
  return EnsurePrivate(path) ? path : std::filesystem::path();
}

std::filesystem::path PrivateRuntimeDir(const std::string& name) {
  const std::filesystem::path base = UserRuntimeDir();
  if (base.empty()) return {};
  const std::filesystem::path path = base / name;
  return EnsurePrivate(path) ? path : std::filesystem::path();
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : m_fd(other.m_fd), m_error(other.m_error) {
  other.m_fd = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = other.m_fd;
    m_error = other.m_error;
    other.m_fd = -1;
  }
  return *this;
}

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const std::string& name, const std::filesystem::path& folder) {
  Release();
  const std::filesystem::path dir = folder.empty() ? UserRuntimeDir() : folder;
  if (dir.empty()) {
    m_error = EACCES;
    return Result::Failed;
  }
  const std::filesystem::path path = dir / name;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    m_error = errno;
    return Result::Failed;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    m_error = errno;
    ::close(fd);
    return m_error == EWOULDBLOCK ? Result::Held : Result::Failed;
  }
  m_fd = fd;
  m_error = 0;
  return Result::Acquired;
}

void InstanceLock::Release() {
  if (m_fd < 0) return;
  // The file stays: removing it could let a third start lock a fresh file while a second one
  // still holds the old, unlinked one.
  ::close(m_fd);
  m_fd = -1;
}

}  // namespace vexo
