#include "console/views/StreetView.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Home.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "console/model/Street.h"

namespace vexo::views {

namespace {

constexpr int kModeSettings = 1;
constexpr int kModeWork = 2;
constexpr int kModeConfig = 3;
constexpr std::uint32_t kStrTitle = 33194;
constexpr std::uint32_t kStrBlackRefused = 34226;
constexpr std::size_t kTipChars = 1023;

// Structure colours keep red in the lowest byte.
QColor FromColorRef(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
std::uint32_t ToColorRef(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// A font of that cell height in pixels; Liberation Sans stands in for Arial.
QFont ViewFont(int cellHeight, int weight) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(std::max(1, cellHeight * 1000 / 1150));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setStyleStrategy(QFont::PreferOutline);
  return font;
}

struct StreetFonts final : TextMeasure {
  explicit StreetFonts(int cellHeight) : heights(StreetFontHeights(cellHeight)) {
    fonts = {ViewFont(heights[0], 800), ViewFont(heights[1], 700), ViewFont(heights[2], 700),
             ViewFont(heights[3], 700)};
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

bool HasLifts(const CHome& home) { return !home.m_children.empty(); }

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

}  // namespace

std::optional<std::uint32_t> QtViewDialogs::ChooseColour(std::uint32_t initial, QWidget* parent) {
  const QColor c = QColorDialog::getColor(FromColorRef(initial), parent);
  if (!c.isValid()) return std::nullopt;
  return ToColorRef(c);
}

void QtViewDialogs::Stop(const std::wstring& text, QWidget* parent) {
  QMessageBox::critical(parent, QString(), Q(text));
}

int QtViewDialogs::TrackMenu(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* parent) {
  return TrackMenuAt(items, screen, parent);
}

CStreetView::CStreetView(const Parts& parts, QWidget* parent)
    : QWidget(parent),
      LiftPainter(*parts.host),
      CTitleView(*parts.host),
      m_parts(parts),
      m_commands(*parts.host, parts.opener) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  if (m_parts.registry) m_parts.registry->street = this;
}

CStreetView::~CStreetView() {
  if (m_parts.registry && m_parts.registry->street == this) m_parts.registry->street = nullptr;
}

void CStreetView::OnInitialUpdate() {
  RelayoutView(false);
  setMouseTracking(true);  // tooltips
  if (CPunct* point = m_host.CurrentPunct(); point && !point->Lifts.empty())
    m_pCurLift = dynamic_cast<CLift*>(point->Lifts.front());
}

int CStreetView::PanelTop() const {
  return m_host.Root().m_children.size() > 1 ? CTitleView::StripHeight() + 2 : 0;
}

void CStreetView::RelayoutView(bool repaint) {
  const int top = PanelTop();
  CPunct* point = m_host.CurrentPunct();
  if (point) {
    point->LayoutStreets(top, width(), height() - top);
    m_nCellWidth = point->m_streetGrid.cellWidth;
    m_nCellHeight = point->m_streetGrid.cellHeight;
    m_bReady = point->m_streetPanelLaidOut != 0;
    m_labelsStale = true;
    BuildImages();
  } else {
    m_bReady = false;
  }
  if (m_host.Mode() == kModeConfig) m_host.RebuildRoot();
  if (repaint) Invalidate();
}

void CStreetView::Invalidate() {
  m_dirty = true;
  update();
}

void CStreetView::Render() {
  if (m_image.size() != size()) m_image = QImage(size(), QImage::Format_RGB32);
  if (m_image.isNull()) return;
  m_image.fill(palette().color(QPalette::Window));
  QPainter p(&m_image);
  OnDraw(p);
  m_dirty = false;
}

const QImage& CStreetView::Image() {
  if (m_dirty || m_image.size() != size()) Render();
  return m_image;
}

void CStreetView::OnDraw(QPainter& p) {
  CTitleView::DrawTabs(&p);
  CPunct* point = m_host.CurrentPunct();
  if (!m_bReady || !point) return;
  const StreetFonts fonts(point->m_streetGrid.cellHeight);
  const int top = PanelTop();
  p.save();
  p.fillRect(QRect(0, top, width(), height() - top), FromColorRef(point->FonGrp));
  p.setBackgroundMode(Qt::OpaqueMode);
  for (CNodeB* s : point->m_children) {
    auto* street = dynamic_cast<CStreet*>(s);
    if (!street || street->GetColumns(nullptr) <= 0) continue;
    const QColor fon = FromColorRef(street->Fon);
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
      if (m_labelsStale) {
        const HouseLabel label = FitHouseLabel(home->Name, area.width(), fonts, fonts.heights[2]);
        for (std::size_t i = 0; i < 3; ++i) {
          home->m_labels[i] = label.lines[i];
          home->m_labelFlags[i] = label.flags[i] ? 1 : 0;
        }
      }
      HouseLabel label;
      for (std::size_t i = 0; i < 3; ++i) {
        label.lines[i] = home->m_labels[i];
        label.flags[i] = home->m_labelFlags[i] != 0;
      }
      const auto placed = PlaceHouseLabel(label);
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
      p.setFont(fonts.fonts[1]);
      for (CNodeB* l : home->m_children) LiftPainter::DrawLift(dynamic_cast<CLift*>(l), &p);
    }
  }
  p.restore();
  m_labelsStale = false;
}

PanelRect CStreetView::GetLiftRect(const CLift& lift) const {
  const CPunct* point = m_host.CurrentPunct();
  if (!point || !point->FindLiftByAddr(lift.SubNet, lift.UM, lift.Slot, lift.Addr)) return {};
  return lift.m_cellRect;
}

void CStreetView::UpdateTitle() { setWindowTitle(Q(m_host.Caption(StrFromRes(kStrTitle)))); }

QImage* CStreetView::Surface() { return m_image.isNull() ? nullptr : &m_image; }

void CStreetView::Flush(const QRect& rect) { update(rect); }

void CStreetView::Relayout() { RelayoutView(true); }

QRect CStreetView::GetClientRect() const { return rect(); }

void CStreetView::DrawLift(CLift* lift) { LiftPainter::DrawLift(lift, nullptr); }

void CStreetView::DrawTabs() { CTitleView::DrawTabs(nullptr); }

void CStreetView::RelayoutPainter() { RelayoutView(true); }

void CStreetView::InvertBlinking() { LiftPainter::InvertBlinking(); }

void CStreetView::SelectLift(CLift* lift) { LiftPainter::SelectLift(lift); }

void CStreetView::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (message == kMsgViewRightClick) QCoreApplication::postEvent(this, new ViewMenuEvent(wParam, lParam));
}

void CStreetView::customEvent(QEvent* event) {
  if (event->type() == ViewMenuEvent::Kind()) {
    const auto* e = static_cast<ViewMenuEvent*>(event);
    OnViewMenu(e->wParam, e->lParam);
  }
}

void CStreetView::OnViewMenu(std::uintptr_t wParam, std::intptr_t lParam) {
  if (wParam == 0 || m_host.Mode() != kModeWork) return;
  const auto x = static_cast<std::int16_t>(lParam & 0xFFFF);
  const auto y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
  if (const int command = ShowViewMenu(x, y, this)) OnCommand(command);
}

void CStreetView::paintEvent(QPaintEvent* event) {
  if (m_dirty || m_image.size() != size()) Render();
  QPainter p(this);
  p.drawImage(event->rect(), m_image, event->rect());
}

void CStreetView::resizeEvent(QResizeEvent*) {
  m_image = QImage(size(), QImage::Format_RGB32);
  m_dirty = true;
  RelayoutView(false);
}

CNodeB* CStreetView::HitNode(const QPoint& pos) const {
  const CPunct* point = m_host.CurrentPunct();
  return point ? point->HitTest(pos.x(), pos.y(), nullptr) : nullptr;
}

void CStreetView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  CNodeB* node = HitNode(pos);
  if (event->button() == Qt::LeftButton) {
    if (auto* lift = dynamic_cast<CLift*>(node)) {
      SelectLift(lift);
    } else {
      bool changed = false;
      HitTab(changed, pos.x(), pos.y());
    }
    return;
  }
  if (event->button() != Qt::RightButton) return;
  const QPoint screen = event->globalPosition().toPoint();
  if (auto* lift = dynamic_cast<CLift*>(node)) {
    SelectLift(lift);
    const int mode = m_host.Mode();
    if (m_parts.liftMenu && (mode == kModeSettings || mode == kModeWork || mode == kModeConfig))
      m_parts.liftMenu->ShowLiftMenu(mode, *lift, screen, this);
    return;
  }
  if (auto* home = dynamic_cast<CHome*>(node)) {
    m_pMenuHome = home;
    std::vector<MenuItem> items;
    if (home->HasCoords()) items.push_back({kCmdHouseMap, kCmdHouseMap});
    items.push_back({kCmdHouseDynamics, kCmdHouseDynamics});
    if (const int command = m_parts.dialogs->TrackMenu(items, screen, this)) OnCommand(command);
    return;
  }
  bool changed = false;
  HitTab(changed, pos.x(), pos.y());
  m_host.PostViewRightClick(changed, screen.x(), screen.y());
  if (changed || m_host.Mode() == kModeWork) return;
  CPunct* point = m_host.CurrentPunct();
  m_pMenuStreet = point ? point->HitStreet(pos.x(), pos.y()) : nullptr;
  const std::vector<MenuItem> items =
      m_pMenuStreet ? std::vector<MenuItem>{{kCmdStreetColour, kCmdStreetColour}}
                    : std::vector<MenuItem>{{kCmdPanelColour, kCmdPanelColour},
                                            {kCmdAllStreetsColour, kCmdAllStreetsColour}};
  if (const int command = m_parts.dialogs->TrackMenu(items, screen, this)) OnCommand(command);
}

void CStreetView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  auto* lift = dynamic_cast<CLift*>(HitNode(event->position().toPoint()));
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

void CStreetView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    m_commands.OnEnter(m_pCurLift);
    return;
  }
  QWidget::keyPressEvent(event);
}

bool CStreetView::event(QEvent* event) {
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
  m_szTip = text.substr(0, kTipChars);
  return m_szTip;
}

bool CStreetView::IsCommandEnabled(int command) const {
  switch (command) {
    case kCmdPanelColour:
    case kCmdAllStreetsColour:
      return m_host.CurrentPunct() != nullptr;
    case kCmdStreetColour:
      return m_pMenuStreet != nullptr;
    case kCmdHouseMap:
      return m_pMenuHome != nullptr || m_pCurLift != nullptr;
    case kCmdHouseDynamics:
      return m_pMenuHome != nullptr;
    default:
      return m_commands.IsEnabled(command, m_pCurLift);
  }
}

bool CStreetView::OnCommand(int command) {
  switch (command) {
    case kCmdPanelColour:
    case kCmdStreetColour:
    case kCmdAllStreetsColour:
      ChooseBackground(command);
      return true;
    case kCmdHouseMap:
      ShowHouseMap();
      return true;
    case kCmdHouseDynamics:
      if (m_pMenuHome)
        for (CNodeB* l : m_pMenuHome->m_children)
          if (auto* lift = dynamic_cast<CLift*>(l); lift && lift->InsContr != 0) m_host.ShowDynamics(*lift);
      return true;
    default: {
      const CommandResult r = m_commands.Execute(command, m_pCurLift);
      if (r.redrawTabs) DrawTabs();
      return r.handled;
    }
  }
}

void CStreetView::ChooseBackground(int command) {
  CPunct* point = m_host.CurrentPunct();
  if (!point) return;
  if (command == kCmdStreetColour && !m_pMenuStreet) return;
  const std::uint32_t initial = command == kCmdStreetColour ? m_pMenuStreet->Fon : point->FonGrp;
  const auto chosen = m_parts.dialogs->ChooseColour(initial, this);
  if (!chosen) return;
  if (*chosen == 0) {
    // Black text and frames would vanish on it.
    m_parts.dialogs->Stop(StrFromRes(kStrBlackRefused), this);
    return;
  }
  const auto apply = [&](CNodeB& node, std::uint32_t& colour) {
    colour = *chosen;
    node.m_modified = true;
    node.XMLSave();
  };
  if (command == kCmdPanelColour) {
    apply(*point, point->FonGrp);
  } else if (command == kCmdStreetColour) {
    apply(*m_pMenuStreet, m_pMenuStreet->Fon);
  } else {
    for (CNodeB* s : point->m_children)
      if (auto* street = dynamic_cast<CStreet*>(s)) apply(*street, street->Fon);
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
  const double lat = m_pCurLift->Lat > 0 ? m_pCurLift->Lat : home ? home->GetLat() : 0.0;
  const double lon = m_pCurLift->Long > 0 ? m_pCurLift->Long : home ? home->GetLong() : 0.0;
  m_host.OpenMap(lat, lon);
}

}  // namespace vexo::views
