#pragma once
// The line queue of a log: any thread pushes, the log's one writer takes. It keeps at most the
// newest 101 lines, dropping the oldest, so a writer that falls behind bounds the memory instead
// of blocking the callers. The not-empty event stays set while lines wait.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sync/Event.h"

class CStringQueue {
 public:
  // Before a line is added the oldest go while more than this many wait.
  static constexpr std::size_t kKeepLimit = 100;

  CStringQueue() = default;
  CStringQueue(const CStringQueue&) = delete;
  CStringQueue& operator=(const CStringQueue&) = delete;

  void Push(std::wstring line);
  // The oldest line, if any; the not-empty event is reset when none is left.
  std::optional<std::wstring> Take();
  // Blocks until a line waits or Wake was called.
  void WaitNotEmpty() { m_notEmpty.Wait(); }
  // Wakes a waiting writer without adding a line.
  void Wake() { m_notEmpty.Set(); }
  std::size_t Size() const;

 private:
  mutable std::mutex m_lock;
  std::deque<std::wstring> m_lines;
  vexo::Event m_notEmpty{vexo::Event::Mode::Manual, false};
};
