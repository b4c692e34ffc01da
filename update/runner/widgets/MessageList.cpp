/*
 * Shows a copy of the notices as a two-column tree. The constructor builds the widgets and a
 * one-shot timer and ends in Refresh, which fills the rows and starts the countdown. A later
 * Refresh does both again, so a list left alone for its whole stay closes and, by its
 * delete-on-close attribute, is deleted. Resizes pass through SpringBack, which the updates dialog
 * shares.
 */
#include "update/runner/widgets/MessageList.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "update/service/lib/ErrorUPD.h"

namespace vexo::novira {

QSize FitListWindow(QSize size) {
  // Falling short on one side is enough to fail, but a side already past its target is kept: 800 ×
  // 100 becomes 800 × 200, and 360 × 100 becomes 400 × 200.
  if (size.width() >= 350 && size.height() >= 150) return size;
  return {std::max(size.width(), 400), std::max(size.height(), 200)};
}

CMessageList::CMessageList(const CNoticeList& list, QWidget* parent, std::chrono::milliseconds stay)
    : QDialog(parent), m_notices(list) {
  setWindowTitle(QStringLiteral("Список сообщений"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("1002"));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setHeaderLabels({QString::fromStdWString(renovo::LoadResText(2004)),
                           QString::fromStdWString(renovo::LoadResText(2005))});
  m_list->header()->setStretchLastSection(false);
  m_list->setColumnWidth(0, 120);
  m_list->setColumnWidth(1, 1000);
  layout->addWidget(m_list);
  resize(640, 300);
  m_timer.setSingleShot(true);
  m_timer.setInterval(stay);
  connect(&m_timer, &QTimer::timeout, this, &QDialog::close);
  Refresh();
}

void CMessageList::Refresh() {
  m_timer.stop();
  m_list->clear();
  QList<QTreeWidgetItem*> rows;
  for (const CNotice& n : m_notices.Copy())
    rows.append(
        new QTreeWidgetItem({QString::fromStdWString(NoticeTime(n.time)), QString::fromStdWString(n.text)}));
  m_list->addTopLevelItems(rows);
  if (!rows.isEmpty()) m_list->scrollToItem(rows.back());
  m_timer.start();
}

bool SpringBack(QWidget& window, const QResizeEvent& event) {
  const QSize fit = FitListWindow(event.size());
  // The fitted size passes the check itself, so the resize event that follows from the resize
  // below ends here.
  if (fit == event.size()) return false;
  window.resize(fit);
  return true;
}

void CMessageList::resizeEvent(QResizeEvent* event) {
  if (!SpringBack(*this, *event)) QDialog::resizeEvent(event);
}

}  // namespace vexo::novira
