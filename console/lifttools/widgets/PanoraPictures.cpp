/*
 * Paints the cabin and mode pictures with QPainter and keeps each finished pixmap in a map keyed
 * by picture number and size. Cabin and Mode clamp the number, look the pair up and call DrawCabin
 * or DrawMode only on a miss, so those two can rely on a number in range. Nothing removes entries,
 * so every new size adds to the maps for as long as the object lives. Tile is static, keeps
 * nothing and paints anew at each call.
 */
#include "console/lifttools/widgets/PanoraPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace vexo::tooldlg {

namespace {

enum class Doors { Closed, Open, Opening, Closing };
enum class Travel { None, Unknown, Up, Down };

// Fills a triangle that spans r, its tip at the middle of the top edge (up) or of the bottom edge.
// The painter is left without a pen and with this colour as its brush, so later drawing must set
// its own.
void Arrow(QPainter& p, QRectF r, bool up, QColor colour) {
  const double cx = r.center().x(), w = r.width() / 2;
  QPolygonF tri;
  if (up)
    tri << QPointF(cx, r.top()) << QPointF(cx + w, r.bottom()) << QPointF(cx - w, r.bottom());
  else
    tri << QPointF(cx, r.bottom()) << QPointF(cx + w, r.top()) << QPointF(cx - w, r.top());
  p.setBrush(colour);
  p.setPen(Qt::NoPen);
  p.drawPolygon(tri);
}

// Splits the number into doors, travel and load, then paints body, doors, load and arrows in that
// order, so that later marks lie over earlier ones. Number 27, for example, falls in 26 to 28
// (down) and gives load (27 - 20) % 3 + 1 = 2 with the doors closed.
QPixmap DrawCabin(int picture, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  const QRectF car(1, 1, s - 2, s - 2);
  Doors doors = Doors::Closed;
  Travel travel = Travel::None;
  int load = 0;
  QColor body(230, 230, 230);
  if (picture == 3 || (picture >= 29 && picture <= 31)) doors = Doors::Open;
  // No upper bound is needed here: Cabin clamps to kCabins - 1, so 37 is the highest number that
  // arrives.
  if (picture == 13 || picture >= 35) doors = Doors::Opening;
  if (picture == 14 || (picture >= 32 && picture <= 34)) doors = Doors::Closing;
  if (picture == 4 || (picture >= 20 && picture <= 22)) travel = Travel::Unknown;
  if (picture == 15 || (picture >= 23 && picture <= 25)) travel = Travel::Up;
  if (picture == 16 || (picture >= 26 && picture <= 28)) travel = Travel::Down;
  // These three do not run in order of load: 17 is two, 18 is one and 19 is three. From 20 on,
  // each group of three counts one, two, three.
  if (picture >= 17 && picture <= 19) load = picture == 17 ? 2 : picture == 18 ? 1 : 3;
  if (picture >= 20) load = (picture - 20) % 3 + 1;
  p.setPen(QPen(Qt::black, std::max(1.0, s / 16)));
  // These three replace the whole cabin and return early: 5 is a red cross, 10 a question mark and
  // 11 a black cross with an ellipse, all on grey.
  if (picture == 5 || picture == 10 || picture == 11) {
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(car);
    p.setPen(QPen(picture == 5 ? Qt::red : Qt::black, std::max(1.5, s / 10)));
    if (picture == 10) {
      QFont f(QStringLiteral("Liberation Sans"));
      f.setPixelSize(static_cast<int>(s * 0.8));
      f.setBold(true);
      p.setFont(f);
      p.drawText(car, Qt::AlignCenter, QStringLiteral("?"));
    } else {
      p.drawLine(car.topLeft() + QPointF(s / 5, s / 5), car.bottomRight() - QPointF(s / 5, s / 5));
      p.drawLine(car.topRight() + QPointF(-s / 5, s / 5), car.bottomLeft() + QPointF(s / 5, -s / 5));
      if (picture == 11) p.drawEllipse(car.adjusted(s / 6, s / 6, -s / 6, -s / 6));
    }
    return pm;
  }
  if (load == 3) body = QColor(255, 150, 150);
  p.setBrush(body);
  p.drawRect(car);
  // The doors: two leaves, apart as far as they are open.
  const double gap = doors == Doors::Open ? s * 0.5 : doors == Doors::Closed ? 0 : s * 0.25;
  // Each leaf gets half of what the gap leaves. At size 32 the car is 30 wide: open has a gap of
  // 16 and leaves of 7, moving a gap of 8 and leaves of 11.
  const double leaf = (car.width() - gap) / 2;
  p.setBrush(QColor(90, 110, 160));
  p.drawRect(QRectF(car.left(), car.top(), leaf, car.height()));
  p.drawRect(QRectF(car.right() - leaf, car.top(), leaf, car.height()));
  if (doors == Doors::Opening || doors == Doors::Closing) {
    p.setPen(QPen(Qt::yellow, std::max(1.0, s / 14)));
    const double y = s / 2, d = s / 6;
    // The sign turns both strokes at once: negative sends them from the middle towards the sides,
    // positive towards each other.
    const double l = doors == Doors::Opening ? -d : d;
    p.drawLine(QPointF(s / 2 - s / 8, y), QPointF(s / 2 - s / 8 + l, y));
    p.drawLine(QPointF(s / 2 + s / 8, y), QPointF(s / 2 + s / 8 - l, y));
  }
  // Load: one to three figures at the bottom.
  p.setPen(Qt::NoPen);
  p.setBrush(load == 3 ? Qt::red : Qt::darkGreen);
  for (int i = 0; i < load; ++i) {
    const double r = s / 10;
    p.drawEllipse(QPointF(s * (0.25 + 0.25 * i), s * 0.78), r, r);
  }
  const QRectF arrow(s * 0.3, s * 0.12, s * 0.4, s * 0.4);
  if (travel == Travel::Up) Arrow(p, arrow, true, Qt::green);
  if (travel == Travel::Down) Arrow(p, arrow, false, QColor(255, 140, 0));
  if (travel == Travel::Unknown) {
    Arrow(p, QRectF(s * 0.35, s * 0.05, s * 0.3, s * 0.22), true, Qt::green);
    Arrow(p, QRectF(s * 0.35, s * 0.33, s * 0.3, s * 0.22), false, QColor(255, 140, 0));
  }
  return pm;
}

// Indexed by the mode number. The last text is empty because DrawMode paints 15 as a cross and
// returns before it reads the table.
const wchar_t* const kModeLabels[PanoraPictures::kModes] = {
    L"НР",          L"Погрузка", L"Пожар",         L"Ревизия", L"Из МП", L"МП1",
    L"Ввод парам.", L"МП2",      L"Корректировка", L"Утро",    L"Вечер", L"С проводником",
    L"Дист. выкл.", L"Авария",   L"Сейсмо опасн.", L""};

QPixmap DrawMode(int picture, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel puts the one-pixel outline on pixel centres, so it stays sharp and inside the
  // pixmap.
  const QRectF r(0.5, 0.5, size - 1, size - 1);
  const bool red = picture == 2 || picture == 14 || picture == PanoraPictures::kBell;
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(red ? QColor(220, 30, 30) : QColor(250, 250, 210));
  p.drawRoundedRect(r, size / 8.0, size / 8.0);
  // The bell must return before the text is drawn: kBell is 16, one past the last entry of
  // kModeLabels.
  if (picture == PanoraPictures::kBell) {
    QPainterPath bell;
    const double s = size;
    bell.moveTo(s * 0.2, s * 0.7);
    bell.cubicTo(s * 0.3, s * 0.6, s * 0.25, s * 0.2, s * 0.5, s * 0.2);
    bell.cubicTo(s * 0.75, s * 0.2, s * 0.7, s * 0.6, s * 0.8, s * 0.7);
    bell.closeSubpath();
    p.setBrush(Qt::yellow);
    p.drawPath(bell);
    p.drawEllipse(QPointF(s * 0.5, s * 0.76), s * 0.07, s * 0.07);
    return pm;
  }
  if (picture == 15) {
    p.setPen(QPen(Qt::red, std::max(2.0, size / 8.0)));
    p.drawLine(QPointF(size * 0.2, size * 0.2), QPointF(size * 0.8, size * 0.8));
    p.drawLine(QPointF(size * 0.8, size * 0.2), QPointF(size * 0.2, size * 0.8));
    return pm;
  }
  QFont f(QStringLiteral("Liberation Sans"));
  // A quarter of the size, but at least 5 pixels: 32 gives 8, while 16 would give 4 and is raised
  // to 5.
  f.setPixelSize(std::max(5, size / 4));
  f.setBold(true);
  p.setFont(f);
  p.setPen(red ? Qt::white : Qt::black);
  p.drawText(r.adjusted(1, 1, -1, -1), Qt::AlignCenter | Qt::TextWordWrap,
             QString::fromWCharArray(kModeLabels[picture]));
  return pm;
}

}  // namespace

// The clamped number forms the key, so numbers out of range share the entry of the nearest valid
// one. The returned reference survives later insertions, because std::map does not move its
// elements.
const QPixmap& PanoraPictures::Cabin(int picture, int size) {
  const auto key = std::make_pair(std::clamp(picture, 0, kCabins - 1), size);
  auto it = m_cabins.find(key);
  if (it == m_cabins.end()) it = m_cabins.emplace(key, DrawCabin(key.first, size)).first;
  return it->second;
}

const QPixmap& PanoraPictures::Mode(int picture, int size) {
  // The upper bound is kBell and not kModes - 1, since the bell is numbered right after the modes.
  const auto key = std::make_pair(std::clamp(picture, 0, kBell), size);
  auto it = m_modes.find(key);
  if (it == m_modes.end()) it = m_modes.emplace(key, DrawMode(key.first, size)).first;
  return it->second;
}

QPixmap PanoraPictures::Tile() {
  QPixmap pm(16, 16);
  pm.fill(QColor(200, 220, 235));
  QPainter p(&pm);
  p.setPen(QColor(180, 200, 220));
  // Runs from corner to corner, so the lines of repeated tiles join into unbroken diagonals.
  p.drawLine(0, 15, 15, 0);
  p.drawPoint(4, 4);
  p.drawPoint(12, 12);
  return pm;
}

}  // namespace vexo::tooldlg
