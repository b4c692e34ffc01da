#pragma once
// The occupancy grid that packs lift blocks for the automatic groups: houses into their street's
// block, streets into the point's map. Holds at most 80,000 cells; a grid declared larger keeps
// its size, but cells from index 80,000 on are never marked and always count as free, so nothing
// is ever written past the bits. Plain data, no locking.
#include <array>
#include <cstddef>
#include <cstdint>

class CStreet;

class CPlaceGrid {
 public:
  static constexpr std::int32_t kMaxCells = 80000;

  // Empties the grid and gives it the size (any size; see above).
  void Reset(std::int32_t width, std::int32_t height);
  // Only the bits; the size stays.
  void Clear() { m_bits.fill(0); }

  // Packs the street's houses: each house's lifts in a block of columns and rows (one row when
  // asked, else shaped by the factor width / height) with one cell of margin, then the houses,
  // largest block first, into the street's block. Sets the lifts', houses' and street's block
  // positions and sizes; a house that finds no place in 10 attempts keeps -1, -1.
  void PackBlocks(CStreet& street, bool oneRow, double factor);

  // Columns from 0, within each the rows from 0: the first free w x h place inside the grid.
  bool FindFree(std::int32_t& column, std::int32_t& row, std::int32_t w, std::int32_t h) const;
  // Sets the cells of the rectangle; nothing when it leaves the grid or w < 1.
  void Mark(std::int32_t column, std::int32_t row, std::int32_t w, std::int32_t h);
  // The largest column and the largest row holding a set cell; 0 and 0 for an empty grid.
  void GetExtent(std::int32_t& lastColumn, std::int32_t& lastRow) const;

  // A block to place and, once placed, its column and row (-1 while not placed).
  struct Block {
    std::int32_t width = 0, height = 0;
    std::int32_t column = -1, row = -1;
  };
  // Up to ten tries at placing the blocks in their order: each try clears the grid, takes the size
  // columns x rows when that holds at most kMaxCells cells (else keeps the grid's size), unplaces
  // every block and places each where FindFree finds room; after a failed try columns and rows
  // grow by one. On success columns and rows become the grid's extent plus the margin. True when
  // every block found a place.
  bool PlaceInTries(Block* blocks, std::size_t count, std::int32_t& columns, std::int32_t& rows,
                    std::int32_t margin);

  bool IsSet(std::int32_t column, std::int32_t row) const;
  std::int32_t Width() const { return m_width; }
  std::int32_t Height() const { return m_height; }

 private:
  std::array<std::uint8_t, kMaxCells / 8> m_bits{};
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
};
