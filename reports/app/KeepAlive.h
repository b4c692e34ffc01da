#pragma once
// The main frame's watch over the dispatcher link (its timer 0, every 5 seconds): an empty message
// after 18 seconds of silence on a healthy link, one on every tick once a frame went unanswered,
// and at the third given-up frame the timer stops, the main thread hears 32774 (wParam 1) and
// the log says so. GUI thread; the link's figures are read without a lock.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/time/OleDate.h"

namespace vexo::tavrin {

inline constexpr int kLinkTimer = 0;
inline constexpr int kLinkTimerMs = 5000;

struct KeepAliveEnv {
  std::function<int()> givenUp;                      // frames given up since the last one received
  std::function<OleDate()> lastSend;                 // when the sender last sent a frame
  std::function<void()> sendEmpty;                   // an empty message (length 2) onto the sender
  std::function<void()> stopTimer;                   // kills timer 0
  std::function<void(std::uintptr_t)> postLinkLost;  // 32774 to the main thread
  std::function<void(const std::wstring&)> log;
  std::function<OleDate()> now = [] { return OleDate::Now(); };
};

enum class KeepAliveStep { kIgnored, kQuiet, kSent, kDead };

// Whole seconds between two dates: the day fraction, half a second away from zero, truncated.
long ElapsedSeconds(const OleDate& from, const OleDate& to);

class LinkKeepAlive {
 public:
  explicit LinkKeepAlive(KeepAliveEnv env) : m_env(std::move(env)) {}
  KeepAliveStep OnLinkTimer(int id);

 private:
  KeepAliveEnv m_env;
};

}  // namespace vexo::tavrin
