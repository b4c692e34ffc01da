/*
 * Turns a lift's cumulative counter samples into the bar values, scale and axis marks of a chart.
 * StatCache opens, reads and closes a selection through ISamples, RowBuilder makes rows of
 * increments from the samples, and the cache keeps them for later periods. SlotValues then shares
 * the rows out over time slots of equal width, and ScaleOf fits a grid to the largest value. Rows
 * must stay in time order, because the slot walk only moves forward.
 */
#include "console/config/GrafStatData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/link/errors/ErrorXML.h"
#include "console/config/ParamGraf.h"
#include "console/model/Root.h"
#include "platform/text/Format.h"

namespace vexo::grafstat {
namespace {

constexpr std::uint32_t kStrTipHours = 6151, kStrTipMinutes = 6152, kStrMinute = 6153, kStrHour = 6154;
constexpr std::uint32_t kStrSunday = 6137;
// Wider than this (0.1 mm) a day's slots get the weekday, an hour's slots the hour.
constexpr double kWideMark = 75.0;
constexpr double kMinuteMark = 32.0;

// Indexed by the chart's kind, whose order differs from the counters': kinds 0, 1, 2 and 3 show
// counters 1, 0, 3 and 2.
const std::array<Kind, 4> kKinds = {{
    {1, 6144, 6145, {0, 255, 255}},
    {0, 6146, 6147, {0, 128, 255}},
    {3, 6148, 6145, {128, 128, 255}},
    {2, 6149, 6147, {128, 128, 192}},
}};

// Dates are floating-point fractions of a day, so times less than half a second apart count as
// equal.
bool Before(double a, double b) { return a < b - kHalfSecond; }
bool After(double a, double b) { return a > b + kHalfSecond; }

// Widened to 64 bits so that a counter that fell gives a negative difference and not a huge
// unsigned one: 5 after 100 is -95 and becomes 0.
std::int32_t Increment(std::uint32_t later, std::uint32_t earlier) {
  const std::int64_t d = static_cast<std::int64_t>(later) - static_cast<std::int64_t>(earlier);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void RowBuilder::Add(const Sample& sample) {
  if (!m_previous) {
    m_previous = sample;
    return;
  }
  const std::int64_t seconds = std::llround((sample.time.Value() - m_previous->time.Value()) * 86400.0);
  // A dropped sample does not replace m_previous, so no counts are lost: samples at 0 s, 0.3 s and
  // 60 s give one row of 60 s.
  if (seconds < 1) return;
  Row row{sample.time, seconds, {}, SecondOf(sample.time)};
  for (std::size_t k = 0; k < row.increments.size(); ++k)
    row.increments[k] = Increment(sample.counters[k], m_previous->counters[k]);
  m_rows.push_back(row);
  m_previous = sample;
}

bool RootSamples::Param(std::int32_t lift, OleDate& last, double& interval) {
  return m_root.ParamStatist(lift, last, interval);
}

bool RootSamples::Open(std::int32_t lift, const OleDate& from, const OleDate& to, std::uint32_t& count) {
  return m_root.StateOpenStatist(count, lift, from, to);
}

void RootSamples::Read(std::int32_t lift, std::uint32_t count, const std::function<void(const Sample&)>& take,
                       const Progress& progress) {
  if (!m_root.m_remote) {
    for (std::uint32_t i = 1; i <= count; ++i) {
      std::int32_t id = lift;
      std::uint32_t value = 0;
      Sample s;
      if (!m_root.GetStatDriv(i, id, value, s.time, s.counters)) continue;
      take(s);
      if (progress) progress(i, count);
    }
    return;
  }
  if (count == 0) return;
  try {
    m_root.m_sender.RequestStatist(static_cast<std::uint32_t>(lift), count, m_window);
  } catch (const ErrorXML& e) {
    // The error is shown and goes no further, so the records that did arrive are still taken
    // below.
    m_root.MessageF(e.Text(), e.Code(), false);
  }
  for (const auto& [index, answer] : m_root.m_sender.Records()) {
    CDispMsg::Statist r;
    if (!CDispMsg(answer).ParseStatist(r)) continue;
    take({r.time, {r.n2, r.n3, r.n4, r.n5}});
  }
}

void RootSamples::Close() { m_root.CloseStatDriv(); }

std::vector<Row> StatCache::Collect(const OleDate& from, const OleDate& to,
                                    const ISamples::Progress& progress) {
  std::vector<Row> rows;
  std::uint32_t count = 0;
  if (!m_samples.Open(m_lift, from, to, count)) return rows;
  RowBuilder builder(rows);
  try {
    m_samples.Read(
        m_lift, count, [&](const Sample& s) { builder.Add(s); }, progress);
  } catch (...) {
    // The selection is closed on this path too before the error goes on to the caller.
    m_samples.Close();
    throw;
  }
  m_samples.Close();
  return rows;
}

void StatCache::Update(const OleDate& start, const OleDate& end, const ISamples::Progress& progress) {
  const double s = start.Value(), e = end.Value();
  const auto readAll = [&] {
    // Collect comes first: when it throws, the rows and the range are still the old ones.
    m_rows = Collect(start, end, progress);
    m_from = OleDate(s - kSecond);
    m_to = OleDate(e + kSecond);
  };
  if (!m_from || !m_to) return readAll();
  const double cs = m_from->Value(), ce = m_to->Value();
  if (!Before(s, cs) && !After(e, ce)) return;
  // A period apart from the range would leave an unread gap if joined to it, and one that grows at
  // both ends is read in a single selection.
  if (Before(e, cs) || After(s, ce) || (Before(s, cs) && After(e, ce))) return readAll();
  // Only the missing front is read, and its rows go before the cached ones to keep the time order.
  // With days 10 to 12 cached, a period of days 9 to 11 reads day 9, and the range becomes 9 to
  // 12.
  if (Before(s, cs)) {
    std::vector<Row> front = Collect(start, *m_from, progress);
    m_rows.insert(m_rows.begin(), front.begin(), front.end());
    m_from = OleDate(s - kSecond);
    return;
  }
  const std::vector<Row> back = Collect(*m_to, end, progress);
  m_rows.insert(m_rows.end(), back.begin(), back.end());
  m_to = OleDate(e + kSecond);
}

const Kind& KindOf(int kind) { return kKinds[static_cast<std::size_t>(std::clamp(kind, 0, 3))]; }

int DivisionMinutes(int division) {
  return paramgraf::kDivisionMinutes[static_cast<std::size_t>(std::clamp(division, 0, 10))];
}

namespace {

// Sums the shares of the rows that overlap the slot. first never moves back, so calls that pass
// the same one need a t that does not fall.
inline SlotValue SlotAt(const std::vector<Row>& rows, std::size_t counter, std::int64_t t, int widthSeconds,
                        std::size_t& first) {
  const std::int64_t tw = t + widthSeconds;
  while (first < rows.size() && rows[first].endSecond < t) ++first;
  SlotValue slot;
  int touched = 0;
  std::int64_t onlyLength = 0;
  for (std::size_t k = first; k < rows.size(); ++k) {
    const Row& row = rows[k];
    const std::int64_t re = row.endSecond, rs = re - row.seconds;
    if (rs > tw) break;
    if (re < t) continue;
    ++touched;
    onlyLength = row.seconds;
    const std::int64_t overlap = std::min(re, tw) - std::max(rs, t);
    if (overlap <= 0) continue;  // a row that only meets the slot's edge adds nothing
    const std::int32_t increment = row.increments[counter];
    if (overlap == row.seconds) {  // the whole row: its share is its increment, without the division
      slot.value += increment;
      continue;
    }
    // In 64 bits: a long row of a large counter overflows 32.
    const std::int64_t product = overlap * increment;
    // Adding a half rounds to the nearest whole: 200 s of a 600 s row with increment 31 give 10.33
    // and add 10.
    slot.value +=
        static_cast<std::int64_t>(static_cast<double>(product) / static_cast<double>(row.seconds) + 0.5);
  }
  // With slots of 600 s a lone row is unreliable above 1320 s: its increment is spread evenly,
  // with nothing to tell in which slot it arose.
  slot.unreliable = touched == 1 && static_cast<double>(onlyLength) > 2.2 * widthSeconds;
  return slot;
}

}  // namespace

SlotValue ValueOfSlot(const std::vector<Row>& rows, int counter, const OleDate& from, int widthSeconds,
                      std::size_t& first) {
  return SlotAt(rows, static_cast<std::size_t>(std::clamp(counter, 0, 3)), SecondOf(from), widthSeconds,
                first);
}

std::vector<SlotValue> SlotValues(const std::vector<Row>& rows, int counter, const OleDate& start,
                                  const OleDate& end, int widthSeconds) {
  std::vector<SlotValue> out;
  // A width of 0 would keep the loop below from ending.
  if (widthSeconds <= 0) return out;
  const std::int64_t last = SecondOf(end);
  const auto c = static_cast<std::size_t>(std::clamp(counter, 0, 3));
  const std::int64_t from = SecondOf(start);
  // Rounded up, as the last slot may reach past the end: 86399 s in slots of 3600 s make 24.
  if (from < last) out.reserve(static_cast<std::size_t>((last - from + widthSeconds - 1) / widthSeconds));
  std::size_t first = 0;
  for (std::int64_t t = from; t < last; t += widthSeconds)
    out.push_back(SlotAt(rows, c, t, widthSeconds, first));
  return out;
}

// The step is a tenth of the smallest power of ten not below the largest value: 37 gives p 100,
// step 10, 4 lines and top 40. Zero gives no lines and top 0; above 10,000,000 there are no lines
// and the value itself is the top.
Scale ScaleOf(std::int64_t largest) {
  for (std::int64_t p = 10; p <= 10'000'000; p *= 10) {
    if (largest > p) continue;
    Scale s;
    s.step = p / 10;
    s.lines = static_cast<int>((largest + s.step - 1) / s.step);
    s.top = s.lines * s.step;
    return s;
  }
  return {largest, 0, largest};
}

std::optional<FirstPeriod> FirstPeriodOf(const OleDate& last, double interval) {
  const auto t = last.ToParts();
  if (!last.IsValid() || !t || t->year < 1900) return std::nullopt;
  struct Band {
    double below;
    int division, days;
  };
  // Limits must rise, as the first match wins: an interval of 600 s gives division 10 and 1 day,
  // 3600 s division 0 and 3 days. From 43260 s on, division 6 and 72 days remain.
  static constexpr Band kBands[] = {{660, 10, 1},   {960, 9, 1},   {1260, 8, 1},  {1860, 7, 2},
                                    {3660, 0, 3},   {7260, 1, 6},  {10860, 2, 9}, {14460, 3, 12},
                                    {21660, 4, 18}, {43260, 5, 36}};
  FirstPeriod p{6, 72, {}, {}};
  for (const Band& b : kBands)
    if (interval < b.below) {
      p.division = b.division;
      p.days = b.days;
      break;
    }
  const OleDate day = OleDate::FromParts(t->year, t->month, t->day);
  // With 3 days and a last sample on 10 March at 14:00, the period runs from 8 March 00:00:00 to
  // 10 March 23:59:59.
  p.end = OleDate(day.Value() + 86399.0 * kSecond);
  p.start = OleDate(day.Value() - (p.days - 1));
  return p;
}

bool AnyRowIn(const std::vector<Row>& rows, const OleDate& start, const OleDate& end) {
  return std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
    return r.end.Value() >= start.Value() && r.end.Value() <= end.Value();
  });
}

std::wstring BarTip(std::int64_t value, int kind, int division, const OleDate& from) {
  const int minutes = DivisionMinutes(division);
  const auto t = from.ToParts().value_or(DateTimeParts{});
  const std::wstring unit = StrFromRes(KindOf(kind).unit);
  if (division <= 6) return Format(StrFromRes(kStrTipHours), value, unit, t.hour, minutes / 60);
  return Format(StrFromRes(kStrTipMinutes), value, unit, t.hour, t.minute, minutes);
}

// Each mark depends on the day and hour remembered from earlier slots, so a walker serves one pass
// in time order. m_day starts at 0, which no valid date has, so the first slot gets a day mark.
Mark MarkWalker::At(const OleDate& from) {
  const auto t = from.ToParts().value_or(DateTimeParts{});
  Mark m;
  if (t.day != m_day) {
    m_day = t.day;
    m.kind = Mark::Kind::Day;
    m.tick = 20;
    m.text = Format(L"%02d.%02d", t.day, t.month);
    if ((1440 / m_minutes) * m_slotSize > kWideMark) {
      // Day 0 of the date scale, 30 December 1899, was a Saturday, so adding 6 makes Sunday 0: day
      // 2, Monday 1 January 1900, gives 1.
      const auto weekday =
          static_cast<std::uint32_t>((static_cast<std::int64_t>(std::floor(from.Value())) + 6) % 7);
      m.weekday = StrFromRes(kStrSunday + weekday);
    }
    return m;
  }
  if (t.hour != m_hour) {
    m_hour = t.hour;
    m.kind = Mark::Kind::Hour;
    m.tick = 10;
    // A whole-number division: slots longer than an hour give 0 and so get only the tick.
    if ((60 / m_minutes) * m_slotSize > kWideMark) m.text = Format(StrFromRes(kStrHour), t.hour);
    return m;
  }
  m_hour = t.hour;
  if (m_slotSize > kMinuteMark) m.text = Format(StrFromRes(kStrMinute), t.minute);
  return m;
}

}  // namespace vexo::grafstat
