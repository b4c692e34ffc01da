/*
 * Drives the journal view over a real CJourFile with recording ports around it. Put writes records
 * into the journal, Open builds a view on it for a given mode, and the tests read cells through
 * the view's model or send clicks and commands and compare what the recorders caught. The journal
 * belongs to the fixture and not to the view, so a test can close one view and open another over
 * the same records. The park has one point with lifts 1 to 3; a record with another lift number
 * counts as outside the structure.
 */
#include "console/views/ViewLog.h"

#include <gtest/gtest.h>
#include <QHeaderView>
#include <QTest>

#include "common/link/log/BaseLog.h"
#include "console/shell/JourFile.h"
#include "console/shell/LockService.h"
#include "console/views/tests/ViewsFixture.h"

namespace {

using namespace viewstest;

// A log that is never started: the journal's lock is always free in these tests.
class UnstartedLog : public CBaseLog {
  bool Open(int) override { return false; }
  void DeleteOld(int) override {}
  int FindLast() override { return 0; }
};

class ViewLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(qApp, nullptr);
    m_park.Load(ParkText(1, 3));
    m_park.root.SetCurObject(&m_park.Point(0));
    m_park.root.AdrLift = 0;  // the lift column shows the ID
    // The lambda looks at m_paused whenever the journal asks, so a test can pause it later by
    // setting the flag.
    m_journal = std::make_unique<CJourFile>(m_locks, &m_park.root.LiftIndex, [this] { return m_paused; });
  }
  // The mode goes into the host before the view exists, because tests check its effect, such as
  // the disabled header, right after opening. An earlier view that is still open lives until the
  // new one is constructed, and is gone before the new one's initial update.
  void Open(int mode = vexo::views::kWorkMode) {
    m_host.mode = mode;
    m_view = std::make_unique<CViewLog>(CViewLog::Parts{&m_park.root, m_journal.get(), &m_host, &m_tools,
                                                        &m_menus, &m_print, &m_pictures, &m_registry});
    m_view->resize(720, 300);
    m_view->OnInitialUpdate();
    m_view->show();
    // Clicks are sent to positions on the screen, so the window has to be up before a test goes
    // on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
  }
  // The records share the minute 10:20 on one day and differ by the second, so second 5 reads
  // "09.03.2026 10:20.05" in the view. A failed ASSERT leaves only this helper; the calling test
  // runs on with the failure noted.
  void Put(std::int64_t key, std::uint32_t lift, const std::wstring& text, int second = 0,
           std::uint32_t cls = 1, std::uint32_t flags = 0) {
    CJourRecord r;
    r.Key = key;
    r.IdLift = lift;
    r.Text = text;
    r.Class = cls;
    r.Flags = flags;
    r.Time = vexo::OleDate::FromParts(2026, 3, 9, 10, 20, second);
    ASSERT_TRUE(m_journal->Put(r));
  }
  // Asks the model as painting does, so the text is formed at the moment of the call and may
  // differ from what was last drawn.
  QString Cell(int row, int column) {
    return m_view->model()->data(m_view->model()->index(row, column), Qt::DisplayRole).toString();
  }
  std::vector<std::wstring> Column(int column) {
    std::vector<std::wstring> out;
    for (int r = 0; r < m_view->model()->rowCount({}); ++r) out.push_back(Cell(r, column).toStdWString());
    return out;
  }
  // The centre of the row's message cell in viewport coordinates, which is what the mouse helpers
  // expect.
  QPoint RowAt(int row) { return m_view->visualRect(m_view->model()->index(row, 3)).center(); }

  // The order matters for destruction, which runs from the last member up: the view goes before
  // the recorders, the registry and the journal it points to, then the journal before the lock
  // service, and that before its log.
  ParkRoot m_park;
  UnstartedLog m_log;
  vexo::LockService m_locks{m_log};
  bool m_paused = false;
  std::unique_ptr<CJourFile> m_journal;
  RecordingHost m_host;
  RecordingTools m_tools;
  RecordingMenus m_menus;
  RecordingPrint m_print;
  RecordingPictures m_pictures;
  vexo::ViewRegistry m_registry;
  std::unique_ptr<CViewLog> m_view;
};

TEST_F(ViewLogTest, ColumnsTakeTheirWidthsFromColLogAndSaveAllFive) {
  Open();
  EXPECT_EQ(m_registry.journal, m_view.get());
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m_view->columnWidth(c), (std::array{150, 130, 75, 340})[c]) << c;
  EXPECT_EQ(m_view->model()->headerData(0, Qt::Horizontal).toString(), "Дата");
  EXPECT_EQ(m_view->model()->headerData(3, Qt::Horizontal).toString(), "Сообщение");
  // The first view is closed before ColLog is set, so nothing it does on closing can overwrite the
  // new text.
  m_view.reset();
  // Two numbers for several columns: the first two take 200 and 100, while the others keep the
  // default 75 and 340 seen above.
  m_park.root.ColLog = L"200,100";
  Open();
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m_view->columnWidth(c), (std::array{200, 100, 75, 340})[c]) << c;
  m_view->SaveColumnWidths();
  // Five numbers are written though the loops check four widths; the last one is 0.
  EXPECT_EQ(m_park.root.ColLog, L"200,100,75,340,0");
  EXPECT_TRUE(m_park.root.m_modified);
  EXPECT_EQ(m_park.root.m_element.GetAttribute(L"ColLog").value_or(L""), L"200,100,75,340,0");
  // Unchanged widths write nothing.
  m_park.root.m_modified = false;
  m_view->SaveColumnWidths();
  EXPECT_FALSE(m_park.root.m_modified);
}

TEST_F(ViewLogTest, RowsAskTheJournalWhenPaintedAndShowGoneRecordsAsQuestionMarks) {
  Put(10, 1, L"Вызов диспетчера", 5);
  // Lift 0, class 0 and the operator flag: the lift cell stays empty and the third column names
  // the operator.
  Put(20, 0, L"Оператор записал", 6, 0, kJourByOperator);
  // Longer than a cell shows: of these 300 characters the view gives back 255.
  Put(30, 2, std::wstring(300, L'ж'), 7);
  Open();
  ASSERT_EQ(m_view->model()->rowCount({}), 3);
  EXPECT_EQ(Cell(0, 0), "09.03.2026 10:20.05");
  EXPECT_EQ(Cell(0, 1), "Л-1");
  EXPECT_EQ(Cell(1, 1), "");
  EXPECT_EQ(Cell(1, 2), "Оператор");
  EXPECT_EQ(Cell(0, 3), "Вызов диспетчера");
  EXPECT_EQ(Cell(2, 3).size(), 255);
  // No refresh follows the change; the very next read of the cell must already give the address in
  // place of the ID.
  m_park.root.AdrLift = 1;
  EXPECT_EQ(Cell(0, 1), "п1,дом 1,Улица 1");
  m_park.root.AdrLift = 0;
  Screenshot(*m_view, "journal.png");
  // The journal lost everything: the rows still there show the question marks ...
  ASSERT_TRUE(m_journal->RemoveAll());
  for (int c = 0; c < 4; ++c) EXPECT_EQ(Cell(0, c), "??????") << c;
  // ... and the next append starts again from index 0.
  Put(40, 3, L"после", 1);
  m_view->AppendNew();
  EXPECT_EQ(m_view->model()->rowCount({}), 1);
  EXPECT_EQ(Cell(0, 3), "после");
  Put(50, 3, L"ещё", 2);
  m_view->AppendNew();
  EXPECT_EQ(Column(3), (std::vector<std::wstring>{L"после", L"ещё"}));
}

TEST_F(ViewLogTest, PicturesComeFromTheClassAndStateWordOrTheDefault) {
  struct Case {
    const char* name;
    std::uint32_t cls, flags;
    std::int32_t icon;
  };
  // For class 1 the state word picks the icon: 151 with the state flag alone, 150 when kJourState
  // is added, 149 with neither. An operator record gets 133 in spite of its class, and so does
  // class 200, which has no entry.
  const Case cases[] = {
      {"call set", 1, kJourHasState, 151},
      {"call set with the service key", 1, kJourHasState | kJourState, 150},
      {"call reset", 1, 0, 149},
      {"operator record of class 1", 1, kJourByOperator | kJourHasState, 133},
      {"class from outside the table", 200, kJourHasState, 133},
  };
  // Keys rise with the index, so row i of the view shows case i.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    Put(static_cast<std::int64_t>(i + 1), 1, L"r", 0, cases[i].cls, cases[i].flags);
  Open();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const QVariant icon =
        m_view->model()->data(m_view->model()->index(static_cast<int>(i), 0), Qt::DecorationRole);
    // The recorder paints each icon in a colour worked out from its number, so the centre pixel
    // tells which number the view asked for.
    const QImage image = icon.value<QIcon>().pixmap(16, 16).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(8, 8).rgb(), RecordingPictures::Colour(cases[i].icon).rgb());
  }
}

// Records 2 and 3 qualify for different reasons: one carries no lift at all, the other a number,
// 99, that the park does not have.
TEST_F(ViewLogTest, LiftZeroShowsRecordsOutsideTheStructureAndPausesTheJournal) {
  Put(1, 1, L"known");
  Put(2, 0, L"no lift");
  Put(3, 99, L"unknown lift");
  Put(4, 2, L"known too");
  for (int mode : {vexo::views::kWorkMode, vexo::views::kConfigMode}) {
    SCOPED_TRACE(mode);
    // The recorders pile up entries over the whole test, so they are emptied before each mode is
    // tried.
    m_host.timers.clear();
    m_host.buttons.clear();
    Open(mode);
    m_view->ShowLiftMessages(0);
    EXPECT_EQ(Column(3), (std::vector<std::wstring>{L"no lift", L"unknown lift"}));
    EXPECT_TRUE(m_host.paused);
    EXPECT_EQ(m_host.buttons, (std::vector<std::pair<int, int>>{{32781, 1}}));
    // Narrowing the list pauses the journal in both modes, but a timer is set in work mode only.
    const std::vector<std::pair<int, int>> timers{{5, 600000}}, none;
    EXPECT_EQ(m_host.timers, (mode == vexo::views::kWorkMode ? timers : none));
  }
  // A new lift replaces the narrowing and does not add to it: record 4 was not among the two rows
  // listed a moment ago, yet it is now the one shown.
  m_view->ShowLiftMessages(2);
  EXPECT_EQ(Column(3), (std::vector<std::wstring>{L"known too"}));
  // The pause's end rebuilds the whole list.
  m_view->AppendNew();
  EXPECT_EQ(m_view->model()->rowCount({}), 4);
}

TEST_F(ViewLogTest, ANarrowedListIsRefilledWhenThePausedJournalDropsAtItsBound) {
  // Set before the first record, so the journal is filled under the bound that holds while it is
  // paused.
  m_paused = true;
  // Fills the journal exactly to its bound without a drop. The ten oldest records belong to lift
  // 3, the rest to lift 2, so the next drops hit the narrowed list.
  for (std::int64_t k = 1; k <= static_cast<std::int64_t>(CJourFile::kMaxPaused); ++k)
    Put(k, k <= 10 ? 3 : 2, vexo::Format(L"m%d", static_cast<int>(k)));
  Open();
  m_view->ShowLiftMessages(3);
  ASSERT_EQ(m_view->model()->rowCount({}), 10);
  // At its bound the paused journal drops its oldest: four of the lift's records go.
  for (std::int64_t k = 1; k <= 4; ++k) Put(100000 + k, 2, L"new");
  EXPECT_EQ(m_journal->GetDropped(), 4u);
  EXPECT_EQ(Cell(0, 3), "??????");  // not the record that moved into index 0
  // The refill has not run yet and there are still ten rows. Row 0 stood for m1, which is gone,
  // while row 4 still finds m5 although its index in the journal has moved by four.
  EXPECT_EQ(Cell(4, 3), "m5");
  // The refill waits in the event queue and needs a pass of the loop. Keys 1 to 4 were dropped, so
  // six of the ten rows remain.
  QCoreApplication::processEvents();
  EXPECT_EQ(Column(3), (std::vector<std::wstring>{L"m5", L"m6", L"m7", L"m8", L"m9", L"m10"}));
}

TEST_F(ViewLogTest, HeaderSortsOutsideWorkModeAndOffersTheLiftColumnsMenu) {
  // The seconds fall while the keys rise, so the order of arrival and the order by time are
  // opposite and cannot be mistaken for each other.
  Put(1, 2, L"бета", 30);
  Put(2, 1, L"Альфа", 20);
  Put(3, 3, L"альфа", 10);
  Open(vexo::views::kWorkMode);
  EXPECT_FALSE(m_view->horizontalHeader()->isEnabled());
  QTest::mouseClick(m_view->horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(m_view->horizontalHeader()->sectionViewportPosition(3) + 10, 5));
  EXPECT_EQ(Column(3), (std::vector<std::wstring>{L"бета", L"Альфа", L"альфа"}));  // unsorted
  m_view.reset();
  Open(vexo::views::kConfigMode);
  EXPECT_TRUE(m_view->horizontalHeader()->isEnabled());
  QTest::mouseClick(m_view->horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(m_view->horizontalHeader()->sectionViewportPosition(3) + 10, 5));
  // Case does not separate the two equal words from "бета"; the lower-case one comes first
  // although it was put later.
  EXPECT_EQ(Column(3), (std::vector<std::wstring>{L"альфа", L"Альфа", L"бета"}));
  // After two clicks on the date column the rows stand at 10, 20 and 30 seconds, which happens to
  // be the same order the text sort gave.
  m_view->OnHeaderClicked(0);
  m_view->OnHeaderClicked(0);
  EXPECT_EQ(Column(3), (std::vector<std::wstring>{L"альфа", L"Альфа", L"бета"}));
  // Column 1 asks first; its second item sorts by the lift.
  m_menus.choose = CViewLog::kCmdSortByLift;
  m_view->OnHeaderClicked(1);
  ASSERT_EQ(m_menus.shown.size(), 1u);
  EXPECT_EQ(m_menus.shown[0],
            (std::vector<std::pair<std::wstring, int>>{{L"В колонке отображать адрес лифта", 32843},
                                                       {L"Сортировка журнала по лифту", 32844}}));
  EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"Л-1", L"Л-2", L"Л-3"}));
  m_menus.choose = CViewLog::kCmdToggleAdrLift;
  m_view->OnHeaderClicked(1);
  EXPECT_EQ(m_park.root.AdrLift, 1);
  EXPECT_TRUE(m_park.root.m_modified);
  EXPECT_EQ(m_park.root.m_element.GetAttribute(L"AdrLift").value_or(L"absent"), L"1");
  EXPECT_EQ(Cell(0, 1), "п1,дом 1,Улица 1");
  // The third menu, hence index 2 below: with AdrLift now 1 its first item offers the way back to
  // the ID.
  m_view->OnHeaderClicked(1);
  EXPECT_EQ(m_menus.shown[2][0].first, L"В колонке отображать идентификатор лифта");
}

TEST_F(ViewLogTest, ClicksOpenLiftWindowsAndMenusOnlyInWorkMode) {
  Put(1, 1, L"a");
  Put(2, 99, L"lift not in the structure");
  for (int mode : {vexo::views::kSettingsMode, vexo::views::kConfigMode, vexo::views::kWorkMode}) {
    SCOPED_TRACE(mode);
    m_tools.workMenus.clear();
    m_host.drivRuns.clear();
    m_host.blinked.clear();
    Open(mode);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, RowAt(0));
    // Compared right after the single click, before the later clicks of this round can add
    // entries. Picking a lift works in each of the three modes.
    EXPECT_EQ(m_host.blinked, (std::vector<CLift*>{&m_park.Lift(1)}));
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, RowAt(0));
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, RowAt(0));
    const bool work = mode == vexo::views::kWorkMode;
    EXPECT_EQ(m_tools.workMenus.size(), work ? 1u : 0u);
    EXPECT_EQ(m_host.drivRuns.size(), work ? 1u : 0u);
    // A record whose lift is gone opens nothing.
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, RowAt(1));
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, RowAt(1));
    EXPECT_EQ(m_tools.workMenus.size(), work ? 1u : 0u);
    EXPECT_EQ(m_host.drivRuns.size(), work ? 1u : 0u);
    m_view.reset();
  }
}

TEST_F(ViewLogTest, LiftCommandsActOnTheFocusedRowsLift) {
  Put(1, 2, L"a");
  Put(2, 99, L"gone lift");
  Open();
  // Commands take their lift from the current row, so no click is needed to choose it.
  m_view->setCurrentIndex(m_view->model()->index(0, 0));
  m_view->OnCommand(32826);
  m_view->OnCommand(CViewLog::kCmdSelect);
  m_view->OnCommand(CViewLog::kCmdShowPanora);
  // Only 32826 is passed on to the tools. Selecting sets the lift's own mark and has it redrawn,
  // and the panora goes to the host.
  EXPECT_EQ(m_tools.commands, (std::vector<std::pair<int, CLift*>>{{32826, &m_park.Lift(2)}}));
  EXPECT_EQ(m_park.Lift(2).IsSelected, 1);
  EXPECT_EQ(m_host.redrawn, (std::vector<CLift*>{&m_park.Lift(2)}));
  EXPECT_EQ(m_host.panoras, (std::vector<CLift*>{&m_park.Lift(2)}));
  // The preview for the lift: the selection takes it, the dialog runs, the preview opens.
  m_view->OnCommand(CViewLog::kCmdPreviewLift);
  EXPECT_EQ(m_view->m_selection.lift, &m_park.Lift(2));
  EXPECT_EQ(m_print.selected, (std::vector<CLift*>{&m_park.Lift(2)}));
  EXPECT_EQ(m_print.previews, (std::vector<CLift*>{&m_park.Lift(2)}));
  // With the dialog declined the selection has already moved to lift 1 and the dialog count rises
  // to two, but no second preview opens.
  m_print.confirm = false;
  m_view->PreviewLift(1);
  EXPECT_EQ(m_view->m_selection.lift, &m_park.Lift(1));
  EXPECT_EQ(m_print.previews.size(), 1u);
  m_view->PreviewLift(777);  // not in the structure: nothing happens
  EXPECT_EQ(m_print.selected.size(), 2u);
  // A row whose lift is not in the structure: the commands do nothing.
  m_view->setCurrentIndex(m_view->model()->index(1, 0));
  m_view->OnCommand(32826);
  m_view->OnCommand(CViewLog::kCmdShowLiftMessages);
  EXPECT_EQ(m_tools.commands.size(), 1u);
  // Showing a lift's messages would have paused the journal, so this proves the second command
  // stopped early as well.
  EXPECT_FALSE(m_host.paused);
}

TEST_F(ViewLogTest, ActivationColoursFollowTheMode) {
  Open();
  const QColor before = m_view->palette().color(QPalette::Base);
  struct Case {
    int mode;
    QColor want;
  };
  // Work mode has to come first: it sets no colour of its own, so after one of the others it would
  // keep that one's and not match the colour from before.
  for (const Case& c : {Case{2, before}, Case{1, QColor(255, 255, 192)}, Case{3, QColor(192, 192, 192)}}) {
    SCOPED_TRACE(c.mode);
    m_host.mode = c.mode;
    m_view->OnActivateView(true);
    EXPECT_EQ(m_view->palette().color(QPalette::Base), c.want);
  }
  EXPECT_NE(m_view->windowTitle().indexOf("Журнал - Точка 01"), -1);
}

}  // namespace
