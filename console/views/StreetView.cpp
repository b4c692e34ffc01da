/*
 * Draws the current dispatch point as boxes of streets with their houses and lifts, and handles
 * the mouse, tooltips and the colour, map and dynamics commands for them. A relayout lets the
 * point place its streets, copies the cell size from it and marks the house labels stale; the next
 * full paint fits the labels, stores them in the houses and draws from that stored copy. A right
 * click notes the street or house it hit, and the command handlers read that note, so it has to be
 * set before the menu opens.
 */
#include "console/views/StreetView.h"

#include <QFontMetrics>
#include <QPainter>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Home.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "console/model/Street.h"

namespace vexo::views {

namespace {

constexpr int kModeWork = 2;
constexpr int kModeConfig = 3;
constexpr std::uint32_t kStrTitle = 33194;

// Built anew for a paint, so that fitting a label and drawing it use the same fonts. Callers
// number the fonts from 1 to 4 while the arrays start at 0, hence the subtraction in Width; a
// number outside that range makes at() throw.
struct StreetFonts final : TextMeasure {
  explicit StreetFonts(int cellHeight) : heights(StreetFontHeights(cellHeight)) {
    fonts = {CellFont(heights[0], 800), CellFont(heights[1], 700), CellFont(heights[2], 700),
             CellFont(heights[3], 700)};
    // QFontMetrics has no default constructor, so the metrics grow in a vector once the fonts
    // exist.
    for (std::size_t i = 0; i < 4; ++i) metrics.emplace_back(fonts[i]);
  }
  int Width(int font, std::wstring_view text) const override {
    return metrics.at(static_cast<std::size_t>(font - 1))
        .horizontalAdvance(QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size())));
  }
  std::array<std::int32_t, 4> heights;
  std::array<QFont, 4> fonts;
  std::vector<QFontMetrics> metrics;
};

// A house without children is left out of the paint altogether, label included.
bool HasLifts(const CHome& home) { return !home.m_children.empty(); }

}  // namespace

CStreetView::CStreetView(const Parts& parts, QWidget* parent)
    : LiftViewWidget(parts, &ViewRegistry::street, parent) {}

void CStreetView::RelayoutView(bool repaint) {
  const int top = PanelTop();
  CPunct* point = m_host.CurrentPunct();
  if (point) {
    point->LayoutStreets(top, width(), height() - top);
    m_nCellWidth = point->m_streetGrid.cellWidth;
    m_nCellHeight = point->m_streetGrid.cellHeight;
    // While this is false OnDraw paints the tabs and nothing below them.
    m_bReady = point->m_streetPanelLaidOut != 0;
    // The fonts follow the cell height and the lines follow the area width, so a new layout makes
    // the stored labels unusable.
    m_labelsStale = true;
    BuildImages();
  } else {
    m_bReady = false;
  }
  if (m_host.Mode() == kModeConfig) m_host.RebuildRoot();
  if (repaint) Invalidate();
}

void CStreetView::OnDraw(QPainter& p) {
  CTitleView::DrawTabs(&p);
  CPunct* point = m_host.CurrentPunct();
  if (!m_bReady || !point) return;
  const StreetFonts fonts(point->m_streetGrid.cellHeight);
  const int top = PanelTop();
  p.save();
  p.fillRect(QRect(0, top, width(), height() - top), FromColorRef(point->FonGrp));
  // Text fills its own box with the painter's background, which is set to the street's colour
  // below before any text is drawn.
  p.setBackgroundMode(Qt::OpaqueMode);
  for (CNodeB* s : point->m_children) {
    auto* street = dynamic_cast<CStreet*>(s);
    if (!street || street->GetColumns(nullptr) <= 0) continue;
    const QColor fon = FromColorRef(street->Fon);
    // Smoothing is wanted for the rounded corners only and is switched off again before the text.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(fon);
    p.drawRoundedRect(ToQRect(street->m_areaRect), 3, 3);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBackground(fon);
    p.setFont(fonts.fonts[0]);
    p.drawText(ToQRect(street->m_headerRect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               Q(street->Name));
    for (CNodeB* h : street->m_children) {
      auto* home = dynamic_cast<CHome*>(h);
      if (!home || !HasLifts(*home)) continue;
      const QRect area = ToQRect(home->m_rect);
      // Fitting measures text many times over, so it runs on the first paint after a layout and
      // later paints reuse the result. The last argument is the height of font 3, which decides
      // whether font 4 may be tried.
      if (m_labelsStale) {
        const HouseLabel label = FitHouseLabel(home->Name.Wide(), area.width(), fonts, fonts.heights[2]);
        for (std::size_t i = 0; i < 3; ++i) {
          home->m_labels[i] = label.lines[i];
          home->m_labelFlags[i] = label.flags[i] ? 1 : 0;
        }
      }
      // Read back from the house even when it was fitted a moment ago, so fresh and kept labels
      // take the same path to the screen.
      HouseLabel label;
      for (std::size_t i = 0; i < 3; ++i) {
        label.lines[i] = home->m_labels[i];
        label.flags[i] = home->m_labelFlags[i] != 0;
      }
      const auto placed = PlaceHouseLabel(label);
      // LineCount is at least 1, so a house with an empty name still goes through the loop once.
      for (int i = 0; i < label.LineCount(); ++i) {
        const LabelLine& line = placed[static_cast<std::size_t>(i)];
        const int rowFlag = line.row == LineRow::Top      ? Qt::AlignTop
                            : line.row == LineRow::Bottom ? Qt::AlignBottom
                                                          : Qt::AlignVCenter;
        const int alignFlag = line.align == LineAlign::Left ? Qt::AlignLeft : Qt::AlignRight;
        p.setFont(fonts.fonts[static_cast<std::size_t>(line.font - 1)]);
        p.drawText(area, rowFlag | alignFlag | Qt::TextSingleLine,
                   Q(label.lines[static_cast<std::size_t>(i)]));
      }
      // The label lines leave their own font in the painter, so font 2 is set again before the
      // lift cells.
      p.setFont(fonts.fonts[1]);
      for (CNodeB* l : home->m_children) LiftPainter::DrawLift(dynamic_cast<CLift*>(l), &p);
    }
  }
  p.restore();
  // Reached only after a full paint. The early return above keeps the flag, so the fitting waits
  // until there is a layout to fit to.
  m_labelsStale = false;
}

PanelRect CStreetView::GetLiftRect(const CLift& lift) const {
  const CPunct* point = m_host.CurrentPunct();
  return KeptCell(point, lift, PassAddresses(point));
}

void CStreetView::UpdateTitle() { SetTitleFrom(kStrTitle); }

bool CStreetView::ViewMenuInMode(int mode) const { return mode == kModeWork; }

CNodeB* CStreetView::HitNode(const QPoint& pos) const {
  const CPunct* point = m_host.CurrentPunct();
  return point ? point->HitTest(pos.x(), pos.y(), nullptr) : nullptr;
}

// The rectangle is written only when a lift is hit; otherwise the caller's value stays as it was.
CLift* CStreetView::HitLift(const QPoint& pos, PanelRect* rect) const {
  auto* lift = dynamic_cast<CLift*>(HitNode(pos));
  if (lift && rect) *rect = lift->m_cellRect;
  return lift;
}

void CStreetView::OnRightButton(CLift* lift, const QPoint& pos, const QPoint& screen) {
  if (lift) {
    LiftViewWidget::OnRightButton(lift, pos, screen);
    return;
  }
  if (auto* home = dynamic_cast<CHome*>(HitNode(pos))) {
    // Stored before the menu opens, because OnCommand and IsCommandEnabled look here for the
    // house.
    m_pMenuHome = home;
    std::vector<MenuItem> items;
    if (home->HasCoords()) items.push_back({kCmdHouseMap, kCmdHouseMap});
    items.push_back({kCmdHouseDynamics, kCmdHouseDynamics, m_commands.CanOpen(kCmdDynamics)});
    if (const int command = m_dialogs.TrackMenu(items, screen, this)) OnCommand(command);
    return;
  }
  if (PostViewMenu(pos, screen) || m_host.Mode() == kModeWork) return;
  CPunct* point = m_host.CurrentPunct();
  // A click beside the streets stores null, which offers the colours of the panel and of all
  // streets and disables the single street's colour.
  m_pMenuStreet = point ? point->HitStreet(pos.x(), pos.y()) : nullptr;
  const std::vector<MenuItem> items =
      m_pMenuStreet ? std::vector<MenuItem>{{kCmdStreetColour, kCmdStreetColour}}
                    : std::vector<MenuItem>{{kCmdPanelColour, kCmdPanelColour},
                                            {kCmdAllStreetsColour, kCmdAllStreetsColour}};
  if (const int command = m_dialogs.TrackMenu(items, screen, this)) OnCommand(command);
}

std::wstring CStreetView::ToolTipAt(const QPoint& pos) {
  CNodeB* node = HitNode(pos);
  std::wstring text;
  if (auto* street = dynamic_cast<CStreet*>(node)) {
    text = street->Name;
  } else if (auto* home = dynamic_cast<CHome*>(node)) {
    const auto* street = dynamic_cast<const CStreet*>(home->m_parent);
    text = (street ? street->Name : std::wstring()) + L"," + home->Name;
  } else if (auto* lift = dynamic_cast<CLift*>(node)) {
    text = lift->GetPathName();
  }
  // Off every node the text is empty and is still passed on, so the tip of the previous node does
  // not remain.
  return SetTip(text);
}

bool CStreetView::IsCommandEnabled(int command) const {
  switch (command) {
    case kCmdPanelColour:
    case kCmdAllStreetsColour:
      return m_host.CurrentPunct() != nullptr;
    case kCmdStreetColour:
      return m_pMenuStreet != nullptr;
    case kCmdHouseMap:
      // A lift is enough for the map, since ShowHouseMap falls back to the current lift; the
      // dynamics need a house.
      return m_pMenuHome != nullptr || m_pCurLift != nullptr;
    case kCmdHouseDynamics:
      return m_pMenuHome != nullptr && m_commands.CanOpen(kCmdDynamics);
    default:
      return LiftViewWidget::IsCommandEnabled(command);
  }
}

bool CStreetView::OnCommand(int command) {
  switch (command) {
    case kCmdPanelColour:
    case kCmdStreetColour:
    case kCmdAllStreetsColour:
      ChooseColour(command);
      return true;
    case kCmdHouseMap:
      ShowHouseMap();
      return true;
    case kCmdHouseDynamics:
      if (m_pMenuHome)
        for (CNodeB* l : m_pMenuHome->m_children)
          if (auto* lift = dynamic_cast<CLift*>(l); lift && lift->InsContr != 0) m_commands.Execute(kCmdDynamics, lift);
      return true;
    default:
      return LiftViewWidget::OnCommand(command);
  }
}

void CStreetView::ChooseColour(int command) {
  CPunct* point = m_host.CurrentPunct();
  if (!point) return;
  if (command == kCmdStreetColour && !m_pMenuStreet) return;
  // The colour for all streets starts from the panel's colour, as the streets may differ among
  // themselves.
  const std::uint32_t initial = command == kCmdStreetColour ? m_pMenuStreet->Fon : point->FonGrp;
  const auto chosen = ChooseBackground(m_dialogs, initial, this);
  if (!chosen) return;
  if (command == kCmdPanelColour) {
    SetNodeColour(*point, point->FonGrp, *chosen);
  } else if (command == kCmdStreetColour) {
    SetNodeColour(*m_pMenuStreet, m_pMenuStreet->Fon, *chosen);
  } else {
    for (CNodeB* s : point->m_children)
      if (auto* street = dynamic_cast<CStreet*>(s)) SetNodeColour(*street, street->Fon, *chosen);
  }
  Invalidate();
}

void CStreetView::ShowHouseMap() {
  if (m_pMenuHome) {
    m_host.OpenMap(m_pMenuHome->GetLat(), m_pMenuHome->GetLong());
    return;
  }
  if (!m_pCurLift) return;
  const auto* home = dynamic_cast<const CHome*>(m_pCurLift->m_parent);
  // Each coordinate falls back on its own when the lift's is zero or less. A lift with Lat 55.5
  // and Long 0 opens the map at 55.5 and the house's longitude; with no house the missing one is
  // 0.
  const double lat = m_pCurLift->Lat > 0 ? m_pCurLift->Lat : home ? home->GetLat() : 0.0;
  const double lon = m_pCurLift->Long > 0 ? m_pCurLift->Long : home ? home->GetLong() : 0.0;
  m_host.OpenMap(lat, lon);
}

}  // namespace vexo::views
