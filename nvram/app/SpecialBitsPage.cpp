/*
 * Shows the unit's parameter table in a QTableWidget and hands clicks back to a SpecialBitTable,
 * which decides the texts, the colours and what a click does. A click goes through OnClickList to
 * the table, Sync then copies the changed texts into the items, and an interval opens the
 * TimerListBox at the pointer. Its selection comes back through onSelection, is applied by the
 * table and is followed by another Sync. Colours are not stored in the items: the delegate asks
 * the table for them at each paint, so a change that leaves the texts alone still needs a repaint.
 */
#include "nvram/app/SpecialBitsPage.h"

#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace vexo::nvram {

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

constexpr QRgb kTint = qRgb(232, 246, 255);

// Even rows on the tint, differing values in the highlight colour.
class CellColours final : public QStyledItemDelegate {
 public:
  CellColours(const SpecialBitTable& table, QObject* parent) : QStyledItemDelegate(parent), m_table(table) {}

 protected:
  // The base class fills the option from the item first; the colours set after it would otherwise
  // be overwritten.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const int row = index.row(), column = index.column();
    if (SpecialBitTable::Tinted(row)) option->backgroundBrush = QColor(kTint);
    const bool lit = m_table.TextColour(row, column) == SpecialBitTable::Colour::kHighlight;
    // Black is set explicitly, so that the text on the light tint does not follow a dark desktop
    // palette.
    option->palette.setColor(QPalette::Text, lit ? QColor(CDlgScrollable::kHighlight) : QColor(Qt::black));
    // Rows are never shown selected.
    option->state &= ~QStyle::State_Selected;
    option->state &= ~QStyle::State_HasFocus;
  }

 private:
  // A reference to the page's own table, not a copy, so that a paint sees the current values.
  const SpecialBitTable& m_table;
};

}  // namespace

SpecialBitVariablesHeader::SpecialBitVariablesHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // Captions take no clicks, so a header click does not select a column.
  setSectionsClickable(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QSize SpecialBitVariablesHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  // Multiplied before the division: 20 px give 20 * 54 / 40 = 27, while 54 / 40 alone is 1 in
  // whole numbers.
  size.setHeight(size.height() * 54 / 40);
  return size;
}

void SpecialBitVariablesHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  painter->save();
  const QColor background = palette().color(QPalette::Button);
  painter->setPen(palette().color(QPalette::Mid));
  painter->setBrush(background);
  // A one-pixel pen draws on the right and bottom edge beyond the given size, so 1 is taken off: a
  // section 100 wide is framed on its pixels 0 to 99.
  painter->drawRect(rect.adjusted(0, 0, -1, -1));
  painter->fillRect(rect.adjusted(1, 1, -1, -1), background);
  painter->setPen(palette().color(QPalette::ButtonText));
  // Two lines of a long caption need the whole height.
  painter->drawText(rect.adjusted(4, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
  painter->restore();
}

TimerListBox::TimerListBox(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  const DlgUnits du = DlgUnitsOf(MelvikDialogFont());
  setFont(MelvikDialogFont());
  setAutoFillBackground(true);
  resize(du.Size(116, 147));
  auto* caption = new QLabel(QStringLiteral("Address:"), this);
  caption->setGeometry(du.Rect(3, 4, 38, 8));
  m_address = new QLabel(QStringLiteral("0"), this);
  m_address->setGeometry(du.Rect(43, 4, 40, 8));
  m_close = new QPushButton(QStringLiteral("X"), this);
  m_close->setGeometry(du.Rect(95, 0, 21, 12));
  m_list = new QListWidget(this);
  m_list->setGeometry(du.Rect(2, 15, 113, 132));
  m_list->setSelectionMode(QAbstractItemView::MultiSelection);
  connect(m_list, &QListWidget::itemSelectionChanged, this, &TimerListBox::OnSelChange);
  connect(m_close, &QPushButton::clicked, this, &TimerListBox::OnCloseButton);
}

void TimerListBox::Open(const SpecialBitTable::Chooser& chooser, QPoint pointer) {
  m_chooser = chooser;
  {
    // Filling the list and preselecting the current line would otherwise run OnSelChange, which
    // hides the chooser and applies a selection the user never made.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const std::wstring& line : chooser.lines) m_list->addItem(Q(line));
    m_address->setText(QString::number(chooser.id));
    if (chooser.current >= 0 && chooser.current < m_list->count()) {
      m_list->item(chooser.current)->setSelected(true);
      m_list->setCurrentRow(chooser.current, QItemSelectionModel::NoUpdate);
    }
  }
  move(pointer - QPoint(kChooserLeft, kChooserUp));
  show();
  raise();
}

void TimerListBox::OnSelChange() {
  std::vector<int> selected;
  for (int row = 0; row < m_list->count(); ++row)
    if (m_list->item(row)->isSelected()) selected.push_back(row);
  // Hidden first: what the selection applies may show a box.
  hide();
  // Empty once the page is being destroyed. The chooser goes along, so the receiver knows which
  // parameter the lines belong to.
  if (onSelection) onSelection(m_chooser, std::move(selected));
}

SpecialBitVariablesCustom::SpecialBitVariablesCustom(Parts parts, QWidget* parent)
    : QWidget(parent),
      m_parts(std::move(parts)),
      m_table(SpecialBitTable::Parts{m_parts.model, m_parts.text,
                                     [this](std::uint32_t id) {
                                       if (m_parts.message) m_parts.message(m_parts.text(id));
                                     }},
              m_parts.unitType, m_parts.plainMark) {
  const DlgUnits du = DlgUnitsOf(MelvikDialogFont());
  setFont(MelvikDialogFont());
  setAutoFillBackground(true);
  resize(du.Size(521, 300));
  m_chooser = new TimerListBox(this);
  m_chooser->hide();
  m_chooser->onSelection = [this](const SpecialBitTable::Chooser& chooser, std::vector<int> selected) {
    if (m_table.OnChooserSelection(chooser, selected)) Sync();
  };
  m_list = new QTableWidget(m_table.Rows(), kTableColumns, this);
  m_list->setGeometry(du.Rect(2, 7, 516, 259));
  // Replaced before the column widths are set, as these are kept by the header and would go with
  // the old one.
  m_list->setHorizontalHeader(new SpecialBitVariablesHeader(m_list));
  m_list->verticalHeader()->hide();
  m_list->setShowGrid(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setFocusPolicy(Qt::NoFocus);
  m_list->setItemDelegate(new CellColours(m_table, m_list));
  m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
  for (int column = 0; column < kTableColumns; ++column) {
    m_list->setHorizontalHeaderItem(
        column, new QTableWidgetItem(Q(m_parts.text(kStrTableCaptionFirst + static_cast<std::uint32_t>(column)))));
    m_list->setColumnWidth(column, kTableColumnWidths[static_cast<std::size_t>(column)]);
  }
  // Taken after the captions are in place, since the header's size hint depends on them.
  m_list->horizontalHeader()->setFixedHeight(m_list->horizontalHeader()->sizeHint().height());
  for (int row = 0; row < m_table.Rows(); ++row)
    for (int column = 0; column < kTableColumns; ++column) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      // Each cell gets its item once, here; Sync relies on finding one everywhere.
      m_list->setItem(row, column, item);
    }
  connect(m_list, &QTableWidget::cellClicked, this, &SpecialBitVariablesCustom::OnClickList);
  Sync();
}

// QWidget deletes the children only after this class's members are gone, so the callback into
// m_table is cut here, while both still exist.
SpecialBitVariablesCustom::~SpecialBitVariablesCustom() {
  // The chooser outlives the table it writes into.
  m_chooser->onSelection = nullptr;
}

void SpecialBitVariablesCustom::Refresh(const NvramImage&) {
  // The cells show the current image's fields, the bits first.
  m_table.Refresh();
  Sync();
}

// Sets the flag alone; nothing is repainted.
void SpecialBitVariablesCustom::EnableTable(bool on) { m_table.m_bTableEnabled = on; }

void SpecialBitVariablesCustom::OnClickList(int row, int column) {
  m_list->clearSelection();
  const std::optional<SpecialBitTable::Chooser> chooser = m_table.OnClick(row, column);
  // The click's own effect is shown before a chooser comes up over the table.
  Sync();
  if (chooser) m_chooser->Open(*chooser, QCursor::pos());
}

void SpecialBitVariablesCustom::Sync() {
  for (int row = 0; row < m_table.Rows(); ++row)
    for (int column = 0; column < kTableColumns; ++column) {
      QTableWidgetItem* item = m_list->item(row, column);
      const QString text = Q(m_table.Cell(row, column));
      // Unchanged texts are skipped, which spares a change notification per cell on each click.
      if (item->text() != text) item->setText(text);
    }
  // The colours follow values that the texts may not show, such as the defaults.
  m_list->viewport()->update();
}

}  // namespace vexo::nvram
