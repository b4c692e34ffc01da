/*
 * Draws the current point's slots as blocks and turns mouse and keyboard input into device
 * commands. RelayoutView comes first: it collects the slots and computes the grid, and drawing and
 * hit testing work only while m_bReady is set. A slot's index in m_blocks is also its block number
 * in m_grid, so the two are rebuilt together. The device at kLastAddr is handled apart from the
 * lifts, with its own menu, double click and Enter action.
 */
#include "console/views/BlkView.h"

#include <QPainter>

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "console/model/Struct.h"
#include "platform/text/Format.h"

namespace vexo::views {

namespace {

constexpr int kModeSettings = 1;
constexpr int kModeWork = 2;
constexpr int kModeConfig = 3;
constexpr std::uint32_t kStrTitle = 33193;
constexpr int kBlockPen = 3;
constexpr int kBlockCorner = 5;   // the radius of a 10 x 10 corner ellipse
constexpr int kSpeakerFault = 4;  // bit 4 of fault byte 0
constexpr int kCmdLastMessages = 34031;
constexpr std::uint32_t kStrAskGradOff = 33191;
constexpr std::uint32_t kStrGradOffEvent = 42058;
constexpr std::uint32_t kEventKindOperator = 3;
constexpr std::uint32_t kEventGradOff = 36;

}  // namespace

CBlkView::CBlkView(const Parts& parts, QWidget* parent)
    : LiftViewWidget(parts, &ViewRegistry::block, parent), m_actions(parts.actions) {}

// The nesting order of controllers and slots fixes the block numbers. The pointers are borrowed
// from the point's structure, so they must be collected again whenever that structure is rebuilt.
// Without a current point the list stays empty.
void CBlkView::CollectBlocks() {
  m_blocks.clear();
  const CPunct* point = m_host.CurrentPunct();
  if (!point) return;
  for (const auto& pult : point->m_struct.Pults)
    for (const auto& um : pult->UMs)
      for (const auto& slot : um->Slots) m_blocks.push_back(slot.get());
}

void CBlkView::RelayoutView(bool repaint) {
  // Cleared before anything changes, so that hit tests and GetLiftRect find nothing while the
  // slots and the grid may disagree.
  m_bReady = false;
  // The root is rebuilt before the slots are collected; in the other order m_blocks could keep
  // pointers into the structure just replaced.
  if (m_host.Mode() == kModeConfig) m_host.RebuildRoot();
  CollectBlocks();
  const auto count = static_cast<std::int32_t>(m_blocks.size());
  const int top = PanelTop();
  m_grid = LayoutBlockGrid(count, top, width(), height() - top);
  m_nCols = m_grid.cols;
  m_nRows = m_grid.rows;
  m_nBlockWidth = m_grid.blockWidth;
  m_nBlockHeight = m_grid.blockHeight;
  m_nCellWidth = m_grid.cellWidth;
  m_nCellHeight = m_grid.cellHeight;
  // An empty grid also reports ready, so the count is tested first and no images are built for
  // zero blocks.
  if (count < 1)
    m_bReady = true;  // only the tab strip
  else if (m_grid.ready)
    BuildImages();
  if (repaint) Invalidate();
}

void CBlkView::OnDraw(QPainter& p) {
  if (!m_bReady) {
    DrawTooSmall(p);
    return;
  }
  CTitleView::DrawTabs(&p);
  if (m_blocks.empty() || m_nCols < 1) return;
  const std::uint32_t fallback = m_actions ? m_actions->DefaultBlockColour() : kDefaultBlockColour;
  for (std::size_t k = 0; k < m_blocks.size(); ++k) {
    const CSlot* slot = m_blocks[k];
    const auto* settings = dynamic_cast<const CMParSlot*>(slot->Param.get());
    // A slot's own colour counts only if its parameters are a CMParSlot with ColorSet; otherwise
    // the default is used.
    const std::uint32_t colour = settings && settings->ColorSet ? settings->Color : fallback;
    const PanelRect b = BlockRect(m_grid, static_cast<std::int32_t>(k));
    // The save and restore pair keeps the block's pen, brush and switched-off antialiasing from
    // reaching DrawLift.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, kBlockPen));
    p.setBrush(FromColorRef(colour));
    p.drawRoundedRect(QRect(b.left, b.top, b.right - b.left, b.bottom - b.top), kBlockCorner, kBlockCorner);
    p.restore();
    for (CDev* dev : slot->Devs.Devs)
      if (auto* lift = dynamic_cast<CLift*>(dev)) DrawLift(lift, &p);
  }
}

// Compares subnet, controller and slot numbers but not the device address, since every device of a
// slot lies in the same block.
std::int32_t CBlkView::BlockOf(const CLift& lift) const {
  const CLift::NetAddress a = lift.GetNetAddress();
  for (std::size_t k = 0; k < m_blocks.size(); ++k) {
    const SlotNumbers n = NumbersOf(*m_blocks[k]);
    if (n.subNet == a.subNet && n.um == a.um && n.slot == a.slot) return static_cast<std::int32_t>(k);
  }
  return -1;
}

PanelRect CBlkView::GetLiftRect(const CLift& lift) const {
  if (!m_bReady || m_nCols == 0) return {};
  const CPunct* point = m_host.CurrentPunct();
  if (!point) return {};
  const CLift::NetAddress a = lift.GetNetAddress();
  // Only a device of this point's description has a cell; an address off the slot has none.
  if (!point->m_struct.FindDev(a.subNet, a.um, a.slot, a.addr)) return {};
  const std::int32_t k = BlockOf(lift);
  if (k < 0) return {};
  return BlockCell(m_grid, k, a.addr);
}

// Works from the geometry inwards: the block under the point, the address of the cell in it, then
// the slot's device with that address. A device for which GetLiftRect gives no cell is passed
// over. The rectangle is written only on a hit and is the cell less its margin.
CLift* CBlkView::HitLift(const QPoint& pos, PanelRect* rect) const {
  if (!m_bReady || m_nCols == 0) return nullptr;
  const std::int32_t k = HitBlock(m_grid, pos.x(), pos.y());
  // The grid's count and m_blocks are separate, so the index is checked against the list before it
  // is used.
  if (k < 0 || static_cast<std::size_t>(k) >= m_blocks.size()) return nullptr;
  PanelRect inner;
  const std::int32_t addr = HitBlockCell(m_grid, k, pos.x(), pos.y(), &inner);
  if (addr == 0) return nullptr;
  for (CDev* dev : m_blocks[static_cast<std::size_t>(k)]->Devs.Devs) {
    auto* lift = dynamic_cast<CLift*>(dev);
    if (!lift || lift->GetNetAddress().addr != addr || IsEmpty(GetLiftRect(*lift))) continue;
    if (rect) *rect = inner;
    return lift;
  }
  return nullptr;
}

bool CBlkView::SpeakerOn(const CLift& lift) {
  const CSlot* slot = lift.CDev::Slot;
  return slot && slot->m_faults.Test(kSpeakerFault);
}

void CBlkView::UpdateTitle() { SetTitleFrom(kStrTitle); }

void CBlkView::OnRightButton(CLift* lift, const QPoint& pos, const QPoint& screen) {
  if (lift && lift->Addr == kLastAddr) {
    // Selected before the menu opens, because GradOffSlot takes its slot from m_pCurLift.
    SelectLift(lift);
    ShowIntercomMenu(screen);
    return;
  }
  LiftViewWidget::OnRightButton(lift, pos, screen);
}

void CBlkView::OnDoubleClick(CLift& lift) {
  if (lift.Addr != kLastAddr) {
    LiftViewWidget::OnDoubleClick(lift);
    return;
  }
  // The controller's channel is not edited; at work its alarm is taken off.
  if (m_host.Mode() != kModeWork || !m_actions) return;
  // The result of DropAlarm is not consulted: a loudspeaker link that is on is switched off
  // whether or not the alarm left the list.
  m_actions->DropAlarm(lift, false);
  if (SpeakerOn(lift)) m_actions->OffGGS(lift);
}

void CBlkView::OnEnter() {
  if (m_host.Mode() != kModeWork || !m_pCurLift) return;
  // Enter opens a lift for the host, but for the device at kLastAddr it only switches off a
  // loudspeaker link that is on; the alarm is left alone, unlike on a double click.
  if (m_pCurLift->Addr != kLastAddr)
    m_host.OpenDrivLift(*m_pCurLift);
  else if (SpeakerOn(*m_pCurLift) && m_actions)
    m_actions->OffGGS(*m_pCurLift);
}

std::wstring CBlkView::ToolTipAt(const QPoint& pos) {
  const CLift* lift = HitLift(pos);
  return SetTip(lift ? LiftTip(m_host.CurrentPunct(), *lift) : std::wstring());
}

bool CBlkView::IsCommandEnabled(int command) const {
  // The shut-down command needs a current device that belongs to a slot, as GradOffSlot acts on
  // the whole slot.
  if (command == kCmdSlotGradOff) return m_actions && m_pCurLift && m_pCurLift->CDev::Slot;
  return LiftViewWidget::IsCommandEnabled(command);
}

void CBlkView::ShowIntercomMenu(const QPoint& screen) {
  const int mode = m_host.Mode();
  if (mode != kModeSettings && mode != kModeWork) return;  // nothing for the configuration console
  std::vector<MenuItem> items{{kCmdLastMessages, kCmdLastMessages}};
  // The shut-down entry appears only at work and while the root's DisGrad is 0; in settings mode
  // the menu has the one entry for the last messages.
  if (mode == kModeWork && m_host.Root().DisGrad == 0) {
    items.push_back({});  // separator
    items.push_back({kCmdSlotGradOff, kCmdSlotGradOff});
  }
  // A result of 0 means that nothing was chosen, so no command runs.
  if (const int command = m_dialogs.TrackMenu(items, screen, this)) OnCommand(command);
}

void CBlkView::GradOffSlot() {
  if (!m_actions || !m_actions->AskYesNo(StrFromRes(kStrAskGradOff), this)) return;
  // Looked up after the question is answered, so the slot is that of the device current at that
  // moment, and none may be left.
  CSlot* slot = m_pCurLift ? m_pCurLift->CDev::Slot : nullptr;
  if (!slot) return;
  const auto* settings = dynamic_cast<const CMParSlot*>(slot->Param.get());
  if (const auto* segment = dynamic_cast<const CStruct*>(slot->Document()); segment && settings)
    segment->GradOffMarkedLifts(*settings);
  const SlotNumbers n = NumbersOf(*slot);
  m_actions->SendOperatorEvent(kEventKindOperator, kEventGradOff,
                               Format(StrFromRes(kStrGradOffEvent), n.subNet, n.um, n.slot));
}

bool CBlkView::OnCommand(int command) {
  if (command == kCmdSlotGradOff) {
    GradOffSlot();
    return true;
  }
  return LiftViewWidget::OnCommand(command);
}

}  // namespace vexo::views
