#pragma once
// The timer thread of a reply window, shared by both links.
#include <thread>
#include <utility>

namespace vexo::detail {

// A link's thread that may stop its own link from inside (a reaction to a lost peer). Such a
// thread still runs the rest of its function in the link after the stop, so it is never let go:
// it is kept and joined by the next Start, Join or the destructor called from another thread.
// Only the link's owner calls it; the thread may call Join on itself, which then does nothing.
class OwnedThread {
 public:
  OwnedThread() = default;
  ~OwnedThread() {
    Join();
    // Destroyed from its own thread: the link was deleted from inside its callback, which the
    // link's rules forbid; nothing else can be done with it.
    if (m_thread.joinable()) m_thread.detach();
  }
  OwnedThread(const OwnedThread&) = delete;
  OwnedThread& operator=(const OwnedThread&) = delete;

  // Starts the function on a new thread; a thread that ended its link from inside is kept aside.
  template <typename F>
  void Start(F&& f) {
    Join();
    if (m_thread.joinable()) {
      if (m_ended.joinable()) m_ended.join();  // not the caller: the caller is m_thread
      m_ended = std::move(m_thread);
    }
    m_thread = std::thread(std::forward<F>(f));
  }
  // Joins every thread of the link that is not the caller.
  void Join() {
    const auto self = std::this_thread::get_id();
    if (m_thread.joinable() && m_thread.get_id() != self) m_thread.join();
    if (m_ended.joinable() && m_ended.get_id() != self) m_ended.join();
  }

 private:
  std::thread m_thread;
  std::thread m_ended;
};

}  // namespace vexo::detail
