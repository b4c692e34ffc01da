#include "common/link/window/RepeatFilter.h"

namespace vexo {

RepeatFilter::RepeatFilter(int top, int behind, std::uint32_t memoryMs)
    : m_top(top),
      m_behind(behind),
      m_memoryMs(memoryMs),
      m_has(top + 1, false),
      m_thisRound(top + 1, false),
      m_time(top + 1, 0),
      m_check(top + 1, 0) {}

int RepeatFilter::Behind(int from, int seq) const { return ((from - seq) % m_top + m_top) % m_top; }

bool RepeatFilter::Known(int seq, std::uint32_t nowMs) const {
  if (seq < 1 || seq > m_top || m_newest == 0) return false;
  return m_has[seq] && Fresh(seq, nowMs);
}

bool RepeatFilter::Seen(int seq, std::uint16_t check, std::uint32_t nowMs) const {
  if (!Known(seq, nowMs) || m_check[seq] != check) return false;
  // Just ahead of the newest comes the numbering's next round: a frame alike to the one a round
  // before (answers repeat themselves) is new. A late resend comes from behind, however far.
  const int behind = Behind(m_newest, seq);
  return behind <= m_behind || m_top - behind > (m_top - m_behind) / 2;
}

void RepeatFilter::Note(int seq, std::uint16_t check, std::uint32_t nowMs) {
  if (seq < 1 || seq > m_top) return;
  // Nothing heard within the memory time: whatever was noted can no longer come as a resend.
  if (m_newest != 0 && !Fresh(m_newest, nowMs)) Reset();
  // A resend, however far the numbering has run since: the first receipt's time counts.
  if (Seen(seq, check, nowMs)) return;
  const bool ahead = m_newest == 0 || Behind(m_newest, seq) > m_behind;
  // Another frame under a number of this round: the peer numbers from its start again. Ahead
  // of the newest it is the numbering's next round, which takes the number over.
  if (Known(seq, nowMs) && m_thisRound[seq] && !ahead) Reset();
  if (ahead && m_newest != 0) {
    // The numbers passed over stay for late resends, as numbers of the round before.
    for (int n = m_newest % m_top + 1; n != seq; n = n % m_top + 1) m_thisRound[n] = false;
  }
  if (ahead || m_newest == 0) m_newest = seq;
  m_has[seq] = true;
  m_thisRound[seq] = true;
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
  m_thisRound.assign(m_thisRound.size(), false);
}

}  // namespace vexo
