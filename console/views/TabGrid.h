#pragma once
// The arithmetic of the state view: every lift of a dispatch point in one grid of equal cells
// sized to fit the area below the tab strip, the cell of a lift by its place in the point's lift
// list, the cell under a point, and the arrow-key walk that the block view shares. Qt-free.
#include <cstdint>
#include <functional>

#include "console/model/Lift.h"

namespace vexo::views {

inline constexpr std::int32_t kMaxTabCell = 128;
// A cell's margin that does not react to the mouse.
inline constexpr std::int32_t kHitMargin = 3;

struct TabGrid {
  std::int32_t cols = 0, rows = 0;
  std::int32_t cellWidth = 0, cellHeight = 0;
  std::int32_t top = 0;  // the offset below the tab strip
  std::int32_t count = 0;
  // Cells of at least 6 x 6, or nothing to lay out; the view shows "Мало !" otherwise.
  bool ready = false;
};

// The grid of `count` cells in the area of width w below `top`, height h. A point without lifts
// is ready with an empty grid; an area not above 1 px, or of no width, is not ready.
TabGrid LayoutTabGrid(std::int32_t count, std::int32_t top, std::int32_t w, std::int32_t h);

// The cell of the lift at that place of the list; empty outside the grid or while not ready.
PanelRect TabCell(const TabGrid& grid, std::int32_t index);

// The place of the lift whose cell, less its margin, holds the point (with that shrunk cell),
// or -1.
std::int32_t HitTabCell(const TabGrid& grid, std::int32_t x, std::int32_t y, PanelRect* rect = nullptr);

PanelRect Shrunk(const PanelRect& r, std::int32_t by);

enum class ArrowKey { Left, Up, Right, Down };

// Walks from the centre of the current cell in steps of one cell towards the key's side until
// `hit` finds something (its result, not -1) or the walk leaves 0 .. the bound; -1 then. Steps
// of no length go nowhere.
std::int32_t WalkCells(ArrowKey key, const PanelRect& current, std::int32_t cellWidth,
                       std::int32_t cellHeight, std::int32_t boundWidth, std::int32_t boundHeight,
                       const std::function<std::int32_t(std::int32_t x, std::int32_t y)>& hit);

}  // namespace vexo::views
