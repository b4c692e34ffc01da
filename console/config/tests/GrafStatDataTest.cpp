// The drive statistics chart's rules without its window: samples into rows, the first period by
// the recording interval, a slot's value and its hatch, the scale, the bars' and marks' texts, and
// the cache against a recording server double that counts what it was asked for.
#include "console/config/GrafStatData.h"

#include <cmath>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Text.h"

namespace {

using namespace vexo::grafstat;
using vexo::OleDate;

OleDate At(int day, int hour, int minute = 0, int second = 0) {
  return OleDate::FromParts(2026, 3, day, hour, minute, second);
}
// OLE dates count in days, so seconds are divided by 86400. Fractions of a second and negative
// shifts work too, which At can't express.
OleDate Shift(const OleDate& t, double seconds) { return OleDate(t.Value() + seconds / 86400.0); }

// The builder writes into the vector it is given and needs a previous sample to form a row, so the
// first sample gives none and n samples give at most n - 1 rows.
std::vector<Row> RowsOf(const std::vector<Sample>& samples) {
  std::vector<Row> rows;
  RowBuilder b(rows);
  for (const auto& s : samples) b.Add(s);
  return rows;
}

TEST(GrafStatRows, SamplesBecomeIncrementsBetweenNeighbours) {
  const OleDate t = At(9, 8);
  const auto rows = RowsOf({
      {t, {10, 100, 5, 50}},
      {Shift(t, 0.4), {11, 101, 6, 51}},  // 0.4 s: dropped, the first stays the previous
      {Shift(t, 600), {13, 90, 6, 80}},   // the running time went down: 0
      {Shift(t, 300), {14, 95, 7, 81}},   // before the previous: dropped
      {Shift(t, 1200.6), {20, 150, 9, 99}},
  });
  // Five samples give two rows, as two are dropped. The first row runs from the first sample, not
  // from the one 0.4 s later: 13 - 10 = 3 starts in 600 s. After the running time fell to 90, the
  // next row counts from there: 150 - 90 = 60.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].seconds, 600);
  EXPECT_EQ(rows[0].increments, (std::array<std::int32_t, 4>{3, 0, 1, 30}));
  EXPECT_EQ(rows[1].seconds, 601) << "rounded to whole seconds";
  EXPECT_EQ(rows[1].increments, (std::array<std::int32_t, 4>{7, 60, 3, 19}));
  // A row keeps its end and its rounded length, and the start is worked out from them: 1200.6 -
  // 601 = 599.6. It can therefore lie a fraction of a second before the end of the previous row.
  EXPECT_NEAR(rows[1].Start(), Shift(t, 599.6).Value(), 1e-9);
}

TEST(GrafStatFirstPeriod, TheIntervalChoosesDivisionAndDays) {
  const OleDate last = At(12, 14, 37, 5);
  // The intervals sit at the edges of the steps: 659 s still gives ten-minute slots and 660 s
  // already the next division. Division numbers don't follow width: 10 is ten minutes, 0 an hour
  // and 6 a whole day.
  struct Case {
    double interval;
    int division, days;
  } cases[] = {{600, 10, 1}, {659, 10, 1}, {660, 9, 1},    {1259, 8, 1},   {1860, 0, 3},
               {3600, 0, 3}, {7259, 1, 6}, {14459, 3, 12}, {43259, 5, 36}, {50000, 6, 72}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    const auto p = FirstPeriodOf(last, c.interval);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->division, c.division);
    EXPECT_EQ(p->days, c.days);
    EXPECT_EQ(p->end.ToParts(), (vexo::DateTimeParts{2026, 3, 12, 23, 59, 59}));
    // The period covers whole days and includes the day of the last sample, hence days - 1: three
    // days ending on 12 March start on 10 March at 0:00.
    EXPECT_EQ(p->start.ToParts(), OleDate(At(12, 0).Value() - (c.days - 1)).ToParts());
  }
  // Without a usable last sample there is no period. Null, invalid and any date before 1900 count
  // as none; the two dates below lie on either side of that limit.
  EXPECT_FALSE(FirstPeriodOf(OleDate::Null(), 600));
  EXPECT_FALSE(FirstPeriodOf(OleDate::Invalid(), 600));
  EXPECT_FALSE(FirstPeriodOf(OleDate::FromParts(1899, 12, 31, 10), 600));
  EXPECT_TRUE(FirstPeriodOf(OleDate::FromParts(1900, 1, 1, 10), 600));
}

TEST(GrafStatSlots, EachRowGivesItsShareOfTheSlot) {
  // Rows of 40 minutes ending 8:40 (12 starts), 9:20 (40 starts) and 10:00 (0).
  const std::vector<Row> rows = RowsOf({{At(9, 8), {0, 0, 0, 0}},
                                        {At(9, 8, 40), {12, 0, 0, 0}},
                                        {At(9, 9, 20), {52, 0, 0, 0}},
                                        {At(9, 10), {52, 0, 0, 0}}});
  struct Case {
    const char* name;
    OleDate from;
    int width;
    std::int64_t value;
  } cases[] = {
      // 12 * 40/40 + 40 * 20/40 = 12 + 20
      {"an hour over two rows", At(9, 8), 3600, 32},
      // 40 * 20 / 40 + 0
      {"the next hour", At(9, 9), 3600, 20},
      // 12 * 10/40 = 3.0 -> 3; 40 * 10/40 = 10
      {"ten minutes", At(9, 8, 30), 600, 3},
      {"ten minutes later", At(9, 9, 10), 600, 10},
      // 12 * 5/40 = 1.5 rounds up to 2; the next row begins at the slot's end and adds 0
      {"a share rounded half up", At(9, 8, 35), 300, 2},
      {"before every row", At(9, 6), 3600, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The walk starts at the first row again for each case, because the cases are not in time
    // order and the last one lies before every row.
    std::size_t first = 0;
    const SlotValue v = ValueOfSlot(rows, 0, c.from, c.width, first);
    EXPECT_EQ(v.value, c.value);
    // The rows last 40 minutes and some slots only 5 or 10, yet none is hatched: a row longer than
    // its slot doesn't by itself make the value unreliable.
    EXPECT_FALSE(v.unreliable);
  }
}

TEST(GrafStatSlots, ASlotOnlyALongRowTouchesIsHatched) {
  // Hourly samples, then a three-hour gap from 12:00 to 15:00.
  const std::vector<Row> rows = RowsOf({{At(9, 10), {0, 0, 0, 0}},
                                        {At(9, 11), {6, 0, 0, 0}},
                                        {At(9, 12), {12, 0, 0, 0}},
                                        {At(9, 15), {30, 0, 0, 0}},
                                        {At(9, 16), {36, 0, 0, 0}}});
  // One position serves all the slots, which works because they are taken in time order. The gap's
  // 18 starts are spread evenly, 18 / 3 = 6 an hour, so the hatched slot still has a value.
  std::size_t first = 0;
  std::vector<std::pair<std::int64_t, bool>> slots;
  for (int hour = 10; hour < 16; ++hour) {
    const SlotValue v = ValueOfSlot(rows, 0, At(9, hour), 3600, first);
    slots.emplace_back(v.value, v.unreliable);
  }
  // A row touches a slot it only meets at an edge: 12:00 and 14:00 meet a short row too, so only
  // 13:00 lies under the gap alone.
  EXPECT_EQ(slots, (std::vector<std::pair<std::int64_t, bool>>{
                       {6, false}, {6, false}, {6, false}, {6, true}, {6, false}, {6, false}}));
}

TEST(GrafStatSlots, LongRowsOfLargeCountersDoNotOverflow) {
  // A day's row of 3,000,000 running seconds: 86,400 × 3,000,000 is beyond 32 bits.
  const std::vector<Row> rows = RowsOf({{At(9, 0), {0, 0, 0, 0}}, {At(10, 0), {0, 3'000'000, 0, 0}}});
  std::size_t first = 0;
  EXPECT_EQ(ValueOfSlot(rows, 1, At(9, 0), 86400, first).value, 3'000'000);
  // The position goes back to 0 before a new walk over the same rows. The slot covers 6 of the
  // row's 24 hours: 3,000,000 * 6 / 24 = 750,000.
  first = 0;
  EXPECT_EQ(ValueOfSlot(rows, 1, At(9, 12), 6 * 3600, first).value, 750'000);
}

TEST(GrafStatSlots, OneWalkGivesWhatEverySlotsOwnWalkGives) {
  // Samples at uneven steps of 7 to 47 minutes with a five-hour gap, over two days.
  std::vector<Sample> samples;
  double t = At(9, 0).Value();
  std::uint32_t c = 0;
  for (int k = 0; k < 120; ++k) {
    samples.push_back({OleDate(t), {c, 2 * c, c / 3, c * 7}});
    // The step is 7 minutes plus a remainder of 0 to 40, so sample times rarely meet slot edges;
    // at k = 40 it is 300 minutes instead. The counter grows by 0 to 8, so there are rows without
    // any increment too.
    t += (k == 40 ? 300 : 7 + (k * 13) % 41) * 60 * kSecond;
    c += static_cast<std::uint32_t>(k % 9);
  }
  const std::vector<Row> rows = RowsOf(samples);
  for (const int minutes : {10, 30, 60, 180, 1440}) {
    SCOPED_TRACE(minutes);
    const OleDate start = At(9, 0), end = Shift(At(10, 0), 86399);
    const auto values = SlotValues(rows, 1, start, end, minutes * 60);
    std::size_t n = 0;
    // The period ends at 23:59:59, so no slot begins at the following midnight, and the spare
    // second absorbs the rounding that builds up in from. Slots of 1440 minutes give n = 2, slots
    // of 10 minutes n = 288.
    for (double from = start.Value(); from < end.Value(); from += minutes * 60 * kSecond, ++n) {
      // Here each slot walks from the first row, while SlotValues goes over the rows once for the
      // whole period. Equal results show that its walk doesn't pass a row that a later slot still
      // needs.
      std::size_t first = 0;
      const SlotValue alone = ValueOfSlot(rows, 1, OleDate(from), minutes * 60, first);
      ASSERT_LT(n, values.size());
      EXPECT_EQ(values[n].value, alone.value) << n;
      EXPECT_EQ(values[n].unreliable, alone.unreliable) << n;
    }
    EXPECT_EQ(values.size(), n);
  }
}

TEST(GrafStatScale, TheLargestValueGivesStepAndLines) {
  struct Case {
    std::int64_t largest, step;
    int lines;
    std::int64_t top;
  } cases[] = {
      {37, 10, 4, 40}, {0, 1, 0, 0},       {7, 1, 7, 7},          {10, 1, 10, 10},
      {11, 10, 2, 20}, {100, 10, 10, 100}, {4321, 1000, 5, 5000}, {10'000'000, 1'000'000, 10, 10'000'000}};
  // The step is a power of ten, raised while more than ten lines would be needed: 10 gives ten
  // lines of 1, but 11 gives a step of 10 and two lines. The top is step times lines, so 4321
  // gives 5 * 1000 = 5000.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.largest);
    const Scale s = ScaleOf(c.largest);
    EXPECT_EQ(s.step, c.step);
    EXPECT_EQ(s.lines, c.lines);
    EXPECT_EQ(s.top, c.top);
  }
  // Above ten million there are no lines, and the top is the value itself instead of a rounded
  // one. Code that divides by the number of lines must allow for 0, which an empty chart gives as
  // well.
  const Scale huge = ScaleOf(10'000'001);
  EXPECT_EQ(huge.lines, 0);
  EXPECT_EQ(huge.top, 10'000'001);
}

TEST(GrafStatTexts, BarTipsNameValueUnitStartAndWidth) {
  struct Case {
    int kind, division;
    OleDate from;
    const wchar_t* text;
  } cases[] = {
      {1, 0, At(9, 8), L"32 вкл.,от: 8ч,интервал: 1ч"},
      {0, 6, At(9, 0), L"32 сек.,от: 0ч,интервал: 24ч"},
      {2, 5, At(9, 12), L"32 сек.,от: 12ч,интервал: 12ч"},
      {3, 7, At(9, 13, 30), L"32 вкл.,от: 13ч30м,интервал: 30м"},
      {1, 10, At(9, 23, 50), L"32 вкл.,от: 23ч50м,интервал: 10м"},
  };
  // Kinds 0 and 2 are measured in seconds, 1 and 3 in starts. The minutes of the start appear only
  // when they aren't 0: 8ч, but 13ч30м. The width comes from the division, not from the start.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.division);
    EXPECT_EQ(BarTip(32, c.kind, c.division, c.from), c.text);
  }
  EXPECT_EQ(StrFromRes(KindOf(0).title), L"Время работы ГП (сек)");
  EXPECT_EQ(StrFromRes(KindOf(3).title), L"Количество включений пр.дверей");
}

TEST(GrafStatTexts, MarksOfDaysHoursAndMinutes) {
  struct Case {
    const char* name;
    double slotSize;
    int minutes;
    std::vector<std::wstring> marks;  // per slot: tick|text|weekday
  } cases[] = {
      // 10-minute slots 4 mm wide: every hour 24 mm, every minute mark shown; 9 March 2026 is a Monday.
      {"wide ten minutes",
       40,
       10,
       {L"20|09.03|пн", L"5|10м|", L"5|20м|", L"5|30м|", L"5|40м|", L"5|50м|", L"10|1ч|"}},
      // 0.05 mm: no minutes, no hour texts, a day only 7.2 mm: no weekday.
      {"narrow ten minutes", 0.5, 10, {L"20|09.03|", L"5||", L"5||", L"5||", L"5||", L"5||", L"10||"}},
      // An hour's slot 7 mm: no hour texts; a day of them 168 mm: the weekday.
      {"hours", 70, 60, {L"20|09.03|пн", L"10||", L"10||", L"10||", L"10||", L"10||", L"10||"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The walker remembers the day and hour of earlier marks, so each case needs a new one and
    // must ask for its slots in time order. The slot size is in tenths of a millimetre: 40 is 4
    // mm.
    MarkWalker walker(c.slotSize, c.minutes);
    std::vector<std::wstring> got;
    for (int k = 0; k < 7; ++k) {
      const Mark m = walker.At(Shift(At(9, 0), k * c.minutes * 60.0));
      got.push_back(std::to_wstring(m.tick) + L"|" + m.text + L"|" + m.weekday);
    }
    EXPECT_EQ(got, c.marks);
  }
  // A new day leaves the remembered hour: half past midnight is a new hour after 23:30.
  MarkWalker walker(80, 30);
  std::vector<int> ticks;
  // The slots run from 23:00 to 1:30. The day mark at 0:00 gets 20 and doesn't store its hour, so
  // 0:30 still differs from the remembered 23 and gets an hour's 10. At 1:30 the hour is already
  // known, which gives 5.
  for (int k = 0; k < 6; ++k) ticks.push_back(walker.At(Shift(At(9, 23), k * 1800.0)).tick);
  EXPECT_EQ(ticks, (std::vector<int>{20, 10, 20, 10, 10, 5}));
  MarkWalker sunday(80, 60);
  EXPECT_EQ(sunday.At(At(15, 0)).weekday, L"вс");
  EXPECT_EQ(sunday.At(At(21, 0)).weekday, L"сб");
}

// ---- the cache

// Samples every ten minutes; records each selection asked for. A lift other than 7 does not open.
struct RecordingSamples : ISamples {
  // Noted before the lift is checked, so a refused selection is listed too.
  std::vector<std::pair<OleDate, OleDate>> opened;
  std::vector<Sample> open;
  int closed = 0;
  bool throwOnRead = false;
  bool Param(std::int32_t, OleDate&, double&) override { return false; }
  bool Open(std::int32_t lift, const OleDate& from, const OleDate& to, std::uint32_t& count) override {
    opened.emplace_back(from, to);
    open.clear();
    if (lift != 7) return false;
    const double step = 600 * kSecond;
    // Samples lie on whole ten minutes, so parts read separately fit together. The small
    // tolerances keep a sample that falls exactly on either bound despite rounding. Counters start
    // from 0 in each selection and grow by 2.
    for (double t = std::ceil(from.Value() / step - 1e-6) * step; t <= to.Value() + 1e-9; t += step)
      open.push_back({OleDate(t), {static_cast<std::uint32_t>(open.size()) * 2, 0, 0, 0}});
    count = static_cast<std::uint32_t>(open.size());
    return true;
  }
  void Read(std::int32_t, std::uint32_t, const std::function<void(const Sample&)>& take,
            const Progress&) override {
    // Thrown before any sample is handed over, so the cache gets nothing from this selection.
    if (throwOnRead) throw ErrorXML(L"m_pIVEXODsp->GetStatDriv", 0x80010108);
    for (const auto& s : open) take(s);
  }
  void Close() override { ++closed; }
};

struct Period {
  OleDate start, end;
};
Period Days(int first, int last) { return {At(first, 0), Shift(At(last, 0), 86399)}; }

TEST(GrafStatCache, OnlyWhatThePeriodAddsIsRead) {
  RecordingSamples server;
  StatCache cache(server, 7);
  Period p = Days(9, 11);
  cache.Update(p.start, p.end);
  ASSERT_EQ(server.opened.size(), 1u);
  // Three days hold 3 * 144 = 432 samples from 0:00 to 23:50, and the first only opens a row,
  // which leaves 431. The range kept is one second wider than the period on both sides.
  EXPECT_EQ(cache.Rows().size(), 3u * 144 - 1);
  EXPECT_EQ(cache.From(), Shift(p.start, -1));
  EXPECT_EQ(cache.To(), Shift(p.end, 1));

  struct Step {
    const char* name;
    Period period;
    std::vector<std::pair<OleDate, OleDate>> read;  // the selections it opens
  } steps[] = {
      {"the same period", Days(9, 11), {}},
      {"a day inside it", Days(10, 10), {}},
      {"one day forward", Days(10, 12), {{Shift(Days(9, 11).end, 1), Days(10, 12).end}}},
      {"one day back, before the range", Days(8, 10), {{Days(8, 8).start, Shift(Days(9, 9).start, -1)}}},
      {"far away", Days(20, 22), {{Days(20, 22).start, Days(20, 22).end}}},
      {"around the whole range", Days(19, 23), {{Days(19, 23).start, Days(19, 23).end}}},
  };
  // The steps share one cache, so their order matters. After the step forward it reaches to the
  // end of the 12th, and the step back adds only the 8th. A new part begins or ends exactly at the
  // bound of the kept range, so no sample is read twice.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    server.opened.clear();
    const int closed = server.closed;
    cache.Update(s.period.start, s.period.end);
    EXPECT_EQ(server.opened, s.read);
    EXPECT_EQ(server.closed - closed, static_cast<int>(s.read.size())) << "closed after every selection";
  }
  // Rows stay in time order across the parts read.
  for (std::size_t k = 1; k < cache.Rows().size(); ++k)
    ASSERT_LT(cache.Rows()[k - 1].end.Value(), cache.Rows()[k].end.Value()) << k;
}

TEST(GrafStatCache, ASelectionThatDoesNotOpenOrAFailingReadAddsNothing) {
  RecordingSamples server;
  StatCache other(server, 8);
  const Period p = Days(9, 9);
  other.Update(p.start, p.end);
  EXPECT_TRUE(other.Rows().empty());
  // A selection that didn't open must not be closed.
  EXPECT_EQ(server.closed, 0);

  StatCache cache(server, 7);
  cache.Update(p.start, p.end);
  const auto before = cache.Rows().size();
  server.throwOnRead = true;
  const Period next = Days(9, 10);
  // The 9th is already there, so only the 10th is asked for, and that read fails. Rows and range
  // must both stay as they were: if the range grew without its rows, the day would count as read
  // and stay empty.
  EXPECT_THROW(cache.Update(next.start, next.end), ErrorXML);
  EXPECT_EQ(cache.Rows().size(), before);
  EXPECT_EQ(cache.To(), Shift(p.end, 1)) << "the range read stays";
  EXPECT_EQ(server.closed, 2) << "the selection is closed after the failure too";
}

TEST(GrafStatRows, OnlyRowsEndingInThePeriodCount) {
  const std::vector<Row> rows = RowsOf({{At(9, 8), {}}, {At(9, 9), {1, 0, 0, 0}}});
  // A row belongs to a period by its end alone, and both bounds are included. The row from 8:00 to
  // 9:00 counts for a period that starts at 9:00 and for one that ends then, but not for one that
  // starts a second later.
  EXPECT_TRUE(AnyRowIn(rows, At(9, 9), At(9, 10)));
  EXPECT_TRUE(AnyRowIn(rows, At(9, 0), At(9, 9)));
  EXPECT_FALSE(AnyRowIn(rows, At(9, 9, 0, 1), At(9, 23)));
  EXPECT_FALSE(AnyRowIn({}, At(9, 0), At(9, 23)));
}

}  // namespace
