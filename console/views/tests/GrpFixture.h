/*
 * Builds the text of a small park for ViewPark to load. One id yields both a lift's GUID in the
 * address tree and the GUID in a group's member entry, which is what ties the two together. The
 * tests' expected numbers follow from the rectangles and points written here, so a change to them
 * has to be carried into those tests.
 */
#pragma once
// A dispatch point with four sibling groups A, B, C, D (A holds three lifts and a subgroup) and
// two streets whose lifts are in no group yet, for the group view's tests.
#include <string>

#include "console/model/GroupB.h"
#include "console/model/Punct.h"
#include "console/views/tests/ViewFixture.h"
#include "platform/text/Format.h"

namespace vexo::testing {

// Pads the id to 32 hex digits, so equal ids give equal GUIDs.
inline std::wstring GrpGuid(int id) { return Format(L"%032X", id); }

inline std::wstring GrpParkText(bool twoPoints = false) {
  std::wstring x = L"<PULT Name=\"Парк\"><DISP Name=\"Центр\" SizeLiftGrp=\"32,32\" FonGrp=\"200,220,255\">";
  x += L"<STREET Name=\"Ленина\"><HOME Name=\"1\">";
  for (int i = 1; i <= 3; ++i)
    x += Format(L"<LIFT Name=\"%d\" GUID=\"%s\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"%d\" IdDB=\"%d\"/>",
                i, GrpGuid(i), i, i);
  x += L"</HOME><HOME Name=\"2\">";
  for (int i = 4; i <= 5; ++i)
    x += Format(L"<LIFT Name=\"%d\" GUID=\"%s\" SubNet=\"1\" UM=\"1\" Slot=\"2\" Addr=\"%d\" IdDB=\"%d\"/>",
                i, GrpGuid(i), i, i);
  x += L"</HOME></STREET><STREET Name=\"Мира\"><HOME Name=\"3\">";
  x += Format(L"<LIFT Name=\"6\" GUID=\"%s\" SubNet=\"1\" UM=\"1\" Slot=\"3\" Addr=\"1\" IdDB=\"6\"/>",
              GrpGuid(6));
  x += L"</HOME><HOME Name=\"4\">";
  x += Format(L"<LIFT Name=\"7\" GUID=\"%s\" SubNet=\"1\" UM=\"1\" Slot=\"3\" Addr=\"2\" IdDB=\"7\"/>",
              GrpGuid(7));
  x += L"</HOME></STREET>";
  // Points and the subgroup's rectangle count from the group's corner: with A at 10,10, the lift
  // at 10,20 lies at 20,30 on the map.
  x += Format(
      L"<GROUP Number=\"1\" Name=\"A\" Rect=\"10,10,210,160\" Color=\"255,255,180\">"
      L"<LIFT GUID=\"%s\" Point=\"10,20\"/><LIFT GUID=\"%s\" Point=\"50,20\"/>"
      L"<LIFT GUID=\"%s\" Point=\"60,100\"/>"
      L"<GROUP Number=\"7\" Name=\"S\" Rect=\"120,30,190,140\" Color=\"180,255,180\"/></GROUP>",
      GrpGuid(1), GrpGuid(2), GrpGuid(3));
  x += L"<GROUP Number=\"2\" Name=\"B\" Rect=\"230,10,430,160\"/>";
  x += L"<GROUP Number=\"3\" Name=\"C\" Rect=\"10,180,210,330\" NoNewError=\"1\" Color=\"255,200,200\"/>";
  x += L"<GROUP Number=\"4\" Name=\"D\" Rect=\"230,180,430,330\"/>";
  x += L"</DISP>";
  if (twoPoints) x += L"<DISP Name=\"Второй\"/>";
  x += L"</PULT>";
  return x;
}

// The index follows the present order, which raising a group changes.
inline CGroupB& Top(CPunct& point, std::size_t i) { return *point.RootGroup.SubGroups.at(i); }

}  // namespace vexo::testing
