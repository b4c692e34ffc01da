/*
 * Draws lifts as shafts side by side and keeps them current from the units' answers. An answer
 * passes through the poller to Handle, which either redraws one column or marks the layout stale;
 * the next paint event then runs Layout and repaints the image that the control copies to the
 * screen. Layout sets the geometry and bands from which ColumnOf derives a shaft's place, and
 * painting, tooltips and mouse hits share that result. The poller is stopped while lifts are added
 * or removed. Backdrop, shafts, dots, names and labels are kept as ready pictures.
 */
#include "console/lifttools/widgets/PanoraDlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "console/model/Lift.h"

namespace vexo::tooldlg {

namespace {

// Red is in the lowest byte: 0x0080FF becomes red 255, green 128, blue 0 (orange), and 0x808000
// becomes red 0, green 128, blue 128 (teal).
QColor FromColorRef(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
constexpr std::uint32_t kDefaultShaft = 0x808000, kFaultShaft = 0x0080FF;

QString Text(const std::wstring& s) { return QString::fromStdWString(s); }

// The integer division rounds the weight down to tens, so 800 to 809 give ExtraBold and other
// weights Normal.
QFont NameFont(int pixels, int weight) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(pixels);
  f.setWeight(static_cast<QFont::Weight>(weight / 10 * 10 == 800 ? QFont::ExtraBold : QFont::Normal));
  return f;
}

}  // namespace

// ---- the control ----

CPanoraCtrl::CPanoraCtrl(CPanoraDlg& dialog) : QWidget(&dialog), m_dialog(dialog) {
  setObjectName(QStringLiteral("1024"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

// Repaints with the layout as it stands and does not run Layout. The image is at least 1 by 1,
// since a QPainter cannot open on an empty one.
void CPanoraCtrl::RedrawAll() {
  if (m_image.size() != size()) m_image = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  m_dialog.Paint(m_image, m_image.rect());
  update();
}

// Does nothing before the first paint has made the image. The area starts 18 pixels above the
// shaft to take in the lift's name, and is cut at the top edge.
void CPanoraCtrl::RedrawColumn(std::size_t record) {
  const auto c = m_dialog.ColumnOf(record);
  if (!c.shown || m_image.isNull()) return;
  const QRect area(c.x, std::max(0, c.rect.top - 18), m_dialog.m_geometry.column,
                   c.bottom - std::max(0, c.rect.top - 18));
  m_dialog.Paint(m_image, area);
  update(area);
}

void CPanoraCtrl::paintEvent(QPaintEvent* event) {
  // The layout is put off to this point, so several changes between two paints cost one layout.
  // Layout may resize the window, which is why the image size is compared again after it; such a
  // resize also sets m_relayout anew through resizeEvent.
  if (m_dialog.m_relayout || m_image.size() != size()) {
    m_dialog.Layout();
    if (m_image.size() != size()) m_image = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    m_dialog.Paint(m_image, m_image.rect());
  }
  QPainter p(this);
  p.drawImage(event->rect(), m_image, event->rect());
}

void CPanoraCtrl::resizeEvent(QResizeEvent*) {
  m_dialog.m_relayout = true;
  update();
}

void CPanoraCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return;
  std::size_t record = 0;
  const auto ids = m_dialog.MenuAt(event->position().toPoint(), &record);
  if (ids.empty()) return;
  QMenu menu(this);
  // Outside the shafts the extended panel still offers the relayout item and record stays 0. The
  // record is used just for the move item's text, which MenuAt offers only on a shaft that was
  // hit.
  const auto& r = *m_dialog.m_poller.Records()[record < m_dialog.m_poller.Records().size() ? record : 0];
  for (const int id : ids) {
    if (id == 0) {
      menu.addSeparator();
      continue;
    }
    QString text = id == CPanoraDlg::kOpenLift ? QStringLiteral("Текущее состояние лифта")
                   : id == CPanoraDlg::kRemove ? QStringLiteral("Удалить отображение лифта")
                   : id == CPanoraDlg::kRelayout
                       ? QStringLiteral("Обновить размещение")
                       : QStringLiteral("Переместить лифт на этаж ") +
                             Text(r.lift->GetFloorName(static_cast<std::int32_t>(r.state.clickedLevel)));
    menu.addAction(text)->setData(id);
  }
  if (QAction* chosen = menu.exec(event->globalPosition().toPoint()))
    m_dialog.Command(chosen->data().toInt(), record);
}

void CPanoraCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  std::size_t record = 0;
  const auto ids = m_dialog.MenuAt(event->position().toPoint(), &record);
  // A hit on a shaft gives at least two ids, open and remove, while the empty area gives one or
  // none; the size therefore tells whether a lift was struck.
  if (event->button() == Qt::LeftButton && ids.size() > 1) m_dialog.Command(CPanoraDlg::kOpenLift, record);
}

bool CPanoraCtrl::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const auto& records = m_dialog.m_poller.Records();
    for (std::size_t i = 0; i < records.size(); ++i) {
      const auto c = m_dialog.ColumnOf(i);
      const QRect rect(c.rect.left, c.rect.top, c.rect.Width(), c.rect.Height());
      if (c.shown && rect.contains(help->pos())) {
        // Passing the shaft's rectangle makes Qt hide the tip once the mouse leaves that shaft.
        QToolTip::showText(help->globalPos(), Text(records[i]->lift->GetDisplayName()), this, rect);
        return true;
      }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

// ---- the dialog ----

CPanoraDlg::CPanoraDlg(CLift& lift, ToolRegistry& registry, Parts parts, QWidget* parent)
    : CToolDialog(registry, parts.host, parent), m_parts(std::move(parts)), m_poller(m_parts.wait) {
  setWindowTitle(m_parts.extended ? QStringLiteral("PanoraEx") : QStringLiteral("Panora"));
  setObjectName(QString::number(kTemplate));
  m_poller.Add(lift);
  Core().Subscribe(static_cast<std::uint32_t>(lift.IdDB));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_ctrl = new CPanoraCtrl(*this);
  layout->addWidget(m_ctrl);
  FilterAllKeys();
  if (m_parts.extended || m_parts.fullWindows) setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  m_minTrackWidth = 120;
  if (m_parts.backgroundType == 1 || m_parts.backgroundType == 2) {
    m_background.load(Text(m_parts.backgroundFile));
    // A picture that fails to load leaves m_background null, and PaintBackground then falls back
    // to the standard tile.
    if (m_background.isNull() && m_parts.log) m_parts.log(L"Error load BMP file " + m_parts.backgroundFile);
  }
  const QSize screen = Screen();
  const auto read = [&](const wchar_t* entry) {
    return m_parts.readSetting ? m_parts.readSetting(entry) : std::wstring();
  };
  bool maximised = false;
  PanoraRect r;
  if (m_parts.extended) {
    const auto p =
        PanoraExPlacement(read(L"PanoraExPosFul"), read(L"PanoraExPos"), screen.width(), screen.height());
    r = p.normal;
    // The value 3 stands for maximised, the same number SavePlacement writes.
    maximised = p.show == 3;
  } else {
    r = PanoraPlacement(read(L"PanoraPos"), screen.width(), screen.height());
    maximised = m_parts.fullWindows;
  }
  setGeometry(r.left, r.top, std::max(r.Width(), 1), std::max(r.Height(), 1));
  Attach();
  if (maximised)
    showMaximized();
  else
    show();
  // Polling starts last, when the control, the geometry and the subscription of the first lift are
  // in place.
  m_poller.Start();
}

CPanoraDlg::~CPanoraDlg() {
  // The main window's close takes the panel down without closing it: its lifts are kept all the same.
  if (!m_saved) SavePlacement();
  // The closed callback runs last, after polling has stopped. Its pointer is still usable during
  // the call, but must not be kept beyond it.
  Detach();
  m_poller.Stop();
  if (m_parts.closed) m_parts.closed(this);
}

// A size given in the parts wins, then the primary screen's available area, then 1920 by 1080 when
// there is no screen. Placement and fitting both measure against this value.
QSize CPanoraDlg::Screen() const {
  if (m_parts.screen.isValid()) return m_parts.screen;
  const QScreen* s = QGuiApplication::primaryScreen();
  return s != nullptr ? s->availableGeometry().size() : QSize(1920, 1080);
}

void CPanoraDlg::AddLift(CLift& lift) {
  m_poller.Stop();
  // Subscribe follows a successful Add just as Unsubscribe follows a successful Remove, which
  // keeps the two lists in step. Polling resumes even if the lift was not added.
  if (m_poller.Add(lift)) Core().Subscribe(static_cast<std::uint32_t>(lift.IdDB));
  m_poller.Start();
  m_relayout = true;
  m_ctrl->update();
}

void CPanoraDlg::Restore() {
  if (m_parts.fullWindows && !m_parts.extended)
    showMaximized();
  else
    showNormal();
  raise();
}

void CPanoraDlg::RemoveLift(std::uint32_t liftId) {
  m_poller.Stop();
  // The floor names are keyed by the lift's pointer and must go with the lift, or a later lift at
  // the same address would show the old names.
  std::erase_if(m_floorNames,
                [&](const auto& e) { return static_cast<std::uint32_t>(e.first->IdDB) == liftId; });
  if (m_poller.Remove(liftId)) Core().Unsubscribe(liftId);
  // With the last lift gone the panel closes, polling stays stopped, and the list saved on closing
  // is made from no ids. Nothing is touched after close().
  if (m_poller.Records().empty()) {
    close();
    return;
  }
  m_relayout = true;
  m_ctrl->update();
  m_poller.Start();
}

void CPanoraDlg::SavePlacement() {
  if (m_parts.writeSetting) {
    // A maximised or minimised window is saved with its normal geometry, so that it can return to
    // that size later.
    const QRect g = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    // The right and bottom edges are exclusive: left 100 with width 400 gives 500, where
    // QRect::right() would give 499.
    const PanoraRect normal{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    if (m_parts.extended) {
      PanoraWindowPlacement p;
      p.show = isMaximized() ? 3u : isMinimized() ? 2u : 1u;
      p.normal = normal;
      m_parts.writeSetting(L"PanoraExPosFul", FullPlacementText(p));
    } else if (!m_parts.fullWindows) {
      // A panel that opens over the full screen has no position of its own to keep, so none is
      // written; the list of lifts below is saved in either case.
      m_parts.writeSetting(L"PanoraPos", PanoraPlacementText(normal));
    }
  }
  std::vector<std::uint32_t> ids;
  for (const auto& r : m_poller.Records()) ids.push_back(static_cast<std::uint32_t>(r->lift->IdDB));
  if (m_parts.saveList) m_parts.saveList(PanoraListText(ids));
}

void CPanoraDlg::closeEvent(QCloseEvent* event) {
  if (!m_saved) SavePlacement();
  // Marks the placement as written, so the destructor does not save a second time.
  m_saved = true;
  CToolDialog::closeEvent(event);
}

// Keeps the order of the poller's records, which lets places, band members and records be matched
// by index.
std::vector<PanoraShaft> CPanoraDlg::Shafts() const {
  std::vector<PanoraShaft> out;
  for (const auto& r : m_poller.Records()) out.push_back({r->state.floors, r->state.under});
  return out;
}

void CPanoraDlg::Layout() {
  // Cleared before the work, not after it: the setGeometry below can cause a resize that sets the
  // flag again, and that request must survive.
  m_relayout = false;
  const QSize client = m_ctrl->size();
  if (m_parts.extended) {
    m_bands = PanoraBands::Lay(Shafts(), client.width(), client.height(), m_minTrackWidth, 0);
    m_geometry = PanoraGeometry(m_bands.scale);
    return;
  }
  PanoraFitInput in;
  // The fit is given the scale now in use and may return another one, together with a new window
  // rectangle. The rectangle is applied only when the window is neither full-screen nor maximised.
  in.scale = m_geometry.scale;
  in.minTrackWidth = m_minTrackWidth;
  in.shafts = Shafts();
  in.clientWidth = client.width();
  in.clientHeight = client.height();
  const QSize screen = Screen();
  in.screenWidth = screen.width();
  in.screenHeight = screen.height();
  const QRect g = m_parts.fullWindows ? QRect(0, 0, screen.width(), screen.height()) : geometry();
  in.normal = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  const PanoraFit fit = FitPanora(in);
  m_geometry = PanoraGeometry(fit.scale);
  if (fit.changed && !m_parts.fullWindows && !isMaximized())
    setGeometry(fit.normal.left, fit.normal.top, fit.normal.Width(), fit.normal.Height());
}

// An index past the records, or a shaft that found no band, yields a column with shown false,
// which callers test before using the rectangle.
CPanoraDlg::Column CPanoraDlg::ColumnOf(std::size_t i) const {
  Column c;
  const auto& records = m_poller.Records();
  if (i >= records.size()) return c;
  const PanoraState& s = records[i]->state;
  const PanoraGeometry& g = m_geometry;
  if (m_parts.extended) {
    if (i >= m_bands.places.size() || m_bands.places[i].band < 0) return c;
    const auto& place = m_bands.places[i];
    c.shown = true;
    c.rect = m_bands.Column({s.floors, s.under}, place.band, place.position);
    c.bottom = m_bands.bottom[static_cast<std::size_t>(place.band)];
    c.bandUnder = m_bands.under[static_cast<std::size_t>(place.band)];
    c.x = c.rect.left - 15;
    return c;
  }
  c.shown = true;
  // The horizontal place comes from the record's own column number, not from its index in the
  // list.
  c.x = g.column * static_cast<int>(records[i]->column);
  c.bottom = m_ctrl->height();
  c.bandUnder = m_poller.GroundOffset();
  const int h = static_cast<int>(s.floors) * g.row + 15;
  // Ground levels are aligned by raising shafts with fewer floors below ground. Say row is 20,
  // mode 30, bottom 600, 9 floors, 1 of them under, and the deepest lift has 2 under: h is 195 and
  // top is 600 - 20 - 30 - 195 = 355. The inner min keeps the unsigned subtraction from wrapping.
  const int top = std::max(
      0, c.bottom - static_cast<int>(c.bandUnder - std::min(c.bandUnder, s.under)) * g.row - g.mode - h);
  c.rect = {c.x + 15, top, c.x + g.column - 30, top + h};
  return c;
}

std::uint32_t CPanoraDlg::LevelAt(std::size_t i, int y) const {
  const auto c = ColumnOf(i);
  const PanoraState& s = m_poller.Records()[i]->state;
  // Rows start 10 pixels below the shaft's top, with the highest floor first. With top 355, row 20
  // and 9 floors, y = 410 gives 45 / 20 = 2 rows down, hence level 7. Clicks in the margins are
  // clamped to the nearest floor, which needs at least one floor.
  const int fromTop = (y - c.rect.top - 10) / std::max(m_geometry.row, 1);
  return static_cast<std::uint32_t>(
      std::clamp<int>(static_cast<int>(s.floors) - fromTop, 1, static_cast<int>(s.floors)));
}

std::vector<int> CPanoraDlg::MenuAt(QPoint at, std::size_t* record, std::uint32_t* level) {
  const auto& records = m_poller.Records();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto c = ColumnOf(i);
    if (!c.shown || at.x() < c.rect.left || at.x() >= c.rect.right || at.y() < c.rect.top ||
        at.y() >= c.rect.bottom)
      continue;
    PanoraRecord& r = *records[i];
    // A side effect that the move item relies on: the level is stored in the record, and both the
    // menu text and Command read it from there. A double click stores it too.
    r.state.clickedLevel = LevelAt(i, at.y());
    if (record) *record = i;
    if (level) *level = r.state.clickedLevel;
    std::vector<int> ids{kOpenLift, kRemove};
    // An id of 0 stands for a separator.
    if (m_parts.extended) ids.insert(ids.end(), {0, kRelayout});
    CLift& lift = *r.lift;
    const bool reachable = lift.IdentNumber() > 0 || lift.CDev::SecondCode > 0;
    // Moving is offered only if the panel has the item, the lift has one of the two numbers above,
    // and mayMove is given and agrees. Without a mayMove callback there is no move item.
    if (m_parts.moveItem && reachable && m_parts.mayMove && m_parts.mayMove(lift))
      ids.insert(ids.end(), {0, kMove});
    return ids;
  }
  if (m_parts.extended) return {kRelayout};
  return {};
}

void CPanoraDlg::Command(int id, std::size_t record) {
  const auto& records = m_poller.Records();
  // Handled ahead of the index check because this command concerns the whole panel and its record
  // has no meaning.
  if (id == kRelayout) {
    m_geometry = PanoraGeometry(0);
    m_relayout = true;
    m_ctrl->update();
    return;
  }
  if (record >= records.size()) return;
  CLift& lift = *records[record]->lift;
  if (id == kOpenLift && m_parts.openLift) m_parts.openLift(lift);
  if (id == kRemove) RemoveLift(static_cast<std::uint32_t>(lift.IdDB));
  if (id == kMove && m_parts.move) m_parts.move(lift, records[record]->state.clickedLevel);
}

void CPanoraDlg::OnUnitAnswers() {
  Core().DrainAnswers([this](const CMesLU& mes) { Handle(m_poller.OnAnswer(mes)); });
}

void CPanoraDlg::Handle(const PanoraPoller::Result& result) {
  if (result.record == nullptr || result.redraw == kRedrawNone) return;
  const auto& records = m_poller.Records();
  // The poller reports a record by pointer, while the bands and ColumnOf work by index. A record
  // no longer in the list is ignored.
  const auto it =
      std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.get() == result.record; });
  if (it == records.end()) return;
  const auto i = static_cast<std::size_t>(it - records.begin());
  bool full = (result.redraw & kRedrawLayout) != 0;
  if (full && m_parts.extended) {
    // A band whose tallest shaft did not grow keeps its place: only this column changes.
    const auto band = i < m_bands.places.size() ? m_bands.places[i].band : -1;
    if (band >= 0) {
      auto shafts = Shafts();
      const auto& members = m_bands.members[static_cast<std::size_t>(band)];
      const std::uint32_t after = PanoraBands::MaxAbove(shafts, members);
      // The record already holds the new floor count, so the height before the change is rebuilt
      // from drawnFloors, the count last painted. With nothing under ground and shafts of 9 and
      // 12, growth from 9 to 11 leaves both maxima at 12 and redraws one column; growth to 13
      // needs a new layout.
      std::uint32_t before = 0;
      for (const int m : members) {
        const auto& st = records[static_cast<std::size_t>(m)]->state;
        const std::uint32_t drawn =
            static_cast<std::size_t>(m) == i ? result.record->state.drawnFloors : st.floors;
        before = std::max(before, drawn > st.under ? drawn - st.under : 0u);
      }
      full = after > before;
    }
  }
  // The plain panel has no bands to compare, so a column change there also goes through a full
  // layout.
  if (!m_parts.extended && (result.redraw & kRedrawColumn)) full = true;
  if (full) {
    m_relayout = true;
    m_ctrl->update();
  } else {
    m_ctrl->RedrawColumn(i);
  }
}

void CPanoraDlg::PaintBackground(QPainter& p, const QRect& area) {
  const QRect all(QPoint(0, 0), m_ctrl->size());
  switch (m_parts.backgroundType) {
    case 0:
      // A colour of 0 counts as not set and leads to the tile, so plain black cannot be chosen
      // this way.
      if (m_parts.backgroundColour != 0) {
        p.fillRect(area, FromColorRef(m_parts.backgroundColour));
        return;
      }
      break;
    case 1:
      if (!m_background.isNull()) {
        // The area's corner is passed as the offset into the pattern, which anchors the tiles to
        // the control's origin whatever part is painted.
        p.drawTiledPixmap(area, QPixmap::fromImage(m_background), area.topLeft());
        return;
      }
      break;
    case 2:
      if (!m_background.isNull()) {
        p.save();
        p.setClipRect(area);
        // The picture is stretched over the whole control and clipped to the area, so a partial
        // paint matches its surroundings.
        p.drawImage(all, m_background);
        p.restore();
        return;
      }
      break;
    default:
      break;
  }
  p.drawTiledPixmap(area, PanoraPictures::Tile(), area.topLeft());
}

// The pairs hold a strip's bottom edge and the floors under ground. Paint draws from them and also
// compares them with the last set to decide whether the backdrop must be made again.
std::vector<std::pair<int, std::uint32_t>> CPanoraDlg::Strips(int height) const {
  std::vector<std::pair<int, std::uint32_t>> strips;
  if (m_parts.extended) {
    for (std::size_t k = 0; k < PanoraBands::kBands; ++k)
      if (!m_bands.members[k].empty()) strips.emplace_back(m_bands.bottom[k], m_bands.under[k]);
  } else {
    strips.emplace_back(height, m_poller.GroundOffset());
  }
  return strips;
}

void CPanoraDlg::Paint(QImage& image, const QRect& area) {
  const PanoraGeometry& g = m_geometry;
  // The background and the hatched ground strips change only with the layout: painted once,
  // then copied, since a large patterned fill costs far more than a copy.
  const auto strips = Strips(image.height());
  if (m_backdrop.size() != image.size() || m_backdrop.format() != image.format() || strips != m_backdropStrips) {
    m_backdrop = QImage(image.size(), image.format());
    QPainter b(&m_backdrop);
    const QRect all = m_backdrop.rect();
    PaintBackground(b, all);
    const QBrush hatch(Qt::black, Qt::DiagCrossPattern);
    for (const auto& [bottom, under] : strips) {
      // With bottom 600, 2 floors under, row 20 and mode 30 the strip starts at 600 - 40 - 30 - 14
      // = 516. It is then cut to the image.
      const int y0 = bottom - static_cast<int>(under) * g.row - g.mode - 14;
      const QRect band = QRect(0, y0, all.width(), bottom - y0).intersected(all);
      if (band.isEmpty()) continue;
      // The hatch pattern leaves the gaps between its lines unpainted, so white goes down first.
      b.fillRect(band, Qt::white);
      b.fillRect(band, hatch);
    }
    m_backdropStrips = strips;
  }
  QPainter p(&image);
  p.setClipRect(area);
  p.drawImage(area.topLeft(), m_backdrop, area);
  for (std::size_t i = 0; i < m_poller.Records().size(); ++i) {
    const auto c = ColumnOf(i);
    // Columns that do not touch the area are skipped. QRect::right() is the last pixel inside,
    // hence the added 1.
    if (c.shown && c.x < area.right() + 1 && c.x + g.column > area.left()) PaintColumn(p, i);
  }
}

// A shaft's rounded frame and fill, the same for every lift of a size and colour: drawn once, then
// copied, since a tall filled path costs far more than a copy.
const QPixmap& CPanoraDlg::Shaft(const QSize& size, const QColor& colour) {
  const auto key = std::make_tuple(size.width(), size.height(), colour.rgb());
  auto it = m_shafts.find(key);
  if (it != m_shafts.end()) return it->second;
  QPixmap pm(size + QSize(3, 3));  // room for the frame's outer half
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 3));
  p.setBrush(colour);
  p.drawRoundedRect(QRect(QPoint(1, 1), size), 6, 6);
  return m_shafts.emplace(key, pm).first->second;
}

// A floor's order dot: red while ordered, else grey, in a black ring.
const QPixmap& CPanoraDlg::Dot(int size, bool ordered) {
  // The lookup creates a null pixmap on first use, and that null is the sign that the dot has
  // still to be drawn.
  QPixmap& pm = m_dots[{size, ordered}];
  if (!pm.isNull()) return pm;
  pm = QPixmap(size + 1, size + 1);  // a pen of 1 reaches one pixel past the size
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::black);
  p.setBrush(ordered ? QColor(Qt::red) : QColor(0xC0, 0xC0, 0xC0));
  p.drawEllipse(0, 0, size, size);
  return pm;
}

// A lift's name above its shaft, black on nothing.
const QPixmap& CPanoraDlg::Name(const QString& text) {
  auto it = m_names.find(text);
  if (it != m_names.end()) return it->second;
  const QFont font = NameFont(15, 800);
  const QFontMetrics metrics(font);
  // Set only when a new name is drawn; the font is fixed, so the value also holds for names taken
  // from the cache.
  m_nameAscent = metrics.ascent();
  QPixmap pm(QSize(metrics.horizontalAdvance(text) + 2, metrics.height()).expandedTo(QSize(1, 1)));
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QPoint(0, metrics.ascent()), text);
  return m_names.emplace(text, pm).first->second;
}

const QPixmap& CPanoraDlg::Label(const QString& name, bool marked) {
  const int scale = m_geometry.scale;
  // The scale belongs to the key because the font size depends on it: 7 pixels at scale 2,
  // otherwise 15.
  const auto key = std::make_tuple(name, marked, scale);
  auto it = m_labels.find(key);
  if (it != m_labels.end()) return it->second;
  const QFont font = NameFont(scale == 2 ? 7 : 15, 400);
  const QFontMetrics metrics(font);
  QPixmap pm(metrics.boundingRect(name).size().expandedTo(QSize(1, 1)));
  pm.fill(marked ? Qt::red : Qt::white);
  QPainter p(&pm);
  p.setFont(font);
  p.setPen(marked ? Qt::yellow : Qt::black);
  // Shifting by the bounding box's left edge makes the first glyph start at the label's border
  // instead of being cut or indented.
  p.drawText(QPoint(-metrics.boundingRect(name).left(), metrics.ascent()), name);
  return m_labels.emplace(key, pm).first->second;
}

void CPanoraDlg::PaintColumn(QPainter& p, std::size_t i) {
  const auto c = ColumnOf(i);
  if (!c.shown) return;
  PanoraRecord& r = *m_poller.Records()[i];
  // Held until the column is finished, including the drawn values written at the end.
  std::lock_guard lock(r.lock);
  PanoraState& s = r.state;
  CLift& lift = *r.lift;
  const PanoraGeometry& g = m_geometry;
  const bool inOrder = PanoraInOrder(lift, s);
  const QColor shaft = inOrder ? FromColorRef(m_parts.shaftColour != 0 ? m_parts.shaftColour : kDefaultShaft)
                               : FromColorRef(kFaultShaft);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Placed one pixel up and left because Shaft draws its rectangle from (1, 1) inside the pixmap
  // to leave room for the thick frame.
  p.drawPixmap(c.rect.left - 1, c.rect.top - 1, Shaft(QSize(c.rect.Width(), c.rect.Height() - 5), shaft));
  // Name must be called before m_nameAscent is read, as the first call is what sets it.
  const QPixmap& name = Name(Text(lift.ID.Wide()));
  p.drawPixmap(c.rect.left, c.rect.top - 4 - m_nameAscent, name);
  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  // The counterpart of LevelAt: the highest floor lies at the top, and with 9 floors and row 20
  // level 7 starts 10 + 40 pixels below the shaft's top. Levels passed in must not exceed
  // s.floors.
  const auto rowTop = [&](std::uint32_t level) {
    return c.rect.top + 10 + static_cast<int>(s.floors - level) * g.row;
  };
  for (std::uint32_t n = 1; n < s.floors; ++n)
    p.drawLine(c.rect.left, rowTop(n), c.x + g.column - 25, rowTop(n));
  // Fault 10 takes precedence over the mode and shows the bell; a mode above 15 falls back to
  // picture 0.
  const int mode = lift.Reported().m_faults.Test(10) ? PanoraPictures::kBell
                                                     : (s.mode <= 15 ? static_cast<int>(s.mode) : 0);
  p.drawPixmap(c.x + 18, c.bottom - g.mode - 4, m_pictures.Mode(mode, g.mode));
  // A reported floor of 0, or one above the top, is drawn at the nearest existing floor so that
  // the cabin stays within the shaft.
  const std::uint32_t floor = std::clamp<std::uint32_t>(s.floor, 1, s.floors);
  p.drawPixmap(c.x + 33, rowTop(floor) + 2, m_pictures.Cabin(PanoraCabinPicture(lift, s), g.cabin));
  const int dy = g.scale == 0 ? 10 : g.scale == 1 ? 6 : 4;
  const int dot = g.scale == 2 ? 8 : 10;
  auto& names = m_floorNames[&lift];
  // Names are fetched once per lift and added only as the shaft grows: with 9 held and 11 floors,
  // just 10 and 11 are asked for. Entry n - 1 belongs to floor n.
  if (names.size() < s.floors)
    for (auto n = static_cast<std::uint32_t>(names.size()) + 1; n <= s.floors; ++n)
      names.push_back(Text(lift.GetFloorName(static_cast<std::int32_t>(n))));
  for (std::uint32_t n = 1; n <= s.floors; ++n) {
    // Floor n is bit n - 1, so floor 3 is bit 2. The test against 64 comes first because shifting
    // a 64-bit value by 64 or more is undefined; higher floors appear unmarked.
    const bool a = n <= 64 && ((s.marksA >> (n - 1)) & 1) != 0;
    const bool b = n <= 64 && ((s.marksB >> (n - 1)) & 1) != 0;
    p.drawPixmap(c.x + g.column - 28, rowTop(n) + dy, Label(names[n - 1], a));
    p.drawPixmap(c.x + 18, rowTop(n) + (g.row - dot) / 2, Dot(dot, b));
  }
  // Records what is now on the image; Handle takes drawnFloors as the earlier height when it
  // decides between one column and a new layout.
  s.drawnFloors = s.floors;
  s.drawnFloor = s.floor;
  s.drawnInOrder = inOrder;
}

}  // namespace vexo::tooldlg
