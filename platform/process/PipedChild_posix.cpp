/*
 * Runs a child between two pipes and keeps its pid and this side's pipe ends in three ints, where
 * -1 means none. The constructor sets them only after the spawn has succeeded, so after a failed
 * start Read gives 0, Write gives false and End does nothing. The destructor closes the input
 * before End, so that a child waiting for the end of its input can finish within the grace.
 */
#include "platform/process/PipedChild.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace vexo {

PipedChild::PipedChild(const std::string& program, const std::vector<std::string>& args) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0) return;
  if (::pipe(out) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // The originals too: a grandchild that outlives the child (a daemon it starts) must not keep
  // the output open, or the reader never sees its end.
  if (in[0] != 0) posix_spawn_file_actions_addclose(&actions, in[0]);
  if (out[1] != 1) posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The file actions and the child's pipe ends go whatever rc says; an output write end still open
  // here would keep Read from ever seeing the end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return;
  }
  m_pid = pid;
  m_in = in[1];
  m_out = out[0];
}

PipedChild::~PipedChild() {
  CloseInput();
  End();
  if (m_out >= 0) ::close(m_out);
}

std::size_t PipedChild::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(m_out, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

bool PipedChild::Write(std::string_view bytes) {
  if (m_in < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A pipe may take fewer bytes than offered; the rest goes out from `done` on.
    const ssize_t n = ::write(m_in, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void PipedChild::CloseInput() {
  if (m_in >= 0) ::close(m_in);
  m_in = -1;
}

// Looks every 10 ms, so the default grace allows 500 looks; a zero grace kills at once. The -1
// after reaping makes a second End do nothing and keeps the signal from a reused pid.
void PipedChild::End(std::chrono::milliseconds grace) {
  if (m_pid <= 0) return;
  int status = 0;
  const auto step = std::chrono::milliseconds(10);
  for (auto waited = std::chrono::milliseconds(0); waited < grace; waited += step) {
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(step);
  }
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, &status, 0);
  m_pid = -1;
}

}  // namespace vexo
