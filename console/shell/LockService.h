#pragma once
// The console's named locks and thread waits. A named lock is an auto-reset event created
// signalled: taking it waits on the event, releasing it sets the event again. The wait runs in
// slices and writes "%s - lock during %d sec" to the main log after each slice that ran out; after
// the second such slice it gives up with "%s - lock not taken" and the caller skips its step, so a
// lost release costs one step, not the console. A thread wait polls the thread's running flag and
// never gives up: a thread must not outlive what it uses.
//
// Any thread may call Lock and WaitThreadStop. Time (the slice wait, the clock and the poll sleep)
// is injected so that tests run slices and seconds without waiting for them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/link/log/BaseLog.h"
#include "platform/sync/Event.h"

namespace vexo {

enum class LockResult { Taken, Timeout };

struct LockTiming {
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Waits up to the slice for the event; true when it was taken.
  using SliceWait = std::function<bool(Event&, std::chrono::milliseconds)>;
  using Sleep = std::function<void(std::chrono::milliseconds)>;

  std::chrono::milliseconds slice{30'000};
  int slicesBeforeGivingUp = 2;
  std::chrono::milliseconds poll{1};
  std::chrono::seconds stopLogEvery{31};
  SliceWait waitSlice = [](Event& e, std::chrono::milliseconds t) { return e.Wait(t); };
  Clock now = [] { return std::chrono::steady_clock::now(); };
  Sleep sleep;  // none: std::this_thread::sleep_for
};

class LockService;

// A taken lock, released when it goes. Tests false when the lock was not taken.
class LockHold {
 public:
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;
  ~LockHold() {
    if (m_taken) m_event.Set();
  }
  explicit operator bool() const { return m_taken; }

 private:
  friend class LockService;
  LockHold(Event& event, bool taken) : m_event(event), m_taken(taken) {}
  Event& m_event;
  const bool m_taken;
};

class LockService {
 public:
  // The log must outlive the service.
  explicit LockService(CBaseLog& log, LockTiming timing = {});

  // Takes the lock (see above); the name only labels the log lines.
  LockResult Lock(Event& lock, std::wstring_view name);
  // Lock with the release tied to the returned hold.
  [[nodiscard]] LockHold Hold(Event& lock, std::wstring_view name) {
    return LockHold(lock, Lock(lock, name) == LockResult::Taken);
  }
  // Returns when the flag is 0; writes the name and " - поток не завершается" to the main log
  // every 31 s meanwhile.
  void WaitThreadStop(const std::atomic<std::uint32_t>& running, std::wstring_view name);

  CBaseLog& Log() { return m_log; }

 private:
  CBaseLog& m_log;
  LockTiming m_timing;
};

}  // namespace vexo
