#pragma once
// The street view: the current dispatch point as a panel of streets, each a rounded box with its
// name holding its houses, each house with its fitted label and one lift cell per lift. The
// geometry is the point's street layout; this view draws it into its own image, paints the
// image in its paint event, and handles the mouse, Enter, the colour commands, the map and
// dynamics of a house, the shared lift commands and the tooltips. A frame hosts it with a
// LiftViewHost; it registers itself as the street view while it lives. GUI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/views/LiftViewWidget.h"
#include "console/views/StreetLabels.h"

class CHome;
class CStreet;
class CNodeB;

namespace vexo::views {

inline constexpr int kCmdStreetColour = 34224;
inline constexpr int kCmdAllStreetsColour = 34225;
inline constexpr int kCmdHouseMap = 34315;
inline constexpr int kCmdHouseDynamics = 34325;

class CStreetView : public LiftViewWidget {
 public:
  using Parts = LiftViewParts;  // the view takes the street slot of the registry
  explicit CStreetView(const Parts& parts, QWidget* parent = nullptr);

  void RelayoutView(bool repaint) override;
  void OnDraw(QPainter& p) override;
  bool OnCommand(int command) override;
  bool IsCommandEnabled(int command) const override;
  CLift* HitLift(const QPoint& pos, PanelRect* rect = nullptr) const override;
  std::wstring ToolTipAt(const QPoint& pos) override;

  PanelRect GetLiftRect(const CLift& lift) const override;
  void UpdateTitle() override;

  CStreet* m_pMenuStreet = nullptr;
  CHome* m_pMenuHome = nullptr;

 protected:
  void OnRightButton(CLift* lift, const QPoint& pos, const QPoint& screen) override;
  bool ViewMenuInMode(int mode) const override;

 private:
  void ChooseColour(int command);
  void ShowHouseMap();
  CNodeB* HitNode(const QPoint& pos) const;

  bool m_labelsStale = false;  // set by a layout, cleared by the paint that fits the labels
};

}  // namespace vexo::views
