#include "console/users/RightsGrid.h"

namespace vexo::rights {

namespace {

// The rights that "управление" implies: switching the voice link, the outputs, the lift off and
// on, and the viewing rights of the service pages; the changing counterparts (the odd rows from 9
// to 19) stay with the settings right.
bool ImpliedByControl(int row) {
  if (row >= 3 && row <= 8) return true;
  if (row >= 20 && row <= 22) return true;
  return row >= 10 && row <= 18 && row % 2 == 0;
}

}  // namespace

ClickResult RightsGrid::Click(RightsCells& cells, int row, int column) {
  ClickResult result;
  if (row < 0 || row >= cells.RowCount() || column < 1 || column >= cells.ColumnCount()) return result;
  m_changed = true;
  const auto set = [&](int r, bool marked) {
    if (cells.Marked(r, column) == marked) return;
    cells.SetMarked(r, column, marked);
    result.changed.push_back({r, column});
  };
  if (row == kRowAccess && cells.Marked(row, column)) {
    for (int r = 0; r < cells.RowCount(); ++r) set(r, false);
  } else if (cells.Marked(row, column)) {
    set(row, false);
  } else {
    set(row, true);
    set(kRowAccess, true);
  }
  result.repaint = m_kind == GridKind::kGroups ? Repaint::kAll : Repaint::kChangedCells;
  return result;
}

bool Shaded(GridKind kind, const RightsCells& cells, int row, int column) {
  if (kind != GridKind::kGroups || column < 1 || column > kLastShadedColumn) return false;
  if (row <= kRowAccess || row >= kRowCount) return false;
  if (cells.RowCount() > kRowSettings && cells.Marked(kRowSettings, column)) return row != kRowSettings;
  if (cells.RowCount() > kRowControl && cells.Marked(kRowControl, column)) return ImpliedByControl(row);
  return false;
}

Rgb Background(GridKind kind, const RightsCells& cells, int row, int column) {
  const bool even = row % 2 == 0;
  if (Shaded(kind, cells, row, column)) return even ? kShadedEven : kShadedOdd;
  return even ? kEvenRow : kWhite;
}

}  // namespace vexo::rights
