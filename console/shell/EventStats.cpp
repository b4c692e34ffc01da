/*
 * Collects handling lags in a histogram of one-millisecond buckets and turns it into a log line
 * when a period ends. Control items raise only the item count, so the rate covers items that the
 * percentiles leave out. Line belongs on idle ticks too, because there it moves the period's start
 * forward.
 */
#include "console/shell/EventStats.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Format.h"

namespace vexo {

void EventStats::Handled(const OleDate& stamp, const OleDate& now) {
  ++m_count;
  if (!stamp.IsValid() || !now.IsValid()) return;
  const double ms = (now.Value() - stamp.Value()) * 86'400'000.0;
  // The clamp comes before the cast, so a huge difference cannot overflow the integer. A lag over
  // 60 s lands in the last bucket.
  const auto lag = static_cast<std::int64_t>(std::clamp(std::round(ms), 0.0, 1e12));
  ++m_lagMs[static_cast<std::size_t>(std::min(lag, kMaxBucketMs))];
  m_maxLagMs = std::max(m_maxLagMs, lag);
  ++m_lagged;
}

std::int64_t EventStats::Percentile(double part) const {
  // The smallest lag that at least this part of the lags do not exceed.
  const auto want = static_cast<std::uint64_t>(std::ceil(part * static_cast<double>(m_lagged)));
  std::uint64_t seen = 0;
  for (std::size_t ms = 0; ms < m_lagMs.size(); ++ms) {
    seen += m_lagMs[ms];
    // With lags of 5, 7 and 90000 ms, part 0.5 wants 2 and returns 7; part 0.99 wants 3, reaches
    // the last bucket and returns the maximum, 90000.
    if (seen >= std::max<std::uint64_t>(want, 1)) return ms == kMaxBucketMs ? m_maxLagMs : std::int64_t(ms);
  }
  return m_maxLagMs;
}

std::optional<std::wstring> EventStats::Line(std::chrono::milliseconds steadyNow, std::uint64_t dropped) {
  if (m_count == 0) {
    m_begin = steadyNow;
    return std::nullopt;
  }
  if (!m_begin) m_begin = steadyNow;
  const auto span = steadyNow - *m_begin;
  if (span < m_period || span.count() <= 0) return std::nullopt;
  const auto perSecond = static_cast<long long>(static_cast<double>(m_count) * 1000.0 / double(span.count()));
  std::wstring line = Format(L"Events handled: %llu in %lld ms (%lld a second)", (unsigned long long)m_count,
                             (long long)span.count(), perSecond);
  if (m_lagged > 0)
    line += Format(L"; lag after the server's stamp: p50 %lld ms, p99 %lld ms, max %lld ms",
                   (long long)Percentile(0.5), (long long)Percentile(0.99), (long long)m_maxLagMs);
  line += Format(L"; dropped at the queue's bound so far %llu", (unsigned long long)dropped);
  m_begin = steadyNow;
  m_count = m_lagged = 0;
  m_maxLagMs = 0;
  m_lagMs.fill(0);
  return line;
}

}  // namespace vexo
