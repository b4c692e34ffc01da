#pragma once
// The state view: every lift of the current dispatch point as one grid of cells sized to fit
// the window, with the tab strip on top; the most compact picture of the park. It draws into its
// own image, paints the image in its paint event, and handles the mouse, the arrow keys, Enter,
// the shared lift commands and the tooltips. A frame hosts it with a LiftViewHost; it registers
// itself as the state view while it lives. GUI thread only.
#include <cstdint>
#include <string>

#include "console/views/LiftViewWidget.h"
#include "console/views/TabGrid.h"

namespace vexo::views {

class CMTabView : public LiftViewWidget {
 public:
  using Parts = LiftViewParts;  // the view takes the state slot of the registry
  explicit CMTabView(const Parts& parts, QWidget* parent = nullptr);

  void RelayoutView(bool repaint) override;
  void OnDraw(QPainter& p) override;
  // The lift under the point (its cell less the margin), or null.
  CLift* HitLift(const QPoint& pos, PanelRect* rect = nullptr) const override;
  std::wstring ToolTipAt(const QPoint& pos) override;

  PanelRect GetLiftRect(const CLift& lift) const override;
  void UpdateTitle() override;

  std::int32_t m_nCols = 0;
  std::int32_t m_nRows = 0;

 protected:
  bool WalksByArrows() const override { return true; }
  bool Prints() const override { return true; }

 private:
  std::int32_t IndexOf(const CLift& lift) const;

  TabGrid m_grid;
};

}  // namespace vexo::views
