/*
 * Plays runs of error lines through RepeatLines with made-up times, so no test waits on a real
 * clock. Written imitates a receiver and collects what would reach its log; the table compares
 * that with the expected lines. The other tests call the class directly to check the sender limit,
 * the waiting time and the draining.
 */
#include "common/link/errors/RepeatLines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using vexo::RepeatLines;
using Lines = std::vector<std::wstring>;

// What a receiver writes for a run of error lines: the admitted lines as they come, then what
// Due gives at each step. Each step is {kind, sender, text, ms since the start}.
struct Step {
  std::uint32_t kind;
  std::uint64_t sender;
  const wchar_t* text;
  std::uint32_t at;
};

Lines Written(RepeatLines& r, const std::vector<Step>& steps, std::uint32_t end) {
  Lines out;
  // With this base the clock passes zero 256 ms into a run, so the longer cases also test the
  // period arithmetic across the wrap.
  const std::uint32_t base = 0xFFFFFF00u;  // the tick count wraps during the run
  for (const auto& s : steps) {
    // Due runs before Admit, so the summary of an ended period stands ahead of the step's own
    // line.
    for (auto& l : r.Due(base + s.at)) out.push_back(l);
    if (r.Admit(s.kind, s.sender, s.text, base + s.at)) out.push_back(s.text);
  }
  for (auto& l : r.Due(base + end)) out.push_back(l);
  return out;
}

TEST(RepeatLines, OneLineASecondWithTheCountForEachKindAndSender) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::uint32_t end;
    Lines written;
  };
  // In the flood, the line at 0 is written and the one at 500 counted. At 1500 Due gives a count
  // of 1 and starts a new period, so the lines at 1500 and 1600 are counted as 2; at 2500 the same
  // happens again and leaves 1 for the end. After a quiet second Due has dropped the entry
  // instead, so the line at 1000 is written in full.
  const Case cases[] = {
      {"a single line", {{1, 7, L"a", 0}}, 5000, {L"a"}},
      {"a burst within the second",
       {{1, 7, L"a", 0}, {1, 7, L"a", 10}, {1, 7, L"a", 20}, {1, 7, L"a", 999}},
       1000,
       {L"a", RepeatLines::Summary(L"a", 3)}},
      {"counted but not yet due", {{1, 7, L"a", 0}, {1, 7, L"a", 10}}, 999, {L"a"}},
      {"a flood over three seconds",
       {{1, 7, L"a", 0}, {1, 7, L"a", 500}, {1, 7, L"a", 1500}, {1, 7, L"a", 1600}, {1, 7, L"a", 2500}},
       3500,
       {L"a", RepeatLines::Summary(L"a", 1), RepeatLines::Summary(L"a", 2), RepeatLines::Summary(L"a", 1)}},
      {"other senders and kinds are lines of their own",
       {{1, 7, L"a", 0}, {1, 8, L"b", 1}, {2, 7, L"c", 2}, {1, 7, L"a", 3}},
       2000,
       {L"a", L"b", L"c", RepeatLines::Summary(L"a", 1)}},
      {"again after a quiet second", {{1, 7, L"a", 0}, {1, 7, L"a", 1000}}, 3000, {L"a", L"a"}},
      {"the last text counted stands for them",
       {{1, 7, L"a 1", 0}, {1, 7, L"a 2", 5}, {1, 7, L"a 3", 6}},
       1006,
       {L"a 1", RepeatLines::Summary(L"a 3", 2)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RepeatLines r;
    EXPECT_EQ(Written(r, c.steps, c.end), c.written);
  }
}

TEST(RepeatLines, ForgedSendersBeyondTheLimitShareOneLine) {
  RepeatLines r;
  int written = 0;
  for (std::uint64_t sender = 0; sender < 10 * RepeatLines::kMaxSenders; ++sender)
    written += r.Admit(1, sender, L"x", 0) ? 1 : 0;
  // The first 256 senders get entries of their own and the 257th opens the shared one, which makes
  // 257 written lines. Of 2560 senders that leaves 2303 counted, or 9 * 256 - 1.
  EXPECT_EQ(written, static_cast<int>(RepeatLines::kMaxSenders) + 1);
  EXPECT_EQ(r.Due(1000), Lines{RepeatLines::Summary(L"x", 9 * RepeatLines::kMaxSenders - 1)});
}

TEST(RepeatLines, TellsWhenTheNextLineIsDueAndDrainsOnStop) {
  RepeatLines r;
  EXPECT_FALSE(r.NextDue(0));
  r.Admit(1, 7, L"a", 100);
  EXPECT_FALSE(r.NextDue(100));  // nothing counted: nothing to write later
  r.Admit(1, 7, L"a", 300);
  // The period runs from the written line at 100, not from the counted one at 300, so at 400 there
  // are 700 ms left.
  EXPECT_EQ(r.NextDue(400), std::chrono::milliseconds(700));
  EXPECT_EQ(r.NextDue(5000), std::chrono::milliseconds(0));
  EXPECT_EQ(r.Drain(), Lines{RepeatLines::Summary(L"a", 1)});
  EXPECT_FALSE(r.NextDue(5000));
}

}  // namespace
