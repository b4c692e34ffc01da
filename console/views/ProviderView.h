#pragma once
// The provider view: the current dispatch point's lifts grouped by the connection that reaches
// them, one rounded panel per entry of the point's panel map (a line controller's slot, the
// support service, the direct connection) with its title and its lifts' cells. The map and its
// layout belong to the point; this view builds and lays it out, paints it, and handles the mouse,
// Enter, the panel colour, the shared lift commands and the tooltips. A panel whose slot reports
// a fault turns red. A frame hosts it with a LiftViewHost; it registers itself as the provider
// view while it lives. GUI thread only.
#include <cstdint>
#include <string>

#include "console/views/BlkView.h"
#include "console/views/LiftViewWidget.h"

class CPanelEntry;

namespace vexo::views {

inline constexpr std::uint32_t kRgbPanelAlarm = 0x8080FF;  // RGB(0xFF, 0x80, 0x80)

class CProviderView : public LiftViewWidget {
 public:
  struct Parts : LiftViewParts {
    BlockActions* actions = nullptr;  // the application's block colour; none: the default one
  };
  explicit CProviderView(const Parts& parts, QWidget* parent = nullptr);

  // Builds the panel map, then as every lift view.
  void OnInitialUpdate() override;
  // Lays the existing map out again; a size change does only this.
  void RelayoutView(bool repaint) override;
  void OnDraw(QPainter& p) override;
  bool OnCommand(int command) override;
  bool IsCommandEnabled(int command) const override;
  // The point's lift under the point, or null.
  CLift* HitLift(const QPoint& pos, PanelRect* rect = nullptr) const override;
  std::wstring ToolTipAt(const QPoint& pos) override;

  // The street view's: the cell kept in the lift, for a lift of the point's description.
  PanelRect GetLiftRect(const CLift& lift) const override;
  void UpdateTitle() override;
  // The relayout broadcast: the map is rebuilt from the point's lifts, then laid out and shown.
  void Relayout() override;
  // An intercom-only device stands for its whole panel: a change of it repaints the panel.
  void DrawLift(CLift* lift, QPainter* dc) override;
  using LiftViewWidget::DrawLift;

  // Whether the entry's slot reports a fault through its intercom-only device.
  bool InAlarm(const CPanelEntry& entry) const;

 protected:
  void OnRightButton(CLift* lift, const QPoint& pos, const QPoint& screen) override;
  bool ViewMenuInMode(int mode) const override;
  bool Prints() const override { return true; }

 private:
  CLift* IntercomOf(const CPanelEntry& entry) const;
  void BuildMap();
  void ChoosePanelColour();

  BlockActions* m_actions;
};

}  // namespace vexo::views
