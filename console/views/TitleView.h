#pragma once
// The strip of dispatch-point tabs along the top of every lift view: painted into the view's
// image, hit-tested by the view's mouse handlers, and its small popup menu. A view derives from
// it after the lift painter; both share the view's image and relayout. GUI thread only.
#include <QImage>
#include <QRect>
#include <vector>

#include "console/views/LiftLooks.h"
#include "console/views/LiftViewHost.h"

class QPainter;
class QWidget;

namespace vexo::views {

// A popup menu of those items at a screen point, tracked until closed; the command chosen, or 0.
int TrackMenuAt(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* parent);

class CTitleView {
 public:
  explicit CTitleView(LiftViewHost& host) : m_titleHost(host) {}
  virtual ~CTitleView() = default;

  // The program-wide strip height and tab font from the display's resolution, set at start-up.
  static void InitMetrics(int dpi);
  static int StripHeight();

  virtual QRect GetClientRect() const = 0;
  virtual QImage* Surface() = 0;
  virtual void Flush(const QRect& rect) = 0;
  virtual void Relayout() = 0;

  // Paints the tabs into the painter, or into the view's image (the strip is then updated).
  void DrawTabs(QPainter* dc);
  // True when the point selects another dispatch point, which becomes current; `changed` tells
  // whether it lay on a tab's flat top at all.
  bool HitTab(bool& changed, int x, int y);
  // The full name of the dispatch point whose tab lies under the point, for its tool tip; empty
  // off the strip.
  std::wstring TabNameAt(int x, int y);
  // The popup menu at a screen point; the command chosen, or 0.
  int ShowViewMenu(int x, int y, QWidget* owner);

 protected:
  // Tracks the menu; views whose menus a test answers route it there.
  virtual int TrackViewMenu(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* owner) {
    return TrackMenuAt(items, screen, owner);
  }

 private:
  void PaintTabs(QPainter& p);

  LiftViewHost& m_titleHost;
};

}  // namespace vexo::views
