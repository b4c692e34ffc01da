#pragma once
// What both links' reply windows share: the frames in flight with their sends and the time to the
// next resend, the room for a new number, the resend and give-up step of one tick, the
// acknowledgement step and the loop of the timer thread on an injected clock. Each link keeps its
// own figures, its own lock, which frames it numbers and what a send and a give-up do.
//
// Not locked: its owner's lock guards it. The room event may be waited on without that lock.
#include <atomic>
#include <cstddef>
#include <list>
#include <utility>
#include <vector>

#include "platform/sync/Event.h"
#include "platform/time/LinkClock.h"

namespace vexo {

struct ReplyWindowFigures {
  std::size_t capacity;  // frames in flight at most
  int top;               // numbers run 1 to top, then 1 again
  int maxAhead;          // a new number at most this far ahead of the oldest in flight
  int tickMs;            // what one tick counts
  int resendMs;          // between two sends of one frame
  int maxSends;          // sends before the frame is given up
};

template <typename Frame>
class ReplyWindow {
 public:
  struct Record {
    Frame frame;
    int seq = 0;
    int sends = 0;
    int left = 0;  // milliseconds until the next resend
  };

  explicit ReplyWindow(const ReplyWindowFigures& figures) : m_figures(figures) {}

  const ReplyWindowFigures& Figures() const { return m_figures; }
  // Sends of each frame and the time between them, for the frames kept from now on.
  void SetResend(int maxSends, int resendMs) {
    m_figures.maxSends = maxSends;
    m_figures.resendMs = resendMs;
  }

  // The number after `last` in a cycle of 1 to top (0, none yet, is followed by 1).
  static constexpr int Next(int last, int top) { return last % top + 1; }
  // How far `to` lies ahead of `from` in that cycle (0 to top - 1).
  static constexpr int Ahead(int from, int to, int top) { return ((to - from) % top + top) % top; }

  // Room for a frame that would be numbered `next`: a free place, and the number not too far ahead
  // of the oldest in flight, so that the peer's repetition filter can still tell it from a resend.
  bool HasRoom(int next) const {
    if (m_records.size() >= m_figures.capacity) return false;
    return m_records.empty() || Ahead(m_records.front().seq, next, m_figures.top) <= m_figures.maxAhead;
  }
  void UpdateRoom(int next) {
    if (HasRoom(next)) {
      m_room.Set();
    } else {
      m_room.Reset();
    }
  }
  Event& Room() { return m_room; }
  const Event& Room() const { return m_room; }

  // Keeps a numbered frame that has just gone out once.
  void Keep(Frame frame, int seq) { m_records.push_back({std::move(frame), seq, 1, m_figures.resendMs}); }

  // One tick: counts down each frame, resends those due through send(Frame&) and gives up those
  // sent often enough, after giveUp(Record&). The owner updates the room afterwards.
  template <typename Send, typename GiveUp>
  void Tick(Send&& send, GiveUp&& giveUp) {
    for (auto it = m_records.begin(); it != m_records.end();) {
      if (it->sends < m_figures.maxSends) {
        it->left -= m_figures.tickMs;
        if (it->left <= 0) {
          send(it->frame);
          ++it->sends;
          it->left = m_figures.resendMs;
        }
        ++it;
      } else {
        giveUp(*it);
        it = m_records.erase(it);
      }
    }
  }

  // Frees the frames whose number the peer acknowledged; those sent before one of them and still
  // waiting are resent at the next tick, as the peer has plainly missed them. Returns how many.
  template <typename Acked>
  std::size_t Acknowledge(Acked&& acked) {
    std::size_t freed = 0;
    for (auto it = m_records.begin(); it != m_records.end();) {
      if (!acked(it->seq)) {
        ++it;
        continue;
      }
      for (auto before = m_records.begin(); before != it; ++before) before->left = 0;
      it = m_records.erase(it);
      ++freed;
    }
    return freed;
  }

  // Frees every frame; there is room again.
  void Clear() {
    m_records.clear();
    m_room.Set();
  }

  std::size_t Size() const { return m_records.size(); }
  // The numbers in flight, oldest first.
  std::vector<int> Numbers() const {
    std::vector<int> out;
    for (const auto& r : m_records) out.push_back(r.seq);
    return out;
  }

  // The timer thread's loop: a tick from the clock, then step(), until the link stops running, the
  // stop event is set or step() returns true (the peer is lost). True in that last case.
  template <typename Step>
  static bool RunTicks(LinkClock& ticks, Event& stop, const std::atomic<bool>& running, Step&& step) {
    while (running) {
      if (!ticks.WaitTick(stop) || !running) return false;
      if (step()) return true;
    }
    return false;
  }

 private:
  ReplyWindowFigures m_figures;
  std::list<Record> m_records;
  Event m_room{Event::Mode::Manual, true};
};

}  // namespace vexo
