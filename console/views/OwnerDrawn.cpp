/*
 * Draws custom buttons with QPainter: bevelled keys, a display with two text lines or a
 * 32-position graph, and a grid of signal cells, along with a hand cursor and small record marks.
 * The keys share one paint sequence in their base class, and a derived key supplies its face,
 * usually as a list of text lines laid out by a helper. Keys with lower texts ask their owner
 * about rights while painting. The display and the grid repaint themselves entirely from the
 * values they hold. Mouse handlers end in the Qt base call, which keeps the normal button signals
 * working.
 */
#include "console/views/OwnerDrawn.h"

#include <QBitmap>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/link/errors/ErrorXML.h"
#include "console/model/UserRights.h"
#include "platform/text/Format.h"

namespace vexo::views {

namespace {

const QColor kSilver(192, 192, 192);

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }

// The size is in the units FontPixels converts from, not in pixels.
QFont KeyFont(const char* family, int size) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(FontPixels(size));
  f.setWeight(QFont::Bold);
  return f;
}

QFont ArialFont(int size) { return KeyFont("Liberation Sans", size); }

// Centred on x with its baseline at y.
void DrawCentred(QPainter& p, int x, int y, const QString& text) {
  // Half the width is rounded down: a text 101 pixels wide centred on 50 starts at 0.
  const int w = p.fontMetrics().horizontalAdvance(text);
  p.drawText(QPoint(x - w / 2, y), text);
}

// A text is either a ready string or a resource number that is loaded here.
std::wstring TextOf(const CTwoFunc::Text& t) {
  if (const auto* s = std::get_if<std::wstring>(&t)) return *s;
  return StrFromRes(std::get<std::uint32_t>(t));
}

}  // namespace

QCursor HandCursor() {
  // A pointing hand: the finger up from a palm, black outline on white.
  QPixmap pm(32, 32);
  // A new pixmap has undefined contents, so it must be cleared before the shape is drawn.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  QPainterPath path;
  path.moveTo(10, 1);
  path.lineTo(13, 1);
  path.lineTo(13, 11);
  path.lineTo(24, 13);
  path.lineTo(24, 24);
  path.lineTo(20, 30);
  path.lineTo(9, 30);
  path.lineTo(3, 19);
  path.lineTo(5, 17);
  path.lineTo(10, 21);
  path.closeSubpath();
  p.drawPath(path);
  p.drawLine(16, 13, 16, 18);
  p.drawLine(20, 13, 20, 18);
  // The painter has to let go of the pixmap before the cursor is made from it.
  p.end();
  // The hot spot (11, 1) lies on the fingertip, the path's top edge from x 10 to 13.
  return QCursor(pm, 11, 1);
}

// Every id other than 12131 gives the flag.
QPixmap CheckPointBitmap(int id) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  if (id == 12131) {
    // New record: a yellow star-burst dot.
    p.setPen(QPen(QColor(128, 96, 0), 1));
    p.setBrush(QColor(255, 220, 0));
    p.drawEllipse(3, 3, 9, 9);
  } else {
    // Marked record: a red flag on a pole.
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(3, 1, 3, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    p.drawRect(4, 2, 9, 6);
  }
  return pm;
}

// ---- The keys

COwnerKey::COwnerKey(QWidget* parent) : QAbstractButton(parent) { UpdateCursor(); }

void COwnerKey::mousePressEvent(QMouseEvent* e) {
  // Set before the base call, because that call repaints the button and paintEvent picks the bevel
  // by this flag.
  if (e->button() == Qt::LeftButton) m_pressed = true;
  QAbstractButton::mousePressEvent(e);
}

void COwnerKey::mouseReleaseEvent(QMouseEvent* e) {
  // Cleared before the base call, which may emit the click, so a slot that repaints the key sees
  // it raised.
  if (e->button() == Qt::LeftButton) m_pressed = false;
  QAbstractButton::mouseReleaseEvent(e);
}

void COwnerKey::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) UpdateCursor();
  QAbstractButton::changeEvent(e);
}

// The hand marks a key that can be pressed; a disabled key falls back to the cursor it inherits
// from its parent. The constructor calls this too, since changeEvent reports only later changes.
void COwnerKey::UpdateCursor() {
  if (isEnabled())
    setCursor(HandCursor());
  else
    unsetCursor();
}

void COwnerKey::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.setPen(QPen(Qt::black, 3));
  p.setBrush(Face());
  p.drawRoundedRect(r.adjusted(1, 1, -2, -2), 10, 10);
  // The face goes between the frame and the bevel, so the bevel strokes stay on top of whatever a
  // derived key paints.
  DrawFace(p, r);
  // The bevel: lit from the top left when up, from the bottom right when held down.
  const int left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;
  p.setPen(QPen(kSilver, 3));
  if (!m_pressed) {
    p.drawLine(right - 4, top + 5, right - 4, bottom - 5);
    p.drawLine(right - 5, bottom - 4, left + 5, bottom - 4);
  } else {
    p.drawLine(right - 5, top + 3, left + 5, top + 3);
    p.drawLine(left + 3, top + 5, left + 3, bottom - 5);
  }
}

// Each baseline is given in tenths of the key's height: 5 tenths of a 60-pixel key puts it 30
// pixels below the top. The centre is taken from the width alone, so the rectangle must start at x
// 0, as rect() does. Empty lines are skipped, and a font size of 0 means the widget's own font.
void COwnerKey::DrawLines(QPainter& p, const QRect& r, const std::vector<KeyLine>& lines) {
  for (const KeyLine& l : lines) {
    if (l.text.empty()) continue;
    p.setFont(l.fontSize ? ArialFont(l.fontSize) : font());
    switch (l.ink) {
      case KeyInk::Dc:
        // This ink follows the palette, while the other three are fixed colours.
        p.setPen(palette().color(QPalette::ButtonText));
        break;
      case KeyInk::Black:
        p.setPen(Qt::black);
        break;
      case KeyInk::White:
        p.setPen(Qt::white);
        break;
      case KeyInk::Silver:
        p.setPen(kSilver);
        break;
    }
    DrawCentred(p, r.width() / 2, r.top() + l.tenths * r.height() / 10, Q(l.text));
  }
}

CFunc::CFunc(std::wstring t1, std::wstring t2, std::wstring t3, QWidget* parent)
    : COwnerKey(parent), m_text1(std::move(t1)), m_text2(std::move(t2)), m_text3(std::move(t3)) {}

void CFunc::DrawFace(QPainter& p, const QRect& r) { DrawLines(p, r, FuncLines(m_text1, m_text2, m_text3)); }

CFuncSvetra::CFuncSvetra(std::wstring text, QWidget* parent) : COwnerKey(parent), m_text(std::move(text)) {}

void CFuncSvetra::DrawFace(QPainter& p, const QRect& r) { DrawLines(p, r, {{m_text, 5, 0, KeyInk::Dc}}); }

bool RightsKeyOwner::HasLiftRight(int right) const { return m_rights.HasRight(right, m_access); }

// Resource numbers are turned into strings once, here. The owner is only pointed to and is asked
// again at each paint, so it must outlive the key's painting; without an owner the key counts as
// having no right.
CTwoFunc::CTwoFunc(const IKeyOwner* owner, const Text& upper1, const Text& upper2, const Text& lower1,
                   const Text& lower2, bool rightsCheck, QWidget* parent)
    : COwnerKey(parent),
      m_upper1(TextOf(upper1)),
      m_upper2(TextOf(upper2)),
      m_lower1(TextOf(lower1)),
      m_lower2(TextOf(lower2)),
      m_rightsCheck(rightsCheck),
      m_owner(owner) {}

// Replaces three of the four texts and empties the second upper one, so no text from the
// constructor remains.
void CTwoFunc::SetTexts(const std::wstring& upper1, const std::wstring& lower1, const std::wstring& lower2) {
  m_upper1 = upper1;
  m_upper2.clear();
  m_lower1 = lower1;
  m_lower2 = lower2;
}

void CTwoFunc::DrawFace(QPainter& p, const QRect& r) {
  // The right is looked up during painting, so a change in rights shows at the next repaint
  // without telling the key.
  const auto has = [this](int right) { return m_owner && m_owner->HasLiftRight(right); };
  const bool shown = LowerTextsShown(m_lit, m_rightsCheck, has, kRightUnitService);
  DrawLines(p, r, TwoFuncLines(m_upper1, m_upper2, m_lower1, m_lower2, m_lit, shown));
}

CTwoFuncSvetra::CTwoFuncSvetra(const IKeyOwner* owner, std::wstring upper, std::wstring lower1,
                               std::wstring lower2, bool rightsCheck, QWidget* parent)
    : COwnerKey(parent),
      m_upper(std::move(upper)),
      m_lower1(std::move(lower1)),
      m_lower2(std::move(lower2)),
      m_rightsCheck(rightsCheck),
      m_owner(owner) {}

void CTwoFuncSvetra::DrawFace(QPainter& p, const QRect& r) {
  const auto has = [this](int right) { return m_owner && m_owner->HasLiftRight(right); };
  // Works as in CTwoFunc, but the lower texts depend on the controller link right instead of the
  // unit service right.
  const bool shown = LowerTextsShown(m_lit, m_rightsCheck, has, kRightControllerLink);
  DrawLines(p, r, TwoFuncSvetraLines(m_upper, m_lower1, m_lower2, m_lit, shown));
}

void CShift::DrawFace(QPainter& p, const QRect& r) {
  const QFont f = ArialFont(800);
  p.setFont(f);
  p.setPen(palette().color(QPalette::ButtonText));
  // A quarter of the font size below the middle roughly centres a capital letter: with height 60
  // and a 32-pixel font the baseline is at 30 + 8 = 38.
  DrawCentred(p, r.width() / 2, r.top() + r.height() / 2 + f.pixelSize() / 4, QStringLiteral("F"));
}

void CShiftSvetra::DrawFace(QPainter& p, const QRect& r) {
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::white);
  // Fills the upper half. QRect takes inclusive corners and right() is one less than the width,
  // hence the + 1: a 60 by 60 key gets the corners (2, 2) and (58, 30).
  p.drawRect(QRect(QPoint(r.left() + 2, r.top() + 2), QPoint(r.right() + 1 - 2, (r.bottom() + 1) / 2)));
}

// ---- The display

CDisplay::CDisplay(QWidget* parent) : QAbstractButton(parent) {}

// In graphic mode the next paint replaces this text with the letter and the position.
void CDisplay::SetText1(const std::wstring& text) {
  m_line1 = text;
  update();
}

void CDisplay::SetText2(const std::wstring& text) {
  m_line2 = text;
  update();
}

void CDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const int h = r.height();
  const QColor back = palette().color(QPalette::Window);
  p.fillRect(r, back);
  p.setFont(KeyFont("Liberation Mono", 840));
  p.setPen(palette().color(QPalette::WindowText));
  const int ascent = p.fontMetrics().ascent();
  // Text mode: drawText takes a baseline, so the ascent is added to the top of each half. With
  // height 80 and ascent 20 the baselines are 20 and 60.
  if (!m_graphic) {
    if (!m_line1.empty()) p.drawText(QPoint(0, ascent), Q(m_line1));
    if (!m_line2.empty()) p.drawText(QPoint(0, h / 2 + ascent), Q(m_line2));
    return;
  }
  const DisplayBar bar = DisplayBarOf(r.left(), r.width());
  // Each of the 32 positions fills half a step and leaves the rest as a gap: with a step of 8,
  // bars 4 pixels wide start at x0, x0 + 8 and so on up to x0 + 248.
  const int s = bar.step, half = s / 2;
  // Painting overwrites the stored first line, for example with "A: 5" for letter A and position
  // 5.
  m_line1 = Format(L"%c: %d", static_cast<int>(m_letter), m_value);
  p.drawText(QPoint(0, ascent), Q(m_line1));
  // One pixel row at a time from the bottom up, as segments of black or of the background.
  int y = r.bottom();
  // All loops below share y and move it up, so their order fixes the picture. With height 100, the
  // scale takes rows 99 and 98, the position marker 97 to 90, a blank row 89, and the data 88 to
  // 57.
  const auto segment = [&](int x, int length, const QColor& c) { p.fillRect(x, y, length, 1, c); };
  for (int row = 0; row < 2; ++row, --y) {
    segment(bar.x0, bar.width, back);
    for (int k = 0; k < 32; ++k) segment(bar.x0 + k * s, half, Qt::black);
  }
  for (int row = 0; row < 8; ++row, --y) {
    segment(bar.x0, bar.width - half, back);
    // Positions count from 1 and 0 means no marker; position 5 with a step of 8 is drawn at x0 +
    // 32.
    if (m_value > 0) segment(bar.x0 + (m_value - 1) * s, half, Qt::black);
  }
  segment(bar.x0, bar.width, back);
  --y;
  // Entry 0 of m_rows is the lowest row and bit 0 the leftmost position, so a value of 5 blackens
  // positions 1 and 3.
  for (int row = 0; row < 32; ++row, --y)
    for (int b = 0; b < 32; ++b)
      segment(bar.x0 + b * s, half,
              (m_rows[static_cast<std::size_t>(row)] >> b) & 1 ? QColor(Qt::black) : back);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QPoint(5, 2 * h / 3), QStringLiteral("1"));
  p.drawText(QPoint(r.right() + 1 - bar.margin - 5, 2 * h / 3), QStringLiteral("32"));
}

void CDisplay::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // Only the part below the top third selects a position: at height 90, y must exceed 30.
  if (e->button() == Qt::LeftButton && at.y() > height() / 3) {
    // Uses the same bar geometry as paintEvent, so the position found matches the bar drawn under
    // the mouse.
    const int v = DisplayPositionAt(DisplayBarOf(0, width()), at.x());
    if (v != m_value) {
      m_value = v;
      update();
    }
  }
  // Comes last, so slots on the pressed signal already find the new position in m_value.
  QAbstractButton::mousePressEvent(e);
}

// ---- The signal grid

CEventsGrid::CEventsGrid(QWidget* parent) : QAbstractButton(parent) {}

void CEventsGrid::SetValues(const TCheckPointRecord& record) { m_values = MakeGridValues(record); }

void CEventsGrid::paintEvent(QPaintEvent*) {
  // Nothing is painted until SetValues has supplied a record.
  if (!m_values) return;
  const GridValues& g = *m_values;
  QPainter p(this);
  p.fillRect(rect(), QColor(128, 128, 128));
  p.setFont(font());
  const auto cell = [&p](const QRect& c, bool on) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(on ? QColor(255, 0, 0) : QColor(Qt::white));
    // A one-pixel outline reaches one pixel beyond the rectangle given, so the size is cut by one
    // to keep neighbouring cells from overlapping.
    p.drawRect(c.adjusted(0, 0, -1, -1));
  };
  // Text centred on x with its top at y, as the grid's texts stand.
  const auto centred = [&p](int x, int y, const QString& t) {
    const QFontMetrics m = p.fontMetrics();
    p.drawText(QPoint(x - m.horizontalAdvance(t) / 2, y + m.ascent()), t);
  };
  // Without the flag layout the record is a table of five labelled rows. Cells are stored 16 to a
  // row: row 2, column 3 is cell 35, drawn at x 132, y 90, with its row label centred on y 105.
  if (!g.flagLayout) {
    p.setPen(Qt::black);
    for (int c = 0; c < kGridColumns; ++c)
      centred(49 + 33 * c, 15 - p.fontMetrics().height() / 2, QString::fromWCharArray(GridTitles()[c]));
    for (int r = 0; r < 5; ++r) {
      p.setPen(Qt::black);
      centred(16, 45 + 30 * r - p.fontMetrics().height() / 2, Q(g.values[static_cast<std::size_t>(r)]));
      for (int c = 0; c < kGridColumns; ++c)
        cell(QRect(33 + 33 * c, 30 + 30 * r, 33, 30), g.cells[static_cast<std::size_t>(16 * r + c)] != 0);
    }
    return;
  }
  p.setPen(Qt::black);
  // The names of the set flags start right below the two rows of flag cells, which end at 27 + 2 *
  // 27 = 81.
  int y = 81;
  for (const std::wstring& name : SetFlagNames(g.flagWord)) {
    p.drawText(QPoint(27, y + p.fontMetrics().ascent()), Q(name));
    y += 18;
  }
  for (int i = 0; i < 35; ++i) {
    // Eighteen cells to a row: flag 20 falls in column 2 of the second row, at x 81, y 54.
    const QRect c(27 + 27 * (i % 18), 27 + 27 * (i / 18), 27, 27);
    const bool on = g.cells[static_cast<std::size_t>(i)] != 0;
    cell(c, on);
    p.setPen(Qt::black);
    centred(c.left() + 13, c.top() + 6, Q(GridLabels()[static_cast<std::size_t>(i)]));
  }
}

// ---- The hand-cursor button

namespace {
// Changing this leaves existing buttons alone, since each CCursButton keeps the choice passed to
// its constructor.
bool g_handCursorButtons = false;
}  // namespace

void SetHandCursorButtons(bool on) { g_handCursorButtons = on; }
bool HandCursorButtons() { return g_handCursorButtons; }

CCursButton::CCursButton(const QString& text, bool handCursor, QWidget* parent)
    : QPushButton(text, parent), m_handCursor(handCursor) {
  // Needed here because changeEvent runs only when the enabled state changes later.
  UpdateCursor();
}

void CCursButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) UpdateCursor();
  QPushButton::changeEvent(e);
}

void CCursButton::UpdateCursor() {
  if (m_handCursor && isEnabled())
    setCursor(HandCursor());
  else
    unsetCursor();
}

}  // namespace vexo::views
