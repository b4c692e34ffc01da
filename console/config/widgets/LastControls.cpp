#include "console/config/widgets/LastControls.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace vexo {

namespace {

void TellOwner(QWidget* owner) {
  if (owner) QCoreApplication::postEvent(owner, new QEvent(kLastTakenEvent));
}

}  // namespace

void ShowLastMenu(QWidget* field, const std::wstring& last, const QPoint& screen,
                  const std::function<void()>& take) {
  if (last.empty()) return;
  QMenu menu(field);
  QAction* item = menu.addAction(QString::fromStdWString(last));
  item->setData(kCmdTakeLast);
  QObject::connect(item, &QAction::triggered, field, take);
  menu.exec(screen);
}

CLastBox::CLastBox(std::wstring last, QWidget* owner, QWidget* parent)
    : QComboBox(parent), m_strLast(std::move(last)), m_pOwner(owner) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // The right click of the edit part is the box's: its own context menu would hide the value.
  lineEdit()->installEventFilter(this);
}

void CLastBox::TakeLast() {
  // Only the edit part: the drop-down list stays as it is.
  setEditText(QString::fromStdWString(m_strLast));
  TellOwner(m_pOwner);
}

void CLastBox::ShowMenu(const QPoint& screen) {
  ShowLastMenu(this, m_strLast, screen, [this] { TakeLast(); });
}

bool CLastBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* press = static_cast<QMouseEvent*>(event);
      // Taken here: passed on, the box's own press handler would show the menu a second time.
      if (press->button() == Qt::RightButton && !m_strLast.empty()) {
        ShowMenu(press->globalPosition().toPoint());
        return true;
      }
    }
    if (event->type() == QEvent::ContextMenu && !m_strLast.empty()) return true;
  }
  return QComboBox::eventFilter(watched, event);
}

void CLastBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) ShowMenu(event->globalPosition().toPoint());
  QComboBox::mousePressEvent(event);
}

CLastEdit::CLastEdit(std::wstring last, QWidget* owner, QWidget* parent)
    : QPlainTextEdit(parent), m_strLast(std::move(last)), m_pOwner(owner) {}

void CLastEdit::TakeLast() {
  setPlainText(QString::fromStdWString(m_strLast));
  TellOwner(m_pOwner);
}

void CLastEdit::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() == Qt::ControlModifier;
  if (ctrl && event->key() == Qt::Key_R) {
    ShowLastMenu(this, m_strLast, mapToGlobal(QPoint(0, 0)), [this] { TakeLast(); });
    return;
  }
  if (ctrl && event->key() == Qt::Key_Q) {
    if (!m_strLast.empty()) TakeLast();
    return;
  }
  if (event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // Enter ends the dialog; a line break is Ctrl+Enter.
    QWidget* target = m_closeTarget ? m_closeTarget : parentWidget();
    if (target) QMetaObject::invokeMethod(target->window(), "close", Qt::QueuedConnection);
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace vexo
