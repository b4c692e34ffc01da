/*
 * Checks how stored texts become window and frame positions, and which document template a view
 * kind selects. The functions take the text, the screen or client size and the pixels per inch as
 * arguments, so no window is needed. Text with too few numbers gives way to a computed default,
 * and the formatting functions are checked against the same number order that the reading side
 * accepts.
 */
#include "console/shell/Placement.h"

#include <gtest/gtest.h>

#include "console/shell/DocTemplates.h"

namespace {

TEST(WindowPos, TenNumbersOrTheDefault) {
  // The default keeps this rectangle's left, top and right, and computes only the bottom from the
  // screen height.
  const WindowPlacement current{0, 3, -1, -1, -1, -1, {10, 20, 810, 620}};
  struct Case {
    const char* name;
    const wchar_t* text;
    WindowPlacement want;
  };
  // A full text is used except that its second number, 3, becomes 1 here. Any flaw rejects the
  // whole text: nine good numbers give the default, with the bottom at 1080 - 24 = 1056, and none
  // of the nine is used.
  const Case cases[] = {
      {"ten numbers, shown normally",
       L"2,3,-32000,-32000,-1,-1,5,6,1005,806",
       {2, 1, -32000, -32000, -1, -1, {5, 6, 1005, 806}}},
      {"nine numbers", L"0,1,-1,-1,-1,-1,5,6,1005", {0, 3, -1, -1, -1, -1, {10, 20, 810, 1080 - 24}}},
      {"a word", L"0,1,-1,-1,-1,-1,5,6,1005,x", {0, 3, -1, -1, -1, -1, {10, 20, 810, 1080 - 24}}},
      {"empty", L"", {0, 3, -1, -1, -1, -1, {10, 20, 810, 1080 - 24}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StartPlacement(c.text, current, 1080, 96), c.want);
  }
  // The task bar's room scales with the pixels per inch.
  EXPECT_EQ(StartPlacement(L"", current, 1080, 144).normal.bottom, 1080 - 36);
  // At 144 pixels per inch the room is 24 * 144 / 96 = 36. At 400 the same sum would give 100, but
  // the unscaled 24 is expected, so scaling does not extend to such a value.
  EXPECT_EQ(StartPlacement(L"", current, 1080, 400).normal.bottom, 1080 - 24);
}

TEST(WindowPos, WritesWhatItReads) {
  const WindowPlacement p{2, 1, -1, -1, -8, -8, {12, 34, 1012, 834}};
  EXPECT_EQ(FormatWindowPos(p), L"2,1,-1,-1,-8,-8,12,34,1012,834");
  EXPECT_EQ(ParseWindowPos(FormatWindowPos(p)), p);
}

TEST(FramePos, StoredTextOrTheDefaultOfEachFrame) {
  struct Case {
    const char* name;
    FrameKind kind;
    const wchar_t* stored;
    FramePos want;
  };
  // The stored order is height, width, top, left, while FramePos starts with left and top, so
  // "400,600,0,250" reads as {250, 0, 600, 400}. The defaults come from a 1000 by 800 area: the
  // journal starts at 480 and gets 320 - 108 = 212 in height.
  const Case cases[] = {
      {"tree", FrameKind::kTree, L"", {0, 0, 250, 480}},
      {"lift view", FrameKind::kLiftView, L"", {250, 0, 730, 480}},
      {"journal", FrameKind::kJournal, L"", {0, 480, 980, 212}},
      {"TabPos height, width, top, left", FrameKind::kLiftView, L"400,600,0,250", {250, 0, 600, 400}},
      {"three numbers", FrameKind::kTree, L"400,600,0", {0, 0, 250, 480}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InitialFramePos(c.kind, c.stored, 1000, 800, 96), c.want);
  }
  // The 108 taken from the journal's height grows with the pixels per inch: 108 * 120 / 96 = 135,
  // which leaves 185.
  EXPECT_EQ(InitialFramePos(FrameKind::kJournal, L"", 1000, 800, 120).height, 320 - 135);
  EXPECT_EQ(FormatFramePos({250, 0, 600, 400}), L"400,600,0,250");
}

TEST(DocTemplates, LiftViewsShareTabPosAndFollowTheViewKind) {
  struct Case {
    int viewKind;
    std::uint32_t id;
  };
  const Case cases[] = {{2, 205}, {3, 183}, {5, 207}, {6, 208}, {7, 209}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.viewKind);
    const DocTemplate* t = TemplateOfViewKind(c.viewKind);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, c.id);
    EXPECT_STREQ(t->placementAttr, L"TabPos");
  }
  // Kinds without a template give null, so a caller has to test the pointer before using it.
  EXPECT_EQ(TemplateOfViewKind(1), nullptr);
  EXPECT_EQ(TemplateOfViewKind(4), nullptr);
  EXPECT_EQ(TemplateOfViewKind(0), nullptr);
}

}  // namespace
