/*
 * Paints the current point's lifts in rounded panels taken from the point's panel map, and answers
 * clicks, tooltips and the colour command over them. BuildMap fills the map, then RelayoutView
 * gives the panels and cells their places and copies the cell size to the point and to this view.
 * m_bReady records whether that layout succeeded; without it the panels are not painted and the
 * hit tests find nothing. The map belongs to the point, so the methods fetch the current point
 * from the host afresh and have to cope with a null one.
 */
#include "console/views/ProviderView.h"

#include <QPainter>

#include "console/model/PanelLayout.h"
#include "console/model/Punct.h"
#include "console/views/StreetLabels.h"

namespace vexo::views {

namespace {

constexpr int kModeWork = 2;
constexpr int kModeConfig = 3;
constexpr std::uint32_t kStrTitle = 33194;
constexpr int kPanelPen = 2;
constexpr int kPanelCorner = 3;  // the radius of a 6 x 6 corner ellipse

}  // namespace

CProviderView::CProviderView(const Parts& parts, QWidget* parent)
    : LiftViewWidget(parts, &ViewRegistry::provider, parent), m_actions(parts.actions) {}

void CProviderView::BuildMap() {
  if (CPunct* point = m_host.CurrentPunct()) point->m_panelMap.Build(*point);
}

// The map has to exist before the base starts the view, because a layout places the entries it
// finds and does not build them.
void CProviderView::OnInitialUpdate() {
  BuildMap();
  LiftViewWidget::OnInitialUpdate();
}

// Rebuilding first picks up changes in the point's lifts; RelayoutView alone would place the old
// entries again.
void CProviderView::Relayout() {
  BuildMap();
  RelayoutView(true);
}

void CProviderView::RelayoutView(bool repaint) {
  const int top = PanelTop();
  if (CPunct* point = m_host.CurrentPunct()) {
    const bool ok = point->m_panelMap.Layout(top, width(), height() - top);
    // The point's hit tests and cell size follow whichever panel was laid out last.
    point->m_streetPanelLaidOut = ok ? 1 : 0;
    point->m_streetGrid.cellWidth = point->m_panelMap.m_grid.cellWidth;
    point->m_streetGrid.cellHeight = point->m_panelMap.m_grid.cellHeight;
    // OnDraw sizes the title font from this copy of the cell height.
    m_nCellWidth = point->m_streetGrid.cellWidth;
    m_nCellHeight = point->m_streetGrid.cellHeight;
    m_bReady = ok;
    BuildImages();
  } else {
    // With no point, OnDraw stops after the tabs and HitLift returns null.
    m_bReady = false;
  }
  if (m_host.Mode() == kModeConfig) m_host.RebuildRoot();
  if (repaint) Invalidate();
}

// Looks for the device at kLastAddr in the entry's slot. An entry of another kind, an empty slot,
// a device of another class and a lift that is no line controller all end as null, so callers must
// test the result.
CLift* CProviderView::IntercomOf(const CPanelEntry& entry) const {
  const CPunct* point = m_host.CurrentPunct();
  if (!point || entry.kind != CPanelEntry::kNetwork) return nullptr;
  auto* lift = dynamic_cast<CLift*>(point->m_struct.FindDev(entry.SubNet, entry.UM, entry.Slot, kLastAddr));
  return lift && lift->IsLineController() ? lift : nullptr;
}

bool CProviderView::InAlarm(const CPanelEntry& entry) const {
  const CLift* device = IntercomOf(entry);
  return device && device->GetAlarmKind() == CLift::kKindLineController;
}

void CProviderView::OnDraw(QPainter& p) {
  CTitleView::DrawTabs(&p);
  CPunct* point = m_host.CurrentPunct();
  // The tabs are already drawn here, so they show even when there is no layout to paint.
  if (!m_bReady || !point) return;
  const int top = PanelTop();
  const std::uint32_t fallback = m_actions ? m_actions->DefaultBlockColour() : kDefaultBlockColour;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRect(0, top, width(), height() - top), FromColorRef(point->FonGrp));
  p.setFont(CellFont(StreetFontHeights(m_nCellHeight)[0], 800));
  // Opaque mode fills the box behind the title with the background colour, so setBackground below
  // has to follow each panel's fill; otherwise a red panel could carry a title strip in another
  // colour.
  p.setBackgroundMode(Qt::OpaqueMode);
  for (auto& [key, entry] : point->m_panelMap.m_entries) {
    const QColor fill = FromColorRef(InAlarm(entry) ? kRgbPanelAlarm : fallback);
    p.setPen(QPen(Qt::black, kPanelPen));
    p.setBrush(fill);
    p.drawRoundedRect(ToQRect(entry.m_frameRect), kPanelCorner, kPanelCorner);
    p.setBackground(fill);
    p.drawText(ToQRect(entry.m_titleRect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               Q(entry.GetTitle()));
    // The cells come after the panel's fill, which would otherwise cover them. Passing the painter
    // makes DrawLift paint at once instead of invalidating.
    for (CLift* lift : entry.lifts) DrawLift(lift, &p);
  }
  p.restore();
}

void CProviderView::DrawLift(CLift* lift, QPainter* dc) {
  // Inside a paint every cell is the painter's; outside one an intercom-only device's change is
  // its slot's, which the whole panel shows.
  if (dc || !lift || lift->Addr != kLastAddr) {
    LiftPainter::DrawLift(lift, dc);
    return;
  }
  CPunct* point = m_host.CurrentPunct();
  if (!point) return;
  const auto& entries = point->m_panelMap.m_entries;
  // The key leaves out the address, so the device leads to the panel of its whole slot. The
  // repaint requested below goes through OnDraw, where InAlarm picks the fill again.
  const auto it = entries.find(CPanelMap::NetworkKey(lift->SubNet, lift->UM, lift->Slot));
  if (it == entries.end()) return;
  Invalidate(ToQRect(it->second.m_frameRect));
}

PanelRect CProviderView::GetLiftRect(const CLift& lift) const {
  const CPunct* point = m_host.CurrentPunct();
  return KeptCell(point, lift, PassAddresses(point));
}

CLift* CProviderView::HitLift(const QPoint& pos, PanelRect* rect) const {
  const CPunct* point = m_host.CurrentPunct();
  if (!m_bReady || !point) return nullptr;
  return point->HitLift(pos.x(), pos.y(), rect);
}

void CProviderView::UpdateTitle() { SetTitleFrom(kStrTitle); }

bool CProviderView::ViewMenuInMode(int mode) const { return mode == kModeWork; }

// A lift under the mouse gets its own menu and ends the handling. Elsewhere the tabs are tried
// first, and the colour menu opens only when no tab change was reported and the mode is not the
// work mode.
void CProviderView::OnRightButton(CLift* lift, const QPoint& pos, const QPoint& screen) {
  if (lift) {
    SelectLift(lift);
    ShowLiftMenu(*lift, screen);
    return;
  }
  bool changed = false;
  HitTab(changed, pos.x(), pos.y());
  CPunct* point = m_host.CurrentPunct();
  // A click inside a panel but beside its lifts ends here, without a menu or a message to the
  // host.
  if (m_bReady && point && point->HitPanelEntry(pos.x(), pos.y(), nullptr)) return;
  m_host.PostViewRightClick(changed, screen.x(), screen.y());
  if (changed || m_host.Mode() == kModeWork) return;
  if (const int command = m_dialogs.TrackMenu({{kCmdPanelColour, kCmdPanelColour}}, screen, this))
    OnCommand(command);
}

// Goes from the smallest target outwards: a lift, then the panel around it, then an empty tip. A
// network panel borrows the tip of its intercom device and stays empty without one; other panels
// show the point's name above their title.
std::wstring CProviderView::ToolTipAt(const QPoint& pos) {
  CPunct* point = m_host.CurrentPunct();
  if (const CLift* lift = HitLift(pos)) return SetTip(LiftTip(point, *lift));
  const CPanelEntry* entry = m_bReady && point ? point->HitPanelEntry(pos.x(), pos.y(), nullptr) : nullptr;
  if (!entry) return SetTip({});
  if (entry->kind != CPanelEntry::kNetwork) return SetTip(point->Name + L"\r\n" + entry->GetTitle());
  const CLift* device = IntercomOf(*entry);
  return SetTip(device ? LiftTip(point, *device) : std::wstring());
}

bool CProviderView::IsCommandEnabled(int command) const {
  if (command == kCmdPanelColour) return m_host.CurrentPunct() != nullptr;
  return LiftViewWidget::IsCommandEnabled(command);
}

bool CProviderView::OnCommand(int command) {
  if (command != kCmdPanelColour) return LiftViewWidget::OnCommand(command);
  ChoosePanelColour();
  return true;
}

void CProviderView::ChoosePanelColour() {
  CPunct* point = m_host.CurrentPunct();
  if (!point) return;
  // An empty result leaves the colour and the picture as they are.
  if (const auto colour = ChooseBackground(m_dialogs, point->FonGrp, this)) {
    SetNodeColour(*point, point->FonGrp, *colour);
    Invalidate();
  }
}

}  // namespace vexo::views
