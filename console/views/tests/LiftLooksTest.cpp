/*
 * Checks the calculations behind the lift view's drawing: picture size and place in a cell,
 * picture indexes, the look of a lift, and the tab strip with its shapes, clicks, colours and
 * menu. Most tests pass plain numbers or a set of facts and compare the result, so they need no
 * window. The look of a lift is settled by the first rule that applies, and its cases therefore
 * combine several facts to show which one wins. The tests of tab marks and menus use a small park,
 * since they depend on points and their alarm lifts.
 */
#include "console/views/LiftLooks.h"

#include <gtest/gtest.h>

#include "console/shell/Startup.h"
#include "console/views/tests/ViewFixture.h"

namespace {

using namespace vexo::views;

TEST(PictureSet, SizeAndPlaceFollowTheCell) {
  struct Case {
    const char* name;
    int cw, ch;
    // Each side loses 4 pixels, so a 50 x 40 cell gives 46 x 36. If either side is below 36, the
    // picture becomes a centred square of the smaller side: 30 x 20 gives 16, placed at (30 - 16)
    // / 2 = 7 and 2. In 35 x 40 the 4.5 pixels above the picture are rounded down to 4. Sides
    // under 6 give no picture.
    std::optional<PictureGeometry> want;
  } const cases[] = {
      {"full pictures", 36, 36, PictureGeometry{32, 32, 2, 2}},
      {"wide cell keeps both sides", 50, 40, PictureGeometry{46, 36, 2, 2}},
      {"small cell: square of the smaller side", 30, 20, PictureGeometry{16, 16, 7, 2}},
      {"just below full", 35, 40, PictureGeometry{31, 31, 2, 4}},
      {"smallest cell", 6, 6, PictureGeometry{2, 2, 2, 2}},
      {"too narrow", 5, 40, std::nullopt},
      {"too low", 40, 5, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = PictureSetFor(c.cw, c.ch);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    // Both are empty at this point, as the assertion above has made sure, and reading got would be
    // undefined.
    if (!got) continue;
    EXPECT_EQ(got->width, c.want->width);
    EXPECT_EQ(got->height, c.want->height);
    EXPECT_EQ(got->offX, c.want->offX);
    EXPECT_EQ(got->offY, c.want->offY);
  }
}

TEST(PictureSet, IndexIsFamilyStateColumnAndResourcesFollowIt) {
  EXPECT_EQ(StateImage(0, 0, 0), 0);
  EXPECT_EQ(StateImage(1, 12, 2), 77);
  // Each family takes 39 places, 13 states with 3 columns each, so the last state picture is 39 +
  // 36 + 2 = 77.
  EXPECT_EQ(StateImage(1, 4, 1), 1 * 39 + 4 * 3 + 1);
  const auto& res = ImageResources();
  EXPECT_EQ(res[StateImage(0, 8, 1)], 159);
  EXPECT_EQ(res[StateImage(1, 8, 1)], 247);  // the lamp family
  EXPECT_EQ(res[StateImage(1, 2, 2)], 252);  // both families alike elsewhere
  EXPECT_EQ(res[StateImage(0, 6, 2)], 180);
  EXPECT_EQ(res[SubStateImage(0)], 139);
  EXPECT_EQ(res[SubStateImage(6)], 245);
  EXPECT_EQ(res[kImgIntercom], 215);
  EXPECT_EQ(res[kImgIntercomAlarm], 216);
  EXPECT_EQ(res[kImgInfo], 244);
  EXPECT_EQ(res[kImgDefault], 133);
}

TEST(PictureSet, ValuesOutsideTheTablesTakeTheDefaultPicture) {
  for (int bad : {-1, 13, 255, 1 << 20}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(StateImage(0, bad, 1), kImgDefault);
    EXPECT_EQ(StateImage(1, bad, 0), kImgDefault);
    // Sub-states end at 6, so -1 is replaced by 7, the first value past them; the larger values go
    // in as they are. The -1 itself is tried after the loop.
    EXPECT_EQ(SubStateImage(bad < 13 ? 7 : bad), kImgDefault);
  }
  // The column is limited on its own: 3 * 3 + 3 = 12 would be a valid index, but one that belongs
  // to state 4.
  EXPECT_EQ(StateImage(0, 3, 3), kImgDefault);
  EXPECT_EQ(SubStateImage(-1), kImgDefault);
}

TEST(LiftLook, FirstMatchingCaseDecides) {
  // Builds the facts of an ordinary fault, kind 3 in column 2 with sub-state 2, and lets each case
  // change only what it is about.
  const auto lift = [](auto change) {
    LiftFacts f;
    f.alarmKind = 3;
    f.subState = 2;
    f.alarmColumn = 2;
    change(f);
    return f;
  };
  struct Case {
    const char* name;
    LiftFacts facts;
    // Given in the order fill, picture, invert, clearFlash. An empty fill means no colour of its
    // own, and -1 means no picture.
    LiftLook want;
  } const cases[] = {
      {"flash wins and is cleared",
       lift([](LiftFacts& f) { f.flash = f.onAlarmList = f.onlyCall = true; }),
       {kRgbFlash, -1, false, true}},
      {"ordinary fault in its column",
       lift([](LiftFacts&) {}),
       {std::nullopt, StateImage(0, 3, 2), false, false}},
      {"ordinary normal shows its sub-state",
       lift([](LiftFacts& f) { f.alarmKind = 0; }),
       {std::nullopt, SubStateImage(2), false, false}},
      {"not monitored grey",
       lift([](LiftFacts& f) {
         // Being unmonitored outranks the alarm list: the cell is grey and shows no picture
         // although the lift is on the list.
         f.insContr = 0;
         f.onAlarmList = true;
       }),
       {kRgbNotMonitored, -1, false, false}},
      {"alarm in column 1",
       lift([](LiftFacts& f) {
         // On the alarm list the picture comes from column 1, whatever column the lift's own facts
         // name.
         f.onAlarmList = true;
         f.family = 1;
       }),
       {std::nullopt, StateImage(1, 3, 1), false, false}},
      {"alarm in the inverted half",
       lift([](LiftFacts& f) { f.onAlarmList = f.invertedPhase = true; }),
       {std::nullopt, StateImage(0, 3, 1), true, false}},
      {"inverted phase alone inverts nothing",
       lift([](LiftFacts& f) { f.invertedPhase = true; }),
       {std::nullopt, StateImage(0, 3, 2), false, false}},
      {"only-call bare at sub-state 0",
       lift([](LiftFacts& f) {
         // With kind and sub-state both 0 only the colour is left; the next case keeps sub-state 2
         // and gets that picture on the same colour.
         f.onlyCall = true;
         f.alarmKind = f.subState = 0;
       }),
       {kRgbOnlyCall, -1, false, false}},
      {"only-call with a sub-state",
       lift([](LiftFacts& f) {
         f.onlyCall = true;
         f.alarmKind = 0;
       }),
       {kRgbOnlyCall, SubStateImage(2), false, false}},
      {"only-call white i at state 11",
       lift([](LiftFacts& f) {
         f.onlyCall = true;
         f.alarmKind = 11;
       }),
       {kRgbOnlyCall, kImgInfo, false, false}},
      {"only-call over selected",
       lift([](LiftFacts& f) { f.onlyCall = f.isSelected = true; }),
       {kRgbOnlyCall, StateImage(0, 3, 2), false, false}},
      {"selected green",
       lift([](LiftFacts& f) { f.isSelected = true; }),
       {kRgbSelected, StateImage(0, 3, 2), false, false}},
      {"intercom quiet",
       lift([](LiftFacts& f) {
         // An intercom does not take the only-call colour, though the flag is set.
         f.intercomOnly = true;
         f.alarmKind = 0;
         f.onlyCall = true;
       }),
       {std::nullopt, kImgIntercom, false, false}},
      {"intercom talking",
       lift([](LiftFacts& f) {
         // Talking outranks the fault: kind 12 would otherwise show its state picture, as in the
         // next case.
         f.intercomOnly = f.slotStatus = true;
         f.alarmKind = 12;
       }),
       {std::nullopt, kImgIntercomAlarm, false, false}},
      {"intercom fault never family 1 nor marks",
       lift([](LiftFacts& f) {
         // Selection, missing monitoring and family 1 are all ignored here, and the picture stays
         // in column 2 in spite of the alarm list. Only the inversion still applies.
         f.intercomOnly = f.isSelected = f.onAlarmList = f.invertedPhase = true;
         f.insContr = 0;
         f.family = 1;
         f.alarmKind = 12;
       }),
       {std::nullopt, StateImage(0, 12, 2), true, false}},
      {"kind from outside on the list",
       lift([](LiftFacts& f) {
         f.onAlarmList = true;
         f.alarmKind = 77;
       }),
       {std::nullopt, kImgDefault, false, false}},
      {"sub-state from outside",
       lift([](LiftFacts& f) {
         f.alarmKind = 0;
         f.subState = 9;
       }),
       {std::nullopt, kImgDefault, false, false}},
      {"negative kind",
       lift([](LiftFacts& f) { f.alarmKind = -4; }),
       {std::nullopt, kImgDefault, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LiftLook got = LookOf(c.facts);
    EXPECT_EQ(got.fill, c.want.fill);
    EXPECT_EQ(got.image, c.want.image);
    EXPECT_EQ(got.invert, c.want.invert);
    EXPECT_EQ(got.clearFlash, c.want.clearFlash);
  }
}

TEST(TabStrip, HeightFromTheResolution) {
  // The base height of 18 at 96 dpi grows with the resolution: 120 gives 22.5, rounded up to 23,
  // and 288 gives 54. The values tried outside that span, 72 and 300, fall back to 18.
  EXPECT_EQ(TabStripHeight(96), 18);
  EXPECT_EQ(TabStripHeight(120), 23);
  EXPECT_EQ(TabStripHeight(288), 54);
  EXPECT_EQ(TabStripHeight(72), 18);
  EXPECT_EQ(TabStripHeight(300), 18);
  EXPECT_EQ(TabFontHeight(96), 15);
}

TEST(TabStrip, OnlyTheFlatTopOfAnotherTabSelects) {
  // Three points over 318 pixels with a strip of 18: tabs of 100, flat tops 18 < x < 100 and so on.
  struct Case {
    const char* name;
    int x, y, points, current;
    // The first value tells a hit from a miss, the second names the tab to switch to. A click on
    // the current tab is a hit with -1, so a caller must look at select before switching.
    TabHit want;
  } const cases[] = {
      {"one point: nothing", 50, 5, 1, 0, {false, -1}},
      {"flat top of the second", 150, 5, 3, 0, {true, 1}},
      {"slanted side of the second", 110, 5, 3, 0, {false, -1}},
      {"left edge of a zone is outside", 118, 5, 3, 0, {false, -1}},
      {"just inside", 119, 5, 3, 0, {true, 1}},
      {"right edge of a zone is outside", 200, 5, 3, 0, {false, -1}},
      {"current tab: hit, no change", 50, 5, 3, 0, {true, -1}},
      {"above the strip", 150, 0, 3, 0, {false, -1}},
      {"below the strip", 150, 18, 3, 0, {false, -1}},
      {"last row of the strip", 150, 17, 3, 2, {true, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TabHit got = HitTabIndex(c.x, c.y, 318, 18, c.points, c.current);
    EXPECT_EQ(got.changed, c.want.changed);
    EXPECT_EQ(got.select, c.want.select);
  }
  // The slant of the last tab needs 18 pixels beyond its width, so the tabs share 318 - 18 = 300.
  EXPECT_EQ(TabWidth(318, 18, 3), 100);
}

TEST(TabStrip, ShapesAndFills) {
  // The sides lean to the right by the height of the strip. The right foot at 168 therefore
  // reaches 18 pixels into a tab that starts at 150.
  EXPECT_EQ(TabOutline(100, 50, 18), (std::array<TabPoint, 4>{{{100, 18}, {118, 0}, {150, 0}, {168, 18}}}));
  const auto current = CurrentTabShape(0, 50, 18);
  // The current tab's shape goes one pixel further down than the strip's height of 18.
  EXPECT_EQ(current[4], (TabPoint{68, 19}));
  EXPECT_EQ(current[5], (TabPoint{0, 19}));
  // A mark decides the colour whatever the sound setting; without one, sound on gives white and
  // sound off gives grey.
  EXPECT_EQ(TabFill(TabMark::Call, 0), 0xFF0000u);
  EXPECT_EQ(TabFill(TabMark::Alarm, 1), 0xFF0000u);
  EXPECT_EQ(TabFill(TabMark::None, 1), 0xFFFFFFu);
  EXPECT_EQ(TabFill(TabMark::None, 0), 0xE0E0E0u);
}

constexpr wchar_t kTwoPoints[] =
    L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"5\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"1\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"2\" IdDB=\"2\"/>"
    L"<LIFT Name=\"3\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"3\" IdDB=\"3\"/>"
    L"</HOME></STREET></DISP><DISP Name=\"Север\"><STREET Name=\"Мира\"><HOME Name=\"1\">"
    L"<LIFT Name=\"1\" SubNet=\"2\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"4\"/>"
    L"</HOME></STREET></DISP></PULT>";

TEST(TabStrip, MarkFromTheAlarmLiftsOfThePoint) {
  vexo::testing::ViewPark park(kTwoPoints);
  auto& alarms = park.host.alarms;
  CLift& a = park.Lift(0, 0, 0, 0);
  CLift& b = park.Lift(0, 0, 0, 1);
  CLift& c = park.Lift(0, 0, 0, 2);
  struct Case {
    const char* name;
    std::vector<std::pair<CLift*, int>> lifts;  // and their kinds
    TabMark want;
  } const cases[] = {
      {"empty list", {}, TabMark::None},
      {"normal lift on the list", {{&a, 0}}, TabMark::None},
      {"fault", {{&a, 3}}, TabMark::Alarm},
      {"call after a fault wins", {{&a, 3}, {&b, 1}}, TabMark::Call},
      {"fault after a call keeps the call", {{&b, 1}, {&c, 5}}, TabMark::Call},
      {"kind from outside still alarms", {{&a, 200}}, TabMark::Alarm},
      {"another point's lift", {{&park.Lift(1, 0, 0, 0), 1}}, TabMark::None},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    // The cases share one park, so the list is emptied each time. Kinds left on lifts by earlier
    // cases do no harm, since each listed lift has its kind set again.
    alarms.lifts.clear();
    for (auto [lift, kind] : cs.lifts) {
      lift->m_alarmKind = kind;
      alarms.lifts.push_back(lift);
    }
    // Kind 1 makes a call and wins wherever it stands in the list; other non-zero kinds, even 200,
    // make an alarm. Lifts of other points are passed over.
    EXPECT_EQ(MarkOfPunct(park.Point(0), alarms), cs.want);
  }
}

TEST(TabStrip, ViewMenuOffersTheOtherSoundCommand) {
  vexo::testing::ViewPark park(kTwoPoints);
  CPunct& p = park.Point(0);
  EXPECT_EQ(ViewMenuItems(nullptr, false), (std::vector<MenuItem>{{33497, 33497}}));
  // The menu offers the opposite of the present setting: 34036 while SpeakGDP is 1, 34035 while it
  // is 0. The flag changes only the second number of the pair, and without a point the sound item
  // is left out.
  p.SpeakGDP = 1;
  EXPECT_EQ(ViewMenuItems(&p, false), (std::vector<MenuItem>{{33497, 33497}, {34036, 34036}}));
  EXPECT_EQ(ViewMenuItems(&p, true), (std::vector<MenuItem>{{33497, 33497}, {34036, 34056}}));
  p.SpeakGDP = 0;
  EXPECT_EQ(ViewMenuItems(&p, false), (std::vector<MenuItem>{{33497, 33497}, {34035, 34035}}));
  EXPECT_EQ(ViewMenuItems(&p, true), (std::vector<MenuItem>{{33497, 33497}, {34035, 34055}}));
}

}  // namespace
