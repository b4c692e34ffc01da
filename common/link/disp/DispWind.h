#pragma once
// The reply window of a dispatcher link sender: numbers the frames that need an acknowledgement,
// keeps them until the peer acknowledges them, resends them every 2000 ms on a 100 ms tick, gives
// them up after five sends and declares the peer lost when more than ten were given up since the
// last valid frame received. At most seven numbered frames are in flight, and a frame is never
// numbered 128 or more ahead of the oldest one in flight, so that the peer's repetition filter
// can tell a late repetition from a new frame after the numbers wrap.
//
// Threads: Put runs on the sender's thread (and blocks while there is no room), the timer thread
// resends, the receiving thread runs Mngreply; Start, Stop and Clear come from the owner's
// lifecycle. The window's lock is taken before the owner's queue lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "common/link/disp/PackDisp.h"
#include "common/link/disp/detail/LinkSync.h"
#include "common/link/window/OwnedThread.h"
#include "common/link/window/ReplyWindow.h"
#include "platform/sync/Event.h"
#include "platform/time/LinkClock.h"

class CSendDisp;

class CDispWind {
 public:
  static constexpr int kTickMs = 100;
  static constexpr int kResendMs = 2000;
  static constexpr int kMaxSends = 5;
  static constexpr std::size_t kMaxInFlight = 7;
  static constexpr int kMaxLost = 10;
  // Sequence numbers run 1 to 255; a frame is numbered at most this far ahead of the oldest.
  static constexpr int kMaxAhead = 127;
  static constexpr int kTopSeq = 255;

  // Ticks on the owner's clock.
  explicit CDispWind(CSendDisp& owner);
  ~CDispWind();
  CDispWind(const CDispWind&) = delete;
  CDispWind& operator=(const CDispWind&) = delete;

  // Sends the frame; a numbered one is kept when its send succeeded. Waits for room first.
  bool Put(CPackDisp frame);
  void Start();
  // Ends the timer thread, frees every entry and tells the peer with a type-27 message.
  void Stop();
  void Clear();
  // Waits for a timer thread that stopped the link from inside to finish its reaction; does
  // nothing on that thread itself.
  void Join() { m_timer.Join(); }
  // The acknowledgement step for a received trailer.
  void Mngreply(std::span<const std::uint8_t> trailer);

  // Numbers 1 to 255, then 1 again.
  static std::uint8_t NextSeq(std::uint32_t last) {
    return static_cast<std::uint8_t>(Core::Next(static_cast<int>(last % kTopSeq), kTopSeq));
  }
  // How far b lies ahead of a in that cycle (0 to 254).
  static int Ahead(std::uint8_t a, std::uint8_t b) { return Core::Ahead(a, b, kTopSeq); }

  std::size_t Count();
  bool HasRoom() const { return m_core.Room().IsSet(); }
  bool Running() const { return m_running; }

 private:
  void TimerProc();
  bool Tick();  // true when the peer is lost
  vexo::LinkClock& Ticks();
  void UpdateRoom();  // under the lock

  using Core = vexo::ReplyWindow<CPackDisp>;
  Core m_core{{kMaxInFlight, kTopSeq, kMaxAhead, kTickMs, kResendMs, kMaxSends}};
  vexo::Event m_lock{vexo::Event::Mode::Auto, true};
  vexo::Event m_stop{vexo::Event::Mode::Manual, false};
  std::atomic<bool> m_running{false};
  std::atomic<std::uint32_t> m_timerId{0};
  CSendDisp& m_owner;
  vexo::detail::OwnedThread m_timer;
};
