#include "common/link/testsupport/PeerProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>

extern char** environ;

namespace vexo::test {

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& args) {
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
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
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
  m_eof = false;
  m_reader = std::thread([this] { ReadLoop(); });
}

PeerProcess::~PeerProcess() {
  CloseStdin();
  if (m_pid > 0) {
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        break;
      }
      ::usleep(10000);
    }
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
    }
  }
  if (m_reader.joinable()) m_reader.join();
  if (m_out >= 0) ::close(m_out);
}

void PeerProcess::ReadLoop() {
  std::string partial;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(m_out, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard lock(m_mutex);
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') {
        m_lines.push_back(partial);
        partial.clear();
      } else {
        partial += buf[i];
      }
    }
    m_cv.notify_all();
  }
  std::lock_guard lock(m_mutex);
  m_eof = true;
  m_cv.notify_all();
}

bool PeerProcess::WriteLine(const std::string& line) {
  if (m_in < 0) return false;
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void PeerProcess::CloseStdin() {
  if (m_in >= 0) ::close(m_in);
  m_in = -1;
}

std::optional<std::string> PeerProcess::NextLine(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  if (!m_cv.wait_for(lock, timeout, [&] { return m_taken < m_lines.size() || m_eof; }) ||
      m_taken >= m_lines.size())
    return std::nullopt;
  return m_lines[m_taken++];
}

std::size_t PeerProcess::CountLocked(const std::function<bool(const std::string&)>& match) const {
  std::size_t found = 0;
  for (const auto& l : m_lines)
    if (match(l)) ++found;
  return found;
}

bool PeerProcess::WaitLines(const std::function<bool(const std::string&)>& match, std::size_t count,
                            std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  m_cv.wait_for(lock, timeout, [&] { return CountLocked(match) >= count || m_eof; });
  return CountLocked(match) >= count;
}

std::vector<std::string> PeerProcess::Lines() const {
  std::lock_guard lock(m_mutex);
  return m_lines;
}

}  // namespace vexo::test
