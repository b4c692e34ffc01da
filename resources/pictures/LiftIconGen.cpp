// Draws the lift state pictures of the console's views as 32 x 32 PNG files named by their
// resource numbers. Run by hand when a picture changes; its output is kept in lift/.
//   lift_icongen <folder>
#include <cmath>
#include <functional>
#include <map>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// The symbols' coordinates are written for 32 pixels. Changing this alone would resize the image
// and the full fills but not the drawings.
constexpr int kSize = 32;
const QColor kRed(0xFF, 0, 0);
const QColor kYellow(0xFF, 0xFF, 0);
const QColor kGrey(0x80, 0x80, 0x80);

using Symbol = std::function<void(QPainter&, int column)>;

// Column 0 lets the cell show through, 1 is on red, 2 on yellow.
void Background(QPainter& p, int column) {
  // main clears the image to transparent first, so a column that matches neither test keeps its
  // transparency.
  if (column == 1) p.fillRect(0, 0, kSize, kSize, kRed);
  if (column == 2) p.fillRect(0, 0, kSize, kSize, kYellow);
}

// The two curves mirror each other about x = 16. The clapper and the knob come after the body so
// that they lie over its outline.
void Bell(QPainter& p, int) {
  QPainterPath path;
  path.moveTo(6, 24);
  path.cubicTo(9, 21, 9, 8, 16, 6);
  path.cubicTo(23, 8, 23, 21, 26, 24);
  path.closeSubpath();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0xA0, 0xA0, 0xA0));
  p.drawPath(path);
  p.drawEllipse(QPointF(16, 26), 2.5, 2.5);
  p.drawRect(15, 3, 2, 3);
}

void Match(QPainter& p, int) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xC8, 0x96, 0x50));
  p.drawPolygon(QPolygonF({QPointF(8, 28), QPointF(10, 30), QPointF(22, 14), QPointF(20, 12)}));
  p.setBrush(QColor(0x90, 0x20, 0x20));
  p.drawEllipse(QPointF(21, 12), 3, 3);
  // The flame starts at (21, 10), inside the head's circle, and is painted last, so its foot
  // covers the top of the head.
  QPainterPath flame;
  flame.moveTo(21, 10);
  flame.cubicTo(15, 6, 22, 2, 23, 1);
  flame.cubicTo(28, 5, 27, 10, 21, 10);
  p.setBrush(QColor(0xFF, 0x90, 0x00));
  p.drawPath(flame);
}

void Gear(QPainter& p, int) {
  QPainterPath path;
  constexpr int teeth = 8;
  // Each of the 16 steps covers 22.5 degrees at one radius, 13 for a tooth and 9.5 for a gap. The
  // line from one step's end to the next step's start, at the same angle, makes the flank of the
  // tooth.
  for (int i = 0; i < teeth * 2; ++i) {
    const double a0 = (i * M_PI) / teeth, a1 = ((i + 1) * M_PI) / teeth;
    const double r = i % 2 ? 9.5 : 13;
    const QPointF p0(16 + r * std::cos(a0), 16 + r * std::sin(a0)),
        p1(16 + r * std::cos(a1), 16 + r * std::sin(a1));
    if (i == 0)
      path.moveTo(p0);
    else
      path.lineTo(p0);
    path.lineTo(p1);
  }
  path.closeSubpath();
  // The circle belongs to the same path, and a painter path fills by the odd-even rule, so it
  // becomes a hole through which the background shows.
  path.addEllipse(QPointF(16, 16), 4, 4);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0x90, 0x90, 0x90));
  p.drawPath(path);
}

QPainterPath HandPath() {
  QPainterPath hand;
  // The palm comes first, then four fingers 3.3 apart, at x = 10, 13.3, 16.6 and 19.9, the outer
  // two starting 2 pixels lower, and last the thumb.
  hand.addRoundedRect(10, 14, 13, 12, 3, 3);
  for (int i = 0; i < 4; ++i)
    hand.addRoundedRect(10 + i * 3.3, 6 + (i == 0 || i == 3 ? 2 : 0), 3, 10, 1.5, 1.5);
  hand.addRoundedRect(21, 14, 7, 3, 1.5, 1.5);
  // Merges the overlapping pieces into one outline. Without it the pen would draw their edges
  // across the palm.
  return hand.simplified();
}

void OpenHand(QPainter& p, int column) {
  // The black square fills the picture; the hand takes the column's colour.
  p.fillRect(2, 2, 28, 28, Qt::black);
  p.setPen(QPen(Qt::black, 1));
  // The column's colour goes into the hand because the picture is listed without a background. The
  // two-pixel rim around the black square stays transparent.
  p.setBrush(column == 1 ? kRed : column == 2 ? kYellow : Qt::white);
  p.drawPath(HandPath());
}

// Painted from back to front: base, button, finger, hand. The finger ends at y = 20 and the button
// begins at 19, so the finger overlaps it.
void PushButton(QPainter& p, int) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0x60, 0x60, 0x60));
  p.drawRect(6, 24, 20, 5);
  p.setBrush(kRed);
  p.drawEllipse(QRectF(10, 19, 12, 6));
  p.setBrush(QColor(0xF0, 0xC8, 0xA0));
  p.drawRoundedRect(13, 4, 6, 16, 3, 3);
  p.drawRoundedRect(11, 9, 12, 8, 3, 3);
}

void Door(QPainter& p, int) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(8, 3, 16, 26);
  p.setBrush(QColor(0x80, 0x80, 0x00));
  // The leaf hangs on the frame's left side at x = 8. Its free edge at x = 17 sits lower, from 7
  // to 31 against 3 to 29, which makes it look open.
  p.drawPolygon(QPolygonF({QPointF(8, 3), QPointF(17, 7), QPointF(17, 31), QPointF(8, 29)}));
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(15, 18), 1, 1);
}

void Lightning(QPainter& p, int) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPolygon(QPolygonF({QPointF(19, 2), QPointF(8, 18), QPointF(15, 18), QPointF(11, 30), QPointF(24, 12),
                           QPointF(17, 12), QPointF(22, 2)}));
}

void CabinCrossed(QPainter& p, int) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0x00, 0x80, 0x80));
  p.drawRect(8, 4, 16, 24);
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(16, 4, 16, 28);
  // The cross is wider than the cabin and drawn last, so it runs over the outline and out on both
  // sides.
  p.setPen(QPen(QColor(0x20, 0x20, 0x20), 3));
  p.drawLine(4, 4, 28, 28);
  p.drawLine(28, 4, 4, 28);
}

void Lamp(QPainter& p, int column) {
  // Its red disc stands on the cell itself; only the last column has a background.
  if (column == 2) Background(p, column);
  p.setPen(QPen(Qt::black, 1));
  // Column 0 is the unlit lamp, a white disc without rays, and ends here.
  if (column == 0) {
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 16), 8, 8);
    return;
  }
  p.setPen(QPen(kRed, 2));
  // Eight rays 45 degrees apart run from radius 10 to 14, leaving a gap around the disc of radius
  // 8.
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4;
    p.drawLine(QPointF(16 + 10 * std::cos(a), 16 + 10 * std::sin(a)),
               QPointF(16 + 14 * std::cos(a), 16 + 14 * std::sin(a)));
  }
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(kRed);
  p.drawEllipse(QPointF(16, 16), 8, 8);
}

void Shield(QPainter& p, int) {
  QPainterPath path;
  path.moveTo(16, 3);
  path.lineTo(27, 7);
  path.cubicTo(27, 18, 22, 25, 16, 29);
  path.cubicTo(10, 25, 5, 18, 5, 7);
  path.closeSubpath();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0x00, 0xA0, 0x40));
  p.drawPath(path);
  p.setBrush(QColor(0x80, 0x00, 0x80));
  p.drawEllipse(QPointF(16, 14), 4.5, 4.5);
  p.drawRect(15, 18, 2, 6);
}

// The thick ends stop at x = 13 and x = 19. Two thin strands from each reach into the gap without
// meeting, so the cable looks torn.
void Cable(QPainter& p, int) {
  p.setPen(QPen(QColor(0x00, 0xC0, 0xC0), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(3, 20, 13, 14);
  p.drawLine(19, 18, 29, 12);
  p.setPen(QPen(QColor(0xB0, 0x60, 0x00), 1.5));
  p.drawLine(13, 14, 15, 12);
  p.drawLine(13, 14, 15, 15);
  p.drawLine(19, 18, 17, 16);
  p.drawLine(19, 18, 17, 19);
}

// Paints no background of its own: Info sets it on a coloured square, and picture 244 puts it
// straight on the transparent image.
void LetterI(QPainter& p, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(16, 7), 3, 3);
  p.drawRect(13, 12, 6, 14);
  p.drawRect(11, 24, 10, 3);
}

void Info(QPainter& p, int column) {
  // Its own backgrounds: light grey, blue, yellow.
  p.fillRect(2, 2, 28, 28,
             column == 1   ? QColor(0, 0, 0xFF)
             : column == 2 ? kYellow
                           : QColor(0xD0, 0xD0, 0xD0));
  LetterI(p, Qt::white);
}

void Plug(QPainter& p, int) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0x40, 0x40, 0x40));
  p.drawRoundedRect(8, 10, 16, 12, 3, 3);
  p.setBrush(QColor(0xC0, 0xC0, 0xC0));
  p.drawRect(11, 3, 3, 7);
  p.drawRect(18, 3, 3, 7);
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(16, 22, 16, 30);
}

void GreySquare(QPainter& p, int) { p.fillRect(0, 0, kSize, kSize, QColor(0xC0, 0xC0, 0xC0)); }

void Stop(QPainter& p, int) {
  QPolygonF oct;
  for (int i = 0; i < 8; ++i) {
    // Starting half a step round, at 22.5 degrees, gives the octagon flat sides at the top,
    // bottom, left and right. Corners at radius 14 put those sides about 12.9 from the middle.
    const double a = M_PI / 8 + i * M_PI / 4;
    oct << QPointF(16 + 14 * std::cos(a), 16 + 14 * std::sin(a));
  }
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(kRed);
  p.drawPolygon(oct);
  QFont font("Liberation Sans");
  // A size in pixels keeps the text independent of the screen's resolution. Qt substitutes another
  // family when this one is not installed, which would change the picture.
  font.setPixelSize(9);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, "STOP");
}

// An arrow pointing up, turned by the angle about the picture's middle.
void Arrow(QPainter& p, double angle, const QColor& color, double dx = 0) {
  p.save();
  // Moving the origin before turning makes the arrow turn about its own middle. Positive angles go
  // clockwise, so 90 points right, 180 down and -90 left, and dx shifts sideways whatever the
  // angle.
  p.translate(16 + dx, 16);
  p.rotate(angle);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(QPolygonF({QPointF(0, -12), QPointF(9, -2), QPointF(3, -2), QPointF(3, 12), QPointF(-3, 12),
                           QPointF(-3, -2), QPointF(-9, -2)}));
  p.restore();
}

void Question(QPainter& p, int) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x00, 0xA0, 0x00));
  p.drawEllipse(QPointF(16, 16), 14, 14);
  QFont font("Liberation Sans");
  font.setPixelSize(22);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, "?");
}

void Intercom(QPainter& p) {
  QFont font("Liberation Sans");
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QString::fromUtf8("ГГС"));
}

// One output file. The column is passed to `draw` even when `background` is false, since some
// symbols choose their own colours by it.
struct Picture {
  int resource;
  Symbol draw;
  int column;
  bool background;  // the column's background under the symbol
};

// The position in `numbers` sets the column, not the size of the number: {149, 151, 150} makes 149
// transparent, 151 red and 150 yellow. A fourth number would get column 3, for which Background
// paints nothing.
void Add(std::vector<Picture>& out, std::initializer_list<int> numbers, Symbol draw, bool background = true) {
  int column = 0;
  for (int n : numbers) out.push_back({n, draw, column++, background});
}

std::vector<Picture> Pictures() {
  std::vector<Picture> out;
  // Draws nothing, yet a fully transparent 133.png is still written.
  out.push_back({133, [](QPainter&, int) {}, 0, false});
  Add(out, {149, 151, 150}, Bell);
  Add(out, {250, 251, 252}, Match);
  Add(out, {167, 168, 170}, Gear);
  Add(out, {171, 172, 175}, OpenHand, false);
  Add(out, {164, 165, 166}, PushButton);
  Add(out, {176, 178, 180}, Door);
  Add(out, {155, 156, 157}, Lightning);
  Add(out, {158, 159, 160}, CabinCrossed);
  Add(out, {246, 247, 248}, Lamp, false);
  Add(out, {191, 192, 193}, Shield);
  Add(out, {152, 153, 154}, Cable);
  Add(out, {235, 236, 237}, Info, false);
  Add(out, {286, 287, 288}, Plug);
  out.push_back({139, GreySquare, 0, false});
  out.push_back({243, Stop, 0, false});
  // The grey arrow points up right of the middle and the black one down left of it. They overlap
  // slightly, and the black one, drawn second, lies on top.
  out.push_back({239,
                 [](QPainter& p, int) {
                   Arrow(p, 0, kGrey, 5);
                   Arrow(p, 180, Qt::black, -5);
                 },
                 0, false});
  out.push_back({240, [](QPainter& p, int) { Arrow(p, -90, Qt::black); }, 0, false});
  out.push_back({241, [](QPainter& p, int) { Arrow(p, 90, Qt::black); }, 0, false});
  out.push_back({242, [](QPainter& p, int) { Arrow(p, 0, Qt::black); }, 0, false});
  out.push_back({245, Question, 0, false});
  out.push_back({215, [](QPainter& p, int) { Intercom(p); }, 0, false});
  out.push_back({216,
                 [](QPainter& p, int) {
                   p.fillRect(0, 0, kSize, kSize, kRed);
                   Intercom(p);
                 },
                 0, false});
  out.push_back({244, [](QPainter& p, int) { LetterI(p, Qt::white); }, 0, false});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before text is drawn with fonts. It also takes Qt's own options, such as -platform,
  // out of argc, so the count is checked after it.
  QGuiApplication app(argc, argv);
  if (argc != 2) return 2;
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  for (const Picture& pic : Pictures()) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn.
    image.fill(Qt::transparent);
    // Each picture gets a fresh painter, so no pen, brush or font carries over from the one
    // before.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (pic.background) Background(p, pic.column);
    pic.draw(p, pic.column);
    // The painter has to let go of the image before it is saved.
    p.end();
    // Saving does not create the folder, so it must exist. The first failure ends the run with 1,
    // and the files written before it stay.
    if (!image.save(folder.filePath(QString::number(pic.resource) + ".png"), "PNG")) return 1;
  }
  return 0;
}
