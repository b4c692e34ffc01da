/*
 * Shows the lifts of the current point as one grid in which a lift's position in the point's list
 * is its cell number. RelayoutView must run first: it computes the grid that drawing, cell lookup
 * and hit testing all read. While m_bReady is false, drawing shows only the too-small notice and
 * no lift has a cell or can be hit.
 */
#include "console/views/MTabView.h"

#include <algorithm>

#include <QPainter>

#include "console/model/Punct.h"

namespace vexo::views {

namespace {

constexpr int kModeConfig = 3;
constexpr std::uint32_t kStrTitle = 33194;

}  // namespace

CMTabView::CMTabView(const Parts& parts, QWidget* parent)
    : LiftViewWidget(parts, &ViewRegistry::state, parent) {}

void CMTabView::RelayoutView(bool repaint) {
  m_bReady = false;
  // The rebuild comes before the point is read, so the lift count below is taken from the tree as
  // it stands afterwards.
  if (m_host.Mode() == kModeConfig) m_host.RebuildRoot();
  const CPunct* point = m_host.CurrentPunct();
  const auto count = point ? static_cast<std::int32_t>(point->Lifts.size()) : 0;
  const int top = PanelTop();
  m_grid = LayoutTabGrid(count, top, width(), height() - top);
  m_nCols = m_grid.cols;
  m_nRows = m_grid.rows;
  m_nCellWidth = m_grid.cellWidth;
  m_nCellHeight = m_grid.cellHeight;
  if (count < 1)
    m_bReady = true;  // nothing to lay out
  else if (m_grid.ready)
    BuildImages();
  if (repaint) Invalidate();
}

void CMTabView::OnDraw(QPainter& p) {
  if (!m_bReady) {
    DrawTooSmall(p);
    return;
  }
  // Drawn before the point is tested, so the tab strip appears even when there is no current
  // point.
  CTitleView::DrawTabs(&p);
  const CPunct* point = m_host.CurrentPunct();
  if (!point) return;
  for (CNodeB* l : point->Lifts) DrawLift(dynamic_cast<CLift*>(l), &p);
}

std::int32_t CMTabView::IndexOf(const CLift& lift) const {
  const CPunct* point = m_host.CurrentPunct();
  if (!point) return -1;
  const auto it = std::find(point->Lifts.begin(), point->Lifts.end(), &lift);
  return it == point->Lifts.end() ? -1 : static_cast<std::int32_t>(it - point->Lifts.begin());
}

PanelRect CMTabView::GetLiftRect(const CLift& lift) const {
  if (!m_bReady || m_nCols == 0) return {};
  const CPunct* point = m_host.CurrentPunct();
  if (!point) return {};
  const CLift::NetAddress a = lift.GetNetAddress();
  // A lift missing from the description gets an empty rectangle but keeps its index, so later
  // lifts don't move up: if the second of three is missing, cells 0 and 2 stay in use.
  if (!point->m_struct.FindDev(a.subNet, a.um, a.slot, a.addr)) return {};
  return TabCell(m_grid, IndexOf(lift));
}

CLift* CMTabView::HitLift(const QPoint& pos, PanelRect* rect) const {
  if (!m_bReady) return nullptr;
  const CPunct* point = m_host.CurrentPunct();
  PanelRect inner;
  const std::int32_t index = HitTabCell(m_grid, pos.x(), pos.y(), &inner);
  // The index may lie past the list: with 10 lifts, 10 and 11 are refused.
  if (!point || index < 0 || static_cast<std::size_t>(index) >= point->Lifts.size()) return nullptr;
  auto* lift = dynamic_cast<CLift*>(point->Lifts[static_cast<std::size_t>(index)]);
  // A lift outside the point's network description has no cell here.
  if (!lift || IsEmpty(GetLiftRect(*lift))) return nullptr;
  // Written on a hit only; a miss leaves the caller's rectangle as it was.
  if (rect) *rect = inner;
  return lift;
}

void CMTabView::UpdateTitle() { SetTitleFrom(kStrTitle); }

std::wstring CMTabView::ToolTipAt(const QPoint& pos) {
  const CLift* lift = HitLift(pos);
  return SetTip(lift ? lift->GetPathName() : std::wstring());
}

}  // namespace vexo::views
