/*
 * Paints a 32 × 32 picture chosen by number and returns it as an icon. The round ones share a
 * lambda that takes a colour and a letter, the two update pictures share a shape and differ in
 * fill, and the file is a sheet with lines. Each call paints anew, so a caller with many rows
 * fetches an icon once and reuses it.
 */
#include "update/runner/widgets/NoviraIcons.h"

#include <QPainter>
#include <QPixmap>

namespace vexo::novira {

QIcon NoviraIcon(int id) {
  QPixmap pixmap(32, 32);
  // A new pixmap has undefined pixels; without this the area around the shape would show them.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const auto disc = [&](QColor colour, const QString& letter) {
    p.setPen(QPen(colour.darker(160), 2));
    p.setBrush(colour);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(18);
    p.setFont(font);
    p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, letter);
  };
  switch (id) {
    case 311:
      disc(QColor(0x2f, 0x6f, 0xd0), QStringLiteral("↻"));
      break;
    case 312:
      disc(QColor(0xc8, 0x2a, 0x2a), QStringLiteral("!"));
      break;
    case 326:
    case 328: {
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(id == 326 ? QColor(0x3c, 0xa0, 0x4a) : QColor(0x9a, 0x9a, 0x9a));
      p.drawRoundedRect(QRectF(4, 6, 24, 20), 3, 3);
      p.setPen(QPen(Qt::white, 2));
      p.drawLine(QPointF(10, 16), QPointF(22, 16));
      break;
    }
    case 317: {
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::white);
      p.drawPolygon(
          QPolygonF({QPointF(8, 3), QPointF(20, 3), QPointF(25, 8), QPointF(25, 29), QPointF(8, 29)}));
      p.drawLine(QPointF(11, 14), QPointF(22, 14));
      p.drawLine(QPointF(11, 19), QPointF(22, 19));
      p.drawLine(QPointF(11, 24), QPointF(19, 24));
      break;
    }
    default:
      // An unknown number ends here too, so the caller still gets a visible icon.
      disc(QColor(0x2e, 0x9e, 0x52), QStringLiteral("N"));
      break;  // 310 and 128
  }
  return QIcon(pixmap);
}

}  // namespace vexo::novira
