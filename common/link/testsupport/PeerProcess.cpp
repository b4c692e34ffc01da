/*
 * Turns the child's output bytes into whole lines that a test can wait for. ReadLoop, on its own
 * thread, appends to m_lines under m_mutex and signals m_cv, on which NextLine and WaitLines
 * sleep. Lines are not removed: NextLine only moves the index m_taken, so WaitLines and Lines
 * still see what it took.
 */
#include "common/link/testsupport/PeerProcess.h"

namespace vexo::test {

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& args)
    : m_child(program, args) {
  if (!m_child.Started()) return;
  // Cleared before the thread exists, so it needs no lock and cannot overwrite the true that
  // ReadLoop sets at its end.
  m_eof = false;
  m_reader = std::thread([this] { ReadLoop(); });
}

PeerProcess::~PeerProcess() {
  m_child.CloseInput();
  m_child.End(std::chrono::seconds(5));
  // The reader uses the members, so it must have finished before they are destroyed.
  if (m_reader.joinable()) m_reader.join();
}

void PeerProcess::ReadLoop() {
  // Outlives a single read because a line may arrive in pieces: "PO" and then "RT 5\n" give "PORT
  // 5".
  std::string partial;
  char buf[4096];
  for (;;) {
    const std::size_t n = m_child.Read(buf, sizeof buf);
    if (n == 0) break;
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < n; ++i) {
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

bool PeerProcess::WriteLine(const std::string& line) { return m_child.Write(line + "\n"); }

void PeerProcess::CloseStdin() { m_child.CloseInput(); }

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
