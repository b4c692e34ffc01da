// The program's views in their frames over a loaded park: the street view with its tab strip, the
// address tree and the journal view; the broadcasts and the frame timers that reach them.
#include <QAbstractItemModel>
#include <QAction>
#include <QMdiSubWindow>
#include <QTest>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "common/link/disp/DispMsg.h"
#include "common/link/disp/PackDisp.h"
#include "common/link/netdoc/Slot.h"
#include "common/link/testsupport/PeerProcess.h"
#include "console/app/ChildFrame.h"
#include "console/app/MainFrame.h"
#include "console/app/tests/ProgramFixture.h"
#include "console/config/widgets/DialListTerm.h"
#include "console/config/widgets/FindLiftByLU.h"
#include "console/config/widgets/EntryLists.h"
#include "console/config/widgets/GrafStatictic.h"
#include "console/config/widgets/StatLift.h"
#include "console/config/widgets/StructDialogs.h"
#include "console/model/Lift.h"
#include "console/model/ParPultC.h"
#include "console/model/Home.h"
#include "console/model/Punct.h"
#include "console/views/GrpView.h"
#include "console/views/LiftPainter.h"
#include "console/views/StreetView.h"
#include "console/users/TabUserDisp.h"
#include "console/users/widgets/Choosers.h"
#include "console/views/ViewLog.h"
#include "console/views/ViewTree.h"
#include "platform/sync/Event.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "tests/peers/ParkSim.h"

namespace {

using apptest::ProgramTest;
using vexo::views::CStreetView;

// Two points shown as streets: the first (current) with two streets of lift houses, the second
// with one lift.
constexpr wchar_t kPark[] =
    L"<PULT Name=\"Парк\"><DISP Name=\"Центр\" TypViewLift=\"6\" IdDB=\"100\">"
    L"<STREET Name=\"Ленина\" Fon=\"200,230,255\"><HOME Name=\"5\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"1\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"2\" IdDB=\"2\"/>"
    L"<LIFT Name=\"3\" SubNet=\"1\" UM=\"1\" Slot=\"1\" Addr=\"3\" IdDB=\"3\"/>"
    L"</HOME><HOME Name=\"17а\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"2\" Addr=\"1\" IdDB=\"4\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"2\" Addr=\"2\" IdDB=\"5\"/>"
    L"</HOME></STREET>"
    L"<STREET Name=\"Первомайская\" Fon=\"255,240,200\"><HOME Name=\"12\">"
    L"<LIFT Name=\"1\" SubNet=\"1\" UM=\"1\" Slot=\"3\" Addr=\"1\" IdDB=\"6\"/>"
    L"<LIFT Name=\"2\" SubNet=\"1\" UM=\"1\" Slot=\"3\" Addr=\"2\" IdDB=\"7\"/>"
    L"</HOME></STREET></DISP>"
    L"<DISP Name=\"Север\" TypViewLift=\"6\" IdDB=\"101\"><STREET Name=\"Мира\"><HOME Name=\"1\">"
    L"<LIFT Name=\"1\" SubNet=\"2\" UM=\"1\" Slot=\"1\" Addr=\"1\" IdDB=\"8\"/>"
    L"</HOME></STREET></DISP></PULT>";

// What the connect leaves behind: the park loaded, its first point current.
void LoadPark(CRoot& root) {
  root.XMLCreateDoc();
  root.XMLLoadText(kPark);
  root.LiftIndex.Sort();
  for (CNodeB* p : root.m_children) static_cast<CPunct*>(p)->RebuildLiftList();
  root.SetCurObject(static_cast<CPunct*>(root.m_children.front()));
  root.m_structLoaded = true;
}

// The smallest rectangle holding every pixel that differs; empty for equal images.
QRect Changed(const QImage& a, const QImage& b) {
  QRect r;
  if (a.size() != b.size()) return QRect(QPoint(0, 0), b.size());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) r |= QRect(x, y, 1, 1);
  return r;
}

int CountColour(const QImage& image, const QRect& rect, QRgb colour) {
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
  return n;
}

class ProgramViewsTest : public ProgramTest {
 protected:
  ZarvoProgram& Start() {
    ZarvoProgram& program = Make();
    m_root.loading = [&program] { LoadPark(program.WorkRoot()); };
    EXPECT_TRUE(program.InitInstance());
    Pump();
    return program;
  }
  // The same with options of the test's own.
  ZarvoProgram& Start(ZarvoProgram::Options options) {
    m_program = std::make_unique<ZarvoProgram>(std::move(options));
    ZarvoProgram& program = *m_program;
    m_root.loading = [&program] { LoadPark(program.WorkRoot()); };
    EXPECT_TRUE(program.InitInstance());
    Pump();
    return program;
  }
  CLift& Lift(std::int32_t id) { return *static_cast<CLift*>(m_program->WorkRoot().LiftIndex.Find(id)); }
  CStreetView& Street() { return *m_program->Views().Street(); }
  QRect Cell(std::int32_t id) { return vexo::views::ToQRect(Street().GetLiftRect(Lift(id))); }
  QImage Image() { return Street().Image().copy(); }
  int JournalRows() { return m_program->Views().Journal()->model()->rowCount(); }
  // Whether a row of the journal view shows the text in one of its cells.
  bool JournalShows(const QString& text) {
    const QAbstractItemModel& m = *m_program->Views().Journal()->model();
    for (int r = 0; r < m.rowCount(); ++r)
      for (int c = 0; c < m.columnCount(); ++c)
        if (m.index(r, c).data().toString() == text) return true;
    return false;
  }
  void QueueEvent(std::uint32_t idLift, std::int64_t key, const std::wstring& text) {
    CInpEvent e;
    e.Kind = 0;
    e.Key = key;
    e.IdLift = idLift;
    e.Text = text;
    ASSERT_TRUE(m_program->App().m_inpEventQueue.Put(e));
  }
};

TEST_F(ProgramViewsTest, TheMainWindowShowsTheTreeTheStreetViewAndTheJournalOfTheLoadedPark) {
  vexo::views::CTitleView::InitMetrics(144);  // an earlier display's strip: the start-up sets it again
  ZarvoProgram& program = Start();
  CMainFrame& frame = *program.Frame();
  ProgramViews& views = program.Views();

  ASSERT_NE(views.Tree(), nullptr);
  ASSERT_NE(views.Street(), nullptr);
  ASSERT_NE(views.Journal(), nullptr);
  // Each in the frame of its template, and where the broadcasts look for it.
  EXPECT_EQ(frame.Frame(DocKind::kTree)->widget(), views.Tree());
  EXPECT_EQ(frame.Frame(DocKind::kStreet)->widget(), views.Street());
  EXPECT_EQ(frame.Frame(DocKind::kLog)->widget(), views.Journal());
  const vexo::ViewRegistry& registry = views.Services().Views();
  EXPECT_EQ(registry.tree, views.Tree());
  EXPECT_EQ(registry.street, views.Street());
  EXPECT_EQ(registry.journal, views.Journal());
  EXPECT_EQ(program.WorkRoot().m_curPunct, views.CurrentPunct());

  // The tree lists every lift of the program's root; the street view shows the current point's.
  std::set<CNodeB*> lifts;
  for (QTreeWidgetItemIterator it(views.Tree()); *it; ++it)
    if (auto* lift = dynamic_cast<CLift*>(CViewTree::NodeOf(*it))) lifts.insert(lift);
  EXPECT_EQ(lifts.size(), 8u);
  for (std::int32_t id = 1; id <= 8; ++id) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(lifts.count(&Lift(id)));
    EXPECT_EQ(Cell(id).isEmpty(), id == 8);
  }
  // The tab strip of two points by the screen's 96 dots per inch, the panel below it.
  EXPECT_EQ(vexo::views::CTitleView::StripHeight(), 18);
  EXPECT_GE(Cell(1).top(), 18 + 2);
  EXPECT_EQ(JournalRows(), 0);

  Screenshot(frame, "MainFrameViews.png");
}

TEST_F(ProgramViewsTest, AQueuedEventShowsInTheJournalViewAfterTheTick) {
  ZarvoProgram& program = Start();
  QueueEvent(2, 1, L"Вызов диспетчера");
  EXPECT_EQ(JournalRows(), 0);
  program.OnTimer(0);
  EXPECT_EQ(JournalRows(), 1);
  EXPECT_TRUE(JournalShows(QStringLiteral("Вызов диспетчера")));
  QueueEvent(3, 2, L"Открыта дверь шахты");
  program.OnTimer(0);
  EXPECT_EQ(JournalRows(), 2);
  EXPECT_TRUE(JournalShows(QStringLiteral("Открыта дверь шахты")));
  Screenshot(*program.Frame(), "MainFrameJournalEvent.png");
}

// The journal finds each record's lift in the program's root: the address column names it, by
// its ID or by its address as the root's AdrLift says. A record of no known lift has none.
TEST_F(ProgramViewsTest, AJournalRecordNamesItsLiftInTheAddressColumn) {
  ZarvoProgram& program = Start();
  Lift(2).ID = L"Л-0002";
  Lift(3).ID = L"Л-0003";
  QueueEvent(2, 1, L"Вызов диспетчера");
  QueueEvent(3, 2, L"Открыта дверь шахты");
  QueueEvent(99, 3, L"Чужой лифт");
  program.OnTimer(0);
  ASSERT_EQ(JournalRows(), 3);
  CJourFile& journal = program.App().m_jourFile;
  ASSERT_EQ(journal.GetCount(), 3u);
  const CLiftB* expected[] = {&Lift(2), &Lift(3), nullptr};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(journal.GetAt(i));
    EXPECT_EQ(journal.Current().Lift, expected[i]);
  }
  const QAbstractItemModel& m = *program.Views().Journal()->model();
  auto address = [&m](const QString& text) {
    for (int r = 0; r < m.rowCount(); ++r)
      if (m.index(r, 3).data().toString() == text) return m.index(r, 1).data().toString();
    return QStringLiteral("<no row>");
  };
  program.WorkRoot().AdrLift = 0;
  EXPECT_EQ(address(QStringLiteral("Вызов диспетчера")), QStringLiteral("Л-0002"));
  EXPECT_EQ(address(QStringLiteral("Открыта дверь шахты")), QStringLiteral("Л-0003"));
  EXPECT_EQ(address(QStringLiteral("Чужой лифт")), QString());
  program.WorkRoot().AdrLift = 1;
  EXPECT_TRUE(address(QStringLiteral("Вызов диспетчера")).contains(QStringLiteral("Ленина")));
  EXPECT_EQ(address(QStringLiteral("Чужой лифт")), QString());
}

// The root's remote link is wired to the program's event queue: what the server sends on the
// link's receiving side reaches the journal view at the next tick.
TEST_F(ProgramViewsTest, AServerEventOnTheRemoteLinkShowsInTheJournalView) {
  ZarvoProgram& program = Start();
  CDispMsg event;
  CDispMsg::Event e;
  e.key = 77;
  e.lift = 2;
  e.time = vexo::OleDate(46000.5);
  e.text = L"Вызов диспетчера";
  ASSERT_TRUE(event.MakeEventRecord(e));
  CPackDisp frame;
  ASSERT_TRUE(frame.AddMes(event));
  frame.m_cursor = 4;
  program.WorkRoot().m_sender.Handling(frame);
  program.OnTimer(0);
  EXPECT_EQ(JournalRows(), 1);
  EXPECT_TRUE(JournalShows(QStringLiteral("Вызов диспетчера")));
}

TEST_F(ProgramViewsTest, TimerFiveEndsThePauseAndTheJournalShowsEveryRecordAgain) {
  ZarvoProgram& program = Start();
  QueueEvent(2, 1, L"первое");
  QueueEvent(3, 2, L"второе");
  program.OnTimer(0);
  ASSERT_EQ(JournalRows(), 2);

  program.Views().Journal()->ShowLiftMessages(2);
  EXPECT_TRUE(program.App().IsJournalPaused());
  EXPECT_TRUE(program.Frame()->TimerRunning(5));
  EXPECT_TRUE(program.Frame()->ToolAction(32781)->isChecked());
  EXPECT_EQ(JournalRows(), 1);
  QueueEvent(2, 3, L"третье");
  program.OnTimer(0);  // kept while paused, not shown
  EXPECT_EQ(JournalRows(), 1);

  program.OnTimer(5);
  EXPECT_FALSE(program.App().IsJournalPaused());
  EXPECT_FALSE(program.Frame()->TimerRunning(5));
  EXPECT_FALSE(program.Frame()->ToolAction(32781)->isChecked());
  EXPECT_EQ(JournalRows(), 3);
  EXPECT_TRUE(JournalShows(QStringLiteral("третье")));
}

TEST_F(ProgramViewsTest, TheJournalFrameKeepsTheColumnsWithItsPlace) {
  ZarvoProgram& program = Start();
  program.Views().Journal()->setColumnWidth(0, 200);
  program.Frame()->Frame(DocKind::kLog)->SavePlacement();
  EXPECT_EQ(program.WorkRoot().ColLog, L"200,130,75,340,0");
  EXPECT_FALSE(program.WorkRoot().LogPos.empty());
}

TEST_F(ProgramViewsTest, TheBlinkTickInvertsOnlyTheAlarmLiftsPicture) {
  ZarvoProgram& program = Start();
  CLift& lift = Lift(4);
  lift.m_alarmKind = 2;
  program.Views().AlarmList().Add(lift);
  Pump();
  const QImage before = Image();

  program.OnTimer(0);
  const QImage inverted = Image();
  const QRect changed = Changed(before, inverted);
  EXPECT_FALSE(changed.isEmpty());
  EXPECT_TRUE(Cell(4).contains(changed))
      << "changed " << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height();
  Screenshot(*program.Frame(), "MainFrameBlink.png");
  program.OnTimer(0);
  EXPECT_TRUE(Changed(before, Image()).isEmpty());
}

TEST_F(ProgramViewsTest, APointsTreeItemCollapsesForTheShellAndExpandsForTheLiftViews) {
  ZarvoProgram& program = Start();
  CPunct& point = *program.WorkRoot().m_curPunct;
  QTreeWidgetItem* item = program.Views().Tree()->ItemOf(point.m_treeItem);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isExpanded());
  static_cast<vexo::ConsoleShell&>(program).CollapseTreeItem(point.m_treeItem);
  EXPECT_FALSE(item->isExpanded());
  static_cast<vexo::LiftViewHost&>(program.Views()).ExpandTreeItem(point);
  EXPECT_TRUE(item->isExpanded());
}

TEST_F(ProgramViewsTest, TimerTwoEndsTheFlashOfTheSelectedLiftInItsCellOnly) {
  ZarvoProgram& program = Start();
  Street().SelectLift(&Lift(6));
  EXPECT_TRUE(program.Frame()->TimerRunning(2));
  const QImage flashed = Image();
  EXPECT_GT(CountColour(flashed, Cell(6), qRgb(0x80, 0xFF, 0xFF)), 0);

  program.OnTimer(2);
  EXPECT_FALSE(program.Frame()->TimerRunning(2));
  const QImage after = Image();
  EXPECT_EQ(CountColour(after, Cell(6), qRgb(0x80, 0xFF, 0xFF)), 0);
  EXPECT_TRUE(Cell(6).contains(Changed(flashed, after)));
}

TEST_F(ProgramViewsTest, TheShellsRedrawsReachTheStreetView) {
  struct Case {
    const char* name;
    std::int32_t lift;
    bool listed;        // it calls and is on the alarm list before
    std::int32_t kind;  // then its alarm kind becomes this
    bool viaShell;      // the redraw goes through the program's shell, else the list's own
    bool inCell;        // the change lies in the lift's cell, else in the tab strip
  };
  const std::vector<Case> cases = {
      {"the shell redraws a lift", 5, false, 1, true, true},
      {"the shell redraws the tabs", 8, true, 2, true, false},
      {"the alarm list's own tab redraw", 8, false, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZarvoProgram& program = Start();
    CLift& lift = Lift(c.lift);
    if (c.listed) {
      lift.m_alarmKind = 1;
      program.Views().AlarmList().Add(lift);
      Pump();
    }
    const QImage before = Image();
    lift.m_alarmKind = c.kind;
    vexo::ConsoleShell& shell = program;
    if (!c.viaShell) {
      program.Views().AlarmList().Add(lift);
    } else if (c.inCell) {
      shell.RedrawLift(lift);
    } else {
      shell.RedrawTitleTabs();
    }
    const QRect changed = Changed(before, Image());
    EXPECT_FALSE(changed.isEmpty());
    const QRect strip(0, 0, Street().width(), vexo::views::CTitleView::StripHeight() + 2);
    EXPECT_TRUE((c.inCell ? Cell(c.lift) : strip).contains(changed));
    m_program.reset();
  }
}

// A line controller's event names its slot as subnet, line controller and slot: the program's
// root finds the slot and its intercom-only device in the points' network descriptions.
TEST_F(ProgramViewsTest, ALineControllersEventReachesTheDeviceOfItsSlotAndIsJournalledOnlyForAKnownSlot) {
  ZarvoProgram& program = Start();
  CRoot& root = program.WorkRoot();
  ASSERT_TRUE(root.Rebuild());
  auto& point = *static_cast<CPunct*>(root.m_children.front());
  auto* device = dynamic_cast<CLift*>(point.m_struct.FindDev(1, 1, 2, 32));
  ASSERT_NE(device, nullptr) << "the slot 1:1:2 has its pseudo-lift";
  ASSERT_NE(device->CDev::Slot, nullptr);

  auto slotEvent = [&](std::int64_t key, std::uint32_t status, const std::wstring& text) {
    CInpEvent e;
    e.Kind = 0;
    e.Key = key;
    e.Status = status;
    e.Flags = 0x02;  // the fault is on
    e.Text = text;
    ASSERT_TRUE(program.App().m_inpEventQueue.Put(e));
    program.OnTimer(0);
  };
  slotEvent(1, 33, L"Неисправность ЛШ КЛШ в слоте 1:1:2");
  EXPECT_EQ(device->CDev::Slot->m_faults.m_flags[0] & 0x08, 0x08);
  EXPECT_EQ(device->GetAlarmKind(), 12);
  EXPECT_NE(program.Views().AlarmList().Find(*device), CAlarmList::kNotFound);
  EXPECT_EQ(JournalRows(), 1);

  // The controller restarts: the slot's faults are gone and the device leaves the list.
  slotEvent(2, 9, L"Рестарт в слоте 1:1:2");
  EXPECT_EQ(device->GetAlarmKind(), 0);
  EXPECT_EQ(program.Views().AlarmList().Find(*device), CAlarmList::kNotFound);
  EXPECT_EQ(JournalRows(), 2);

  slotEvent(3, 33, L"Неисправность ЛШ КЛШ в слоте 7:1:2");  // no point has it
  EXPECT_EQ(JournalRows(), 2);
}

// Timer 4 keeps the operator's marks: a postponed lift is in the status file.
TEST_F(ProgramViewsTest, TimerFourWritesThePostponedLiftIntoTheStatusFile) {
  ZarvoProgram& program = Start();
  Lift(3).m_alarmColumn = CLift::kColumnPostponed;
  const std::filesystem::path file = m_dir / program.WorkRoot().GetStatusFileName();
  std::error_code ec;
  std::filesystem::remove(file, ec);
  program.OnTimer(4);
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("IdDB=\"3\""), std::string::npos) << text;
  EXPECT_NE(text.find("IsOtl=\"1\""), std::string::npos) << text;
}

}  // namespace

// The simulator's park: a point per view kind, each slot with its intercom-only device. Switching
// the current point opens the view of its kind in place of the one before; alarms blink there and
// a faulted slot's device turns to alarm.
class ParkViewsTest : public ProgramViewsTest {
 protected:
  // The park as the header writes it, or, given a file, as the simulator wrote it.
  ZarvoProgram& StartPark(const std::filesystem::path& file = {}) {
    ZarvoProgram& program = Make();
    m_root.loading = [&program, file] {
      vexo::sim::ParkShape shape;
      shape.lifts = 120;
      shape.streets = 4;
      CRoot& root = program.WorkRoot();
      root.XMLCreateDoc();
      if (file.empty())
        root.XMLLoadText(vexo::FromUtf8(vexo::sim::ParkText(shape)));
      else
        ASSERT_TRUE(root.LoadStructFile(file));
      root.Rebuild();
      root.SetCurObject(static_cast<CPunct*>(root.m_children.front()));
      root.m_structLoaded = true;
    };
    EXPECT_TRUE(program.InitInstance());
    Pump();
    return program;
  }
  CPunct& Point(std::size_t i) { return *static_cast<CPunct*>(m_program->WorkRoot().m_children.at(i)); }
  void SlotFault(std::int64_t key, const CLift& first, bool set) {
    CInpEvent e;
    e.Kind = 0;
    e.Key = key;
    e.Status = 33;
    e.Flags = set ? 0x02 : 0;
    e.Text = vexo::Format(L"Неисправность ЛШ КЛШ в слоте %d:%d:%d", first.SubNet, first.UM, first.Slot);
    ASSERT_TRUE(m_program->App().m_inpEventQueue.Put(e));
    m_program->OnTimer(0);
  }
};

TEST_F(ParkViewsTest, EachPointOpensTheViewOfItsKindWithItsAlarmsAndFaultedSlots) {
  ZarvoProgram& program = StartPark();
  ProgramViews& views = program.Views();
  CMainFrame& frame = *program.Frame();
  const vexo::ViewRegistry& registry = views.Services().Views();
  struct Case {
    std::size_t point;
    int viewKind;
    DocKind doc;
    const char* screenshot;
  };
  const Case cases[] = {
      {1, 3, DocKind::kTab, "ParkStateView.png"},
      {2, 2, DocKind::kBlk, "ParkBlockView.png"},
      {3, 7, DocKind::kProvider, "ParkProviderView.png"},
  };
  std::int64_t key = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenshot);
    CPunct& point = Point(c.point);
    ASSERT_EQ(point.GetViewKind(), c.viewKind);
    views.SetCurrentPunct(point);
    Pump();
    ASSERT_NE(frame.Frame(c.doc), nullptr) << "the point's kind opens its view";
    EXPECT_EQ(frame.Frame(DocKind::kStreet), nullptr) << "the street view closed with its point";
    QWidget* view = frame.Frame(c.doc)->widget();
    auto* painter = dynamic_cast<vexo::views::LiftPainter*>(view);
    ASSERT_NE(painter, nullptr);
    const vexo::ILiftView* registered = c.doc == DocKind::kTab   ? registry.state
                                        : c.doc == DocKind::kBlk ? registry.block
                                                                 : registry.provider;
    EXPECT_EQ(registered, dynamic_cast<vexo::ILiftView*>(view));

    // The point's first lift in alarm, blinking in its cell.
    CLift* first = nullptr;
    for (CNodeB* n : point.Lifts)
      if (auto* l = dynamic_cast<CLift*>(n); l && l->Addr != 32 && l->InsContr) {
        first = l;
        break;
      }
    ASSERT_NE(first, nullptr);
    first->m_alarmKind = 2;
    views.AlarmList().Add(*first);
    Pump();
    const QRect cell = vexo::views::ToQRect(painter->GetLiftRect(*first));
    ASSERT_FALSE(cell.isEmpty());
    const QImage before = view->grab().toImage();
    program.OnTimer(0);
    const QRect changed = Changed(before, view->grab().toImage());
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(cell.contains(changed));

    // The first lift's slot faults: its intercom-only device goes into the alarm list.
    auto* device = dynamic_cast<CLift*>(point.m_struct.FindDev(first->SubNet, first->UM, first->Slot, 32));
    ASSERT_NE(device, nullptr);
    SlotFault(++key, *first, true);
    EXPECT_EQ(device->GetAlarmKind(), 12);
    EXPECT_NE(views.AlarmList().Find(*device), CAlarmList::kNotFound);
    Pump();
    Screenshot(frame, c.screenshot);
    SlotFault(++key, *first, false);
    views.AlarmList().Remove(views.AlarmList().Find(*first));
  }
}

// The simulator's group point: its street and house groups on the map, each lift at its place
// in its house's group; alarm lifts blink there, a lift of another point has no place.
TEST_F(ParkViewsTest, TheGroupPointShowsItsGroupsWithTheirAlarmLiftsBlinking) {
  const vexo::test::TempDir dir;
  const auto file = dir.Path() / "park.xml";
  vexo::test::PeerProcess sim(std::string(VEXO_BINARY_DIR) + "/tests/peers/peer_ParkSim",
                              {"park", "--out", file.string(), "--lifts", "200", "--streets", "10"});
  ASSERT_TRUE(sim.NextLine(std::chrono::seconds(20)).has_value());
  ASSERT_FALSE(sim.NextLine(std::chrono::seconds(20)).has_value());  // written and ended
  ZarvoProgram& program = StartPark(file);
  ProgramViews& views = program.Views();
  CMainFrame& frame = *program.Frame();
  CPunct& point = Point(4);
  ASSERT_EQ(point.GetViewKind(), 5);
  ASSERT_EQ(point.RootGroup.SubGroups.size(), 2u);
  views.SetCurrentPunct(point);
  Pump();
  ASSERT_NE(frame.Frame(DocKind::kGrp), nullptr) << "the point's kind opens the group view";
  EXPECT_EQ(frame.Frame(DocKind::kStreet), nullptr);
  auto* view = dynamic_cast<vexo::views::CGrpView*>(frame.Frame(DocKind::kGrp)->widget());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(views.Group(), view);
  EXPECT_EQ(views.Services().Views().group, static_cast<vexo::ILiftView*>(view));

  // A monitored lift (not a slot's intercom device) of three houses of each street in alarm, each
  // inside its house's group.
  std::vector<CLift*> alarms;
  for (const auto& street : point.RootGroup.SubGroups)
    for (std::size_t h = 0; h < 3 && h < street->SubGroups.size(); ++h) {
      CGroupB& house = *street->SubGroups[h];
      CLift* lift = nullptr;
      for (const auto& member : house.Members)
        if (auto* l = dynamic_cast<CLift*>(member->Lift); l && l->Addr != 32 && l->InsContr) {
          lift = l;
          break;
        }
      ASSERT_NE(lift, nullptr) << house.Name.Utf8();
      const QRect cell = vexo::views::ToQRect(view->GetLiftRect(*lift));
      const GroupRect g = house.GetAbsRect();
      EXPECT_TRUE(QRect(QPoint(g.left, g.top), QPoint(g.right - 1, g.bottom - 1)).contains(cell))
          << house.Name.Utf8();
      lift->m_alarmKind = h == 0 ? 1 : 2;
      views.AlarmList().Add(*lift);
      alarms.push_back(lift);
    }
  ASSERT_EQ(alarms.size(), 6u);
  Pump();
  const QImage before = view->grab().toImage();
  program.OnTimer(0);
  const QImage after = view->grab().toImage();
  QRect cells;
  for (const CLift* lift : alarms) {
    const QRect cell = vexo::views::ToQRect(view->GetLiftRect(*lift));
    EXPECT_FALSE(Changed(before.copy(cell), after.copy(cell)).isEmpty()) << lift->Name.Utf8();
    cells |= cell;
  }
  const QRect changed = Changed(before, after);
  EXPECT_FALSE(changed.isEmpty());
  EXPECT_TRUE(cells.contains(changed)) << "only the alarm lifts blink";
  auto* elsewhere = dynamic_cast<CLift*>(Point(0).Lifts.front());
  ASSERT_NE(elsewhere, nullptr);
  EXPECT_TRUE(vexo::views::ToQRect(view->GetLiftRect(*elsewhere)).isEmpty());
  Screenshot(frame, "ParkGroupView.png");
  for (CLift* lift : alarms) views.AlarmList().Remove(views.AlarmList().Find(*lift));
}

// The lift views' shared commands reach the journal through the program's opener while the
// journal is open; a command no part of the console opens yet stays disabled.
TEST_F(ProgramViewsTest, TheOpenerShowsALiftsMessagesInTheJournalOnlyWhileItIsOpen) {
  ZarvoProgram& program = Start();
  QueueEvent(2, 1, L"первое");
  QueueEvent(3, 2, L"второе");
  program.OnTimer(0);
  ASSERT_EQ(JournalRows(), 2);
  ProgramLiftOpener& opener = program.Views().Opener();
  EXPECT_TRUE(opener.CanOpen(CViewLog::kCmdShowLiftMessages));
  EXPECT_TRUE(opener.CanOpen(CViewLog::kCmdPreviewLift));

  // As the street view's menu gives it for its current lift.
  EXPECT_TRUE(Street().IsCommandEnabled(CViewLog::kCmdShowLiftMessages));
  Street().SelectLift(&Lift(3));
  EXPECT_TRUE(Street().OnCommand(CViewLog::kCmdShowLiftMessages));
  EXPECT_EQ(JournalRows(), 1);
  EXPECT_TRUE(JournalShows(QStringLiteral("второе")));
  EXPECT_TRUE(program.App().IsJournalPaused());

  program.Frame()->CloseDocuments(DocKind::kLog);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(program.Views().Journal(), nullptr);
  EXPECT_FALSE(opener.CanOpen(CViewLog::kCmdShowLiftMessages));
  EXPECT_FALSE(Street().IsCommandEnabled(CViewLog::kCmdShowLiftMessages));
  opener.Open(CViewLog::kCmdShowLiftMessages, &Lift(2));  // nothing to show it in: nothing happens
}

// A lift's menu opens its own outputs, titled with its display name.
TEST_F(ProgramViewsTest, TheOpenerShowsALiftsOutputs) {
  ZarvoProgram& program = Start();
  ProgramLiftOpener& opener = program.Views().Opener();
  ASSERT_TRUE(opener.CanOpen(147));
  CLift& lift = Lift(2);
  lift.TabOut().Add(std::make_unique<COutB>(1, &lift.TabOut()))->Defined = true;
  QString title;
  int rows = -1;
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<CDialOut*>(QApplication::activeModalWidget())) {
      title = dialog->windowTitle();
      rows = dialog->List().rowCount();
      dialog->reject();
    }
  });
  opener.Open(147, &lift);
  EXPECT_EQ(title, QString::fromStdWString(lift.GetDisplayName()));
  EXPECT_EQ(rows, 1);
}

// A lift's menu edits its lift-group memberships; only a changed mask reaches the lift.
TEST_F(ProgramViewsTest, TheOpenerEditsALiftsGroupMemberships) {
  ZarvoProgram& program = Start();
  auto* users = dynamic_cast<CTabUserDisp*>(program.WorkRoot().m_users.get());
  ASSERT_NE(users, nullptr);
  users->LoadXMLText(
      L"<Protect><TabGroupDisp><Group IdDB=\"1\" Number=\"1\" Name=\"a\"/><Group IdDB=\"2\" Number=\"3\" "
      L"Name=\"c\"/></TabGroupDisp></Protect>");
  ProgramLiftOpener& opener = program.Views().Opener();
  ASSERT_TRUE(opener.CanOpen(2921));
  CLift& lift = Lift(2);
  lift.Access = 1;
  lift.m_modified = false;
  const auto run = [&](bool check) {
    QTimer::singleShot(0, [&, check] {
      auto* dialog = qobject_cast<vexo::choose::CDialMemberGroup*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (check) dialog->Tree()->topLevelItem(1)->setCheckState(0, Qt::Checked);
      dialog->OnOK();
    });
    opener.Open(2921, &lift);
  };
  run(false);
  EXPECT_EQ(lift.Access, 1);
  EXPECT_FALSE(lift.m_modified);
  run(true);
  EXPECT_EQ(lift.Access, 5);
  EXPECT_TRUE(lift.m_modified);
}

TEST_F(ProgramViewsTest, AJournalPreviewMaximizesItsFrameAndHidesTheMenuAndBarsUntilItEnds) {
  ZarvoProgram& program = Start();
  CMainFrame& frame = *program.Frame();
  CViewLog* journal = program.Views().Journal();
  ASSERT_NE(journal, nullptr);
  QMdiSubWindow* sub = frame.Frame(DocKind::kLog);
  ASSERT_NE(sub, nullptr);
  const auto bars = frame.findChildren<QToolBar*>();
  ASSERT_FALSE(bars.isEmpty());
  program.Views().BeginPreview(journal);
  EXPECT_TRUE(sub->isMaximized());
  EXPECT_TRUE(frame.menuBar()->isHidden());
  for (QToolBar* bar : bars) EXPECT_TRUE(bar->isHidden()) << bar->objectName().toStdString();
  program.Views().EndPreview(journal);
  Pump();  // the mode's new menu bar shows once the events are handled
  EXPECT_FALSE(sub->isMaximized());
  EXPECT_FALSE(frame.menuBar()->isHidden());
  for (QToolBar* bar : bars) EXPECT_FALSE(bar->isHidden()) << bar->objectName().toStdString();
}

TEST_F(ProgramViewsTest, TheWorkbookExportWithoutAJournalViewSaysItsPanelIsOff) {
  ZarvoProgram& program = Start();
  program.Frame()->CloseDocuments(DocKind::kLog);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(program.Views().Journal(), nullptr);
  ASSERT_TRUE(program.HandlesCommand(32802));
  program.OnCommand(32802);
  EXPECT_EQ(m_ui.messages, (std::vector<std::wstring>{L"Отключена панель журнала"}));
}

TEST_F(ProgramViewsTest, FindingALiftByItsAddressMakesItsPointCurrentAndSelectsItInTheTree) {
  struct Typed {
    const wchar_t *subNet, *um, *slot, *addr;
  };
  Typed typed{};
  int asked = 0;
  // The operator types the network address and presses "Искать".
  ZarvoProgram::Options options = Options("Zarvo", {});
  options.runFindLift = [&](CFindLiftByLU& dialog) {
    ++asked;
    dialog.Edit(vexo::FindLiftDialog::kSubNet)->setText(QString::fromWCharArray(typed.subNet));
    dialog.Edit(vexo::FindLiftDialog::kUm)->setText(QString::fromWCharArray(typed.um));
    dialog.Edit(vexo::FindLiftDialog::kSlot)->setText(QString::fromWCharArray(typed.slot));
    dialog.Edit(vexo::FindLiftDialog::kAddr)->setText(QString::fromWCharArray(typed.addr));
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  };
  m_program = std::make_unique<ZarvoProgram>(std::move(options));
  ZarvoProgram& found = *m_program;
  m_root.loading = [&found] { LoadPark(found.WorkRoot()); };
  ASSERT_TRUE(found.InitInstance());
  Pump();
  CRoot& root = found.WorkRoot();
  CPunct* first = root.m_curPunct;
  ASSERT_TRUE(found.HandlesCommand(34256));

  // No lift at that address: nothing moves.
  typed = {L"2", L"1", L"1", L"9"};
  found.OnCommand(34256);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(root.m_curPunct, first);

  // The lift of the second point.
  typed = {L"2", L"1", L"1", L"1"};
  found.OnCommand(34256);
  Pump();
  CLift& lift = Lift(8);
  ASSERT_NE(root.m_curPunct, first);
  EXPECT_EQ(root.m_curPunct, lift.GetPunct());
  EXPECT_EQ(root.m_curPunct->m_curLift, &lift);
  CViewTree* tree = found.Views().Tree();
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(CViewTree::NodeOf(tree->currentItem()), &lift);
  EXPECT_TRUE(tree->currentItem()->parent()->isExpanded());
}

// The maintenance-request item follows the option of the connection the console connected
// through; the unit tools follow its road to the units and the unit's number.
TEST_F(ProgramViewsTest, TheConnectionsOptionsAndRoadReachTheLiftMenu) {
  struct Case {
    const char* name;
    bool enableService, useDomain;
    std::uint16_t portLU;
    std::int32_t ident;
    bool service, reach;
  };
  const Case cases[] = {
      {"service on, a domain unit", true, true, 4465, 7, true, true},
      {"service off", false, true, 4465, 7, false, true},
      {"no lift-unit port", true, true, 0, 7, true, false},
      {"no unit number", true, true, 4465, 0, true, false},
      {"no domain", true, false, 4465, 7, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::filesystem::remove(m_dir / CListDisp::kFileName);
      CListDisp list(m_dir.Path(), {});
      list.Open();
      for (const auto* name : {L"Other", L"Main"}) {
        auto record = list.NewConnection();
        record->Name = name;
        auto& par = dynamic_cast<CParPultC&>(*record->Param);
        par.EnableService = c.enableService == (std::wstring(name) == L"Main");
        par.TotalAddr = 1;
        par.AddrServ = {L"127.0.0.1", L"", L""};
        list.AddConnection(std::move(record));
      }
      list.Save();  // the last added is the chosen one
    }
    ZarvoProgram& program = Make();
    m_root.loading = [&program, &c] {
      LoadPark(program.WorkRoot());
      program.WorkRoot().UseDomain = c.useDomain;
      program.WorkRoot().m_toolPort = c.portLU;
      program.WorkRoot().m_serverState.SetServerFeatures(4);
    };
    ASSERT_TRUE(program.InitInstance());
    CLift& lift = Lift(8);
    lift.Ident.Set(static_cast<std::uint32_t>(c.ident));
    const vexo::lifttools::LiftMenuState state = program.Views().LiftMenuStateOf(lift);
    EXPECT_EQ(state.serviceEnabled, c.service);
    EXPECT_EQ(state.canReachUnit, c.reach);
    EXPECT_EQ(state.serverFeatures, 4u);
  }
}

// Voltrin and Melvik, found in the program's tool folder, reach the console at its local tool
// port under a start's own key, which they get on their standard input alone.
TEST_F(ProgramViewsTest, VoltrinAndMelvikGetTheToolPortAndAStartsKeyOnTheirInput) {
  namespace fs = std::filesystem;
  for (const char* tool : {"Voltrin", "Melvik"}) {
    fs::create_directories(m_dir / "Zarvo" / "Tools");
    fs::copy_file(fs::path(VEXO_BINARY_DIR) / "tests/peers/peer_ToolStub", m_dir / "Zarvo" / "Tools" / tool);
  }
  ZarvoProgram& program = Start();
  ProgramLiftOpener& opener = program.Views().Opener();
  ASSERT_TRUE(opener.CanOpen(33508));
  ASSERT_TRUE(opener.CanOpen(33530));
  opener.Open(33508, &Lift(1));
  opener.Open(33530, &Lift(2));
  const auto record = [this](const char* tool) {
    const fs::path rec = m_dir / "Zarvo" / "Tools" / (std::string(tool) + ".record");
    vexo::Event wait{vexo::Event::Mode::Auto};
    // The tool is a program of its own: a busy machine may take seconds to start it.
    for (int i = 0; i < 3000 && !fs::exists(rec); ++i) wait.Wait(std::chrono::milliseconds(10));
    std::ifstream f(rec, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  const std::string voltrin = record("Voltrin"), melvik = record("Melvik");
  const std::string log = MainLog();
  const auto at = log.find("UtilPort=");
  ASSERT_NE(at, std::string::npos);
  const std::string port = log.substr(at + 9, log.find_first_not_of("0123456789", at + 9) - at - 9);
  ASSERT_FALSE(port.empty());
  ASSERT_NE(port, "0");
  const std::regex keyLine("stdin 34\n[0-9A-F]{32}\r\n\nfds 0 1 2 \n$");
  EXPECT_EQ(voltrin.rfind("args\n-i1\n-p" + port + "\n-l", 0), 0u) << voltrin;
  EXPECT_TRUE(std::regex_search(voltrin, keyLine)) << voltrin;
  EXPECT_EQ(melvik.rfind("args\n-i2\n-k" + port + "\n-m0\nstdin", 0), 0u) << melvik;
  EXPECT_TRUE(std::regex_search(melvik, keyLine)) << melvik;
  const auto key = [](const std::string& r) { return r.substr(r.find("stdin 34\n") + 9, 32); };
  EXPECT_NE(key(voltrin), key(melvik));  // each start its own
}

// The setup menu's terminal devices item opens the unit's device list for the lift.
TEST_F(ProgramViewsTest, TheTerminalDevicesItemOpensTheUnitsDeviceList) {
  ZarvoProgram& program = Start();
  ProgramLiftOpener& opener = program.Views().Opener();
  ASSERT_TRUE(opener.CanOpen(34285));
  bool opened = false;
  QTimer::singleShot(0, [&opened] {
    if (auto* dialog = qobject_cast<CDialListTerm*>(QApplication::activeModalWidget())) {
      opened = true;
      dialog->reject();
    }
  });
  opener.Open(34285, &Lift(1));
  EXPECT_TRUE(opened);
}

// The drive statistics report opens over the whole park from the work menu, and over one lift,
// already chosen, from the lift's menus.
TEST_F(ProgramViewsTest, TheDriveStatisticsReportOpensForTheParkOrOneLift) {
  // The report's data file is made when the dialog opens: in the test's folder.
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtime = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
  struct Restore {
    std::string value;
    ~Restore() { value.empty() ? ::unsetenv("XDG_RUNTIME_DIR") : ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1); }
  } restore{runtime};
  ZarvoProgram& program = Start();
  ASSERT_TRUE(program.HandlesCommand(134));
  ASSERT_TRUE(program.Views().Opener().CanOpen(32826));
  const std::size_t lifts = program.WorkRoot().LiftIndex.size();
  ASSERT_GT(lifts, 1u);
  struct Row {
    const char* name;
    std::function<void()> open;
    std::size_t items, chosen;
  };
  const Row rows[] = {{"the park", [&] { program.OnCommand(134); }, lifts, 0},
                      {"one lift", [&] { program.Views().Opener().Open(32826, &Lift(1)); }, 1, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<std::pair<std::size_t, std::size_t>> seen;
    QTimer::singleShot(0, [&seen] {
      if (auto* dialog = qobject_cast<CStatLift*>(QApplication::activeModalWidget())) {
        auto* list = dialog->findChild<CListLiftStat*>(QString::number(CStatLift::kList));
        seen = {static_cast<std::size_t>(list->count()), list->Chosen().size()};
        dialog->reject();
      }
    });
    row.open();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->first, row.items);
    EXPECT_EQ(seen->second, row.chosen);
  }
}

// The chart of a lift's drives opens from the lift's menus, titled with the lift.
TEST_F(ProgramViewsTest, TheDriveStatisticsChartOpensForTheLift) {
  ZarvoProgram& program = Start();
  ASSERT_TRUE(program.Views().Opener().CanOpen(vexo::lifttools::kCmdStatChart));
  std::optional<QString> title;
  QTimer::singleShot(0, [&title] {
    if (auto* dialog = qobject_cast<CGrafStatictic*>(QApplication::activeModalWidget())) {
      title = dialog->windowTitle();
      dialog->reject();
    }
  });
  program.Views().Opener().Open(vexo::lifttools::kCmdStatChart, &Lift(1));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->toStdWString(), Lift(1).GetDisplayName());
}

TEST_F(ProgramViewsTest, TheImportMergesTheEarlierConsolesStructureIntoTheTree) {
  const std::filesystem::path file = m_dir / "Korvane" / "Korvane.XML";
  std::filesystem::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?><PULT Name=\"Korvane\"><DISP Name=\"Korvane east\">"
           "<STREET Name=\"New street\"><HOME Name=\"1\"><LIFT Name=\"k1\" ID=\"1\" "
           "GUID=\"7E7E0000000000000000000000000001\" SubNet=\"1\" UM=\"9\" Slot=\"0\" Addr=\"1\"/>"
           "</HOME></STREET></DISP></PULT>";
  }
  auto options = Options("Zarvo", {});
  int asked = 0;
  options.chooseImportFile = [&]() -> std::optional<std::filesystem::path> {
    ++asked;
    return file;
  };
  ZarvoProgram& program = Start(std::move(options));
  CViewTree& tree = *program.Views().Tree();
  const int points = tree.topLevelItemCount();
  program.Views().TreeCommands().Command(2912);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(tree.topLevelItemCount(), points + 1);
  EXPECT_EQ(tree.topLevelItem(points)->text(0), "Korvane east");
  EXPECT_TRUE(program.WorkRoot().m_modified);
  EXPECT_EQ(program.WorkRoot().m_curPunct, program.WorkRoot().m_children.front());
}

// The address tree's questions are yes/no questions: the operator gets Yes and No, no Cancel.
TEST_F(ProgramViewsTest, TheTreesQuestionsOfferYesAndNoOnly) {
  ZarvoProgram& program = Start();
  CViewTree& tree = *program.Views().Tree();
  CLift& lift = Lift(1);
  auto& home = *static_cast<CHome*>(lift.m_parent);
  auto& point = *static_cast<CPunct*>(home.m_parent->m_parent);
  namespace cmd = vexo::tree::cmd;
  const struct {
    const char* name;
    std::uint32_t item;
    int command;
    std::wstring question;
  } cases[] = {
      {"delete a lift", lift.m_treeItem, cmd::kDeleteNode, L"Удалить 1 ?"},
      {"shut a point's lifts down", point.m_treeItem, cmd::kOffPunct, vexo::LoadResString(33178).value_or(L"?")},
      {"shut a home's lifts down", home.m_treeItem, cmd::kOffHome, vexo::LoadResString(33179).value_or(L"?")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree.setCurrentItem(tree.ItemOf(c.item));
    m_ui.questions.clear();
    m_ui.twoButtons.clear();
    m_ui.answers = {CloseAnswer::kNo};
    program.Views().TreeCommands().Command(c.command);
    ASSERT_EQ(m_ui.questions.size(), 1u);
    EXPECT_EQ(m_ui.questions[0].substr(0, c.question.size()), c.question);
    EXPECT_TRUE(m_ui.twoButtons[0]);
  }
  EXPECT_NE(program.WorkRoot().LiftIndex.Find(1), nullptr);  // No kept the lift
}

// The lift's parameters open from its menu in work mode too, in the mode the console is in.
TEST_F(ProgramViewsTest, TheLiftsParametersOpenInWorkMode) {
  auto options = Options("Zarvo", {});
  std::vector<QString> titles;
  options.runEditLift = [&](QDialog& dialog) {
    titles.push_back(dialog.windowTitle());
    return static_cast<int>(QDialog::Rejected);
  };
  ZarvoProgram& program = Start(std::move(options));
  ASSERT_EQ(program.Mode(), vexo::kModeWork);
  ProgramLiftOpener& opener = program.Views().Opener();
  ASSERT_TRUE(opener.CanOpen(32810));
  Street().SelectLift(&Lift(2));
  EXPECT_TRUE(Street().IsCommandEnabled(32810));
  opener.Open(32810, &Lift(2));
  EXPECT_EQ(titles.size(), 1u);
  opener.Open(32810, nullptr);  // no lift, no editor
  EXPECT_EQ(titles.size(), 1u);
}

// Ctrl+F is the main window's: it finds a lift from whichever frame has the focus.
TEST_F(ProgramViewsTest, CtrlFFindsALiftFromEveryFrame) {
  auto options = Options("Zarvo", {});
  int asked = 0;
  options.runFindLift = [&asked](CFindLiftByLU&) {
    ++asked;
    return false;
  };
  ZarvoProgram& program = Start(std::move(options));
  program.Frame()->show();
  program.Frame()->activateWindow();
  const struct {
    const char* name;
    QWidget* view;
  } cases[] = {
      {"address tree", program.Views().Tree()},
      {"journal", program.Views().Journal()},
      {"street view", program.Views().Street()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.view, nullptr);
    c.view->setFocus();
    const int before = asked;
    QTest::keyClick(c.view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(asked, before + 1);
  }
}
