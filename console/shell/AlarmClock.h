#pragma once
// The operator's alarm clock: rings for 30 seconds every day at the root's `Timer` time of day in
// work mode, or every `AlarmAdmin` minutes in the other modes. Armed means the next firing rings;
// every firing arms the clock, so switching it off skips one ring. The firings and the 30-second
// stop run on the timer queue's thread; start, the command and the button state belong to the GUI
// thread, which learns the armed flag through a posted message (kMsgAlarmButton).
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "console/shell/ShellPorts.h"
#include "platform/threads/TimerQueue.h"
#include "platform/time/OleDate.h"

namespace vexo {

class IAudioBackend;
class IMessageSink;

// The posted button state: wParam the command (32812), lParam 1 pressed or 0 released.
inline constexpr std::uint32_t kMsgAlarmButton = 0x403;
inline constexpr int kCmdAlarmClock = 32812;

// The ring, looped until stopped; both calls from any thread.
class IAlarmSound {
 public:
  virtual ~IAlarmSound() = default;
  virtual void PlayLoop() = 0;
  virtual void Stop() = 0;
};

// The program folder's clock.wav when the start-up found it, else the built-in sound 131. A file
// that does not read falls back to the built-in sound; a failing play is not reported.
class AlarmSound final : public IAlarmSound {
 public:
  static constexpr int kBuiltinSound = 131;
  AlarmSound(IAudioBackend& backend, std::optional<std::filesystem::path> file)
      : m_backend(backend), m_file(std::move(file)) {}
  // Before the clock starts: the file the start-up found.
  void SetFile(std::optional<std::filesystem::path> file) { m_file = std::move(file); }
  void PlayLoop() override;
  void Stop() override;

 private:
  IAudioBackend& m_backend;
  std::optional<std::filesystem::path> m_file;
};

// The first firing and the period, from the settings at start; empty, with the reason, when the
// clock cannot start (an invalid Timer in work mode, a non-positive AlarmAdmin elsewhere).
struct AlarmSchedule {
  std::chrono::milliseconds due{0};
  std::chrono::milliseconds period{0};
};
struct AlarmPlan {
  std::optional<AlarmSchedule> schedule;
  std::wstring refusal;
};
AlarmPlan PlanAlarm(int mode, const OleDate& timer, int alarmAdmin, const OleDate& now);

class AlarmClock final : public IAlarmClock {
 public:
  static constexpr std::chrono::milliseconds kRingTime{30000};
  struct Parts {
    ITimerQueue* queue = nullptr;
    IAlarmSound* sound = nullptr;
    IMessageSink* gui = nullptr;
    std::function<int()> mode;
    std::function<OleDate()> timer;  // the root's Timer
    std::function<int()> alarmAdmin;
    std::function<OleDate()> now;  // local time
    std::function<void(const std::wstring&)> log;
  };
  explicit AlarmClock(Parts parts);
  // Silences a ring and deletes the timers.
  ~AlarmClock() override;

  // IAlarmClock, as the application restarts the clock: Start arms it and (re)creates the period
  // timer; Stop ends a ring and deletes the period timer.
  bool IsRunning() const override;
  void Start() override;
  void Stop() override;

  bool Armed() const { return m_armed.load(); }
  void SetArmed(bool armed) { m_armed.store(armed); }

  // The timers' callbacks (timer thread).
  void Fire();
  void StopTimerFired();

  // Command 32812. In work mode the question (33227 to arm, 33226 to disarm, each followed by the
  // Timer time "%H:%M:%S" and " ?"), arming only when OnTimer is on; elsewhere an armed clock is
  // disarmed without a question. A disarm silences a ring and leaves the clock disarmed. Returns
  // the armed flag, which the button shows.
  using Ask = std::function<bool(const std::wstring&)>;
  bool Command(bool onTimer, const std::wstring& armText, const std::wstring& disarmText, const Ask& ask);

 private:
  // Ends a sounding ring; the one caller that takes the stop timer deletes it. The 30-second stop
  // keeps the clock armed, the operator's disarm does not.
  void EndRing(bool keepArmed);
  void PostButton();
  Parts m_parts;
  std::mutex m_startMutex;  // the period timer's creation and deletion
  std::mutex m_ringMutex;   // a ring's start and end
  std::atomic<bool> m_running{false};
  ITimerQueue::TimerId m_period = 0;
  std::atomic<ITimerQueue::TimerId> m_stopTimer{0};
  std::atomic<bool> m_armed{false};
};

}  // namespace vexo
