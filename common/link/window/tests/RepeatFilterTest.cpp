#include "common/link/window/RepeatFilter.h"

#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The dispatcher link's figures (numbers 1 to 255, 127 behind) and the V7 link's (1 to 127, 63).
constexpr std::uint32_t kSpan = vexo::ResendSpanMs(5, 2000);
vexo::RepeatFilter DispFilter() { return vexo::RepeatFilter(255, 127, kSpan); }
vexo::RepeatFilter V7Filter() { return vexo::RepeatFilter(127, 63, kSpan); }
// The check value a peer's frame under this number carries in its first run.
std::uint16_t Check(int seq) { return static_cast<std::uint16_t>(0x5A00 ^ seq); }

TEST(RepeatFilter, SpanCoversFiveSendsTwoSecondsApartAndAMargin) { EXPECT_EQ(kSpan, 10000u); }

TEST(RepeatFilter, TellsRepetitionsFromNewNumbersOnTheDispatcherLink) {
  struct Case {
    const char* name;
    std::vector<int> before;
    int seq;
    bool other;  // another frame under the number than the one received before
    bool isNew;
  };
  std::vector<int> upTo40(40), upTo255(255);
  std::iota(upTo40.begin(), upTo40.end(), 1);
  std::iota(upTo255.begin(), upTo255.end(), 1);
  const Case cases[] = {
      {"first", {}, 9, false, true},
      {"newest again", {1, 2, 3}, 3, false, false},
      {"20 newer since", upTo40, 20, false, false},
      {"late, never seen", {1, 2, 4}, 3, false, true},
      {"127 behind, seen", upTo255, 128, false, false},
      {"128 behind, the same frame: a late resend", upTo255, 127, false, false},
      {"128 behind, another frame: wrapped", upTo255, 127, true, true},
      {"after 255 comes 1", upTo255, 1, true, true},
      {"not numbered", {1}, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = DispFilter();
    for (int s : c.before) ASSERT_TRUE(f.Accept(s, Check(s), 1000));
    const std::uint16_t check = c.other ? static_cast<std::uint16_t>(~Check(c.seq)) : Check(c.seq);
    EXPECT_EQ(f.Accept(c.seq, check, 1000), c.isNew);
    if (c.seq != 0) {
      EXPECT_FALSE(f.Accept(c.seq, check, 1000));  // recorded either way
    }
  }
}

TEST(RepeatFilter, SpansTheNewestAndTheSixtyThreeBeforeOnTheV7Link) {
  struct Case {
    const char* name;
    std::vector<int> received;
    int probe;
    std::uint32_t later;  // ms after the last number
    bool seen;
  };
  const Case cases[] = {
      {"nothing yet", {}, 5, 0, false},
      {"the newest", {5}, 5, 0, true},
      {"63 behind", {1, 64}, 1, 0, true},
      {"passed over", {1, 10}, 5, 0, false},
      {"63 ahead is new", {1}, 64, 0, false},
      {"a full round later, the same frame", {5, 60, 110, 30}, 5, 0, true},
      {"across the wrap", {120, 127, 3}, 120, 0, true},
      {"late arrival", {1, 10, 5}, 5, 0, true},
      {"kept for the resend span", {5}, 5, kSpan, true},
      {"forgotten after it", {5}, 5, kSpan + 1, false},
      {"out of range", {0, 200}, 200, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto filter = V7Filter();
    for (int s : c.received) filter.Note(s, Check(s), 1000);
    EXPECT_EQ(filter.Seen(c.probe, Check(c.probe), 1000 + c.later), c.seen);
  }
}

// A peer that resends a frame after numbering far past it, as a station at 5 % loss does (54 to
// 70 numbers back, beyond the 63 the window allows): every frame is handed over once, and the
// numbering's next rounds under the same numbers are new frames.
TEST(RepeatFilter, ALateResendIsARepeatHoweverFarTheNumberingHasRun) {
  struct Case {
    const char* name;
    vexo::RepeatFilter filter;
    int top;
  };
  Case cases[] = {{"V7", V7Filter(), 127}, {"dispatcher", DispFilter(), 255}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kFrames = 2000;
    const auto seqOf = [&](int frame) { return (frame - 1) % c.top + 1; };
    const auto checkOf = [](int frame) { return static_cast<std::uint16_t>(frame * 40503u); };
    std::uint32_t now = 0xFFFFF000u;  // 5 ms a frame, across the wrap of the tick count
    int handed = 0, resent = 0;
    for (int frame = 1; frame <= kFrames; ++frame, now += 5) {
      handed += c.filter.Accept(seqOf(frame), checkOf(frame), now) ? 1 : 0;
      // After every 17th frame one comes again from 54 to 70 numbers back.
      const int back = 54 + (frame / 17) % 17;
      if (frame % 17 == 0 && frame > back) {
        ++resent;
        handed += c.filter.Accept(seqOf(frame - back), checkOf(frame - back), now) ? 1 : 0;
      }
    }
    EXPECT_GT(resent, 100);
    EXPECT_EQ(handed, kFrames);
  }
}

// A peer that restarts numbers from 1 again; whatever it sent before its restart is older than
// the resend span, so every number of its second run is new, even below the old newest.
TEST(RepeatFilter, APeerHeardAgainAfterTheSpanStartsAfresh) {
  struct Case {
    const char* name;
    vexo::RepeatFilter filter;
    int firstRun;
  };
  Case cases[] = {{"dispatcher", DispFilter(), 100}, {"V7", V7Filter(), 100}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t now = 0xFFFFF000u;  // across the wrap of the tick count
    for (int s = 1; s <= c.firstRun; ++s) ASSERT_TRUE(c.filter.Accept(s, Check(s), now++));
    now += kSpan + 1;
    int handled = 0;
    for (int s = 1; s <= c.firstRun; ++s) handled += c.filter.Accept(s, Check(s), now++) ? 1 : 0;
    EXPECT_EQ(handled, c.firstRun);
    // The second run's own resends are still caught.
    EXPECT_FALSE(c.filter.Accept(c.firstRun - 3, Check(c.firstRun - 3), now));
  }
}

// A peer killed and started again at once numbers from 1 within the memory time: its frames
// carry other check values than the ones remembered under those numbers.
TEST(RepeatFilter, AnotherCheckValueUnderAKnownNumberIsANewFrame) {
  struct Case {
    const char* name;
    int seq;
    bool sameCheck;
    bool isNew;
    bool earlierKept;  // 50 still a repetition of the first run
  };
  const Case cases[] = {
      {"resend of 1", 1, true, false, true},
      {"resend of 60", 60, true, false, true},
      {"other frame as 1", 1, false, true, false},
      {"other frame as 60", 60, false, true, false},
      {"never seen, other check", 150, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = DispFilter();
    for (int s = 1; s <= 100; ++s) ASSERT_TRUE(f.Accept(s, Check(s), 1000));
    const std::uint16_t check = c.sameCheck ? Check(c.seq) : static_cast<std::uint16_t>(~Check(c.seq));
    EXPECT_EQ(f.Accept(c.seq, check, 1000), c.isNew);
    EXPECT_FALSE(f.Accept(c.seq, check, 1000));  // this frame's own resend
    EXPECT_EQ(f.Seen(50, Check(50), 1000), c.earlierKept);
  }
}

// The restarted peer's whole second run is heard, however many numbers it shares with the first.
TEST(RepeatFilter, APeerRestartedAtOnceIsHeardFromItsFirstFrame) {
  struct Case {
    const char* name;
    vexo::RepeatFilter filter;
  };
  Case cases[] = {{"dispatcher", DispFilter()}, {"V7", V7Filter()}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t now = 0xFFFFF000u;
    for (int s = 1; s <= 100; ++s) ASSERT_TRUE(c.filter.Accept(s, Check(s), now++));
    int handled = 0;
    for (int s = 1; s <= 100; ++s)
      handled += c.filter.Accept(s, static_cast<std::uint16_t>(s), now++) ? 1 : 0;
    EXPECT_EQ(handled, 100);
    EXPECT_FALSE(c.filter.Accept(97, 97, now));
  }
}

TEST(RepeatFilter, ResetForgetsAtOnce) {
  auto f = V7Filter();
  f.Note(7, Check(7), 0);
  ASSERT_TRUE(f.Seen(7, Check(7), 0));
  f.Reset();
  EXPECT_FALSE(f.Seen(7, Check(7), 0));
  EXPECT_TRUE(f.Accept(7, Check(7), 0));
}

// Relayed answers repeat themselves: the same content under each number of round after round,
// faster than the resend span, is a new frame every time; a resend of one is still caught.
TEST(RepeatFilter, AlikeFramesRoundAfterRoundAreEachNew) {
  struct Case {
    const char* name;
    vexo::RepeatFilter filter;
    int top;
  };
  Case cases[] = {{"dispatcher", DispFilter(), 255}, {"V7", V7Filter(), 127}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t now = 0;
    int handed = 0;
    for (int frame = 1; frame <= 4 * c.top; ++frame, now += 2)
      handed += c.filter.Accept((frame - 1) % c.top + 1, 0x1234, now) ? 1 : 0;
    EXPECT_EQ(handed, 4 * c.top);
    EXPECT_FALSE(c.filter.Accept(c.top - 5, 0x1234, now)) << "a resend from behind";
  }
}

}  // namespace
