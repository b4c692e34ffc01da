/*
 * Starts, replaces, waits for and kills programs, and passes them secrets through pipes. The bytes
 * are written into the pipe before the new program exists, which needs their size capped below
 * what a pipe holds. TakeHandoff is the receiving side of SpawnProgram and ReplaceProgram: it
 * finds the descriptor's number in the environment variable they set. A started child stays to be
 * reaped until WaitForExit collects it, since KillProgram only sends the signal. The remaining
 * functions deal with this process's own path, arguments and standard streams.
 */
#include "platform/process/Process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>

extern char** environ;

namespace vexo {
namespace {

// The first number after the standard streams, so that with a hand-off SpawnProgram can close
// everything from 4 on, and without one everything from 3 on.
constexpr int kHandoffFd = 3;
constexpr std::size_t kHandoffMax = 60000;  // below the pipe's buffer: written before the start

// Resets the caller's variable, so that closing it again does nothing.
void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A close-on-exec pipe that holds the bytes, its write end closed: the read end, or -1 with
// errno set.
int FilledPipe(std::string_view bytes) {
  int fds[2] = {-1, -1};
  // No one reads yet, so a write beyond the pipe's buffer (65536 bytes by default on Linux) would
  // block for ever.
  if (bytes.size() > kHandoffMax) {
    errno = EMSGSIZE;
    return -1;
  }
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept before the closes, which may change errno; a write of 0 bytes sets none, so EIO
      // stands for it.
      const int error = n < 0 ? errno : EIO;
      CloseIfOpen(fds[0]);
      CloseIfOpen(fds[1]);
      errno = error;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  // With no write end left, the reader gets the bytes and then the end instead of waiting for
  // more.
  CloseIfOpen(fds[1]);
  return fds[0];
}

// This process's environment without a hand-off variable of its own.
std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    // The '=' must follow the name, so a longer name such as VEXO_HANDOFF_FD2 is kept.
    if (std::strncmp(*e, kHandoffFdVariable, std::strlen(kHandoffFdVariable)) == 0 &&
        (*e)[std::strlen(kHandoffFdVariable)] == '=') {
      continue;
    }
    env.emplace_back(*e);
  }
  return env;
}

SpawnResult Spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                  std::vector<std::string> env, const posix_spawn_file_actions_t& actions) {
  SpawnResult result;
  const std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno.
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  if (rc != 0) {
    result.error = rc;
    return result;
  }
  result.pid = pid;
  return result;
}

// The strings as an exec call takes them, ended by a null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  // The pointers lead into the strings, which must outlive them and stay unchanged.
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Every descriptor from 3 on closes at the exec, whoever opened it and however.
void CloseAllOnExec() {
  // Marks the descriptors instead of closing them, so they still work here if the exec fails.
  // Where the call is refused, the loop below marks them one by one.
  if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    if (fd >= 3) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

}  // namespace

int ReplaceProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   std::optional<std::string_view> handoff) {
  const std::string path = program.string();
  if (path.empty()) return ENOENT;
  std::vector<std::string> argStore{path};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<std::string> env = InheritedEnvironment();
  int in = -1;
  if (handoff) {
    in = FilledPipe(*handoff);
    if (in < 0) return errno;
    env.push_back(std::string(kHandoffFdVariable) + "=" + std::to_string(in));
  }
  // Taken only once both lists are complete: a later push_back could move the strings and leave
  // these pointers dangling.
  std::vector<char*> argv = Pointers(argStore);
  std::vector<char*> envp = Pointers(env);
  CloseAllOnExec();
  // Must follow CloseAllOnExec, which marked this descriptor too. It keeps the number it has here:
  // a read end of 7 is announced as VEXO_HANDOFF_FD=7.
  if (in >= 0) ::fcntl(in, F_SETFD, 0);
  ::execve(path.c_str(), argv.data(), envp.data());
  const int error = errno;
  CloseIfOpen(in);
  return error;
}

SpawnResult SpawnProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         std::optional<std::string_view> handoff) {
  SpawnResult result;
  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::vector<std::string> env;
  if (handoff) {
    if (handoff->size() > kHandoffMax) {
      posix_spawn_file_actions_destroy(&actions);
      result.error = EMSGSIZE;
      return result;
    }
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
      result.error = errno;
      posix_spawn_file_actions_destroy(&actions);
      return result;
    }
    std::size_t done = 0;
    while (done < handoff->size()) {
      const ssize_t n = ::write(pipeFds[1], handoff->data() + done, handoff->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        result.error = errno;
        CloseIfOpen(pipeFds[0]);
        CloseIfOpen(pipeFds[1]);
        posix_spawn_file_actions_destroy(&actions);
        return result;
      }
      done += static_cast<std::size_t>(n);
    }
    CloseIfOpen(pipeFds[1]);
    // The read end, still close-on-exec here, becomes the child's descriptor 3 without that flag.
    if (pipeFds[0] == kHandoffFd) {
      // A plain dup2 of 3 onto itself changes nothing and would leave close-on-exec set, so the
      // read end first moves to 10 or above.
      const int moved = ::fcntl(pipeFds[0], F_DUPFD_CLOEXEC, 10);
      CloseIfOpen(pipeFds[0]);
      pipeFds[0] = moved;
    }
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], kHandoffFd);
  }
  // Descriptors the parent left inheritable (its own parent's, a lock file) stay out of the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, handoff ? kHandoffFd + 1 : kHandoffFd);
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, kHandoffFdVariable, std::strlen(kHandoffFdVariable)) == 0 &&
        (*e)[std::strlen(kHandoffFdVariable)] == '=') {
      continue;
    }
    env.emplace_back(*e);
  }
  // The number is the child's, not pipeFds[0], because the dup2 takes place in the child.
  if (handoff) env.push_back(std::string(kHandoffFdVariable) + "=" + std::to_string(kHandoffFd));

  const std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy by now; without a hand-off this is still -1 and nothing is closed.
  CloseIfOpen(pipeFds[0]);
  if (rc != 0) {
    result.error = rc;
    return result;
  }
  result.pid = pid;
  return result;
}

SpawnResult SpawnProgramWithInput(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  std::string_view input) {
  SpawnResult result;
  int in = FilledPipe(input);
  if (in < 0) {
    result.error = errno;
    return result;
  }
  if (in == STDIN_FILENO) {  // this process runs without a standard input
    // The pipe took the free number 0, and a dup2 of 0 onto itself would keep the close-on-exec
    // flag.
    const int moved = ::fcntl(in, F_DUPFD_CLOEXEC, 10);
    CloseIfOpen(in);
    if (moved < 0) {
      result.error = errno;
      return result;
    }
    in = moved;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves the child's standard input without the close-on-exec flag of the pipe.
  posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  result = Spawn(program, args, InheritedEnvironment(), actions);
  posix_spawn_file_actions_destroy(&actions);
  CloseIfOpen(in);
  return result;
}

std::optional<std::string> TakeHandoff() {
  const char* value = std::getenv(kHandoffFdVariable);
  if (!value) return std::nullopt;
  char* end = nullptr;
  // `end` shows whether the whole value was a number: "3" passes, "3x" and an empty value do not.
  // The variable is removed in either case, so a second call finds nothing.
  const long fd = std::strtol(value, &end, 10);
  ::unsetenv(kHandoffFdVariable);
  if (end == value || *end != '\0' || fd < 0 || fd > 1024) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(fd), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(static_cast<int>(fd));
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Bounds what is kept: at most 60000 bytes plus one last read of 4096, so 64096.
    if (bytes.size() > kHandoffMax) break;
  }
  ::close(static_cast<int>(fd));
  return bytes;
}

namespace {

// For a child ended by a signal, `code` stays -1.
ExitStatus Reaped(int status) {
  ExitStatus result;
  if (WIFEXITED(status)) {
    result.kind = ExitStatus::Kind::kExited;
    result.code = WEXITSTATUS(status);
  } else {
    result.kind = ExitStatus::Kind::kSignalled;
  }
  return result;
}

}  // namespace

// The check on pid matters: kill takes 0 or a negative number as a process group.
bool KillProgram(int pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0; }

// Each round asks waitpid before it looks at the clock, so a child that has already ended is
// reported as such even with a zero deadline. The poll only decides when to look again; waitpid
// alone decides the result.
ExitStatus WaitForExit(int pid, std::chrono::milliseconds deadline) {
  ExitStatus result;
  if (pid <= 0) return result;
  const auto until = std::chrono::steady_clock::now() + deadline;
  // A process descriptor turns the end of the child into a readable event that poll can wait
  // for with a limit.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (pidfd >= 0) ::close(pidfd);
      return Reaped(status);
    }
    // Typically ECHILD, when pid is no child of this process or has been reaped already; `result`
    // still says kLost.
    if (done < 0 && errno != EINTR) {
      if (pidfd >= 0) ::close(pidfd);
      return result;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (pidfd >= 0) {
      // The cap keeps the wait within an int: a deadline of 150 s is waited as 60, 60 and 30 s.
      pollfd end{pidfd, POLLIN, 0};
      ::poll(&end, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
    } else {
      // Without process descriptors (an old kernel): look again a little later.
      ::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left.count(), 20)));
    }
  }
  ::kill(pid, SIGKILL);
  // The status is not used, so a child that ended by itself just before the kill also counts as
  // timed out.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (pidfd >= 0) ::close(pidfd);
  result.kind = ExitStatus::Kind::kTimedOut;
  return result;
}

int ProcessId() { return static_cast<int>(::getpid()); }

std::filesystem::path OwnProgramPath() {
  std::error_code ec;
  // The kernel's own link, not argv[0], which whoever starts the program can choose.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

void BlankArgument(char* argument, std::size_t from) {
  if (argument == nullptr) return;
  const std::size_t length = std::strlen(argument);
  // With "--key=abc" and `from` 6, the last 3 of 9 bytes are cleared and "--key=" stays.
  if (length > from) std::memset(argument + from, 0, length - from);
}

std::optional<std::string> ReadPipedLine(std::chrono::milliseconds wait) {
  constexpr std::size_t kMax = 4096;
  if (::isatty(STDIN_FILENO)) return std::nullopt;
  // One deadline for the whole line, so a writer that sends single bytes slowly cannot stretch the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::string line;
  char c = 0;
  // Byte by byte: nothing past the line is taken from a stream others may read on.
  while (line.size() < kMax) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // A signal (the user's Ctrl+C) or a writer that never writes ends the wait.
    if (left.count() <= 0 || ::poll(&in, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // The end of the input closes the line as a newline does: "abc" without one gives "abc", and
    // an empty input gives an empty string, not nullopt.
    if (n <= 0 || c == '\n') break;
    line.push_back(c);
  }
  // For lines that end in "\r\n".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void ReleaseConsole() {
  // Opened before anything is replaced, so a failure leaves both streams as they were.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  // If a standard descriptor was closed, open may have returned its number, which must then stay
  // taken.
  if (null > STDERR_FILENO) ::close(null);
}

}  // namespace vexo
