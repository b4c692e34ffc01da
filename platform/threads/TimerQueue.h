#pragma once
// Timers with a due time and a period (0: once) whose callbacks run on one timer thread, beside
// the thread pool. Deleting a timer never waits for a callback that is running: the callback may
// delete its own timer, and an owner that frees what a callback uses must stop it first by other
// means. ManualTimerQueue runs the same timers on a driven clock for tests. Any thread may create
// and delete timers.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vexo {

class ITimerQueue {
 public:
  using TimerId = std::uint64_t;  // 0 is no timer
  using Callback = std::function<void()>;
  virtual ~ITimerQueue() = default;
  virtual TimerId Create(std::chrono::milliseconds due, std::chrono::milliseconds period,
                         Callback callback) = 0;
  // False when the timer is not (or no longer) there.
  virtual bool Delete(TimerId id) = 0;
};

class TimerQueue final : public ITimerQueue {
 public:
  // The process's default queue; its thread ends when the process does.
  static TimerQueue& Default();
  TimerQueue();
  ~TimerQueue() override;
  // Ends the timer thread after a callback that is running; no timer fires afterwards. Its owner
  // calls it before it frees what the callbacks use. Not from a callback.
  void Shutdown();
  TimerId Create(std::chrono::milliseconds due, std::chrono::milliseconds period, Callback callback) override;
  bool Delete(TimerId id) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    Clock::time_point due;
    std::chrono::milliseconds period;
    std::shared_ptr<Callback> callback;
  };
  void Run();
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::map<TimerId, Timer> m_timers;
  TimerId m_next = 1;
  bool m_stop = false;
  std::thread m_thread;
};

// The timers on a clock that only Advance moves; callbacks run on the thread that advances.
class ManualTimerQueue final : public ITimerQueue {
 public:
  TimerId Create(std::chrono::milliseconds due, std::chrono::milliseconds period, Callback callback) override;
  bool Delete(TimerId id) override;
  // Moves the clock on, running every callback that falls due, in time order.
  void Advance(std::chrono::milliseconds time);
  std::chrono::milliseconds Now() const;
  std::size_t Count() const;
  // Due time (from now) and period of a timer; empty when it is not there.
  struct Info {
    std::chrono::milliseconds dueIn;
    std::chrono::milliseconds period;
  };
  std::optional<Info> Find(TimerId id) const;

 private:
  struct Timer {
    std::chrono::milliseconds due;
    std::chrono::milliseconds period;
    std::shared_ptr<Callback> callback;
  };
  mutable std::mutex m_mutex;
  std::map<TimerId, Timer> m_timers;
  std::chrono::milliseconds m_now{0};
  TimerId m_next = 1;
};

}  // namespace vexo
