#pragma once
// The drive statistics chart without its window: the server's samples of one lift turned into
// rows (the counters' increments between two samples), the cache of rows that reads from the
// server only the days a period adds, the value of a time slot, the vertical scale, the first
// period after the lift's statistics parameters and the texts of the bars and axis marks.
// GUI thread (the sources read the server there), plain values otherwise.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/model/RemoteConsole.h"
#include "platform/time/OleDate.h"

class CRoot;

namespace vexo::grafstat {

inline constexpr double kSecond = 1.0 / 86400.0;
inline constexpr double kHalfSecond = 0.5 / 86400.0;

// A sample as the server keeps it: its time and the unit's cumulative counters, in the order
// NumOnMain (main drive starts), TimOnMain (main drive running seconds), NumOnDoor, TimOnDoor.
struct Sample {
  OleDate time;
  std::array<std::uint32_t, 4> counters{};
};

// Two consecutive samples: the later one's time, the distance in whole seconds and the four
// increments, 0 where a counter went down.
struct Row {
  OleDate end;
  std::int64_t seconds = 0;
  std::array<std::int32_t, 4> increments{};
  std::int64_t endSecond = 0;  // the end in whole seconds of the date scale, for the slots' overlaps
  double Start() const { return end.Value() - static_cast<double>(seconds) * kSecond; }
};

// A date in whole seconds of the date scale.
inline std::int64_t SecondOf(const OleDate& t) {
  return static_cast<std::int64_t>(std::llround(t.Value() * 86400.0));
}

// Rows of one collection: the first sample only becomes the previous one; a sample less than a
// second (rounded) after the previous one is dropped, so that samples out of time order are too.
class RowBuilder {
 public:
  explicit RowBuilder(std::vector<Row>& rows) : m_rows(rows) {}
  void Add(const Sample& sample);

 private:
  std::vector<Row>& m_rows;
  std::optional<Sample> m_previous;
};

// The server's statistics of a lift.
class ISamples {
 public:
  virtual ~ISamples() = default;
  // The time of the lift's last sample and its recording interval in seconds.
  virtual bool Param(std::int32_t lift, OleDate& last, double& interval) = 0;
  // Opens the lift's selection of [from, to]; false when it did not open.
  virtual bool Open(std::int32_t lift, const OleDate& from, const OleDate& to, std::uint32_t& count) = 0;
  // Hands the selection's samples in order to take; progress (i, count) as they come.
  using Progress = std::function<void(std::uint32_t position, std::uint32_t count)>;
  virtual void Read(std::int32_t lift, std::uint32_t count, const std::function<void(const Sample&)>& take,
                    const Progress& progress) = 0;
  virtual void Close() = 0;
};

// The root's statistics on its road: one call a sample on the server on this computer, or the
// whole selection streamed on the remote link, whose 0x800A notes go to the window. A failed
// call of the local server throws ErrorXML; a stream that stops short keeps what came.
class RootSamples : public ISamples {
 public:
  RootSamples(CRoot& root, IMessageSink* window) : m_root(root), m_window(window) {}
  bool Param(std::int32_t lift, OleDate& last, double& interval) override;
  bool Open(std::int32_t lift, const OleDate& from, const OleDate& to, std::uint32_t& count) override;
  void Read(std::int32_t lift, std::uint32_t count, const std::function<void(const Sample&)>& take,
            const Progress& progress) override;
  void Close() override;

 private:
  CRoot& m_root;
  IMessageSink* m_window;
};

// Rows of the period the chart shows, with the range read (one second outside it on both sides).
class StatCache {
 public:
  StatCache(ISamples& samples, std::int32_t lift) : m_samples(samples), m_lift(lift) {}
  // Reads what the period [start, end] adds to the range, or all of it again when it lies apart.
  // A failed server call (ErrorXML) leaves the cache as it was.
  void Update(const OleDate& start, const OleDate& end, const ISamples::Progress& progress = {});
  const std::vector<Row>& Rows() const { return m_rows; }
  bool Empty() const { return !m_from; }
  OleDate From() const { return m_from.value_or(OleDate::Null()); }
  OleDate To() const { return m_to.value_or(OleDate::Null()); }

 private:
  std::vector<Row> Collect(const OleDate& from, const OleDate& to, const ISamples::Progress& progress);

  ISamples& m_samples;
  std::int32_t m_lift;
  std::vector<Row> m_rows;
  std::optional<OleDate> m_from, m_to;
};

// What the chart shows of a row, by the kind index of its list.
struct Kind {
  int counter;                // index into the row's increments
  std::uint32_t title, unit;  // strings: the axis title and the tool tips' unit
  std::array<int, 3> colour;  // of the bars
};
const Kind& KindOf(int kind);
// Minutes of a slot by the division index (0..10).
int DivisionMinutes(int division);

struct SlotValue {
  std::int64_t value = 0;
  bool unreliable = false;  // a single row, longer than 2.2 slots, touched it
};

// The chosen counter over [from, from + width seconds]: each row's share by its overlap. first is
// the index of the first row that may reach the slot: the caller of successive slots in time order
// passes the same one, which moves past the rows that end before the slot.
SlotValue ValueOfSlot(const std::vector<Row>& rows, int counter, const OleDate& from, int widthSeconds,
                      std::size_t& first);

// The values of the slots from start on while a slot begins before the end, in one walk over the
// rows (a paint's two passes take them from here).
std::vector<SlotValue> SlotValues(const std::vector<Row>& rows, int counter, const OleDate& start,
                                  const OleDate& end, int widthSeconds);

// The grid: lines 0 to lines times step, the top of the scale.
struct Scale {
  std::int64_t step = 1;
  int lines = 0;
  std::int64_t top = 0;
};
Scale ScaleOf(std::int64_t largest);

// The first period after the lift's statistics parameters; none when there is nothing to show.
struct FirstPeriod {
  int division = 0;
  int days = 1;
  OleDate start, end;
};
std::optional<FirstPeriod> FirstPeriodOf(const OleDate& last, double interval);

// True when some row ends within [start, end].
bool AnyRowIn(const std::vector<Row>& rows, const OleDate& start, const OleDate& end);

// The bar's tool tip: its value and unit, the slot's start and width.
std::wstring BarTip(std::int64_t value, int kind, int division, const OleDate& from);

// Marks under the axis at a slot: a new day, a new hour of that day, or a minute.
struct Mark {
  enum class Kind { Day, Hour, Minute } kind = Kind::Minute;
  int tick = 5;          // length downwards, 0.1 mm
  std::wstring text;     // the date, the hour or the minute; empty: only the tick
  std::wstring weekday;  // with a day wide enough
};
class MarkWalker {
 public:
  // slotSize: width of a slot in 0.1 mm; minutes: of a slot.
  MarkWalker(double slotSize, int minutes) : m_slotSize(slotSize), m_minutes(minutes) {}
  Mark At(const OleDate& from);

 private:
  double m_slotSize;
  int m_minutes;
  int m_day = 0, m_hour = 0;
};

}  // namespace vexo::grafstat
