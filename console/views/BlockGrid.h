#pragma once
// The arithmetic of the block view: one block per slot of the point's line controllers, in a grid
// fitted to the area below the tab strip, and in each block 8 x 4 device cells placed by the
// device's address on the slot, 1 top left to 32 bottom right. An address from outside 1 .. 32
// has no cell. Qt-free.
#include <cstdint>

#include "console/model/Lift.h"

namespace vexo::views {

inline constexpr std::int32_t kBlockCols = 8;
inline constexpr std::int32_t kBlockRows = 4;
inline constexpr std::int32_t kFirstAddr = 1;
inline constexpr std::int32_t kLastAddr = kBlockCols * kBlockRows;  // the intercom-only device's

struct BlockGrid {
  std::int32_t cols = 0, rows = 0;
  std::int32_t blockWidth = 0, blockHeight = 0;
  std::int32_t cellWidth = 0, cellHeight = 0;
  std::int32_t top = 0;  // the offset below the tab strip
  std::int32_t count = 0;
  // Cells of at least 6 x 6, or no slot at all.
  bool ready = false;
};

// The blocks of `count` slots in the area of width w below `top`, height h. Without slots it is
// ready and empty; an area not above 1 px, or of no width, is not ready.
BlockGrid LayoutBlockGrid(std::int32_t count, std::int32_t top, std::int32_t w, std::int32_t h);

// The block of the slot at that place; empty outside the grid or while not ready.
PanelRect BlockRect(const BlockGrid& grid, std::int32_t block);
// The cell of the device at that address in that block; empty for an address outside 1 .. 32.
PanelRect BlockCell(const BlockGrid& grid, std::int32_t block, std::int32_t addr);

// The block whose rectangle, less its margin, holds the point, or -1.
std::int32_t HitBlock(const BlockGrid& grid, std::int32_t x, std::int32_t y);
// The address whose cell in that block, less its margin, holds the point (with that shrunk cell),
// or 0.
std::int32_t HitBlockCell(const BlockGrid& grid, std::int32_t block, std::int32_t x, std::int32_t y,
                          PanelRect* rect = nullptr);

}  // namespace vexo::views
