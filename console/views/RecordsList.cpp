/*
 * Shows check-point records as rows and lets the operator mark, age and delete them. m_records
 * owns one copy of a record per row, keyed by the row's item, so the handlers go from item to
 * record and must drop the entry when the row goes. A right click builds its menu from the current
 * row in PopupItems, m_popup returns the chosen command, and Command applies it and repaints.
 */
#include "console/views/RecordsList.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "common/link/errors/ErrorXML.h"
#include "console/views/OwnerDrawn.h"

namespace vexo::views {

CRecordsList::CRecordsList(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({QString::fromStdWString(StrFromRes(12138)), QString::fromStdWString(StrFromRes(33120))});
  setColumnWidth(0, 375);
  setColumnWidth(1, 150);
  setRootIsDecorated(false);
  // Rows must stay where they are inserted; sorting would undo the order that LoadCheckPoints
  // builds.
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setWordWrap(false);
  setIconSize(QSize(16, 16));
  header()->setSectionsClickable(false);
  header()->setSectionsMovable(false);
  // The default popup blocks until the menu closes and carries the command in the action's data; 0
  // means nothing was picked. SetPopup can replace it.
  m_popup = [this](const std::vector<MenuItem>& items, const QPoint& at) {
    QMenu menu(this);
    for (const MenuItem& i : items) menu.addAction(QString::fromStdWString(i.text))->setData(i.command);
    const QAction* picked = menu.exec(at);
    return picked ? picked->data().toInt() : 0;
  };
}

bool CRecordsList::LoadCheckPoints(ICheckPointSource& source, std::int32_t lift, const OleDate& now) {
  const auto records = views::LoadCheckPoints(source, lift, now);
  if (!records) return false;
  for (const TCheckPointRecord& r : *records) {
    auto* item =
        new QTreeWidgetItem({QString::fromStdWString(RowText(r)), QString::fromStdWString(TimeText(r.time))});
    m_records[item] = std::make_unique<TCheckPointRecord>(r);
    // Inserting at row 0 reverses the reading order: records A, B, C end up as C, B, A. Rows from
    // an earlier load stay below them.
    insertTopLevelItem(0, item);
    // This has to follow the entry in m_records, where ShowPicture looks the record up.
    ShowPicture(item);
  }
  return true;
}

// A row out of range gives a null item, which has no entry in the map, so the result is null.
TCheckPointRecord* CRecordsList::RecordAt(int row) const {
  const auto it = m_records.find(topLevelItem(row));
  return it == m_records.end() ? nullptr : it->second.get();
}

TCheckPointRecord* CRecordsList::FirstSelected() const {
  for (int row = 0; row < topLevelItemCount(); ++row)
    if (topLevelItem(row)->isSelected()) return RecordAt(row);
  return nullptr;
}

// The icon on show decides first: a row whose icon was cleared gives -1 whatever its record says.
int CRecordsList::PictureAt(int row) const {
  const TCheckPointRecord* r = RecordAt(row);
  return r && !topLevelItem(row)->icon(0).isNull() ? RowPicture(*r) : -1;
}

void CRecordsList::ShowPicture(QTreeWidgetItem* item) {
  const auto it = m_records.find(item);
  const int picture = it == m_records.end() ? -1 : RowPicture(*it->second);
  item->setIcon(0, picture < 0 ? QIcon() : QIcon(CheckPointBitmap(picture == 0 ? 12131 : 12130)));
}

// The items depend on the record's state: a new, unmarked one offers mark-old, mark and delete, an
// old, marked one unmark and delete. Each command number is also the string number of its text.
std::vector<CRecordsList::MenuItem> CRecordsList::PopupItems() const {
  const auto it = m_records.find(currentItem());
  if (it == m_records.end()) return {};
  const TCheckPointRecord& r = *it->second;
  std::vector<MenuItem> items;
  if (r.isNew) items.push_back({kCmdMarkOld, StrFromRes(kCmdMarkOld)});
  const int mark = r.marked ? kCmdUnmark : kCmdMark;
  items.push_back({mark, StrFromRes(static_cast<std::uint32_t>(mark))});
  items.push_back({kCmdDelete, StrFromRes(kCmdDelete)});
  return items;
}

std::vector<QTreeWidgetItem*> CRecordsList::SelectedBottomUp() const {
  std::vector<QTreeWidgetItem*> items;
  for (int row = topLevelItemCount() - 1; row >= 0; --row)
    if (topLevelItem(row)->isSelected()) items.push_back(topLevelItem(row));
  return items;
}

void CRecordsList::ToggleMarkAt(QTreeWidgetItem* item) {
  const auto it = m_records.find(item);
  if (it == m_records.end()) return;
  ToggleMark(*it->second);
  ShowPicture(item);
}

// Mark-old and delete work on the whole selection, while mark and unmark both toggle the current
// row. An unknown command leaves without a repaint.
void CRecordsList::Command(int command) {
  switch (command) {
    case kCmdMarkOld:
      for (QTreeWidgetItem* item : SelectedBottomUp()) {
        const auto it = m_records.find(item);
        if (it == m_records.end()) continue;
        it->second->isNew = false;
        item->setIcon(0, QIcon());
      }
      break;
    case kCmdMark:
    case kCmdUnmark:
      ToggleMarkAt(currentItem());
      break;
    case kCmdDelete:
      // From the bottom up, so that removing a row never moves one still to go.
      for (QTreeWidgetItem* item : SelectedBottomUp()) {
        const auto it = m_records.find(item);
        if (it != m_records.end()) {
          it->second->deleted = true;
          it->second->marked = false;
          m_records.erase(it);
        }
        // Taking the item out of the tree hands it to the caller, who must delete it. Its map
        // entry is gone by then, so no key points at a freed row.
        delete takeTopLevelItem(indexOfTopLevelItem(item));
      }
      break;
    default:
      return;
  }
  viewport()->update();
}

void CRecordsList::Clear() {
  for (auto& [item, record] : m_records) record->deleted = true;
  m_records.clear();
  clear();
}

void CRecordsList::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    const auto items = PopupItems();
    if (!items.empty() && m_popup) {
      // The menu runs before the base handles the press, so it concerns the row that was current
      // before this click.
      const int command = m_popup(items, mapToGlobal(e->position().toPoint()));
      if (command) Command(command);
    }
  }
  QTreeWidget::mousePressEvent(e);
}

void CRecordsList::keyPressEvent(QKeyEvent* e) {
  // The base moves the selection first, so onKey already sees the new row.
  QTreeWidget::keyPressEvent(e);
  if (onKey) onKey();
}

}  // namespace vexo::views
