#pragma once
// What a synchronous request on the dispatcher link waits with. The signal carries a request's
// two events (the reply event, manual-reset, and the part event, auto-reset); the pump is how the
// requesting thread waits for them: a GUI thread keeps dispatching its own messages meanwhile, a
// plain thread just blocks. The console implements the pump with its event loop; tests drive a
// pump whose clock they advance by hand.
//
// Threads: any thread sets a signal; the requesting thread alone waits on it. A signal calls the
// waker a pump installed while it is being set, under its own mutex: a waker must not set the
// signal again and must not take a lock that is held while SetWaker is called.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace vexo {

class ReplySignal {
 public:
  static constexpr unsigned kReply = 1, kPart = 2;

  void SetReply();
  void ResetReply();
  void SetPart();
  bool ReplySet() const { return m_reply; }
  // One of the events in `which` is set (nothing is taken).
  bool Ready(unsigned which) const { return ((which & kReply) && m_reply) || ((which & kPart) && m_part); }
  // Which event of `which` is set, the reply event first; an auto-reset part event is taken. 0: none.
  unsigned Take(unsigned which);
  void SetWaker(std::function<void()> waker);

 private:
  void Wake();  // under the mutex
  std::mutex m_mutex;
  std::atomic<bool> m_reply{false}, m_part{false};
  std::function<void()> m_waker;
};

class MessagePump {
 public:
  enum class Woken {
    Signal,   // an event of `which` is set
    Message,  // a message of the calling thread is waiting (only when messages were asked for)
    Timeout,
    Failed,  // the wait itself failed; LastSystemError tells why
  };
  virtual ~MessagePump() = default;
  // Waits up to `timeout` for an event of `which`, and, when `messages`, for a message of the
  // calling thread.
  virtual Woken Wait(ReplySignal& signal, unsigned which, std::chrono::milliseconds timeout,
                     bool messages) = 0;
  // Takes every waiting message of the calling thread and dispatches it; false when one of them
  // was the quit message (which is left undispatched).
  virtual bool Dispatch() = 0;
  // A clock of one-second resolution, as the waits measure the time spent.
  virtual std::int64_t Seconds() = 0;
};

// How one wait for an answer runs. Bounded: the period is all it has, shrinking by the whole
// seconds (of the pump's clock) spent on messages and on wakes that found nothing. Unbounded: a
// period that passes starts another one and messages cost nothing. Either wait is cancelled by
// whoever sets the signal (a link that gives up its requests sets both events, and the reply event
// is taken first) and by the quit message, which the pump leaves for the main loop.
struct AnswerWait {
  unsigned which = ReplySignal::kReply;  // the events that end the wait
  std::chrono::milliseconds period{5000};
  bool messages = true;  // dispatch the calling thread's messages meanwhile
  // How long to watch the signal before the pump's wait: worth it only when answers come sooner
  // than a sleep and its wake-up would end.
  std::chrono::microseconds spin{0};
  bool bounded = true;
};

enum class Answer {
  Reply,    // the reply event is set (it stays set)
  Part,     // the part event was set, and is taken
  Quit,     // the quit message came
  Timeout,  // the time allowed is used up
  Failed,   // the pump's wait failed; LastSystemError tells why
};

// The one wait of a requesting thread for its answer.
Answer WaitAnswer(MessagePump& pump, ReplySignal& signal, const AnswerWait& how);

// For threads without messages: blocks on the steady clock.
class BlockingPump : public MessagePump {
 public:
  Woken Wait(ReplySignal& signal, unsigned which, std::chrono::milliseconds timeout, bool messages) override;
  bool Dispatch() override { return true; }
  std::int64_t Seconds() override;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
};

// Windows belong to the GUI thread. A link shows progress through this; the GUI's implementation
// is called on the link's receiving thread and posts to its own thread.
class LinkDisplay {
 public:
  virtual ~LinkDisplay() = default;
  // A part of a text arriving in parts: part `part` of `last`.
  virtual void ShowWait(int part, int last) = 0;
  // The progress window of a TCP transfer: opened with its caption, the bytes received of the
  // total, closed again. Called on the transfer's work item.
  virtual void OpenLoad(const std::wstring& /*caption*/) {}
  virtual void ShowLoad(std::size_t /*received*/, std::size_t /*total*/) {}
  virtual void CloseLoad() {}
};

}  // namespace vexo
