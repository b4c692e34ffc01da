/*
 * Lets a requesting thread sleep until its reply or part event is set. Setters change a flag and
 * call the installed waker under the signal's mutex; WaitAnswer alternates between the pump's wait
 * and Take, which decides what actually arrived. BlockingPump connects the two by lending its
 * condition variable as the waker for one wait.
 */
#include "common/link/disp/ReplyPump.h"

#include <algorithm>

#include "platform/sync/Spin.h"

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
  // The exchange consumes the part event; with both events set, the reply is returned and the part
  // stays set for a later Take.
  if ((which & kPart) && m_part.exchange(false)) return kPart;
  return 0;
}

void ReplySignal::SetWaker(std::function<void()> waker) {
  std::lock_guard lock(m_mutex);
  m_waker = std::move(waker);
}

Answer WaitAnswer(MessagePump& pump, ReplySignal& signal, const AnswerWait& how) {
  using Woken = MessagePump::Woken;
  auto allowed = std::max(how.period, std::chrono::milliseconds::zero());
  if (SpinUntil([&] { return signal.Ready(how.which); }, how.spin))
    if (const unsigned got = signal.Take(how.which))
      return got == ReplySignal::kReply ? Answer::Reply : Answer::Part;
  for (;;) {
    const std::int64_t start = pump.Seconds();
    switch (pump.Wait(signal, how.which, allowed, how.messages)) {
      case Woken::Signal:
        if (const unsigned got = signal.Take(how.which))
          return got == ReplySignal::kReply ? Answer::Reply : Answer::Part;
        break;
      case Woken::Message:
        if (!pump.Dispatch()) return Answer::Quit;
        break;
      case Woken::Timeout:
        if (how.bounded) return Answer::Timeout;
        break;
      case Woken::Failed:
        return Answer::Failed;
    }
    if (!how.bounded) continue;  // every period is a whole one
    // With 5000 ms allowed, a round whose clock goes from 10 to 12 leaves 3000; a round within one
    // clock second costs nothing.
    allowed -= std::chrono::seconds(std::min<std::int64_t>(pump.Seconds() - start, 1'000'000));
    if (allowed <= std::chrono::milliseconds::zero()) return Answer::Timeout;
  }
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
  // Done after our mutex is released, since a setter may hold the signal's mutex while its waker
  // waits for ours. Once this returns, no setter can still be calling into this pump.
  signal.SetWaker(nullptr);
  return ready ? Woken::Signal : Woken::Timeout;
}

std::int64_t BlockingPump::Seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace vexo
