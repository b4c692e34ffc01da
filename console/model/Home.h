#pragma once
// The console's working house: the stored house with its name and prefix shown to operators, its
// place in the address tree and on the street panel, and the state queries over its lifts.
// Created through its street's factory; lives on the tree's thread.
#include <cstdint>
#include <memory>
#include <string>

#include "console/model/HomeB.h"
#include "console/model/Lift.h"

class CPunctB;
class IAddressTree;

// The AND of the Access of a house's lifts; all ones for a house without lifts.
std::int32_t AccessAndOfLifts(const CNodeTreeB& home);

class CHome : public CHomeB {
 public:
  explicit CHome(CNodeB* street) : CHomeB(street) {}

  std::wstring GetTypeName() const override;
  std::wstring GetPrefix() const override;
  std::unique_ptr<CLiftB> CreateLift() override { return std::make_unique<CLift>(this); }

  // "point,street,house".
  std::wstring GetFullName() const;
  // The AND of the lifts' Access; all ones (-1) for a house without lifts.
  std::int32_t GetStateBitsAnd() const;
  // The OR of the lifts' Access; 0 for a house without lifts.
  std::int32_t GetStateBitsOr() const;
  // The first non-zero Access of the house's lifts, else of the street's lifts in order, else 0.
  std::int32_t GetFirstStateBits() const;
  // Some lift of the house is a member of a lift group of the point, at any depth.
  bool InAnyGroup(const CPunctB* point) const;
  // The lifts in the address tree's order, numbered so; the sort name without "д.". Nothing when
  // the house's item has no children.
  void SortLiftItems(const IAddressTree& tree);

  std::uint32_t m_treeItem = 0;                      // 0: not in the address tree
  std::int32_t m_blockWidth = 0, m_blockHeight = 0;  // in cells
  std::int32_t m_blockCol = -1, m_blockRow = -1;     // inside the street's block; -1: not placed
  std::wstring m_sortName;
  std::wstring m_labels[3];
  std::uint8_t m_labelFlags[3] = {};
  std::int32_t m_treeNumber = 0;
  PanelRect m_rect;
};
