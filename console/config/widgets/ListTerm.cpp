#include "console/config/widgets/ListTerm.h"

#include <QAction>
#include <QHeaderView>
#include <QKeySequence>
#include <QString>

#include "console/config/TermRecords.h"

CListTerm::CListTerm(QWidget* parent) : QTableWidget(parent) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  m_refreshAction = new QAction(this);
  m_refreshAction->setShortcut(QKeySequence::Refresh);
  m_refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(m_refreshAction, &QAction::triggered, this, [this] {
    if (m_refresh) m_refresh();
  });
  addAction(m_refreshAction);
}

void CListTerm::Attach(const TermRecords& records, std::function<void()> refresh) {
  m_records = &records;
  m_refresh = std::move(refresh);
}

void CListTerm::Fill() {
  setRowCount(0);
  if (!m_records) return;
  const auto rows = TermRows(m_records->Snapshot());
  setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const TermRow& row = rows[static_cast<std::size_t>(i)];
    setItem(i, 0, new QTableWidgetItem(QString::fromStdWString(row.address)));
    setItem(i, 1, new QTableWidgetItem(QString::fromStdWString(row.type)));
    setItem(i, 2, new QTableWidgetItem(QString::fromStdWString(row.version)));
  }
}
