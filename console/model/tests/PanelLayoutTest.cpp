/*
 * Holds panel geometry, tree order and automatic groups to results worked out by hand. Park-based
 * tests write a park as XML with Lift and Park, load it through Point, run a step such as
 * LayoutStreets, Build followed by Layout, SortStreetsByTree or AutoBuildGroups, and compare the
 * nodes or a text dump of them with the expected values. Hit tests need a successful layout first,
 * because they read the rectangles and the flag it leaves behind. Rectangles are left, top, right,
 * bottom, and the right and bottom edges lie outside.
 */
#include "console/model/PanelLayout.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/Street.h"
#include "console/model/tests/ParkFixture.h"
#include "platform/text/Format.h"

namespace {

using vexo::Format;
using vexo::testing::DumpGroups;
using vexo::testing::LoadPark;
using vexo::testing::WorkRoot;

// A "LIFT" element with a GUID made from its number and further attributes.
std::wstring Lift(const wchar_t* name, int n, const std::wstring& attrs = L"") {
  // Number 1 gives 00000001000040008000000000000000. The group tests find their lifts by such
  // GUIDs, so the numbers differ within a park.
  return Format(L"<LIFT Name=\"%s\" GUID=\"%08X000040008000000000000000\" %s/>", name, n, attrs);
}

// The first argument is more attributes for the point, the second its whole content, so groups can
// be passed along with the streets.
std::wstring Park(const std::wstring& disp, const std::wstring& streets) {
  return L"<?xml version=\"1.0\"?><PULT Name=\"Парк\"><DISP Name=\"Центр\" " + disp + L">" + streets +
         L"</DISP></PULT>";
}

// A loaded park together with its first point. The accessors go by position in the current child
// lists and cast without a check, so after a sort or a rebuild the same indices can name other
// nodes.
struct Point {
  WorkRoot root;
  CPunct* point = nullptr;

  explicit Point(const std::wstring& text) {
    LoadPark(root, text);
    point = static_cast<CPunct*>(root.m_children.at(0));
  }
  CStreet& Street(std::size_t i) const { return *static_cast<CStreet*>(point->m_children.at(i)); }
  CHome& Home(std::size_t s, std::size_t h) const { return *static_cast<CHome*>(Street(s).m_children.at(h)); }
  CLift& LiftAt(std::size_t s, std::size_t h, std::size_t l) const {
    return *static_cast<CLift*>(Home(s, h).m_children.at(l));
  }
};

std::wstring Text(const PanelRect& r) { return Format(L"%d,%d,%d,%d", r.left, r.top, r.right, r.bottom); }

// Every rectangle the street panel set, one line per node.
std::wstring DumpStreets(const CPunct& p) {
  std::wstring out;
  for (CNodeB* s : p.m_children) {
    const auto* street = static_cast<const CStreet*>(s);
    out += L"S " + Text(street->m_headerRect) + L" " + Text(street->m_areaRect) + L"\n";
    for (CNodeB* h : street->m_children) {
      const auto* home = static_cast<const CHome*>(h);
      // A house that was given no place prints as 0,0,0,0, which the expected texts use to tell it
      // from a placed one.
      out += L" H " + Text(home->m_rect) + L"\n";
      for (CNodeB* l : home->m_children)
        out += L"  L " + Text(static_cast<const CLift*>(l)->m_cellRect) + L"\n";
    }
  }
  return out;
}

std::wstring DumpMap(const CPanelMap& map) {
  std::wstring out;
  // Entries come in key order, each with its title rectangle before its frame, so the dump checks
  // the order of the map as well as the places.
  for (const auto& [key, e] : map.m_entries) {
    out += e.GetTitle() + L" " + Text(e.m_titleRect) + L" " + Text(e.m_frameRect) + L"\n";
    for (const CLift* l : e.lifts) out += L"  " + l->Name + L" " + Text(l->m_cellRect) + L"\n";
  }
  return out;
}

std::wstring Grid(const PanelGrid& g) {
  return Format(L"%d x %d of %d x %d", g.columns, g.rows, g.cellWidth, g.cellHeight);
}

// Two streets: "Ленина" with houses of two lifts and one lift, then one whose long sort name
// decides its width over its single house of one lift.
const std::wstring kTwoStreets = L"<STREET Name=\"ул. Ленина\"><HOME Name=\"1\">" + Lift(L"a", 1) +
                                 Lift(L"b", 2) + L"</HOME><HOME Name=\"2\">" + Lift(L"c", 3) +
                                 L"</HOME></STREET><STREET Name=\"Краснопресненская\">" +
                                 L"<HOME Name=\"3\">" + Lift(L"d", 4) + L"</HOME><HOME Name=\"4\"/></STREET>";

}  // namespace

// ---- sizes of titles and streets ----

TEST(PanelLayout, TitleWidthRoundsLengthOverThreePointThree) {
  CPanelEntry e;
  e.kind = CPanelEntry::kNetwork;
  e.SubNet = 10;
  e.UM = 2;
  e.Slot = 5;
  CLift a(nullptr), b(nullptr), c(nullptr);
  ASSERT_EQ(e.GetTitle(), L"10:2:5");
  // The width is the larger of the title's cells and the number of lifts: the six characters of
  // "10:2:5" need 2, so one or two lifts leave it at 2 and the third raises it to 3.
  e.lifts = {&a};
  EXPECT_EQ(e.GetWidth(), 2);  // 6 / 3.3 + 0.5 = 2.32
  e.lifts = {&a, &b};
  EXPECT_EQ(e.GetWidth(), 2);
  e.lifts = {&a, &b, &c};
  EXPECT_EQ(e.GetWidth(), 3);
  // The sum is cut, not rounded again, so an empty title gives 0 from 0.5, and twelve characters
  // give 4 from 3.64 + 0.5 = 4.14.
  EXPECT_EQ(TitleCells(L""), 0);
  EXPECT_EQ(TitleCells(L"12345"), 2);        // 1.52 + 0.5
  EXPECT_EQ(TitleCells(L"1234567890"), 3);   // 3.03 + 0.5
  EXPECT_EQ(TitleCells(L"12345678901"), 3);  // 3.33 + 0.5
  EXPECT_EQ(TitleCells(L"123456789012"), 4);
}

TEST(PanelLayout, EntryTitlesByKind) {
  CPanelEntry e;
  e.kind = CPanelEntry::kSupport;
  EXPECT_EQ(e.GetTitle(), L"Служба поддержки ЛБЗоврин");
  e.kind = CPanelEntry::kDirect;
  EXPECT_EQ(e.GetTitle(), L"Прямое подключение");
  // A kind outside the three named ones gives an empty title and no error.
  e.kind = 4;
  EXPECT_EQ(e.GetTitle(), L"");
}

TEST(PanelLayout, StreetColumnsCountHousesWithLiftsOrTheSortName) {
  Point p(Park(L"", kTwoStreets +
                        L"<STREET Name=\"Пустая улица с очень длинным названием\"><HOME Name=\"9\"/>"
                        L"</STREET>"));
  struct Case {
    const char* name;
    std::size_t street;
    std::wstring sortName;
    std::int32_t want;
    bool byLifts;
  };
  // A house with lifts takes one cell more than it has lifts, and one without takes none. In the
  // second case "Тихий" needs 5 / 3.3 + 0.5 = 2.02, cut to 2, the same as its house; the tie goes
  // to the lifts. Without lifts the width is 0 however long the name.
  const Case cases[] = {
      {"lifts decide", 0, L"Ленина", 5, true},  // (2 + 1) + (1 + 1); the title needs 2
      {"title as wide as the lifts", 1, L"Тихий", 2, true},
      {"title decides", 1, L"Краснопресненская", 5, false},  // 17 / 3.3 + 0.5
      {"no lift, long name", 2, L"Пустая улица с очень длинным названием", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The width goes by m_sortName and not by Name, so the test sets the sort name directly.
    p.Street(c.street).m_sortName = c.sortName;
    // Starts as the opposite of the expected answer, so a call that left it alone would fail.
    bool byLifts = !c.byLifts;
    EXPECT_EQ(p.Street(c.street).GetColumns(&byLifts), c.want);
    EXPECT_EQ(byLifts, c.byLifts);
  }
}

// ---- the connection panel's map ----

TEST(PanelMap, BuildsEntriesInKeyOrderWithTheirLiftsSorted) {
  // The lifts show which description wins: "both" has Ident, IDPro and an address and goes to the
  // direct connection; "index3" has IDPro and an address and goes to the support entry; only those
  // with an address alone go to a network entry. The streets stand out of name order, so file
  // order cannot pass for sorted order.
  Point p(Park(L"", L"<STREET Name=\"Б\"><HOME Name=\"1\">" +
                        Lift(L"both", 1, L"Ident=\"5\" IDPro=\"3\" SubNet=\"1\" UM=\"0\" Slot=\"1\"") +
                        Lift(L"index3", 2, L"IDPro=\"3\" SubNet=\"1\" UM=\"0\" Slot=\"1\"") +
                        Lift(L"net7", 3, L"SubNet=\"10\" UM=\"2\" Slot=\"5\" Addr=\"7\"") +
                        Lift(L"net3", 4, L"SubNet=\"10\" UM=\"2\" Slot=\"5\" Addr=\"3\"") +
                        Lift(L"high", 5, L"SubNet=\"40000\" UM=\"0\" Slot=\"0\" Addr=\"1\"") +
                        L"</HOME></STREET><STREET Name=\"А\"><HOME Name=\"2\">" +
                        Lift(L"early", 6, L"SubNet=\"1\" UM=\"0\" Slot=\"1\" Addr=\"2\"") +
                        Lift(L"index1", 7, L"IDPro=\"1\"") + Lift(L"unit", 8, L"Ident=\"9\"") +
                        L"</HOME></STREET>"));
  CPanelMap& map = p.point->m_panelMap;
  map.GetOrAdd(99, 9, 9);  // a left-over entry goes with the rebuild
  map.Build(*p.point);
  // The dump shows lifts inside an entry by ascending address, net3 before net7, and by ascending
  // index, index1 before index3.
  std::wstring got;
  for (const auto& [key, e] : map.m_entries) {
    got += Format(L"%u %s:", e.kind, e.GetTitle());
    for (const CLift* l : e.lifts) got += L" " + l->Name;
    got += L"\n";
  }
  // The direct connection's lifts by address text: "А,2,unit" before "Б,1,both".
  EXPECT_EQ(got,
            L"1 1:0:1: early\n"
            L"1 10:2:5: net3 net7\n"
            L"1 40000:0:0: high\n"
            L"2 Служба поддержки ЛБЗоврин: index1 index3\n"
            L"3 Прямое подключение: unit both\n");
  // The subnet takes the high 16 bits, then 8 bits each for UM and slot: 10:2:5 gives 655360 + 512
  // + 5 = 655877. Subnet 40000 sets the top bit, so the keys must compare as unsigned to put it
  // after subnet 10.
  EXPECT_EQ(CPanelMap::NetworkKey(10, 2, 5), (10 << 16) | (2 << 8) | 5);
  // Even a very high address stays below the support key, so the network entries come before the
  // support entry in the map.
  EXPECT_LT(CPanelMap::NetworkKey(65534, 255, 7), CPanelMap::kSupportKey);
}

TEST(PanelMap, GetOrAddKeepsOneEntryPerAddress) {
  CPanelMap map;
  CPanelEntry& a = map.GetOrAdd(10, 2, 5);
  CLift lift(nullptr);
  a.lifts.push_back(&lift);
  // A second request for the address returns the same object with its lift still in it, not a
  // fresh entry.
  CPanelEntry& again = map.GetOrAdd(10, 2, 5);
  EXPECT_EQ(&a, &again);
  EXPECT_EQ(again.lifts.size(), 1u);
  EXPECT_EQ(again.kind, CPanelEntry::kNetwork);
  // Asking for an unknown address adds it, with no lifts, which is why the map then holds two
  // entries.
  EXPECT_EQ(map.GetOrAdd(10, 2, 6).lifts.size(), 0u);
  EXPECT_EQ(map.m_entries.size(), 2u);
}

// Four channels of one lift each, titles of five characters: two cells and a gap each. The
// first pass overruns the rows (shrink), the second leaves room (grow halfway), the third overruns
// again (shrink once more) and the last one fills the height.
TEST(PanelMap, LayoutShrinksGrowsAndFillsToTheWorkedRectangles) {
  std::wstring lifts;
  for (int slot = 1; slot <= 4; ++slot)
    lifts += Lift(Format(L"s%d", slot).c_str(), slot,
                  Format(L"SubNet=\"1\" UM=\"0\" Slot=\"%d\" Addr=\"1\"", slot));
  Point p(Park(L"", L"<STREET Name=\"Б\"><HOME Name=\"1\">" + lifts + L"</HOME></STREET>"));
  CPanelMap& map = p.point->m_panelMap;
  map.Build(*p.point);
  ASSERT_TRUE(map.Layout(0, 300, 240));
  // Seven columns of 41 use 287 of the 300 pixels. An entry is two cells and a gap wide, so the
  // second starts at column 3, and a third at column 6 would need two cells where one is left: it
  // wraps to the next row.
  EXPECT_EQ(Grid(map.m_grid), L"7 x 4 of 41 x 56");
  EXPECT_EQ(map.m_laidOut, 1);
  EXPECT_EQ(map.m_tried, 1);
  // The second entry's cell starts under its own title (column 3), inside its own frame.
  EXPECT_EQ(DumpMap(map),
            L"1:0:1 1,4,121,56 0,4,82,114\n"
            L"  s1 0,56,41,112\n"
            L"1:0:2 124,4,244,56 123,4,207,114\n"
            L"  s2 123,56,164,112\n"
            L"1:0:3 1,116,121,168 0,116,82,226\n"
            L"  s3 0,168,41,224\n"
            L"1:0:4 124,116,244,168 123,116,207,226\n"
            L"  s4 123,168,164,224\n");

  // The first argument moves everything down and leaves the sizes alone: the frame's 4 and 114
  // become 34 and 144, and the cell is still 41 x 56.
  ASSERT_TRUE(map.Layout(30, 300, 240));
  EXPECT_EQ(Text(map.m_entries.begin()->second.m_frameRect), L"0,34,82,144");
  EXPECT_EQ(Text(map.m_entries.begin()->second.lifts[0]->m_cellRect), L"0,86,41,142");
}

TEST(PanelMap, WideShortPanelKeepsTheLargestCell) {
  Point p(Park(L"", L"<STREET Name=\"Б\"><HOME Name=\"1\">" +
                        Lift(L"one", 1, L"SubNet=\"1\" UM=\"0\" Slot=\"1\"") + L"</HOME></STREET>"));
  CPanelMap& map = p.point->m_panelMap;
  map.Build(*p.point);
  ASSERT_TRUE(map.Layout(0, 1000, 300));
  // The panel would allow cells of 1000 / 7 = 142 by 300 / 2 = 150, so 128 is the upper limit and
  // the rest of the panel stays unused.
  EXPECT_EQ(Grid(map.m_grid), L"7 x 2 of 128 x 128");
  EXPECT_EQ(DumpMap(map), L"1:0:1 1,4,382,128 0,4,258,258\n  one 0,128,128,256\n");
}

TEST(PanelMap, EmptyMapLaysOutAtOnce) {
  CPanelMap map;
  // A width left from before shows that the layout resets the grid even when there is nothing to
  // place.
  map.m_grid.cellWidth = 40;
  // A panel without any size is accepted here, because an empty map needs no pass and so no cell
  // size is checked.
  EXPECT_TRUE(map.Layout(5, 0, 0));
  EXPECT_EQ(map.m_laidOut, 1);
  EXPECT_EQ(map.m_grid.cellWidth, 0);
  EXPECT_EQ(map.m_tried, 0);
}

// ---- the street panel ----

TEST(StreetPanel, LaysOutToTheWorkedRectangles) {
  Point p(Park(L"", kTwoStreets));
  p.Street(0).m_sortName = L"Ленина";             // 5 cells, decided by the lifts
  p.Street(1).m_sortName = L"Краснопресненская";  // 5 cells, decided by the title
  // Both streets are 5 cells wide, so 400 / 5 = 80 is the cell width. Each takes a header row and
  // a row of cells, 4 rows in all, and 300 / 4 = 75 is the height.
  ASSERT_TRUE(p.point->LayoutStreets(0, 400, 300));
  EXPECT_EQ(p.point->m_streetPanelLaidOut, 1);
  EXPECT_EQ(p.point->m_streetPanelTried, 1);
  // 11 columns of cells: 5 x 6 at 80 x 50 first, then the rows fill to 4 at 75.
  EXPECT_EQ(Grid(p.point->m_streetGrid), L"5 x 4 of 80 x 75");
  // A house fills one cell and its lifts the cells after it: house "1" is in column 0 with lifts
  // in 1 and 2, house "2" in column 3 with its lift in 4. House "4" has no lift and keeps an empty
  // rectangle.
  EXPECT_EQ(DumpStreets(*p.point),
            L"S 1,4,398,75 0,4,402,152\n"
            L" H 1,75,80,150\n"
            L"  L 80,75,160,150\n"
            L"  L 160,75,240,150\n"
            L" H 241,75,320,150\n"
            L"  L 320,75,400,150\n"
            L"S 1,154,398,225 0,154,402,302\n"
            L" H 1,225,80,300\n"
            L"  L 80,225,160,300\n"
            L" H 0,0,0,0\n");

  // An offset of 10 is added to every placed rectangle. The empty house stays at 0,0,0,0 and is
  // not moved along.
  ASSERT_TRUE(p.point->LayoutStreets(10, 400, 300));
  EXPECT_EQ(DumpStreets(*p.point),
            L"S 1,14,398,85 0,14,402,162\n"
            L" H 1,85,80,160\n"
            L"  L 80,85,160,160\n"
            L"  L 160,85,240,160\n"
            L" H 241,85,320,160\n"
            L"  L 320,85,400,160\n"
            L"S 1,164,398,235 0,164,402,312\n"
            L" H 1,235,80,310\n"
            L"  L 80,235,160,310\n"
            L" H 0,0,0,0\n");
}

// Three streets of one house with one lift: in half the width and nearly twice the height they
// stack; those from the first that runs past the real height move to the right half and up.
TEST(StreetPanel, TwoColumnsMoveTheOverflowToTheRightHalf) {
  std::wstring streets;
  for (int i = 1; i <= 3; ++i)
    streets += Format(L"<STREET Name=\"%d\"><HOME Name=\"1\">", i) + Lift(L"a", i) + L"</HOME></STREET>";
  Point p(Park(L"TwoCol=\"1\"", streets));
  ASSERT_TRUE(p.point->TwoCol);
  ASSERT_TRUE(p.point->LayoutStreets(0, 200, 200));
  EXPECT_EQ(p.point->m_twoColumns, 0);
  EXPECT_EQ(p.point->m_streetPanelLaidOut, 1);
  // Half the width is 100, and a house with one lift needs two cells, hence 50 each. Three streets
  // of two rows make the 6 rows, 390 pixels high against a real height of 200.
  EXPECT_EQ(Grid(p.point->m_streetGrid), L"2 x 6 of 50 x 65");
  // Stacked, the areas would run from 4 to 132, 134 to 262 and 264 to 392. The second is the first
  // to pass 200, so it and the third move 100 to the right and 130 up; the third ends at the
  // height where the second had stood.
  EXPECT_EQ(DumpStreets(*p.point),
            L"S 1,4,98,65 0,4,102,132\n"
            L" H 1,65,50,130\n"
            L"  L 50,65,100,130\n"
            L"S 101,4,198,65 100,4,202,132\n"
            L" H 101,65,150,130\n"
            L"  L 150,65,200,130\n"
            L"S 101,134,198,195 100,134,202,262\n"
            L" H 101,195,150,260\n"
            L"  L 150,195,200,260\n");

  // A new offset shifts both halves alike: the first two streets still start level, now at 14, and
  // the last lift goes from 195 to 205.
  ASSERT_TRUE(p.point->LayoutStreets(10, 200, 200));
  EXPECT_EQ(Text(p.Street(0).m_areaRect), L"0,14,102,142");
  EXPECT_EQ(Text(p.Street(1).m_areaRect), L"100,14,202,142");
  EXPECT_EQ(Text(p.LiftAt(2, 0, 0).m_cellRect), L"150,205,200,270");
}

TEST(StreetPanel, SizesThatLeaveNoRoomFail) {
  struct Case {
    const char* name;
    std::int32_t width, height;
  };
  // Cells under 8 pixels in either direction count as no room, so besides zero and negative sizes
  // a width of 7 and a height of 12 fail.
  const Case cases[] = {
      {"height 1", 400, 1},           {"height 0", 400, 0},
      {"negative height", 400, -300}, {"width 0", 0, 300},
      {"negative width", -400, 300},  {"cell height below 8", 400, 12},
      {"cell width below 8", 7, 300}, {"both negative", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Point p(Park(L"", kTwoStreets));
    // Set as if an earlier layout had succeeded: a failure must clear the flag, or hit tests would
    // go on answering from old rectangles.
    p.point->m_streetPanelLaidOut = 1;
    EXPECT_FALSE(p.point->LayoutStreets(0, c.width, c.height));
    EXPECT_EQ(p.point->m_streetPanelLaidOut, 0);
    EXPECT_EQ(p.point->HitTest(5, 10, nullptr), nullptr);

    CPanelMap& map = p.point->m_panelMap;
    map.Build(*p.point);
    // An empty map succeeds at any size, so failure here also shows that Build put these lifts,
    // which have no address, into an entry.
    EXPECT_FALSE(map.Layout(0, c.width, c.height));
    EXPECT_EQ(map.m_laidOut, 0);
  }
}

TEST(StreetPanel, PointWithoutLiftsLaysOutEmptyAndHitsNothing) {
  Point p(Park(L"",
               L"<STREET Name=\"Очень длинное название улицы\"><HOME Name=\"1\"/></STREET>"
               L"<STREET Name=\"Б\"/>"));
  // The long sort name would ask for many cells, yet a street without lifts counts as width 0, so
  // the panel has nothing to place.
  p.Street(0).m_sortName = p.Street(0).Name;
  ASSERT_TRUE(p.point->LayoutStreets(0, 800, 600));
  EXPECT_EQ(p.point->m_streetPanelLaidOut, 1);
  EXPECT_EQ(p.point->m_streetPanelTried, 0);  // nothing to place, no pass
  EXPECT_EQ(p.point->m_streetGrid.cellWidth, 0);
  EXPECT_EQ(DumpStreets(*p.point), L"S 0,0,0,0 0,0,0,0\n H 0,0,0,0\nS 0,0,0,0 0,0,0,0\n");
  p.point->m_panelMap.Build(*p.point);
  EXPECT_TRUE(p.point->m_panelMap.Layout(0, 800, 600));
  // The point 0,0 is the corner of every empty rectangle here and must still miss, since a
  // rectangle does not include its right and bottom edges.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1, 4}, {400, 300}, {-1, -1}}) {
    EXPECT_EQ(p.point->HitTest(x, y, nullptr), nullptr);
    EXPECT_EQ(p.point->HitLift(x, y, nullptr), nullptr);
    EXPECT_EQ(p.point->HitStreet(x, y), nullptr);
    EXPECT_EQ(p.point->HitPanelEntry(x, y, nullptr), nullptr);
  }
}

// ---- hit tests ----

TEST(StreetPanel, HitTestsFindTheFirstHeaderHouseOrCell) {
  Point p(Park(L"", kTwoStreets));
  p.Street(0).m_sortName = L"Ленина";
  p.Street(1).m_sortName = L"Краснопресненская";
  ASSERT_TRUE(p.point->LayoutStreets(0, 400, 300));
  struct Case {
    const char* name;
    int x, y;
    const CNodeB* want;
    const wchar_t* rect;
  };
  // The points lie on edges: 397,74 is the last pixel of a header that ends at 398,75, while x =
  // 400 is already past a cell ending at 400, and x = 0 is left of a house starting at 1.
  const Case cases[] = {
      {"first header", 1, 4, &p.Street(0), L"1,4,398,75"},
      {"header's last pixel", 397, 74, &p.Street(0), L"1,4,398,75"},
      {"second header", 200, 160, &p.Street(1), L"1,154,398,225"},
      {"house", 10, 100, &p.Home(0, 0), L"1,75,80,150"},
      {"second house", 241, 75, &p.Home(0, 1), L"241,75,320,150"},
      {"lift", 239, 149, &p.LiftAt(0, 0, 1), L"160,75,240,150"},
      {"lift of the second street", 80, 225, &p.LiftAt(1, 0, 0), L"80,225,160,300"},
      {"left of the first house", 0, 100, nullptr, L"-"},
      {"right of the last cell", 400, 100, nullptr, L"-"},
      {"below everything", 10, 300, nullptr, L"-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The odd starting values show that a miss leaves the caller's rectangle untouched.
    PanelRect rect{-9, -9, -9, -9};
    EXPECT_EQ(p.point->HitTest(c.x, c.y, &rect), c.want);
    EXPECT_EQ(Text(rect), c.want ? std::wstring(c.rect) : L"-9,-9,-9,-9");
    EXPECT_EQ(p.point->HitTest(c.x, c.y, nullptr), c.want);
  }
  PanelRect rect;
  EXPECT_EQ(p.point->HitLift(80, 225, &rect), &p.LiftAt(1, 0, 0));
  EXPECT_EQ(Text(rect), L"80,225,160,300");
  EXPECT_EQ(p.point->HitLift(10, 100, nullptr), nullptr);  // a house is no lift
  // HitStreet goes by the street's area, not by headers and cells, so it answers at places where
  // HitTest finds nothing.
  EXPECT_EQ(p.point->HitStreet(401, 100), &p.Street(0));   // the area reaches 402
  EXPECT_EQ(p.point->HitStreet(10, 154), &p.Street(1));
  EXPECT_EQ(p.point->HitStreet(10, 153), nullptr);  // between the two areas
  EXPECT_EQ(p.point->HitStreet(10, 302), nullptr);

  // The rectangles are still in place; clearing the flag alone must silence all three hit tests.
  p.point->m_streetPanelLaidOut = 0;
  EXPECT_EQ(p.point->HitTest(1, 4, nullptr), nullptr);
  EXPECT_EQ(p.point->HitLift(80, 225, nullptr), nullptr);
  EXPECT_EQ(p.point->HitStreet(10, 154), nullptr);
}

TEST(PanelMap, HitFindsTheFirstFrameInMapOrder) {
  std::wstring lifts;
  for (int slot = 1; slot <= 4; ++slot)
    lifts += Lift(L"s", slot, Format(L"SubNet=\"1\" UM=\"0\" Slot=\"%d\"", slot));
  Point p(Park(L"", L"<STREET Name=\"Б\"><HOME Name=\"1\">" + lifts + L"</HOME></STREET>"));
  CPanelMap& map = p.point->m_panelMap;
  map.Build(*p.point);
  // The point's flag is set from the map's own layout, as LayoutStreets is not called in this
  // test.
  p.point->m_streetPanelLaidOut = map.Layout(0, 300, 240);
  ASSERT_EQ(p.point->m_streetPanelLaidOut, 1);
  auto entry = [&map](int slot) { return &map.m_entries.at(CPanelMap::NetworkKey(1, 0, slot)); };
  PanelRect rect;
  // The frame decides, not the title: 123,4 is the corner of the second frame although its title
  // begins at 124.
  EXPECT_EQ(p.point->HitPanelEntry(123, 4, &rect), entry(2));
  EXPECT_EQ(Text(rect), L"123,4,207,114");
  EXPECT_EQ(p.point->HitPanelEntry(81, 113, nullptr), entry(1));
  EXPECT_EQ(p.point->HitPanelEntry(206, 225, nullptr), entry(4));
  // This point lies inside the first entry's title, 1,4,121,56, but outside its frame, which ends
  // at 82, so it hits nothing.
  EXPECT_EQ(p.point->HitPanelEntry(100, 50, nullptr), nullptr);  // between two frames
  EXPECT_EQ(p.point->HitPanelEntry(10, 2, nullptr), nullptr);    // above the frames
}

// ---- tree order ----

namespace {

// The address tree: items numbered from 1, each with its node and parent item.
class FakeTree : public IAddressTree {
 public:
  // Returns the position plus one, so that 0 can mean "no item" and serve as the parent of top
  // items. Siblings follow each other in the order they were added.
  std::uint32_t Add(CNodeB* node, std::uint32_t parent) {
    m_items.push_back({node, parent});
    return static_cast<std::uint32_t>(m_items.size());
  }
  std::uint32_t GetChildItem(std::uint32_t item) const override { return After(0, item); }
  std::uint32_t GetNextItem(std::uint32_t item) const override {
    // Item 0 must be caught before the lookup, because item - 1 would wrap around and index far
    // outside the list.
    return item ? After(item, m_items[item - 1].parent) : 0;
  }
  CNodeB* GetItemNode(std::uint32_t item) const override {
    return item && item <= m_items.size() ? m_items[item - 1].node : nullptr;
  }

 private:
  struct Item {
    CNodeB* node;
    std::uint32_t parent;
  };
  // Number n is stored at index n - 1, so a search that starts at index n begins with the item
  // after n. From 0 it finds the first child, from an item its next sibling, and 0 when there is
  // none.
  std::uint32_t After(std::uint32_t from, std::uint32_t parent) const {
    for (std::uint32_t i = from; i < m_items.size(); ++i)
      if (m_items[i].parent == parent) return i + 1;
    return 0;
  }
  std::vector<Item> m_items;
};

// One line per street, in the form name#tree number[sort name], with its houses and lifts behind
// it. Tree numbers count from 0 within each parent.
std::wstring Order(const CPunct& p) {
  std::wstring out;
  for (CNodeB* s : p.m_children) {
    const auto* street = static_cast<const CStreet*>(s);
    out += Format(L"%s#%d[%s]", street->Name, street->m_treeNumber, street->m_sortName);
    for (CNodeB* h : street->m_children) {
      const auto* home = static_cast<const CHome*>(h);
      out += Format(L" %s#%d[%s]", home->Name, home->m_treeNumber, home->m_sortName);
      for (CNodeB* l : home->m_children)
        out += Format(L" %s#%d", l->Name, static_cast<const CLift*>(l)->m_treeNumber);
    }
    out += L"\n";
  }
  return out;
}

}  // namespace

TEST(TreeOrder, StreetsHousesAndLiftsTakeTheTreesOrderAndNumbers) {
  Point p(Park(L"", L"<STREET Name=\"ул. Ленина\"><HOME Name=\"д. 5\">" + Lift(L"a", 1) + Lift(L"b", 2) +
                        L"</HOME><HOME Name=\"7\">" + Lift(L"c", 3) +
                        L"</HOME></STREET>"
                        L"<STREET Name=\"пер.Тихий\"><HOME Name=\"Д.1\">" +
                        Lift(L"d", 4) + L"</HOME></STREET>"));
  FakeTree tree;
  // Sorting goes from a node to its item through m_treeItem, so point, streets and houses must be
  // given theirs. Lifts are found the other way, from the item to its node, and need none.
  p.point->m_treeItem = tree.Add(p.point, 0);
  const std::uint32_t tihiy = tree.Add(&p.Street(1), p.point->m_treeItem);
  p.Street(1).m_treeItem = tihiy;
  p.Home(1, 0).m_treeItem = tree.Add(&p.Home(1, 0), tihiy);
  tree.Add(&p.LiftAt(1, 0, 0), p.Home(1, 0).m_treeItem);
  tree.Add(&p.root, p.point->m_treeItem);  // not a street: skipped, takes no number
  // This street is added after the foreign item and must still get number 1, not 2.
  const std::uint32_t lenina = tree.Add(&p.Street(0), p.point->m_treeItem);
  p.Street(0).m_treeItem = lenina;
  p.Home(0, 1).m_treeItem = tree.Add(&p.Home(0, 1), lenina);
  p.Home(0, 0).m_treeItem = tree.Add(&p.Home(0, 0), lenina);
  tree.Add(&p.LiftAt(0, 0, 1), p.Home(0, 0).m_treeItem);
  tree.Add(&p.LiftAt(0, 0, 0), p.Home(0, 0).m_treeItem);
  // House "7" has an item but no lift items: its lift keeps its number, the house its sort name.
  tree.Add(&p.Street(0), p.Home(0, 1).m_treeItem);  // not a lift
  // A number the tree could not give: if it is still 9 afterwards, the sort left this lift alone.
  p.LiftAt(0, 1, 0).m_treeNumber = 9;

  p.point->SortStreetsByTree(tree);
  EXPECT_EQ(Order(*p.point),
            L"пер.Тихий#0[Тихий] Д.1#0[1] d#0\n"
            L"ул. Ленина#1[Ленина] 7#0[7] c#9 д. 5#1[5] b#0 a#1\n");
}

TEST(TreeOrder, ItemsWithoutChildrenChangeNothing) {
  Point p(Park(L"", L"<STREET Name=\"ул. Б\"><HOME Name=\"д. 2\">" + Lift(L"x", 1) + Lift(L"y", 2) +
                        L"</HOME></STREET><STREET Name=\"ул. А\"/>"));
  FakeTree tree;
  p.point->m_treeItem = tree.Add(p.point, 0);
  // The numbers contradict the present order, so a sort that ran without the tree's children would
  // swap the streets.
  p.Street(0).m_treeNumber = 5;
  p.Street(1).m_treeNumber = 1;
  const std::wstring before = Order(*p.point);
  p.point->SortStreetsByTree(tree);  // the point's item has no children
  EXPECT_EQ(Order(*p.point), before);
  CPunct::SortStreetItems(p.Street(0), tree);  // no item at all
  p.Home(0, 0).SortLiftItems(tree);
  EXPECT_EQ(Order(*p.point), before);
}

TEST(TreeOrder, SortNamesDropTheLeadingAbbreviation) {
  struct Case {
    const wchar_t* name;
    const wchar_t* want;
  };
  // The abbreviation goes in either case and with or without a blank after it, but only when a
  // name is left: "ул.А" gives "А" while "ул." stays whole. "улица Мира" has no full stop in that
  // place and stays too. Blanks at the ends are dropped.
  const Case streets[] = {
      {L"ул. Ленина", L"Ленина"},
      {L"Ул.Мира", L"Мира"},
      {L"пер.Тихий", L"Тихий"},
      {L"Пер. Луговой", L"Луговой"},
      {L"ул.", L"ул."},
      {L"ул.А", L"А"},
      {L"пер.", L"пер."},
      {L"пер.А", L"А"},
      {L"  Садовая\t", L"Садовая"},
      {L"улица Мира", L"улица Мира"},
      {L"Ул", L"Ул"},
      {L"", L""},
  };
  for (const auto& c : streets) {
    SCOPED_TRACE(vexo::ToUtf8(c.name));
    Point p(Park(L"", L"<STREET Name=\"x\"><HOME Name=\"д. 5\"/></STREET>"));
    p.Street(0).Name = c.name;
    FakeTree tree;
    p.Street(0).m_treeItem = tree.Add(&p.Street(0), 0);
    // The street's item gets a child because items without children change nothing, and the sort
    // name would not be set.
    tree.Add(&p.Home(0, 0), p.Street(0).m_treeItem);
    CPunct::SortStreetItems(p.Street(0), tree);
    EXPECT_EQ(p.Street(0).m_sortName, c.want);
  }
  const Case houses[] = {
      {L"д. 5", L"5"}, {L"Д.7а", L"7а"}, {L"д.", L"д."}, {L"5", L"5"}, {L"дом 3", L"дом 3"}};
  for (const auto& c : houses) {
    SCOPED_TRACE(vexo::ToUtf8(c.name));
    Point p(Park(L"", L"<STREET Name=\"x\"><HOME Name=\"x\">" + Lift(L"a", 1) + L"</HOME></STREET>"));
    p.Home(0, 0).Name = c.name;
    FakeTree tree;
    p.Home(0, 0).m_treeItem = tree.Add(&p.Home(0, 0), 0);
    // As with the street, the house needs a lift item below it before its sort name is worked out.
    tree.Add(&p.LiftAt(0, 0, 0), p.Home(0, 0).m_treeItem);
    p.Home(0, 0).SortLiftItems(tree);
    EXPECT_EQ(p.Home(0, 0).m_sortName, c.want);
  }
}

// ---- automatic groups ----

namespace {

// Two streets out of name order; the first street's houses and lifts too. A group of the file
// goes when the groups are rebuilt.
const std::wstring kGroupPark =
    L"<STREET Name=\"Садовая\"><HOME Name=\"3\">" + Lift(L"к", 3) + Lift(L"л", 4) + Lift(L"м", 5) +
    Lift(L"н", 6) + L"</HOME><HOME Name=\"2\">" + Lift(L"и", 7) +
    L"</HOME></STREET><STREET Name=\"Липовая\"><HOME Name=\"1\">" + Lift(L"п2", 2) + Lift(L"п1", 1) +
    L"</HOME></STREET>" +
    L"<GROUP Number=\"7\" Name=\"Старая\" Rect=\"0,0,10,10\"><LIFT GUID=\"00000001000040008000000000000000\" "
    L"Point=\"1,1\"/></GROUP>";

}  // namespace

TEST(AutoGroups, StreetsAndHousesBecomeNestedGroupsAtTheWorkedPlaces) {
  Point p(Park(L"SizeLiftGrp=\"32,32\"", kGroupPark));
  // Makes sure the group from the park text was loaded, so that its absence later shows a removal.
  ASSERT_EQ(p.point->RootGroup.SubGroups.size(), 1u);
  ASSERT_TRUE(p.point->AutoBuildGroups(400, 200, false));
  // Blocks: Липовая 4 x 3, Садовая 6 x 4; the point's grid grows twice to 10 x 7 before both fit,
  // ending 6 x 7; a map cell is min(400 / 6, 200 / 7) = 28.
  EXPECT_EQ(p.point->SizeLiftGrp, (LiftGroupSize{28, 28}));
  EXPECT_EQ(p.Street(0).Name, L"Липовая");
  // Inside a group the first column starts half a cell in and the first row three quarters down,
  // 14 and 21 for a cell of 28; further ones add 28 each. Numbers run depth first: a street, its
  // houses, then the next street. The list follows the names, yet "Садовая" lies above "Липовая",
  // so list order says nothing about place.
  EXPECT_EQ(DumpGroups(p.point->RootGroup.SubGroups, 0),
            L"GROUP Липовая 1 0,112,112,196 c0ffc0\n"
            L" GROUP 1 2 14,21,98,77 ffc0c0\n"
            L"  MEMBER 00000001000040008000000000000000 14,21 -> Центр,Липовая,1,п1\n"
            L"  MEMBER 00000002000040008000000000000000 42,21 -> Центр,Липовая,1,п2\n"
            L"GROUP Садовая 3 0,0,168,112 c0ffc0\n"
            L" GROUP 2 4 98,21,154,77 ffc0c0\n"
            L"  MEMBER 00000007000040008000000000000000 14,21 -> Центр,Садовая,2,и\n"
            L" GROUP 3 5 14,21,98,105 ffc0c0\n"
            L"  MEMBER 00000003000040008000000000000000 14,21 -> Центр,Садовая,3,к\n"
            L"  MEMBER 00000004000040008000000000000000 42,21 -> Центр,Садовая,3,л\n"
            L"  MEMBER 00000005000040008000000000000000 14,49 -> Центр,Садовая,3,м\n"
            L"  MEMBER 00000006000040008000000000000000 42,49 -> Центр,Садовая,3,н\n");
  const CGroupB& street = *p.point->RootGroup.SubGroups[0];
  EXPECT_TRUE(street.m_modified);
  EXPECT_TRUE(street.SubGroups[0]->Members[0]->m_modified);
  // Indices go by the new order here: the first lift is now "п1", which stood second in the park
  // text.
  EXPECT_EQ(street.SubGroups[0]->Members[0]->Lift, &p.LiftAt(0, 0, 0));

  // The elements: the old group is gone from the document, the new ones hang under "DISP".
  std::wstring names;
  // Goes over groups of streets, groups of houses and lifts in the document itself. The elements
  // are there right after the rebuild, with no separate save.
  for (vexo::XmlNode g = p.point->m_element.FirstChild(); g; g = g.NextSibling())
    if (g.NameIs(L"GROUP")) {
      names += g.GetAttribute(L"Name").value_or(L"?") + L":";
      for (vexo::XmlNode h = g.FirstChild(); h; h = h.NextSibling())
        if (h.NameIs(L"GROUP"))
          for (vexo::XmlNode l = h.FirstChild(); l; l = l.NextSibling())
            names += l.GetAttribute(L"Point").value_or(L"?") + L";";
      names += L" ";
    }
  EXPECT_EQ(names, L"Липовая:14,21;42,21; Садовая:14,21;14,21;42,21;14,49;42,49; ");
}

TEST(AutoGroups, OneRowPutsEachHousesLiftsInARow) {
  Point p(Park(L"", L"<STREET Name=\"А\"><HOME Name=\"1\">" + Lift(L"a", 1) + Lift(L"b", 2) + Lift(L"c", 3) +
                        L"</HOME></STREET>"));
  // Three lifts in one row give a house 3 + 1 wide and 1 + 1 high; the street adds one more each
  // way, 5 x 3.
  ASSERT_TRUE(p.point->AutoBuildGroups(400, 200, true));
  // The house 4 x 2; the street's grid (int)sqrt(16) = 4 wide and 2 high, then its extent + 2.
  EXPECT_EQ(p.Home(0, 0).m_blockWidth, 4);
  EXPECT_EQ(p.Home(0, 0).m_blockHeight, 2);
  EXPECT_EQ(p.Street(0).m_blockWidth, 5);
  EXPECT_EQ(p.Street(0).m_blockHeight, 3);
  // Columns and rows count from 0, so the third lift is in column 2 of the only row.
  EXPECT_EQ(p.LiftAt(0, 0, 2).m_blockCol, 2);
  EXPECT_EQ(p.LiftAt(0, 0, 2).m_blockRow, 0);
}

TEST(AutoGroups, HouseWithoutPlaceColoursItsStreetAndGetsNoGroup) {
  std::wstring lifts;
  // Two-digit names keep the order of the text the same as that of the numbers.
  for (int i = 1; i <= 20; ++i) lifts += Lift(Format(L"%02d", i).c_str(), i);
  Point p(Park(L"", L"<STREET Name=\"Длинная\"><HOME Name=\"1\">" + lifts + L"</HOME></STREET>"));
  // In one row the house is 21 x 2; the street's grid starts 6 x 7 and grows to 15 x 16 in vain.
  ASSERT_TRUE(p.point->AutoBuildGroups(544, 544, true));
  // The column -1 marks a block without a place: a grid 15 wide cannot take a house of 21.
  EXPECT_EQ(p.Home(0, 0).m_blockCol, -1);
  EXPECT_EQ(p.Street(0).m_blockWidth, 16);
  EXPECT_EQ(p.Street(0).m_blockHeight, 17);
  // The street still gets a group of 16 x 17 cells. A cell is min(544 / 16, 544 / 17) = 32, which
  // gives 512 by 544. The different colour is the visible sign that a house was left out.
  EXPECT_EQ(DumpGroups(p.point->RootGroup.SubGroups, 0), L"GROUP Длинная 1 0,0,512,544 c0c0ff\n");
  ASSERT_TRUE(p.point->m_element.FirstChild());
  // The attribute lists the colour from its lowest byte up, so c0c0ff in the dump is written as
  // 255,192,192.
  EXPECT_EQ(p.point->RootGroup.SubGroups[0]->m_element.GetAttribute(L"Color"), L"255,192,192");
}

TEST(AutoGroups, MapCellBelowEightFailsAndChangesNothing) {
  struct Case {
    const char* name;
    std::int32_t width, height;
  };
  const Case cases[] = {{"narrow", 7, 200},
                        {"low", 400, 7},
                        {"zero height", 400, 0},
                        {"zero width", 0, 200},
                        {"negative", -400, -200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Point p(Park(L"SizeLiftGrp=\"32,32\"", kGroupPark));
    // Taken before the call to show that the size is checked before the old groups are dropped:
    // both the stored group and the cell size of 32 must survive a failure.
    const std::wstring before = DumpGroups(p.point->RootGroup.SubGroups, 0);
    EXPECT_FALSE(p.point->AutoBuildGroups(c.width, c.height, false));
    EXPECT_EQ(DumpGroups(p.point->RootGroup.SubGroups, 0), before);
    EXPECT_EQ(p.point->SizeLiftGrp, (LiftGroupSize{32, 32}));
  }
}

// A park far beyond what a panel shows: blocks larger than the grid's cells find no place, cells
// fall below 8 pixels, and nothing is written outside the grid.
TEST(AutoGroups, HugeParkFailsWithinTheGrid) {
  Point p(Park(L"", L"<STREET Name=\"А\"><HOME Name=\"1\"/></STREET>"));
  CHome& home = p.Home(0, 0);
  // Lifts are added straight to the house, as building the text for so many would be wasteful. In
  // one row they would make a block 90001 cells wide.
  for (int i = 0; i < 90000; ++i) home.AddChild(home.CreateLift().release());
  for (bool oneRow : {true, false}) {
    SCOPED_TRACE(oneRow);
    EXPECT_FALSE(p.point->AutoBuildGroups(1920, 1080, oneRow));
    // A failed build leaves both the house and its street marked as without a place, and no group
    // is created.
    EXPECT_EQ(p.Home(0, 0).m_blockCol, -1);
    EXPECT_EQ(p.Street(0).m_blockCol, -1);
    EXPECT_TRUE(p.point->RootGroup.SubGroups.empty());
  }
  // The two panels meet the same park with the same result: every lift needs a cell, and the cells
  // fall below the limit of 8 pixels.
  EXPECT_FALSE(p.point->LayoutStreets(0, 1920, 1080));
  p.point->m_panelMap.Build(*p.point);
  EXPECT_FALSE(p.point->m_panelMap.Layout(0, 1920, 1080));
}
