#include "common/link/disp/ReplyPump.h"

namespace vexo {

void ReplySignal::Wake() {
  if (m_waker) m_waker();
}

void ReplySignal::SetReply() {
  std::lock_guard lock(m_mutex);
  m_reply = true;
  Wake();
}

void ReplySignal::ResetReply() {
  std::lock_guard lock(m_mutex);
  m_reply = false;
}

void ReplySignal::SetPart() {
  std::lock_guard lock(m_mutex);
  m_part = true;
  Wake();
}

unsigned ReplySignal::Take(unsigned which) {
  std::lock_guard lock(m_mutex);
  if ((which & kReply) && m_reply) return kReply;
  if ((which & kPart) && m_part.exchange(false)) return kPart;
  return 0;
}

void ReplySignal::SetWaker(std::function<void()> waker) {
  std::lock_guard lock(m_mutex);
  m_waker = std::move(waker);
}

MessagePump::Woken BlockingPump::Wait(ReplySignal& signal, unsigned which, std::chrono::milliseconds timeout,
                                      bool /*messages*/) {
  // The waker takes this mutex under the signal's: install it before taking ours.
  signal.SetWaker([this] {
    std::lock_guard lock(m_mutex);
    m_cv.notify_all();
  });
  bool ready = false;
  {
    std::unique_lock lock(m_mutex);
    ready = m_cv.wait_for(lock, timeout, [&] { return signal.Ready(which); });
  }
  signal.SetWaker(nullptr);
  return ready ? Woken::Signal : Woken::Timeout;
}

std::int64_t BlockingPump::Seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace vexo
