// The owner-drawn keys, display and grid rendered offscreen (the QApplication is the test
// program's, made in QtPicturesTest.cpp), their pixels probed.
#include "console/views/OwnerDrawn.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

using namespace vexo::views;

// Draws without DrawWindowBackground, so a pixel the widget does not paint itself keeps the fill.
// Green is the default because the tests look for no green in the drawings, which makes untouched
// places stand out.
QImage Render(QWidget& w, QColor fill = QColor(0, 255, 0)) {
  QImage img(w.size(), QImage::Format_RGB32);
  img.fill(fill);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// Rows (inside the key's bevel and outline) that hold a pixel of the colour.
std::set<int> RowsWith(const QImage& img, QRgb colour, int x0, int x1) {
  // The set is sorted, so its first element is the topmost row found and its last the lowest.
  std::set<int> rows;
  // Six rows at the top and bottom are left out, and x1 is exclusive. The alpha byte is masked off
  // on both sides of the comparison.
  for (int y = 6; y < img.height() - 6; ++y)
    for (int x = x0; x < x1; ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) rows.insert(y);
  return rows;
}

// Both ends count. lower_bound gives the first row not above the range: with rows 41 and 42 and a
// range of 34 to 40 it finds 41, which is past the end, so the answer is false.
bool AnyRowIn(const std::set<int>& rows, int from, int to) {
  const auto it = rows.lower_bound(from);
  return it != rows.end() && *it <= to;
}

TEST(OwnerDrawnKeys, FuncTextsStandAtHalfOrFourSixEightTenths) {
  const QRgb black = qRgb(0, 0, 0);
  {
    SCOPED_TRACE("one text");
    CFunc key(L"Ш");
    key.resize(80, 100);
    const auto rows = RowsWith(Render(key), black, 10, 70);
    ASSERT_FALSE(rows.empty());
    // Ш has a flat foot and no descender, so its lowest ink marks the baseline: h/2 is 50 here,
    // with one row of tolerance.
    EXPECT_LE(*rows.rbegin(), 51);  // the baseline at h/2
    EXPECT_GE(*rows.begin(), 35);
  }
  {
    SCOPED_TRACE("three texts");
    CFunc key(L"Ш", L"Ш", L"Ш");
    key.resize(80, 100);
    const auto rows = RowsWith(Render(key), black, 10, 70);
    for (int tenths : {4, 6, 8}) {
      SCOPED_TRACE(tenths);
      // At a height of 100 the baselines are rows 40, 60 and 80, and ink is expected within the
      // six rows above each or on it.
      EXPECT_TRUE(AnyRowIn(rows, tenths * 10 - 6, tenths * 10));
    }
    EXPECT_FALSE(AnyRowIn(rows, 20, 28));
  }
}

// Grants exactly the rights it was given. The keys take a pointer to it, so it has to outlive
// them.
class Owner : public IKeyOwner {
 public:
  explicit Owner(std::set<int> rights) : m_rights(std::move(rights)) {}
  bool HasLiftRight(int right) const override { return m_rights.count(right) != 0; }

 private:
  std::set<int> m_rights;
};

// On a lit key the white lower text needs right 2 or right 11, and right 9 alone is not enough. On
// an unlit key the text is drawn in silver even with no rights at all.
TEST(OwnerDrawnKeys, TwoFuncLowerTextsByLightAndRights) {
  struct Row {
    const char* name;
    bool lit;
    std::set<int> rights;
    QRgb ink;
    bool shown;
  };
  const Row rows[] = {
      {"lit, no right", true, {}, qRgb(255, 255, 255), false},
      {"lit, settings right", true, {2}, qRgb(255, 255, 255), true},
      {"lit, unit right", true, {11}, qRgb(255, 255, 255), true},
      {"lit, controller right only", true, {9}, qRgb(255, 255, 255), false},
      {"unlit, no right: silver", false, {}, qRgb(192, 192, 192), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Owner owner(r.rights);
    CTwoFunc key(&owner, std::wstring(L"ВВОД"), std::wstring(), std::wstring(L"ШШШ"), std::wstring(), true);
    // The light is set directly, with no press involved.
    key.m_lit = r.lit;
    key.resize(100, 100);
    const QImage img = Render(key);
    // The lower text's glyphs stand above 9h/10; the silver bevel runs along the bottom edge.
    const auto inked = RowsWith(img, r.ink, 20, 80);
    // The baseline is at 90 for a height of 100. Columns 20 to 79 keep the side bevels, silver
    // like the unlit text, out of the search.
    EXPECT_EQ(AnyRowIn(inked, 78, 90), r.shown);
    EXPECT_EQ(img.pixel(50, 10), r.lit ? qRgb(0, 0, 255) : qRgb(255, 255, 255));
  }
}

// The two new texts go to the first upper and first lower place and the third to the second lower
// one. The old second upper text "b" must not survive.
TEST(OwnerDrawnKeys, SetTextsReplacesThreeAndEmptiesTheSecondUpper) {
  const Owner owner({});
  CTwoFunc key(&owner, std::wstring(L"a"), std::wstring(L"b"), std::wstring(L"c"), std::wstring(L"d"), false);
  key.SetTexts(L"x", L"y", L"");
  EXPECT_EQ(key.m_upper1, L"x");
  EXPECT_EQ(key.m_upper2, L"");
  EXPECT_EQ(key.m_lower1, L"y");
  EXPECT_EQ(key.m_lower2, L"");
  // Given a number instead of a first text, the key shows the text that belongs to that number.
  CTwoFunc fromTable(&owner, 12008u, std::wstring(), std::wstring(), std::wstring(), false);
  EXPECT_EQ(fromTable.m_upper1, L"Отметить как старое");
}

// The silver bevel is on the right edge while the key is up and on the left while it is held.
// Press and release both fall inside the 80 x 60 key, which is why exactly one click is counted.
TEST(OwnerDrawnKeys, PressSetsThePressedByteAndTheBevelFollows) {
  CShiftSvetra key;
  key.resize(80, 60);
  QSignalSpy clicked(&key, &QAbstractButton::clicked);
  const QRgb silver = qRgb(192, 192, 192);
  EXPECT_EQ(Render(key).pixel(76, 30), silver);  // right edge bevel when up
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(40, 40), QPointF(40, 40), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&key, &down);
  EXPECT_TRUE(key.Pressed());
  const QImage held = Render(key);
  EXPECT_EQ(held.pixel(3, 40), silver);  // left edge bevel when held
  EXPECT_NE(held.pixel(76, 40), silver);
  // The buttons argument tells what is still held after the event, hence NoButton on the release
  // where the press had LeftButton.
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(40, 40), QPointF(40, 40), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QCoreApplication::sendEvent(&key, &up);
  EXPECT_FALSE(key.Pressed());
  EXPECT_EQ(clicked.count(), 1);
  // The white rectangle of the upper half.
  EXPECT_EQ(Render(key).pixel(40, 10), qRgb(255, 255, 255));
  // Row 45 is in the lower half, which is blue.
  EXPECT_EQ(Render(key).pixel(40, 45), qRgb(0, 0, 255));
}

TEST(OwnerDrawnKeys, HandCursorOnlyWhileEnabled) {
  // The hand is a cursor made from a bitmap, so its shape reads as BitmapCursor and not as Qt's
  // PointingHandCursor.
  const auto hand = [](const QWidget& w) { return w.cursor().shape() == Qt::BitmapCursor; };
  CFunc key(L"1");
  EXPECT_TRUE(hand(key));
  key.setEnabled(false);
  EXPECT_FALSE(hand(key));
  key.setEnabled(true);
  EXPECT_TRUE(hand(key));
  // With false as the second argument the button gets no hand even while enabled.
  CCursButton plain(QStringLiteral("OK"), false);
  EXPECT_FALSE(hand(plain));
  CCursButton button(QStringLiteral("OK"), true);
  EXPECT_TRUE(hand(button));
  button.setEnabled(false);
  EXPECT_FALSE(hand(button));
}

// A display in graphic mode with round numbers: 32 positions of 10 pixels make 320, centred in
// 400, so position v starts at x = 40 + 10 * (v - 1).
struct Display {
  Display() {
    QPalette pal = d.palette();
    // The tests compare with pure white, so the window colour is fixed here and not left to the
    // platform's palette.
    pal.setColor(QPalette::Window, Qt::white);
    d.setPalette(pal);
    d.resize(400, 150);  // W 320, step 10, x0 40
    d.m_graphic = true;
    d.m_letter = L'S';
  }
  void Press(int x, int y) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&d, &e);
  }
  CDisplay d;
};

TEST(OwnerDrawnDisplay, GraphicModeDrawsScalePointerAndDots) {
  struct Row {
    const char* name;
    int value;
    int pointerX;  // -1: no pointer
  };
  const Row rows[] = {{"no value", 0, -1}, {"first", 1, 40}, {"last", 32, 40 + 31 * 10}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Display t;
    t.d.m_value = r.value;
    // Bits 0 and 31 are set, so the dots at both ends are black and the second position stays
    // white.
    t.d.m_rows[0] = 0x80000001u;  // the lowest dot row: first and last
    const QImage img = Render(t.d);
    const int bottom = 149;
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    // The two scale rows: a dot at every position, a gap between.
    for (int k = 0; k < 32; ++k) EXPECT_EQ(img.pixel(41 + 10 * k, bottom), black) << k;
    EXPECT_EQ(img.pixel(47, bottom - 1), white);
    // The pointer's eight rows.
    for (int x = 40; x < 360; ++x) {
      // The pointer is five pixels wide: value 32 covers x 350 to 354, and value 0 draws none.
      const bool on = r.pointerX >= 0 && x >= r.pointerX && x < r.pointerX + 5;
      ASSERT_EQ(img.pixel(x, bottom - 5), on ? black : white) << x;
    }
    // The empty line, then dot row 0.
    EXPECT_EQ(img.pixel(41, bottom - 10), white);
    EXPECT_EQ(img.pixel(41, bottom - 11), black);
    EXPECT_EQ(img.pixel(41 + 310, bottom - 11), black);
    EXPECT_EQ(img.pixel(51, bottom - 11), white);
    EXPECT_EQ(t.d.Text1(), r.value == 32 ? L"S: 32" : r.value == 1 ? L"S: 1" : L"S: 0");
  }
}

// The upper third ends at row 50 of 150. Below it x = 202 gives (202 - 40) / 10 + 1 = 17, while x
// = 2 and x = 399 are held to the ends, 1 and 32.
TEST(OwnerDrawnDisplay, PressInTheLowerTwoThirdsPicksAPosition) {
  struct Row {
    const char* name;
    int x, y;
    int value;
  };
  const Row rows[] = {{"upper third: unchanged", 200, 40, 5},
                      {"lower part, left of the bar", 2, 120, 1},
                      {"lower part, position 17", 40 + 16 * 10 + 2, 60, 17},
                      {"right of the bar", 399, 140, 32}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Display t;
    t.d.m_value = 5;
    QSignalSpy pressed(&t.d, &QAbstractButton::pressed);
    t.Press(r.x, r.y);
    EXPECT_EQ(t.d.m_value, r.value);
    // The signal comes even when the press leaves the value unchanged.
    EXPECT_EQ(pressed.count(), 1);
  }
}

TEST(OwnerDrawnDisplay, TextModeDrawsOnlyTheLinesGiven) {
  Display t;
  t.d.m_graphic = false;
  EXPECT_TRUE(RowsWith(Render(t.d), qRgb(0, 0, 0), 0, 400).empty());
  t.d.SetText2(L"ШШШ");
  const auto rows = RowsWith(Render(t.d), qRgb(0, 0, 0), 0, 400);
  ASSERT_FALSE(rows.empty());
  // The second text stays in the lower half, from row 75 of 150.
  EXPECT_GE(*rows.begin(), 75);
}

// Samples every seventh pixel both ways; the green fill must still be there.
TEST(OwnerDrawnGrid, NoRecordPaintsNothing) {
  CEventsGrid g;
  g.resize(570, 190);
  const QImage img = Render(g, QColor(0, 255, 0));
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7) ASSERT_EQ(img.pixel(x, y), qRgb(0, 255, 0));
}

TEST(OwnerDrawnGrid, TableLayoutCellsAndFlagLayoutCells) {
  const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255), grey = qRgb(128, 128, 128);
  {
    SCOPED_TRACE("table");
    TCheckPointRecord r;
    // Cells are 33 x 30: samples[2] starts at y = 30 + 2 * 30 = 90 and the last column at x = 528.
    // The probes add 16 and 15 to land mid-cell.
    r.samples[2].signal = 1u << 13;  // PWR, the last column
    CEventsGrid g;
    g.resize(570, 190);
    g.SetValues(r);
    const QImage img = Render(g);
    EXPECT_EQ(img.pixel(5, 185), grey);
    EXPECT_EQ(img.pixel(528 + 16, 90 + 15), red);
    EXPECT_EQ(img.pixel(495 + 16, 90 + 15), white);
    EXPECT_EQ(img.pixel(33 + 16, 30 + 15), white);
    EXPECT_EQ(img.pixel(33, 45), qRgb(0, 0, 0));  // outline
  }
  {
    SCOPED_TRACE("flags");
    TCheckPointRecord r;
    // Switches the grid to the flag layout of 27-pixel cells, 18 in the first row. Cell 29 is
    // therefore at index 11 of the second row, at x = 27 + 27 * 11 and y = 54.
    r.shortForm = true;
    r.raw[1] = 1u << 2;  // cell 0
    r.raw[6] = 1u << 1;  // cell 4 + 4 * 6 + 1 = 29: second row, twelfth cell
    CEventsGrid g;
    g.resize(570, 190);
    g.SetValues(r);
    const QImage img = Render(g);
    EXPECT_EQ(img.pixel(27 + 2, 27 + 2), red);
    EXPECT_EQ(img.pixel(27 + 27 + 2, 27 + 2), white);
    EXPECT_EQ(img.pixel(27 + 27 * 11 + 2, 54 + 2), red);
    EXPECT_EQ(img.pixel(27 + 27 * 16 + 2, 54 + 2), white);  // the 35th cell, the last drawn
    EXPECT_EQ(img.pixel(27 + 27 * 17 + 2, 54 + 2), grey);
  }
}

}  // namespace
