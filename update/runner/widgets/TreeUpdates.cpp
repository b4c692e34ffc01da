/*
 * Lists the saved updates as a tree with their files beneath and asks the service to undo one.
 * TreeUpdates creates the tree and fills it once, in its constructor; the top rows and m_items
 * share one order, so the front is the newest and the back the oldest. A right click selects the
 * item, opens the popup and leads through Undo to the question and then to StartUndo, and a
 * request that was taken closes the dialog. The caller may replace the popup, the beep and the
 * question.
 */
#include "update/runner/widgets/TreeUpdates.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "update/runner/widgets/MessageList.h"
#include "update/runner/widgets/NoviraIcons.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::novira {

UpdatesCtrl::UpdatesCtrl(CNoviraApp& app, QDialog& dialog, Popup popup, Beep beep, Question ask)
    : QTreeWidget(&dialog),
      m_app(app),
      m_dialog(dialog),
      m_popup(std::move(popup)),
      m_beep(std::move(beep)),
      m_ask(std::move(ask)) {
  if (!m_popup)
    m_popup = [this](const std::vector<MenuItem>& items, QPoint global) -> std::uint32_t {
      QMenu menu(this);
      for (const MenuItem& item : items) menu.addAction(QString::fromStdWString(item.text))->setData(item.id);
      const QAction* chosen = menu.exec(global);
      return chosen ? chosen->data().toUInt() : 0;
    };
  if (!m_beep) m_beep = [] { QApplication::beep(); };
  if (!m_ask)
    m_ask = [](QWidget* p, const QString& text) {
      return QMessageBox::question(p, QString(), text, QMessageBox::Yes | QMessageBox::No) ==
             QMessageBox::Yes;
    };
  setObjectName(QStringLiteral("1007"));
  setHeaderHidden(true);
  setIconSize(QSize(32, 32));
}

bool UpdatesCtrl::Fill() {
  clear();
  auto items = FetchUpdates(m_app);
  // No value means the fetch failed. An empty list is a success: the dialog stays open without
  // rows.
  if (!items) return false;
  m_items = std::move(*items);
  const QIcon newest = NoviraIcon(326), older = NoviraIcon(328), file = NoviraIcon(317);
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    auto* top = new QTreeWidgetItem(this, {QString::fromStdWString(UpdateTitle(m_items[i]))});
    top->setIcon(0, i == 0 ? newest : older);
    // The place counted from 1 is stored in the row, and files get 0, so RightClick needs one
    // comparison to find the newest. Three updates hold 1, 2 and 3.
    top->setData(0, Qt::UserRole, static_cast<int>(i + 1));
    for (const auto& f : m_items[i].files) {
      auto* child = new QTreeWidgetItem(top, {QString::fromStdWString(FileTitle(f))});
      child->setIcon(0, file);
      child->setData(0, Qt::UserRole, 0);
    }
    // Sorts the files by their shown text; the updates themselves keep the order they were fetched
    // in.
    top->sortChildren(0, Qt::AscendingOrder);
  }
  return true;
}

void UpdatesCtrl::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  if (event->button() == Qt::RightButton) RightClick(event->position().toPoint());
}

void UpdatesCtrl::RightClick(QPoint at) {
  QTreeWidgetItem* item = itemAt(at);
  if (item) setCurrentItem(item);
  if (!item || item->data(0, Qt::UserRole).toInt() != 1) {
    m_beep();
    return;
  }
  const std::uint32_t chosen = m_popup({{cmd::kRollback, renovo::LoadResText(cmd::kRollback), false},
                                        {cmd::kErase, renovo::LoadResText(cmd::kErase), false}},
                                       viewport()->mapToGlobal(at));
  // A popup dismissed without a choice gives 0, which matches neither command.
  if (chosen == cmd::kRollback) Rollback();
  if (chosen == cmd::kErase) Erase();
}

void UpdatesCtrl::Undo(bool erase) {
  if (m_items.empty()) return;
  // Erase takes the far end of the list although its menu opens on the newest update. With a
  // single saved update both commands name the same one.
  const renovo::CUpdateItem& item = erase ? m_items.back() : m_items.front();
  if (!m_ask(this, QString::fromStdWString(UndoQuestion(item, erase)))) return;
  // The close waits for the event loop because this may run inside the tree's own mouse handler.
  // With the dialog as the timer's context, the call is dropped if the dialog is destroyed first.
  if (StartUndo(m_app, item, erase)) QTimer::singleShot(0, &m_dialog, [d = &m_dialog] { d->close(); });
}

void UpdatesCtrl::Rollback() { Undo(false); }
void UpdatesCtrl::Erase() { Undo(true); }

TreeUpdates::TreeUpdates(CNoviraApp& app, QWidget* parent, UpdatesCtrl::Popup popup, UpdatesCtrl::Beep beep,
                         UpdatesCtrl::Question ask)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Обновления, которые можно отменить"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_tree = new UpdatesCtrl(app, *this, std::move(popup), std::move(beep), std::move(ask));
  layout->addWidget(m_tree);
  resize(520, 360);
  m_filled = m_tree->Fill();
  if (!m_filled) QTimer::singleShot(0, this, [this] { close(); });
}

void TreeUpdates::resizeEvent(QResizeEvent* event) {
  if (!SpringBack(*this, *event)) QDialog::resizeEvent(event);
}

}  // namespace vexo::novira
