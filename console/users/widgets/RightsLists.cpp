#include "console/users/widgets/RightsLists.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

#include "console/shell/CheckMark.h"

namespace {

// Paints each cell on the background the grid's rules give it.
class RightsDelegate final : public QStyledItemDelegate {
 public:
  explicit RightsDelegate(RightsList& list) : QStyledItemDelegate(&list), m_list(list) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->backgroundBrush = m_list.CellBackground(index.row(), index.column());
    // Only the rules colour a cell: no hover or focus tint over the shading.
    option->state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (index.column() > 0) option->displayAlignment = Qt::AlignCenter;
  }

 private:
  RightsList& m_list;
};

}  // namespace

RightsList::RightsList(vexo::rights::GridKind kind, bool plainMarks, QWidget* parent)
    : QTableWidget(parent),
      m_grid(kind),
      m_mark(QString::fromStdWString(std::wstring(vexo::CheckMark(plainMarks)))) {
  setItemDelegate(new RightsDelegate(*this));
  // A click toggles; a selection or an editor would only hide the marks and the shading.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  connect(this, &QTableWidget::cellClicked, this, &RightsList::OnCellClicked);
}

void RightsList::SetColumns(const QStringList& headers, const QList<int>& widths) {
  setColumnCount(static_cast<int>(headers.size()));
  setHorizontalHeaderLabels(headers);
  for (int c = 0; c < widths.size() && c < columnCount(); ++c) setColumnWidth(c, widths[c]);
}

void RightsList::SetRightNames(const QStringList& names) {
  setRowCount(static_cast<int>(names.size()));
  for (int r = 0; r < rowCount(); ++r) setItem(r, 0, new QTableWidgetItem(names[r]));
}

QColor RightsList::CellBackground(int row, int column) const {
  const vexo::rights::Rgb rgb = vexo::rights::Background(m_grid.Kind(), *this, row, column);
  return QColor(rgb.r, rgb.g, rgb.b);
}

bool RightsList::Marked(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell && !cell->text().isEmpty();
}

void RightsList::SetMarked(int row, int column, bool marked) {
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    cell = new QTableWidgetItem;
    setItem(row, column, cell);
  }
  cell->setText(marked ? m_mark : QString());
}

void RightsList::OnCellClicked(int row, int column) {
  if (m_lastData > 0 && column > m_lastData) return;
  const vexo::rights::ClickResult result = m_grid.Click(*this, row, column);
  // A changed item repaints its own cell; the shading of the others follows from the whole list.
  if (result.repaint == vexo::rights::Repaint::kAll) viewport()->update();
}
