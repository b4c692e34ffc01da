#pragma once
// Test support: runs a piece of a test in a child process whose files may not grow past a limit,
// so that a write fails for real (EFBIG) half-way through. The parent then checks what the failure
// left on disk. The body must not rely on threads of the parent; its result is the exit status.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <optional>

namespace vexo::test {

// The body's result in the child, or none when the child did not end normally.
inline std::optional<bool> RunWithFileSizeLimit(std::size_t limit, const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write returns EFBIG instead of killing the child
    const rlimit lim{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

}  // namespace vexo::test
