/*
 * Computes the block grid and maps in both directions, from block and address to rectangles and
 * from a pixel back to them. LayoutBlockGrid fills a BlockGrid once and the other functions only
 * read it. The hit tests try the same rectangles that BlockRect and BlockCell return, so clicks
 * and drawing agree.
 */
#include "console/views/BlockGrid.h"

#include <algorithm>
#include <cmath>

#include "console/views/TabGrid.h"

namespace vexo::views {

namespace {

constexpr std::int32_t kMinCell = 6;
// The blocks keep apart by these.
constexpr std::int32_t kBlockGapX = 6;
constexpr std::int32_t kBlockGapY = 2;

}  // namespace

BlockGrid LayoutBlockGrid(std::int32_t count, std::int32_t top, std::int32_t w, std::int32_t h) {
  BlockGrid g;
  g.top = top;
  if (count < 1) {
    g.ready = true;
    return g;
  }
  g.count = count;
  if (h <= 1 || w <= 0) return g;
  // Blocks are twice as wide as high: half the width counts.
  const double side = std::sqrt(static_cast<double>(w) * 0.5 / h * count);
  // For 8 slots in 800 x 400 the side is sqrt(8), about 2.8, giving 2 columns and 4 rows, blocks
  // of 394 x 98 and cells of 49 x 24. The upper cap keeps the conversion to an integer in range,
  // and the minimum of 1 prevents a division by zero below.
  g.cols = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::min(side, 1e9)));
  g.rows = count / g.cols + (count % g.cols != 0 ? 1 : 0);
  g.blockWidth = w / g.cols - kBlockGapX;
  g.blockHeight = h / g.rows - kBlockGapY;
  g.cellWidth = g.blockWidth / kBlockCols;
  g.cellHeight = g.blockHeight / kBlockRows;
  g.ready = g.cellWidth >= kMinCell && g.cellHeight >= kMinCell;
  return g;
}

PanelRect BlockRect(const BlockGrid& grid, std::int32_t block) {
  if (!grid.ready || grid.cols <= 0 || block < 0 || block >= grid.count) return {};
  PanelRect r;
  r.left = grid.blockWidth * (block % grid.cols);
  r.top = grid.top + grid.blockHeight * (block / grid.cols);
  r.right = r.left + grid.blockWidth;
  r.bottom = r.top + grid.blockHeight;
  return r;
}

PanelRect BlockCell(const BlockGrid& grid, std::int32_t block, std::int32_t addr) {
  if (addr < kFirstAddr || addr > kLastAddr) return {};
  const PanelRect b = BlockRect(grid, block);
  if (b == PanelRect{}) return {};
  PanelRect r;
  // Addresses start at 1, hence the subtraction: address 10 becomes index 9, which is column 1 of
  // row 1.
  r.left = b.left + grid.cellWidth * ((addr - 1) % kBlockCols);
  r.top = b.top + grid.cellHeight * ((addr - 1) / kBlockCols);
  r.right = r.left + grid.cellWidth;
  r.bottom = r.top + grid.cellHeight;
  return r;
}

std::int32_t HitBlock(const BlockGrid& grid, std::int32_t x, std::int32_t y) {
  if (y < 1 || !grid.ready || grid.cols <= 0) return -1;
  // The margin leaves a strip along the block edges where a point hits nothing.
  for (std::int32_t k = 0; k < grid.count; ++k)
    if (Shrunk(BlockRect(grid, k), kHitMargin).Contains(x, y)) return k;
  return -1;
}

std::int32_t HitBlockCell(const BlockGrid& grid, std::int32_t block, std::int32_t x, std::int32_t y,
                          PanelRect* rect) {
  if (y < 1 || !grid.ready || grid.cols <= 0) return 0;
  for (std::int32_t a = kFirstAddr; a <= kLastAddr; ++a) {
    const PanelRect inner = Shrunk(BlockCell(grid, block, a), kHitMargin);
    if (!inner.Contains(x, y)) continue;
    if (rect) *rect = inner;
    return a;
  }
  // Zero can stand for a miss because addresses begin at 1.
  return 0;
}

}  // namespace vexo::views
