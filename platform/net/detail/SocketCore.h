#pragma once
// The shared state behind every socket class: the descriptor, a wake-up pipe that Close writes to
// end waiting calls, and a count of calls inside so that Close never frees a descriptor another
// thread still uses (a reused number would send or read on someone else's file).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/net/SocketError.h"

namespace vexo::detail {

class SocketCore {
 public:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;

  SocketCore() = default;
  SocketCore(const SocketCore&) = delete;
  SocketCore& operator=(const SocketCore&) = delete;
  ~SocketCore() { Close(); }

  // A new non-blocking socket of the given type (SOCK_DGRAM, SOCK_STREAM); an old one is closed.
  NetError Open(int type);
  // Takes over a descriptor that is already non-blocking (an accepted connection).
  NetError Adopt(int fd);
  bool IsOpen() const;
  void Close();

  // Holds the descriptor open for the length of one call.
  class Call {
   public:
    explicit Call(SocketCore* core);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    // NotSocket when closed (Interrupted while a Close runs); success otherwise.
    const NetError& Status() const { return m_status; }
    int Fd() const { return m_fd; }
    // Waits until the descriptor is ready for events (poll flags), the deadline passes (TimedOut)
    // or Close is called (Interrupted).
    NetError Wait(short events, const Deadline& deadline) const;

   private:
    SocketCore* m_core;
    int m_fd = -1;
    int m_wake = -1;
    NetError m_status;
  };

  static Deadline DeadlineAfter(const std::optional<std::chrono::milliseconds>& timeout);

 private:
  void CloseLocked(std::unique_lock<std::mutex>& lock);

  mutable std::mutex m_mutex;
  std::condition_variable m_idle;
  int m_fd = -1;
  int m_wake[2] = {-1, -1};
  int m_busy = 0;
  bool m_closing = false;
};

}  // namespace vexo::detail
