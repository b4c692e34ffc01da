/*
 * Lays out the houses of a street by packing rectangles into a bit grid. PackBlocks sizes each
 * house from its lift count and hands the blocks, largest first, to PlaceInTries, which searches
 * with FindFree, claims cells with Mark and measures the result with GetExtent. These share one
 * set of bits and one grid size, so a block must be marked before the next is searched for.
 */
#include "console/model/PlaceGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/PanelLayout.h"
#include "console/model/Street.h"

namespace {

constexpr int kTries = 10;

using vexo::panel::CeilDiv;
using vexo::panel::Clamp32;

// (int)sqrt(v), 0 for what is not a positive number (a negative factor from a bad window size).
std::int64_t SqrtInt(double v) { return v > 0 ? vexo::panel::Trunc32(std::sqrt(v)) : 0; }

// Blocks are placed largest area first; equal ones keep their order.
std::vector<std::size_t> LargestFirst(const std::vector<CPlaceGrid::Block>& blocks) {
  // Sorts indices, not blocks, so results can be carried back to their houses: areas 6, 12 and 6
  // give 1, 0, 2.
  std::vector<std::size_t> order(blocks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto area = [&blocks](std::size_t i) {
    return static_cast<std::int64_t>(blocks[i].width) * blocks[i].height;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return area(a) > area(b); });
  return order;
}

}  // namespace

void CPlaceGrid::Reset(std::int32_t width, std::int32_t height) {
  Clear();
  m_width = width;
  m_height = height;
}

bool CPlaceGrid::IsSet(std::int32_t column, std::int32_t row) const {
  // Cells run row by row, eight to a byte: at width 10, column 3 of row 2 is index 23, bit 7 of
  // byte 2. Only the index is checked, so a column outside the width can read another row's cell.
  const std::int64_t index = static_cast<std::int64_t>(row) * m_width + column;
  if (index < 0 || index >= kMaxCells) return false;
  return (m_bits[static_cast<std::size_t>(index / 8)] >> (index % 8)) & 1;
}

bool CPlaceGrid::FindFree(std::int32_t& column, std::int32_t& row, std::int32_t w, std::int32_t h) const {
  if (m_width < 1) return false;
  for (std::int32_t c = 0; c < m_width; ++c) {
    // Columns further right leave even less room, so the search ends, with column and row
    // untouched.
    if (static_cast<std::int64_t>(c) + w > m_width) break;
    for (std::int32_t r = 0; r < m_height; ++r) {
      if (static_cast<std::int64_t>(r) + h > m_height) break;
      bool free = true;
      for (std::int32_t x = c; free && x < c + w; ++x)
        for (std::int32_t y = r; free && y < r + h; ++y) free = !IsSet(x, y);
      if (free) {
        column = c;
        row = r;
        return true;
      }
    }
  }
  return false;
}

void CPlaceGrid::Mark(std::int32_t column, std::int32_t row, std::int32_t w, std::int32_t h) {
  if (w < 1 || column < 0 || row < 0 || static_cast<std::int64_t>(column) + w > m_width ||
      static_cast<std::int64_t>(row) + h > m_height)
    return;
  for (std::int32_t y = row; y < row + h; ++y)
    for (std::int32_t x = column; x < column + w; ++x) {
      const std::int64_t index = static_cast<std::int64_t>(y) * m_width + x;
      if (index >= kMaxCells) continue;
      m_bits[static_cast<std::size_t>(index / 8)] |= static_cast<std::uint8_t>(1u << (index % 8));
    }
}

void CPlaceGrid::GetExtent(std::int32_t& lastColumn, std::int32_t& lastRow) const {
  lastColumn = 0;
  lastRow = 0;
  if (m_width < 1 || m_height < 1) return;
  const std::int64_t cells = std::min<std::int64_t>(static_cast<std::int64_t>(m_width) * m_height, kMaxCells);
  for (std::int64_t index = 0; index < cells; ++index)
    if ((m_bits[static_cast<std::size_t>(index / 8)] >> (index % 8)) & 1) {
      lastColumn = std::max(lastColumn, static_cast<std::int32_t>(index % m_width));
      lastRow = std::max(lastRow, static_cast<std::int32_t>(index / m_width));
    }
}

bool CPlaceGrid::PlaceInTries(Block* blocks, std::size_t count, std::int32_t& columns, std::int32_t& rows,
                              std::int32_t margin) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    Clear();
    // An oversized request leaves the old size in force; after Reset(0, 0) that is width 0, where
    // FindFree finds nothing.
    if (static_cast<std::int64_t>(rows) * columns <= kMaxCells) {
      m_width = columns;
      m_height = rows;
    }
    bool all = true;
    for (std::size_t i = 0; i < count; ++i) {
      Block& b = blocks[i];
      b.column = b.row = -1;
      std::int32_t c = 0, r = 0;
      if (FindFree(c, r, b.width, b.height)) {
        b.column = c;
        b.row = r;
        Mark(c, r, b.width, b.height);
      } else {
        all = false;
      }
    }
    if (all) {
      std::int32_t c = 0, r = 0;
      GetExtent(c, r);
      // The extent is a last index, so margin 1 gives the exact size and 2 adds a spare column and
      // row.
      columns = c + margin;
      rows = r + margin;
      return true;
    }
    columns = Clamp32(static_cast<std::int64_t>(columns) + 1);
    rows = Clamp32(static_cast<std::int64_t>(rows) + 1);
  }
  return false;
}

void CPlaceGrid::PackBlocks(CStreet& street, bool oneRow, double factor) {
  std::vector<CHome*> homes;
  std::vector<Block> blocks;
  std::int64_t total = 0;
  for (CNodeB* node : street.m_children) {
    auto* home = dynamic_cast<CHome*>(node);
    if (!home) continue;
    const auto lifts = static_cast<std::int64_t>(home->m_children.size());
    // Five lifts at factor 1 make 2 columns and 3 rows, a 3 x 4 block with its margin; the lift at
    // index 3 gets column 1, row 1. A house without lifts still becomes 2 x 2.
    std::int64_t columns = oneRow ? lifts : SqrtInt(static_cast<double>(lifts) * factor);
    if (columns < 1) columns = 1;
    const std::int64_t rows = std::max<std::int64_t>(CeilDiv(lifts, columns), 1);
    std::int64_t i = 0;
    for (CNodeB* l : home->m_children) {
      if (auto* lift = dynamic_cast<CLift*>(l)) {
        lift->m_blockCol = Clamp32(i % columns);
        lift->m_blockRow = Clamp32(i / columns);
      }
      // Other child types also use up a slot, since the block is sized from the full child count.
      ++i;
    }
    home->m_blockWidth = Clamp32(columns + 1);
    home->m_blockHeight = Clamp32(rows + 1);
    total += static_cast<std::int64_t>(home->m_blockWidth) * home->m_blockHeight;
    homes.push_back(home);
    blocks.push_back({home->m_blockWidth, home->m_blockHeight});
  }
  const std::vector<std::size_t> order = LargestFirst(blocks);
  std::vector<Block> ordered;
  for (std::size_t i : order) ordered.push_back(blocks[i]);

  // Kept at 1 or more because it divides next. A single 3 x 4 house at factor 1 gives width 3 and
  // height 4; PlaceInTries then adds 2 to last column 2 and last row 3, so the street ends as 4 x
  // 5.
  const std::int64_t width = std::max<std::int64_t>(SqrtInt(static_cast<double>(total) * factor), 1);
  street.m_blockWidth = Clamp32(width);
  street.m_blockHeight = Clamp32(CeilDiv(total, width));
  // Drops the size of the previous packing, which an oversized street would otherwise be placed
  // in.
  Reset(0, 0);
  PlaceInTries(ordered.data(), ordered.size(), street.m_blockWidth, street.m_blockHeight, 2);
  for (std::size_t k = 0; k < order.size(); ++k) {
    homes[order[k]]->m_blockCol = ordered[k].column;
    homes[order[k]]->m_blockRow = ordered[k].row;
  }
}
