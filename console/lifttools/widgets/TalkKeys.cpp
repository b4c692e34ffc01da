#include "console/lifttools/widgets/TalkKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace vexo::drivlift {

int TalkKeyOf(quint32 nativeScanCode, int qtKey, Qt::KeyboardModifiers modifiers) {
  // The X server's key codes of the keys' places on the keyboard.
  switch (nativeScanCode) {
    case 37:
      return 162;
    case 105:
      return 163;
    case 50:
      return 160;
    case 62:
      return 161;
    case 65:
      return 32;
    case 90:
      return 96;
    default:
      break;
  }
  if (nativeScanCode != 0) return 0;
  // A key without a scan code (a synthetic event) counts as the left one of a pair.
  switch (qtKey) {
    case Qt::Key_Control:
      return 162;
    case Qt::Key_Shift:
      return 160;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_0:
    case Qt::Key_Insert:
      return (modifiers & Qt::KeypadModifier) ? 96 : 0;
    default:
      return 0;
  }
}

TalkKeys::TalkKeys() { QCoreApplication::instance()->installEventFilter(this); }

TalkKeys::~TalkKeys() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool TalkKeys::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->isAutoRepeat()) break;
      const int talkKey = TalkKeyOf(key->nativeScanCode(), key->key(), key->modifiers());
      if (talkKey == 0) break;
      if (event->type() == QEvent::KeyPress)
        m_down.insert(talkKey);
      else
        m_down.erase(talkKey);
      break;
    }
    case QEvent::ApplicationDeactivate:
      // A key let go in another program's window is never seen here.
      m_down.clear();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vexo::drivlift
