/*
 * Paints the dispatch points as a strip of overlapping tabs, finds the tab under a point and runs
 * popup menus. The strip height and resolution are shared by all views and come from InitMetrics.
 * Painting and hit testing use the same client width, strip height and child list of the root, so
 * a tab's index is the point's place in that list. Choosing a tab makes its point current first
 * and relays out the view afterwards.
 */
#include "console/views/TitleView.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "console/shell/Startup.h"

namespace vexo::views {

namespace {

// These values serve until InitMetrics is called.
int g_dpi = 96;
int g_stripHeight = 18;

// Red is in the high byte here: 0xFF8000 becomes 255, 128, 0. A Windows COLORREF has the opposite
// order.
QColor Rgb(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

QPolygon ToPolygon(const auto& points) {
  QPolygon poly;
  for (const TabPoint& pt : points) poly << QPoint(pt.x, pt.y);
  return poly;
}

// A tab's fill: solid, or for an alarm a white cross hatch on red.
void FillTab(QPainter& p, const QPolygon& shape, TabMark mark, std::uint32_t fill) {
  p.setPen(Qt::NoPen);
  p.setBrush(Rgb(fill));
  p.drawPolygon(shape);
  if (mark == TabMark::Alarm) {
    p.setBrush(QBrush(Qt::white, Qt::DiagCrossPattern));
    p.drawPolygon(shape);
  }
}

// Centred on its baseline at (x, y), on an opaque box of the fill colour; a name wider than the
// tab's flat top is cut short with an ellipsis, so that it never runs over the neighbours.
void TabText(QPainter& p, const QString& name, int x, int y, std::uint32_t fill, int room) {
  const QFontMetrics fm(p.font());
  // On narrow tabs the room can drop to zero or below, so at least one pixel is passed.
  const QString text = fm.elidedText(name, Qt::ElideRight, std::max(1, room));
  const int w = fm.horizontalAdvance(text);
  p.fillRect(x - w / 2, y - fm.ascent(), w, fm.height(), Rgb(fill));
  p.setPen(Qt::black);
  p.drawText(x - w / 2, y, text);
}

}  // namespace

void CTitleView::InitMetrics(int dpi) {
  g_dpi = (dpi < 96 || dpi > 288) ? 96 : dpi;
  g_stripHeight = ::TabStripHeight(dpi);
}

int CTitleView::StripHeight() { return g_stripHeight; }

void CTitleView::DrawTabs(QPainter* dc) {
  if (dc) {
    PaintTabs(*dc);
    return;
  }
  QImage* surface = Surface();
  if (!surface) return;
  {
    // The inner block ends this painter before Flush, so the image has no active painter when it
    // is shown.
    QPainter p(surface);
    PaintTabs(p);
  }
  Flush(QRect(0, 0, GetClientRect().width(), g_stripHeight + 2));
}

void CTitleView::PaintTabs(QPainter& p) {
  const auto& points = m_titleHost.Root().m_children;
  const int n = static_cast<int>(points.size());
  // With a single point there is nothing to choose between, so no strip is drawn; TabNameAt
  // applies the same limit.
  if (n < 2) return;
  const int h = g_stripHeight;
  const int w = TabWidth(GetClientRect().width(), h, n);
  // A tab 150 wide in a strip 18 high leaves 150 - 18 - 12 = 120 pixels for the name.
  const int room = w - h - 12;  // the flat top less a margin on either side
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  QFont font(QStringLiteral("Arial"));
  // Whole-number division rounds down: a cell height of 16 gives 16000 / 1150 = 13 pixels.
  font.setPixelSize(std::max(1, TabFontHeight(g_dpi) * 1000 / 1150));  // cell height to em size
  font.setWeight(QFont::ExtraBold);
  p.setFont(font);
  const CPunct* current = m_titleHost.CurrentPunct();
  const IAlarmList& alarms = m_titleHost.Alarms();
  // Stays -1 when the current point is not in the list, and then no tab is drawn as current.
  int currentX = -1;
  for (int i = 0; i < n; ++i) {
    const auto* point = static_cast<const CPunct*>(points[static_cast<std::size_t>(i)]);
    const int x = i * w;
    // Only its position is noted; drawn in turn, it would be covered by the tab to its right.
    if (point == current) {
      currentX = x;
      continue;
    }
    const TabMark mark = MarkOfPunct(*point, alarms);
    const std::uint32_t fill = TabFill(mark, point->SpeakGDP);
    const QPolygon shape = ToPolygon(TabOutline(x, w, h));
    FillTab(p, shape, mark, fill);
    p.setPen(QPen(Rgb(kRgbCell), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(shape);
    TabText(p, QString::fromStdWString(point->Name), x + w / 2 + 6, h / 2 + 5, fill, room);
  }
  // The current tab lies over its neighbours and stays open towards the view.
  if (current && currentX >= 0) {
    const TabMark mark = MarkOfPunct(*current, alarms);
    const std::uint32_t fill = TabFill(mark, current->SpeakGDP);
    const auto shape = CurrentTabShape(currentX, w, h);
    FillTab(p, ToPolygon(shape), mark, fill);
    p.setPen(QPen(Qt::black, 2));
    p.drawPolyline(ToPolygon(std::array<TabPoint, 4>{shape[0], shape[1], shape[2], shape[3]}));
    TabText(p, QString::fromStdWString(current->Name), currentX + w / 2, h / 2 + 5, fill, room);
  }
  p.restore();
}

bool CTitleView::HitTab(bool& changed, int x, int y) {
  auto& points = m_titleHost.Root().m_children;
  const int n = static_cast<int>(points.size());
  // With no current point in the list, -1 goes to the hit test.
  int current = -1;
  for (int i = 0; i < n; ++i)
    if (points[static_cast<std::size_t>(i)] == m_titleHost.CurrentPunct()) current = i;
  const TabHit hit = HitTabIndex(x, y, GetClientRect().width(), g_stripHeight, n, current);
  changed = hit.changed;
  if (hit.select < 0) return false;
  // Has to come before Relayout, which would otherwise lay out the point being left.
  m_titleHost.SetCurrentPunct(*static_cast<CPunct*>(points[static_cast<std::size_t>(hit.select)]));
  Relayout();
  return true;
}

std::wstring CTitleView::TabNameAt(int x, int y) {
  const auto& points = m_titleHost.Root().m_children;
  const int n = static_cast<int>(points.size());
  const int w = TabWidth(GetClientRect().width(), g_stripHeight, n);
  // The width is checked before it divides. Tabs count as plain columns here, slanted edges
  // ignored: with a width of 100, x = 250 gives index 2.
  if (n < 2 || w <= 0 || y < 0 || y >= g_stripHeight || x < 0 || x >= n * w) return {};
  return points[static_cast<std::size_t>(x / w)]->Name;
}

int TrackMenuAt(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* parent) {
  QMenu menu(parent);
  for (const MenuItem& item : items)
    if (item == MenuItem{})
      menu.addSeparator();
    else
    {
      QAction* action = menu.addAction(QString::fromStdWString(StrFromRes(item.text)));
      action->setData(item.command);
      action->setEnabled(item.enabled);
    }
  const QAction* chosen = menu.exec(screen);
  // Closing the menu without a choice gives 0, so no real command may have that number.
  return chosen && chosen->isEnabled() ? chosen->data().toInt() : 0;
}

int CTitleView::ShowViewMenu(int x, int y, QWidget* owner) {
  return TrackViewMenu(ViewMenuItems(m_titleHost.CurrentPunct(), m_titleHost.StopsJournalToo()), QPoint(x, y),
                       owner);
}

}  // namespace vexo::views
