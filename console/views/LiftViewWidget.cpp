/*
 * Joins the lift painter, the tab strip and the shared commands into one Qt widget. Drawing goes
 * into m_image, and paintEvent copies the exposed part to the window after bringing the image up
 * to date: a full Render when it is dirty or has the wrong size, else just the tabs if they are
 * pending. Mouse and keys choose the current lift in m_pCurLift, on which the commands, the Enter
 * key and the arrow walk then act. Printing runs the same OnDraw on a scaled printer painter. The
 * free functions at the top help with colours, fonts, tips and cell lookup.
 */
#include "console/views/LiftViewWidget.h"

#include <algorithm>

#include <QColorDialog>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolTip>

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "console/views/TabGrid.h"
#include "platform/geometry/MulDiv.h"
#include "platform/text/Format.h"

namespace vexo::views {

namespace {

constexpr int kModeSettings = 1;
constexpr int kModeWork = 2;
constexpr int kModeConfig = 3;
constexpr std::uint32_t kStrTooSmall = 33192;
constexpr std::uint32_t kStrBlackRefused = 34226;
constexpr std::size_t kTipChars = 1023;

// Carries the two numbers of a posted message through Qt's event queue, from Post to customEvent.
class ViewMenuEvent : public QEvent {
 public:
  static QEvent::Type Kind() {
    // Registered once, so that the type given to new events equals the one customEvent compares
    // with.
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
    // No value tells the key handlers to pass the key on to QWidget.
    default:
      return std::nullopt;
  }
}

}  // namespace

// Red is in the low byte: 0x0000FF is pure red.
QColor FromColorRef(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

std::uint32_t ToColorRef(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

bool IsEmpty(const PanelRect& r) { return r.right <= r.left || r.bottom <= r.top; }

QFont CellFont(int cellHeight, int weight) {
  QFont font(QStringLiteral("Arial"));
  // Qt wants the em height, so the cell height is divided by 1.15: 23 gives 20. A negative height
  // counts by its size, and the minimum of 1 is there because Qt rejects a pixel size of 0.
  font.setPixelSize(std::max(1, std::abs(cellHeight) * 1000 / 1150));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setStyleStrategy(QFont::PreferOutline);
  return font;
}

std::optional<std::uint32_t> ChooseBackground(ViewDialogs& dialogs, std::uint32_t initial, QWidget* parent) {
  const auto chosen = dialogs.ChooseColour(initial, parent);
  if (!chosen) return std::nullopt;
  // Black is refused with a message and then treated like a cancelled choice, so a caller that
  // gets a value can rely on it not being 0.
  if (*chosen == 0) {
    dialogs.Stop(StrFromRes(kStrBlackRefused), parent);
    return std::nullopt;
  }
  return chosen;
}

void SetNodeColour(CNodeB& node, std::uint32_t& field, std::uint32_t colour) {
  // The new colour and the modified mark are in place before XMLSave runs, so the save can take
  // both in.
  field = colour;
  node.m_modified = true;
  node.XMLSave();
}

std::wstring LiftTip(const CPunct* point, const CLift& lift) {
  // An ordinary lift, or a line controller without a slot, shows its path name. Otherwise the tip
  // has the point's name, the lift's name and the slot's faults on separate lines, and a part that
  // is missing adds no blank line.
  if (!lift.IsLineController() || !lift.CDev::Slot) return lift.GetPathName().substr(0, kTipChars);
  std::wstring tip;
  if (point) tip = point->Name + L"\r\n";
  tip += lift.GetDisplayName();
  const std::wstring faults = SlotFaultText(*lift.CDev::Slot, L"\r\n");
  if (!faults.empty()) tip += L"\r\n" + faults;
  return tip.substr(0, kTipChars);
}

PanelRect KeptCell(const CPunct* point, const CLift& lift,
                   const std::vector<std::array<std::int32_t, 4>>* addresses) {
  if (!point) return {};
  // A lift under the point finds at least itself; only a lift of another point needs the
  // search, as it shows here when one of the point's lifts has its address.
  const CNodeB* home = lift.m_parent;
  // Climbs from home to street to point, checking for null on the way; a match here saves the
  // address search.
  if (home && home->m_parent && home->m_parent->m_parent == point) return lift.m_cellRect;
  const std::array<std::int32_t, 4> address{lift.SubNet, lift.UM, lift.Slot, lift.Addr};
  // The list must be sorted by SubNet, UM, Slot, Addr. A caller can hand on the result of
  // PassAddresses as it is: null, as outside the blink, falls back to a lookup in the point.
  const bool found = addresses
                         ? std::binary_search(addresses->begin(), addresses->end(), address)
                         : point->FindLiftByAddr(address[0], address[1], address[2], address[3]) != nullptr;
  return found ? lift.m_cellRect : PanelRect{};
}

std::optional<std::uint32_t> QtViewDialogs::ChooseColour(std::uint32_t initial, QWidget* parent) {
  const QColor c = QColorDialog::getColor(FromColorRef(initial), parent);
  // An invalid colour is how Qt reports that the dialog was cancelled.
  if (!c.isValid()) return std::nullopt;
  return ToColorRef(c);
}

void QtViewDialogs::Stop(const std::wstring& text, QWidget* parent) {
  QMessageBox::critical(parent, QString(), Q(text));
}

int QtViewDialogs::TrackMenu(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* parent) {
  return TrackMenuAt(items, screen, parent);
}

// The host and the dialogs are dereferenced here and must exist. The lift menu, the printing, the
// registry and the opener may be null, and are checked before use. The slot says which registry
// entry this view fills.
LiftViewWidget::LiftViewWidget(const LiftViewParts& parts, ILiftView* ViewRegistry::*slot, QWidget* parent)
    : QWidget(parent),
      LiftPainter(*parts.host),
      CTitleView(*parts.host),
      m_dialogs(*parts.dialogs),
      m_liftMenu(parts.liftMenu),
      m_commands(*parts.host, parts.opener),
      m_print(parts.print),
      m_registry(parts.registry),
      m_slot(slot) {
  // Qt need not clear the background, because paintEvent covers the exposed area from the image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  if (m_registry) m_registry->*m_slot = this;
}

LiftViewWidget::~LiftViewWidget() {
  // Clears the entry if it still points here; another view may have taken it over since.
  if (m_registry && m_registry->*m_slot == this) m_registry->*m_slot = nullptr;
}

void LiftViewWidget::OnInitialUpdate() {
  RelayoutView(false);
  setMouseTracking(true);  // tooltips
  // The point's first lift starts as the current one, without the flash and title change that
  // SelectLift would bring.
  if (CPunct* point = m_host.CurrentPunct(); point && !point->Lifts.empty())
    m_pCurLift = dynamic_cast<CLift*>(point->Lifts.front());
}

int LiftViewWidget::PanelTop() const {
  // With a single point there is no strip, which agrees with HitTabIndex finding no tab for fewer
  // than two.
  return m_host.Root().m_children.size() > 1 ? CTitleView::StripHeight() + 2 : 0;
}

void LiftViewWidget::Invalidate(const QRect& area) {
  // The area limits what the window shows again, not what is redrawn: the dirty flag makes the
  // next paint render the whole image.
  m_dirty = true;
  if (area.isNull())
    update();
  else
    update(area);
}

void LiftViewWidget::SetTitleFrom(std::uint32_t text) { setWindowTitle(Q(m_host.Caption(StrFromRes(text)))); }

void LiftViewWidget::Render() {
  if (m_image.size() != size()) m_image = QImage(size(), QImage::Format_RGB32);
  // A view without a size has no image; m_dirty stays as it was, so the drawing is still due once
  // there is one.
  if (m_image.isNull()) return;
  m_image.fill(palette().color(QPalette::Window));
  QPainter p(&m_image);
  OnDraw(p);
  m_dirty = false;
  // The full draw stands in for a pending tab repaint.
  m_tabsPending = false;
}

void LiftViewWidget::PaintPendingTabs() {
  if (!m_tabsPending) return;
  // The callers have made sure that the image exists in the right size and is not dirty, so
  // painting over the strip is enough.
  m_tabsPending = false;
  QPainter p(&m_image);
  CTitleView::DrawTabs(&p);
}

// Gives other code an up-to-date picture without waiting for the window to be painted, by the same
// choice as paintEvent.
const QImage& LiftViewWidget::Image() {
  if (m_dirty || m_image.size() != size())
    Render();
  else
    PaintPendingTabs();
  return m_image;
}

void LiftViewWidget::DrawTooSmall(QPainter& p) {
  QFont font(QStringLiteral("Arial"));
  // 4 mm at a fixed 96 dpi, which is 15 pixels.
  font.setPixelSize(std::max(1, MulDiv(400, 96, 2540)));
  font.setWeight(static_cast<QFont::Weight>(800));
  p.save();
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, std::max(1, width()), std::max(1, height())), Qt::AlignLeft | Qt::AlignTop,
             Q(StrFromRes(kStrTooSmall)));
  p.restore();
}

// Null makes the painter's methods return early, so calls that come before the first resize do
// nothing.
QImage* LiftViewWidget::Surface() { return m_image.isNull() ? nullptr : &m_image; }

void LiftViewWidget::Flush(const QRect& rect) { update(rect); }

void LiftViewWidget::Relayout() { RelayoutView(true); }

QRect LiftViewWidget::GetClientRect() const { return rect(); }

void LiftViewWidget::DrawLift(CLift* lift) { DrawLift(lift, nullptr); }

void LiftViewWidget::DrawTabs() {
  // Every alarm asks for the tabs, thousands in one tick of a busy park: the strip is painted
  // once, as the window or the image is next shown, with the marks as they are then.
  if (!Surface()) return;
  // Without an image there is nothing to mark: the first Render draws the view in full.
  m_tabsPending = true;
  Flush(QRect(0, 0, GetClientRect().width(), CTitleView::StripHeight() + 2));
}

void LiftViewWidget::RelayoutPainter() { Relayout(); }

// The class name is needed: without it the method would call itself. The same holds for SelectLift
// below.
void LiftViewWidget::InvertBlinking() { LiftPainter::InvertBlinking(); }

void LiftViewWidget::SelectLift(CLift* lift) { LiftPainter::SelectLift(lift); }

void LiftViewWidget::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  // Posted rather than handled at once, so the menu opens after the current event handler has
  // returned. Qt takes ownership of the event and deletes it. Other messages are dropped.
  if (message == kMsgViewRightClick) QCoreApplication::postEvent(this, new ViewMenuEvent(wParam, lParam));
}

void LiftViewWidget::customEvent(QEvent* event) {
  if (event->type() != ViewMenuEvent::Kind()) return;
  const auto* e = static_cast<ViewMenuEvent*>(event);
  if (e->wParam == 0 || !ViewMenuInMode(m_host.Mode())) return;
  // The position is packed as x in the low 16 bits and y in the next 16. The signed cast keeps
  // places left of or above the main screen: 0xFFF6 becomes -10.
  const auto x = static_cast<std::int16_t>(e->lParam & 0xFFFF);
  const auto y = static_cast<std::int16_t>((e->lParam >> 16) & 0xFFFF);
  // A command of 0 means that nothing was chosen.
  if (const int command = ShowViewMenu(x, y, this)) OnCommand(command);
}

int LiftViewWidget::TrackViewMenu(const std::vector<MenuItem>& items, const QPoint& screen, QWidget* owner) {
  return m_dialogs.TrackMenu(items, screen, owner);
}

void LiftViewWidget::paintEvent(QPaintEvent* event) {
  if (m_dirty || m_image.size() != size())
    Render();
  else
    PaintPendingTabs();
  QPainter p(this);
  p.drawImage(event->rect(), m_image, event->rect());
}

void LiftViewWidget::resizeEvent(QResizeEvent*) {
  // The new image starts with undefined pixels, so it is marked dirty to have Render fill it
  // before it is shown. It is replaced before the relayout, so a cell drawn from there already
  // meets the new size.
  m_image = QImage(size(), QImage::Format_RGB32);
  m_dirty = true;
  RelayoutView(false);
}

void LiftViewWidget::ShowLiftMenu(CLift& lift, const QPoint& screen) {
  const int mode = m_host.Mode();
  if (m_liftMenu && mode >= kModeSettings && mode <= kModeConfig)
    m_liftMenu->ShowLiftMenu(mode, lift, screen, this);
}

bool LiftViewWidget::PostViewMenu(const QPoint& pos, const QPoint& screen) {
  bool changed = false;
  // The same call as for a left click, made before the message is posted, so the menu is built
  // after the tab has been dealt with.
  HitTab(changed, pos.x(), pos.y());
  m_host.PostViewRightClick(changed, screen.x(), screen.y());
  return changed;
}

const std::wstring& LiftViewWidget::SetTip(const std::wstring& text) {
  // The text is kept in the member because a reference is returned; the next call overwrites it.
  m_szTip = text.substr(0, kTipChars);
  return m_szTip;
}

void LiftViewWidget::OnRightButton(CLift* lift, const QPoint& pos, const QPoint& screen) {
  if (lift) {
    // Selected before the menu opens, because the commands act on m_pCurLift and should meet the
    // lift under the pointer.
    SelectLift(lift);
    ShowLiftMenu(*lift, screen);
    return;
  }
  PostViewMenu(pos, screen);
}

void LiftViewWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A lift under the pointer goes first; the tabs are tried when there is none.
  CLift* lift = HitLift(pos);
  if (event->button() == Qt::LeftButton) {
    if (lift) {
      SelectLift(lift);
    } else {
      bool changed = false;
      HitTab(changed, pos.x(), pos.y());
    }
  } else if (event->button() == Qt::RightButton) {
    OnRightButton(lift, pos, event->globalPosition().toPoint());
  }
}

void LiftViewWidget::OnDoubleClick(CLift& lift) {
  const int mode = m_host.Mode();
  if (mode == kModeConfig) {
    // A cancelled edit changes nothing. After OK the whole image is rendered anew, as the edit may
    // have changed what the cell shows, and repaint does so at once instead of waiting for the
    // event loop.
    if (!m_host.EditLift(lift)) return;
    SelectLift(&lift);
    Invalidate();
    repaint();
    m_host.RefreshTreeItem(lift);
  } else if (mode == kModeWork && lift.InsContr != 0) {
    m_host.OpenDrivLift(lift);
  }
}

void LiftViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt sends an ordinary press before the double click, so the lift has normally been selected by
  // now.
  if (CLift* lift = HitLift(event->position().toPoint())) OnDoubleClick(*lift);
}

void LiftViewWidget::OnEnter() { m_commands.OnEnter(m_pCurLift); }

void LiftViewWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnEnter();
    return;
  }
  // Swallowed here so that QWidget does not pass the press to the parent while the release moves
  // the selection.
  if (WalksByArrows() && ArrowOf(event->key())) return;  // the move follows the release
  QWidget::keyPressEvent(event);
}

void LiftViewWidget::keyReleaseEvent(QKeyEvent* event) {
  const auto key = ArrowOf(event->key());
  if (!WalksByArrows() || !key || !m_pCurLift) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  const PanelRect current = GetLiftRect(*m_pCurLift);
  // A current lift without a cell in this view gives the walk no starting place.
  if (IsEmpty(current)) return;
  CLift* found = nullptr;
  // The callback gives 0 when it hits a lift and -1 when it does not. Each probe overwrites the
  // result, so the last one decides; if that was a miss, the current lift stays.
  WalkCells(*key, current, m_nCellWidth, m_nCellHeight, width(), height(),
            [&](std::int32_t x, std::int32_t y) {
              found = HitLift(QPoint(x, y));
              return found ? 0 : -1;
            });
  if (found) SelectLift(found);
}

bool LiftViewWidget::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  // A tab's name goes before the view's own tip. The text is escaped first and its line ends
  // become HTML breaks afterwards, since the other order would show the break tags as text.
  std::wstring text = TabNameAt(help->pos().x(), help->pos().y());
  if (text.empty()) text = ToolTipAt(help->pos());
  if (text.empty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    // 400 px at most: long lines wrap rather than run across the screen.
    QToolTip::showText(
        help->globalPos(),
        QStringLiteral("<p style='max-width:400px'>%1</p>")
            .arg(Q(text).toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("<br>"))),
        this);
  }
  return true;
}

void QtViewPrint::Print(int command, QWidget* view, const std::function<void(QPrinter&)>& print) {
  QPrinter printer(QPrinter::HighResolution);
  // Direct printing goes to the default printer without asking.
  if (command == kCmdFilePrintDirect) {
    print(printer);
  } else if (command == kCmdFilePrint) {
    QPrintDialog dialog(&printer, view);
    if (dialog.exec() == QDialog::Accepted) print(printer);
  } else if (command == kCmdFilePrintPreview) {
    QPrintPreviewDialog dialog(&printer, view);
    // The preview may ask for the pages again, for instance after a change of layout. Capturing by
    // reference holds because exec blocks until the dialog closes, and the dialog is gone before
    // this method returns.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, view,
                     [&print](QPrinter* p) { print(*p); });
    dialog.exec();
  }
}

void LiftViewWidget::PrintView(QPrinter& printer) {
  QPainter p;
  if (!p.begin(&printer)) return;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  if (width() > 0 && height() > 0) {
    // The smaller ratio fits the whole view on the page and keeps its proportions: a view of 800 x
    // 600 on 4000 x 6000 pixels is scaled by 5, not 10.
    const double scale =
        std::min(static_cast<double>(page.width()) / width(), static_cast<double>(page.height()) / height());
    p.scale(scale, scale);
  }
  // Set after the scaling, so the clip is in view coordinates and grows with the drawing.
  p.setClipRect(rect());
  // The window's own colour stays off the paper; only what the view draws is printed.
  OnDraw(p);
  p.end();
}

bool LiftViewWidget::IsCommandEnabled(int command) const {
  if (command == kCmdFilePrint || command == kCmdFilePrintDirect || command == kCmdFilePrintPreview)
    return Prints() && m_print;
  return m_commands.IsEnabled(command, m_pCurLift);
}

bool LiftViewWidget::OnCommand(int command) {
  if (command == kCmdFilePrint || command == kCmdFilePrintDirect || command == kCmdFilePrintPreview) {
    // A view that does not print leaves the command unhandled; one that prints but has no print
    // object takes it and does nothing.
    if (!Prints()) return false;
    if (m_print) m_print->Print(command, this, [this](QPrinter& printer) { PrintView(printer); });
    return true;
  }
  const CommandResult r = m_commands.Execute(command, m_pCurLift);
  if (r.redrawTabs) DrawTabs();
  // Handled does not mean done: a shared command that is disabled at the moment also gives true.
  return r.handled;
}

}  // namespace vexo::views
