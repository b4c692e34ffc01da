/*
 * Keeps one repeating QTimer per id, made and connected on first use; setting it again restarts
 * it, killing it only stops it.
 */
#include "console/app/dialogs/QtDialogTimers.h"

void QtDialogTimers::SetTimer(int id, int milliseconds) {
  auto& timer = m_timers[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [this, id] { m_onTimer(id); });
  }
  timer->start(milliseconds);
}

void QtDialogTimers::KillTimer(int id) {
  if (const auto it = m_timers.find(id); it != m_timers.end()) it->second->stop();
}
