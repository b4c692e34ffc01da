/*
 * Paints lift cells into a view's off-screen image and keeps the view's current lift. BuildImages
 * has to succeed once before anything is drawn; DrawLift then takes the cell from the derived
 * view, Paint draws the look that LookOf decides, and Flush shows the changed part. InvertBlinking
 * flips pixels already in the image instead of painting cells again. SelectLift moves the current
 * mark and switches the dispatch point when the lift belongs to another one.
 */
#include "console/views/LiftPainter.h"

#include <QPainter>

#include "console/model/Home.h"
#include "console/model/Punct.h"
#include "console/model/Street.h"
#include "console/shell/ShellPorts.h"

namespace vexo::views {

namespace {

// Red is in the high byte here, unlike the colours that FromColorRef takes.
QColor Rgb(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

bool IsEmpty(const PanelRect& r) { return r.right <= r.left || r.bottom <= r.top; }

void Invert(QPainter& p, const QRect& area) {
  // Inverting twice restores the pixels, which the blinking relies on; the black brush does not
  // affect the result.
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.fillRect(area, Qt::black);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace

const QImage& LiftIcon(std::int32_t resource) {
  static const std::map<std::int32_t, QImage> icons = [] {
    std::map<std::int32_t, QImage> m;
    for (std::int32_t number : ImageResources()) {
      if (m.count(number)) continue;
      QImage image(QStringLiteral(":/lift/%1.png").arg(number));
      m.emplace(number, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return m;
  }();
  static const QImage none;
  const auto it = icons.find(resource);
  return it == icons.end() ? none : it->second;
}

QRect ToQRect(const PanelRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

LiftPainter::LiftPainter(LiftViewHost& host) : m_host(host) {}

LiftPainter::~LiftPainter() = default;

bool LiftPainter::BuildImages() {
  const auto geometry = PictureSetFor(m_nCellWidth, m_nCellHeight);
  if (!geometry) return m_bReady;
  m_nImgWidth = geometry->width;
  m_nImgHeight = geometry->height;
  m_nOffX = geometry->offX;
  m_nOffY = geometry->offY;
  // Scaled once here, so that a cell paint is a plain image draw.
  m_ImageList.clear();
  // The order of ImageResources becomes the index that LiftLook::image uses.
  m_ImageList.reserve(kImageCount);
  for (std::int32_t number : ImageResources())
    m_ImageList.push_back(
        LiftIcon(number).scaled(m_nImgWidth, m_nImgHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  m_bReady = true;
  return m_bReady;
}

void LiftPainter::DrawLift(CLift* lift, QPainter* dc) {
  if (!lift || !m_bReady) return;
  const PanelRect rect = GetLiftRect(*lift);
  if (IsEmpty(rect)) return;
  if (dc) {
    Paint(*lift, rect, *dc);
    return;
  }
  QImage* surface = Surface();
  if (!surface) return;
  {
    // The block ends this painter before Flush, as an image takes one active painter at a time.
    QPainter p(surface);
    Paint(*lift, rect, p);
  }
  Flush(ToQRect(rect));
}

void LiftPainter::Paint(CLift& lift, const PanelRect& rc, QPainter& p) {
  // Right and bottom are exclusive, so r and b are the last pixels inside: 10 to 50 gives r = 49.
  const int left = rc.left, top = rc.top, r = rc.right - 1, b = rc.bottom - 1;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(left, top, r - left, b - top, Rgb(kRgbCell));
  if (IsHighlighted(lift)) {
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawPolyline(QPolygon({QPoint(left, b), QPoint(left, top), QPoint(r, top)}));
    p.drawPolyline(QPolygon({QPoint(left, b), QPoint(r, b), QPoint(r, top)}));
  } else {
    // Raised, or sunken for the view's current lift.
    const bool current = &lift == m_pCurLift;
    const QColor topLeft = current ? Qt::black : Qt::white, bottomRight = current ? Qt::white : Qt::black;
    p.fillRect(left, top, 1, b - top + 1, topLeft);
    p.fillRect(left, top, r - left, 1, topLeft);
    p.fillRect(left, b, r - left, 1, bottomRight);
    p.fillRect(r, top + 1, 1, b - top, bottomRight);
  }
  // Leaves a pixel of cell colour inside the right and bottom edges.
  const QRect inner(left + 1, top + 1, r - left - 2, b - top - 2);
  const QRect picture(left + m_nOffX, top + m_nOffY, m_nImgWidth, m_nImgHeight);

  const LiftLook look = LookOf(FactsOf(lift, &m_host.Alarms()));
  if (look.fill) p.fillRect(inner, Rgb(*look.fill));
  if (look.image >= 0 && look.image < static_cast<int>(m_ImageList.size()))
    p.drawImage(picture.topLeft(), m_ImageList[static_cast<std::size_t>(look.image)]);
  if (look.invert) Invert(p, picture);
  // The mark is held by the lift, not by the view, so the first view to paint it uses it up.
  if (look.clearFlash) lift.m_flash = 0;
  p.restore();
}

// Paint inverts a listed lift's picture when the phase is not 1, so a call here must go with one
// phase change for the two to agree.
void LiftPainter::InvertBlinking() {
  const IAlarmList& alarms = m_host.Alarms();
  if (!m_bReady || alarms.GetCount() == 0) return;
  QImage* surface = Surface();
  if (!surface) return;
  std::vector<QRect> changed;
  // Set before the walk so that GetLiftRect can use PassAddresses, and reset after it so that no
  // later call sees old addresses.
  m_pass = Pass{m_host.CurrentPunct(), std::nullopt};
  {
    QPainter p(surface);
    for (std::size_t i = 0; i < alarms.GetCount(); ++i) {
      const CLift* lift = alarms.GetAt(i);
      if (!lift) continue;
      const PanelRect rect = GetLiftRect(*lift);
      if (IsEmpty(rect)) continue;
      const QRect picture(rect.left + m_nOffX, rect.top + m_nOffY, m_nImgWidth, m_nImgHeight);
      Invert(p, picture);
      changed.push_back(picture);
    }
  }
  m_pass.reset();
  for (const QRect& r : changed) Flush(r);
}

const std::vector<std::array<std::int32_t, 4>>* LiftPainter::PassAddresses(const CPunct* point) const {
  if (!m_pass || !point || m_pass->point != point) return nullptr;
  if (!m_pass->addresses) m_pass->addresses = point->LiftAddresses();
  return &*m_pass->addresses;
}

void LiftPainter::SelectLift(CLift* lift) {
  if (!lift || !m_bReady || !Surface()) return;
  CLift* old = m_pCurLift;
  // Changed before the old lift is drawn, since Paint compares with m_pCurLift and has to draw the
  // old one raised again.
  m_pCurLift = lift;
  DrawLift(old, nullptr);
  auto* home = dynamic_cast<CHome*>(lift->m_parent);
  auto* street = home ? dynamic_cast<CStreet*>(home->m_parent) : nullptr;
  auto* point = street ? dynamic_cast<CPunct*>(street->m_parent) : nullptr;
  // A lift whose parents do not lead to a point leaves the current point as it is.
  if (point && point != m_host.CurrentPunct()) {
    m_host.SetCurrentPunct(*point);
    Relayout();
  }
  // The next draw shows the flash and clears it; the timer's redraw then brings back the normal
  // look.
  lift->m_flash = 1;
  DrawLift(lift, nullptr);
  if (CPunct* current = m_host.CurrentPunct()) current->m_curLift = lift;
  m_host.StartFlashTimer();
  if (!m_host.RefreshFocusedTitle()) UpdateTitle();
}

}  // namespace vexo::views
