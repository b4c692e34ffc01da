/*
 * Checks the panel's pure layout arithmetic on plain numbers, with no window involved. Saved
 * placement text becomes a rectangle and goes back to text, a window rectangle is fitted to the
 * shafts it has to show, and the shafts are laid out in bands from the bottom up. Rectangles are
 * written left, top, right, bottom, and higher scale numbers mean smaller drawing.
 */
#include "console/lifttools/tooldlg/PanoraLayout.h"

#include <gtest/gtest.h>

namespace vexo::tooldlg {
namespace {

TEST(PanoraPlacement, SavedOrAtTheRightEdge) {
  struct Case {
    const char* name;
    std::wstring saved;
    PanoraRect rect;
  };
  // The saved text holds height, width, top, left. With 900,300,0,1700 the right edge would be
  // 2000, so the window moves 80 to the left and starts at 1620. Without four numbers the default
  // is a strip 200 wide at the right edge, over the full screen height.
  const Case cases[] = {
      {"moved in to end on the screen", L"900,300,0,1700", {1620, 0, 1920, 900}},
      {"kept where it fits", L"500,300,40,100", {100, 40, 400, 540}},
      {"three numbers: the default", L"900,300,0", {1720, 0, 1920, 1080}},
      {"nothing saved", L"", {1720, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PanoraPlacement(c.saved, 1920, 1080), c.rect);
  }
  EXPECT_EQ(PanoraPlacementText({1620, 0, 1920, 900}), L"900,300,0,1620");
}

TEST(PanoraPlacement, ExtendedFullFormFallsBackToTheShortOne) {
  // In the full form the second number is the show state and the last four are the normal
  // rectangle as left, top, right, bottom.
  const auto full = PanoraExPlacement(L"2,3,-1,-1,-8,-8,10,20,610,720", L"", 1920, 1080);
  EXPECT_EQ(full.show, 3u);
  EXPECT_EQ(full.normal, (PanoraRect{10, 20, 610, 720}));
  EXPECT_EQ(FullPlacementText(full), L"2,3,-1,-1,-8,-8,10,20,610,720");
  // Nine numbers are one too few for the full form, so none of them is used. The short text
  // supplies the rectangle and, as its optional fifth number, the show state, which is 1 when
  // absent.
  const auto nine = PanoraExPlacement(L"2,3,-1,-1,-8,-8,10,20,610", L"900,300,0,1700,3", 1920, 1080);
  EXPECT_EQ(nine.normal, (PanoraRect{1620, 0, 1920, 900}));
  EXPECT_EQ(nine.show, 3u);
  const auto none = PanoraExPlacement(L"", L"900,300", 1920, 1080);
  EXPECT_EQ(none.normal, (PanoraRect{1720, 0, 1920, 1080}));
  EXPECT_EQ(none.show, 1u);
}

TEST(PanoraPlacement, LiftList) { EXPECT_EQ(PanoraListText({1, 22, 3}), L"1;22;3;"); }

TEST(PanoraFit, WindowGrowsWhereTheScreenHasRoom) {
  const std::vector<PanoraShaft> five(5,
                                      PanoraShaft{9, 0});  // at scale 0: width 520, height 9*34+48+40 = 394
  struct Case {
    const char* name;
    std::vector<PanoraShaft> shafts;
    int clientW, clientH;
    PanoraRect normal;
    int screenW;
    PanoraFit fit;
  };
  // The missing or surplus width is applied to one edge. Five shafts need 520: a client of 400
  // adds 120 at the right, or at the left when the right edge would pass the screen (1910 + 120 =
  // 2030), and a client of 600 moves the left edge in by 80. Spare height alone changes nothing,
  // as the first case shows with 400 against 394. In the last case the rows are the largest first
  // number plus the largest second, 11 + 2 = 13, so the bottom moves by 442 + 88 - 300 = 230.
  const Case cases[] = {
      {"fits: nothing", five, 520, 400, {100, 0, 620, 440}, 1920, {false, 0, {100, 0, 620, 440}}},
      {"room at the right", five, 400, 394, {100, 0, 420, 440}, 1920, {true, 0, {100, 0, 540, 440}}},
      {"no room at the right: the left edge moves",
       five,
       400,
       394,
       {1500, 0, 1910, 440},
       1920,
       {true, 0, {1380, 0, 1910, 440}}},
      {"too wide: a smaller scale, the left edge to 0",
       std::vector<PanoraShaft>(20, PanoraShaft{9, 0}),
       400,
       2000,
       {1500, 0, 1900, 2000},
       1920,
       {true, 1, {0, 0, 1900, 2000}}},
      {"too wide at scale 1 as well: scale 2",
       std::vector<PanoraShaft>(22, PanoraShaft{9, 0}),
       400,
       2000,
       {1000, 0, 1400, 2000},
       1920,
       {true, 2, {0, 0, 1400, 2000}}},
      {"wider than needed: narrows from the left",
       five,
       600,
       394,
       {100, 0, 620, 440},
       1920,
       {true, 0, {180, 0, 620, 440}}},
      {"taller: the bottom moves down",
       {{9, 2}, {11, 0}},
       220,
       300,
       {100, 0, 300, 340},
       1920,
       {true, 0, {100, 0, 300, 340 + 13 * 34 + 88 - 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanoraFitInput in;
    in.shafts = c.shafts;
    in.clientWidth = c.clientW;
    in.clientHeight = c.clientH;
    in.normal = c.normal;
    in.screenWidth = c.screenW;
    in.screenHeight = 1080;
    const PanoraFit fit = FitPanora(in);
    EXPECT_EQ(fit.changed, c.fit.changed);
    EXPECT_EQ(fit.scale, c.fit.scale);
    EXPECT_EQ(fit.normal, c.fit.normal);
  }
}

TEST(PanoraBands, ShaftsFillBandsUpward) {
  const std::vector<PanoraShaft> six(6, PanoraShaft{5, 0});
  // A width of 500 takes five shafts, and the sixth opens band 1 at position 0.
  const auto b = PanoraBands::Lay(six, 500, 1000, 300);
  EXPECT_EQ(b.scale, 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.places[static_cast<std::size_t>(i)].band, 0) << i;
  EXPECT_EQ(b.places[5].band, 1);
  EXPECT_EQ(b.places[5].position, 0);
  // Band 0: top = 1000 - 48 - (5*34+15) = 767; the next band's bottom 16 above it.
  EXPECT_EQ(b.places[0].rect, (PanoraRect{15, 767, 70, 952}));
  EXPECT_EQ(b.bottom[1], 751);
  EXPECT_EQ(b.places[5].rect.top, 751 - 48 - 185);

  // Scale 2, row 14: tops 300 and 286 (floors 20 and 21 over a band bottom of 16+300+295): the
  // second does not lie above 284.
  const auto s2 = PanoraBands::Lay({{20, 0}, {21, 0}, {1, 0}}, 160, 16 + 15 + 20 * 14 + 300, 0, 2);
  EXPECT_EQ(s2.places[0].rect.top, 300);
  EXPECT_EQ(s2.places[1].rect.top, 286);
  EXPECT_EQ(s2.places[2].band, 1);
  // The next band's bottom is set by the first shaft, 300 - 16 = 284. A later shaft is compared
  // with that value, not with its own top less 16, so the top at 286 leaves it unchanged.
  EXPECT_EQ(s2.bottom[1], 284);
}

TEST(PanoraBands, NoEleventhBandAndSmallerScalesForTallShafts) {
  // At width 100 each band holds one shaft, so eleven shafts run out of bands. The one left over
  // is marked with band -1, which callers must check before using its place.
  const auto b = PanoraBands::Lay(std::vector<PanoraShaft>(11, PanoraShaft{1, 0}), 100, 10000, 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b.places[static_cast<std::size_t>(i)].band, i);
  EXPECT_EQ(b.places[10].band, -1);

  const auto tall = PanoraBands::Lay({{14, 0}}, 500, 500, 0);
  EXPECT_EQ(tall.scale, 1) << "14 floors take 14*34+15+48 > 500 at scale 0, 14*26+15+32 at 1";
  EXPECT_FALSE(tall.overflow);
  // At scale 2 this shaft needs 60*14 + 15 + 16 = 871 of 500. No smaller scale follows, so the top
  // is held at 0 instead of going negative and overflow is reported.
  const auto tallest = PanoraBands::Lay({{60, 0}}, 500, 500, 0);
  EXPECT_EQ(tallest.scale, 2);
  EXPECT_TRUE(tallest.overflow) << "kept at scale 2";
  EXPECT_EQ(tallest.places[0].rect.top, 0);
}

}  // namespace
}  // namespace vexo::tooldlg
