#pragma once
// Where the lift views draw a dispatch point: square lift cells on a street panel (each street a
// header over its houses and lifts) or on the connection panel (lifts grouped by the line
// controller or channel that reaches them), sized to the view's client area in pixels. The
// drawing is the views'. Also the address tree as far as the tree order of the children needs it.
// Everything here runs on the tree's thread. Window sizes that leave no room (zero, negative, a
// cell below 8 pixels) give a failed layout; nothing divides by zero and every coordinate is
// computed wide and kept within 32 bits.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/model/Lift.h"

class CNodeB;
class CPunctB;

// The address tree control as the tree order reads it: items are handles (0 = none) whose
// parameter is the node shown.
class IAddressTree {
 public:
  virtual std::uint32_t GetChildItem(std::uint32_t item) const = 0;
  virtual std::uint32_t GetNextItem(std::uint32_t item) const = 0;
  virtual CNodeB* GetItemNode(std::uint32_t item) const = 0;

 protected:
  ~IAddressTree() = default;
};

// The base address texts ("street,home,lift") of a before b, compared as UTF-16 code units.
bool CompareLiftAddress(const CLift* a, const CLift* b);

// Cells a title needs beside a row of lift cells: its UTF-16 length / 3.3, rounded.
std::int32_t TitleCells(const std::wstring& title);

// The grid of a panel: cells of cellWidth x cellHeight pixels in columns and rows.
struct PanelGrid {
  std::int32_t columns = 0, rows = 0, cellWidth = 0, cellHeight = 0;
};

namespace vexo::panel {

// Fits a panel of `total` columns of cells (its items laid out in rows of two cell rows each) into
// width x height: picks the grid, then shrinks, grows halfway or fills it after one-pass layouts
// (`tryLayout` gives the last row it used). False when there is no room; true at once when there
// is nothing to place.
bool SizeGrid(PanelGrid& grid, std::int64_t total, std::int32_t width, std::int32_t height,
              const std::function<std::int32_t()>& tryLayout);

// Arithmetic of the layouts, done wide and kept within 32 bits.
std::int32_t Clamp32(std::int64_t v);
// (int)v for a non-negative v; 0 for what is not a positive number.
std::int32_t Trunc32(double v);
// a / b rounded up, for a >= 0 and b > 0; 0 when b is not positive.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b);

// r moved by (dx, dy), staying within 32 bits.
void Offset(PanelRect& r, std::int64_t dx, std::int64_t dy);

}  // namespace vexo::panel

// One connection of the connection panel: a line controller's channel, the support service or
// the direct connection, with its lifts.
class CPanelEntry {
 public:
  static constexpr std::uint32_t kNetwork = 1;
  static constexpr std::uint32_t kSupport = 2;
  static constexpr std::uint32_t kDirect = 3;

  // "SubNet:UM:Slot", or the support service's or direct connection's name.
  std::wstring GetTitle() const;
  // The lift cells or the title's cells, whichever is more.
  std::int32_t GetWidth() const;

  std::uint32_t kind = 0;
  std::int32_t SubNet = 0, UM = 0, Slot = 0;  // kind 1 only
  std::vector<CLift*> lifts;                  // not owning; the map is rebuilt with the tree
  PanelRect m_titleRect;
  PanelRect m_frameRect;
};

// The connection panel of a dispatch point: entries in key order (every network address, then the
// support service, then the direct connection) and the panel's grid.
class CPanelMap {
 public:
  static constexpr std::int64_t kSupportKey = std::int64_t{1} << 32;
  static constexpr std::int64_t kDirectKey = std::int64_t{2} << 32;
  static std::int64_t NetworkKey(std::int32_t subNet, std::int32_t um, std::int32_t slot);

  // Refills the map from the point's lifts: identifier first (direct connection), then network
  // address (no index), else the support service; each entry's lifts in its own order.
  void Build(const CPunctB& point);
  CPanelEntry& GetOrAdd(std::int32_t subNet, std::int32_t um, std::int32_t slot);
  // Sizes the grid and lays the entries out, moved down by yOffset; false when there is no room.
  bool Layout(std::int32_t yOffset, std::int32_t width, std::int32_t height);
  // One pass over the entries with the current grid; the last row used.
  std::int32_t TryLayout();
  // The first entry whose frame holds the point, in map order.
  CPanelEntry* Hit(std::int32_t x, std::int32_t y, PanelRect* rect);

  std::map<std::int64_t, CPanelEntry> m_entries;
  std::uint8_t m_laidOut = 0;
  std::uint8_t m_tried = 0;
  PanelGrid m_grid;
};
