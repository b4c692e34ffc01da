/*
 * Accepts mouse presses, releases and double clicks without calling QCheckBox, so a click neither
 * toggles the box nor travels on to the parent.
 */
#include "common/widgets/FlagOut.h"

#include <QMouseEvent>

namespace vexo::drivlift {

CFlagOut::CFlagOut(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setFocusPolicy(Qt::TabFocus);
}
void CFlagOut::mousePressEvent(QMouseEvent* event) { event->accept(); }
void CFlagOut::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void CFlagOut::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace vexo::drivlift
