/*
 * Drives the address tree through real mouse and key events and checks the structure, the host and
 * the command recorder behind it. Open loads a park, builds and expands the tree and waits for its
 * window; helpers then turn a node into its item and the item into a click position. Moves and
 * drops take two steps, since one action arms a pending node and a later click, move or key ends
 * it, so tests look at the state between the two. The last group prints the address list into PDF
 * files and reads them back with pdfinfo and pdftotext.
 */
#include "console/views/ViewTree.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <QPrinter>
#include <QTest>

#include "console/model/Home.h"
#include "console/model/Street.h"
#include "console/views/AddressTreeLogic.h"
#include "console/views/tests/ViewsFixture.h"
#include "platform/text/Text.h"

namespace {

using namespace viewstest;
namespace fs = std::filesystem;

// Output of a command line, or empty when it could not run.
std::string RunCommand(const std::string& command) {
  // The line goes through the shell, which is why callers put the path in single quotes. Only
  // standard output is collected, so a tool that is not installed gives an empty string, and the
  // exit status is not looked at.
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

class ViewTreeTest : public ::testing::Test {
 protected:
  void Open(const std::wstring& park) {
    ASSERT_NE(qApp, nullptr);
    m_park.Load(park);
    // A structure without points has no Point(0) to make current; the test that prints an empty
    // list opens one.
    if (!m_park.root.m_children.empty()) m_park.root.SetCurObject(&m_park.Point(0));
    m_tree = std::make_unique<CViewTree>(
        CViewTree::Parts{&m_park.root, &m_host, &m_commands, &m_tools, &m_menus, &m_pictures, &m_registry});
    m_tree->resize(360, 520);
    m_tree->OnInitialUpdate();
    m_tree->expandAll();  // so that every item can be clicked
    m_tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tree.get()));
  }
  // Finds the item by the handle stored in the node. Each concrete type has its own m_treeItem, so
  // the type code picks the cast, and a node that is no point, street or house is taken for a
  // lift.
  QTreeWidgetItem* Item(const CNodeB& node) {
    const std::uint32_t handle = node.GetType() == kTypePunct ? static_cast<const CPunct&>(node).m_treeItem
                                 : node.GetType() == kTypeStreet
                                     ? static_cast<const CStreet&>(node).m_treeItem
                                 : node.GetType() == kTypeHome ? static_cast<const CHome&>(node).m_treeItem
                                                               : static_cast<const CLift&>(node).m_treeItem;
    return m_tree->ItemOf(handle);
  }
  // In viewport coordinates, as the mouse helpers want them. The item must be visible, so its
  // parents have to be expanded.
  QPoint At(const CNodeB& node) { return m_tree->visualItemRect(Item(node)).center(); }
  // Five pixels above the lower edge. It is empty only while the items end higher up, as they do
  // with the small parks used here.
  QPoint Empty() { return QPoint(m_tree->viewport()->width() / 2, m_tree->viewport()->height() - 5); }
  void Click(Qt::MouseButton button, QPoint at) { QTest::mouseClick(m_tree->viewport(), button, {}, at); }
  // Only the press: the drop it arms lives until the release, which the group view gets.
  void Press(QPoint at) { QTest::mousePress(m_tree->viewport(), Qt::LeftButton, {}, at); }
  void Release(QPoint at) { QTest::mouseRelease(m_tree->viewport(), Qt::LeftButton, {}, at); }
  CStreet& Street(std::size_t point) { return *static_cast<CStreet*>(m_park.Point(point).m_children.at(0)); }
  CHome& Home(std::size_t point) { return *static_cast<CHome*>(Street(point).m_children.at(0)); }

  ParkRoot m_park;
  RecordingHost m_host;
  RecordingCommands m_commands;
  RecordingTools m_tools;
  RecordingMenus m_menus;
  RecordingPictures m_pictures;
  vexo::ViewRegistry m_registry;
  std::unique_ptr<CViewTree> m_tree;
};

TEST_F(ViewTreeTest, FillsThePark) {
  Open(ParkText(3, 3));
  EXPECT_EQ(m_registry.tree, m_tree.get());
  ASSERT_EQ(m_tree->topLevelItemCount(), 3);
  QTreeWidgetItem* point = m_tree->topLevelItem(1);
  EXPECT_EQ(point->text(0), "Точка 02");
  EXPECT_TRUE(point->isExpanded());
  QTreeWidgetItem* home = point->child(0)->child(0);
  ASSERT_EQ(home->childCount(), 3);
  // Lift numbers run on from point to point, 1 to 3, 4 to 6 and 7 to 9, so the second point begins
  // with Л-4.
  EXPECT_EQ(home->child(0)->text(0), "п1 - Л-4 (1:2:0:1)");
  // Node and item stay paired both ways.
  for (std::int32_t id = 1; id <= 9; ++id) {
    SCOPED_TRACE(id);
    QTreeWidgetItem* item = Item(m_park.Lift(id));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(CViewTree::NodeOf(item), &m_park.Lift(id));
  }
  m_tree->expandAll();
  Screenshot(*m_tree, "address-tree.png");
}

TEST_F(ViewTreeTest, ElevenPointsStartCollapsedAndSilentOnesUnderTheOption) {
  struct Case {
    const char* name;
    int points;
    bool hideSilent;
    std::vector<bool> expanded;  // of the first three
  };
  // Ten points still open expanded, and the eleventh makes the whole tree start collapsed. In the
  // last row there are few points, and only the silent one is closed.
  const Case cases[] = {
      {"ten", 10, false, {true, true, true}},
      {"eleven", 11, false, {false, false, false}},
      {"silent second point under the option", 3, true, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own park and tree. The park is declared first and so outlives the tree,
    // which points into it; the null registry keeps the fixture's registry out of it.
    ParkRoot park;
    park.Load(ParkText(c.points, 1));
    // The second point is silent in all the cases, so the first row also shows that silence alone,
    // without the option, collapses nothing.
    park.Point(1).SpeakGDP = 0;
    m_host.hideSilent = c.hideSilent;
    CViewTree tree({&park.root, &m_host, &m_commands, &m_tools, &m_menus, &m_pictures, nullptr});
    tree.OnInitialUpdate();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tree.topLevelItem(i)->isExpanded(), c.expanded[i]) << i;
  }
}

TEST_F(ViewTreeTest, SortsItemsUnderTheirParentAndTheStructureFollows) {
  // Neither the streets nor the houses arrive sorted, and one street begins with a small letter,
  // so both a plain load order and a sort by letter case would be noticed.
  Open(
      L"<PULT><DISP Name=\"Т\"><STREET Name=\"Чехова\"/><STREET Name=\"абрикосовая\"/><STREET "
      L"Name=\"Березовая\">"
      L"<HOME Name=\"2\"/><HOME Name=\"10\"/><HOME Name=\"1\"/></STREET></DISP></PULT>");
  QTreeWidgetItem* point = m_tree->topLevelItem(0);
  ASSERT_EQ(point->childCount(), 3);
  EXPECT_EQ(point->child(0)->text(0), "абрикосовая");
  EXPECT_EQ(point->child(1)->text(0), "Березовая");
  EXPECT_EQ(point->child(2)->text(0), "Чехова");
  // House names compare as text and not as numbers: 2, 10 and 1 become 1, 10, 2, which puts 10 in
  // the middle.
  EXPECT_EQ(point->child(1)->child(1)->text(0), "10");
  // The object tree took the items' order.
  EXPECT_EQ(m_park.Point(0).m_children[0]->Name, L"абрикосовая");
  EXPECT_EQ(m_park.Point(0).m_children[2]->Name, L"Чехова");
}

TEST_F(ViewTreeTest, AFillSortsLikeOneInsertionAtATimeEqualNamesInArrivalOrder) {
  struct Case {
    const char* name;
    std::vector<std::wstring> homes;
    std::vector<QString> want;
  };
  // Equal names keep the order they came in: of "в, Б, а, б, А, В" the small "а" arrived before
  // the capital one, but capital "Б" before the small one. Digits sort before letters, so "12"
  // stands ahead of "1а", and both ahead of "2".
  const Case cases[] = {
      {"one", {L"7"}, {"7"}},
      {"reversed", {L"5", L"4", L"3", L"2", L"1"}, {"1", "2", "3", "4", "5"}},
      {"case folded, equal ones as they came",
       {L"в", L"Б", L"а", L"б", L"А", L"В"},
       {QString::fromStdWString(L"а"), QString::fromStdWString(L"А"), QString::fromStdWString(L"Б"),
        QString::fromStdWString(L"б"), QString::fromStdWString(L"в"), QString::fromStdWString(L"В")}},
      {"prefixes and digits",
       {L"12", L"1", L"2", L"1а", L"10", L"1"},
       {"1", "1", "10", "12", QString::fromStdWString(L"1а"), "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring park = L"<PULT><DISP Name=\"Т\"><STREET Name=\"Мира\">";
    for (const std::wstring& home : c.homes) park += L"<HOME Name=\"" + home + L"\"/>";
    park += L"</STREET></DISP></PULT>";
    ParkRoot structure;
    structure.Load(park);
    // Built apart from the fixture's tree and never shown, since only the items' order is read.
    CViewTree tree({&structure.root, &m_host, &m_commands, &m_tools, &m_menus, &m_pictures, nullptr});
    tree.OnInitialUpdate();
    QTreeWidgetItem* street = tree.topLevelItem(0)->child(0);
    std::vector<QString> got;
    for (int i = 0; i < street->childCount(); ++i) got.push_back(street->child(i)->text(0));
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(ViewTreeTest, AnyLeftClickEndsAPendingMove) {
  Open(ParkText(2, 2));
  // The actions and positions are closures, so they run inside the loop, after the previous case
  // has finished with the tree.
  struct Case {
    const char* name;
    std::function<void()> arm;
    std::function<QPoint()> at;
    std::vector<std::wstring> moves;
  };
  // A move is carried out only onto the next level up: a lift onto a house, a house onto a street,
  // a street onto a point. Its own house, a node of the wrong kind or empty space gives no move,
  // but the pending pointer is dropped all the same.
  const Case cases[] = {
      {"lift onto another house",
       [&] { m_tree->m_pMoveLift = &m_park.Lift(1); },
       [&] { return At(Home(1)); },
       {L"lift п1 -> дом 2"}},
      {"lift onto its own house",
       [&] { m_tree->m_pMoveLift = &m_park.Lift(1); },
       [&] { return At(Home(0)); },
       {}},
      {"lift onto a street",
       [&] { m_tree->m_pMoveLift = &m_park.Lift(1); },
       [&] { return At(Street(1)); },
       {}},
      {"house onto another street",
       [&] { m_tree->m_pMoveHome = &Home(0); },
       [&] { return At(Street(1)); },
       {L"home дом 1 -> Улица 2"}},
      {"street onto another point",
       [&] { m_tree->m_pMoveStreet = &Street(0); },
       [&] { return At(m_park.Point(1)); },
       {L"street Улица 1 -> Точка 02"}},
      {"house onto empty space", [&] { m_tree->m_pMoveHome = &Home(0); }, [&] { return Empty(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_commands.moves.clear();
    // Each case starts without a current item, whatever the click of the last one selected.
    m_tree->setCurrentItem(nullptr);
    c.arm();
    // The pending pointer was set directly and not by a menu command, so the cursor has to be
    // brought up to date by hand.
    m_tree->UpdateCursor();
    EXPECT_EQ(m_tree->viewport()->cursor().shape(), Qt::DragMoveCursor);
    Click(Qt::LeftButton, c.at());
    EXPECT_EQ(m_commands.moves, c.moves);
    // All three are checked each time, because the click must leave nothing pending whichever kind
    // was armed and whether or not a move came of it.
    EXPECT_EQ(m_tree->m_pMoveLift, nullptr);
    EXPECT_EQ(m_tree->m_pMoveHome, nullptr);
    EXPECT_EQ(m_tree->m_pMoveStreet, nullptr);
    EXPECT_NE(m_tree->viewport()->cursor().shape(), Qt::DragMoveCursor);
  }
}

TEST_F(ViewTreeTest, LeftClickPicksThePointAndLiftAndArmsTheDropOutsideWorkMode) {
  // Lift 1 belongs to a group of point А and lift 2 does not, so only lift 2 may be armed there.
  // House Д and street У hold both lifts and are refused as a whole, while point Б has no group
  // and its house can be dragged complete.
  Open(
      std::wstring(L"<PULT><DISP Name=\"А\"><STREET Name=\"У\"><HOME Name=\"Д\">"
                   L"<LIFT Name=\"г\" ID=\"1\" GUID=\"000000000000000000000000000000A1\" IdDB=\"1\"/>"
                   L"<LIFT Name=\"с\" ID=\"2\" GUID=\"000000000000000000000000000000A2\" IdDB=\"2\"/>"
                   L"</HOME></STREET><GROUP Number=\"1\" Name=\"Г\" Rect=\"0,0,9,9\">"
                   L"<LIFT GUID=\"000000000000000000000000000000A1\"/></GROUP></DISP>"
                   L"<DISP Name=\"Б\"><STREET Name=\"У2\"><HOME Name=\"Д2\">"
                   L"<LIFT Name=\"х\" ID=\"3\" GUID=\"000000000000000000000000000000A3\" IdDB=\"3\"/>"
                   L"</HOME></STREET></DISP></PULT>"));
  m_host.groupOpen = true;
  m_host.mode = vexo::views::kConfigMode;
  // Press and release are sent apart, because the armed drop can be seen only while the button is
  // down.
  Press(At(m_park.Lift(2)));
  EXPECT_EQ(m_host.drop.lift, &m_park.Lift(2));
  // Released over the tree, the drag ends without a drop.
  Release(At(m_park.Lift(2)));
  EXPECT_FALSE(m_host.drop.HasPendingDrop());
  EXPECT_EQ(m_host.blinked, (std::vector<CLift*>{&m_park.Lift(2)}));
  EXPECT_EQ(m_host.relayouts, 0);  // the point was current already
  // A lift of the point's groups, and a house or street holding one, arm nothing.
  for (const CNodeB* node : {static_cast<const CNodeB*>(&m_park.Lift(1)),
                             static_cast<const CNodeB*>(&Home(0)), static_cast<const CNodeB*>(&Street(0))}) {
    SCOPED_TRACE(std::string(node->Name.Utf8()));
    // Starts each node from an empty drop, so a pending one found afterwards could come only from
    // this click.
    m_host.drop.CancelDrop();
    Click(Qt::LeftButton, At(*node));
    EXPECT_FALSE(m_host.drop.HasPendingDrop());
  }
  // Another point's house becomes current and is dropped as a whole.
  Press(At(Home(1)));
  EXPECT_EQ(m_park.root.m_curPunct, &m_park.Point(1));
  // Changing the current point lays the views out again, once; the earlier clicks inside point А
  // did not.
  EXPECT_EQ(m_host.relayouts, 1);
  EXPECT_EQ(m_host.drop.home, &Home(1));
  EXPECT_NE(m_tree->windowTitle().indexOf("Адреса - Б"), -1);
  Release(At(Home(1)));
  // Work mode arms nothing; each press and release cancels a pending drop first.
  m_host.mode = vexo::views::kWorkMode;
  m_host.drop.CancelDrop();
  // Counted from here because the earlier presses and releases have cancelled drops as well; one
  // full click adds two.
  const int cancels = m_host.drop.cancels;
  Click(Qt::LeftButton, At(m_park.Lift(3)));
  EXPECT_FALSE(m_host.drop.HasPendingDrop());
  EXPECT_EQ(m_host.drop.cancels, cancels + 2);
  // A drop armed and left pending ends with a move over the tree without the button, or a key.
  m_host.drop.SetDropLift(&m_park.Lift(2));
  m_tree->UpdateCursor();
  EXPECT_EQ(m_tree->viewport()->cursor().shape(), Qt::DragMoveCursor);
  // A move with no button held means the release went elsewhere, so the pending drop ends and the
  // cursor goes back.
  QTest::mouseMove(m_tree->viewport(), At(m_park.Lift(1)));
  EXPECT_FALSE(m_host.drop.HasPendingDrop());
  EXPECT_NE(m_tree->viewport()->cursor().shape(), Qt::DragMoveCursor);
  m_host.drop.SetDropLift(&m_park.Lift(2));
  QTest::keyClick(m_tree.get(), Qt::Key_Down);
  EXPECT_FALSE(m_host.drop.HasPendingDrop());
}

TEST_F(ViewTreeTest, RightClickBesideTheItemsClearsTheMenuNodesAndOffersInsertionOnlyInMode3) {
  Open(ParkText(1, 1));
  for (int mode : {vexo::views::kSettingsMode, vexo::views::kWorkMode, vexo::views::kConfigMode}) {
    SCOPED_TRACE(mode);
    m_host.mode = mode;
    m_menus.shown.clear();
    m_menus.choose = 2912;
    m_commands.commands.clear();
    // Filled in as an earlier menu would have left them, so that the null checks below have
    // something to prove.
    m_tree->m_pMenuLift = &m_park.Lift(1);
    m_tree->m_pMenuPunct = &m_park.Point(0);
    Click(Qt::RightButton, Empty());
    EXPECT_EQ(m_tree->m_pMenuLift, nullptr);
    EXPECT_EQ(m_tree->m_pMenuPunct, nullptr);
    EXPECT_TRUE(m_commands.menus.empty());
    if (mode != vexo::views::kConfigMode) {
      EXPECT_TRUE(m_menus.shown.empty());
      continue;
    }
    ASSERT_EQ(m_menus.shown.size(), 1u);
    // The pair with "-" and 0 is the separator between the two commands.
    EXPECT_EQ(m_menus.shown[0],
              (std::vector<std::pair<std::wstring, int>>{
                  {L"Вставить диспетчерскую", 141}, {L"-", 0}, {L"Вставить структуру Korvane", 2912}}));
    // The command picked in the menu goes on to the command port unchanged.
    EXPECT_EQ(m_commands.commands, (std::vector<int>{2912}));
  }
}

TEST_F(ViewTreeTest, RightClickOnAnItemSetsOneMenuNodeAndShowsItsMenu) {
  Open(ParkText(2, 1));
  Click(Qt::RightButton, At(Home(0)));
  EXPECT_EQ(m_tree->m_pMenuHome, &Home(0));
  EXPECT_EQ(m_tree->m_pMenuLift, nullptr);
  ASSERT_EQ(m_commands.menus.size(), 1u);
  // The recorded pair holds the node and the mode at the time of the click; the host starts in
  // work mode.
  EXPECT_EQ(m_commands.menus[0], (std::pair<CNodeB*, int>{&Home(0), vexo::views::kWorkMode}));
  // A lift in work mode shows its own work menu, and only while the journal view is open.
  Click(Qt::RightButton, At(m_park.Lift(1)));
  EXPECT_EQ(m_tools.workMenus, (std::vector<CLift*>{&m_park.Lift(1)}));
  // With the journal view closed, neither menu appears for the lift, yet the click still makes it
  // the menu's node.
  m_host.journalOpen = false;
  Click(Qt::RightButton, At(m_park.Lift(1)));
  EXPECT_EQ(m_tools.workMenus.size(), 1u);
  EXPECT_EQ(m_commands.menus.size(), 1u);
  EXPECT_EQ(m_tree->m_pMenuLift, &m_park.Lift(1));
}

TEST_F(ViewTreeTest, RightClickOnAnotherPointSwitchesItsLiftViewOnce) {
  Open(ParkText(3, 1));
  // The other two points keep kind 2, so moving to this one and away from it are both changes of
  // kind.
  m_park.Point(1).TypViewLift = 5;
  Click(Qt::RightButton, At(m_park.Point(1)));
  EXPECT_EQ(m_park.root.m_curPunct, &m_park.Point(1));
  const auto posted = m_park.sink.Posted();
  // The message may arrive through the park's sink or through the host; the test accepts either
  // and counts them together, so a message sent to both would fail.
  ASSERT_EQ(posted.size() + m_host.posted.size(), 1u);
  const auto& msg = posted.empty() ? m_host.posted[0] : posted[0];
  EXPECT_EQ(msg.message, 32845u);
  EXPECT_EQ(msg.wParam, 2u);
  // Carries the kind of lift view the newly chosen point wants.
  EXPECT_EQ(msg.lParam, 5);
  EXPECT_EQ(m_host.relayouts, 0);
  // Same kind: the views are laid out again instead.
  Click(Qt::RightButton, At(m_park.Point(2)));
  EXPECT_EQ(m_park.root.m_curPunct, &m_park.Point(2));
  EXPECT_EQ(m_park.sink.Posted().size() + m_host.posted.size(), 2u);  // 5 -> 2 is a change again
  // From the third point to the first the kind stays 2, so no third message is posted and the
  // views are laid out again, for the first time in this test.
  Click(Qt::RightButton, At(m_park.Point(0)));
  EXPECT_EQ(m_park.sink.Posted().size() + m_host.posted.size(), 2u);
  EXPECT_EQ(m_host.relayouts, 1);
}

TEST_F(ViewTreeTest, KeysActOnTheSelectedNodeByMode) {
  Open(ParkText(1, 2));
  CLift* unknown = &m_park.Lift(2);
  unknown->IdDB = 0;  // a lift the server does not know yet
  struct Case {
    const char* name;
    int mode;
    // Gives the node when the case runs; a reference lets one table hold points, streets, houses
    // and lifts.
    std::function<CNodeB&()> node;
    Qt::Key key;
    std::vector<int> commands;
    int drivOfCurrent;
  };
  // The node's type decides the command: Insert gives 32774 under a point and 32775 under a house
  // but nothing on a lift, and Enter gives 32772 on a house and 32773 on a lift. Delete is held
  // back only for a lift with a non-zero IdDB. In work mode Enter opens the current lift's window
  // and sends no command, and settings mode ignores Delete.
  const Case cases[] = {
      {"insert under a point", 3, [&]() -> CNodeB& { return m_park.Point(0); }, Qt::Key_Insert, {32774}, 0},
      {"insert under a house", 3, [&]() -> CNodeB& { return Home(0); }, Qt::Key_Insert, {32775}, 0},
      {"insert on a lift", 3, [&]() -> CNodeB& { return m_park.Lift(1); }, Qt::Key_Insert, {}, 0},
      {"delete a street", 3, [&]() -> CNodeB& { return Street(0); }, Qt::Key_Delete, {32776}, 0},
      {"delete a lift the server knows",
       3,
       [&]() -> CNodeB& { return m_park.Lift(1); },
       Qt::Key_Delete,
       {},
       0},
      {"delete a lift it does not", 3, [&]() -> CNodeB& { return *unknown; }, Qt::Key_Delete, {32776}, 0},
      {"enter on a house", 3, [&]() -> CNodeB& { return Home(0); }, Qt::Key_Return, {32772}, 0},
      {"enter on a lift", 3, [&]() -> CNodeB& { return m_park.Lift(1); }, Qt::Key_Return, {32773}, 0},
      {"enter in work mode", 2, [&]() -> CNodeB& { return m_park.Lift(1); }, Qt::Key_Return, {}, 1},
      {"settings mode", 1, [&]() -> CNodeB& { return m_park.Lift(1); }, Qt::Key_Delete, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_host.mode = c.mode;
    m_commands.commands.clear();
    m_host.drivOfCurrent = 0;
    // Keys act on the current item, so it is set directly and no click can disturb the recorders.
    m_tree->setCurrentItem(Item(c.node()));
    QTest::keyClick(m_tree.get(), c.key);
    EXPECT_EQ(m_commands.commands, c.commands);
    EXPECT_EQ(m_host.drivOfCurrent, c.drivOfCurrent);
  }
}

TEST_F(ViewTreeTest, DoubleClickOnALiftEditsOrOpensItsWindow) {
  Open(ParkText(1, 2));
  m_host.mode = vexo::views::kConfigMode;
  // The tools recorder gives the edited lift this name, and the item's text has to follow without
  // a reload.
  m_tools.editTo = L"новый";
  QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, At(m_park.Lift(1)));
  EXPECT_EQ(m_tools.edited, (std::vector<CLift*>{&m_park.Lift(1)}));
  EXPECT_EQ(Item(m_park.Lift(1))->text(0), "новый - Л-1 (1:2:0:1)");
  EXPECT_TRUE(m_host.drivRuns.empty());
  m_host.mode = vexo::views::kWorkMode;
  // Without a controller the window must not open; lift 1 has one and is tried next.
  m_park.Lift(2).InsContr = 0;
  QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, At(m_park.Lift(2)));
  EXPECT_TRUE(m_host.drivRuns.empty());
  QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, At(m_park.Lift(1)));
  EXPECT_EQ(m_host.drivRuns, (std::vector<CLift*>{&m_park.Lift(1)}));
  m_host.mode = vexo::views::kSettingsMode;
  // Settings mode neither edits nor opens: both counts stay where the earlier modes left them.
  QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, At(m_park.Lift(1)));
  EXPECT_EQ(m_host.drivRuns.size(), 1u);
  EXPECT_EQ(m_tools.edited.size(), 1u);
}

TEST_F(ViewTreeTest, BackgroundFollowsTheMode) {
  Open(ParkText(1, 1));
  const QColor before = m_tree->palette().color(QPalette::Base);
  struct Case {
    int mode;
    QColor want;
  };
  // Work mode is tried while the tree still has its first colour, since it is expected to leave
  // the background alone.
  for (const Case& c : {Case{2, before}, Case{1, QColor(255, 255, 192)}, Case{3, QColor(192, 192, 192)}}) {
    SCOPED_TRACE(c.mode);
    m_host.mode = c.mode;
    m_tree->OnActivateView(true);
    EXPECT_EQ(m_tree->palette().color(QPalette::Base), c.want);
    if (c.mode == 3) Screenshot(*m_tree, "address-tree-mode3.png");
  }
}

TEST_F(ViewTreeTest, EveryKindOfLiftHasItsPicture) {
  std::wstring lifts;
  // Each type comes twice, once meant for the group and once not. The number is typ * 2 + grouped
  // + 1, so type 0 gives lifts 1 and 2, and type 3 gives 7 and 8; the GUID is the same number in
  // hexadecimal.
  for (int typ = 0; typ <= 3; ++typ)
    for (int grouped = 0; grouped <= 1; ++grouped)
      lifts += vexo::Format(L"<LIFT Name=\"Typ %d%s\" ID=\"%d\" GUID=\"%032X\" Typ=\"%d\" IdDB=\"%d\"/>", typ,
                            grouped ? L" в группе" : L"", typ * 2 + grouped + 1, typ * 2 + grouped + 1, typ,
                            typ * 2 + grouped + 1);
  std::wstring members;
  // The group takes the even numbers, 2, 4, 6 and 8, which are the lifts made above with grouped
  // set to 1.
  for (int typ = 0; typ <= 3; ++typ) members += vexo::Format(L"<LIFT GUID=\"%032X\"/>", typ * 2 + 2);
  Open(L"<PULT><DISP Name=\"Свободные группы\" TypViewLift=\"5\"><STREET Name=\"У\"><HOME Name=\"Д\">" +
       lifts + L"</HOME></STREET><GROUP Number=\"1\" Name=\"Г\" Rect=\"0,0,9,9\">" + members +
       L"</GROUP></DISP></PULT>");
  std::vector<QImage> pictures;
  for (std::int32_t id = 1; id <= 8; ++id)
    pictures.push_back(Item(m_park.Lift(id))->icon(0).pixmap(16, 16).toImage());
  // Compares each picture with those after it, 28 pairs for eight lifts, so no two combinations of
  // type and grouping may look alike.
  for (std::size_t a = 0; a < pictures.size(); ++a)
    for (std::size_t b = a + 1; b < pictures.size(); ++b)
      EXPECT_NE(pictures[a], pictures[b]) << a << " " << b;
  Screenshot(*m_tree, "address-tree-pictures.png");
}

TEST_F(ViewTreeTest, GroupingChangesTheLiftsPicture) {
  Open(
      L"<PULT><DISP Name=\"Т\" TypViewLift=\"5\"><STREET Name=\"У\"><HOME Name=\"Д\">"
      L"<LIFT Name=\"п\" ID=\"1\" GUID=\"000000000000000000000000000000A1\" Typ=\"2\" IdDB=\"1\"/>"
      L"</HOME></STREET></DISP></PULT>");
  CLift& lift = m_park.Lift(1);
  EXPECT_EQ(m_tree->GetLiftImage(&lift), vexo::tree::kImgLiftTyp2);
  // Kept from before the grouping, to show that the item's icon changes and not just the number
  // GetLiftImage returns.
  const QImage before = Item(lift)->icon(0).pixmap(16, 16).toImage();
  auto group = m_park.Point(0).CreateGroup();
  auto member = group->CreateMember();
  // The member is tied to the lift by its GUID alone; the lift itself is not touched.
  member->GUID = lift.GUID;
  group->AddMember(std::move(member));
  m_park.Point(0).RootGroup.SubGroups.push_back(std::move(group));
  // The group was put into the structure directly, so the tree has to be told to renew this lift's
  // item.
  m_tree->SetLiftImage(&lift);
  EXPECT_EQ(m_tree->GetLiftImage(&lift), vexo::tree::kImgGroupedTyp2);
  EXPECT_NE(Item(lift)->icon(0).pixmap(16, 16).toImage(), before);
}

class AddressListPdf : public ViewTreeTest {
 protected:
  // Prints into a PDF file; its page count by pdfinfo.
  int PrintPages(const std::string& name) {
    // Gives 0 when nothing was printed and -1 when pdfinfo's answer has no page line, for instance
    // because the tool is absent, so the two cases stay apart. Otherwise it is the number after
    // "Pages:", whose six characters are skipped; stoi passes over the blanks.
    const fs::path pdf = ArtifactDir() / name;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    // A fixed clock, so that the date and time in the page heading can be compared as text.
    m_tree->m_now = [] { return vexo::DateTimeParts{2026, 3, 9, 14, 5, 0}; };
    if (!m_tree->PrintAddressList(printer)) return 0;
    const std::string info = RunCommand("pdfinfo '" + pdf.string() + "'");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }
  std::string PageText(const std::string& name, int page) {
    const fs::path pdf = ArtifactDir() / name;
    // First and last page are the same number, which limits the text to that page; the closing
    // dash sends it to standard output.
    return RunCommand("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                      pdf.string() + "' -");
  }
  // One point, street and house, then the lifts: a page break between lift 60 and lift 61.
  void CheckPages(int lifts, int pages) {
    // Point, street and house take a row each before the lifts, so 123 lifts make 126 rows, or two
    // pages of 63. Lift 60 is row 63, the last on page one, and lift 61 opens page two.
    Open(ParkText(1, lifts, L"", L"п%03d"));  // names that sort as their numbers
    // Named by the number of rows and not of lifts, so 124 lifts give address-list-127.pdf, the
    // name the three-page test reads again.
    const std::string name = "address-list-" + std::to_string(lifts + 3) + ".pdf";
    EXPECT_EQ(PrintPages(name), pages);
    const std::string first = PageText(name, 1), second = PageText(name, 2);
    EXPECT_NE(first.find("Точка 01"), std::string::npos);
    EXPECT_NE(first.find("09.03.2026 14:05"), std::string::npos);
    EXPECT_NE(first.find("Страница 1"), std::string::npos);
    EXPECT_NE(second.find("Страница 2"), std::string::npos);
    // Each lift beside the break is looked for on both pages, so a row that is repeated or lost
    // there shows up.
    EXPECT_NE(first.find("п060 Л-60 адр:"), std::string::npos);
    EXPECT_EQ(first.find("п061 Л-61 адр:"), std::string::npos);
    EXPECT_NE(second.find("п061 Л-61 адр:"), std::string::npos);
    EXPECT_EQ(second.find("п060 Л-60 адр:"), std::string::npos);
    EXPECT_NE(second.find("время: "), std::string::npos);
    // Every lift's state picture comes from the painter's set (a new lift shows kind 0).
    EXPECT_NE(std::find(m_pictures.asked.begin(), m_pictures.asked.end(), 133), m_pictures.asked.end());
  }
};

TEST_F(AddressListPdf, ExactlyTwoPagesFor126Rows) { CheckPages(123, 2); }

TEST_F(AddressListPdf, ThreePagesFor127Rows) {
  // One lift more than two pages hold: lift 124 is row 127 and stands alone on page three.
  CheckPages(124, 3);
  const std::string third = PageText("address-list-127.pdf", 3);
  EXPECT_NE(third.find("п124 Л-124 адр:"), std::string::npos);
  EXPECT_NE(third.find("Страница 3"), std::string::npos);
}

TEST_F(AddressListPdf, AnEmptyStructurePrintsNothing) {
  Open(L"<PULT/>");
  // PrintAddressList returns false here, so the helper gives 0 before pdfinfo is run.
  EXPECT_EQ(PrintPages("address-list-empty.pdf"), 0);
}

}  // namespace
