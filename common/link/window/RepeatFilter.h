#pragma once
// Which sequence numbers a link received from one peer lately, so that a late resend is handled
// once. Numbers run 1 to `top` and wrap; each is remembered with the check value of its frame for
// the memory time, and a number received again with the same check value within it is a
// repetition however far the numbering has run since (a peer may resend a frame after numbering
// more than `behind` past it). Under the same number another check value is another frame: ahead
// of the newest (more than `behind` before it) the numbering's next round, among the `behind`
// before it a peer that numbers from its start again. The first half of the numbers ahead of the
// newest is the next round's even under the same check value: a peer's frames come in order there,
// while its late resends come from further back.
//
// The memory time is the longest span over which a peer resends one frame (its sends at the
// resend period, and a margin for the way): after it a number cannot come again as a resend, so
// a peer that restarted its numbering, cleanly or not, is heard from its first frame.
//
// The check value is taken over what a resend keeps. A peer killed and started again at once
// numbers from 1 within the memory time: a number of the current round known with another check
// value is such a peer's new frame, and what was noted before belongs to its earlier run and is
// forgotten.
//
// Not locked: its owner's lock guards it.
#include <cstdint>
#include <vector>

namespace vexo {

// How long a peer may resend one frame: `sends` sends `periodMs` apart, and a margin.
constexpr std::uint32_t ResendSpanMs(int sends, int periodMs, int marginMs = 2000) {
  return static_cast<std::uint32_t>((sends - 1) * periodMs + marginMs);
}

class RepeatFilter {
 public:
  RepeatFilter(int top, int behind, std::uint32_t memoryMs);

  // The number was received with this check value within the memory time.
  bool Seen(int seq, std::uint16_t check, std::uint32_t nowMs) const;
  // Notes a received number; one ahead of the newest becomes the newest. A number of the current
  // round known with another check value forgets everything first. A repetition changes nothing.
  // Numbers outside 1 to top are not noted.
  void Note(int seq, std::uint16_t check, std::uint32_t nowMs);
  // Seen, then Note: true for a new frame. 0 (not numbered) is always new.
  bool Accept(int seq, std::uint16_t check, std::uint32_t nowMs);
  // Forgets everything: the peer starts again.
  void Reset();

  int Top() const { return m_top; }
  std::uint32_t MemoryMs() const { return m_memoryMs; }

 private:
  // Steps from `from` back to `seq` in the cycle of numbers.
  int Behind(int from, int seq) const;
  bool Fresh(int seq, std::uint32_t nowMs) const { return nowMs - m_time[seq] <= m_memoryMs; }
  // The number was received within the memory time, whatever its check value.
  bool Known(int seq, std::uint32_t nowMs) const;

  int m_top;
  int m_behind;
  std::uint32_t m_memoryMs;
  int m_newest = 0;  // 0: nothing received
  std::vector<bool> m_has;
  std::vector<bool> m_thisRound;  // received since the newest last passed over the number
  std::vector<std::uint32_t> m_time;
  std::vector<std::uint16_t> m_check;
};

}  // namespace vexo
