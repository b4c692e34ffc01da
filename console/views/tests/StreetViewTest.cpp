// The street view on the offscreen platform (the QApplication is the test program's, made in
// QtPicturesTest.cpp): pixels of its image, its handlers and a screenshot.
#include "console/views/StreetView.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/link/errors/ErrorXML.h"
#include "console/views/tests/ViewFixture.h"

namespace {

using namespace vexo::views;
using vexo::testing::ViewPark;

// Two points; the first with two streets of lift houses, a house of long name, a street whose
// only house has no lifts, and one unmonitored lift.
constexpr wchar_t kPark[] =
    L"<PULT Name=\"Парк\"><DISP Name=\"Центр\" FonGrp=\"255,255,255\">"
    L"<STREET Name=\"Ленина\" Fon=\"200,230,255\"><HOME Name=\"5\" Lat=\"55.7\" Long=\"37.6\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"1\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"2\" IdDB=\"2\"/>"
    L"<LIFT Name=\"3\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"3\" InsContr=\"0\" IdDB=\"3\"/>"
    L"</HOME><HOME Name=\"17а\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"2\" Addr=\"1\" Typ=\"1\" IdDB=\"4\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"2\" Addr=\"2\" IdDB=\"5\"/>"
    L"</HOME></STREET>"
    L"<STREET Name=\"Пустая\" Fon=\"0,0,255\"><HOME Name=\"1\"/></STREET>"
    L"<STREET Name=\"Первомайская\" Fon=\"255,240,200\"><HOME Name=\"Первомайская улица строение 12\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"3\" Addr=\"1\" IdDB=\"6\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"3\" Addr=\"2\" IdDB=\"7\"/>"
    L"</HOME></STREET></DISP>"
    L"<DISP Name=\"Север\"><STREET Name=\"Мира\"><HOME Name=\"1\">"
    L"<LIFT Name=\"1\" SubNet=\"2\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"8\"/>"
    L"</HOME></STREET></DISP></PULT>";

// Gives prepared answers and records each question. The starting colours are kept too, so a test
// can tell that no colour dialog was opened at all.
class TestDialogs : public ViewDialogs {
 public:
  std::optional<std::uint32_t> ChooseColour(std::uint32_t initial, QWidget*) override {
    asked.push_back(initial);
    return colour;
  }
  void Stop(const std::wstring& text, QWidget*) override { stops.push_back(text); }
  int TrackMenu(const std::vector<MenuItem>& items, const QPoint&, QWidget*) override {
    menus.push_back(items);
    return choose;
  }
  std::optional<std::uint32_t> colour;
  int choose = 0;
  std::vector<std::uint32_t> asked;
  std::vector<std::wstring> stops;
  std::vector<std::vector<MenuItem>> menus;
};

// Records what parts of the window the view asks to show again.
class RecordingStreetView : public CStreetView {
 public:
  using CStreetView::CStreetView;
  // Records the rectangle and then passes it on, so the window still shows the change and its own
  // paint can be tested as well.
  void Flush(const QRect& rect) override {
    flushed.push_back(rect);
    CStreetView::Flush(rect);
  }
  std::vector<QRect> flushed;
};

// The dynamics panel's opener, as the console has it once the panel is built: it shows the lift's
// dynamics through the host.
class DynamicsOpener : public vexo::ILiftOpener {
 public:
  explicit DynamicsOpener(vexo::testing::TestHost& host) : m_host(host) {}
  // Clearing the flag below stands for a console without the panel: the house's menu item is then
  // greyed and its command does nothing.
  bool CanOpen(int command) const override { return there && command == kCmdDynamics; }
  void Open(int, CLift* lift) override {
    if (lift) m_host.ShowDynamics(*lift);
  }
  bool there = true;

 private:
  vexo::testing::TestHost& m_host;
};

// Takes red in the high byte, as QImage does. The nodes store red in the lowest byte: the first
// street's "200,230,255" is 0xFFE6C8 in Fon but 0xC8E6FF here.
QRgb Rgb(std::uint32_t rgb) { return 0xFF000000u | rgb; }

std::filesystem::path Screenshot(const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  return folder / name;
}

class StreetViewTest : public ::testing::Test {
 protected:
  // The size is set before the first layout, which needs it. The list of flushed rectangles is
  // emptied last, so a test sees the ones it caused itself and not those of the start.
  StreetViewTest() : view(Parts()) {
    view.resize(640, 420);
    view.show();
    view.OnInitialUpdate();
    view.Image();  // the first paint fits the labels
    view.flushed.clear();
  }
  CStreetView::Parts Parts() {
    CStreetView::Parts p;
    p.host = &park.host;
    p.dialogs = &dialogs;
    p.registry = &registry;
    p.opener = &opener;
    return p;
  }
  // Street, house and lift are counted from 0 within the first point, in the order of the XML; the
  // second point is reached through the park.
  CLift& Lift(std::size_t s, std::size_t h, std::size_t l) { return park.Lift(0, s, h, l); }
  QRect Cell(const CLift& lift) const { return ToQRect(lift.m_cellRect); }
  // The picture is smaller than its cell and sits at the view's offset inside it. Blinking touches
  // this rectangle and leaves the edge and the cell's background alone.
  QRect Picture(const CLift& lift) const {
    return QRect(lift.m_cellRect.left + view.m_nOffX, lift.m_cellRect.top + view.m_nOffY, view.m_nImgWidth,
                 view.m_nImgHeight);
  }
  QRgb Pixel(int x, int y) { return view.Image().pixel(x, y); }
  // One pixel inside the cell's edge line, where the background shows and neither the raised or
  // sunken edge nor the picture.
  QRgb InnerCorner(const CLift& lift) { return Pixel(lift.m_cellRect.left + 1, lift.m_cellRect.top + 1); }
  QRgb PictureMiddle(const CLift& lift) {
    const QRect r = Picture(lift);
    return Pixel(r.center().x(), r.center().y());
  }
  // The button is given both as the cause and as held down. The event is delivered before this
  // returns, so the results can be checked on the next line.
  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QMouseEvent e(type, QPointF(at), QPointF(view.mapToGlobal(at)), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  }

  // The view takes pointers to the members above it in its constructor and is destroyed first, so
  // it has to stay the last one. The opener in turn refers to the park's host.
  ViewPark park{kPark};
  TestDialogs dialogs;
  vexo::ViewRegistry registry;
  DynamicsOpener opener{park.host};
  RecordingStreetView view;
};

// The entry belongs to the newest view, and destroying that one leaves null even though the
// fixture's view is still there.
TEST_F(StreetViewTest, RegistersItselfWhileItLives) {
  EXPECT_EQ(registry.street, &view);
  {
    RecordingStreetView second(Parts());
    EXPECT_EQ(registry.street, &second);
  }
  EXPECT_EQ(registry.street, nullptr);
}

TEST_F(StreetViewTest, PanelStartsBelowTheTabsOnlyWithSeveralPoints) {
  const int strip = CTitleView::StripHeight();
  // The area starts after the strip, its 2 extra rows and a margin of 4 pixels. With a single
  // point the strip and its rows fall away and the margin of 4 remains.
  EXPECT_EQ(park.Street(0, 0).m_areaRect.top, strip + 2 + 4);
  EXPECT_TRUE(view.m_bReady);
  ViewPark single(
      L"<PULT><DISP Name=\"Один\"><STREET Name=\"Ленина\"><HOME Name=\"5\">"
      L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"1\"/>"
      L"</HOME></STREET></DISP></PULT>");
  CStreetView::Parts p = Parts();
  p.host = &single.host;
  // Without a registry this view leaves the fixture's view registered; otherwise it would take its
  // place and empty the entry at the end.
  p.registry = nullptr;
  CStreetView alone(p);
  alone.resize(300, 200);
  alone.RelayoutView(false);
  EXPECT_EQ(single.Street(0, 0).m_areaRect.top, 4);
  // No tabs: the top row is the panel's colour.
  EXPECT_EQ(alone.Image().pixel(150, 1), Rgb(0xFFFFFF));
}

TEST_F(StreetViewTest, AStreetWithoutLiftHousesIsNotDrawn) {
  // Even where an earlier layout left it a box.
  park.Street(0, 1).m_areaRect = {300, 250, 500, 350};
  park.Street(0, 1).m_headerRect = {300, 250, 500, 280};
  // The layout skips the street and so may leave the old box in place. It is the painting that
  // must not trust a box just because it has a size.
  view.RelayoutPainter();
  // The street's own colour is pure blue, so a single blue pixel anywhere in the image would mean
  // that its box was drawn.
  const QImage& image = view.Image();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_NE(image.pixel(x, y), Rgb(0x0000FF)) << x << "," << y;
  // The other streets' boxes are.
  const QRect box = ToQRect(park.Street(0, 0).m_areaRect);
  EXPECT_EQ(Pixel(box.left() + 4, box.bottom() - 2), qRgb(200, 230, 255));
}

TEST_F(StreetViewTest, HouseLabelsAreFittedOnTheFirstPaintAfterALayout) {
  CHome& shortName = park.Home(0, 0, 0);
  CHome& longName = park.Home(0, 2, 0);
  // The short name takes one line, and the long one of the third street has to be split, so its
  // second line is filled.
  EXPECT_EQ(shortName.m_labels[0], L"5");
  EXPECT_TRUE(shortName.m_labels[1].empty());
  EXPECT_FALSE(longName.m_labels[1].empty());
  // Kept until the next layout, even when the name changes.
  shortName.Name = L"99";
  view.update();
  view.RelayoutPainter();
  // The layout merely marks the labels as outdated, and the name is read at the paint that
  // follows. So "7" appears, not the "99" that was there during the layout.
  shortName.Name = L"7";
  view.Image();
  EXPECT_EQ(shortName.m_labels[0], L"7");
  shortName.Name = L"8";
  // Drawing the tabs repaints without a layout, so the fitted label stays at "7" although the name
  // is now "8".
  view.DrawTabs();
  view.Image();
  EXPECT_EQ(shortName.m_labels[0], L"7");
}

TEST_F(StreetViewTest, CellLooks) {
  CLift& plain = Lift(0, 0, 1);  // not the view's current lift
  CLift& unmonitored = Lift(0, 0, 2);
  CLift& onlyCall = Lift(0, 1, 0);
  CLift& selected = Lift(0, 1, 1);
  onlyCall.OnlyCall = 1;
  onlyCall.m_subState = 0;
  selected.IsSelected = 1;
  plain.m_subState = 0;  // the light grey square
  // The states were changed directly in the model, so each of these cells has to be drawn again.
  // The unmonitored lift is still as the first paint left it.
  for (CLift* l : {&plain, &onlyCall, &selected}) view.DrawLift(l);
  EXPECT_EQ(InnerCorner(unmonitored), Rgb(kRgbNotMonitored));
  EXPECT_EQ(PictureMiddle(onlyCall), Rgb(kRgbOnlyCall));  // bare at sub-state 0
  EXPECT_EQ(InnerCorner(selected), Rgb(kRgbSelected));
  EXPECT_EQ(PictureMiddle(plain), Rgb(0xC0C0C0));
  // Raised: white top-left, black bottom-right.
  EXPECT_EQ(Pixel(plain.m_cellRect.left, plain.m_cellRect.top + 3), Rgb(0xFFFFFF));
  // The cell's right bound is exclusive, so its last column, where the dark edge lies, is right -
  // 1.
  EXPECT_EQ(Pixel(plain.m_cellRect.right - 1, plain.m_cellRect.top + 3), Rgb(0x000000));
  // The white i on the only-call colour at state 11.
  onlyCall.m_alarmKind = 11;
  view.DrawLift(&onlyCall);
  EXPECT_EQ(PictureMiddle(onlyCall), Rgb(0xFFFFFF));
  EXPECT_EQ(InnerCorner(onlyCall), Rgb(kRgbOnlyCall));
}

TEST_F(StreetViewTest, SelectingFlashesTheLiftUntilItsNextPaintAndSinksIt) {
  // Taken before the selection, since SelectLift replaces the current lift and the old one must be
  // raised again.
  CLift& first = *view.m_pCurLift;
  CLift& lift = Lift(0, 1, 1);
  view.SelectLift(&lift);
  EXPECT_EQ(view.m_pCurLift, &lift);
  EXPECT_EQ(park.Point(0).m_curLift, &lift);
  // Selecting starts one flash timer at the host, and no timer runs in the test; the DrawLift
  // below stands in for its tick.
  EXPECT_EQ(park.host.flashTimers, 1);
  EXPECT_EQ(InnerCorner(lift), Rgb(kRgbFlash));
  EXPECT_EQ(view.windowTitle(), QString::fromStdWString(L"Зарво: " + StrFromRes(33194)));
  // Only the two cells were asked for.
  EXPECT_EQ(view.flushed, (std::vector<QRect>{Cell(first), Cell(lift)}));
  view.DrawLift(&lift);  // the timer's repaint
  // The paint itself clears the mark, so the flash lasts until the next redraw of the cell,
  // whoever asks for it.
  EXPECT_EQ(lift.m_flash, 0);
  EXPECT_EQ(InnerCorner(lift), Rgb(kRgbCell));
  EXPECT_EQ(Pixel(lift.m_cellRect.left, lift.m_cellRect.top + 3), Rgb(0x000000));  // sunken
  EXPECT_EQ(Pixel(first.m_cellRect.left, first.m_cellRect.top + 3), Rgb(0xFFFFFF));
}

TEST_F(StreetViewTest, SelectingALiftOfAnotherPointMakesItCurrent) {
  CLift& other = park.Lift(1, 0, 0, 0);
  view.SelectLift(&other);
  EXPECT_EQ(park.host.current, &park.Point(1));
  EXPECT_EQ(park.Point(1).m_curLift, &other);
  EXPECT_EQ(view.m_pCurLift, &other);
  // The lifts of a point have usable cells after its panel is laid out, so the selection must do
  // this before it draws the cell checked below.
  EXPECT_EQ(park.Point(1).m_streetPanelLaidOut, 1);
  EXPECT_EQ(Pixel(other.m_cellRect.left, other.m_cellRect.top + 3), Rgb(0x000000));  // sunken
}

TEST_F(StreetViewTest, AlarmLiftsBlinkInStepEvenWhenRepainted) {
  CLift& lift = Lift(0, 0, 1);
  lift.m_alarmKind = 3;
  park.host.alarms.lifts = {&lift};
  park.host.alarms.blink = 1;
  view.DrawLift(&lift);
  const QRect pic = Picture(lift);
  // A copy is needed, because the view goes on painting into its image and the comparison would
  // otherwise be with the changed one.
  const QImage normal = view.Image().copy(pic);
  park.host.alarms.blink = 0;
  view.flushed.clear();
  view.InvertBlinking();
  // Just the picture is shown again, not the whole cell, which keeps the regular blinking cheap.
  EXPECT_EQ(view.flushed, (std::vector<QRect>{pic}));
  QImage inverted = normal;
  inverted.invertPixels();
  EXPECT_EQ(view.Image().copy(pic), inverted);
  // The redraw has to look at the common blink phase. In normal colours it would leave this lift
  // out of step with the other alarms until something put it right.
  view.DrawLift(&lift);  // an event in the inverted half
  EXPECT_EQ(view.Image().copy(pic), inverted);
  park.host.alarms.blink = 1;
  view.InvertBlinking();
  EXPECT_EQ(view.Image().copy(pic), normal);
}

// The alarm list holds lifts of all points, while this view shows one. A cell rectangle alone does
// not prove that a lift belongs here, so the address of subnet, UM, slot and number decides.
TEST_F(StreetViewTest, ALiftOfAnotherPointBlinksHereOnlyUnderAnAddressOfThisPoint) {
  CLift& own = Lift(0, 0, 1);
  CLift& other = park.Lift(1, 0, 0, 0);
  const CLift& twin = Lift(2, 0, 1);
  own.m_alarmKind = 3;
  other.m_alarmKind = 3;
  // Gives the foreign lift a rectangle that lies on this panel, so that it is the address and not
  // an empty cell that keeps it from blinking in the first part.
  other.m_cellRect = twin.m_cellRect;
  park.host.alarms.lifts = {&other, &own};
  park.host.alarms.blink = 0;
  view.InvertBlinking();
  EXPECT_EQ(view.flushed, (std::vector<QRect>{Picture(own)}));
  // Under the address of one of this point's lifts it takes the cell it keeps.
  other.SubNet = twin.SubNet;
  other.UM = twin.UM;
  other.Slot = twin.Slot;
  other.Addr = twin.Addr;
  view.flushed.clear();
  view.InvertBlinking();
  // The rectangles come in the order of the alarm list, so the foreign lift is first.
  EXPECT_EQ(view.flushed, (std::vector<QRect>{Picture(other), Picture(own)}));
}

TEST_F(StreetViewTest, TabsAskedForManyTimesShowTheLastMarksInTheWindow) {
  const int h = CTitleView::StripHeight();
  const int w = TabWidth(view.width(), h, 2);
  // The second tab begins at w and its slanted side is h pixels wide, so 3 pixels further the
  // point is on the flat part and not on the slope.
  const QPoint tab(w + h + 3, h / 2);
  CLift& other = park.Lift(1, 0, 0, 0);
  other.m_alarmKind = 4;
  park.host.alarms.lifts = {&other};
  view.DrawTabs();
  park.host.alarms.lifts.clear();
  view.DrawTabs();
  other.m_alarmKind = 1;
  park.host.alarms.lifts = {&other};
  view.DrawTabs();
  const QRect strip(0, 0, view.width(), h + 2);
  // Three requests give three rectangles, each over the full width and 2 rows more than the
  // strip's height. They are not merged, and the last state is the one that counts.
  EXPECT_EQ(view.flushed, (std::vector<QRect>{strip, strip, strip}));
  // The window's own paint, not only the image, carries them.
  EXPECT_EQ(view.grab().toImage().pixel(tab), Rgb(0xFF0000));
  park.host.alarms.lifts.clear();
  view.DrawTabs();
  EXPECT_EQ(view.grab().toImage().pixel(tab), Rgb(0xFFFFFF));
}

TEST_F(StreetViewTest, AKindFromOutsideShowsTheDefaultPictureAndStillMarksTheTab) {
  CLift& lift = park.Lift(1, 0, 0, 0);
  // Both values lie outside the ranges the pictures are made for, so they must not be used as an
  // index as they stand.
  lift.m_alarmKind = 200;
  lift.m_subState = 99;
  park.host.alarms.lifts = {&lift};
  EXPECT_EQ(MarkOfPunct(park.Point(1), park.host.alarms), TabMark::Alarm);
  view.SelectLift(&lift);
  // The selection has set the flash, and its paint shows that colour. This second draw clears it,
  // so the cell's normal colour can be expected.
  view.DrawLift(&lift);
  EXPECT_EQ(PictureMiddle(lift), Rgb(kRgbCell));  // the empty picture
}

TEST_F(StreetViewTest, TabColours) {
  const int h = CTitleView::StripHeight();
  const int w = TabWidth(view.width(), h, 2);
  // Reads the flat part of tab i, just past its slanted side, at half the strip's height.
  const auto tabPixel = [&](int i) { return Pixel(i * w + h + 3, h / 2); };
  EXPECT_EQ(tabPixel(0), Rgb(0xFFFFFF));
  EXPECT_EQ(tabPixel(1), Rgb(0xFFFFFF));
  // The current tab is open towards the view; the other is outlined.
  EXPECT_EQ(Pixel(w / 2, h), Rgb(0xFFFFFF));
  // Row h is the line under the tabs. The current tab leaves it in its own colour, while the other
  // tab has its outline there.
  EXPECT_EQ(Pixel(w + w / 2, h), Rgb(kRgbCell));

  CLift& other = park.Lift(1, 0, 0, 0);
  park.host.alarms.lifts = {&other};
  other.m_alarmKind = 1;
  view.DrawTabs();
  EXPECT_EQ(tabPixel(1), Rgb(0xFF0000));
  // Kind 4 paints the tab in a mixture of red and white, so single pixels say little; the loop
  // counts both along a row and expects red to prevail.
  other.m_alarmKind = 4;
  view.DrawTabs();
  int white = 0, red = 0;
  for (int x = w + h + 2; x < w + w / 2 - 30; ++x) {
    white += Pixel(x, h / 2) == Rgb(0xFFFFFF);
    red += Pixel(x, h / 2) == Rgb(0xFF0000);
  }
  EXPECT_GT(white, 0);
  EXPECT_GT(red, white);
  park.host.alarms.lifts.clear();
  // Light grey is checked with the alarm list emptied first, so the tab's colour comes from the
  // point's switched-off sound alone.
  park.Point(1).SpeakGDP = 0;
  view.DrawTabs();
  EXPECT_EQ(tabPixel(1), Rgb(0xE0E0E0));
}

TEST_F(StreetViewTest, LeftClicksChooseALiftOrATab) {
  CLift& lift = Lift(2, 0, 1);
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Cell(lift).center());
  EXPECT_EQ(view.m_pCurLift, &lift);
  const int h = CTitleView::StripHeight();
  const int w = TabWidth(view.width(), h, 2);
  // The point lies within the h pixels of the second tab's slope. A click there must not change
  // the point, so the first one is still current.
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(w + h - 2, h / 2));  // a slanted side
  EXPECT_EQ(park.host.current, &park.Point(0));
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(w + w / 2, h / 2));
  EXPECT_EQ(park.host.current, &park.Point(1));
  EXPECT_TRUE(view.m_bReady);
}

// The mode decides. In mode 2 a monitored lift opens its control window and an unmonitored one
// does nothing; mode 1 does nothing; mode 3 edits the lift, monitored or not.
TEST_F(StreetViewTest, DoubleClickEditsOrOperatesByMode) {
  CLift& monitored = Lift(0, 0, 0);
  CLift& unmonitored = Lift(0, 0, 2);
  park.host.mode = 2;
  Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Cell(monitored).center());
  Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Cell(unmonitored).center());
  EXPECT_EQ(park.host.drivLifts, (std::vector<CLift*>{&monitored}));
  park.host.mode = 1;
  Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Cell(monitored).center());
  EXPECT_TRUE(park.host.edited.empty());
  park.host.mode = 3;
  // The host refuses the edit, so the tree must not be updated. The attempt is still recorded,
  // which is why the lift stands twice in the list of edits further down.
  park.host.editOk = false;
  Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Cell(unmonitored).center());
  EXPECT_TRUE(park.host.treeItems.empty());
  park.host.editOk = true;
  Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Cell(unmonitored).center());
  EXPECT_EQ(park.host.edited, (std::vector<CLift*>{&unmonitored, &unmonitored}));
  EXPECT_EQ(park.host.treeItems, (std::vector<CLift*>{&unmonitored}));
  EXPECT_EQ(view.m_pCurLift, &unmonitored);
  EXPECT_EQ(park.host.drivLifts.size(), 1u);
}

// The key has no position, so the window opened is that of the current lift, and the lift has to
// be selected first.
TEST_F(StreetViewTest, EnterOpensTheCurrentLiftsControlWindow) {
  CLift& lift = Lift(0, 1, 0);
  view.SelectLift(&lift);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &enter);
  EXPECT_EQ(park.host.drivLifts, (std::vector<CLift*>{&lift}));
}

TEST_F(StreetViewTest, RightClickOnAHouseOffersItsMapAndDynamics) {
  CHome& withCoords = park.Home(0, 0, 0);
  CHome& without = park.Home(0, 0, 1);
  // The chosen item runs within the click, so the lifts are recorded in the order of the clicks:
  // two of the first house, whose third has InsContr 0 and is left out, then two of the second.
  dialogs.choose = kCmdHouseDynamics;
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, ToQRect(withCoords.m_rect).center());
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, ToQRect(without.m_rect).center());
  ASSERT_EQ(dialogs.menus.size(), 2u);
  // The map is offered for the house with Lat and Long in the XML; the second house has neither,
  // so its menu starts with the dynamics.
  EXPECT_EQ(dialogs.menus[0],
            (std::vector<MenuItem>{{kCmdHouseMap, kCmdHouseMap}, {kCmdHouseDynamics, kCmdHouseDynamics}}));
  EXPECT_EQ(dialogs.menus[1], (std::vector<MenuItem>{{kCmdHouseDynamics, kCmdHouseDynamics}}));
  EXPECT_EQ(view.m_pMenuHome, &without);
  // Dynamics for the monitored lifts of the last house clicked, then of the first (one unmonitored).
  EXPECT_EQ(park.host.dynamics,
            (std::vector<CLift*>{&Lift(0, 0, 0), &Lift(0, 0, 1), &Lift(0, 1, 0), &Lift(0, 1, 1)}));
  // Without the panel the item is greyed and does nothing.
  opener.there = false;
  park.host.dynamics.clear();
  dialogs.menus.clear();
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, ToQRect(without.m_rect).center());
  ASSERT_EQ(dialogs.menus.size(), 1u);
  EXPECT_EQ(dialogs.menus[0], (std::vector<MenuItem>{{kCmdHouseDynamics, kCmdHouseDynamics, false}}));
  EXPECT_FALSE(view.IsCommandEnabled(kCmdHouseDynamics));
  // The command is also called directly, as a greyed item alone would not prove that the command
  // itself checks for the panel.
  view.OnCommand(kCmdHouseDynamics);
  EXPECT_TRUE(park.host.dynamics.empty());
  // Sets the remembered house by hand, since the last click was on the one without coordinates.
  // The command uses that house and no position.
  view.m_pMenuHome = &withCoords;
  EXPECT_TRUE(view.OnCommand(kCmdHouseMap));
  ASSERT_EQ(park.host.maps.size(), 1u);
  EXPECT_DOUBLE_EQ(park.host.maps[0].lat, 55.7);
  EXPECT_DOUBLE_EQ(park.host.maps[0].lon, 37.6);
}

TEST_F(StreetViewTest, RightClickOnNothingPostsTheViewMenuAndOffersColoursOutsideWorkMode) {
  const QPoint empty(view.width() - 3, view.height() - 3);
  park.host.mode = 2;
  // The view message is posted in each mode, and the colour menu is added outside mode 2. The
  // dialogs' choice stays 0, so no colour changes here.
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, empty);
  ASSERT_EQ(park.host.rightClicks.size(), 1u);
  EXPECT_FALSE(park.host.rightClicks[0].tabHit);
  EXPECT_TRUE(dialogs.menus.empty());
  park.host.mode = 1;
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, empty);
  ASSERT_EQ(dialogs.menus.size(), 1u);
  EXPECT_EQ(dialogs.menus[0], (std::vector<MenuItem>{{kCmdPanelColour, kCmdPanelColour},
                                                     {kCmdAllStreetsColour, kCmdAllStreetsColour}}));
  const QRect box = ToQRect(park.Street(0, 0).m_areaRect);
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, QPoint(box.left() + 3, box.top() + 3));  // its name
  ASSERT_EQ(dialogs.menus.size(), 2u);
  EXPECT_EQ(dialogs.menus[1], (std::vector<MenuItem>{{kCmdStreetColour, kCmdStreetColour}}));
  EXPECT_EQ(view.m_pMenuStreet, &park.Street(0, 0));
  // On a tab's flat top the view menu is asked for, and no colour menu.
  const int h = CTitleView::StripHeight();
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, QPoint(h + 5, h / 2));
  // The four are the two clicks on the empty corner, the one on the street's name and this one. So
  // the click on a street is posted too, with its own menu beside it.
  ASSERT_EQ(park.host.rightClicks.size(), 4u);
  EXPECT_TRUE(park.host.rightClicks[3].tabHit);
  EXPECT_EQ(dialogs.menus.size(), 2u);
}

TEST_F(StreetViewTest, BlackIsRefusedAsABackground) {
  dialogs.colour = 0;
  // Both commands work without a street having been clicked. Each asks for a colour, gets black
  // and shows its message once.
  for (int command : {kCmdPanelColour, kCmdAllStreetsColour}) view.OnCommand(command);
  EXPECT_EQ(dialogs.stops,
            (std::vector<std::wstring>(2, L"Черный цвет не может использоваться в качестве фона")));
  EXPECT_EQ(park.Point(0).FonGrp, 0xFFFFFFu);
  EXPECT_EQ(park.Street(0, 0).Fon, 0xFFE6C8u);
  // The refusal must come before anything is written, or the point would be saved later without a
  // real change.
  EXPECT_FALSE(park.Point(0).m_modified);
}

TEST_F(StreetViewTest, ColourCommandsChangeAndSaveTheirNodes) {
  dialogs.colour = 0x00C000;  // green, red lowest
  view.OnCommand(kCmdStreetColour);
  // The command gives up before the dialog when no street is remembered; with the dialog opened,
  // the start colour would be in this list.
  EXPECT_TRUE(dialogs.asked.empty());  // no street was right-clicked
  view.m_pMenuStreet = &park.Street(0, 2);
  view.OnCommand(kCmdStreetColour);
  // The dialog starts from the street's present colour: "255,240,200" with red in the lowest byte
  // is 0xC8F0FF.
  EXPECT_EQ(dialogs.asked, (std::vector<std::uint32_t>{0xC8F0FF}));
  EXPECT_EQ(park.Street(0, 2).Fon, 0x00C000u);
  EXPECT_TRUE(park.Street(0, 2).m_modified);
  EXPECT_EQ(park.Street(0, 0).Fon, 0xFFE6C8u);
  EXPECT_EQ(*park.Street(0, 2).m_element.GetAttribute(L"Fon"), L"0,192,0");

  view.OnCommand(kCmdAllStreetsColour);
  // The street without lift houses is changed as well, although it is not drawn.
  for (std::size_t s = 0; s < 3; ++s) EXPECT_EQ(park.Street(0, s).Fon, 0x00C000u) << s;
  dialogs.colour = 0x0000C0;
  view.OnCommand(kCmdPanelColour);
  EXPECT_EQ(park.Point(0).FonGrp, 0x0000C0u);
  // Unlike the green above, this value shows the byte order: 0x0000C0 has 192 in its lowest byte,
  // so red comes first in the attribute and the pixel is red.
  EXPECT_EQ(*park.Point(0).m_element.GetAttribute(L"FonGrp"), L"192,0,0");
  EXPECT_EQ(Pixel(view.width() - 2, view.height() - 2), qRgb(192, 0, 0));
}

TEST_F(StreetViewTest, ToolTipsNameWhatLiesUnderThePoint) {
  EXPECT_EQ(view.ToolTipAt(ToQRect(park.Street(0, 0).m_headerRect).center()), L"Ленина");
  // A house's tooltip puts the street's name and a comma before the house's own name, whole and
  // not in the cut form of the label.
  EXPECT_EQ(view.ToolTipAt(ToQRect(park.Home(0, 2, 0).m_rect).center()),
            L"Первомайская,Первомайская улица строение 12");
  CLift& lift = Lift(0, 0, 1);
  EXPECT_EQ(view.ToolTipAt(Cell(lift).center()), lift.GetPathName());
  EXPECT_EQ(view.ToolTipAt(QPoint(view.width() - 2, view.height() - 2)), L"");
}

TEST_F(StreetViewTest, TheTabMenuMessageShowsTheViewMenuInWorkModeOnly) {
  const auto post = [&](std::uintptr_t tabHit, int x, int y) {
    // The position is packed with y in the high word and x in the low one: (10, 10) becomes
    // 0x000A000A. The mask keeps a negative x from spilling into y.
    view.Post(vexo::kMsgViewRightClick, tabHit,
              static_cast<std::intptr_t>((static_cast<std::uint32_t>(y) << 16) | (x & 0xFFFF)));
    // Post merely queues the message; this delivers it at once, without an event loop.
    QCoreApplication::sendPostedEvents(&view);
  };
  park.host.mode = 1;
  post(1, 10, 10);
  park.host.mode = 2;
  post(0, 10, 10);
  EXPECT_TRUE(dialogs.menus.empty());
  dialogs.choose = 34036;
  CLift& lift = Lift(0, 0, 0);
  lift.m_alarmKind = 3;
  park.host.alarms.lifts = {&lift};
  // Taken before the message is sent, because the chosen command changes the point's sound setting
  // and a list made afterwards would offer something else.
  const auto offered = ViewMenuItems(&park.Point(0), false);  // sound is on: it offers to forbid it
  post(1, 10, 10);
  ASSERT_EQ(dialogs.menus.size(), 1u);
  EXPECT_EQ(dialogs.menus[0], offered);
  EXPECT_EQ(park.Point(0).SpeakGDP, 0);
  // Switching the sound off also takes the point's lift out of the alarm list, so the tab shows
  // light grey instead of an alarm colour.
  EXPECT_TRUE(park.host.alarms.lifts.empty());
  // The current tab turned light grey.
  EXPECT_EQ(Pixel(CTitleView::StripHeight() + 3, CTitleView::StripHeight() / 2), Rgb(0xE0E0E0));
}

// A cell 5 pixels wide leaves no room for a picture. Building still succeeds and keeps the old
// size and set, so painting does not meet an empty list.
TEST_F(StreetViewTest, SmallCellsKeepThePreviousPictureSet) {
  const int width = view.m_nImgWidth;
  view.m_nCellWidth = 5;
  EXPECT_TRUE(view.BuildImages());
  EXPECT_EQ(view.m_nImgWidth, width);
  EXPECT_EQ(view.m_ImageList.size(), 88u);
}

TEST_F(StreetViewTest, Screenshot) {
  // Calls, alarms, a flash and the operator's marks on one panel.
  Lift(0, 0, 0).m_alarmKind = 1;
  Lift(0, 0, 1).m_alarmKind = 2;
  Lift(0, 1, 0).m_alarmKind = 8;
  Lift(2, 0, 0).OnlyCall = 1;
  Lift(2, 0, 1).IsSelected = 1;
  Lift(2, 0, 1).m_subState = 3;
  // The last lift belongs to the second point and has no cell on this panel; it marks that point's
  // tab.
  park.host.alarms.lifts = {&Lift(0, 0, 0), &Lift(0, 0, 1), &Lift(0, 1, 0), &park.Lift(1, 0, 0, 0)};
  park.Lift(1, 0, 0, 0).m_alarmKind = 5;
  view.RelayoutPainter();
  view.Image();
  // Selected after the paint, because a further paint of the cell would end the flash before the
  // image is saved.
  view.SelectLift(&Lift(0, 1, 1));
  const auto path = Screenshot("street_view.png");
  ASSERT_TRUE(view.Image().save(QString::fromStdString(path.string()), "PNG"));

  // Every picture of the set, at full size and at a small cell.
  QImage sheet(22 * 36, 8 * 36, QImage::Format_RGB32);
  sheet.fill(Qt::lightGray);
  QPainter p(&sheet);
  for (int cell : {36, 20}) {
    view.m_nCellWidth = view.m_nCellHeight = cell;
    view.BuildImages();
    // The sheet has 22 columns and two blocks of four rows, the full size above the small one.
    // Picture 23 goes to column 1 of row 1, at (38, 38), and in the small set to (38, 182).
    const int row0 = cell == 36 ? 0 : 4;
    for (int i = 0; i < kImageCount; ++i)
      p.drawImage((i % 22) * 36 + 2, (row0 + i / 22) * 36 + 2, view.m_ImageList[static_cast<std::size_t>(i)]);
  }
  // The painter has to be finished before the image it paints on is saved.
  p.end();
  ASSERT_TRUE(sheet.save(QString::fromStdString(Screenshot("lift_pictures.png").string()), "PNG"));
}

}  // namespace

namespace {

// Five points with names far wider than their tabs: each name stays on its own tab, cut short,
// and the tab's tool tip gives it whole.
TEST(TabStrip, LongNamesStayOnTheirOwnTabsAndShowWholeInTheToolTip) {
  const std::wstring names[] = {L"Центральная диспетчерская Ленинского района", L"Северная диспетчерская номер два",
                                L"Южная диспетчерская заречной части", L"Восточная диспетчерская промзоны",
                                L"Западная диспетчерская нового микрорайона"};
  // Each point gets its own subnet and database number, so that the five lifts do not share an
  // address.
  std::wstring xml = L"<PULT Name=\"Парк\">";
  for (std::size_t i = 0; i < std::size(names); ++i)
    xml += L"<DISP Name=\"" + names[i] + L"\"><STREET Name=\"Мира\"><HOME Name=\"1\"><LIFT Name=\"1\" SubNet=\"" +
           std::to_wstring(i + 1) + L"\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"" + std::to_wstring(i + 1) +
           L"\"/></HOME></STREET></DISP>";
  xml += L"</PULT>";
  ViewPark park{xml};
  TestDialogs dialogs;
  vexo::ViewRegistry registry;
  CStreetView::Parts parts;
  parts.host = &park.host;
  parts.dialogs = &dialogs;
  parts.registry = &registry;
  CStreetView view(parts);
  view.resize(900, 300);
  view.show();
  view.OnInitialUpdate();
  const QImage image = view.Image().copy();
  ASSERT_TRUE(image.save(QString::fromStdString(Screenshot("tab_strip_long_names.png").string()), "PNG"));
  const int h = CTitleView::StripHeight();
  const int w = TabWidth(view.width(), h, 5);
  for (int i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Where tab i-1's right side and tab i's left side overlap no text is written; the current
    // tab (the first) has a black outline there, so its side is left out.
    if (i == 1) continue;
    // Counts black pixels, the colour of the text, across the slanted side. The loop leaves 2 rows
    // free at the top and bottom, and the mask drops the alpha, which is set in opaque pixels.
    int black = 0;
    for (int x = i * w - 2; x <= i * w + h + 2; ++x)
      for (int y = 2; y < h - 2; ++y) black += (image.pixel(x, y) & 0xFFFFFF) == 0;
    EXPECT_EQ(black, 0);
  }
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Asked at the middle of each tab, the view returns the whole name, although the strip has
    // room for just a part of it.
    EXPECT_EQ(view.TabNameAt(i * w + w / 2, h / 2), names[i]);
  }
  EXPECT_EQ(view.TabNameAt(w / 2, h + 5), L"") << "below the strip";
}

}  // namespace
