// The provider view on the offscreen platform (the QApplication is the test program's, made in
// QtPicturesTest.cpp): its panels in the image, the alarm colour of a faulted slot's panel, its
// right button, the rebuilding of the panel map, its tooltips and a screenshot.
#include "console/views/ProviderView.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QMouseEvent>

#include "common/link/netdoc/Slot.h"
#include "console/model/PanelLayout.h"
#include "console/views/tests/ViewFixture.h"

namespace {

using namespace vexo::views;
using vexo::testing::ViewPark;

// The structure lists the direct connection first, then the support service, then slot 1:1:2
// (a lift and its intercom-only device) and last slot 1:1:1; the map keys them the other way.
constexpr wchar_t kPark[] =
    L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"5\">"
    L"<LIFT Name=\"Д\" Ident=\"5\" IdDB=\"1\"/>"
    L"<LIFT Name=\"С\" IDPro=\"3\" IdDB=\"2\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"2\" Addr=\"1\" IdDB=\"3\"/>"
    L"<LIFT Name=\"КЛШ\" SubNet=\"1\" UM=\"1\" Slot=\"2\" Addr=\"32\" IdDB=\"4\"/>"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"5\"/>"
    L"</HOME></STREET></DISP></PULT>";

// The same point beside an empty one: the tab strip takes the top.
constexpr wchar_t kTwoPoints[] =
    L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"5\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"1\"/>"
    L"</HOME></STREET></DISP><DISP Name=\"Пусто\"/></PULT>";

// The value reads the same in both byte orders, so the background can be compared with
// Rgb(0x00C000) without swapping red and blue.
constexpr std::uint32_t kFonGrp = 0x00C000;  // RGB(0, 0xC0, 0)

// Answers the view's dialogs at once and records what was asked, so a right click runs its menu,
// its command and the colour choice before sendEvent returns.
class TestDialogs : public ViewDialogs {
 public:
  std::optional<std::uint32_t> ChooseColour(std::uint32_t, QWidget*) override { return colour; }
  void Stop(const std::wstring& text, QWidget*) override { stops.push_back(text); }
  int TrackMenu(const std::vector<MenuItem>& items, const QPoint&, QWidget*) override {
    menus.push_back(items);
    return choice;
  }
  // An empty value stands for a cancelled colour dialog, which is also what a test gets when it
  // sets nothing.
  std::optional<std::uint32_t> colour;
  std::vector<std::wstring> stops;
  std::vector<std::vector<MenuItem>> menus;
  // At 0 no command runs, so a test can look at the menus offered without changing the point.
  int choice = 0;
};

// Keeps the mode and the lift's address for each request. The pointers belong to the fixture's
// park and are valid as long as it is.
class TestLiftMenu : public ILiftMenu {
 public:
  void ShowLiftMenu(int mode, CLift& lift, const QPoint&, QWidget*) override {
    shown.push_back({mode, &lift});
  }
  std::vector<std::pair<int, CLift*>> shown;
};

// Adds the opaque alpha that QImage::pixel returns: Rgb(0xFF8080) is 0xFFFF8080. The argument has
// red in the high byte, the reverse of the colours stored in the nodes, which go through
// FromColorRef.
QRgb Rgb(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// Makes the folder first, since QImage::save does not create directories and would return false.
std::filesystem::path Screenshot(const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  return folder / name;
}

// Adds one bit to one flag byte and keeps the others: byte 0, bit 3 ORs in 0x08. The bit must be 0
// to 7, as the cast to eight bits drops anything higher. Nothing is repainted here; the tests call
// for the redraw themselves.
void SetFault(CSlot& slot, int byte, int bit) {
  slot.m_faults.m_count = CFaultBits::kMaxFlags;
  slot.m_faults.m_flags[byte] |= static_cast<std::uint8_t>(1u << bit);
}

// Builds a park from XML, hands the view pointers to the recording doubles and shows it, so a test
// starts from a laid-out and painted panel. The view borrows all its parts from this object.
struct ProviderView {
  explicit ProviderView(int w = 400, int h = 200, const wchar_t* text = kPark) : park(text), view(Parts()) {
    // The colour is set before the view is shown, because the tests read the background from the
    // image without asking for another paint.
    for (CNodeB* p : park.root.m_children) {
      static_cast<CPunct*>(p)->BuildNetDescription();
      static_cast<CPunct*>(p)->FonGrp = kFonGrp;
    }
    vexo::testing::ShowOnWhite(view, w, h);
  }
  // Runs in the constructor's initialiser list, before the view exists, so it may use just the
  // members declared ahead of the view. It is also called later to make a second view on the same
  // parts.
  CProviderView::Parts Parts() {
    CProviderView::Parts p;
    p.host = &park.host;
    p.dialogs = &dialogs;
    p.liftMenu = &liftMenu;
    p.registry = &registry;
    return p;
  }
  CPunct& Point() { return park.Point(0); }
  // The index follows the order of the LIFT elements in the house. In kPark 0 is the direct
  // connection, 1 the support service, 2 and 3 the devices of slot 1:1:2, and 4 the lift of slot
  // 1:1:1.
  CLift& Lift(std::size_t i) { return park.Lift(0, 0, 0, i); }
  CLift& Intercom() { return Lift(3); }
  // Gives the entries in the map's own order, as pointers into the map. Fetch them again after a
  // relayout, which rebuilds the map.
  std::vector<const CPanelEntry*> Entries() {
    std::vector<const CPanelEntry*> v;
    for (const auto& [key, e] : Point().m_panelMap.m_entries) v.push_back(&e);
    return v;
  }
  std::vector<std::int64_t> Keys() {
    std::vector<std::int64_t> v;
    for (const auto& [key, e] : Point().m_panelMap.m_entries) v.push_back(key);
    return v;
  }
  // The reference is to the map's entry, not to the temporary vector, so it outlives this call. An
  // index past the end throws from at() instead of reading beyond the vector.
  const CPanelEntry& Entry(std::size_t i) { return *Entries().at(i); }
  // Pixels of that colour inside the entry's frame.
  int Count(const CPanelEntry& e, std::uint32_t rgb) {
    const QImage& image = view.Image();
    const QRect r = ToQRect(e.m_frameRect) & image.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += image.pixel(x, y) == Rgb(rgb);
    return n;
  }
  // sendEvent delivers the press directly, so everything the click causes has happened when this
  // returns.
  void RightClick(QPoint at) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::RightButton,
                  Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  }
  // A point of the panel area on no panel.
  QPoint Background() {
    // Searches from the bottom right corner, away from the tab strip. Row 0 and column 0 are left
    // out, so the null point returned when nothing is free cannot be mistaken for a found one;
    // callers check isNull().
    for (int y = view.height() - 1; y > 0; --y)
      for (int x = view.width() - 1; x > 0; --x)
        if (!Point().HitPanelEntry(x, y, nullptr)) return {x, y};
    return {};
  }
  // A point of the entry's title row that is on no lift.
  QPoint TitleOf(const CPanelEntry& e) { return ToQRect(e.m_titleRect).center(); }

  // The order of these members matters: the view takes the addresses of those above it when it is
  // built, and is destroyed before them.
  ViewPark park;
  TestDialogs dialogs;
  TestLiftMenu liftMenu;
  vexo::ViewRegistry registry;
  CProviderView view;
};

// The registry keeps the view created last. When the second view goes, the entry becomes null and
// does not return to the first, though that one still lives.
TEST(ProviderView, RegistersItselfWhileItLives) {
  ProviderView v;
  EXPECT_EQ(v.registry.provider, &v.view);
  {
    CProviderView second(v.Parts());
    EXPECT_EQ(v.registry.provider, &second);
  }
  EXPECT_EQ(v.registry.provider, nullptr);
}

TEST(ProviderView, PanelsStandInTheMapsKeyOrder) {
  ProviderView v;
  ASSERT_TRUE(v.view.m_bReady);
  const struct {
    const char* name;
    std::uint32_t kind;
    const wchar_t* title;
    std::vector<std::size_t> lifts;
  } rows[] = {
      {"slot 1:1:1", CPanelEntry::kNetwork, L"1:1:1", {4}},
      {"slot 1:1:2 with its intercom-only device", CPanelEntry::kNetwork, L"1:1:2", {2, 3}},
      {"support service", CPanelEntry::kSupport, L"Служба поддержки ЛБЗоврин", {1}},
      {"direct connection", CPanelEntry::kDirect, L"Прямое подключение", {0}},
  };
  const auto entries = v.Entries();
  // The sizes must agree before the loop, which indexes rows by the entries' positions.
  ASSERT_EQ(entries.size(), std::size(rows));
  QRect previous;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(row.name);
    const CPanelEntry& e = *entries[i];
    EXPECT_EQ(e.kind, row.kind);
    EXPECT_EQ(e.GetTitle(), row.title);
    const QRect frame = ToQRect(e.m_frameRect);
    // Reading order: right of the previous panel in its row, or below it.
    if (!previous.isNull()) {
      // Either test alone would fail on a correct layout: a panel in the same row has an equal
      // top, and the first panel of a new row may start further left.
      EXPECT_TRUE(frame.left() > previous.left() || frame.top() > previous.top()) << i;
    }
    previous = frame;
    // Each panel is painted in the default colour with its own lifts' cells inside it.
    EXPECT_GT(v.Count(e, 0xFFFBF0), 0);
    for (std::size_t l : row.lifts) {
      const QRect cell = ToQRect(v.view.GetLiftRect(v.Lift(l)));
      ASSERT_FALSE(cell.isEmpty());
      EXPECT_TRUE(frame.contains(cell.center())) << l;
      EXPECT_EQ(v.view.HitLift(cell.center()), &v.Lift(l));
    }
  }
  // Around the panels the point's panel colour.
  const QPoint outside = v.Background();
  ASSERT_FALSE(outside.isNull());
  EXPECT_EQ(v.view.Image().pixel(outside), Rgb(0x00C000));
}

TEST(ProviderView, SlotFaultOfItsIntercomRepaintsTheWholePanel) {
  const struct {
    const char* name;
    int byte, bit;
    bool alarm;
  } rows[] = {
      {"line fault", 0, 3, true},
      {"60 V source", 2, 2, true},
      {"emergency power", 2, 3, true},
      {"battery", 2, 4, true},
      {"voice codec", 4, 0, true},
      {"loudspeaker on: no fault", 0, 4, false},
      {"another byte: no fault", 1, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ProviderView v;
    // Entry 1 is slot 1:1:2, which holds the intercom-only device, and entry 0 is slot 1:1:1, the
    // neighbour that must keep its colour.
    const CPanelEntry& faulted = v.Entry(1);
    const CPanelEntry& other = v.Entry(0);
    // Without this check the later count of 0 default pixels would also pass for a panel that was
    // not painted at all.
    ASSERT_GT(v.Count(faulted, 0xFFFBF0), 0);
    // The qualification is needed because CLift has a Slot number of its own, which hides the
    // pointer to the slot object in CDev.
    CSlot& slot = *v.Intercom().CDev::Slot;
    SetFault(slot, row.byte, row.bit);
    // The device's redraw (as every lift event brings it) repaints its panel.
    v.view.DrawLift(&v.Intercom());
    EXPECT_EQ(v.view.InAlarm(faulted), row.alarm);
    const int red = v.Count(faulted, 0xFF8080);
    if (row.alarm) {
      // All of the panel but its outline, title and cells.
      EXPECT_EQ(v.Count(faulted, 0xFFFBF0), 0);
      EXPECT_GT(red, 100);
    } else {
      EXPECT_EQ(red, 0);
    }
    EXPECT_EQ(v.Count(other, 0xFF8080), 0);
    // The fault's end brings the default colour back.
    slot.m_faults = CFaultBits();
    v.view.DrawLift(&v.Intercom());
    EXPECT_EQ(v.Count(faulted, 0xFF8080), 0);
    EXPECT_GT(v.Count(faulted, 0xFFFBF0), 0);
  }
}

TEST(ProviderView, IntercomRedrawIsThePanelsNotTheCells) {
  ProviderView v;
  ASSERT_EQ(v.Count(v.Entry(1), 0xFF8080), 0);  // painted before the fault
  SetFault(*v.Intercom().CDev::Slot, 0, 3);
  // A lift's redraw paints its cell only; the panel keeps its colour until the device's.
  v.view.DrawLift(&v.Lift(2));
  EXPECT_EQ(v.Count(v.Entry(1), 0xFF8080), 0);
  v.view.DrawLift(&v.Intercom());
  EXPECT_GT(v.Count(v.Entry(1), 0xFF8080), 0);
}

// The menu choice stays 0, so each row checks what is offered and posted without running a
// command.
TEST(ProviderView, RightButtonByPlaceAndMode) {
  const std::vector<MenuItem> colour{{kCmdPanelColour, kCmdPanelColour}};
  enum class Where { Panel, Background, Lift };
  const struct {
    const char* name;
    Where where;
    int mode;
    std::size_t posted;
    std::vector<std::vector<MenuItem>> menus;
    std::size_t liftMenus;
  } rows[] = {
      {"panel off the lifts, settings: nothing", Where::Panel, 1, 0, {}, 0},
      {"panel off the lifts, work: nothing", Where::Panel, 2, 0, {}, 0},
      {"panel off the lifts, configuration: nothing", Where::Panel, 3, 0, {}, 0},
      {"background, settings: view message and colour", Where::Background, 1, 1, {colour}, 0},
      {"background, work: view message only", Where::Background, 2, 1, {}, 0},
      {"background, configuration: view message and colour", Where::Background, 3, 1, {colour}, 0},
      {"lift, work: its menu", Where::Lift, 2, 0, {}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ProviderView v;
    // The mode is changed after the view was shown, so the rows also rely on the view asking the
    // host at the moment of the click.
    v.park.host.mode = row.mode;
    const QPoint at = row.where == Where::Panel        ? v.TitleOf(v.Entry(0))
                      : row.where == Where::Background ? v.Background()
                                                       : ToQRect(v.view.GetLiftRect(v.Lift(2))).center();
    ASSERT_FALSE(at.isNull());
    if (row.where == Where::Panel) {
      // Makes sure the title's centre is off the lifts; otherwise a row for the panel would be
      // testing a lift.
      ASSERT_EQ(v.view.HitLift(at), nullptr);
    }
    v.RightClick(at);
    EXPECT_EQ(v.park.host.rightClicks.size(), row.posted);
    EXPECT_EQ(v.dialogs.menus, row.menus);
    // Stops the test on a wrong count, since the next check reads the first element.
    ASSERT_EQ(v.liftMenu.shown.size(), row.liftMenus);
    if (row.liftMenus) {
      EXPECT_EQ(v.liftMenu.shown[0], std::make_pair(row.mode, &v.Lift(2)));
      EXPECT_EQ(v.view.GetCurrentLift(), &v.Lift(2));
    }
  }
}

// Drives the whole path from the click through the menu and the dialog to the repaint. Node
// colours have red in the lowest byte, so 0xFF0000 is blue and its pixel is 0xFF0000FF.
TEST(ProviderView, PanelColourRefusesBlack) {
  const struct {
    const char* name;
    std::optional<std::uint32_t> chosen;
    std::uint32_t fonGrp;
    std::size_t stops;
  } rows[] = {
      {"blue", 0xFF0000, 0xFF0000, 0},
      {"black refused", 0x000000, kFonGrp, 1},
      {"cancelled", std::nullopt, kFonGrp, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ProviderView v;
    v.park.host.mode = 1;
    v.dialogs.colour = row.chosen;
    v.dialogs.choice = kCmdPanelColour;
    // The same point is clicked and then read back, so the pixel shows the background colour after
    // the command.
    const QPoint at = v.Background();
    v.RightClick(at);
    EXPECT_EQ(v.Point().FonGrp, row.fonGrp);
    EXPECT_EQ(v.dialogs.stops.size(), row.stops);
    EXPECT_EQ(v.view.Image().pixel(at), FromColorRef(row.fonGrp).rgb());
  }
}

TEST(ProviderView, MapIsRebuiltOnTheRelayoutBroadcastNotOnAResize) {
  ProviderView v;
  // Slot 3 sorts behind slot 2, so after the move the front key changes to that of 1:1:2 and the
  // moved lift's key comes second.
  const std::int64_t slot1 = CPanelMap::NetworkKey(1, 1, 1), slot3 = CPanelMap::NetworkKey(1, 1, 3);
  ASSERT_EQ(v.Keys().front(), slot1);
  v.Lift(4).Slot = 3;  // the lift moves to another slot
  v.view.resize(500, 240);
  // The old key must survive the resize: a new size lays the panels out again from the existing
  // map, while the changed slot number waits for the broadcast.
  EXPECT_EQ(v.Keys().front(), slot1);
  EXPECT_TRUE(v.view.m_bReady);
  static_cast<vexo::ILiftView&>(v.view).Relayout();
  EXPECT_EQ(v.Keys().front(), CPanelMap::NetworkKey(1, 1, 2));
  EXPECT_EQ(v.Keys().at(1), slot3);
  // The painter's relayout is the same broadcast.
  v.Lift(4).Slot = 1;
  static_cast<vexo::ILiftView&>(v.view).RelayoutPainter();
  EXPECT_EQ(v.Keys().front(), slot1);
}

// Each row starts from a ready view, so a flag left over from the good size would be caught. Hits
// and tooltips must then find nothing, even in the middle of the view.
TEST(ProviderView, BadSizesLeaveTheViewNotReady) {
  const struct {
    const char* name;
    const wchar_t* park;
    int w, h;
  } rows[] = {
      {"no size", kPark, 0, 0},
      {"no height", kPark, 400, 0},
      {"no width", kPark, 0, 200},
      {"cells too small", kPark, 20, 10},
      {"below the tab strip", kTwoPoints, 400, 10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ProviderView v(400, 200, row.park);
    ASSERT_TRUE(v.view.m_bReady);
    v.view.resize(row.w, row.h);
    EXPECT_FALSE(v.view.m_bReady);
    EXPECT_EQ(v.view.HitLift(QPoint(row.w / 2, row.h / 2)), nullptr);
    EXPECT_EQ(v.view.ToolTipAt(QPoint(row.w / 2, row.h / 2)), L"");
    v.view.Image();  // paints the tab strip only
  }
}

TEST(ProviderView, TooltipsOfLiftsAndPanels) {
  ProviderView v;
  // The expected text is the point's name, a line break and the device's own name; a fault adds
  // one more line. The panel of a slot with such a device gives the same text as the device
  // itself.
  const std::wstring intercom = L"Центр\r\n" + v.Intercom().GetDisplayName();
  const std::wstring faulted = intercom + L"\r\nНеисправность ЛШ КЛШ в слоте 1:1:2";
  // The fault is set without a redraw, so the tooltips must be made from the slot's present state
  // and not from what was last painted.
  SetFault(*v.Intercom().CDev::Slot, 0, 3);
  const struct {
    const char* name;
    QPoint at;
    std::wstring tip;
  } rows[] = {
      {"intercom-only device", ToQRect(v.view.GetLiftRect(v.Intercom())).center(), faulted},
      {"its slot's panel", v.TitleOf(v.Entry(1)), faulted},
      {"a slot without one", v.TitleOf(v.Entry(0)), L""},
      {"a lift", ToQRect(v.view.GetLiftRect(v.Lift(2))).center(), v.Lift(2).GetPathName()},
      {"support service", v.TitleOf(v.Entry(2)), L"Центр\r\nСлужба поддержки ЛБЗоврин"},
      {"direct connection", v.TitleOf(v.Entry(3)), L"Центр\r\nПрямое подключение"},
      {"nothing", v.Background(), L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(v.view.ToolTipAt(row.at), row.tip);
    // The view also keeps the last text, and a place with nothing under it has to empty it.
    EXPECT_EQ(v.view.m_szTip, row.tip);
  }
}

TEST(ProviderView, Screenshot) {
  ProviderView v(400, 200);
  SetFault(*v.Intercom().CDev::Slot, 0, 3);
  v.Lift(2).m_alarmKind = 1;
  v.park.host.alarms.Add(v.Lift(2));
  // The fault and the alarm were set directly on the model, so the view has to be laid out and
  // painted again before the image is saved.
  v.view.Relayout();
  ASSERT_TRUE(v.view.Image().save(QString::fromStdString(Screenshot("provider_view.png").string()), "PNG"));
}

}  // namespace
