#include "console/views/MTabView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "platform/geometry/MulDiv.h"

namespace vexo::views {

namespace {

constexpr int kModeSettings = 1;
constexpr int kModeWork = 2;
constexpr int kModeConfig = 3;
constexpr std::uint32_t kStrTitle = 33194;
constexpr std::uint32_t kStrTooSmall = 33192;
constexpr std::size_t kTipChars = 1023;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

bool IsEmpty(const PanelRect& r) { return r.right <= r.left || r.bottom <= r.top; }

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

CMTabView::CMTabView(const Parts& parts, QWidget* parent)
    : QWidget(parent),
      LiftPainter(*parts.host),
      CTitleView(*parts.host),
      m_parts(parts),
      m_commands(*parts.host, parts.opener) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  if (m_parts.registry) m_parts.registry->state = this;
}

CMTabView::~CMTabView() {
  if (m_parts.registry && m_parts.registry->state == this) m_parts.registry->state = nullptr;
}

void CMTabView::OnInitialUpdate() {
  RelayoutView(false);
  setMouseTracking(true);  // tooltips
  if (CPunct* point = m_host.CurrentPunct(); point && !point->Lifts.empty())
    m_pCurLift = dynamic_cast<CLift*>(point->Lifts.front());
}

int CMTabView::GridTop() const {
  return m_host.Root().m_children.size() > 1 ? CTitleView::StripHeight() + 2 : 0;
}

void CMTabView::RelayoutView(bool repaint) {
  m_bReady = false;
  if (m_host.Mode() == kModeConfig) m_host.RebuildRoot();
  const CPunct* point = m_host.CurrentPunct();
  const auto count = point ? static_cast<std::int32_t>(point->Lifts.size()) : 0;
  const int top = GridTop();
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

void CMTabView::Invalidate() {
  m_dirty = true;
  update();
}

void CMTabView::Render() {
  if (m_image.size() != size()) m_image = QImage(size(), QImage::Format_RGB32);
  if (m_image.isNull()) return;
  m_image.fill(palette().color(QPalette::Window));
  QPainter p(&m_image);
  OnDraw(p);
  m_dirty = false;
}

const QImage& CMTabView::Image() {
  if (m_dirty || m_image.size() != size()) Render();
  return m_image;
}

void CMTabView::OnDraw(QPainter& p) {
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
  const CPunct* point = m_host.CurrentPunct();
  if (!point) return;
  for (CNodeB* l : point->Lifts) LiftPainter::DrawLift(dynamic_cast<CLift*>(l), &p);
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
  if (!point->m_struct.FindDev(a.subNet, a.um, a.slot, a.addr)) return {};
  return TabCell(m_grid, IndexOf(lift));
}

CLift* CMTabView::HitLift(const QPoint& pos, PanelRect* rect) const {
  if (!m_bReady) return nullptr;
  const CPunct* point = m_host.CurrentPunct();
  PanelRect inner;
  const std::int32_t index = HitTabCell(m_grid, pos.x(), pos.y(), &inner);
  if (!point || index < 0 || static_cast<std::size_t>(index) >= point->Lifts.size()) return nullptr;
  auto* lift = dynamic_cast<CLift*>(point->Lifts[static_cast<std::size_t>(index)]);
  // A lift outside the point's network description has no cell here.
  if (!lift || IsEmpty(GetLiftRect(*lift))) return nullptr;
  if (rect) *rect = inner;
  return lift;
}

void CMTabView::UpdateTitle() { setWindowTitle(Q(m_host.Caption(StrFromRes(kStrTitle)))); }

QImage* CMTabView::Surface() { return m_image.isNull() ? nullptr : &m_image; }

void CMTabView::Flush(const QRect& rect) { update(rect); }

void CMTabView::Relayout() { RelayoutView(true); }

QRect CMTabView::GetClientRect() const { return rect(); }

void CMTabView::DrawLift(CLift* lift) { LiftPainter::DrawLift(lift, nullptr); }

void CMTabView::DrawTabs() { CTitleView::DrawTabs(nullptr); }

void CMTabView::RelayoutPainter() { RelayoutView(true); }

void CMTabView::InvertBlinking() { LiftPainter::InvertBlinking(); }

void CMTabView::SelectLift(CLift* lift) { LiftPainter::SelectLift(lift); }

void CMTabView::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (message == kMsgViewRightClick) QCoreApplication::postEvent(this, new ViewMenuEvent(wParam, lParam));
}

void CMTabView::customEvent(QEvent* event) {
  if (event->type() != ViewMenuEvent::Kind()) return;
  const auto* e = static_cast<ViewMenuEvent*>(event);
  if (e->wParam == 0) return;
  const auto x = static_cast<std::int16_t>(e->lParam & 0xFFFF);
  const auto y = static_cast<std::int16_t>((e->lParam >> 16) & 0xFFFF);
  if (const int command = ShowViewMenu(x, y, this)) OnCommand(command);
}

void CMTabView::paintEvent(QPaintEvent* event) {
  if (m_dirty || m_image.size() != size()) Render();
  QPainter p(this);
  p.drawImage(event->rect(), m_image, event->rect());
}

void CMTabView::resizeEvent(QResizeEvent*) {
  m_image = QImage(size(), QImage::Format_RGB32);
  m_dirty = true;
  RelayoutView(false);
}

void CMTabView::mousePressEvent(QMouseEvent* event) {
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
    const int mode = m_host.Mode();
    if (m_parts.liftMenu && (mode == kModeSettings || mode == kModeWork || mode == kModeConfig))
      m_parts.liftMenu->ShowLiftMenu(mode, *lift, screen, this);
    return;
  }
  bool changed = false;
  HitTab(changed, pos.x(), pos.y());
  m_host.PostViewRightClick(changed, screen.x(), screen.y());
}

void CMTabView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  CLift* lift = HitLift(event->position().toPoint());
  if (!lift) return;
  const int mode = m_host.Mode();
  if (mode == kModeConfig) {
    if (!m_host.EditLift(*lift)) return;
    SelectLift(lift);
    Invalidate();
    repaint();
    m_host.RefreshTreeItem(*lift);
  } else if (mode == kModeWork && lift->InsContr != 0) {
    m_host.OpenDrivLift(*lift);
  }
}

void CMTabView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    m_commands.OnEnter(m_pCurLift);
    return;
  }
  if (ArrowOf(event->key())) return;  // the move follows the release
  QWidget::keyPressEvent(event);
}

void CMTabView::keyReleaseEvent(QKeyEvent* event) {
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

bool CMTabView::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const std::wstring text = ToolTipAt(help->pos());
  if (text.empty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), Q(text), this);
  }
  return true;
}

std::wstring CMTabView::ToolTipAt(const QPoint& pos) {
  const CLift* lift = HitLift(pos);
  m_szTip = lift ? lift->GetPathName().substr(0, kTipChars) : std::wstring();
  return m_szTip;
}

bool CMTabView::IsCommandEnabled(int command) const { return m_commands.IsEnabled(command, m_pCurLift); }

bool CMTabView::OnCommand(int command) {
  const CommandResult r = m_commands.Execute(command, m_pCurLift);
  if (r.redrawTabs) DrawTabs();
  return r.handled;
}

}  // namespace vexo::views
