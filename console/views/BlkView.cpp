#include "console/views/BlkView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "console/model/Struct.h"
#include "platform/geometry/MulDiv.h"
#include "platform/text/Format.h"

namespace vexo::views {

namespace {

constexpr int kModeWork = 2;
constexpr int kModeConfig = 3;
constexpr std::uint32_t kStrTitle = 33193;
constexpr std::uint32_t kStrTooSmall = 33192;
constexpr std::size_t kTipChars = 1023;
constexpr int kBlockPen = 3;
constexpr int kBlockCorner = 5;   // the radius of a 10 x 10 corner ellipse
constexpr int kSpeakerFault = 4;  // bit 4 of fault byte 0
constexpr int kModeSettings = 1;
constexpr int kCmdLastMessages = 34031;
constexpr std::uint32_t kStrAskGradOff = 33191;
constexpr std::uint32_t kStrGradOffEvent = 42058;
constexpr std::uint32_t kEventKindOperator = 3;
constexpr std::uint32_t kEventGradOff = 36;

// The slot faults that the intercom-only device reports, with their texts.
struct SlotFault {
  int fault;  // byte * 6 + bit
  std::uint32_t text;
};
constexpr SlotFault kSlotFaults[] = {{3, 33106}, {14, 33108}, {15, 33110}, {16, 33116}, {24, 34347}};

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

bool IsEmpty(const PanelRect& r) { return r.right <= r.left || r.bottom <= r.top; }

QColor FromColorRef(std::uint32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

struct SlotNumbers {
  std::int32_t subNet = 0, um = 0, slot = 0;
};
SlotNumbers NumbersOf(const CSlot& slot) {
  SlotNumbers n;
  n.slot = slot.Number;
  if (slot.UM) {
    n.um = slot.UM->Number;
    if (slot.UM->Pult) n.subNet = slot.UM->Pult->Number;
  }
  return n;
}

class ViewMenuEvent : public QEvent {
 public:
  static QEvent::Type Kind() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  ViewMenuEvent(std::uintptr_t w, std::intptr_t l) : QEvent(Kind()), wParam(w), lParam(l) {}
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

std::optional<ArrowKey> ArrowOf(int key) {
  switch (key) {
    case Qt::Key_Left:
      return ArrowKey::Left;
    case Qt::Key_Up:
      return ArrowKey::Up;
    case Qt::Key_Right:
      return ArrowKey::Right;
    case Qt::Key_Down:
      return ArrowKey::Down;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::wstring SlotFaultText(const CSlot& slot) {
  const SlotNumbers n = NumbersOf(slot);
  std::wstring text;
  for (const SlotFault& f : kSlotFaults) {
    if (!slot.m_faults.Test(f.fault)) continue;
    if (!text.empty()) text += L"\r\n";
    text += Format(StrFromRes(f.text), n.subNet, n.um, n.slot);
  }
  return text;
}

CBlkView::CBlkView(const Parts& parts, QWidget* parent)
    : QWidget(parent),
      LiftPainter(*parts.host),
      CTitleView(*parts.host),
      m_parts(parts),
      m_commands(*parts.host, parts.opener) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  if (m_parts.registry) m_parts.registry->block = this;
}

CBlkView::~CBlkView() {
  if (m_parts.registry && m_parts.registry->block == this) m_parts.registry->block = nullptr;
}

void CBlkView::OnInitialUpdate() {
  RelayoutView(false);
  setMouseTracking(true);  // tooltips
  if (CPunct* point = m_host.CurrentPunct(); point && !point->Lifts.empty())
    m_pCurLift = dynamic_cast<CLift*>(point->Lifts.front());
}

int CBlkView::GridTop() const {
  return m_host.Root().m_children.size() > 1 ? CTitleView::StripHeight() + 2 : 0;
}

void CBlkView::CollectBlocks() {
  m_blocks.clear();
  const CPunct* point = m_host.CurrentPunct();
  if (!point) return;
  for (const auto& pult : point->m_struct.Pults)
    for (const auto& um : pult->UMs)
      for (const auto& slot : um->Slots) m_blocks.push_back(slot.get());
}

void CBlkView::RelayoutView(bool repaint) {
  m_bReady = false;
  if (m_host.Mode() == kModeConfig) m_host.RebuildRoot();
  CollectBlocks();
  const auto count = static_cast<std::int32_t>(m_blocks.size());
  const int top = GridTop();
  m_grid = LayoutBlockGrid(count, top, width(), height() - top);
  m_nCols = m_grid.cols;
  m_nRows = m_grid.rows;
  m_nBlockWidth = m_grid.blockWidth;
  m_nBlockHeight = m_grid.blockHeight;
  m_nCellWidth = m_grid.cellWidth;
  m_nCellHeight = m_grid.cellHeight;
  if (count < 1)
    m_bReady = true;  // only the tab strip
  else if (m_grid.ready)
    BuildImages();
  if (repaint) Invalidate();
}

void CBlkView::Invalidate() {
  m_dirty = true;
  update();
}

void CBlkView::Render() {
  if (m_image.size() != size()) m_image = QImage(size(), QImage::Format_RGB32);
  if (m_image.isNull()) return;
  m_image.fill(palette().color(QPalette::Window));
  QPainter p(&m_image);
  OnDraw(p);
  m_dirty = false;
}

const QImage& CBlkView::Image() {
  if (m_dirty || m_image.size() != size()) Render();
  return m_image;
}

void CBlkView::OnDraw(QPainter& p) {
  if (!m_bReady) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::max(1, MulDiv(400, 96, 2540)));
    font.setWeight(static_cast<QFont::Weight>(800));
    p.save();
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, std::max(1, width()), std::max(1, height())), Qt::AlignLeft | Qt::AlignTop,
               Q(StrFromRes(kStrTooSmall)));
    p.restore();
    return;
  }
  CTitleView::DrawTabs(&p);
  if (m_blocks.empty() || m_nCols < 1) return;
  const std::uint32_t fallback =
      m_parts.actions ? m_parts.actions->DefaultBlockColour() : kDefaultBlockColour;
  for (std::size_t k = 0; k < m_blocks.size(); ++k) {
    const CSlot* slot = m_blocks[k];
    const auto* settings = dynamic_cast<const CMParSlot*>(slot->Param.get());
    const std::uint32_t colour = settings && settings->ColorSet ? settings->Color : fallback;
    const PanelRect b = BlockRect(m_grid, static_cast<std::int32_t>(k));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, kBlockPen));
    p.setBrush(FromColorRef(colour));
    p.drawRoundedRect(QRect(b.left, b.top, b.right - b.left, b.bottom - b.top), kBlockCorner, kBlockCorner);
    p.restore();
    for (CDev* dev : slot->Devs.Devs)
      if (auto* lift = dynamic_cast<CLift*>(dev)) LiftPainter::DrawLift(lift, &p);
  }
}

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

CLift* CBlkView::HitLift(const QPoint& pos, PanelRect* rect) const {
  if (!m_bReady || m_nCols == 0) return nullptr;
  const std::int32_t k = HitBlock(m_grid, pos.x(), pos.y());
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

void CBlkView::UpdateTitle() { setWindowTitle(Q(m_host.Caption(StrFromRes(kStrTitle)))); }

QImage* CBlkView::Surface() { return m_image.isNull() ? nullptr : &m_image; }

void CBlkView::Flush(const QRect& rect) { update(rect); }

void CBlkView::Relayout() { RelayoutView(true); }

QRect CBlkView::GetClientRect() const { return rect(); }

void CBlkView::DrawLift(CLift* lift) { LiftPainter::DrawLift(lift, nullptr); }

void CBlkView::DrawTabs() { CTitleView::DrawTabs(nullptr); }

void CBlkView::RelayoutPainter() { RelayoutView(true); }

void CBlkView::InvertBlinking() { LiftPainter::InvertBlinking(); }

void CBlkView::SelectLift(CLift* lift) { LiftPainter::SelectLift(lift); }

void CBlkView::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (message == kMsgViewRightClick) QCoreApplication::postEvent(this, new ViewMenuEvent(wParam, lParam));
}

void CBlkView::customEvent(QEvent* event) {
  if (event->type() != ViewMenuEvent::Kind()) return;
  const auto* e = static_cast<ViewMenuEvent*>(event);
  if (e->wParam == 0) return;
  const auto x = static_cast<std::int16_t>(e->lParam & 0xFFFF);
  const auto y = static_cast<std::int16_t>((e->lParam >> 16) & 0xFFFF);
  if (const int command = ShowViewMenu(x, y, this)) OnCommand(command);
}

void CBlkView::paintEvent(QPaintEvent* event) {
  if (m_dirty || m_image.size() != size()) Render();
  QPainter p(this);
  p.drawImage(event->rect(), m_image, event->rect());
}

void CBlkView::resizeEvent(QResizeEvent*) {
  m_image = QImage(size(), QImage::Format_RGB32);
  m_dirty = true;
  RelayoutView(false);
}

void CBlkView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  CLift* lift = HitLift(pos);
  if (event->button() == Qt::LeftButton) {
    if (lift) {
      SelectLift(lift);
    } else {
      bool changed = false;
      HitTab(changed, pos.x(), pos.y());
    }
    return;
  }
  if (event->button() != Qt::RightButton) return;
  const QPoint screen = event->globalPosition().toPoint();
  if (lift) {
    SelectLift(lift);
    if (lift->Addr == kLastAddr) {
      ShowIntercomMenu(screen);
      return;
    }
    const int mode = m_host.Mode();
    if (m_parts.liftMenu && mode >= kModeSettings && mode <= kModeConfig)
      m_parts.liftMenu->ShowLiftMenu(mode, *lift, screen, this);
    return;
  }
  bool changed = false;
  HitTab(changed, pos.x(), pos.y());
  m_host.PostViewRightClick(changed, screen.x(), screen.y());
}

void CBlkView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  CLift* lift = HitLift(event->position().toPoint());
  if (!lift) return;
  const int mode = m_host.Mode();
  const bool intercom = lift->Addr == kLastAddr;
  if (mode == kModeConfig) {
    if (intercom || !m_host.EditLift(*lift)) return;  // the controller's channel is not edited
    SelectLift(lift);
    Invalidate();
    repaint();
    m_host.RefreshTreeItem(*lift);
  } else if (mode == kModeWork) {
    if (intercom) {
      if (m_parts.actions) {
        m_parts.actions->DropAlarm(*lift, false);
        if (SpeakerOn(*lift)) m_parts.actions->OffGGS(*lift);
      }
    } else if (lift->InsContr != 0) {
      m_host.OpenDrivLift(*lift);
    }
  }
}

void CBlkView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (m_host.Mode() != kModeWork || !m_pCurLift) return;
    if (m_pCurLift->Addr != kLastAddr)
      m_host.OpenDrivLift(*m_pCurLift);
    else if (SpeakerOn(*m_pCurLift) && m_parts.actions)
      m_parts.actions->OffGGS(*m_pCurLift);
    return;
  }
  if (ArrowOf(event->key())) return;  // the move follows the release
  QWidget::keyPressEvent(event);
}

void CBlkView::keyReleaseEvent(QKeyEvent* event) {
  const auto key = ArrowOf(event->key());
  if (!key || !m_pCurLift) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  const PanelRect current = GetLiftRect(*m_pCurLift);
  if (IsEmpty(current)) return;
  CLift* found = nullptr;
  WalkCells(*key, current, m_nCellWidth, m_nCellHeight, width(), height(),
            [&](std::int32_t x, std::int32_t y) {
              found = HitLift(QPoint(x, y));
              return found ? 0 : -1;
            });
  if (found) SelectLift(found);
}

bool CBlkView::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const std::wstring text = ToolTipAt(help->pos());
  if (text.empty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    // 400 px at most: the fault lines wrap rather than run across the screen.
    QToolTip::showText(
        help->globalPos(),
        QStringLiteral("<p style='max-width:400px'>%1</p>")
            .arg(Q(text).toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("<br>"))),
        this);
  }
  return true;
}

std::wstring CBlkView::ToolTipAt(const QPoint& pos) {
  m_szTip.clear();
  CLift* lift = HitLift(pos);
  if (!lift) return m_szTip;
  if (lift->IsLineController() && lift->CDev::Slot) {
    std::wstring tip;
    if (const CPunct* point = m_host.CurrentPunct()) tip = point->Name + L"\r\n";
    tip += lift->GetDisplayName();
    const std::wstring faults = SlotFaultText(*lift->CDev::Slot);
    if (!faults.empty()) tip += L"\r\n" + faults;
    m_szTip = tip.substr(0, kTipChars);
  } else {
    m_szTip = lift->GetPathName().substr(0, kTipChars);
  }
  return m_szTip;
}

bool CBlkView::IsCommandEnabled(int command) const {
  if (command == kCmdSlotGradOff) return m_parts.actions && m_pCurLift && m_pCurLift->CDev::Slot;
  return m_commands.IsEnabled(command, m_pCurLift);
}

void CBlkView::ShowIntercomMenu(const QPoint& screen) {
  const int mode = m_host.Mode();
  if (mode != kModeSettings && mode != kModeWork) return;  // nothing for the configuration console
  std::vector<MenuItem> items{{kCmdLastMessages, kCmdLastMessages}};
  if (mode == kModeWork && m_host.Root().DisGrad == 0) {
    items.push_back({});  // separator
    items.push_back({kCmdSlotGradOff, kCmdSlotGradOff});
  }
  if (const int command = m_parts.dialogs->TrackMenu(items, screen, this)) OnCommand(command);
}

void CBlkView::GradOffSlot() {
  if (!m_parts.actions || !m_parts.actions->AskYesNo(StrFromRes(kStrAskGradOff), this)) return;
  CSlot* slot = m_pCurLift ? m_pCurLift->CDev::Slot : nullptr;
  if (!slot) return;
  const auto* settings = dynamic_cast<const CMParSlot*>(slot->Param.get());
  if (const auto* segment = dynamic_cast<const CStruct*>(slot->Document()); segment && settings)
    segment->GradOffMarkedLifts(*settings);
  const SlotNumbers n = NumbersOf(*slot);
  m_parts.actions->SendOperatorEvent(kEventKindOperator, kEventGradOff,
                                     Format(StrFromRes(kStrGradOffEvent), n.subNet, n.um, n.slot));
}

bool CBlkView::OnCommand(int command) {
  if (command == kCmdSlotGradOff) {
    GradOffSlot();
    return true;
  }
  const CommandResult r = m_commands.Execute(command, m_pCurLift);
  if (r.redrawTabs) DrawTabs();
  return r.handled;
}

}  // namespace vexo::views
