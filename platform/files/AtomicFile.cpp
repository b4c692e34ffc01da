#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace vexo {

namespace {

// A writer's temporary is the target's name, this infix and mkstemp's six characters; the writer
// holds an exclusive lock on it from creation until its rename, so an unlocked one was left by a
// writer that died.
constexpr std::string_view kTempInfix = ".tmp";
constexpr std::size_t kTempRandom = 6;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsTempOf(const std::string& name, const std::string& target) {
  if (name.size() != target.size() + kTempInfix.size() + kTempRandom || !name.starts_with(target))
    return false;
  if (name.compare(target.size(), kTempInfix.size(), kTempInfix) != 0) return false;
  for (std::size_t i = target.size() + kTempInfix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Removes the temporaries of the target that no live writer holds. Best effort: a folder that
// cannot be listed leaves them.
void RemoveStaleTemps(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::string target = path.filename().string();
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsTempOf(name, target)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {
    }, now{};
    // Still the file we opened (not renamed into place meanwhile) and nobody holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(it->path().c_str(), &now) == 0 && SameFile(held, now))
      ::unlink(it->path().c_str());
    ::close(fd);
  }
}

// A new temporary beside the target, locked; -1 with errno on failure.
int CreateTemp(const std::filesystem::path& path, std::string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = path.string() + std::string(kTempInfix) + std::string(kTempRandom, 'X');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat mine {
    }, there{};
    // A cleaner may have taken it between its creation and the lock: then make another.
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &mine) == 0 && ::lstat(name.c_str(), &there) == 0 &&
        SameFile(mine, there))
      return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, int* error,
                         FileAccess access) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return false;
  };
  RemoveStaleTemps(path);
  std::string tmp;
  const int fd = CreateTemp(path, tmp);
  if (fd < 0) return fail(errno);
  auto abandon = [&](int code) {
    ::unlink(tmp.c_str());
    ::close(fd);
    return fail(code);
  };
  // Keep the old file's permissions where there is one; user files are private otherwise.
  struct stat st {};
  const bool keep = access == FileAccess::KeepOld && ::stat(path.c_str(), &st) == 0;
  ::fchmod(fd, keep ? (st.st_mode & 07777) : 0600);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(errno);
  // The lock is held until the temporary has its final name.
  if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon(errno);
  if (::close(fd) != 0) return fail(errno);
  return true;
}

std::optional<std::size_t> ReadWholeFileInto(const std::filesystem::path& path,
                                             const std::function<char*(std::size_t)>& room) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const auto fail = [fd](int code) -> std::optional<std::size_t> {
    ::close(fd);
    errno = code;
    return std::nullopt;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  // One past the size, so that the read seeing the end needs no second block; a file that says
  // nothing of its size (a pipe, /proc) starts at a page run and doubles.
  std::size_t capacity =
      S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
  char* block = room(capacity);
  if (!block) return fail(ENOMEM);
  std::size_t size = 0;
  for (;;) {
    if (size == capacity) {
      capacity *= 2;
      if (!(block = room(capacity))) return fail(ENOMEM);
    }
    const ssize_t n = ::read(fd, block + size, capacity - size);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return size;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::string out;
  const auto size = ReadWholeFileInto(path, [&out](std::size_t n) {
    out.resize(n);
    return out.data();
  });
  if (!size) return std::nullopt;
  out.resize(*size);
  return out;
}

}  // namespace vexo
