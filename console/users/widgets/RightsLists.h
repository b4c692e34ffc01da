#pragma once
// The two rights grids: one right per row (the owner inserts the 23 names into column 0) and one
// column per group of lifts (CListRightGroups, the rights of one user) or per user
// (CListRightUsers, the rights on one group). A cell holds the mark or nothing; a click toggles
// it by the rules of vexo::rights::RightsGrid and sets the changed flag that the owner reads when
// it closes. The colours come from a delegate: the groups grid shades the rights that the
// column's "управление" or "настройка" imply and repaints whole after a click, the users grid
// repaints only the cells that changed. GUI thread only.
#include <QTableWidget>

#include "console/users/RightsGrid.h"

class RightsList : public QTableWidget, public vexo::rights::RightsCells {
  Q_OBJECT
 public:
  // plainMarks: "X" for the mark (CZarvoApp::m_bPlainMarks).
  RightsList(vexo::rights::GridKind kind, bool plainMarks, QWidget* parent = nullptr);

  // The names column and one column per group or user, with their widths.
  void SetColumns(const QStringList& headers, const QList<int>& widths = {});
  // The rights' names as rows, in code order.
  void SetRightNames(const QStringList& names);

  // Columns after this one hold no marks (the groups table repeats the names last); 0: none.
  void SetLastDataColumn(int column) { m_lastData = column; }
  QString MarkText() const { return m_mark; }
  bool Changed() const { return m_grid.Changed(); }
  void ClearChanged() { m_grid.ClearChanged(); }
  QColor CellBackground(int row, int column) const;

  // vexo::rights::RightsCells: a cell with any text counts as marked, as the owner reads it.
  int RowCount() const override { return rowCount(); }
  int ColumnCount() const override { return columnCount(); }
  bool Marked(int row, int column) const override;
  void SetMarked(int row, int column, bool marked) override;

 private:
  void OnCellClicked(int row, int column);

  vexo::rights::RightsGrid m_grid;
  QString m_mark;
  int m_lastData = 0;
};

class CListRightGroups final : public RightsList {
 public:
  explicit CListRightGroups(bool plainMarks, QWidget* parent = nullptr)
      : RightsList(vexo::rights::GridKind::kGroups, plainMarks, parent) {}
};

class CListRightUsers final : public RightsList {
 public:
  explicit CListRightUsers(bool plainMarks, QWidget* parent = nullptr)
      : RightsList(vexo::rights::GridKind::kUsers, plainMarks, parent) {}
};
