#include "common/link/window/ReplyWindow.h"

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/window/RepeatFilter.h"

namespace {

using Window = vexo::ReplyWindow<std::string>;

// The two links' figures: the dispatcher link's and the V7 link's.
struct Link {
  const char* name;
  vexo::ReplyWindowFigures figures;
};
const Link kLinks[] = {
    {"dispatcher link", {7, 255, 127, 100, 2000, 5}},
    {"V7 link", {5, 127, 63, 100, 2000, 5}},
};

// The number `ahead` places after `from` in the cycle 1 to top.
int After(int from, int ahead, int top) { return (from - 1 + ahead) % top + 1; }

// The peer's repetition filter keeps 127 numbers behind the newest (63 on the V7 link): a number
// 128 or more ahead of one still being resent would look to it like that old one.
TEST(ReplyWindow, NeverNumbersAFrameFurtherAheadOfTheOldestThanThePeerCanTell) {
  struct Case {
    const char* name;
    int oldest;
    int aheadOfOldest;  // of the number asked about; maxAhead + 0 means the limit itself
    bool room;
  };
  for (const auto& link : kLinks) {
    SCOPED_TRACE(link.name);
    const int top = link.figures.top;
    const int maxAhead = link.figures.maxAhead;
    const Case cases[] = {
        {"next after the oldest", 1, 1, true},
        {"at the limit", 1, maxAhead, true},
        {"one past the limit", 1, maxAhead + 1, false},
        {"the farthest number of the cycle", 1, top - 1, false},
        {"at the limit across the wrap", top - 10, maxAhead, true},
        {"one past the limit across the wrap", top - 10, maxAhead + 1, false},
        {"the oldest at the top", top, maxAhead + 1, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Window w(link.figures);
      w.Keep("oldest", c.oldest);
      const int next = After(c.oldest, c.aheadOfOldest, top);
      EXPECT_EQ(Window::Ahead(c.oldest, next, top), c.aheadOfOldest % top);
      EXPECT_EQ(w.HasRoom(next), c.room);
      w.UpdateRoom(next);
      EXPECT_EQ(w.Room().IsSet(), c.room);
    }
  }
}

// What counts is the oldest frame still in flight: once it is acknowledged the limit moves on, and
// an empty window takes any number; a full one none.
TEST(ReplyWindow, TheLimitFollowsTheOldestInFlightAndTheCapacity) {
  for (const auto& link : kLinks) {
    SCOPED_TRACE(link.name);
    const int top = link.figures.top;
    const int maxAhead = link.figures.maxAhead;
    Window w(link.figures);
    EXPECT_TRUE(w.HasRoom(top));
    w.Keep("a", 1);
    w.Keep("b", 2);
    EXPECT_FALSE(w.HasRoom(After(1, maxAhead + 1, top)));
    EXPECT_EQ(w.Acknowledge([](int seq) { return seq == 1; }), 1u);
    EXPECT_TRUE(w.HasRoom(After(1, maxAhead + 1, top)));  // maxAhead after 2
    EXPECT_FALSE(w.HasRoom(After(1, maxAhead + 2, top)));

    Window full(link.figures);
    for (std::size_t i = 0; i < link.figures.capacity; ++i) full.Keep("f", static_cast<int>(i) + 1);
    EXPECT_FALSE(full.HasRoom(static_cast<int>(link.figures.capacity) + 1));
    full.Clear();
    EXPECT_TRUE(full.Room().IsSet());
    EXPECT_EQ(full.Size(), 0u);
  }
}

TEST(ReplyWindow, NumbersRunOneToTopThenOneAgain) {
  EXPECT_EQ(Window::Next(0, 255), 1);
  EXPECT_EQ(Window::Next(254, 255), 255);
  EXPECT_EQ(Window::Next(255, 255), 1);
  EXPECT_EQ(Window::Next(127, 127), 1);
  EXPECT_EQ(Window::Ahead(250, 5, 255), 10);
  EXPECT_EQ(Window::Ahead(5, 250, 255), 245);
}

// The times, from the first send, at which one unanswered frame goes out again, and when it is
// given up.
struct Schedule {
  std::vector<int> sends;
  int givenUpMs = -1;
};

Schedule RunUnanswered(const vexo::ReplyWindowFigures& figures, int ticks) {
  Window w(figures);
  w.Keep("frame", 1);
  Schedule s{{0}};
  for (int t = 1; t <= ticks; ++t) {
    w.Tick([&](std::string&) { s.sends.push_back(t * figures.tickMs); },
           [&](Window::Record& given) {
             EXPECT_EQ(given.frame, "frame");
             EXPECT_EQ(given.sends, figures.maxSends);
             s.givenUpMs = t * figures.tickMs;
           });
  }
  EXPECT_EQ(w.Size(), s.givenUpMs < 0 ? 1u : 0u);
  return s;
}

// A frame is sent every 2,000 ms until it went out five times, and given up at the next tick. The
// peer's repetition filter remembers a number for the resend span: the last resend must fall
// within it, a margin before its end, or the peer would take that resend for a new frame.
TEST(ReplyWindow, ResendsEveryPeriodUpToTheSendsAndStaysWithinTheResendSpan) {
  for (const auto& link : kLinks) {
    SCOPED_TRACE(link.name);
    const auto& f = link.figures;
    const Schedule s = RunUnanswered(f, 200);
    EXPECT_EQ(s.sends, (std::vector<int>{0, 2000, 4000, 6000, 8000}));
    EXPECT_EQ(s.givenUpMs, 8100);
    EXPECT_EQ(static_cast<int>(s.sends.size()), f.maxSends);
    EXPECT_EQ(static_cast<std::uint32_t>(s.sends.back()) + 2000, vexo::ResendSpanMs(f.maxSends, f.resendMs));
  }
}

// An acknowledgement of a later frame shows that the peer missed the earlier ones still waiting:
// they go out again at the next tick, not at their own time; a later one keeps its time.
TEST(ReplyWindow, FramesBeforeAnAcknowledgedOneAreResentAtTheNextTick) {
  for (const auto& link : kLinks) {
    SCOPED_TRACE(link.name);
    Window w(link.figures);
    w.Keep("one", 1);
    w.Keep("two", 2);
    w.Keep("three", 3);
    w.Keep("four", 4);
    EXPECT_EQ(w.Acknowledge([](int seq) { return seq == 3; }), 1u);
    EXPECT_EQ(w.Numbers(), (std::vector<int>{1, 2, 4}));
    std::vector<std::string> sent;
    w.Tick([&](std::string& frame) { sent.push_back(frame); }, [](Window::Record&) { FAIL(); });
    EXPECT_EQ(sent, (std::vector<std::string>{"one", "two"}));
    sent.clear();
    for (int t = 2; t < link.figures.resendMs / link.figures.tickMs; ++t)
      w.Tick([&](std::string& frame) { sent.push_back(frame); }, [](Window::Record&) { FAIL(); });
    EXPECT_TRUE(sent.empty());
    w.Tick([&](std::string& frame) { sent.push_back(frame); }, [](Window::Record&) { FAIL(); });
    EXPECT_EQ(sent, (std::vector<std::string>{"four"}));
  }
}

// A clock that grants a number of ticks, then reports the stop.
class CountedTicks : public vexo::LinkClock {
 public:
  explicit CountedTicks(int ticks) : m_left(ticks) {}
  bool WaitTick(vexo::Event& stop) override {
    ++m_waits;
    if (stop.IsSet()) return false;
    return m_left-- > 0;
  }
  int Waits() const { return m_waits; }

 private:
  int m_left;
  int m_waits = 0;
};

// The timer thread ticks on the clock it is given, ends when the clock reports the stop or the
// link stops running, and says so when a step found the peer lost.
TEST(ReplyWindow, TheTimerLoopTicksOnTheClockItIsGiven) {
  struct Case {
    const char* name;
    int granted;
    int lostAtStep;  // 0: never
    bool stopSet;
    int steps;
    bool lost;
  };
  const Case cases[] = {
      {"ticks until the clock stops", 3, 0, false, 3, false},
      {"the peer lost at the second step", 5, 2, false, 2, true},
      {"stopped before the first tick", 5, 0, true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountedTicks clock(c.granted);
    vexo::Event stop(vexo::Event::Mode::Manual, c.stopSet);
    std::atomic<bool> running{true};
    int steps = 0;
    const bool lost = Window::RunTicks(clock, stop, running, [&] { return ++steps == c.lostAtStep; });
    EXPECT_EQ(lost, c.lost);
    EXPECT_EQ(steps, c.steps);
  }
  CountedTicks clock(5);
  vexo::Event stop(vexo::Event::Mode::Manual, false);
  std::atomic<bool> running{true};
  int steps = 0;
  EXPECT_FALSE(Window::RunTicks(clock, stop, running, [&] {
    if (++steps == 2) running = false;  // the link stopped while a tick was handled
    return false;
  }));
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(clock.Waits(), 2);

  // The link stopped while the tick was being waited for, before the stop event was set: the
  // tick that comes is not handled.
  struct StoppingTicks : vexo::LinkClock {
    std::atomic<bool>* running = nullptr;
    bool WaitTick(vexo::Event&) override {
      *running = false;
      return true;
    }
  } stopping;
  running = true;
  stopping.running = &running;
  steps = 0;
  EXPECT_FALSE(Window::RunTicks(stopping, stop, running, [&] { return ++steps > 0; }));
  EXPECT_EQ(steps, 0);
}

}  // namespace
