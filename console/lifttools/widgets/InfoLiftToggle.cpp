#include "console/lifttools/widgets/InfoLiftToggle.h"

#include <QMetaObject>

namespace vexo::drivlift {

void InfoLiftToggle::Toggle(const QWidget& owner) {
  if (m_window) {
    CloseOpen();
    return;
  }
  if (!m_open) return;
  const QRect frame = owner.frameGeometry();
  m_window = m_open(QPoint(frame.x() + frame.width() + 10, frame.y()));
}

void InfoLiftToggle::CloseOpen() {
  if (!m_window) return;
  // Posted, as the window closes itself through its own close handling.
  QMetaObject::invokeMethod(m_window.data(), &QWidget::close, Qt::QueuedConnection);
}

}  // namespace vexo::drivlift
