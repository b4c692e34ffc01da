// The block view on the offscreen platform (the QApplication is the test program's, made in
// QtPicturesTest.cpp): its blocks and cells in the image, the intercom-only device's handlers and
// tooltip, and a screenshot.
#include "console/views/BlkView.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "common/link/netdoc/Slot.h"
#include "console/model/Struct.h"
#include "console/model/tests/RecordingShell.h"
#include "console/views/tests/ViewFixture.h"

namespace {

using namespace vexo::views;
using vexo::testing::ViewPark;

// Slot 1:1:1 holds a lift at address 1 and the intercom-only device (32); slot 1:1:2 a lift at 2.
// In 400 x 100 the two blocks of 194 x 98 stand side by side with cells of 24 x 24.
constexpr wchar_t kPark[] =
    L"<PULT Name=\"Парк\"><DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"5\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"1\"/>"
    L"<LIFT Name=\"КЛШ\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"32\" IdDB=\"2\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"2\" Addr=\"2\" IdDB=\"3\"/>"
    L"</HOME></STREET></DISP></PULT>";

// Answers the view's dialogs without opening a window. Each menu is recorded before the scripted
// choice is returned, so a test can check both the items offered and what the view does with the
// command picked.
class TestDialogs : public ViewDialogs {
 public:
  std::optional<std::uint32_t> ChooseColour(std::uint32_t, QWidget*) override { return std::nullopt; }
  void Stop(const std::wstring&, QWidget*) override {}
  int TrackMenu(const std::vector<MenuItem>& items, const QPoint&, QWidget*) override {
    menus.push_back(items);
    return choice;
  }
  std::vector<std::vector<MenuItem>> menus;
  int choice = 0;
};

// Records what the view asks of the console. DropAlarm and OffGGS report success, so the view goes
// on as if the action had worked; the yes field scripts the answer to a question.
class TestActions : public BlockActions {
 public:
  bool DropAlarm(CLift& lift, bool force) override {
    drops.push_back({&lift, force});
    return true;
  }
  bool OffGGS(CLift& lift) override {
    offs.push_back(&lift);
    return true;
  }
  std::uint32_t DefaultBlockColour() const override { return kDefaultBlockColour; }
  bool AskYesNo(const std::wstring& text, QWidget*) override {
    questions.push_back(text);
    return yes;
  }
  void SendOperatorEvent(std::uint32_t kind, std::uint32_t code, const std::wstring& text) override {
    events.push_back({kind, code, text});
  }
  struct Event {
    std::uint32_t kind, code;
    std::wstring text;
    // Lets EXPECT_EQ compare whole vectors of events.
    bool operator==(const Event&) const = default;
  };
  bool yes = true;
  std::vector<std::wstring> questions;
  std::vector<Event> events;
  std::vector<std::pair<CLift*, bool>> drops;
  std::vector<CLift*> offs;
};

// QImage::pixel returns a colour with its alpha byte, so an expected 0xRRGGBB value needs the
// opaque alpha added before the two can be equal.
QRgb Rgb(std::uint32_t rgb) { return 0xFF000000u | rgb; }

std::filesystem::path Screenshot(const char* name) {
  const auto folder = std::filesystem::path(VEXO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  return folder / name;
}

// Holds a loaded park, the recording doubles and the view wired to them. The current point is set
// and the network descriptions are built before the window is shown, because the view's blocks are
// the slots of the current point.
struct BlockView {
  BlockView(int w, int h, const wchar_t* text = kPark, std::size_t point = 0) : park(text), view(Parts()) {
    park.host.current = &park.Point(point);
    for (CNodeB* p : park.root.m_children) static_cast<CPunct*>(p)->BuildNetDescription();
    vexo::testing::ShowOnWhite(view, w, h);
  }
  CBlkView::Parts Parts() {
    CBlkView::Parts p;
    p.host = &park.host;
    p.dialogs = &dialogs;
    p.actions = &actions;
    p.registry = &registry;
    return p;
  }
  // The index follows the park text: 0 is the lift at address 1, 1 the intercom-only device, 2 the
  // lift of the second slot. It reads point 0 even when the view shows another point.
  CLift& Lift(std::size_t i) { return *static_cast<CLift*>(park.Point(0).Lifts.at(i)); }
  CLift& Intercom() { return Lift(1); }
  // Goes through the view's blocks, so it throws when the view has laid out fewer than k + 1 of
  // them.
  CSlot& Slot(std::size_t k) { return *view.Blocks().at(k); }
  // GetLiftRect gives left, top, right, bottom, while the expected QRects here are written as x,
  // y, width, height.
  QRect Cell(std::size_t i) { return ToQRect(view.GetLiftRect(Lift(i))); }
  QRgb Pixel(int x, int y) { return view.Image().pixel(x, y); }
  // The event is delivered synchronously, so the recorded actions can be checked as soon as this
  // returns.
  void DoubleClick(QPoint at) {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  }
  void RightClick(QPoint at) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), QPointF(view.mapToGlobal(at)), Qt::RightButton,
                  Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  }
  void Enter() {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
  }

  // The order of these members matters: they are constructed from top to bottom, and the view
  // takes pointers to the four above it. Being last, it is also destroyed first, while they still
  // exist.
  ViewPark park;
  TestDialogs dialogs;
  TestActions actions;
  vexo::ViewRegistry registry;
  CBlkView view;
};

// Adds one bit and keeps those set before: bits 3 and 4 of byte 0 together give 0x18. The count is
// raised to its maximum so that every flag byte lies within it.
void SetFault(CSlot& slot, int byte, int bit) {
  slot.m_faults.m_count = CFaultBits::kMaxFlags;
  slot.m_faults.m_flags[byte] |= static_cast<std::uint8_t>(1u << bit);
}

// The newest view takes over the registry. When it goes, the entry becomes null and does not
// return to the first view, although that one still lives.
TEST(BlkView, RegistersItselfWhileItLives) {
  BlockView b(400, 100);
  EXPECT_EQ(b.registry.block, &b.view);
  {
    CBlkView second(b.Parts());
    EXPECT_EQ(b.registry.block, &second);
  }
  EXPECT_EQ(b.registry.block, nullptr);
}

// The sizes come from 400 / 2 - 6 = 194 and 100 - 2 = 98, then 194 / 8 and 98 / 4 give cells of
// 24. Address 32 is column 7 of row 3, hence 168, 72; address 2 of the second block starts at 194
// + 24 = 218.
TEST(BlkView, PlacesDevicesByTheirAddressInTheirSlotsBlock) {
  BlockView b(400, 100);
  ASSERT_TRUE(b.view.m_bReady);
  ASSERT_EQ(b.view.Blocks().size(), 2u);
  EXPECT_EQ(b.view.m_nCols, 2);
  EXPECT_EQ(b.view.m_nRows, 1);
  EXPECT_EQ(b.view.m_nBlockWidth, 194);
  EXPECT_EQ(b.view.m_nBlockHeight, 98);
  const struct {
    const char* name;
    std::size_t lift;
    QRect cell;
  } rows[] = {
      {"address 1: top left", 0, {0, 0, 24, 24}},
      {"address 32: bottom right", 1, {168, 72, 24, 24}},
      {"second slot, address 2", 2, {218, 0, 24, 24}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(b.Cell(row.lift), row.cell);
    // The hit test finds the device inside its cell's margin only.
    EXPECT_EQ(b.view.HitLift(row.cell.center()), &b.Lift(row.lift));
    EXPECT_EQ(b.view.HitLift(row.cell.topLeft() + QPoint(1, 1)), nullptr);
  }
  // An empty cell of a block holds nothing.
  EXPECT_EQ(b.view.HitLift(QPoint(36, 12)), nullptr);
}

TEST(BlkView, BlockTakesItsSlotsColourElseTheDefault) {
  BlockView b(400, 100);
  auto* settings = dynamic_cast<CMParSlot*>(b.Slot(1).Param.get());
  ASSERT_NE(settings, nullptr);
  // Color keeps red in its lowest byte, the reverse of the 0xRRGGBB order that Rgb takes, so the
  // pixel expected below is 0xC06030.
  settings->Color = 0x3060C0;  // RGB(0xC0, 0x60, 0x30)
  settings->ColorSet = 1;
  // The colour is changed after the window was shown, so the image has to be rebuilt before its
  // pixels are read.
  b.view.Relayout();
  // The empty cell beside address 1, and the one beside address 2 in the second block.
  EXPECT_EQ(b.Pixel(36, 12), Rgb(0xFFFBF0));
  EXPECT_EQ(b.Pixel(194 + 60, 12), Rgb(0xC06030));
  // The 3-pixel black outline.
  EXPECT_EQ(b.Pixel(100, 0), Rgb(0x000000));
}

TEST(BlkView, PointWithoutSlotsShowsOnlyTheTabStrip) {
  const std::wstring twoPoints =
      std::wstring(kPark).replace(std::wstring(kPark).rfind(L"</PULT>"), 7, L"<DISP Name=\"Пусто\"/></PULT>");
  // Shows point 1, the empty one. The devices still belong to point 0, so a lift looked up below
  // exists in the park but has no place in this view.
  BlockView b(400, 100, twoPoints.c_str(), 1);
  EXPECT_TRUE(b.view.m_bReady);
  EXPECT_TRUE(b.view.Blocks().empty());
  EXPECT_EQ(b.view.HitLift(QPoint(20, 60)), nullptr);
  EXPECT_EQ(b.view.GetLiftRect(b.Lift(0)), PanelRect{});
  // Below the strip the window stays as it was; the strip itself is drawn.
  const int strip = CTitleView::StripHeight() + 2;
  // The window was shown on white, so a pixel of another colour was drawn by the view. The
  // assertion below the strip stops at the first such pixel instead of reporting thousands.
  const QImage& image = b.view.Image();
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (y < strip)
        drawn += image.pixel(x, y) != Rgb(0xFFFFFF);
      else
        ASSERT_EQ(image.pixel(x, y), Rgb(0xFFFFFF)) << x << "," << y;
    }
  EXPECT_GT(drawn, 0);
}

TEST(BlkView, DeviceOffItsSlotGetsNoCell) {
  BlockView b(400, 100);
  // The address is held in two places, and both are changed so that they agree. 33 is one past the
  // last of a block's 32 cells.
  b.Lift(2).Addr = 33;
  b.Lift(2).m_net.addr = 33;
  EXPECT_EQ(b.view.GetLiftRect(b.Lift(2)), PanelRect{});
}

TEST(BlkView, TooSmallWindowIsNotReadyAndHitsNothing) {
  // No arrangement of two blocks fits: side by side the cells would be 3 x 4 pixels, one above the
  // other 6 x 2, and a cell needs 6 each way.
  BlockView b(60, 20);
  EXPECT_FALSE(b.view.m_bReady);
  EXPECT_EQ(b.view.HitLift(QPoint(3, 3)), nullptr);
  EXPECT_EQ(b.view.GetLiftRect(b.Lift(0)), PanelRect{});
}

// Bit 4 of byte 0 marks the speaker as on. A double click in work mode drops the alarm either way
// and switches the speaker off only if that bit is set; it does not open the device as a lift.
TEST(BlkView, IntercomDoubleClickByMode) {
  const struct {
    const char* name;
    int mode;
    bool speaker;
    std::size_t drops, offs;
  } rows[] = {
      {"work: dropped without force", 2, false, 1, 0},
      {"work, speaker on: dropped and switched off", 2, true, 1, 1},
      {"configuration: nothing", 3, true, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BlockView b(400, 100);
    b.park.host.mode = row.mode;
    if (row.speaker) SetFault(b.Slot(0), 0, 4);
    b.DoubleClick(b.Cell(1).center());
    ASSERT_EQ(b.actions.drops.size(), row.drops);
    // The assertion above has fixed the size, so the first element exists whenever the row expects
    // a drop.
    if (row.drops) {
      EXPECT_EQ(b.actions.drops[0], std::make_pair(&b.Intercom(), false));
    }
    EXPECT_EQ(b.actions.offs.size(), row.offs);
    EXPECT_TRUE(b.park.host.drivLifts.empty());
  }
}

// Enter treats the two kinds of device differently: a lift is opened through the host, the
// intercom only has its speaker switched off. The final check proves that neither Enter on the
// intercom opened a lift.
TEST(BlkView, EnterOpensTheLiftOrSwitchesTheSpeakerOff) {
  BlockView b(400, 100);
  b.park.host.mode = 2;
  b.view.SelectLift(&b.Lift(0));
  b.Enter();
  ASSERT_EQ(b.park.host.drivLifts.size(), 1u);
  b.view.SelectLift(&b.Intercom());
  b.Enter();  // speaker off: nothing
  EXPECT_TRUE(b.actions.offs.empty());
  SetFault(b.Slot(0), 0, 4);
  b.Enter();
  EXPECT_EQ(b.actions.offs, std::vector<CLift*>{&b.Intercom()});
  EXPECT_EQ(b.park.host.drivLifts.size(), 1u);
}

// Going right from address 1 passes seven empty cells and address 1 of the next block before it
// lands on address 2. Where no device lies in the direction, the selection stays instead of being
// cleared.
TEST(BlkView, ArrowKeysMoveOverEmptyCellsToTheNextDevice) {
  const struct {
    const char* name;
    std::size_t from;
    int key;
    std::size_t to;
  } rows[] = {
      {"right into the next block", 0, Qt::Key_Right, 2},
      {"down: nothing below, it stays", 0, Qt::Key_Down, 0},
      {"left back from the next block", 2, Qt::Key_Left, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BlockView b(400, 100);
    b.view.SelectLift(&b.Lift(row.from));
    // The arrows are sent as a key release, unlike Enter, which is sent as a press.
    QKeyEvent e(QEvent::KeyRelease, row.key, Qt::NoModifier);
    QCoreApplication::sendEvent(&b.view, &e);
    EXPECT_EQ(b.view.GetCurrentLift(), &b.Lift(row.to));
  }
}

// Faults are listed in the order of byte and bit, one line each, after the point and device names.
// With no fault the tooltip is just that head, without a trailing line break.
TEST(BlkView, IntercomTooltipListsTheSlotFaults) {
  BlockView b(400, 100);
  const std::wstring head = L"Центр\r\n" + b.Intercom().GetDisplayName();
  EXPECT_EQ(b.view.ToolTipAt(b.Cell(1).center()), head);
  SetFault(b.Slot(0), 0, 3);
  SetFault(b.Slot(0), 4, 0);
  SetFault(b.Slot(0), 0, 4);  // the speaker is no fault
  EXPECT_EQ(b.view.ToolTipAt(b.Cell(1).center()), head +
                                                      L"\r\nНеисправность ЛШ КЛШ в слоте 1:1:1"
                                                      L"\r\nНеисправен голосовой кодек в слоте 1:1:1");
  // A lift names itself by its path.
  EXPECT_EQ(b.view.ToolTipAt(b.Cell(0).center()), b.Lift(0).GetPathName());
}

// A single fault comes back without the separator, and a bit that has no text, such as byte 1 bit
// 0, gives an empty string.
TEST(BlkView, SlotFaultTextHasALinePerBit) {
  BlockView b(400, 100);
  const struct {
    int byte, bit;
    const wchar_t* text;
  } rows[] = {
      {0, 3, L"Неисправность ЛШ КЛШ в слоте 1:1:2"},       {2, 2, L"Неисправен ист. 60В КЛШ в слоте 1:1:2"},
      {2, 3, L"Аварийное питание в слоте 1:1:2"},          {2, 4, L"Неисправен аккумулятор в слоте 1:1:2"},
      {4, 0, L"Неисправен голосовой кодек в слоте 1:1:2"}, {1, 0, L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.byte << ":" << row.bit);
    // All rows share one view, so the bits of the previous row are cleared first.
    b.Slot(1).m_faults = CFaultBits();
    SetFault(b.Slot(1), row.byte, row.bit);
    EXPECT_EQ(vexo::SlotFaultText(b.Slot(1), L"\r\n"), row.text);
  }
}

TEST(BlkView, IntercomMenuByMode) {
  const std::vector<MenuItem> last{{34031, 34031}};
  // The empty item in the middle separates the two commands.
  const std::vector<MenuItem> both{{34031, 34031}, {}, {kCmdSlotGradOff, kCmdSlotGradOff}};
  // An empty outer list means that no menu was opened at all, which differs from a menu opened
  // without items. The right click selects the intercom in each mode, including the one without a
  // menu.
  const struct {
    const char* name;
    int mode;
    bool forbidden;
    std::vector<std::vector<MenuItem>> menus;
  } rows[] = {
      {"settings: last messages", 1, false, {last}},
      {"work: and the shut-down", 2, false, {both}},
      {"work, shut-down forbidden", 2, true, {last}},
      {"configuration: nothing", 3, false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BlockView b(400, 100);
    b.park.host.mode = row.mode;
    b.park.root.DisGrad = row.forbidden ? 1 : 0;
    b.RightClick(b.Cell(1).center());
    EXPECT_EQ(b.view.GetCurrentLift(), &b.Intercom());
    EXPECT_EQ(b.dialogs.menus, row.menus);
  }
}

TEST(BlkView, SlotGradOffAsksThenShutsTheSlotDownAndJournalsIt) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    BlockView b(400, 100);
    vexo::testing::RecordingShell shell;
    shell.masks = {0x1, 0, 0};
    vexo::testing::RecordingServer server;
    CStruct& segment = b.park.Point(0).m_struct;
    // The environment is copied, two pointers are replaced and the copy is set back, so the rest
    // of it stays as the park built it.
    StructEnv env = segment.Env();
    env.shell = &shell;
    env.server = &server;
    segment.SetEnv(env);
    // Both lifts get the same access, so only their slot can explain why just the first one is
    // sent to the server.
    b.Lift(0).Access = 1;  // the lift of the slot the console may switch off
    b.Lift(2).Access = 1;  // another slot's
    b.park.host.mode = 2;
    b.actions.yes = yes;
    // The menu double returns this command, so the one right click below runs menu, question,
    // shutdown and journal entry in a row.
    b.dialogs.choice = kCmdSlotGradOff;
    b.RightClick(b.Cell(1).center());
    ASSERT_EQ(b.actions.questions.size(), 1u);
    EXPECT_EQ(b.actions.questions[0],
              L"Произвести плавное отключение всех лифтов, обслуживаемых данным КЛШ ?");
    // After No the question has been asked, but neither the server nor the journal hears of it.
    if (!yes) {
      EXPECT_TRUE(server.gradOff.empty());
      EXPECT_TRUE(b.actions.events.empty());
      continue;
    }
    EXPECT_EQ(server.gradOff, std::vector<std::int32_t>{b.Lift(0).IdDB});
    const std::vector<TestActions::Event> want{{3, 36, L"Плавное откл. в КЛШ 1:1:1"}};
    EXPECT_EQ(b.actions.events, want);
  }
}

// Checks only that the image can be written; the picture is there for a person to look at.
TEST(BlkView, Screenshot) {
  BlockView b(400, 100);
  SetFault(b.Slot(0), 0, 3);
  b.view.Relayout();
  ASSERT_TRUE(b.view.Image().save(QString::fromStdString(Screenshot("block_view.png").string()), "PNG"));
}

}  // namespace
