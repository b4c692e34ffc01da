/*
 * Carries registry messages and timers to the virtual handlers of a tool dialog. Post may run on
 * any thread and queues the message; OnMessage then picks the handler on the window's thread.
 * Timers are known by the tool's own numbers and mapped to Qt's.
 */
#include "console/lifttools/widgets/ToolDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimerEvent>

#include "console/lifttools/tooldlg/ToolRegistry.h"

namespace vexo::tooldlg {

CToolDialog::CToolDialog(ToolRegistry& registry, IToolDialogHost* host, QWidget* parent)
    : QDialog(parent, Qt::Window), m_host(host), m_core(registry) {
  // Closing deletes the object, so a dialog that is closed must live on the heap.
  setAttribute(Qt::WA_DeleteOnClose);
}

CToolDialog::~CToolDialog() {
  Detach();
  if (m_filterKeys) qApp->removeEventFilter(this);
  if (m_host) m_host->ToolDialogGone();
  m_core.Leave();
}

void CToolDialog::Post(std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
  QMetaObject::invokeMethod(
      this, [this, message, lParam] { OnMessage(message, lParam); }, Qt::QueuedConnection);
}

void CToolDialog::OnMessage(std::uint32_t message, std::intptr_t lParam) {
  if (message == kMsgUnitAnswers)
    OnUnitAnswers();
  else if (message == kMsgSlotPaused || message == kMsgSlotResumed)
    OnSlotPause(message == kMsgSlotPaused, lParam);
}

void CToolDialog::SetTimer(int id, int milliseconds) {
  // Restarting a number replaces its timer. Otherwise the old Qt timer would go on firing with no
  // entry left to stop it by.
  KillTimer(id);
  m_timers[id] = startTimer(milliseconds);
}

void CToolDialog::KillTimer(int id) {
  if (const auto found = m_timers.find(id); found != m_timers.end()) {
    killTimer(found->second);
    m_timers.erase(found);
  }
}

void CToolDialog::timerEvent(QTimerEvent* event) {
  for (const auto& [id, qtId] : m_timers)
    if (qtId == event->timerId()) {
      OnTimer(id);
      // Must return at once: OnTimer may set or kill timers, which changes the map this loop
      // walks.
      return;
    }
  QDialog::timerEvent(event);
}

void CToolDialog::FilterAllKeys() {
  if (m_filterKeys) return;
  m_filterKeys = true;
  // On the application: a key goes to whichever control has the focus, made now or later.
  qApp->installEventFilter(this);
}

bool CToolDialog::eventFilter(QObject* watched, QEvent* event) {
  // ShortcutOverride is swallowed too, as Qt sends it ahead of the key press to look for
  // shortcuts. Only this window and its children are affected; keys for other windows pass.
  if (m_filterKeys && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == this || isAncestorOf(widget))) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CToolDialog::PostLog(const TextSink& log, const std::wstring& line) {
  // The sink is captured by reference and read later, so a local one would dangle; the line is
  // copied.
  QMetaObject::invokeMethod(
      this,
      [&log, line] {
        if (log) log(line);
      },
      Qt::QueuedConnection);
}

void CToolDialog::PostBox(const TextSink& box, const std::wstring& text) {
  QMetaObject::invokeMethod(
      this,
      [this, &box, text] {
        if (box)
          box(text);
        else
          QMessageBox::critical(this, windowTitle(), QString::fromStdWString(text));
      },
      Qt::QueuedConnection);
}

}  // namespace vexo::tooldlg
