#pragma once
// The console's working dispatch point: the stored point with its type name, working streets and
// groups, its place in the address tree, the current lift of its panel, the street panel's grid
// and the count of its lifts' states. Created by the working root; lives on the tree's thread.
#include <cstdint>
#include <memory>
#include <string>

#include "console/model/Group.h"
#include "console/model/PanelLayout.h"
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
  PanelGrid m_streetGrid;  // of the street panel

  // ---- panels (PanelLayout.cpp) ----
  // One pass over the streets that have lifts with the current grid; the last row used.
  std::int32_t TryLayoutStreets();
  // Sizes the street panel to the view (in two columns when TwoCol is set) and moves it down by
  // yOffset; the laid-out flag is the result.
  bool LayoutStreets(std::int32_t yOffset, std::int32_t width, std::int32_t height);
  // While the street panel is laid out: the first street header, house or lift cell holding the
  // point (HitTest), the first lift cell, the first panel-map frame, the first street area.
  CNodeB* HitTest(std::int32_t x, std::int32_t y, PanelRect* rect) const;
  CLift* HitLift(std::int32_t x, std::int32_t y, PanelRect* rect) const;
  CPanelEntry* HitPanelEntry(std::int32_t x, std::int32_t y, PanelRect* rect);
  CStreet* HitStreet(std::int32_t x, std::int32_t y) const;
  // Streets, their houses and lifts in the address tree's order, numbered so; sets sort names.
  // Nothing for a node whose item has no children.
  void SortStreetsByTree(const IAddressTree& tree);
  static void SortStreetItems(CStreet& street, const IAddressTree& tree);
  // Replaces the point's groups by one per street holding one per house with its lifts, packed on
  // a width x height map; false (groups untouched) when a map cell would be below 8 pixels.
  bool AutoBuildGroups(std::int32_t width, std::int32_t height, bool oneRow);

  CPanelMap m_panelMap;  // the connection panel
  CStruct m_struct;  // the point's network description
};
