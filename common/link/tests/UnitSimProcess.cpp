/*
 * Runs the simulator as a child process with its stdin and stdout on pipes. The constructor spawns
 * it, starts the reader thread and waits for the PORT line; from then on ReadLoop splits the
 * output into m_lines and wakes the waiters in WaitLines. The mutex guards the lines and the
 * end-of-file flag, which both threads use. The free functions at the end pick fields out of such
 * lines and build matchers for WaitLines and Matching.
 */
#include "common/link/tests/UnitSimProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace vexo::test {

// On any failure the members keep their defaults, so Port() is 0, Command does nothing and
// WaitLines runs into its timeout.
UnitSimProcess::UnitSimProcess(const std::vector<std::string>& args) {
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
  // Without this the child would hold its own stdin open and never see the end of file that ends
  // it.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string program = VEXO_BINARY_DIR "/tests/peers/peer_UnitSim";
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
  // Started only after m_out is set, since ReadLoop reads from it at once.
  m_reader = std::thread([this] { ReadLoop(); });
  if (WaitLines(Line("PORT"), 1)) {
    std::lock_guard lock(m_mutex);
    for (const auto& l : m_lines)
      if (l.rfind("PORT ", 0) == 0) m_port = static_cast<std::uint16_t>(std::atoi(l.c_str() + 5));
  }
}

UnitSimProcess::~UnitSimProcess() {
  if (m_in >= 0) ::close(m_in);
  if (m_pid > 0) {
    // It ends on stdin EOF; a hung one is ended after a while.
    int status = 0;
    // Polls up to 500 times at 10 ms, about 5 s, before killing the child.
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
  // The reader ends when the child's end of the pipe closes, so the join comes after the child is
  // gone, and m_out is closed only when nobody reads it.
  if (m_reader.joinable()) m_reader.join();
  if (m_out >= 0) ::close(m_out);
}

void UnitSimProcess::ReadLoop() {
  // Carries a line split across two reads; a last piece without a newline is not stored.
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

void UnitSimProcess::Command(const std::string& line) {
  if (m_in < 0) return;
  const std::string text = line + "\n";
  std::size_t done = 0;
  // A pipe may take only part of the text, so the rest is written in further rounds; on an error
  // the command is dropped silently.
  while (done < text.size()) {
    const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool UnitSimProcess::WaitLines(const std::function<bool(const std::string&)>& match, std::size_t count,
                               std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  // The end of output also ends the wait, as no more lines can come; the recount below then
  // decides the result. The matcher runs under m_mutex and must not call back into this object.
  return m_cv.wait_for(lock, timeout, [&] {
    std::size_t found = 0;
    for (const auto& l : m_lines)
      if (match(l)) ++found;
    return found >= count || m_eof;
  }) && [&] {
    std::size_t found = 0;
    for (const auto& l : m_lines)
      if (match(l)) ++found;
    return found >= count;
  }();
}

std::vector<std::string> UnitSimProcess::Lines() const {
  std::lock_guard lock(m_mutex);
  return m_lines;
}

std::vector<std::string> UnitSimProcess::Matching(
    const std::function<bool(const std::string&)>& match) const {
  std::vector<std::string> out;
  // Works on a copy, so here the matcher runs without the lock.
  for (const auto& l : Lines())
    if (match(l)) out.push_back(l);
  return out;
}

std::string FieldText(const std::string& line, const std::string& key) {
  // The leading space keeps a key from matching the tail of a longer one: in "RX ab=1 b=22" the
  // key b gives "22". A field at the very start of the line is therefore not found.
  const std::string tag = " " + key + "=";
  const auto at = line.find(tag);
  if (at == std::string::npos) return {};
  const auto start = at + tag.size();
  const auto end = line.find(' ', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Text that is not a number gives 0, and a real value of -1 looks the same as an absent field.
long Field(const std::string& line, const std::string& key) {
  const std::string text = FieldText(line, key);
  if (text.empty()) return -1;
  return std::strtol(text.c_str(), nullptr, 10);
}

std::function<bool(const std::string&)> Line(const std::string& word,
                                             std::vector<std::pair<std::string, long>> fields) {
  return [word, fields](const std::string& line) {
    // The word must be the whole line or be followed by a space, so "PORT" does not match "PORTS
    // 1".
    if (line.rfind(word + " ", 0) != 0 && line != word) return false;
    for (const auto& [key, value] : fields)
      if (Field(line, key) != value) return false;
    return true;
  };
}

}  // namespace vexo::test
