#pragma once
// A read-only flag of the lift-unit tools: the owning window sets its check state; the mouse
// neither checks it nor takes the focus to it. The console's lift windows and the firmware
// loader Flasmo both show their indicators with it. GUI thread.
#include <QCheckBox>

namespace vexo::drivlift {

class CFlagOut : public QCheckBox {
 public:
  explicit CFlagOut(const QString& text = {}, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace vexo::drivlift
