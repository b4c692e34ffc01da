/*
 * Builds the XML text of a park from plain rows and finds nodes again in the tree loaded from it.
 * NetPark goes through the points by index and gives each one the rows that carry its index;
 * LiftById and PointAt then fetch the loaded nodes by lift number and by position.
 */
#pragma once
// Small parks for the network-description tests: lifts by address, identifier or index, in one
// street and home per point.
#include <string>
#include <vector>

#include "console/model/Lift.h"
#include "console/model/tests/ParkFixture.h"
#include "platform/text/Format.h"

namespace vexo::testing {

struct LiftRow {
  LiftRow(int point_, int subNet_, int um_, int slot_, int addr_, int ident_, int idPro_, int idDB_,
          std::wstring extra_ = {})
      : point(point_),
        subNet(subNet_),
        um(um_),
        slot(slot_),
        addr(addr_),
        ident(ident_),
        idPro(idPro_),
        idDB(idDB_),
        extra(std::move(extra_)) {}
  int point = 0;  // 0 or 1
  int subNet = 0, um = 0, slot = 0, addr = 0;
  int ident = 0, idPro = 0;
  int idDB = 0;
  std::wstring extra;  // further LIFT attributes
};

inline std::wstring NetPark(const std::vector<LiftRow>& rows, int points = 1) {
  std::wstring x = L"<PULT Name=\"Сеть\" GUID=\"0123456789ABCDEF0123456789ABCDEF\">";
  for (int p = 0; p < points; ++p) {
    // Point 0 gets IdDB 10 and its street 20, point 1 gets 11 and 21. Lift numbers may overlap
    // these, because LiftById compares IdDB at the lift level alone.
    x += Format(L"<DISP Name=\"Точка %d\" IdDB=\"%d\"><STREET Name=\"Мира\" IdDB=\"%d\"><HOME Name=\"1\">",
                p + 1, 10 + p, 20 + p);
    for (const auto& r : rows) {
      // A row whose point is not below points is left out of the text.
      if (r.point != p) continue;
      // A GUID among the further attributes stands in place of the lift's own: no name twice.
      const bool ownGuid = r.extra.find(L"GUID=") != std::wstring::npos;
      x += Format(
          L"<LIFT Name=\"п%d\" ID=\"Л-%d\" %sSubNet=\"%d\" UM=\"%d\" Slot=\"%d\" Addr=\"%d\" "
          L"IDPro=\"%d\" Ident=\"%d\" IdDB=\"%d\" %s/>",
          r.idDB, r.idDB, ownGuid ? std::wstring() : L"GUID=\"" + ParkLiftGuid(r.idDB) + L"\" ", r.subNet, r.um,
          r.slot, r.addr, r.idPro, r.ident, r.idDB, r.extra);
    }
    x += L"</HOME></STREET></DISP>";
  }
  return x + L"</PULT>";
}

// Goes down exactly four levels with unchecked casts, so the tree must have the shape NetPark
// writes. The first match wins; null means that no lift has the number.
inline CLift* LiftById(CRootB& root, int idDB) {
  for (CNodeB* p : root.m_children)
    for (CNodeB* s : static_cast<CNodeTreeB*>(p)->m_children)
      for (CNodeB* h : static_cast<CNodeTreeB*>(s)->m_children)
        for (CNodeB* l : static_cast<CNodeTreeB*>(h)->m_children)
          if (l->IdDB == idDB) return static_cast<CLift*>(l);
  return nullptr;
}

inline CPunct* PointAt(CRootB& root, std::size_t i) { return static_cast<CPunct*>(root.m_children.at(i)); }

}  // namespace vexo::testing
