#pragma once
// The console's working dispatch point: the stored point with its type name, working streets and
// groups, its place in the address tree, the current lift of its panel, the street panel's grid
// and the count of its lifts' states. Created by the working root; lives on the tree's thread.
#include <cstdint>
#include <memory>
#include <string>

#include "console/model/Group.h"
#include "console/model/PunctB.h"
#include "console/model/Street.h"
#include "console/model/Struct.h"

class CLift;

class CPunct : public CPunctB {
 public:
  explicit CPunct(CNodeB* root) : CPunctB(root) {}
  // Marks the point closing before anything of it goes, so that its dying lifts leave it alone.
  ~CPunct() override;

  std::wstring GetTypeName() const override;
  std::unique_ptr<CStreetB> CreateStreet() override { return std::make_unique<CStreet>(this); }
  // A lift group under the point's container.
  std::unique_ptr<CGroupB> CreateGroup() override { return std::make_unique<CGroup>(&RootGroup, this); }

  // The number of the point's lifts; of them, by alarm kind, the calls (kind 1) and the faults
  // (2 to 8 and 10; 9 only with fault bit 15 or 23), and those under dispatcher control
  // (InsContr not 0). Each count is written when asked for.
  std::int32_t CountLiftStates(std::int32_t* calls, std::int32_t* faults, std::int32_t* insured) const;
  // Rebuilds the sorted lift list and the network description from the point's lifts, applies the
  // console's slot colour text (from the description's shell) and sorts it. True.
  bool BuildNetDescription();

  std::uint8_t m_twoColumns = 0;  // set while the street layout lays the point out in two columns
  std::uint32_t m_treeItem = 0;   // 0: not in the address tree
  CLift* m_curLift = nullptr;     // the panel's current lift; not owning
  std::uint8_t m_streetPanelLaidOut = 0;
  std::uint8_t m_streetPanelTried = 0;
  std::int32_t m_gridColumns = 0, m_gridRows = 0, m_cellWidth = 0, m_cellHeight = 0;
  CStruct m_struct;  // the point's network description
};
