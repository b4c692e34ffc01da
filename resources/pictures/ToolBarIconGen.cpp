// Draws the main window's tool-bar pictures as 16 x 16 PNG files named by their commands: one per
// button of the tool bar, and one for each of the nine user-tool launchers (a wrench with the
// tool's number) for an entry that names no picture of its own. Run by hand when a picture
// changes; its output is kept in toolbar/.
//   toolbar_icongen <folder>
#include <cmath>
#include <functional>
#include <vector>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 16;
const QColor kInk(0x20, 0x20, 0x20);
const QColor kBlue(0x20, 0x50, 0xC0);
const QColor kLightBlue(0xC8, 0xE0, 0xFF);
const QColor kRed(0xD0, 0x10, 0x10);
const QColor kGreen(0x10, 0x90, 0x30);
const QColor kGold(0xE0, 0xB0, 0x20);
const QColor kGrey(0x90, 0x90, 0x90);
const QColor kDarkGrey(0x50, 0x50, 0x50);

QPen Ink(double width = 1) { return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A sheet with written lines, its top left corner at (x, y).
void Page(QPainter& p, double x, double y, double w, double h, int lines) {
  p.setPen(Ink());
  p.setBrush(Qt::white);
  p.drawRect(QRectF(x + 0.5, y + 0.5, w - 1, h - 1));
  p.setPen(QPen(kGrey, 1));
  for (int i = 0; i < lines; ++i)
    p.drawLine(QPointF(x + 2.5, y + 3.5 + i * 2), QPointF(x + w - 2.5, y + 3.5 + i * 2));
}

// About: the information sign.
void About(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawEllipse(QPointF(8, 8), 7.5, 7.5);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 4.5), 1.5, 1.5);
  p.drawRect(QRectF(6.8, 7, 2.4, 6));
}

// Help: the pointer with a question mark.
void Help(QPainter& p) {
  p.setPen(Ink());
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(1.5, 1.5), QPointF(1.5, 12.5), QPointF(4, 10), QPointF(6, 14.5),
                           QPointF(7.5, 13.8), QPointF(5.6, 9.5), QPointF(9, 9.5)}));
  QPainterPath mark;
  mark.moveTo(9.5, 4.5);
  mark.cubicTo(9.5, 1, 15, 1, 15, 4.5);
  mark.cubicTo(15, 6.5, 12.3, 6.8, 12.3, 9.5);
  p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawEllipse(QPointF(12.3, 13), 1.3, 1.3);
}

// Journal pause: the journal's sheet held by the pause sign.
void JournalPause(QPainter& p) {
  Page(p, 0, 0, 11, 16, 6);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(kBlue);
  p.drawRect(QRectF(8.5, 5.5, 3, 10));
  p.drawRect(QRectF(12.5, 5.5, 3, 10));
}

// Journal preview: the sheet under a magnifying glass.
void JournalPreview(QPainter& p) {
  Page(p, 0, 0, 12, 15, 6);
  p.setPen(QPen(kDarkGrey, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(11.5, 11.5), QPointF(14.8, 14.8));
  p.setPen(Ink(1.3));
  p.setBrush(kLightBlue);
  p.drawEllipse(QPointF(9, 9), 3.8, 3.8);
}

// An arrow along x from x0 to x1 (its point at x1) at height y.
void HorizontalArrow(QPainter& p, double x0, double x1, double y, const QColor& color) {
  const double dir = x1 > x0 ? 1 : -1;
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(QPolygonF({QPointF(x0, y - 1.3), QPointF(x1 - dir * 4, y - 1.3),
                           QPointF(x1 - dir * 4, y - 3.8), QPointF(x1, y), QPointF(x1 - dir * 4, y + 3.8),
                           QPointF(x1 - dir * 4, y + 1.3), QPointF(x0, y + 1.3)}));
}

// Mode switch, settings and work: two arrows going both ways.
void ModeSwitch(QPainter& p) {
  HorizontalArrow(p, 1, 15, 4.5, kGreen);
  HorizontalArrow(p, 15, 1, 11.5, kBlue);
}

// Layout reset: a window holding the three panes in their first places (tree, lifts, journal).
void Layout(QPainter& p) {
  p.setPen(Ink());
  p.setBrush(Qt::white);
  p.drawRect(QRectF(0.5, 1.5, 15, 13));
  p.fillRect(QRectF(1, 2, 14, 2.5), kBlue);
  p.setPen(QPen(kDarkGrey, 1));
  p.drawLine(QPointF(5.5, 4.5), QPointF(5.5, 10.5));
  p.drawLine(QPointF(1, 10.5), QPointF(15, 10.5));
  p.fillRect(QRectF(1, 5, 4.5, 5.5), QColor(0xE0, 0xE0, 0xE0));
  p.fillRect(QRectF(6, 5, 9, 5.5), kLightBlue);
  p.fillRect(QRectF(1, 11, 14, 3), QColor(0xFF, 0xF0, 0xC0));
}

// Lift display: a lift's doors with the direction lamps, and the brush that paints them.
void LiftDisplay(QPainter& p) {
  p.setPen(Ink());
  p.setBrush(kGrey);
  p.drawRect(QRectF(0.5, 4.5, 10, 11));
  p.setBrush(QColor(0xD8, 0xD8, 0xD8));
  p.drawRect(QRectF(1.5, 5.5, 4, 10));
  p.drawRect(QRectF(5.5, 5.5, 4, 10));
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  p.drawPolygon(QPolygonF({QPointF(3, 3), QPointF(5, 0.5), QPointF(7, 3)}));
  p.setBrush(kRed);
  p.drawPolygon(QPolygonF({QPointF(6.5, 0.5), QPointF(10.5, 0.5), QPointF(8.5, 3)}));
  p.setPen(QPen(QColor(0xA0, 0x60, 0x20), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(15, 2), QPointF(11.5, 7.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE0, 0x20, 0xC0));
  p.drawPolygon(QPolygonF({QPointF(10.2, 6.8), QPointF(12.6, 8.3), QPointF(10.5, 12), QPointF(9, 11)}));
}

// Passwords: a padlock.
void Passwords(QPainter& p) {
  p.setPen(QPen(kDarkGrey, 2));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(4, 1, 8, 10), 0, 180 * 16);
  p.drawLine(QPointF(4, 6), QPointF(4, 8));
  p.drawLine(QPointF(12, 6), QPointF(12, 8));
  p.setPen(Ink());
  p.setBrush(kGold);
  p.drawRoundedRect(QRectF(1.5, 7.5, 13, 8), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawEllipse(QPointF(8, 10.5), 1.4, 1.4);
  p.drawRect(QRectF(7.4, 11, 1.2, 3));
}

// Alarm clock: a clock face between two bells.
void AlarmClock(QPainter& p) {
  p.setPen(Ink());
  p.setBrush(kRed);
  p.drawChord(QRectF(0.5, 0.5, 6, 6), 45 * 16, 180 * 16);
  p.drawChord(QRectF(9.5, 0.5, 6, 6), -45 * 16, 180 * 16);
  p.setPen(Ink(1.2));
  p.drawLine(QPointF(4, 13.5), QPointF(2.5, 15.2));
  p.drawLine(QPointF(12, 13.5), QPointF(13.5, 15.2));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 9), 6, 6);
  p.setPen(QPen(kInk, 1.3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8, 9), QPointF(8, 5));
  p.drawLine(QPointF(8, 9), QPointF(10.8, 10.5));
}

// A key lying from its bow at the top left to its bit at the bottom right.
void Key(QPainter& p, double x, double y) {
  p.save();
  p.translate(x, y);
  p.setPen(QPen(kInk, 0.8));
  p.setBrush(kGold);
  QPainterPath key;
  key.addEllipse(QPointF(3.5, 3.5), 3.3, 3.3);
  key.addPolygon(QPolygonF({QPointF(5, 6.2), QPointF(6.2, 5), QPointF(13.4, 12.2), QPointF(12.2, 13.4)}));
  key.addPolygon(QPolygonF({QPointF(9.5, 9.1), QPointF(10.6, 8), QPointF(12.3, 9.7), QPointF(11.2, 10.8)}));
  key.addPolygon(QPolygonF({QPointF(11.5, 11.1), QPointF(12.6, 10), QPointF(14, 11.4), QPointF(12.9, 12.5)}));
  p.drawPath(key.simplified());
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(2.8, 2.8), 1.1, 1.1);
  p.restore();
}

// Service keys: the book of keys.
void ServiceKeys(QPainter& p) {
  p.setPen(Ink());
  p.setBrush(kBlue);
  p.drawRect(QRectF(0.5, 0.5, 11, 14));
  p.setPen(QPen(Qt::white, 1));
  p.drawLine(QPointF(2.5, 1), QPointF(2.5, 14));
  p.fillRect(QRectF(4, 3, 6, 2), Qt::white);
  Key(p, 2.5, 2.5);
}

// Loudspeaker check: a loudspeaker sounding.
void Loudspeaker(QPainter& p) {
  p.setPen(Ink());
  p.setBrush(kDarkGrey);
  p.drawPolygon(QPolygonF({QPointF(0.5, 5.5), QPointF(3.5, 5.5), QPointF(8, 1.5), QPointF(8, 14.5),
                           QPointF(3.5, 10.5), QPointF(0.5, 10.5)}));
  p.setPen(QPen(kBlue, 1.3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(6, 5, 6, 6), -50 * 16, 100 * 16);
  p.drawArc(QRectF(5, 2.5, 10, 11), -55 * 16, 110 * 16);
}

// Microphone check: a microphone on its stand.
void Microphone(QPainter& p) {
  p.setPen(QPen(kDarkGrey, 1.3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(3.5, 3, 9, 9), 180 * 16, 180 * 16);
  p.drawLine(QPointF(8, 12), QPointF(8, 14.5));
  p.drawLine(QPointF(4.5, 15), QPointF(11.5, 15));
  p.setPen(Ink());
  p.setBrush(kGrey);
  p.drawRoundedRect(QRectF(5.5, 0.5, 5, 10), 2.5, 2.5);
  p.setPen(QPen(kDarkGrey, 1));
  for (double y : {3.5, 5.5, 7.5}) p.drawLine(QPointF(6.5, y), QPointF(9.5, y));
}

// Unviewed faults: the list of faults under the warning sign.
void Faults(QPainter& p) {
  Page(p, 0, 0, 12, 14, 5);
  p.setPen(QPen(kInk, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(0xFF, 0xD0, 0x00));
  p.drawPolygon(QPolygonF({QPointF(10.5, 5.5), QPointF(15.5, 15.5), QPointF(5.5, 15.5)}));
  p.setPen(QPen(kRed, 1.6, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(10.5, 8.5), QPointF(10.5, 12.2));
  p.drawPoint(QPointF(10.5, 14));
}

// Message to the journal: the sheet and the pencil that writes on it.
void WriteMessage(QPainter& p) {
  Page(p, 0, 1, 12, 15, 6);
  p.save();
  p.translate(13.5, 1.5);
  p.rotate(45);
  p.setPen(QPen(kInk, 0.8));
  p.setBrush(kGold);
  p.drawRect(QRectF(-1.6, 0, 3.2, 9));
  p.setBrush(QColor(0xF0, 0x90, 0xA0));
  p.drawRect(QRectF(-1.6, -1.5, 3.2, 1.5));
  p.setBrush(QColor(0xF0, 0xD8, 0xB0));
  p.drawPolygon(QPolygonF({QPointF(-1.6, 9), QPointF(1.6, 9), QPointF(0, 12.5)}));
  p.restore();
}

// The digits of the user tools' numbers, 3 x 5 dots each, rows from the top.
const char* const kDigits[10][5] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"},
    {"###", "..#", "###", "#..", "###"}, {"###", "..#", "###", "..#", "###"},
    {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", ".#.", ".#.", ".#."},
    {"###", "#.#", "###", "#.#", "###"}, {"###", "#.#", "###", "..#", "###"},
};

// A user tool: the wrench, and the tool's number in the bottom left corner.
void UserTool(QPainter& p, int number) {
  QPainterPath wrench;
  wrench.addEllipse(QPointF(5.5, 4.3), 3.9, 3.9);
  // The handle and the jaw's opening, upright about the head's middle, then turned.
  QPainterPath handle;
  handle.addRoundedRect(QRectF(-1.6, 2, 3.2, 12), 1.5, 1.5);
  QPainterPath jaw;
  jaw.addRect(QRectF(-1.5, -5, 3, 4.5));
  QTransform turn;
  turn.translate(5.5, 4.3);
  turn.rotate(-45);
  wrench = wrench.united(turn.map(handle)).subtracted(turn.map(jaw));
  p.setPen(QPen(kInk, 0.8));
  p.setBrush(QColor(0xB0, 0xB8, 0xC0));
  p.drawPath(wrench);

  p.setPen(QPen(kInk, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(0.5, 7.5, 6, 8));
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (kDigits[number][row][col] == '#') p.fillRect(2 + col, 9 + row, 1, 1, kInk);
    }
  }
}

struct Picture {
  int command;
  std::function<void(QPainter&)> draw;
};

std::vector<Picture> Pictures() {
  std::vector<Picture> out = {
      {57664, About},        {32781, JournalPause}, {32796, JournalPreview}, {32777, ModeSwitch},
      {32771, Layout},       {32803, LiftDisplay},  {32788, Passwords},      {32812, AlarmClock},
      {32816, ServiceKeys},  {32820, Loudspeaker},  {34322, Microphone},     {137, Faults},
      {32779, WriteMessage}, {57669, Help},
  };
  // The first tool is command 144, the others 267 to 274.
  for (int tool = 1; tool <= 9; ++tool)
    out.push_back({tool == 1 ? 144 : 265 + tool, [tool](QPainter& p) { UserTool(p, tool); }});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) return 2;
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  for (const Picture& pic : Pictures()) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    pic.draw(p);
    p.end();
    if (!image.save(folder.filePath(QString::number(pic.command) + ".png"), "PNG")) return 1;
  }
  return 0;
}
