/*
 * Checks what the address tree shows and what its printed list contains: lift texts, pictures, the
 * starting expansion, row order and the cut into pages. Parks are loaded from XML text through
 * ParkRoot, a few fields are then set by hand, and a free function's result is compared. The text
 * and picture tables load a fresh park for each row, so no row sees what an earlier one changed.
 * The status file test is the exception in shape: one park saves, a second one loads, and both the
 * panel picture and the tree picture are read from the second.
 */
#include "console/views/AddressTreeLogic.h"

#include <set>

#include <gtest/gtest.h>

#include "console/model/Home.h"
#include "console/views/LiftLooks.h"
#include "console/views/tests/ViewsFixture.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace {

using namespace vexo::tree;
using viewstest::ParkRoot;
using viewstest::ParkText;

// The first three rows each drop the attribute that won the row before, which pins the order:
// Ident, then IDPro, then the four-part address. One nonzero part is enough to show an address, as
// 0:0:0:9 does, while four zeros count as no address.
TEST(AddressTreeTexts, LiftsShowNameIdAndOneIdentitySuffix) {
  struct Case {
    const char* name;
    const wchar_t* attrs;
    const wchar_t* want;
  };
  const Case cases[] = {
      {"identifier wins", L"Ident=\"12\" IDPro=\"5\" SubNet=\"1\" UM=\"2\" Slot=\"3\" Addr=\"4\"",
       L"п1 - Л-1 (ID:12)"},
      {"index without identifier", L"IDPro=\"5\" SubNet=\"1\" UM=\"2\" Slot=\"3\" Addr=\"4\"",
       L"п1 - Л-1 (Index:5)"},
      {"network address", L"SubNet=\"1\" UM=\"2\" Slot=\"3\" Addr=\"4\"", L"п1 - Л-1 (1:2:3:4)"},
      {"one part of the address set", L"SubNet=\"0\" UM=\"0\" Slot=\"0\" Addr=\"9\"", L"п1 - Л-1 (0:0:0:9)"},
      {"all four zero", L"SubNet=\"0\" UM=\"0\" Slot=\"0\" Addr=\"0\"", L"п1 - Л-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParkRoot park;
    park.Load(
        std::wstring(
            L"<PULT><DISP Name=\"Т\"><STREET Name=\"У\"><HOME Name=\"Д\"><LIFT Name=\"п1\" ID=\"Л-1\" ") +
        c.attrs + L" IdDB=\"1\"/></HOME></STREET></DISP></PULT>");
    EXPECT_EQ(ItemText(park.Lift(1)), c.want);
    EXPECT_EQ(ItemText(park.Point(0)), L"Т");
  }
}

// Ten points is the last count that starts open. With hideSilent set, a point whose speak is 0
// starts closed even when there are only three.
TEST(AddressTreeTexts, TenPointsStartExpandedAndElevenCollapsed) {
  struct Case {
    const char* name;
    std::size_t points;
    bool hideSilent;
    int speak;
    bool want;
  };
  const Case cases[] = {
      {"ten", 10, false, 1, true},
      {"eleven", 11, false, 1, false},
      {"silent point, option off", 3, false, 0, true},
      {"silent point, option on", 3, true, 0, false},
      {"sounding point, option on", 3, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StartsExpanded(c.points, c.hideSilent, c.speak), c.want);
  }
}

// Group membership alone does not change the picture: the same grouped walkway gets the grouped
// look under kind 5 and the ordinary one under kind 2, numbered or not. A grouped lift with a Typ
// that has no picture of its own, such as 7, falls back to kImgGrouped.
TEST(AddressTreeImages, GroupedLiftLooksGroupedOnlyUnderTheFreeGroupsView) {
  struct Case {
    const char* name;
    int typ;
    int viewKind;
    bool numbered;
    bool grouped;
    Image want;
  };
  const Case cases[] = {
      {"walkway grouped, kind 5", 2, 5, false, true, kImgGroupedTyp2},
      {"walkway grouped, kind 2 numbered (6)", 2, 2, true, true, kImgLiftTyp2},
      {"walkway grouped, kind 2", 2, 2, false, true, kImgLiftTyp2},
      {"walkway not grouped, kind 5", 2, 5, false, false, kImgLiftTyp2},
      {"escalator grouped", 1, 5, false, true, kImgGroupedTyp1},
      {"platform grouped", 3, 5, false, true, kImgGroupedTyp3},
      {"other Typ grouped", 7, 5, false, true, kImgGrouped},
      {"plain lift", 0, 2, false, false, kImgLift},
      {"platform", 3, 3, false, false, kImgLiftTyp3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParkRoot park;
    // The lift joins a group by GUID: the nested GROUP repeats the GUID of the LIFT in the street,
    // so the two strings must stay equal.
    const std::wstring member =
        c.grouped ? L"<GROUP Number=\"1\" Name=\"Г\" Rect=\"0,0,10,10\"><GROUP Number=\"2\" Name=\"В\" "
                    L"Rect=\"0,0,5,5\"><LIFT GUID=\"000000000000000000000000000000A1\"/></GROUP></GROUP>"
                  : L"";
    park.Load(
        vexo::Format(L"<PULT><DISP Name=\"Т\" TypViewLift=\"%d\"><STREET Name=\"У\"><HOME Name=\"Д\">"
                     L"<LIFT Name=\"п\" ID=\"1\" GUID=\"000000000000000000000000000000A1\" Typ=\"%d\" "
                     L"IdDB=\"1\"/></HOME></STREET>%s</DISP></PULT>",
                     c.viewKind, c.typ, member));
    // The loaded XML does not set numbering, so the flag is set after Load and before the picture
    // is asked for.
    park.Point(0).NumberedLifts = c.numbered;
    EXPECT_EQ(LiftImage(park.Lift(1)), c.want);
  }
  EXPECT_EQ(kImageIcons[kImgGroupedTyp2], 261);
  EXPECT_EQ(kImageIcons[kImgLiftTyp2], 228);
}

// The page count is rows / 63 rounded up: 126 rows fill two pages, and the 127th opens a third.
TEST(AddressListPrint, SixtyThreeRowsAPageAndNoRowTwice) {
  struct Case {
    std::size_t rows;
    int pages;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{63, 1}, Case{64, 2}, Case{126, 2}, Case{127, 3}}) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(PageCount(c.rows), c.pages);
    std::vector<AddressRow> rows(c.rows);
    for (std::size_t i = 0; i < c.rows; ++i) rows[i].text = std::to_wstring(i);
    // A multiset keeps repeats, so its size exposes a row printed twice, and the set built from it
    // exposes a row left out.
    std::multiset<std::wstring> printed;
    // Pages count from 1. The loop asks for one page past the last, which must add no rows.
    for (int page = 1; page <= c.pages + 1; ++page) {
      const auto on = PageRows(rows, page);
      EXPECT_LE(on.size(), 63u);
      for (const auto& r : on) printed.insert(r.text);
    }
    EXPECT_EQ(printed.size(), c.rows);
    EXPECT_EQ(std::set<std::wstring>(printed.begin(), printed.end()).size(), c.rows);
  }
}

// The indent starts at 15 mm and grows by 5 mm a level: street 20, house 25, lift 30. Row 9 is the
// second point's last lift and still carries that point's name.
TEST(AddressListPrint, RowsFollowTheStructureWithTheirIndentAndPoint) {
  ParkRoot park;
  park.Load(ParkText(2, 2));
  const auto rows = AddressRows(park.root);
  ASSERT_EQ(rows.size(), 10u);  // per point: point, street, house, two lifts
  EXPECT_EQ(rows[0].text, L"Точка 01");
  EXPECT_EQ(rows[0].xMm, 15);
  EXPECT_EQ(rows[1].xMm, 20);
  EXPECT_EQ(rows[2].xMm, 25);
  EXPECT_EQ(rows[3].xMm, 30);
  EXPECT_EQ(rows[3].type, kTypeLift);
  EXPECT_EQ(rows[9].point, L"Точка 02");
}

TEST(AddressListPrint, LiftRowsShowAddressAndStateTimeOrOnlyTheirName) {
  ParkRoot park;
  park.Load(ParkText(1, 2));
  CLift& monitored = park.Lift(1);
  monitored.UM = 7;
  monitored.Slot = 3;
  monitored.Addr = 5;
  monitored.Run().m_stamps[1] = vexo::OleDate::FromParts(2026, 5, 4, 9, 8, 7);
  EXPECT_EQ(LiftRowText(monitored), L"п1 Л-1 адр:   7:3: 5 время: 09:08.07");
  CLift& unmonitored = park.Lift(2);
  // Clearing InsContr removes the address, the time and the picture together, leaving just the
  // name and ID.
  unmonitored.InsContr = 0;
  EXPECT_EQ(LiftRowText(unmonitored), L"п2 Л-2");
  EXPECT_EQ(LiftRowIcon(unmonitored), std::nullopt);
}

TEST(AddressListPrint, LiftPictureByFamilyKindAndAlarmColumn) {
  struct Case {
    const char* name;
    int typ;
    int kind;
    int column;
    std::optional<std::int32_t> want;
  };
  const Case cases[] = {
      {"call, column 0 shows column 1", 0, 1, 0, 151},
      {"call, column 1", 0, 1, 1, 151},
      {"call, column 2", 0, 1, 2, 150},
      {"column 3 shows none", 0, 1, 3, std::nullopt},
      {"idle escalator has its own", 1, 8, 0, 247},
      {"kind from outside the table", 0, 40, 0, CLift::kDefaultIcon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParkRoot park;
    park.Load(ParkText(1, 1));
    CLift& lift = park.Lift(1);
    lift.Typ = c.typ;
    lift.m_alarmKind = c.kind;
    lift.m_alarmColumn = c.column;
    EXPECT_EQ(LiftRowIcon(lift), c.want);
  }
}

// The status file is the only road of the operator's postponement into the next console: what it
// restores is what the panels and the tree draw.
TEST(LiftStatusFile, APostponedLiftIsDrawnPostponedInTheNextConsole) {
  vexo::test::TempDir dir;
  const std::wstring folder = vexo::FromUtf8(dir.Path().string()) + L"/";
  const std::wstring park = ParkText(1, 2);
  {
    // The inner scope destroys the first park before the second one loads, so the saved file is
    // what carries the state across.
    ParkRoot before;
    before.shell.folder = folder;
    before.Load(park);
    before.Lift(1).m_alarmColumn = CLift::kColumnPostponed;  // as the lift window leaves it
    before.Lift(2).m_alarmColumn = 1;
    before.root.SaveLiftStatus();
    ASSERT_TRUE(before.shell.boxes.empty());
  }
  ParkRoot after;
  after.shell.folder = folder;
  after.Load(park);
  after.root.LoadLiftStatus();
  // The two columns differ for an unmarked lift: the column 1 set before saving is not restored,
  // the panel draws column 0, and the tree draws column 0 as column 1.
  struct Row {
    const char* name;
    std::int32_t id;
    int panelColumn, treeColumn;
  };
  const Row rows[] = {{"postponed", 1, 2, 2}, {"not marked", 2, 0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CLift& lift = after.Lift(r.id);
    lift.m_alarmKind = 3;  // the server's state, which the file does not keep
    EXPECT_EQ(vexo::views::LookOf(vexo::views::FactsOf(lift, nullptr)).image,
              vexo::views::StateImage(0, 3, r.panelColumn));
    EXPECT_EQ(LiftRowIcon(lift), CLift::StateIconResource(false, 3, r.treeColumn));
  }
}

// The seconds are dropped from the header, and the page number is a text of its own.
TEST(AddressListPrint, HeaderNamesThePointDateAndPage) {
  EXPECT_EQ(PageHeader(L"Центр", {2026, 3, 9, 14, 5, 0}), L"Центр       09.03.2026 14:05");
  EXPECT_EQ(PageNumberText(3), L"Страница 3");
}

}  // namespace
