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

#include <QImage>
#include <QWidget>

#include "console/shell/ShellPorts.h"
#include "console/views/LiftCommands.h"
#include "console/views/LiftPainter.h"
#include "console/views/StreetLabels.h"
#include "console/views/TitleView.h"

class CHome;
class CStreet;
class CNodeB;

namespace vexo::views {

// The colour dialog, the stop box and the small popup menus of the view, answered by the user
// (QtViewDialogs) or by a test.
class ViewDialogs {
 public:
  virtual ~ViewDialogs() = default;
  // A colour (red lowest, as the structure keeps it), or none when cancelled.
  virtual std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* parent) = 0;
  virtual void Stop(const std::wstring& text, QWidget* parent) = 0;
  // The command chosen, or 0.
  virtual int TrackMenu(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* parent) = 0;
};

class QtViewDialogs : public ViewDialogs {
 public:
  std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget* parent) override;
  void Stop(const std::wstring& text, QWidget* parent) override;
  int TrackMenu(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* parent) override;
};

// The lift context menu of a console mode is the lift operation part's.
class ILiftMenu {
 public:
  virtual ~ILiftMenu() = default;
  virtual void ShowLiftMenu(int mode, CLift& lift, const QPoint& screen, QWidget* owner) = 0;
};

inline constexpr int kCmdPanelColour = 32832;
inline constexpr int kCmdStreetColour = 34224;
inline constexpr int kCmdAllStreetsColour = 34225;
inline constexpr int kCmdHouseMap = 34315;
inline constexpr int kCmdHouseDynamics = 34325;

class CStreetView : public QWidget, public LiftPainter, public CTitleView, public ILiftView {
 public:
  struct Parts {
    LiftViewHost* host = nullptr;    // required
    ViewDialogs* dialogs = nullptr;  // required
    ILiftOpener* opener = nullptr;   // the commands of other parts; none disables them
    ILiftMenu* liftMenu = nullptr;
    ViewRegistry* registry = nullptr;  // the application's; the view takes the street slot
  };
  explicit CStreetView(const Parts& parts, QWidget* parent = nullptr);
  ~CStreetView() override;

  // Relayout without repaint, tooltips on, the point's first lift current.
  void OnInitialUpdate();
  void RelayoutView(bool repaint);
  // The whole view into the painter.
  void OnDraw(QPainter& p);
  // A command of the view's menus; whether it was one of the view's.
  bool OnCommand(int command);
  bool IsCommandEnabled(int command) const;
  // The tooltip text of what lies under the point; empty for nothing.
  std::wstring ToolTipAt(const QPoint& pos);
  // The view's image as the next paint shows it.
  const QImage& Image();

  // The painter's and the tab strip's slots.
  PanelRect GetLiftRect(const CLift& lift) const override;
  void UpdateTitle() override;
  QImage* Surface() override;
  void Flush(const QRect& rect) override;
  void Relayout() override;
  QRect GetClientRect() const override;

  // The application's broadcasts.
  using LiftPainter::DrawLift;
  void DrawLift(CLift* lift) override;
  void DrawTabs() override;
  void RelayoutPainter() override;
  void InvertBlinking() override;
  void SelectLift(CLift* lift) override;
  CLift* GetCurrentLift() const override { return m_pCurLift; }
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

  std::wstring m_szTip;
  CStreet* m_pMenuStreet = nullptr;
  CHome* m_pMenuHome = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void customEvent(QEvent* event) override;
  int TrackViewMenu(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* owner) override {
    return m_parts.dialogs->TrackMenu(items, screen, owner);
  }

 private:
  int PanelTop() const;
  void Invalidate();
  void Render();
  void OnViewMenu(std::uintptr_t wParam, std::intptr_t lParam);
  void ChooseBackground(int command);
  void ShowHouseMap();
  CNodeB* HitNode(const QPoint& pos) const;

  Parts m_parts;
  LiftCommands m_commands;
  QImage m_image;
  bool m_dirty = true;
  bool m_labelsStale = false;  // set by a layout, cleared by the paint that fits the labels
};

}  // namespace vexo::views
