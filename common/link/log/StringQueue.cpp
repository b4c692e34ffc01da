#include "common/link/log/StringQueue.h"

void CStringQueue::Push(std::wstring line) {
  std::lock_guard lock(m_lock);
  while (m_lines.size() > kKeepLimit) m_lines.pop_front();
  m_lines.push_back(std::move(line));
  m_notEmpty.Set();
}

std::optional<std::wstring> CStringQueue::Take() {
  std::lock_guard lock(m_lock);
  std::optional<std::wstring> line;
  if (!m_lines.empty()) {
    line = std::move(m_lines.front());
    m_lines.pop_front();
  }
  if (m_lines.empty()) m_notEmpty.Reset();
  return line;
}

std::size_t CStringQueue::Size() const {
  std::lock_guard lock(m_lock);
  return m_lines.size();
}
