/*
 * Checks the arithmetic between the document model and what the user sees: unit conversion, the
 * values of the paragraph dialog, the cutting of pages and the choice of header and footer for a
 * sheet. The cases call plain functions and need no window or printer. Lines builds its input
 * through the coded text reader, so the reader's rules show in the expected pages.
 */
#include <gtest/gtest.h>

#include "printforms/text/CodedText.h"
#include "printforms/text/Pages.h"
#include "printforms/text/Paragraph.h"
#include "printforms/text/Units.h"
#include "printforms/text/tests/StyledDump.h"

namespace {

TEST(Units, RoundToTheNearest) {
  struct Case {
    int hmm, twips;
  };
  // 21000 gives 11905 with remainder 5, which goes up to 11910; -1500 mirrors 1500.
  for (const auto& c : std::vector<Case>{{1500, 850}, {1000, 570}, {2540, 1440}, {0, 0}, {-1500, -850}, {21000, 11910}}) {
    SCOPED_TRACE(c.hmm);
    EXPECT_EQ(HmmToTwips(c.hmm), c.twips);
  }
  EXPECT_EQ(TwipsToMm(567), 10);
  EXPECT_EQ(TwipsToMm(283), 5);
  EXPECT_EQ(TwipsToMm(-283), -5);
  EXPECT_EQ(MmToTwips(15), 850);
  EXPECT_EQ(MmToTwips(5), 283);
  EXPECT_EQ(MmToTwips(-5), -283);
  EXPECT_NEAR(SpacingTwipsToMm(567), 10.0, 0.01);
  EXPECT_EQ(SpacingMmToTwips(10.0), 567);
}

ParaFormat Para(int start, int offset, int right = 0, Align align = Align::kLeft, int spacing = 0) {
  ParaFormat p;
  p.startIndent = start, p.offset = offset, p.rightIndent = right, p.align = align, p.lineSpacing = spacing;
  return p;
}

TEST(ParagraphDialogValues, ShowWhatIsSharedAndApplyInTwips) {
  const auto shown = ShowParagraphs({Para(567, 0, 283, Align::kCentre, 567)});
  EXPECT_EQ(shown.left, 10);
  EXPECT_EQ(shown.firstLine, 0);
  EXPECT_EQ(shown.right, 5);
  EXPECT_EQ(shown.align, 2);
  EXPECT_NEAR(shown.spacing, 10.0, 0.01);

  ParagraphValues accepted = shown;
  // The first line is relative to the left indent: 10 + 5 = 15 mm gives the start 850, and the
  // further lines lie 5 mm back, offset -283.
  accepted.firstLine = 5;
  const ParaFormat now = AcceptParagraph(accepted, Para(567, 0));
  EXPECT_EQ(now.startIndent, 850);
  EXPECT_EQ(now.offset, -283);
  EXPECT_EQ(now.rightIndent, 283);
  EXPECT_EQ(now.align, Align::kCentre);
  EXPECT_EQ(now.lineSpacing, 567);

  // Paragraphs that differ show 0 and no alignment; no alignment keeps each one's own.
  const auto mixed = ShowParagraphs({Para(300, 0, 0, Align::kRight), Para(850, -283, 0, Align::kLeft)});
  EXPECT_EQ(mixed.left, 0);
  EXPECT_EQ(mixed.firstLine, 0);
  EXPECT_EQ(mixed.align, -1);
  EXPECT_EQ(AcceptParagraph(mixed, Para(0, 0, 0, Align::kRight)).align, Align::kRight);
  ParagraphValues tiny;
  // A spacing this small rounds to 0 twips, which replaces the old 300.
  tiny.spacing = 0.0005;
  EXPECT_EQ(AcceptParagraph(tiny, Para(0, 0, 0, Align::kLeft, 300)).lineSpacing, 0);

  ParagraphValues bad;
  // ValidateParagraph is true for values to be refused; 100 is still accepted.
  bad.spacing = 100.5;
  EXPECT_TRUE(ValidateParagraph(bad));
  bad.spacing = 100;
  EXPECT_FALSE(ValidateParagraph(bad));
}

StyledDoc Lines(const std::vector<std::wstring>& lines) { return ReadCodedText(lines, PageLayout{}, {}).doc; }

// The closing \r comes with the empty paragraph that the reader adds after the last line, so a
// page ended by a form feed lacks it. When only that empty paragraph follows a form feed, no page
// is made of it.
TEST(SplitPages, FormFeedsEndPages) {
  struct Case {
    const char* name;
    std::vector<std::wstring> lines;
    std::vector<std::wstring> pages;
  };
  const Case cases[] = {
      {"no form feed", {L"a", L"b"}, {L"a\rb\r"}},
      {"a form feed line", {L"a", L"\f", L"b"}, {L"a", L"b\r"}},
      {"a form feed after text", {L"a\f", L"b"}, {L"a", L"b\r"}},
      {"a form feed inside a line is text", {L"a\fb"}, {L"a\fb\r"}},
      {"a form feed at the end starts no sheet", {L"a", L"\f"}, {L"a"}},
      {"two pages in a row", {L"\f", L"\f", L"c"}, {L"", L"", L"c\r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::wstring> got;
    for (const auto& page : SplitPages(Lines(c.lines))) got.push_back(page.PlainText());
    EXPECT_EQ(got, c.pages);
  }
}

TEST(BandsOfSheet, HeaderFromTheSecondFooterToTheLastButOne) {
  // Both bands need a height, so the default layout at the end shows no header even on the second
  // sheet. A single sheet is first and last at once.
  PageLayout l;
  l.header = 1000, l.footer = 500;
  EXPECT_FALSE(BandsOfSheet(0, 3, l).header);
  EXPECT_TRUE(BandsOfSheet(0, 3, l).footer);
  EXPECT_TRUE(BandsOfSheet(1, 3, l).header);
  EXPECT_TRUE(BandsOfSheet(1, 3, l).footer);
  EXPECT_TRUE(BandsOfSheet(2, 3, l).header);
  EXPECT_FALSE(BandsOfSheet(2, 3, l).footer);
  EXPECT_FALSE(BandsOfSheet(0, 1, l).footer);
  EXPECT_FALSE(BandsOfSheet(1, 3, PageLayout{}).header);
}

}  // namespace
