#pragma once
// The event drain's own figures: how many queue items it handled and how long after their server
// stamp the journal events were handled, written as one line to the main log once a period
// (60 s unless set), only when something was handled. The lag is measured against the local wall
// clock, so it means something only where the server's clock and zone are the console's: the
// simulator on the same machine, or a server whose time the console follows. A negative lag (a
// server clock ahead) counts as 0. GUI thread only.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/time/OleDate.h"

namespace vexo {

class EventStats {
 public:
  static constexpr std::chrono::milliseconds kDefaultPeriod{60'000};
  // Lags are kept to the millisecond up to this; longer ones count here and in the maximum.
  static constexpr std::int64_t kMaxBucketMs = 60'000;

  void SetPeriod(std::chrono::milliseconds period) { m_period = period; }
  // One control message handled.
  void Handled() { ++m_count; }
  // One journal event handled at now; its lag counts when both times are valid.
  void Handled(const OleDate& stamp, const OleDate& now);
  // The line for the period that ended, once at least one period has passed since the last line
  // (or the first item); the figures begin again. Nothing when nothing was handled.
  // dropped: the input queue's drops so far.
  std::optional<std::wstring> Line(std::chrono::milliseconds steadyNow, std::uint64_t dropped);

 private:
  std::int64_t Percentile(double part) const;

  std::chrono::milliseconds m_period = kDefaultPeriod;
  std::optional<std::chrono::milliseconds> m_begin;  // the period's start
  std::uint64_t m_count = 0, m_lagged = 0;
  std::int64_t m_maxLagMs = 0;
  std::array<std::uint32_t, kMaxBucketMs + 1> m_lagMs{};  // the last one holds the longer lags
};

}  // namespace vexo
