/*
 * Fits equal cells into the area below the tab strip and converts between a lift's index, its cell
 * and a point. LayoutTabGrid makes the grid, and TabCell and HitTabCell refuse one that is not
 * ready; WalkCells needs no grid and finds its cells through the caller's hit test.
 */
#include "console/views/TabGrid.h"

#include <algorithm>
#include <cmath>

namespace vexo::views {

namespace {

constexpr std::int32_t kMinCell = 6;

std::int32_t CeilDiv(std::int32_t a, std::int32_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

TabGrid LayoutTabGrid(std::int32_t count, std::int32_t top, std::int32_t w, std::int32_t h) {
  TabGrid g;
  g.top = top;
  if (count < 1) {
    g.ready = true;
    return g;
  }
  g.count = count;
  if (h <= 1 || w <= 0) return g;
  // Columns for nearly square cells: 32 lifts in 800 x 400 give sqrt(2 * 32) = 8 columns and 4
  // rows. The limit of 1e9 keeps the cast within range.
  const double side = std::sqrt(static_cast<double>(w) / h * count);
  g.cols = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::min(side, 1e9)));
  g.rows = CeilDiv(count, g.cols);
  g.cellWidth = std::min(w / g.cols - 1, kMaxTabCell);
  g.cellHeight = std::min(h / g.rows - 1, kMaxTabCell);
  // Eight lifts in 800 x 400 start as 4 columns, are capped at 128 and end as 800 / 128 = 6
  // columns and 2 rows.
  if (g.cellWidth == kMaxTabCell || g.cellHeight == kMaxTabCell) {
    // Capped cells leave room: as many columns as the width takes.
    if (g.cellWidth > 0) {
      g.cols = w / g.cellWidth;
      if (g.cols > 0) g.rows = CeilDiv(count, g.cols);
    }
  } else {
    // Gives back the pixel taken off above where it fits: 99 becomes 100 for 8 columns in 800.
    if ((g.cellWidth + 1) * g.cols <= w) ++g.cellWidth;
    if ((g.cellHeight + 1) * g.rows <= h) ++g.cellHeight;
  }
  g.ready = g.cols > 0 && g.cellWidth >= kMinCell && g.cellHeight >= kMinCell;
  return g;
}

PanelRect TabCell(const TabGrid& grid, std::int32_t index) {
  if (!grid.ready || grid.cols <= 0 || index < 0 || index >= grid.count) return {};
  PanelRect r;
  r.left = grid.cellWidth * (index % grid.cols);
  r.top = grid.top + grid.cellHeight * (index / grid.cols);
  r.right = r.left + grid.cellWidth;
  r.bottom = r.top + grid.cellHeight;
  return r;
}

PanelRect Shrunk(const PanelRect& r, std::int32_t by) {
  return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

std::int32_t HitTabCell(const TabGrid& grid, std::int32_t x, std::int32_t y, PanelRect* rect) {
  if (y < 1 || !grid.ready || grid.cols <= 0 || x < 0 || y < grid.top) return -1;
  const std::int32_t col = x / grid.cellWidth;
  const std::int32_t row = (y - grid.top) / grid.cellHeight;
  // Without this test a point right of the last column would count as a cell of the next row.
  if (col >= grid.cols) return -1;
  const std::int32_t index = row * grid.cols + col;
  const PanelRect inner = Shrunk(TabCell(grid, index), kHitMargin);
  if (!inner.Contains(x, y)) return -1;
  if (rect) *rect = inner;
  return index;
}

std::int32_t WalkCells(ArrowKey key, const PanelRect& current, std::int32_t cellWidth,
                       std::int32_t cellHeight, std::int32_t boundWidth, std::int32_t boundHeight,
                       const std::function<std::int32_t(std::int32_t x, std::int32_t y)>& hit) {
  std::int32_t x = current.left + cellWidth / 2;
  std::int32_t y = current.top + cellHeight / 2;
  const bool vertical = key == ArrowKey::Up || key == ArrowKey::Down;
  const std::int32_t step = vertical ? cellHeight : cellWidth;
  if (step <= 0) return -1;
  std::int32_t& moving = vertical ? y : x;
  const std::int32_t bound = vertical ? boundHeight : boundWidth;
  const bool back = key == ArrowKey::Up || key == ArrowKey::Left;
  while (back ? moving > 0 : moving < bound) {
    // Steps before testing, so the current cell is not found again.
    moving += back ? -step : step;
    if (const std::int32_t found = hit(x, y); found >= 0) return found;
  }
  return -1;
}

}  // namespace vexo::views
