#include "common/link/window/RepeatFilter.h"

namespace vexo {

RepeatFilter::RepeatFilter(int top, int behind, std::uint32_t memoryMs)
    : m_top(top),
      m_behind(behind),
      m_memoryMs(memoryMs),
      m_has(top + 1, false),
      m_time(top + 1, 0),
      m_check(top + 1, 0) {}

int RepeatFilter::Behind(int from, int seq) const { return ((from - seq) % m_top + m_top) % m_top; }

bool RepeatFilter::Known(int seq, std::uint32_t nowMs) const {
  if (seq < 1 || seq > m_top || m_newest == 0) return false;
  if (Behind(m_newest, seq) > m_behind) return false;
  return m_has[seq] && Fresh(seq, nowMs);
}

bool RepeatFilter::Seen(int seq, std::uint16_t check, std::uint32_t nowMs) const {
  return Known(seq, nowMs) && m_check[seq] == check;
}

void RepeatFilter::Note(int seq, std::uint16_t check, std::uint32_t nowMs) {
  if (seq < 1 || seq > m_top) return;
  // Nothing heard within the memory time: whatever was noted can no longer come as a resend.
  if (m_newest != 0 && !Fresh(m_newest, nowMs)) Reset();
  // Another frame under a number still remembered: the peer numbers from its start again.
  if (Known(seq, nowMs) && m_check[seq] != check) Reset();
  if (m_newest == 0) {
    m_newest = seq;
  } else if (Behind(m_newest, seq) > m_behind) {
    // Ahead: the numbers passed over were not received in this round.
    for (int n = m_newest % m_top + 1; n != seq; n = n % m_top + 1) m_has[n] = false;
    m_newest = seq;
  }
  m_has[seq] = true;
  m_time[seq] = nowMs;
  m_check[seq] = check;
}

bool RepeatFilter::Accept(int seq, std::uint16_t check, std::uint32_t nowMs) {
  if (seq == 0) return true;
  const bool seen = Seen(seq, check, nowMs);
  Note(seq, check, nowMs);
  return !seen;
}

void RepeatFilter::Reset() {
  m_newest = 0;
  m_has.assign(m_has.size(), false);
}

}  // namespace vexo
