#pragma once
// The state view: every lift of the current dispatch point as one grid of cells sized to fit
// the window, with the tab strip on top; the most compact picture of the park. It draws into its
// own image, paints the image in its paint event, and handles the mouse, the arrow keys, Enter,
// the shared lift commands and the tooltips. A frame hosts it with a LiftViewHost; it registers
// itself as the state view while it lives. GUI thread only.
#include <cstdint>
#include <string>

#include <QImage>
#include <QWidget>

#include "console/shell/ShellPorts.h"
#include "console/views/LiftCommands.h"
#include "console/views/LiftPainter.h"
#include "console/views/StreetView.h"
#include "console/views/TabGrid.h"
#include "console/views/TitleView.h"

namespace vexo::views {

class CMTabView : public QWidget, public LiftPainter, public CTitleView, public ILiftView {
 public:
  struct Parts {
    LiftViewHost* host = nullptr;    // required
    ViewDialogs* dialogs = nullptr;  // required
    ILiftOpener* opener = nullptr;   // the commands of other parts; none disables them
    ILiftMenu* liftMenu = nullptr;
    ViewRegistry* registry = nullptr;  // the application's; the view takes the state slot
  };
  explicit CMTabView(const Parts& parts, QWidget* parent = nullptr);
  ~CMTabView() override;

  // Relayout without repaint, tooltips on, the point's first lift current.
  void OnInitialUpdate();
  void RelayoutView(bool repaint);
  void OnDraw(QPainter& p);
  bool OnCommand(int command);
  bool IsCommandEnabled(int command) const;
  // The lift under the point (its cell less the margin), or null.
  CLift* HitLift(const QPoint& pos, PanelRect* rect = nullptr) const;
  std::wstring ToolTipAt(const QPoint& pos);
  const QImage& Image();

  PanelRect GetLiftRect(const CLift& lift) const override;
  void UpdateTitle() override;
  QImage* Surface() override;
  void Flush(const QRect& rect) override;
  void Relayout() override;
  QRect GetClientRect() const override;

  using LiftPainter::DrawLift;
  void DrawLift(CLift* lift) override;
  void DrawTabs() override;
  void RelayoutPainter() override;
  void InvertBlinking() override;
  void SelectLift(CLift* lift) override;
  CLift* GetCurrentLift() const override { return m_pCurLift; }
  void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

  std::int32_t m_nCols = 0;
  std::int32_t m_nRows = 0;
  std::wstring m_szTip;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void customEvent(QEvent* event) override;
  int TrackViewMenu(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* owner) override {
    return m_parts.dialogs->TrackMenu(items, screen, owner);
  }

 private:
  int GridTop() const;
  std::int32_t IndexOf(const CLift& lift) const;
  void Invalidate();
  void Render();

  Parts m_parts;
  LiftCommands m_commands;
  TabGrid m_grid;
  QImage m_image;
  bool m_dirty = true;
};

}  // namespace vexo::views
