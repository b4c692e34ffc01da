// The drive statistics chart offscreen over a lift and a server double that counts the selections
// it opens: the first load by the recording interval, the window that closes without parameters,
// the period's buttons reading only what they add, the kind and division that only repaint, the
// bars' tool tips, the hatch of a slot under a long gap, "no information" and the remote link's
// progress; screenshots under the build folder.
#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/config/tests/EntryTestPark.h"
#include "console/config/widgets/GrafStatictic.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;
namespace gs = vexo::grafstat;
using vexo::OleDate;

// Every time in these tests lies in March 2026, so a case gives only day, hour and minute.
OleDate At(int day, int hour, int minute = 0) { return OleDate::FromParts(2026, 3, day, hour, minute, 0); }

// Runs the event loop until the condition holds and returns false after ten seconds. The condition
// is tested before the deadline, so one that already holds costs no event processing, and a
// hanging load fails the test instead of blocking it.
bool PumpUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::yield();
  }
  return true;
}

// Only a failed save fails the test; the picture itself is compared with nothing.
void Shot(QWidget& window, const char* name) {
  const auto dir = fs::path(VEXO_BINARY_DIR) / "screenshots";
  fs::create_directories(dir);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((dir / name).string())));
}

// A unit that records every `interval` seconds: starts and running time grow from 6:00 to 22:00
// and rest by night; no samples inside [gapFrom, gapTo).
struct ParkSamples : gs::ISamples {
  // These settings are copied into the window's own double when the fixture opens it. A test sets
  // them before Open(), or changes the live double through `server` afterwards.
  bool param = true;
  OleDate last = At(12, 14, 30);
  double interval = 3600;
  OleDate gapFrom = OleDate::Null(), gapTo = OleDate::Null();
  // Grows by one range with each Open() call, so its size tells a test how often the server was
  // really read.
  std::vector<std::pair<OleDate, OleDate>> opened;
  std::vector<gs::Sample> open;

  // Both outputs are filled even when the result is false, so the caller has to go by the result
  // and not by the values.
  bool Param(std::int32_t, OleDate& l, double& i) override {
    l = last;
    i = interval;
    return param;
  }
  // Builds the selection that Read() then delivers. The counters start from zero at each call, so
  // only differences between samples of one selection mean anything.
  bool Open(std::int32_t, const OleDate& from, const OleDate& to, std::uint32_t& count) override {
    opened.emplace_back(from, to);
    open.clear();
    const double step = interval * gs::kSecond;
    std::uint32_t starts = 0, seconds = 0;
    // Samples stand on whole multiples of the interval, not at `from` itself. The small tolerances
    // keep a sample at either border when the division of day fractions comes out slightly off.
    for (double t = std::ceil(from.Value() / step - 1e-6) * step; t <= to.Value() + 1e-9; t += step) {
      // A time a hair before midnight rounds to minute 1440; the remainder turns it into minute 0
      // of the night.
      const long minute = std::lround((t - std::floor(t)) * 1440) % 1440;
      // The growth is counted in ten-minute units: 600 seconds give 1, 3600 give 6 and 50000 give
      // 83, the fraction dropped.
      const auto n = static_cast<std::uint32_t>(interval / 600);
      // A sample carries what ran before it, so the one at 6:00 adds nothing yet and the one at
      // 22:00 still adds its share.
      if (minute > 6 * 60 && minute <= 22 * 60) {
        starts += n * (3 + static_cast<std::uint32_t>(minute / 60) % 4);
        seconds += n * 45;
      }
      // The sample is dropped only after the counters have grown, so the first one after the gap
      // shows the whole rise at once, as a unit that kept running unrecorded would.
      if (gapFrom.IsValid() && t >= gapFrom.Value() && t < gapTo.Value()) continue;
      open.push_back({OleDate(t), {starts, seconds, 2 * starts, seconds / 3}});
    }
    count = static_cast<std::uint32_t>(open.size());
    return true;
  }
  std::function<void()> during;  // while reading, as a pumping remote link lets the window's clicks in
  void Read(std::int32_t, std::uint32_t count, const std::function<void(const gs::Sample&)>& take,
            const Progress& progress) override {
    // Called before the first record is handed over, so a click made here meets a read that is
    // still under way.
    if (during) during();
    for (std::uint32_t i = 0; i < open.size(); ++i) {
      take(open[i]);
      if (progress) progress(i + 1, count);
    }
  }
  void Close() override {}
};

class GrafStaticticWindow : public ::testing::Test {
 protected:
  GrafStaticticWindow() {
    park.Load(
        L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"1\">"
        L"<LIFT Name=\"п. 1\" IdDB=\"11\"/></HOME></STREET></DISP></PULT>");
  }
  // Refers to the lift inside the fixture's park, which outlives the window a test holds in a
  // local variable.
  CLift& Lift() { return park.Lift(park.Home(0, 0, 0), 0); }
  // The window shown and past its first load (or closed).
  std::unique_ptr<CGrafStatictic> Open() {
    GrafStaticticParts parts;
    parts.root = &park.root;
    parts.boxes = &boxes;
    // The window owns the double it gets here, and `server` only points at it. The pointer is
    // usable while that window lives and is replaced by the next Open().
    parts.samples = [this](vexo::IMessageSink*) {
      auto s = std::make_unique<ParkSamples>(samples);
      server = s.get();
      return s;
    };
    // Stands in for the parameters dialog: it keeps what the window offered, then answers OK with
    // `edited`, or Cancel when `edited` is empty.
    parts.paramGraf = [this](vexo::paramgraf::Values& v) {
      asked = v;
      if (edited) v = *edited;
      return edited.has_value();
    };
    auto w = std::make_unique<CGrafStatictic>(Lift(), std::move(parts));
    w->show();
    // A window without statistics closes instead of loading, so waiting for `loaded` alone would
    // run into the deadline there.
    EXPECT_TRUE(PumpUntil([&] { return w->View().loaded || !w->isVisible(); }));
    QApplication::processEvents();
    return w;
  }
  // The buttons are found by their number as object name. A missing one ends only this helper, not
  // the calling test, because a fatal assertion returns from the function it stands in.
  static void Click(CGrafStatictic& w, int id) {
    auto* b = w.findChild<QToolButton*>(QString::number(id));
    ASSERT_NE(b, nullptr) << id;
    b->click();
  }
  static void Choose(CGrafStatictic& w, int id, int index) {
    auto* box = w.findChild<QComboBox*>(QString::number(id));
    ASSERT_NE(box, nullptr) << id;
    box->setCurrentIndex(index);
    // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the
    // helper emits it itself.
    emit box->activated(index);
  }

  vexo::test::EntryTestPark park;
  vexo::testing::FakeBoxes boxes;
  ParkSamples samples;
  ParkSamples* server = nullptr;
  std::optional<vexo::paramgraf::Values> edited;
  vexo::paramgraf::Values asked;
};

TEST_F(GrafStaticticWindow, TheFirstLoadChartsTheLastDaysByTheRecordingInterval) {
  auto w = Open();
  ASSERT_TRUE(w->View().loaded);
  const auto& v = w->View().values;
  EXPECT_EQ(v.kind, 1);
  EXPECT_EQ(v.division, 0);
  EXPECT_EQ(v.start.ToParts(), At(10, 0).ToParts());
  // The last sample is of 14:30 on the 12th, yet the period runs to the last second of that day.
  EXPECT_EQ(v.end.ToParts(), (vexo::DateTimeParts{2026, 3, 12, 23, 59, 59}));
  EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("7002"))->currentIndex(), 1);
  EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("7003"))->currentText(), QStringLiteral("1 час"));
  EXPECT_EQ(w->windowTitle().toStdWString(), Lift().GetDisplayName());
  ASSERT_EQ(server->opened.size(), 1u);
  auto* progress = w->findChild<QProgressBar*>(QStringLiteral("1020"));
  EXPECT_EQ(progress->maximum(), static_cast<int>(server->open.size()));
  EXPECT_EQ(progress->value(), progress->maximum());
  // 72 hourly bars with their tips; the bar of 9:00 on the 11th holds the row up to 10:00, 6 × 5 starts.
  const auto& hot = w->Chart()->HotRects();
  // Three days of 24 one-hour bars, in time order: index 24 + 9 is 9:00 on the second day, the
  // 11th.
  ASSERT_EQ(hot.size(), 72u);
  EXPECT_EQ(hot[24 + 9].text, L"30 вкл.,от: 9ч,интервал: 1ч");
  // The sample of 3:00 lies in the night's rest, so the 2:00 bar has a difference of zero but
  // still keeps its rectangle and tip.
  EXPECT_EQ(hot[24 + 2].text, L"0 вкл.,от: 2ч,интервал: 1ч");
  // The bars' rectangles are in the chart's own coordinates; Mapping() brings them to the widget's
  // pixels, where TipAt() looks. The rectangle is normalized first, as its height may run upwards.
  const QRect bar = w->Chart()->Mapping().mapRect(hot[24 + 9].rect.normalized());
  EXPECT_EQ(w->Chart()->TipAt(bar.center()), hot[24 + 9].text);
  EXPECT_EQ(w->Chart()->TipAt(QPoint(2, 2)), L"") << "outside every bar";
  Shot(*w, "grafstat-normal.png");

  Choose(*w, CGrafStatictic::kKind, 0);
  Choose(*w, CGrafStatictic::kDivision, 2);
  QApplication::processEvents();
  EXPECT_EQ(server->opened.size(), 1u) << "kind and division only repaint";
  ASSERT_EQ(w->Chart()->HotRects().size(), 24u);
  // Eight three-hour bars make a day, so 8 + 3 is 9:00 on the 11th. The rows up to 10:00, 11:00
  // and 12:00 bring 6 × 45 = 270 seconds each, 810 together.
  EXPECT_EQ(w->Chart()->HotRects()[8 + 3].text, L"810 сек.,от: 9ч,интервал: 3ч");
}

TEST_F(GrafStaticticWindow, TheIntervalDecidesTheFirstDivisionAndDays) {
  struct Case {
    double interval;
    // Ten-minute records open on one day, hourly ones on three, and records of 50000 seconds on 72
    // days.
    int division, days;
  } cases[] = {{600, 10, 1}, {3600, 0, 3}, {50000, 6, 72}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    samples.interval = c.interval;
    auto w = Open();
    const auto& v = w->View().values;
    EXPECT_EQ(v.division, c.division);
    // The last day counts as one of the days, hence the minus one: 72 days ending on 12 March 2026
    // begin on 31 December 2025.
    EXPECT_EQ(v.start.ToParts(), OleDate(At(12, 0).Value() - (c.days - 1)).ToParts());
  }
}

TEST_F(GrafStaticticWindow, WithoutStatisticsTheWindowSaysSoAndCloses) {
  struct Case {
    const char* name;
    bool param;
    OleDate last;
  } cases[] = {{"no parameters", false, At(12, 14)},
               {"a null time", true, OleDate::Null()},
               {"before 1900", true, OleDate::FromParts(1899, 12, 31, 12)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The three cases share the fixture's boxes; without clearing, the count of one below would
    // hold for the first case only.
    boxes.shown.clear();
    samples.param = c.param;
    samples.last = c.last;
    auto w = Open();
    ASSERT_TRUE(PumpUntil([&] { return !w->isVisible(); }));
    EXPECT_EQ(w->result(), QDialog::Rejected);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, L"Данные не обнаружены");
    EXPECT_EQ(boxes.shown[0].icon, vexo::BoxIcon::Information);
    // The parameters alone decide: no range is requested from the server before the window gives
    // up.
    EXPECT_TRUE(server->opened.empty());
  }
}

TEST_F(GrafStaticticWindow, ThePeriodsButtonsReadOnlyWhatTheyAdd) {
  auto w = Open();
  // A reference into the window's state, so the checks after each click see the new period without
  // fetching it again.
  const auto& v = w->View().values;
  ASSERT_EQ(server->opened.size(), 1u);
  // The first load covers 10 to 12 March; midnight of the 13th is where the next piece has to
  // start.
  const OleDate cacheEnd(At(13, 0).Value());
  Click(*w, CGrafStatictic::kDayForward);
  EXPECT_EQ(v.start.ToParts(), At(11, 0).ToParts());
  ASSERT_EQ(server->opened.size(), 2u);
  EXPECT_EQ(server->opened[1].first.ToParts(), cacheEnd.ToParts()) << "from the old range's end on";
  EXPECT_EQ(server->opened[1].second.ToParts(), (vexo::DateTimeParts{2026, 3, 13, 23, 59, 59}));

  Click(*w, CGrafStatictic::kDayBack);
  // The range read is now 10 to 13 March, and stepping back to 10 to 12 needs nothing new.
  EXPECT_EQ(server->opened.size(), 2u) << "inside the range read";
  Click(*w, CGrafStatictic::kBack);
  EXPECT_EQ(v.start.ToParts(), At(7, 0).ToParts()) << "back by its own three days";
  EXPECT_EQ(v.end.ToParts(), (vexo::DateTimeParts{2026, 3, 9, 23, 59, 59}));
  ASSERT_EQ(server->opened.size(), 3u);
  EXPECT_EQ(server->opened[2].second.ToParts(), (vexo::DateTimeParts{2026, 3, 9, 23, 59, 59}));
  Click(*w, CGrafStatictic::kForward);
  Click(*w, CGrafStatictic::kForward);
  // The first step forward returns to 10 to 12 March, already read; the second goes to 13 to 15,
  // of which only the 13th is there.
  EXPECT_EQ(v.start.ToParts(), At(13, 0).ToParts());
  EXPECT_EQ(server->opened.size(), 4u) << "only the 14th and 15th";

  // "Параметры графика": a period far away, read whole; cancelled, nothing changes.
  vexo::paramgraf::Values far{At(20, 0), OleDate(At(21, 0).Value() + 86399 * gs::kSecond), 3, 7};
  edited = far;
  Click(*w, CGrafStatictic::kParams);
  // The dialog is offered the period and kind on show, not those of the first load.
  EXPECT_EQ(asked.start.ToParts(), At(13, 0).ToParts());
  EXPECT_EQ(asked.kind, 1);
  EXPECT_EQ(v.kind, 3);
  EXPECT_EQ(v.division, 7);
  EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("7003"))->currentIndex(), 7);
  ASSERT_EQ(server->opened.size(), 5u);
  EXPECT_EQ(server->opened[4].first.ToParts(), At(20, 0).ToParts());
  edited.reset();
  Click(*w, CGrafStatictic::kParams);
  EXPECT_EQ(server->opened.size(), 5u);
  EXPECT_EQ(v.kind, 3);
}

TEST_F(GrafStaticticWindow, AClickWhileTheServerIsReadWaitsForNothing) {
  auto w = Open();
  // Set on the live double after Open(), so the first load runs undisturbed and only the next read
  // has a click inside it.
  server->during = [&] { Click(*w, CGrafStatictic::kDayForward); };
  Click(*w, CGrafStatictic::kForward);
  EXPECT_EQ(server->opened.size(), 2u);
  // Three days on from the 10th is the 13th; had the inner click counted too, the start would be
  // the 14th.
  EXPECT_EQ(w->View().values.start.ToParts(), At(13, 0).ToParts());
}

TEST_F(GrafStaticticWindow, ASlotUnderALongGapIsHatched) {
  // With hourly samples this drops those of 11:00, 12:00 and 13:00 and keeps 10:00 and 14:00.
  samples.gapFrom = At(12, 10, 30);
  samples.gapTo = At(12, 13, 30);
  samples.last = At(12, 23);
  auto w = Open();
  Click(*w, CGrafStatictic::kDayForward);
  Click(*w, CGrafStatictic::kDayForward);  // 12 to 14 March, the gap's day first
  QApplication::processEvents();
  // No samples from 11:00 to 13:00: one row from 10:00 to 14:00, alone over the 11:00 and 12:00 slots.
  const QImage image = w->Chart()->grab().toImage();
  const auto& hot = w->Chart()->HotRects();
  ASSERT_EQ(hot.size(), 72u);
  const auto countColour = [&](int slot, QColor colour) {
    const QRect r = w->Chart()->Mapping().mapRect(hot[static_cast<std::size_t>(slot)].rect.normalized());
    int n = 0;
    // The columns at the bar's edges are left out, so neither its outline nor a neighbouring bar
    // is counted.
    for (int x = r.left() + 2; x < r.right() - 1; ++x)
      for (int y = r.top(); y <= r.bottom(); ++y)
        if (image.pixelColor(x, y) == colour) ++n;
    return n;
  };
  const QColor bars(0, 128, 255);
  // Slots 9 and 14 are filled as usual. They prove that the colour and the mapping are right,
  // without which the zeros for 11 and 12 would say nothing.
  EXPECT_GT(countColour(9, bars), 0);
  EXPECT_EQ(countColour(11, bars), 0) << "hatched, not filled";
  EXPECT_EQ(countColour(12, bars), 0);
  EXPECT_GT(countColour(14, bars), 0);
  Shot(*w, "grafstat-hatched.png");
}

TEST_F(GrafStaticticWindow, APeriodWithoutRowsShowsNoInformation) {
  auto w = Open();
  edited = vexo::paramgraf::Values{At(25, 0), OleDate(At(25, 0).Value() + 86399 * gs::kSecond), 1, 0};
  // The server has nothing that late.
  server->gapFrom = At(24, 0);
  server->gapTo = At(27, 0);
  Click(*w, CGrafStatictic::kParams);
  QApplication::processEvents();
  EXPECT_TRUE(w->View().rows->empty());
  EXPECT_TRUE(w->Chart()->HotRects().empty());
  Shot(*w, "grafstat-noinfo.png");
}

TEST_F(GrafStaticticWindow, TheRemoteLinksRecordsMoveTheProgressBar) {
  auto w = Open();
  auto* progress = w->findChild<QProgressBar*>(QStringLiteral("1020"));
  // The first number is the record reached, the second the total. The messages take effect through
  // the event loop, hence the wait for the second one's value.
  w->Post(vexo::kMsgRecord, 3, 40);
  w->Post(vexo::kMsgRecord, 4, 40);
  ASSERT_TRUE(PumpUntil([&] { return progress->value() == 4; }));
  EXPECT_EQ(progress->maximum(), 40);
}

}  // namespace
