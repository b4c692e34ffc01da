#pragma once
// The rules of the two rights grids, one right per row (row r = right code r) and one group of
// lifts or one user per column after the names in column 0: what a click on a cell does to the
// marks, and the background each cell is painted with. Taking access away takes every right of
// the column; any right brings access with it. The groups grid also shades the rights that
// "управление" or "настройка" of its column already imply. Qt-free: the cells are reached
// through RightsCells, which the list implements and tests fake. GUI thread.
#include <cstdint>
#include <vector>

namespace vexo::rights {

inline constexpr int kRowCount = 23;
inline constexpr int kRowAccess = 0;
inline constexpr int kRowControl = 1;
inline constexpr int kRowSettings = 2;
// Only the first 32 columns after the names stand for groups that a user's rights words can hold.
inline constexpr int kLastShadedColumn = 32;

enum class GridKind { kGroups, kUsers };

// The marks of the grid: a cell holds the mark or nothing.
class RightsCells {
 public:
  virtual ~RightsCells() = default;
  virtual int RowCount() const = 0;
  virtual int ColumnCount() const = 0;
  virtual bool Marked(int row, int column) const = 0;
  virtual void SetMarked(int row, int column, bool marked) = 0;
};

struct Cell {
  int row, column;
  bool operator==(const Cell&) const = default;
};

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kEvenRow{255, 255, 192};
inline constexpr Rgb kShadedOdd{224, 224, 224};
inline constexpr Rgb kShadedEven{192, 192, 192};

// What the list repaints after a click.
enum class Repaint { kNothing, kChangedCells, kAll };

struct ClickResult {
  std::vector<Cell> changed;  // the cells whose mark changed
  Repaint repaint = Repaint::kNothing;
};

// The click and the changed flag of one grid.
class RightsGrid {
 public:
  explicit RightsGrid(GridKind kind) : m_kind(kind) {}

  GridKind Kind() const { return m_kind; }
  // A click on the cell; a click on no row or on the names column changes nothing.
  ClickResult Click(RightsCells& cells, int row, int column);
  // Set by every click on a cell of a right; the owner saves only then.
  bool Changed() const { return m_changed; }
  void ClearChanged() { m_changed = false; }

 private:
  GridKind m_kind;
  bool m_changed = false;
};

// Whether the cell is shaded as implied by the column's "управление" or "настройка".
bool Shaded(GridKind kind, const RightsCells& cells, int row, int column);
// The cell's background: by row parity, grey where shaded.
Rgb Background(GridKind kind, const RightsCells& cells, int row, int column);

}  // namespace vexo::rights
