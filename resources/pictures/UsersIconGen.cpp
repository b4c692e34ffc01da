// Draws the pictures of the users administration tree (32 x 32) and its menu marks (16 x 16) as
// PNG files named by their resource numbers. Run by hand when a picture changes; its output is
// kept in users/.
//   users_icongen <folder>
#include <functional>
#include <map>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

using Draw = std::function<void(QPainter&)>;

const QColor kUserBlue(0x20, 0x60, 0xC0);
const QColor kGroupGreen(0x20, 0x90, 0x40);
const QColor kKeyGold(0xE0, 0xB0, 0x20);
const QColor kBellOrange(0xF0, 0x90, 0x10);
const QColor kGrey(0x90, 0x90, 0x90);

// Works in a 32 x 32 space. The move comes before the scaling, so x and y are whole picture pixels
// whatever the scale: with x = 8 and scale 0.75 the body's right edge, 28, lands at 8 + 21 = 29.
// The outline thins with the scale too. The save and restore pair hands back the caller's pen,
// brush and coordinates, so anything drawn afterwards must set its own pen and brush.
void Person(QPainter& p, const QColor& color, double x = 0, double y = 0, double scale = 1) {
  p.save();
  p.translate(x, y);
  p.scale(scale, scale);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(color.lighter(150));
  p.drawEllipse(QPointF(16, 10), 6, 6);
  QPainterPath body;
  body.moveTo(4, 30);
  body.cubicTo(4, 20, 10, 17, 16, 17);
  body.cubicTo(22, 17, 28, 20, 28, 30);
  body.closeSubpath();
  p.setBrush(color);
  p.drawPath(body);
  p.restore();
}

// The mark of what comes through the source chain: a curved arrow in the lower right corner.
void ChainMark(QPainter& p) {
  p.setPen(QPen(QColor(0x80, 0x00, 0x80), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc starts at
  // the top (24, 18), passes the left side and ends at the bottom (24, 30), where the arrow's
  // shaft begins.
  p.drawArc(QRectF(18, 18, 12, 12), 90 * 16, 180 * 16);
  p.drawLine(QPointF(24, 30), QPointF(30, 30));
  p.drawLine(QPointF(30, 30), QPointF(27, 27));
  p.drawLine(QPointF(30, 30), QPointF(27, 32));
}

void Cabins(QPainter& p, const QColor& color) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(color);
  for (int i = 0; i < 3; ++i) {
    p.drawRect(3 + i * 9, 8, 8, 18);
    p.drawLine(7 + i * 9, 8, 7 + i * 9, 26);
  }
}

void Key(QPainter& p, const QColor& color) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(color);
  p.drawEllipse(QPointF(10, 16), 7, 7);
  // The shaft starts at 16, inside the bow's right edge at 17, so the two join without a gap.
  p.drawRect(16, 14, 14, 4);
  p.drawRect(24, 18, 3, 5);
  p.drawRect(28, 18, 2, 4);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(9, 16), 2.5, 2.5);
}

void Bell(QPainter& p, const QColor& color) {
  QPainterPath path;
  path.moveTo(5, 25);
  path.cubicTo(9, 21, 8, 7, 16, 5);
  path.cubicTo(24, 7, 23, 21, 27, 25);
  path.closeSubpath();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(color);
  p.drawPath(path);
  // Drawn after the body with the same pen and brush; its top, 24.5, reaches just over the bell's
  // lower edge at 25.
  p.drawEllipse(QPointF(16, 27), 2.5, 2.5);
}

void Folder(QPainter& p, const QColor& color) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(color);
  QPainterPath path;
  path.moveTo(2, 8);
  path.lineTo(12, 8);
  path.lineTo(14, 11);
  path.lineTo(30, 11);
  path.lineTo(30, 28);
  path.lineTo(2, 28);
  path.closeSubpath();
  p.drawPath(path);
}

void Sheet(QPainter& p) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawRect(5, 3, 22, 26);
  p.setBrush(QColor(0x60, 0xA0, 0xE0));
  p.drawRect(8, 6, 7, 6);
  p.drawRect(17, 6, 7, 6);
  p.setBrush(QColor(0x90, 0xD0, 0x90));
  p.drawRect(8, 15, 16, 10);
}

// Covers what lies under it, so it is called after the main figure. Without a pen the white bar
// and dot fill exactly their 2-pixel width.
void Exclamation(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::red);
  p.drawEllipse(QPointF(24, 24), 7, 7);
  p.setBrush(Qt::white);
  p.drawRect(23, 18, 2, 7);
  p.drawRect(23, 27, 2, 2);
}

void Lift(QPainter& p) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0xC0, 0xC0, 0xC0));
  p.drawRect(6, 3, 20, 26);
  p.setBrush(QColor(0x70, 0x90, 0xB0));
  p.drawRect(9, 8, 6, 18);
  p.drawRect(17, 8, 6, 18);
  p.setBrush(Qt::black);
  p.drawPolygon(QPolygonF({QPointF(14, 6), QPointF(16, 4), QPointF(18, 6)}));
}

// Built on the first call and kept until the program ends, so the reference stays valid. The
// numbers become file names in the same folder as those of Marks(), so a number must be unique
// across both tables; a shared one would leave only the later, 16 x 16 file.
const std::map<int, Draw>& Pictures() {
  static const std::map<int, Draw> pictures = {
      {148, [](QPainter& p) { Person(p, kUserBlue); }},
      {13153,
       [](QPainter& p) {
         Person(p, kUserBlue);
         ChainMark(p);
       }},
      {163,
       [](QPainter& p) {
         Person(p, QColor(0xB0, 0x30, 0x30));
         p.setPen(QPen(Qt::black, 1));
         p.setBrush(kKeyGold);
         // The crown's base at y = 5 lies just below the top of the head at y = 4, so it sits on
         // the head.
         p.drawPolygon(QPolygonF({QPointF(9, 5), QPointF(11, 0), QPointF(14, 3), QPointF(16, 0),
                                  QPointF(18, 3), QPointF(21, 0), QPointF(23, 5)}));
       }},
      {169,
       [](QPainter& p) {
         Person(p, kGrey);
         p.setPen(QPen(Qt::red, 3));
         // The ring has to stay unfilled, or it would hide the person. The slash ends about 12.7
         // from the centre, just within the radius of 13.
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(16, 16), 13, 13);
         p.drawLine(QPointF(7, 7), QPointF(25, 25));
       }},
      {254,
       [](QPainter& p) {
         Person(p, QColor(0x20, 0x90, 0x90));
         p.setPen(QPen(QColor(0x50, 0x50, 0x50), 3, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(20, 30), QPointF(29, 21));
         p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
         p.setBrush(QColor(0x50, 0x50, 0x50));
         p.drawEllipse(QPointF(29, 21), 3, 3);
       }},
      {161, [](QPainter& p) { Cabins(p, kGroupGreen); }},
      {13151,
       [](QPainter& p) {
         Cabins(p, kGroupGreen.lighter(140));
         ChainMark(p);
       }},
      {13149,
       [](QPainter& p) {
         // The lighter person goes first, so that the one in front overlaps it.
         Person(p, kUserBlue.lighter(130), 8, 0, 0.75);
         Person(p, kUserBlue, 0, 8, 0.75);
       }},
      {13150,
       [](QPainter& p) {
         Folder(p, QColor(0xF0, 0xD0, 0x70));
         p.setPen(QPen(Qt::black, 1));
         p.setBrush(kGroupGreen);
         for (int i = 0; i < 3; ++i) p.drawRect(7 + i * 7, 15, 5, 10);
       }},
      {162, [](QPainter& p) { Key(p, kKeyGold); }},
      {13152,
       [](QPainter& p) {
         Key(p, kKeyGold.lighter(140));
         ChainMark(p);
       }},
      {182, [](QPainter& p) { Sheet(p); }},
      {190,
       [](QPainter& p) {
         Folder(p, QColor(0xF0, 0xD0, 0x70));
         p.save();
         // Bell() does not restore the painter itself, hence the save and restore here. At 0.55
         // its width of 5 to 27 becomes about 10.8 to 22.9, inside the folder's front.
         p.translate(8, 11);
         p.scale(0.55, 0.55);
         Bell(p, kBellOrange);
         p.restore();
       }},
      {189, [](QPainter& p) { Bell(p, kBellOrange); }},
      {194,
       [](QPainter& p) {
         Bell(p, kBellOrange);
         Exclamation(p);
       }},
      {195,
       [](QPainter& p) {
         Bell(p, kBellOrange);
         p.setPen(QPen(Qt::black, 1));
         p.setBrush(QColor(0x40, 0x40, 0x60));
         p.drawRect(19, 16, 11, 14);
         p.setPen(QPen(QColor(0x60, 0xFF, 0x60), 1));
         p.drawLine(21, 20, 28, 20);
         p.drawLine(21, 24, 28, 24);
       }},
      {196,
       [](QPainter& p) {
         Bell(p, kGrey);
         ChainMark(p);
       }},
      {138, [](QPainter& p) { Lift(p); }},
  };
  return pictures;
}

// The menu marks: remove, add, change, view.
const std::map<int, Draw>& Marks() {
  static const std::map<int, Draw> marks = {
      {172,
       [](QPainter& p) {
         p.setPen(QPen(QColor(0xD0, 0x10, 0x10), 3, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(3, 3, 13, 13);
         p.drawLine(13, 3, 3, 13);
       }},
      {173,
       [](QPainter& p) {
         p.setPen(QPen(QColor(0x10, 0xA0, 0x10), 3, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(8, 2, 8, 14);
         p.drawLine(2, 8, 14, 8);
       }},
      {174,
       [](QPainter& p) {
         p.setPen(QPen(Qt::black, 1));
         p.setBrush(kKeyGold);
         p.drawPolygon(
             QPolygonF({QPointF(2, 14), QPointF(3, 10), QPointF(11, 2), QPointF(14, 5), QPointF(6, 13)}));
       }},
      {175,
       [](QPainter& p) {
         p.setPen(QPen(Qt::black, 1.5));
         p.setBrush(Qt::white);
         p.drawEllipse(QPointF(7, 7), 5, 5);
         p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
         // The handle starts at the rim: on the diagonal the lens ends near 7 + 3.5 = 10.5.
         p.drawLine(11, 11, 14, 14);
       }},
  };
  return marks;
}

// Paints one picture on a clear square of the given size and writes it as <id>.png, replacing a
// file of that name. Returns false when the image cannot be written.
bool Save(const QString& folder, int id, int size, const Draw& draw) {
  QImage image(size, size, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it must be cleared before drawing.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  // The painter has to let go of the image before it is saved.
  p.end();
  return image.save(QDir(folder).filePath(QString::number(id) + ".png"));
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Checked after the application object is made, because Qt removes the options it knows from
  // argc and argv.
  if (argc != 2) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // Makes missing parent folders too. If that fails, the first Save fails and the program ends
  // with 1; files written before a later failure stay.
  QDir().mkpath(folder);
  for (const auto& [id, draw] : Pictures())
    if (!Save(folder, id, 32, draw)) return 1;
  for (const auto& [id, draw] : Marks())
    if (!Save(folder, id, 16, draw)) return 1;
  return 0;
}
