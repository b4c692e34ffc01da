#pragma once
// The console's working street: the stored street with its name and prefix shown to operators,
// its place in the address tree and on the point's panel, and the state query over its lifts.
// Created through its point's factory; lives on the tree's thread.
#include <cstdint>
#include <memory>
#include <string>

#include "console/model/Home.h"
#include "console/model/StreetB.h"

class CStreet : public CStreetB {
 public:
  explicit CStreet(CNodeB* point) : CStreetB(point) { Fon = 0xFFFFFF; }

  std::wstring GetTypeName() const override;
  std::wstring GetPrefix() const override;
  std::unique_ptr<CHomeB> CreateHome() override { return std::make_unique<CHome>(this); }

  // "point,street".
  std::wstring GetFullName() const;
  // The AND of the Access of every lift of every house; all ones (-1) when there is none.
  std::int32_t GetStateBitsAnd() const;
  // Cells of the street panel: each house with lifts and its lifts, or the sort name's title
  // cells when more; 0 when no house has a lift. The flag says the lifts decided.
  std::int32_t GetColumns(bool* decidedByLifts) const;

  std::uint32_t m_treeItem = 0;
  std::int32_t m_blockWidth = 0, m_blockHeight = 0;  // in cells, when houses pack as blocks
  std::int32_t m_blockCol = -1, m_blockRow = -1;     // in the point's grid; -1: not placed
  std::wstring m_sortName;
  std::int32_t m_treeNumber = 0;
  PanelRect m_headerRect;
  PanelRect m_areaRect;
};
