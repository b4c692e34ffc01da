// The state view on the offscreen platform (the QApplication is the test program's, made in
// QtPicturesTest.cpp): its grid in the image, its handlers and a screenshot.
#include "console/views/MTabView.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "console/views/tests/ViewFixture.h"

namespace {

using namespace vexo::views;
using vexo::testing::ViewPark;

// Five lifts of one point over two houses; in 240 x 200 they stand in two columns of 120 x 66
// cells, the last row holding one.
constexpr wchar_t kOnePoint[] =
    L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"5\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"1\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"2\" IdDB=\"2\"/>"
    L"<LIFT Name=\"3\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"3\" InsContr=\"0\" IdDB=\"3\"/>"
    L"</HOME><HOME Name=\"7\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"2\" Addr=\"1\" IdDB=\"4\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"2\" Addr=\"2\" IdDB=\"5\"/>"
    L"</HOME></STREET></DISP></PULT>";

// A second point without lifts brings the tab strip.
constexpr wchar_t kTwoPoints[] =
    L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"5\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"1\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"2\" IdDB=\"2\"/>"
    L"</HOME></STREET></DISP><DISP Name=\"Пусто\"/></PULT>";

// Answers at once in place of real dialogs, so no test waits for a user. The menus are kept in the
// order they were asked for, and the 0 returned from TrackMenu stands in for a choice.
class TestDialogs : public ViewDialogs {
 public:
  std::optional<std::uint32_t> ChooseColour(std::uint32_t, QWidget*) override { return std::nullopt; }
  void Stop(const std::wstring&, QWidget*) override {}
  int TrackMenu(const std::vector<MenuItem>& items, const QPoint&, QWidget*) override {
    menus.push_back(items);
    return 0;
  }
  std::vector<std::vector<MenuItem>> menus;
};

// QImage::pixel gives opaque pixels an alpha of 0xFF, while the colour constants carry none.
// Without the alpha set here, 0xFFFFFF would not equal the 0xFFFFFFFF read back.
QRgb Rgb(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// QImage::save does not make folders, so the folder is made here first; create_directories does
// nothing when it already exists.
std::filesystem::path Screenshot(const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  return folder / name;
}

// A view with its surroundings. The members must keep their order: the view takes pointers to the
// park, the dialogs and the registry, so it is declared last, which builds it after them and
// destroys it before them.
struct StateView {
  StateView(const wchar_t* text, int w, int h) : park(text), view(Parts()) {
    // The net descriptions are built before the view is first shown. The cast is unchecked and
    // relies on the root's children being points, as in the texts used here.
    for (CNodeB* p : park.root.m_children) static_cast<CPunct*>(p)->BuildNetDescription();
    vexo::testing::ShowOnWhite(view, w, h);
  }
  // May be called again by a test to build a second view on the same host and registry.
  CMTabView::Parts Parts() {
    CMTabView::Parts p;
    p.host = &park.host;
    p.dialogs = &dialogs;
    p.registry = &registry;
    return p;
  }
  // Indexes the first point's list from 0 in the order of the text, across houses: in kOnePoint
  // index 3 is lift 1 of house 7. An index past the end throws.
  CLift& Lift(std::size_t i) { return *static_cast<CLift*>(park.Point(0).Lifts.at(i)); }
  // Asks the view where it put the lift instead of computing the place, so a test states the
  // expected rectangle itself or works relative to this one.
  QRect Cell(std::size_t i) { return ToQRect(view.GetLiftRect(Lift(i))); }
  QRgb Pixel(int x, int y) { return view.Image().pixel(x, y); }
  QRgb Background() { return view.palette().color(QPalette::Window).rgb(); }
  // The one button serves both as the button that caused the event and as the buttons held.
  // sendEvent delivers before it returns, so the result can be checked on the next line.
  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QMouseEvent e(type, QPointF(at), QPointF(view.mapToGlobal(at)), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  }
  // No press is sent before the release, so the arrow key test holds only as long as the view acts
  // on the release.
  void Release(int key) {
    QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  }

  ViewPark park;
  TestDialogs dialogs;
  vexo::ViewRegistry registry;
  CMTabView view;
};

// The view built last takes the registry's entry. When it goes, the entry becomes null and does
// not fall back to the first view, although that one is still alive.
TEST(MTabView, RegistersItselfWhileItLives) {
  StateView s(kOnePoint, 240, 200);
  EXPECT_EQ(s.registry.state, &s.view);
  {
    CMTabView second(s.Parts());
    EXPECT_EQ(s.registry.state, &second);
  }
  EXPECT_EQ(s.registry.state, nullptr);
}

// Five lifts in two columns need three rows: 240 / 2 gives a width of 120 and 200 / 3 a height of
// 66, with two pixels left over at the bottom. Lift i stands in column i % 2, row i / 2.
TEST(MTabView, PaintsOneCellPerLiftInListOrder) {
  StateView s(kOnePoint, 240, 200);
  ASSERT_TRUE(s.view.m_bReady);
  EXPECT_EQ(s.view.m_nCols, 2);
  EXPECT_EQ(s.view.m_nRows, 3);
  const QRect want[] = {
      {0, 0, 120, 66}, {120, 0, 120, 66}, {0, 66, 120, 66}, {120, 66, 120, 66}, {0, 132, 120, 66}};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.Cell(i), want[i]);
    const QRect c = want[i];
    // Raised for all but the current (first) lift, which is sunken.
    EXPECT_EQ(s.Pixel(c.left(), c.top() + 5), Rgb(i == 0 ? 0x000000 : 0xFFFFFF));
    EXPECT_EQ(s.Pixel(c.right(), c.top() + 5), Rgb(i == 0 ? 0xFFFFFF : 0x000000));
  }
  // The unmonitored lift's colour, and nothing on the empty end of the last row.
  EXPECT_EQ(s.Pixel(want[2].left() + 1, want[2].top() + 1), Rgb(kRgbNotMonitored));
  // The point lies in what would be the sixth cell, x 120 to 239 and y 132 to 197.
  EXPECT_EQ(s.Pixel(180, 165), s.Background());
}

// One point of that many lifts in one house.
std::wstring ManyLifts(int count) {
  std::wstring x = L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"5\">";
  // The address runs from 1 to 32 and the UM number goes up as it wraps, so no two lifts share
  // both: i = 31 gives UM 1, address 32, and i = 32 gives UM 2, address 1.
  for (int i = 1; i <= count; ++i)
    x += L"<LIFT Name=\"" + std::to_wstring(i) + L"\" SubNet=\"1\" UM=\"" + std::to_wstring(i / 32 + 1) +
         L"\" Slot=\"1\" Addr=\"" + std::to_wstring(i % 32 + 1) + L"\" IdDB=\"" + std::to_wstring(i) +
         L"\"/>";
  return x + L"</HOME></STREET></DISP></PULT>";
}

TEST(MTabView, TooSmallShowsOnlyTheWordAndHitsNothing) {
  struct Case {
    const char* name;
    int w, h;
  } const cases[] = {{"cells below 6", 5, 200}, {"an area of 1 px", 240, 1}, {"no area", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateView s(kOnePoint, c.w, c.h);
    EXPECT_FALSE(s.view.m_bReady);
    // The press must leave whatever lift was current, so the value is remembered rather than
    // assumed.
    CLift* before = s.view.m_pCurLift;
    s.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 3));
    EXPECT_EQ(s.view.m_pCurLift, before);
    EXPECT_EQ(s.view.ToolTipAt(QPoint(2, 3)), L"");
    EXPECT_EQ(s.view.GetLiftRect(s.Lift(0)), PanelRect{});
    // A size that fits lays the grid out again.
    s.view.resize(240, 200);
    EXPECT_TRUE(s.view.m_bReady);
  }
  // 300 lifts in 120 x 24 would get cells of 3 x 3: black ink at the top left, no cell.
  const std::wstring many = ManyLifts(300);
  StateView s(many.c_str(), 120, 24);
  ASSERT_FALSE(s.view.m_bReady);
  const QImage& image = s.view.Image();
  int ink = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 120; ++x) {
      // The comparison adds 1 for a black pixel and 0 for another.
      ink += image.pixel(x, y) == Rgb(0x000000);
      // Right of the word nothing is painted.
      if (x >= 80) {
        // ASSERT ends the test at the first wrong pixel; EXPECT could report hundreds of them.
        ASSERT_EQ(image.pixel(x, y), s.Background()) << x << "," << y;
      }
    }
  // A loose lower bound, since the exact number of black pixels depends on the font.
  EXPECT_GT(ink, 20);
  EXPECT_EQ(image.pixel(2, 22), s.Background());  // the word is written from the top
}

// With no lifts the view is still ready and has 0 columns, unlike the too small view, which is not
// ready. The grid area starts two pixels below the tab strip.
TEST(MTabView, APointWithoutLiftsShowsOnlyTheTabs) {
  StateView s(kTwoPoints, 240, 200);
  const int strip = CTitleView::StripHeight();
  EXPECT_EQ(s.Cell(0).top(), strip + 2);
  s.park.host.SetCurrentPunct(s.park.Point(1));
  // The test lays the grid out again itself after changing the host's point, before it looks at
  // the columns and the image.
  s.view.RelayoutPainter();
  EXPECT_TRUE(s.view.m_bReady);
  EXPECT_EQ(s.view.m_nCols, 0);
  const QImage& image = s.view.Image();
  for (int y = strip + 2; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixel(x, y), s.Background()) << x << "," << y;
  // The tabs are there: the first, no longer current, is outlined.
  const int w = TabWidth(s.view.width(), strip, 2);
  EXPECT_EQ(image.pixel(w / 2, strip), Rgb(kRgbCell));
}

// Cell 3 covers x 120 to 239, as QRect::right() is the last pixel inside. So x = 122 misses and
// 123 hits on the left, while 237 misses and 236 hits on the right.
TEST(MTabView, ACellsOuterThreePixelsDoNotReact) {
  StateView s(kOnePoint, 240, 200);
  const QRect c = s.Cell(3);
  struct Case {
    const char* name;
    QPoint at;
    bool hits;
  } const cases[] = {
      {"left margin", {c.left() + 2, c.center().y()}, false},
      {"inside the left margin", {c.left() + 3, c.center().y()}, true},
      {"top margin", {c.center().x(), c.top() + 2}, false},
      {"right margin", {c.right() - 2, c.center().y()}, false},
      {"inside the right margin", {c.right() - 3, c.center().y()}, true},
      {"bottom margin", {c.center().x(), c.bottom() - 2}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Going back to lift 0 keeps a hit of the case before from passing as one of this case.
    s.view.SelectLift(&s.Lift(0));
    s.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, k.at);
    EXPECT_EQ(s.view.m_pCurLift, k.hits ? &s.Lift(3) : &s.Lift(0));
  }
}

// The grid holds lifts 0 and 1, then 2 and 3, then 4 alone. Down from 1 gives 3, but down from 3
// or right from 4 would reach the missing sixth cell, so the current lift stays.
TEST(MTabView, ArrowKeysMoveTheCurrentLiftAndStopAtTheEdge) {
  StateView s(kOnePoint, 240, 200);
  struct Case {
    const char* name;
    std::size_t from;
    int key;
    std::size_t to;
  } const cases[] = {
      {"right", 0, Qt::Key_Right, 1},
      {"right at the edge", 1, Qt::Key_Right, 1},
      {"left at the edge", 0, Qt::Key_Left, 0},
      {"down", 1, Qt::Key_Down, 3},
      {"down onto the empty end", 3, Qt::Key_Down, 3},
      {"right onto the empty end", 4, Qt::Key_Right, 4},
      {"up", 4, Qt::Key_Up, 2},
      {"up at the edge", 0, Qt::Key_Up, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.view.SelectLift(&s.Lift(c.from));
    s.Release(c.key);
    EXPECT_EQ(s.view.m_pCurLift, &s.Lift(c.to));
  }
}

// In mode 2 a double click hands a monitored lift to the host and ignores the unmonitored one. In
// mode 3 the unmonitored lift is offered for editing both times, but its tree item is updated only
// when the edit succeeds.
TEST(MTabView, DoubleClickEditsOrOperatesByMode) {
  StateView s(kOnePoint, 240, 200);
  CLift& monitored = s.Lift(1);
  CLift& unmonitored = s.Lift(2);
  s.park.host.mode = 2;
  s.Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, s.Cell(1).center());
  s.Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, s.Cell(2).center());
  EXPECT_EQ(s.park.host.drivLifts, (std::vector<CLift*>{&monitored}));
  s.park.host.mode = 3;
  s.park.host.editOk = false;
  s.Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, s.Cell(2).center());
  EXPECT_TRUE(s.park.host.treeItems.empty());
  s.park.host.editOk = true;
  s.Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, s.Cell(2).center());
  EXPECT_EQ(s.park.host.edited, (std::vector<CLift*>{&unmonitored, &unmonitored}));
  EXPECT_EQ(s.park.host.treeItems, (std::vector<CLift*>{&unmonitored}));
  EXPECT_EQ(s.view.m_pCurLift, &unmonitored);
}

TEST(MTabView, RightClickOffTheLiftsPostsTheViewMenu) {
  StateView s(kTwoPoints, 240, 200);
  s.Mouse(QEvent::MouseButtonPress, Qt::RightButton, QPoint(230, 190));
  ASSERT_EQ(s.park.host.rightClicks.size(), 1u);
  EXPECT_FALSE(s.park.host.rightClicks[0].tabHit);
  const int h = CTitleView::StripHeight();
  s.Mouse(QEvent::MouseButtonPress, Qt::RightButton, QPoint(h + 5, h / 2));
  ASSERT_EQ(s.park.host.rightClicks.size(), 2u);
  EXPECT_TRUE(s.park.host.rightClicks[1].tabHit);
  // The posted message shows the tab menu only for a tab.
  s.view.Post(vexo::kMsgViewRightClick, 0, 0);
  // The last argument packs two coordinates into its upper and lower 16 bits, here 10 and 10; the
  // 1 before it marks a tab hit.
  s.view.Post(vexo::kMsgViewRightClick, 1, (10 << 16) | 10);
  // Posted messages wait in the queue, so they are delivered here before the menus are counted.
  // The count of one covers the real clicks above as well.
  QCoreApplication::sendPostedEvents(&s.view);
  EXPECT_EQ(s.dialogs.menus.size(), 1u);
}

TEST(MTabView, ToolTipsNameTheLift) {
  StateView s(kOnePoint, 240, 200);
  EXPECT_EQ(s.view.ToolTipAt(s.Cell(4).center()), s.Lift(4).GetPathName());
  EXPECT_FALSE(s.view.m_szTip.empty());
  EXPECT_EQ(s.view.ToolTipAt(QPoint(180, 165)), L"");
  // One pixel inside the corner is still within the margin that ignores clicks, and it gives no
  // tip either.
  EXPECT_EQ(s.view.ToolTipAt(s.Cell(4).topLeft() + QPoint(1, 1)), L"");
}

// Checks only that the pictures can be saved; they are meant for looking at. One lift has an alarm
// while the other is current, so both appearances are in one picture.
TEST(MTabView, Screenshot) {
  StateView s(kTwoPoints, 320, 160);
  s.park.host.current = &s.park.Point(0);
  s.view.RelayoutPainter();
  s.Lift(0).m_alarmKind = 1;
  s.park.host.alarms.lifts = {&s.Lift(0)};
  s.view.SelectLift(&s.Lift(1));
  ASSERT_TRUE(s.view.Image().save(QString::fromStdString(Screenshot("state_view.png").string()), "PNG"));
  const std::wstring many = ManyLifts(300);
  StateView small(many.c_str(), 120, 24);
  ASSERT_TRUE(
      small.view.Image().save(QString::fromStdString(Screenshot("state_view_small.png").string()), "PNG"));
}

}  // namespace
