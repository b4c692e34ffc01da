/*
 * Appends each post to one vector under a mutex and reads it back under the same lock, as a copy
 * or a count, so a test can look while other threads still post.
 */
#pragma once
// A message sink for tests: keeps every posted message in order, from any thread.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/messages/MessageSink.h"

namespace vexo::test {

struct PostedMessage {
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  bool operator==(const PostedMessage&) const = default;
};

class RecordingSink final : public IMessageSink {
 public:
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back({message, wParam, lParam});
  }
  // A copy, not a reference: a later Post may move the vector's storage once the lock is gone.
  std::vector<PostedMessage> Posted() const {
    std::lock_guard lock(m_mutex);
    return m_posted;
  }
  std::size_t Count(std::uint32_t message) const {
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    // Each comparison adds 1 or 0.
    for (const auto& m : m_posted) n += m.message == message;
    return n;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_posted.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<PostedMessage> m_posted;
};

}  // namespace vexo::test
