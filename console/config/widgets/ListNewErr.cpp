#include "console/config/widgets/ListNewErr.h"

#include <QHeaderView>

#include "common/link/errors/ErrorXML.h"
#include "console/config/NewErrRows.h"
#include "console/model/Lift.h"

namespace {

constexpr std::uint32_t kStrAddress = 33132;
constexpr int kLiftRole = Qt::UserRole;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

CListNewErr::CListNewErr(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setHeaderHidden(true);
  header()->setStretchLastSection(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
}

void CListNewErr::Init(std::function<void()> closeOwner, const CAlarmList& alarms, bool bigIcons,
                       Pictures pictures) {
  m_closeOwner = std::move(closeOwner);
  m_pictures = std::move(pictures);
  m_iconSize = bigIcons ? 32 : 16;
  setIconSize(QSize(m_iconSize, m_iconSize));
  setColumnCount(1);
  setHeaderLabels({Q(StrFromRes(kStrAddress))});
  setColumnWidth(0, kColumnWidth);
  clear();
  for (CLift* lift : alarms.Lifts())
    if (lift) UpdateLift(*lift);
}

CLift* CListNewErr::LiftAt(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? reinterpret_cast<CLift*>(item->data(0, kLiftRole).value<quintptr>()) : nullptr;
}

void CListNewErr::DeleteRow(int row) { delete takeTopLevelItem(row); }

int CListNewErr::RowOf(const CLift& lift) const {
  for (int row = 0; row < topLevelItemCount(); ++row)
    if (LiftAt(row) == &lift) return row;
  return -1;
}

void CListNewErr::Show(QTreeWidgetItem& item, CLift& lift) {
  item.setText(0, Q(vexo::NewErrRowText(lift)));
  if (m_pictures)
    item.setIcon(0, QIcon(m_pictures(vexo::NewErrRowIcon(lift), QSize(m_iconSize, m_iconSize))));
  item.setData(0, kLiftRole, QVariant::fromValue(reinterpret_cast<quintptr>(&lift)));
}

void CListNewErr::UpdateLift(CLift& lift) {
  const int row = RowOf(lift);
  if (row >= 0) return Show(*topLevelItem(row), lift);
  auto* item = new QTreeWidgetItem();
  Show(*item, lift);
  addTopLevelItem(item);
}

bool CListNewErr::DeleteLift(const CLift& lift) {
  const int row = RowOf(lift);
  if (row < 0) return false;
  DeleteRow(row);
  return true;
}

void CListNewErr::Close() {
  if (m_closeOwner) m_closeOwner();
}
