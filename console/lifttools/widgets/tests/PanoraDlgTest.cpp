/*
 * Tests a panel that draws several lifts as shafts side by side, in its plain and its extended
 * form. State answers are made up per lift and sent through the registry, and the results are read
 * from the poller's records, the column rectangles and single pixels of the drawn image. Settings,
 * the saved list and the log live in the fixture, so a test can prepare them before opening the
 * panel and inspect them after it has closed. Since the poll threads are kept waiting, the states
 * on show are those a test delivers.
 */
#include "console/lifttools/widgets/PanoraDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <deque>
#include <map>

#include "console/lifttools/tooldlg/ToolRegistry.h"
#include "console/lifttools/tooldlg/tests/ToolDoubles.h"
#include "console/lifttools/widgets/tests/WaitFor.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"

namespace vexo::tooldlg::test {
namespace {

using drivlift::test::WaitFor;

// The poll threads wait until they are stopped: the test drives the answers itself.
class NoRounds : public IPanoraWait {
 public:
  bool Wait(Event& timer, std::chrono::milliseconds) override {
    // Has no time limit: the thread sleeps here until the event is set, whatever interval it asked
    // for.
    timer.Wait();
    return true;
  }
};

class PanoraDlgTest : public ::testing::Test {
 protected:
  PanoraDlgTest() {
    for (int i = 0; i < 6; ++i) {
      // A deque neither moves its elements nor invalidates references to them when it grows at the
      // end, and the panel is handed references to these lifts.
      auto& lift = m_lifts.emplace_back(&m_home);
      lift.IdDB = 40 + i;
      lift.ID = vexo::Utf8Text(std::to_wstring(101 + i));
      lift.NameFloor = vexo::Utf8Text(std::wstring(L"П;1;2;3;4;5;6;7;8;9;10;11;12"));
      // The last number and the database id both follow i: lift 2 has id 42 and ends in 3.
      // Deliver() builds its addresses by the same rule, so the two must be changed together.
      lift.m_net = {3, 2, 1, 1 + i};
      lift.m_topFloor = 12;
      m_console.index[40 + static_cast<std::uint32_t>(i)] = 3;
    }
  }
  // The panel refers to the lifts, the registry and m_wait, so it is destroyed before any of these
  // members.
  ~PanoraDlgTest() override { delete m_dialog.data(); }

  CPanoraDlg& Open(bool extended, QSize size = {}) {
    CPanoraDlg::Parts parts;
    parts.extended = extended;
    parts.moveItem = m_moveItem;
    // An entry that was never set reads as an empty string, because the map's operator[] creates
    // it.
    parts.readSetting = [this](const std::wstring& e) { return m_settings[e]; };
    parts.writeSetting = [this](const std::wstring& e, const std::wstring& t) { m_settings[e] = t; };
    parts.saveList = [this](const std::wstring& list) { m_list = list; };
    parts.mayMove = [](CLift&) { return true; };
    parts.closed = [this](IPanora*) { ++m_closed; };
    parts.log = [this](const std::wstring& t) { m_log.push_back(t); };
    parts.backgroundType = m_backgroundType;
    parts.backgroundFile = m_backgroundFile;
    parts.wait = &m_wait;
    parts.screen = QSize(1920, 1080);
    m_dialog = new CPanoraDlg(m_lifts[0], m_registry, parts);
    // A default QSize is invalid, so without a size argument the panel keeps the geometry it chose
    // itself.
    if (size.isValid()) m_dialog->resize(size);
    QApplication::processEvents();
    return *m_dialog;
  }
  // A state answer of lift i's unit, through the registry as a link thread hands it on.
  void Deliver(int i, std::uint32_t sub, std::vector<std::uint8_t> payload) {
    CMesLU mes;
    mes.Make(255, 15, 2, 1, static_cast<std::uint32_t>(1 + i), 26, sub, payload);
    m_registry.DispatchPacket(static_cast<std::uint32_t>(40 + i), Packet({Block(mes)}));
    // A failed ASSERT leaves only this helper, not the test that called it, which runs on with its
    // next line.
    ASSERT_TRUE(WaitFor([this] { return !m_dialog || m_dialog->Core().Queued() == 0; }));
  }
  // The 30-byte state: link, the block's second byte, p4 and the level and mode.
  void State(int i, std::uint8_t b1, std::uint8_t p4, std::uint8_t level, std::uint8_t mode,
             bool link = true) {
    std::vector<std::uint8_t> payload(22, 0);
    payload[0] = link ? 1 : 0;
    payload[1] = b1;
    payload[4] = p4;
    payload[6] = level;
    payload[7] = mode;
    // Bit n stands for level n + 1: 0x05 has bits 0 and 2 set, for levels 1 and 3, and 0x10 in
    // byte 16 is bit 4, for level 5.
    payload[12] = 0x05;  // calls at levels 1 and 3
    payload[16] = 0x10;  // an order at level 5
    Deliver(i, 10, payload);
  }
  QRgb Pixel(int x, int y) { return m_dialog->Control().Image().pixel(x, y); }
  void Save(const char* name) {
    const QString dir = QString::fromStdString(std::string(VEXO_BINARY_DIR) + "/screenshots");
    QDir().mkpath(dir);
    m_dialog->grab().save(dir + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
  }

  CStreet m_street{nullptr};
  CHome m_home{&m_street};
  std::deque<CLift> m_lifts;
  FakeConsole m_console;
  ToolRegistry m_registry{m_console};
  NoRounds m_wait;
  std::map<std::wstring, std::wstring> m_settings;
  std::wstring m_list;
  std::vector<std::wstring> m_log;
  int m_closed = 0;
  bool m_moveItem = false;
  int m_backgroundType = -1;
  std::wstring m_backgroundFile;
  QPointer<CPanoraDlg> m_dialog;
};

TEST_F(PanoraDlgTest, FiveLiftsInTheirStatesSideBySide) {
  // Stored before Open(), which reads the position; with 1700 in it the panel would reach past the
  // 1920-pixel screen.
  m_settings[L"PanoraPos"] = L"600,300,0,1700";
  CPanoraDlg& dialog = Open(false);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Panora"));
  // Left plus width is used because QRect::right() gives one pixel less for historical reasons in
  // Qt.
  EXPECT_EQ(dialog.geometry().left() + dialog.geometry().width(), 1920) << "moved in to end on the screen";
  for (int i = 1; i < 5; ++i) dialog.AddLift(m_lifts[static_cast<std::size_t>(i)]);
  dialog.AddLift(m_lifts[1]);
  ASSERT_EQ(dialog.Poller().Records().size(), 5u) << "no lift twice";
  State(0, 0x00, 0x01, 1, 0);         // standing open at the lowest level
  // 0x02 | 0x10 joins the upward direction with the load of 2 in one byte, 0x12.
  State(1, 0x04, 0x02 | 0x10, 6, 5);  // going up, load 2, mode МП1
  State(2, 0x04, 0x04, 11, 9);        // going down from level 11
  State(3, 0x02, 0x00, 4, 2);         // closing, mode Пожар
  State(4, 0x00, 0x00, 8, 0, false);  // no link
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(m_console.calls.size() >= 5);
  QApplication::processEvents();
  const auto& records = dialog.Poller().Records();
  EXPECT_EQ(PanoraCabinPicture(*records[1]->lift, records[1]->state), 24);
  EXPECT_EQ(PanoraCabinPicture(*records[4]->lift, records[4]->state), 5);
  EXPECT_GE(dialog.geometry().width(), 5 * dialog.Geometry().column + 20) << "grown to show every shaft";
  // The shafts' colour: in order teal, the lift without link orange (just inside its frame).
  const PanoraRect ok = dialog.ColumnRect(0), bad = dialog.ColumnRect(4);
  // QColor built from a QRgb ignores the alpha and is opaque, so only the colour itself is
  // compared.
  EXPECT_EQ(QColor(Pixel(ok.left + 4, ok.bottom - 12)), QColor(0, 0x80, 0x80));
  EXPECT_EQ(QColor(Pixel(bad.left + 4, bad.bottom - 12)), QColor(0xFF, 0x80, 0x00));
  Save("panora_five_lifts");

  dialog.close();
  QApplication::processEvents();
  // Each id is followed by a semicolon, the last one too, in the order the lifts were added.
  EXPECT_EQ(m_list, L"40;41;42;43;44;");
  EXPECT_FALSE(m_settings[L"PanoraPos"].empty());
  EXPECT_EQ(m_closed, 1);
}

TEST_F(PanoraDlgTest, MenuItemsByTheSwitchAndTheUnitsNumber) {
  struct Case {
    const char* name;
    bool extended, moveItem;
    int secondCode;
    std::vector<int> ids;
  };
  // Moving is offered only when the switch is on and the lift has a second number, -1 meaning
  // none. The extended panel adds the new layout, and a 0 separates the groups.
  const Case cases[] = {
      {"plain", false, false, 5, {CPanoraDlg::kOpenLift, CPanoraDlg::kRemove}},
      {"plain with el, a second number",
       false,
       true,
       5,
       {CPanoraDlg::kOpenLift, CPanoraDlg::kRemove, 0, CPanoraDlg::kMove}},
      {"el without a number", false, true, -1, {CPanoraDlg::kOpenLift, CPanoraDlg::kRemove}},
      {"extended", true, false, 5, {CPanoraDlg::kOpenLift, CPanoraDlg::kRemove, 0, CPanoraDlg::kRelayout}},
      {"extended with el",
       true,
       true,
       5,
       {CPanoraDlg::kOpenLift, CPanoraDlg::kRemove, 0, CPanoraDlg::kRelayout, 0, CPanoraDlg::kMove}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_moveItem = c.moveItem;
    m_lifts[0].CDev::SecondCode = c.secondCode;
    CPanoraDlg& dialog = Open(c.extended, {400, 600});
    dialog.Control().repaint();
    const PanoraRect r = dialog.ColumnRect(0);
    std::uint32_t level = 0;
    // The point is 15 pixels above the column's bottom edge, within the row of level 1.
    EXPECT_EQ(dialog.MenuAt(QPoint(r.left + 5, r.bottom - 15), nullptr, &level), c.ids);
    EXPECT_EQ(level, 1u) << "the lowest row";
    // A point well to the right of the only column hits no lift, so just the command for the whole
    // panel can remain.
    EXPECT_EQ(dialog.MenuAt(QPoint(r.right + 200, 5)),
              c.extended ? std::vector<int>{CPanoraDlg::kRelayout} : std::vector<int>{});
    // Each case needs a panel of its own, and the next Open() overwrites m_dialog, so the old one
    // is deleted first.
    delete m_dialog.data();
  }
}

TEST_F(PanoraDlgTest, RemovingTheLastLiftClosesThePanel) {
  CPanoraDlg& dialog = Open(false);
  dialog.AddLift(m_lifts[1]);
  // Lifts are removed by database id. The remaining lift 41 moves up from column 1 to column 0,
  // and lift 40 is released at the console.
  dialog.RemoveLift(40);
  QApplication::processEvents();
  ASSERT_TRUE(m_dialog);
  EXPECT_EQ(dialog.Poller().Records().front()->column, 0u);
  EXPECT_EQ(m_console.calls.back(), (std::pair<std::uint32_t, bool>{40, false}));
  dialog.RemoveLift(41);
  QApplication::processEvents();
  // From here on the dialog reference is dangling; only the QPointer may be asked.
  EXPECT_FALSE(m_dialog) << "closed and gone";
  EXPECT_EQ(m_closed, 1);
  EXPECT_EQ(m_list, L"");
}

TEST_F(PanoraDlgTest, APictureThatDoesNotLoadFallsBackToTheTile) {
  m_backgroundType = 2;
  m_backgroundFile = L"/nonexistent/shafts.bmp";
  CPanoraDlg& dialog = Open(false, {300, 600});
  // repaint() draws at once, where update() would wait for the event loop, and the log and the
  // image are read directly afterwards.
  dialog.Control().repaint();
  EXPECT_EQ(m_log, (std::vector<std::wstring>{L"Error load BMP file /nonexistent/shafts.bmp"}));
  const QImage tile = PanoraPictures::Tile().toImage();
  // Tiling starts at the control's corner, so its pixel (1, 1) is that of the tile itself.
  EXPECT_EQ(Pixel(1, 1), tile.pixel(1, 1));
}

TEST_F(PanoraDlgTest, ExtendedPanelStacksBandsAndRedrawsOneColumn) {
  CPanoraDlg& dialog = Open(true, {500, 1000});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("PanoraEx"));
  for (int i = 1; i < 6; ++i) dialog.AddLift(m_lifts[static_cast<std::size_t>(i)]);
  // Even lifts stand open and odd ones go up, at levels 3 to 8, so the bands are drawn from mixed
  // states. Lift 1 starts at level 4.
  for (int i = 0; i < 6; ++i)
    State(i, i % 2 == 0 ? 0x00 : 0x04, static_cast<std::uint8_t>(i % 2 == 0 ? 1 : 2),
          static_cast<std::uint8_t>(3 + i), static_cast<std::uint8_t>(i));
  dialog.Control().repaint();
  // The positions below depend on this width: columns start at 15, 115, 215, 315 and 415, and a
  // sixth would start at 515, beyond the edge, so it goes into a new band.
  ASSERT_EQ(dialog.Control().width(), 500);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(dialog.ColumnRect(i).left, 15 + 100 * static_cast<int>(i)) << i;
  EXPECT_EQ(dialog.ColumnRect(5).left, 15);
  EXPECT_LT(dialog.ColumnRect(5).bottom, dialog.ColumnRect(0).top) << "the sixth in the band above";
  Save("panora_ex_six_lifts");
  // A lift rising to level 8 in a band whose tallest has 12 floors moves only its own column.
  const PanoraRect before = dialog.ColumnRect(1);
  State(1, 0x04, 0x02, 8, 1);
  // The rectangle must stay the same after going from level 4 to 8, as a shifted one would mean
  // that the whole band was laid out anew.
  EXPECT_EQ(dialog.ColumnRect(1), before);
  EXPECT_EQ(dialog.Poller().Records()[1]->state.floor, 8u);
}

}  // namespace
}  // namespace vexo::tooldlg::test
