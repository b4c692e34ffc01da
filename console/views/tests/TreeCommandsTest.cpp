/*
 * Exercises the commands and context menus of a tree of points, streets, houses and lifts, and the
 * merge of a second such structure into it. Recording classes answer the dialogs from preset
 * fields and log what they were asked, so a test sets an answer, sends a command and then compares
 * nodes, XML document, tree items and logs. In tests on the fixture, Open has to come before any
 * command, since it loads the park and connects commands and tree. The tests of menus, computed
 * values and merging work on a bare park without a tree.
 */
#include "console/views/TreeCommands.h"

#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>
#include <QTest>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Home.h"
#include "console/model/KeyTabFile.h"
#include "console/model/Street.h"
#include "console/model/UserRights.h"
#include "console/views/TreeCommandsLogic.h"
#include "console/views/TreeImport.h"
#include "console/views/ViewText.h"
#include "console/views/ViewTree.h"
#include "console/views/tests/ViewsFixture.h"
#include "platform/resources/Resources.h"
#include "platform/text/Text.h"

namespace {

using namespace viewstest;
using vexo::Format;
namespace tr = vexo::tree;
namespace cmd = vexo::tree::cmd;
namespace fs = std::filesystem;

// Pads to 32 hexadecimal digits, so a number up to 255 sits in the last byte alone: 50 ends in 32.
// FindLift relies on this when it builds the same GUID from bytes.
std::wstring Guid(int id) { return Format(L"%032X", id); }

std::wstring Lift(const wchar_t* name, const wchar_t* id, int guid, int idDB, int access, int addr = 1,
                  const std::wstring& extra = L"") {
  // SubNet, UM and Slot are the same for each lift built here, so tests tell lifts apart by name,
  // ID, GUID, IdDB and Access. The extra text goes in as further attributes just before the
  // element closes.
  return Format(
      L"<LIFT Name=\"%s\" ID=\"%s\" GUID=\"%s\" SubNet=\"1\" UM=\"2\" Slot=\"0\" Addr=\"%d\" "
      L"IdDB=\"%d\" Access=\"%d\" %s/>",
      name, id, Guid(guid), addr, idDB, access, extra);
}

// Two points: the first shows free groups and its group 4 holds lifts 1 and 3; the second has an
// empty house. Lift 3 carries an attribute no loader reads.
std::wstring Park() {
  // Lifts 1, 2 and 3 have the Access values 1, 2 and 4, one separate bit each, so a mask picks out
  // exactly one of them. The repeated names matter too: Ленина is a street of both points, д. 5 a
  // house in both, and п1 a lift in two houses. The tests of refused moves use these pairs.
  return L"<PULT Name=\"Парк\" ColLog=\"\">"
         L"<DISP Name=\"Север\" IdDB=\"1000\" TypViewLift=\"5\">"
         L"<STREET Name=\"Ленина\"><HOME Name=\"д. 1\">" +
         Lift(L"п1", L"7", 1, 1, 1) + Lift(L"п2", L"12", 2, 2, 2) +
         L"</HOME><HOME Name=\"д. 2\"/></STREET>"
         L"<STREET Name=\"Мира\"><HOME Name=\"д. 5\">" +
         Lift(L"п1", L"x", 3, 3, 4, 1, L"Foreign=\"keep\"") +
         L"</HOME></STREET>"
         L"<GROUP Number=\"4\" Name=\"Г4\" Rect=\"0,0,300,200\">"
         L"<LIFT GUID=\"" +
         Guid(1) + L"\" Point=\"5,5\"/><LIFT GUID=\"" + Guid(3) +
         L"\" Point=\"50,5\"/></GROUP>"
         L"</DISP>"
         L"<DISP Name=\"Юг\" IdDB=\"1001\"><STREET Name=\"Садовая\"><HOME Name=\"д. 9\"/>"
         L"<HOME Name=\"д. 5\"/></STREET>"
         L"<STREET Name=\"Ленина\"/></DISP></PULT>";
}

// The editors that return false do nothing and log nothing; EditNode and NewLift are the ones the
// tests steer.
class RecordingEditors : public vexo::IEditors {
 public:
  bool EditGroup(CGroupB&, bool) override { return false; }
  bool ListCustomSost(CLift&) override { return false; }
  bool DialOut(CLift&) override { return false; }
  bool EditLift(CLift&) override { return false; }
  bool StatLift(CLift&) override { return false; }
  bool GrafStatictic(CLift&) override { return false; }
  // The caption and the proposed text are logged as one string, such as "Улица|Ленина", which lets
  // a test check what the user would have seen. An unset nodeText acts as a cancelled dialog.
  std::optional<std::wstring> EditNode(const std::wstring& caption, const std::wstring& value) override {
    nodes.push_back(caption + L"|" + value);
    return nodeText;
  }
  // The ID is logged on entry, before the editor changes anything, so it is the one the command
  // proposed.
  bool NewLift(CLift& lift) override {
    newLifts.push_back(lift.ID);
    // An engaged value of 0 differs from an unset one: 0 makes the new lift a numbered lift
    // without a device address, while unset leaves the address the command gave it.
    if (liftAddr) lift.Addr = *liftAddr;
    // As the lift editor does on OK: the point counts the new lift's address already.
    if (liftAddr && *liftAddr == 0 && liftOk)
      if (CPunctB* point = lift.GetPunct()) point->NumberedLifts = true;
    return liftOk;
  }
  std::optional<std::wstring> nodeText;
  std::vector<std::wstring> nodes, newLifts;
  bool liftOk = true;
  std::optional<std::int32_t> liftAddr;
};

// Both group dialogs answer with the same chosen mask, and an unset mask acts as a cancel.
// Removals are logged with the id they were called with, so a test can tell which point a lift was
// taken from.
class RecordingUsers : public vexo::IUserDialogs {
 public:
  std::optional<std::uint32_t> AddGroups(std::uint32_t hide, const std::wstring& caption) override {
    asked.push_back({hide, caption});
    return chosen;
  }
  std::optional<std::uint32_t> MemberGroups(std::uint32_t) override { return chosen; }
  void RemovePunctFromProfiles(std::int32_t id) override { removedPoints.push_back(id); }
  void RemoveLiftFromPunct(std::int32_t id, const GuidBytes& guid) override {
    removedLifts.push_back({id, guid});
  }
  std::optional<std::uint32_t> chosen;
  std::vector<std::pair<std::uint32_t, std::wstring>> asked;
  std::vector<std::int32_t> removedPoints;
  std::vector<std::pair<std::int32_t, GuidBytes>> removedLifts;
};

// Message boxes share one list and carry a prefix for their kind, so comparing that list checks
// the kind, the text and the order at once, and also that no other box came up.
class RecordingProgram : public vexo::ITreeProgram {
 public:
  // The rights object is built once, before a test sets any masks. The shut-down test sets them
  // later on the same server state, so it depends on this object reading the masks from there.
  explicit RecordingProgram(ParkRoot& park) : m_park(park), rights(park.root.m_serverState) {}
  void Stop(const std::wstring& t) override { boxes.push_back(L"stop:" + t); }
  void Info(const std::wstring& t) override { boxes.push_back(L"info:" + t); }
  void Plain(const std::wstring& t) override { boxes.push_back(L"plain:" + t); }
  bool AskYesNo(const std::wstring& t) override {
    questions.push_back(t);
    return yes;
  }
  void PutErr(const std::wstring& t, std::uint32_t code) override {
    errors.push_back(Format(L"%s %u", t, code));
  }
  void RelayoutViews() override { ++relayouts; }
  void OnChangeLiftView(std::int32_t from, std::int32_t to) override { kindChanges.push_back({from, to}); }
  void RedrawTitleTabs() override { ++tabs; }
  void RepaintGroupView() override { ++groupRepaints; }
  void OpenMap(double lat, double lon) override { maps.push_back({lat, lon}); }
  std::optional<std::wstring> ClipboardText() override { return clipboard; }
  std::optional<fs::path> ChooseImportFile() override { return importFile; }
  // Gives the caller its own root to load a file into. It shares the park's shell, sink and views,
  // so it must not outlive the park.
  std::unique_ptr<CRoot> TemporaryRoot() override {
    return std::make_unique<CRoot>(RootEnv{&m_park.shell, &m_park.sink, &m_park.views}, nullptr);
  }
  void GradOff(CLift& lift) override { gradOffs.push_back(lift.IdDB); }
  void SendEvent(std::uint32_t code, const std::wstring& text) override { events.push_back({code, text}); }
  const CUserRights* Rights() const override { return &rights; }
  bool OptionParamLift() const override { return option; }
  // The default of -1 matches none of the loaded lifts, so no unit is in reach until a test names
  // an IdDB.
  bool CanReachUnit(const CLift& lift) const override { return lift.IdDB == reachable; }

  ParkRoot& m_park;
  CUserRights rights;
  // Questions are answered with yes unless a test says otherwise, so a command that asks goes on
  // to do its work.
  bool yes = true, option = false;
  std::int32_t reachable = -1;
  std::optional<std::wstring> clipboard;
  // Unset acts as a file dialog that was cancelled.
  std::optional<fs::path> importFile;
  std::vector<std::wstring> boxes, questions, errors;
  int relayouts = 0, tabs = 0, groupRepaints = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> kindChanges;
  std::vector<std::pair<double, double>> maps;
  std::vector<std::int32_t> gradOffs;
  std::vector<std::pair<std::uint32_t, std::wstring>> events;
};

// Separators stay in the result as 0, which lets one vector comparison check both the order and
// the grouping of a menu.
std::vector<int> Commands(const std::vector<tr::MenuItem>& items) {
  std::vector<int> out;
  for (const auto& i : items) out.push_back(i.command);
  return out;
}

bool Offers(const std::vector<tr::MenuItem>& items, int command) {
  for (const auto& i : items)
    if (i.command == command) return true;
  return false;
}

class TreeCommandsTest : public ::testing::Test {
 protected:
  void Open(const std::wstring& park = Park()) {
    // A failed ASSERT leaves only this helper and not the test that called it, so the test would
    // carry on without commands and tree.
    ASSERT_NE(qApp, nullptr);
    m_park.Load(park);
    m_park.root.SetCurObject(&m_park.Point(0));
    // Commands and tree need each other. The commands are built first without a tree, the tree
    // then takes a pointer to them, and Attach closes the circle before the tree is filled and
    // before any command runs.
    m_commands = std::make_unique<vexo::TreeCommands>(vexo::TreeCommands::Parts{
        &m_park.root, &m_host, &m_tools, &m_menus, &m_editors, &m_users, &m_program});
    m_tree = std::make_unique<CViewTree>(
        CViewTree::Parts{&m_park.root, &m_host, m_commands.get(), &m_tools, &m_menus, &m_pictures, nullptr});
    m_commands->Attach(m_tree.get());
    m_host.mode = vexo::views::kConfigMode;
    m_tree->resize(360, 520);
    m_tree->OnInitialUpdate();
    // With each branch open, a lift's item has a rectangle on screen, which the test with real
    // mouse clicks needs.
    m_tree->expandAll();
  }
  // A path names a position and not a node: {0, 1, 0} is the first house in the second street of
  // the first point. After a move or a delete the same path can lead elsewhere, so tests keep
  // references or look the node up again. An index past the end throws through at().
  CNodeB& Node(const std::vector<std::size_t>& path) {
    CNodeB* n = &m_park.root;
    for (std::size_t i : path) n = static_cast<CNodeTreeB*>(n)->m_children.at(i);
    return *n;
  }
  void Select(CNodeB& node) {
    // Each node class has its own m_treeItem, so the type decides the cast. Whatever is not a
    // point, street or house is taken for a lift, so the root must not be passed in.
    const std::uint32_t handle = node.GetType() == kTypePunct    ? static_cast<CPunct&>(node).m_treeItem
                                 : node.GetType() == kTypeStreet ? static_cast<CStreet&>(node).m_treeItem
                                 : node.GetType() == kTypeHome   ? static_cast<CHome&>(node).m_treeItem
                                                                 : static_cast<CLift&>(node).m_treeItem;
    m_tree->setCurrentItem(m_tree->ItemOf(handle));
  }
  // As a right click leaves it: the node selected and the menu's node of its type set.
  void MenuOn(CNodeB& node) {
    Select(node);
    // All four pointers are written each time, the ones that don't fit with null, so a node from
    // an earlier menu cannot receive the next command.
    m_tree->m_pMenuPunct = node.GetType() == kTypePunct ? &node : nullptr;
    m_tree->m_pMenuStreet = node.GetType() == kTypeStreet ? static_cast<CStreet*>(&node) : nullptr;
    m_tree->m_pMenuHome = node.GetType() == kTypeHome ? static_cast<CHome*>(&node) : nullptr;
    m_tree->m_pMenuLift = node.GetType() == kTypeLift ? static_cast<CLift*>(&node) : nullptr;
  }
  void SetRights(std::initializer_list<std::pair<int, std::uint32_t>> rights) {
    // The whole table is replaced: a right that is not listed gets mask 0 and so is taken away.
    // The code is the index and is not checked, so it must lie between 0 and 22.
    std::array<std::uint32_t, 23> masks{};
    for (auto [code, mask] : rights) masks[static_cast<std::size_t>(code)] = mask;
    m_park.root.m_serverState.SetRights(masks);
  }
  std::wstring Xml() const { return m_park.root.m_document.Text(); }

  // Members are destroyed from the bottom up: first the tree, then the commands it points to, then
  // the recorders, and last the park that m_program refers to. Declaring m_tree or m_commands
  // further up would leave them with pointers to destroyed members.
  ParkRoot m_park;
  RecordingHost m_host;
  RecordingTools m_tools;
  RecordingMenus m_menus;
  RecordingPictures m_pictures;
  RecordingEditors m_editors;
  RecordingUsers m_users;
  RecordingProgram m_program{m_park};
  std::unique_ptr<vexo::TreeCommands> m_commands;
  std::unique_ptr<CViewTree> m_tree;
};

// ---- menus

CNodeB& At(CRootB& root, const std::vector<std::size_t>& path) {
  // The same walk as the fixture's Node, for tests that have only a root. It throws on an index
  // past the end, and each node but the last must be one that can have children.
  CNodeB* n = &root;
  for (std::size_t i : path) n = static_cast<CNodeTreeB*>(n)->m_children.at(i);
  return *n;
}

void SetMasks(ParkRoot& park, std::initializer_list<std::pair<int, std::uint32_t>> rights) {
  std::array<std::uint32_t, 23> masks{};
  for (auto [code, mask] : rights) masks[static_cast<std::size_t>(code)] = mask;
  park.root.m_serverState.SetRights(masks);
}

TEST(TreeMenus, FollowTheNodeTheModeAndTheRights) {
  using Path = std::vector<std::size_t>;
  // These paths follow the order of the XML, as no tree is built here. So otherHouse is д. 9 in
  // Садовая, a street without lifts and therefore without any access to copy.
  const Path north{0}, street{0, 0}, house{0, 0, 0}, otherHouse{1, 0, 0}, lift1{0, 0, 0, 0},
      lift2{0, 0, 0, 1};
  struct Case {
    const char* name;
    Path node;
    int mode;
    int command;
    bool offered;
    // Runs after the common masks and state are in place and before the menu is built. A case
    // therefore describes only its difference, and the default changes nothing.
    std::function<void(ParkRoot&, tr::MenuState&)> arrange = [](ParkRoot&, tr::MenuState&) {};
  };
  const auto lift = [](ParkRoot& p, const Path& path) -> CLift& {
    return static_cast<CLift&>(At(p.root, path));
  };
  const Case cases[] = {
      {"point delete with two points", north, 3, cmd::kDeleteNode, true},
      {"no point delete with one point", north, 3, cmd::kDeleteNode, false,
       [](ParkRoot& p, tr::MenuState&) {
         // The child list holds plain pointers, so the node is freed and its entry taken out by
         // hand. Without the second step the menu would count, and might visit, a destroyed point.
         delete p.root.m_children.back();
         p.root.m_children.pop_back();
       }},
      {"point shut-down", north, 2, cmd::kOffPunct, true},
      {"no point shut-down under DisGrad", north, 2, cmd::kOffPunct, false,
       [](ParkRoot& p, tr::MenuState&) { p.root.DisGrad = 1; }},
      {"no street shut-down under DisGrad", street, 2, cmd::kOffStreet, false,
       [](ParkRoot& p, tr::MenuState&) { p.root.DisGrad = 1; }},
      {"street shut-down", street, 2, cmd::kOffStreet, true},
      {"no house shut-down under DisGrad", house, 2, cmd::kOffHome, false,
       [](ParkRoot& p, tr::MenuState&) { p.root.DisGrad = 1; }},
      {"house shut-down", house, 2, cmd::kOffHome, true},
      {"no delete of a lift the server knows", lift1, 3, cmd::kDeleteNode, false},
      {"delete of a new lift", lift1, 3, cmd::kDeleteNode, true,
       [&](ParkRoot& p, tr::MenuState&) { lift(p, lift1).IdDB = 0; }},
      {"no tools out of reach", lift1, 3, cmd::kSetrano, false},
      {"tools in reach", lift1, 3, cmd::kFlasmo, true,
       [](ParkRoot&, tr::MenuState& s) { s.canReachUnit = [](const CLift&) { return true; }; }},
      {"ungroup under free groups", lift1, 3, cmd::kUngroup, true},
      {"no ungroup of an ungrouped lift", lift2, 3, cmd::kUngroup, false},
      {"no ungroup under another view kind", lift1, 3, cmd::kUngroup, false,
       [](ParkRoot& p, tr::MenuState&) { p.Point(0).TypViewLift = 3; }},
      {"firmware by its own right", lift1, 1, cmd::kFirmware, true},
      {"no firmware without it", lift2, 1, cmd::kFirmware, false},
      {"firmware by right 1", lift2, 1, cmd::kFirmware, true,
       [](ParkRoot& p, tr::MenuState&) {
         // Replaces the whole table, so right 16 is gone as well. Lift 2 has Access 2, and 2 & 2
         // under right 1 is all that can offer the firmware item here.
         SetMasks(p, {{1, 2}});
       }},
      {"jurnik by right 2", lift1, 1, cmd::kJurnik, true,
       [](ParkRoot& p, tr::MenuState&) {
         // Lift 1 has Access 1, which right 20 with mask 2 does not cover. Mask 1 under right 2
         // does, and it is the only right left in the table.
         SetMasks(p, {{2, 1}});
       }},
      {"jurnik by its own right", lift2, 1, cmd::kJurnik, true},
      {"no jurnik by another lift's right", lift1, 1, cmd::kJurnik, false},
      {"the report for everyone", lift1, 1, cmd::kStatReport, true},
      {"no extra parameters without the option", lift1, 1, cmd::kParamLift, false},
      {"extra parameters with it", lift1, 1, cmd::kParamLift, true,
       [](ParkRoot&, tr::MenuState& s) { s.optionParamLift = true; }},
      {"no menu for a lift in work mode here", lift1, 2, cmd::kChangeLift, false},
      {"no same access as before without an insert", house, 3, cmd::kInsertLiftLikeLast, false},
      {"no same access as before when that had none", house, 3, cmd::kInsertLiftLikeLast, false,
       [&](ParkRoot& p, tr::MenuState& s) {
         // An earlier lift without any group has nothing to hand on, so it must count the same as
         // having no earlier lift.
         lift(p, lift2).Access = 0;
         s.lastLift = &lift(p, lift2);
       }},
      {"same access as before", house, 3, cmd::kInsertLiftLikeLast, true,
       [&](ParkRoot& p, tr::MenuState& s) { s.lastLift = &lift(p, lift2); }},
      {"same access as the house", house, 3, cmd::kInsertLiftLikeHome, true},
      {"no same access in a street without any", otherHouse, 3, cmd::kInsertLiftLikeHome, false},
      {"subnet of a house with a locally addressed lift", house, 3, cmd::kSubnetUM, true},
      {"no subnet when every lift is numbered", house, 3, cmd::kSubnetUM, false,
       [&](ParkRoot& p, tr::MenuState&) {
         // The two lifts are numbered in different ways, one by a set IDPro and the other by
         // address 0. Both have to count, or the subnet item would still be offered.
         lift(p, lift1).IDPro = 5;
         lift(p, lift2).Addr = 0;
       }},
      {"no map for a house without coordinates", house, 3, cmd::kMap, false},
      {"map for a house with them", house, 2, cmd::kMap, true,
       [](ParkRoot& p, tr::MenuState&) {
         auto& home = static_cast<CHomeB&>(At(p.root, {0, 0, 0}));
         // Both coordinates are 0 in the loaded park, which is the state the case before this one
         // expects to have no map.
         home.Lat = 55.7;
         home.Long = 37.6;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own park, because arrange changes nodes and in one case deletes a point.
    ParkRoot park;
    park.Load(Park());
    // Right 16 covers lift 1 through bit 1 and right 20 covers lift 2 through bit 2. Each of the
    // two special items is thus open for one lift and closed for the other.
    SetMasks(park, {{16, 1}, {20, 2}});
    // Made before arrange runs, so the cases that set new masks also need the object to follow the
    // server state it was built from.
    const CUserRights rights(park.root.m_serverState);
    tr::MenuState state;
    state.rights = &rights;
    c.arrange(park, state);
    EXPECT_EQ(Offers(tr::NodeMenu(At(park.root, c.node), c.mode, state), c.command), c.offered);
  }
}

TEST(TreeMenus, KeepTheirOrderAndSeparators) {
  ParkRoot park;
  park.Load(Park());
  const tr::MenuState state;
  // The delete item is present because the park has two points; with a single one it would drop
  // out of this list.
  EXPECT_EQ(Commands(tr::NodeMenu(park.Point(0), 3, state)),
            (std::vector<int>{cmd::kInsertNode, cmd::kChangeNode, cmd::kInsertPunct, cmd::kDeleteNode, 0,
                              cmd::kGroupsIn, cmd::kGroupsOut}));
  EXPECT_EQ(Commands(tr::NodeMenu(park.Point(0), 2, state)),
            (std::vector<int>{cmd::kOffPunct, 0, cmd::kChangeNode}));
  const auto streetMenu = tr::NodeMenu(At(park.root, {0, 0}), 3, state);
  EXPECT_EQ(Commands(streetMenu),
            (std::vector<int>{cmd::kInsertNode, cmd::kChangeNode, cmd::kDeleteNode, 0, cmd::kGroupsIn,
                              cmd::kGroupsOut, 0, cmd::kControlIn, cmd::kControlOut, 0, cmd::kMoveStreet}));
  EXPECT_EQ(streetMenu[0].text, 33165u);
  // Index 7 is kControlIn, counting the separators at 3 and 6. A change to the items before it
  // moves this index.
  EXPECT_TRUE(streetMenu[7].dots);
  EXPECT_EQ(Commands(tr::EmptyMenu(3)), (std::vector<int>{cmd::kInsertPunct, 0, cmd::kImport}));
  EXPECT_TRUE(tr::EmptyMenu(2).empty());
  EXPECT_TRUE(tr::NodeMenu(At(park.root, {0, 0}), 1, state).empty());
}

// ---- the values the commands compute

TEST(TreeValues, NextLiftIdCountsTheLeadingNumbers) {
  struct Case {
    const char* name;
    // Only a number at the start of an ID counts, and the result is one above the highest: 7, 12
    // and x give 13, and 41a gives 42. The count never starts below 0, so -5 alone gives 1, the
    // same as no lifts at all.
    std::vector<const wchar_t*> ids;
    const wchar_t* next;
  };
  const Case cases[] = {
      {"mixed", {L"7", L"12", L"x"}, L"13"},
      {"none", {}, L"1"},
      {"text after the number", {L"41a", L"3"}, L"42"},
      {"negative counts as below 0", {L"-5"}, L"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring x = L"<PULT><DISP Name=\"Т\"><STREET Name=\"У\"><HOME Name=\"Д\">";
    int n = 0;
    for (const wchar_t* id : c.ids) {
      ++n;
      // The running number serves as name, GUID and IdDB, so the lifts differ in all of these and
      // the ID stays free to be the value under test. The temporary string behind c_str() lives
      // until the end of this statement.
      x += Lift(Format(L"л%d", n).c_str(), id, n, n, 1);
    }
    ParkRoot park;
    park.Load(x + L"</HOME></STREET></DISP></PULT>");
    EXPECT_EQ(tr::NextLiftId(park.root), c.next);
  }
}

TEST(TreeValues, NewStreetTakesTheCommonColourOfThePlacedStreets) {
  // Red is in the lowest byte, so these values are ordered blue, green, red from the top down.
  constexpr std::uint32_t kGreen = 0x00FF00, kRed = 0x0000FF, kWhite = 0xFFFFFF;
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, bool>> streets;  // Fon, placed
    std::uint32_t colour;
  };
  // A street that is not placed has no say: the red one in the first case does not spoil the
  // green. White is the answer whenever the placed streets disagree or there are none.
  const Case cases[] = {
      {"all placed are green", {{kGreen, true}, {kGreen, true}, {kRed, false}}, kGreen},
      {"one placed differs", {{kGreen, true}, {kRed, true}}, kWhite},
      {"none placed", {{kGreen, false}}, kWhite},
      {"no streets", {}, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParkRoot park;
    park.Load(L"<PULT><DISP Name=\"Т\"/></PULT>");
    CPunct& point = park.Point(0);
    for (const auto& [fon, placed] : c.streets) {
      // AddChild takes a plain pointer and the tree of nodes owns it from then on, which is why
      // the result of CreateStreet is released first.
      auto* street = static_cast<CStreet*>(point.AddChild(point.CreateStreet().release()));
      street->Fon = fon;
      // Any rectangle with an extent marks the street as placed; the other streets keep the empty
      // one.
      if (placed) street->m_areaRect = {0, 0, 10, 10};
    }
    EXPECT_EQ(tr::NewStreetColour(point), c.colour);
  }
}

TEST(TreeValues, GroupMasksHideWhatEveryOrNoLiftHas) {
  ParkRoot park;
  park.Load(Park());
  const auto lifts = tr::LiftsBelow(park.Point(0));  // Access 1, 2, 4
  ASSERT_EQ(lifts.size(), 3u);
  // Including hides the groups that all lifts already share, 1 & 2 & 4 = 0. Excluding hides those
  // that none of them has, the complement of 1 | 2 | 4 = 7.
  EXPECT_EQ(tr::IncludeHideMask(lifts), 0u);
  EXPECT_EQ(tr::ExcludeHideMask(lifts), ~7u);
  // With no lifts the AND starts and ends with all bits set, so each group is hidden.
  EXPECT_EQ(tr::IncludeHideMask({}), 0xFFFFFFFFu);
  lifts[0]->Access = 3;
  lifts[1]->Access = 7;
  // 3 & 7 = 3: only the two groups common to both are hidden, while group bit 4 can still be given
  // to the first lift.
  EXPECT_EQ(tr::IncludeHideMask({lifts[0], lifts[1]}), 3u);
}

TEST(TreeValues, ClipboardCoordinates) {
  struct Case {
    const wchar_t* text;
    // The limits themselves are refused, latitude 90 in one case and longitude -180 in another.
    // Spaces, tabs and line ends around the numbers are accepted, but a comma has to part exactly
    // two of them.
    std::optional<std::pair<double, double>> coords;
  };
  const Case cases[] = {
      {L"55.75, 37.61", std::pair{55.75, 37.61}},
      {L" -33.9 ,\t151.2 \r\n", std::pair{-33.9, 151.2}},
      {L"90,10", std::nullopt},
      {L"89.9,-180", std::nullopt},
      {L",37.61", std::nullopt},
      {L"", std::nullopt},
      {L"55.75 37.61", std::nullopt},
      {L"55.75,37.61,3", std::nullopt},
      {L"abc,37", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vexo::ToUtf8(c.text));
    const auto got = tr::ParseCoords(c.text);
    ASSERT_EQ(got.has_value(), c.coords.has_value());
    if (!got) continue;
    EXPECT_DOUBLE_EQ(got->lat, c.coords->first);
    EXPECT_DOUBLE_EQ(got->lon, c.coords->second);
  }
}

// ---- the commands on a tree

TEST_F(TreeCommandsTest, NewStreetTakesTheColourAndARepeatedNameCreatesNothing) {
  Open();
  CPunct& north = m_park.Point(0);
  // Of the two streets only Ленина becomes placed, so its green alone decides the colour of the
  // new street.
  static_cast<CStreet*>(north.m_children[0])->m_areaRect = {0, 0, 5, 5};
  static_cast<CStreet*>(north.m_children[0])->Fon = 0x00FF00;
  Select(north);
  m_editors.nodeText = L"Мира";
  m_commands->Command(cmd::kInsertNode);
  // The editor opens with the prefix for streets already typed in, and the name is compared only
  // after it returns.
  EXPECT_EQ(m_editors.nodes.back(), L"Улица|ул. ");
  EXPECT_EQ(m_program.boxes, (std::vector<std::wstring>{L"stop:Имя повторяется"}));
  EXPECT_EQ(north.m_children.size(), 2u);
  m_editors.nodeText = L"ул. Новая";
  m_commands->Command(cmd::kInsertNode);
  ASSERT_EQ(north.m_children.size(), 3u);
  auto& street = *static_cast<CStreet*>(north.m_children.back());
  EXPECT_EQ(street.Name, L"ул. Новая");
  EXPECT_EQ(street.Fon, 0x00FF00u);
  ASSERT_NE(m_tree->ItemOf(street.m_treeItem), nullptr);
  // The new item has to hang below the item of its point, not merely exist somewhere in the tree.
  EXPECT_EQ(m_tree->ItemOf(street.m_treeItem)->parent(), m_tree->ItemOf(north.m_treeItem));
  EXPECT_NE(Xml().find(L"ул. Новая"), std::wstring::npos);
  // One for both commands together, so the refused name did not lay out the views again.
  EXPECT_EQ(m_program.relayouts, 1);
}

TEST_F(TreeCommandsTest, NewLiftGetsTheNextIdAndAWordWhenNoGroupHasIt) {
  Open();
  auto& home = static_cast<CHome&>(Node({0, 1, 0}));  // Мира, д. 5
  struct Case {
    const char* name;
    int command;
    bool ok;
    std::int32_t access;
    bool word;
  };
  const Case cases[] = {
      {"cancelled", cmd::kInsertLift, false, 0, false},
      {"no access", cmd::kInsertLift, true, 0, true},
      {"the house's access", cmd::kInsertLiftLikeHome, true, 4, false},
  };
  // The cases share one park and build on each other. The cancelled one must not use up a number:
  // the highest ID is 12, so the next two lifts get 13 and 14.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_program.boxes.clear();
    MenuOn(home);
    m_editors.liftOk = c.ok;
    const std::size_t before = home.m_children.size();
    m_commands->Command(c.command);
    ASSERT_EQ(home.m_children.size(), before + (c.ok ? 1 : 0));
    if (!c.ok) continue;
    auto& lift = *static_cast<CLift*>(home.m_children.back());
    EXPECT_EQ(lift.ID, c.command == cmd::kInsertLift ? L"13" : L"14");
    // By the last case the house holds lift 3 with access 4 and a new lift with 0. The expected 4
    // shows that the lift without access does not blank out what the house can offer.
    EXPECT_EQ(lift.Access, c.access);
    EXPECT_NE(lift.GUID, GuidBytes{});
    EXPECT_EQ(m_tree->m_pLastLift, &lift);
    EXPECT_NE(m_tree->ItemOf(lift.m_treeItem), nullptr);
    EXPECT_EQ(m_program.boxes.size(), c.word ? 1u : 0u);
    // rfind with position 0 tests for a prefix, so the wording after the first word is left open.
    if (c.word) EXPECT_EQ(m_program.boxes[0].rfind(L"info:Задайте", 0), 0u);
  }
}

TEST_F(TreeCommandsTest, ALiftWithoutAddressTurnsPanelsIntoStreetsAndTheKindIsStored) {
  Open();
  CPunct& south = m_park.Point(1);
  south.TypViewLift = CPunctB::kViewPanels;
  m_park.root.SetCurObject(&south);
  // After Open, the paths below this point follow the names and not the XML: Ленина comes before
  // Садовая and д. 5 before д. 9. The same path on a park loaded without a tree would lead
  // somewhere else.
  MenuOn(Node({1, 1, 0}));  // Садовая, д. 5
  m_editors.liftAddr = 0;   // no device address: a numbered lift
  m_commands->Command(cmd::kInsertLift);
  EXPECT_EQ(south.TypViewLift, CPunctB::kViewStreets);
  // The pair holds the old and the new kind, 2 for panels and 6 for streets. The number is stored
  // in the document as well, so the change survives a reload.
  EXPECT_EQ(m_program.kindChanges, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 6}}));
  EXPECT_NE(Xml().find(L"TypViewLift=\"6\""), std::wstring::npos);
  // A second such lift changes nothing more: the views are only re-laid out.
  const int relayouts = m_program.relayouts;
  m_commands->Command(cmd::kInsertLift);
  // The kind is already the street one, so no change is reported and the ordinary new layout has
  // to do.
  EXPECT_EQ(m_program.kindChanges.size(), 1u);
  EXPECT_EQ(m_program.relayouts, relayouts + 1);
}

TEST_F(TreeCommandsTest, DeleteRefusesNodesWithChildrenAndAsksForTheRest) {
  Open();
  struct Case {
    const char* name;
    std::vector<std::size_t> path;
    const wchar_t* box;
  };
  const Case cases[] = {
      {"point with streets", {0}, L"stop:Удаляемая диспетчерская имеет улицы, удаление невозможно"},
      {"street with houses", {0, 0}, L"stop:Удаляемая улица имеет дома, удаление невозможно"},
      {"house with lifts", {0, 0, 0}, L"stop:Удаляемый дом имеет лифты, удаление невозможно"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_program.boxes.clear();
    Select(Node(c.path));
    m_commands->Command(cmd::kDeleteNode);
    EXPECT_EQ(m_program.boxes, (std::vector<std::wstring>{c.box}));
    // A node with children is refused before any question is asked, so the user never confirms
    // something that cannot happen.
    EXPECT_TRUE(m_program.questions.empty());
  }
  m_program.boxes.clear();
  // An empty house goes after the question, with its item and element.
  CNodeB& empty = Node({0, 0, 1});
  Select(empty);
  m_program.yes = false;
  m_commands->Command(cmd::kDeleteNode);
  EXPECT_EQ(m_program.questions, (std::vector<std::wstring>{L"Удалить д. 2 ?"}));
  // Answering no leaves both houses of the street in place.
  EXPECT_EQ(static_cast<CNodeTreeB&>(Node({0, 0})).m_children.size(), 2u);
  m_program.yes = true;
  m_commands->Command(cmd::kDeleteNode);
  EXPECT_EQ(static_cast<CNodeTreeB&>(Node({0, 0})).m_children.size(), 1u);
  EXPECT_EQ(Xml().find(L"д. 2"), std::wstring::npos);
  EXPECT_TRUE(m_program.boxes.empty());
}

TEST_F(TreeCommandsTest, ADeletedPointLeavesTheProfilesAndHandsTheCurrentPlaceOn) {
  // Both points are empty, as a point with streets would be refused. There have to be two of them,
  // because the last one cannot be deleted.
  Open(L"<PULT><DISP Name=\"Пустая\" IdDB=\"7\"/><DISP Name=\"Вторая\" IdDB=\"8\"/></PULT>");
  CPunct& empty = m_park.Point(0);
  CPunct& second = m_park.Point(1);
  m_park.root.SetCurObject(&empty);
  Select(empty);
  m_commands->Command(cmd::kDeleteNode);
  EXPECT_EQ(m_program.questions, (std::vector<std::wstring>{L"Удалить Пустая ?"}));
  ASSERT_EQ(m_park.root.m_children.size(), 1u);
  // The deleted point was the current one. Without handing the place on, m_curPunct would point at
  // a destroyed node.
  EXPECT_EQ(m_park.root.m_curPunct, &second);
  // The profiles are told the IdDB of the point, 7, and not its position in the tree.
  EXPECT_EQ(m_users.removedPoints, (std::vector<std::int32_t>{7}));
  EXPECT_EQ(m_tree->topLevelItemCount(), 1);
  EXPECT_EQ(Xml().find(L"Пустая"), std::wstring::npos);
  EXPECT_TRUE(m_park.root.m_modified);
  EXPECT_EQ(m_program.relayouts, 1);
}

TEST_F(TreeCommandsTest, TheOnlyPointWithoutStreetsStays) {
  Open(L"<PULT><DISP Name=\"Один\" IdDB=\"5\"/></PULT>");
  Select(m_park.Point(0));
  m_commands->Command(cmd::kDeleteNode);
  EXPECT_EQ(m_park.root.m_children.size(), 1u);
  // The refusal is silent: neither a box nor a question appears, and the point is simply still
  // there.
  EXPECT_TRUE(m_program.boxes.empty());
  EXPECT_TRUE(m_program.questions.empty());
}

TEST_F(TreeCommandsTest, AMoveOntoARepeatedNameMovesNothing) {
  Open();
  struct Case {
    const char* name;
    std::function<void()> move;
    const wchar_t* box;
  };
  // The references are taken once, which works because none of the moves may change the structure.
  // Each target already has a child of the same name: Ленина in Юг, д. 5 in Садовая and п1 in д.
  // 1.
  auto& lenina = static_cast<CStreet&>(Node({0, 0}));
  auto& house5 = static_cast<CHome&>(Node({0, 1, 0}));
  auto& lift3 = static_cast<CLift&>(Node({0, 1, 0, 0}));
  const Case cases[] = {
      {"street", [&] { m_commands->MoveStreet(lenina, m_park.Point(1)); },
       L"stop:Ленина - Повторное указание улицы"},
      {"house",
       [&] {
         m_commands->MoveHome(house5, static_cast<CStreet&>(Node({1, 1})));
       },
       L"stop:д. 5 - Повторное указание дома для улицы"},
      {"lift",
       [&] {
         m_commands->MoveLift(lift3, static_cast<CHome&>(Node({0, 0, 0})));
       },
       L"stop:п1 - Повторное указание подъезда"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_program.boxes.clear();
    c.move();
    EXPECT_EQ(m_program.boxes, (std::vector<std::wstring>{c.box}));
  }
  // The repeated name is found before the user is asked, so there is never a question about a move
  // that would be refused.
  EXPECT_TRUE(m_program.questions.empty());
  EXPECT_EQ(lenina.m_parent, &m_park.Point(0));
  EXPECT_EQ(house5.m_parent, &Node({0, 1}));
  EXPECT_EQ(lift3.m_parent, &house5);
}

TEST_F(TreeCommandsTest, ALiftLeavesItsPointsGroupsAndRightsOnlyWhenItLeavesThePoint) {
  Open();
  auto& lift3 = static_cast<CLift&>(Node({0, 1, 0, 0}));
  auto& lift1 = static_cast<CLift&>(Node({0, 0, 0, 0}));
  CPunct& north = m_park.Point(0);
  // Within the point: groups and rights stay.
  m_commands->MoveLift(lift3, static_cast<CHome&>(Node({0, 0, 1})));
  EXPECT_EQ(lift3.m_parent, &Node({0, 0, 1}));
  // The group belongs to the point and not to the street, so a new house within the same point
  // leaves the membership alone.
  EXPECT_NE(north.RootGroup.SubGroups.FindMember(lift3.GUID), nullptr);
  EXPECT_TRUE(m_users.removedLifts.empty());
  // To another point: both go; the element moves with what no loader reads.
  m_commands->MoveLift(lift3, static_cast<CHome&>(Node({1, 1, 0})));
  EXPECT_EQ(lift3.m_parent, &Node({1, 1, 0}));
  EXPECT_EQ(north.RootGroup.SubGroups.FindMember(lift3.GUID), nullptr);
  // Lift 1 is in the same group and did not move, so only the one GUID may be taken out.
  EXPECT_NE(north.RootGroup.SubGroups.FindMember(lift1.GUID), nullptr);
  ASSERT_EQ(m_users.removedLifts.size(), 1u);
  // The id is that of Север, the point the lift left, whose profiles named it.
  EXPECT_EQ(m_users.removedLifts[0].first, 1000);
  EXPECT_EQ(m_users.removedLifts[0].second, lift3.GUID);
  // No loader reads this attribute, so it can only survive if the XML element itself is moved.
  // Writing a fresh one from the lift's fields would lose it.
  EXPECT_EQ(lift3.m_element.GetAttribute(L"Foreign"), L"keep");
  EXPECT_EQ(lift3.m_element.Parent(), Node({1, 1, 0}).m_element);
  EXPECT_EQ(m_tree->ItemOf(lift3.m_treeItem)->parent(),
            m_tree->ItemOf(static_cast<CHome&>(Node({1, 1, 0})).m_treeItem));
  // The question gives the full old place, where the lift stands since the first move, with its ID
  // in brackets, and the full new one.
  EXPECT_EQ(m_program.questions.back(), L"Переместить лифт Ленина,д. 2,п1 (x) в Юг,Садовая,д. 5 ?");
}

TEST_F(TreeCommandsTest, AStreetMovedToAnotherPointKeepsItsElementAndItsLiftsLeaveTheOldGroups) {
  Open();
  auto& mira = static_cast<CStreet&>(Node({0, 1}));
  // The GUID is copied before the move, because afterwards this path no longer leads to the lift.
  const GuidBytes lift3 = static_cast<CLift&>(Node({0, 1, 0, 0})).GUID;
  mira.m_element.SetAttribute(L"Foreign", L"street");
  m_commands->MoveStreet(mira, m_park.Point(1));
  EXPECT_EQ(mira.m_parent, &m_park.Point(1));
  EXPECT_EQ(mira.m_element.GetAttribute(L"Foreign"), L"street");
  // The lift is reached through the street that moved, which shows that the elements below it came
  // along with their own attributes.
  EXPECT_EQ(static_cast<CLift*>(static_cast<CNodeTreeB*>(mira.m_children[0])->m_children[0])
                ->m_element.GetAttribute(L"Foreign"),
            L"keep");
  EXPECT_EQ(m_park.Point(0).RootGroup.SubGroups.FindMember(lift3), nullptr);
  // Мира has one lift, so a single removal is expected; a moved street takes each of its lifts out
  // of the old point's profiles.
  EXPECT_EQ(m_users.removedLifts.size(), 1u);
  EXPECT_EQ(m_program.questions.back(), L"Переместить улицу Север,Мира в Юг ?");
}

TEST_F(TreeCommandsTest, ShutdownSkipsLiftsWithoutTheRightsAndStillTellsTheJournal) {
  Open();
  SetRights({{6, 1}, {2, 4}});  // lift 1 by right 6, lift 3 by right 2, lift 2 by none
  struct Case {
    const char* name;
    std::vector<std::size_t> path;
    int command;
    // The IdDB values of the lifts that were switched off, in tree order. Lift 2 is in none of the
    // lists, since its Access of 2 meets neither mask.
    std::vector<std::int32_t> offs;
    const wchar_t* text;
    const wchar_t* question;
  };
  const Case cases[] = {
      {"point",
       {0},
       cmd::kOffPunct,
       {1, 3},
       L"Плавное откл. Север",
       L"Произвести плавное отключение всех лифтов, обслуживаемых диспетчерской ?"},
      {"street",
       {0, 0},
       cmd::kOffStreet,
       {1},
       L"Плавное откл. Ленина,Север",
       L"Произвести плавное отключение всех лифтов данной улицы ?"},
      {"house without a permitted lift",
       {0, 0, 1},
       cmd::kOffHome,
       {},
       L"Плавное откл. д. 2,Ленина,Север",
       L"Произвести плавное отключение всех лифтов данного дома ?"},
  };
  m_host.mode = vexo::views::kWorkMode;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_program.gradOffs.clear();
    m_program.events.clear();
    Select(Node(c.path));
    m_commands->Command(c.command);
    EXPECT_EQ(m_program.questions.back(), c.question);
    EXPECT_EQ(m_program.gradOffs, c.offs);
    // One entry in the journal for each command, however many lifts it reached. The last case
    // reaches none and still gets its entry.
    ASSERT_EQ(m_program.events.size(), 1u);
    EXPECT_EQ(m_program.events[0].first, 36u);
    EXPECT_EQ(m_program.events[0].second, c.text);
  }
  m_program.yes = false;
  m_program.events.clear();
  m_commands->Command(cmd::kOffPunct);
  EXPECT_TRUE(m_program.events.empty());
}

TEST_F(TreeCommandsTest, DispatcherControlChangesOnlyTheLiftsThatDifferAndTellsTheViews) {
  Open();
  auto& lenina = Node({0, 0});
  MenuOn(lenina);
  m_commands->Command(cmd::kControlIn);  // every lift is monitored already
  EXPECT_EQ(m_program.questions.back(), L"Ленина: Включить все лифты в диспетчерский контроль ?");
  // The lifts start with InsContr 1, so switching control on alters nothing and no view is told.
  EXPECT_TRUE(m_host.posted.empty());
  m_commands->Command(cmd::kControlOut);
  // Two lifts change, yet a single message goes out for the whole command.
  ASSERT_EQ(m_host.posted.size(), 1u);
  EXPECT_EQ(m_host.posted[0].message, 32796u);
  for (CLift* l : tr::LiftsBelow(lenina)) EXPECT_EQ(l->InsContr, 0);
  EXPECT_NE(Xml().find(L"InsContr=\"0\""), std::wstring::npos);
  // Lift 3 stands in the other street and keeps its value, so the command stayed within the chosen
  // node.
  EXPECT_EQ(static_cast<CLift&>(Node({0, 1, 0, 0})).InsContr, 1);
}

TEST_F(TreeCommandsTest, GroupsOfAllLiftsOfANode) {
  Open();
  MenuOn(Node({0}));
  m_users.chosen = 8;
  m_commands->Command(cmd::kGroupsIn);
  ASSERT_EQ(m_users.asked.size(), 1u);
  EXPECT_EQ(m_users.asked[0].first, 0u);  // the lifts share no group
  EXPECT_EQ(m_users.asked[0].second, L"Включить все лифты пункта в группы");
  // The chosen bits are added to what each lift has: 1, 2 and 4 become 9, 10 and 12.
  for (CLift* l : tr::LiftsBelow(Node({0}))) EXPECT_TRUE(l->Access & 8);
  MenuOn(Node({0, 0}));
  m_users.chosen = 9;
  m_commands->Command(cmd::kGroupsOut);
  // Lifts 1 and 2 now hold 9 and 10, together 11, so each group outside 1, 2 and 8 is hidden.
  EXPECT_EQ(m_users.asked[1].first, ~(1u | 2u | 8u));
  EXPECT_EQ(m_users.asked[1].second, L"Исключить все лифты улицы из групп");
  EXPECT_EQ(static_cast<CLift&>(Node({0, 0, 0, 0})).Access, 0);
  // Taking away mask 9 turns 9 into 0 and 10 into 2: a bit the lift never had makes no difference.
  // Lift 3 in the other street stays at 12.
  EXPECT_EQ(static_cast<CLift&>(Node({0, 0, 0, 1})).Access, 2);
  EXPECT_EQ(static_cast<CLift&>(Node({0, 1, 0, 0})).Access, 4 | 8);
}

TEST_F(TreeCommandsTest, ClipboardCoordinatesGoToTheHouseOrShowTheText) {
  Open();
  auto& home = static_cast<CHomeB&>(Node({0, 0, 0}));
  MenuOn(home);
  m_program.clipboard = L"90,10";
  m_commands->Command(cmd::kCoords);
  // Latitude 90 lies outside the accepted range. The text is shown as it was found, and the house
  // keeps its 0.
  EXPECT_EQ(m_program.boxes, (std::vector<std::wstring>{L"plain:90,10 - ???"}));
  EXPECT_EQ(home.Lat, 0.0);
  m_program.clipboard = L"55.75, 37.61";
  m_commands->Command(cmd::kCoords);
  EXPECT_DOUBLE_EQ(home.Lat, 55.75);
  EXPECT_DOUBLE_EQ(home.Long, 37.61);
  EXPECT_TRUE(home.m_modified);
  EXPECT_EQ(home.m_element.GetAttribute(L"Lat").has_value(), true);
  m_commands->Command(cmd::kMap);
  ASSERT_EQ(m_program.maps.size(), 1u);
  // The map opens at the values just stored in the house, without another look at the clipboard.
  EXPECT_DOUBLE_EQ(m_program.maps[0].first, 55.75);
}

TEST_F(TreeCommandsTest, AStreetsNewNameMustNotRepeatASiblings) {
  Open();
  auto& lenina = Node({0, 0});
  Select(lenina);
  m_editors.nodeText = L"Мира";
  m_commands->Command(cmd::kChangeNode);
  EXPECT_EQ(m_editors.nodes.back(), L"Улица|Ленина");
  EXPECT_EQ(m_program.boxes, (std::vector<std::wstring>{L"stop:Имя повторяется"}));
  // The editor has already returned the new name at this point, so the check must come before the
  // node is written.
  EXPECT_EQ(lenina.Name, L"Ленина");
  m_editors.nodeText = L"Ленина 2";
  m_commands->Command(cmd::kChangeNode);
  EXPECT_EQ(lenina.Name, L"Ленина 2");
  // A rename has three places to reach: the node, the text of its tree item and the attribute in
  // the document. QString reads the narrow literal as UTF-8.
  EXPECT_EQ(m_tree->ItemOf(static_cast<CStreet&>(lenina).m_treeItem)->text(0), "Ленина 2");
  EXPECT_EQ(lenina.m_element.GetAttribute(L"Name"), L"Ленина 2");
}

TEST_F(TreeCommandsTest, TheKeysAndTheMenuReachTheCommandsAndTheLiftTools) {
  Open();
  m_tree->show();
  // The window has to be on screen first, since the keys and clicks below go through the real
  // event handling and need item positions.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tree.get()));
  // Delete on an empty house deletes it after the question.
  Select(Node({0, 0, 1}));
  QTest::keyClick(m_tree.get(), Qt::Key_Delete);
  EXPECT_EQ(m_program.questions, (std::vector<std::wstring>{L"Удалить д. 2 ?"}));
  EXPECT_EQ(static_cast<CNodeTreeB&>(Node({0, 0})).m_children.size(), 1u);
  // A right click on a lift in reach offers Setrano; its command goes to the lift's tools.
  auto& lift1 = static_cast<CLift&>(Node({0, 0, 0, 0}));
  m_program.reachable = lift1.IdDB;
  m_menus.choose = cmd::kSetrano;
  // The rectangle is in the coordinates of the viewport, so the click is sent to the viewport and
  // not to the tree widget around it.
  const QPoint at = m_tree->visualItemRect(m_tree->ItemOf(lift1.m_treeItem)).center();
  QTest::mouseClick(m_tree->viewport(), Qt::RightButton, {}, at);
  ASSERT_EQ(m_tools.commands.size(), 1u);
  EXPECT_EQ(m_tools.commands[0], (std::pair<int, CLift*>{cmd::kSetrano, &lift1}));
  // Out of reach the item is not there to choose.
  m_program.reachable = -1;
  QTest::mouseClick(m_tree->viewport(), Qt::RightButton, {}, at);
  // The menu runner is still set to choose Setrano, but the menu is built anew for each click and
  // no longer holds it, so the count stays at 1.
  EXPECT_EQ(m_tools.commands.size(), 1u);
}

TEST_F(TreeCommandsTest, UngroupingTakesTheLiftOutOfThePointsGroupsWhileTheGroupViewIsOpen) {
  Open();
  auto& lift1 = static_cast<CLift&>(Node({0, 0, 0, 0}));
  Select(lift1);
  m_commands->Command(cmd::kUngroup);
  // With the group view closed the command does nothing, and the repaint count of 1 further down
  // covers this first call too.
  EXPECT_NE(m_park.Point(0).RootGroup.SubGroups.FindMember(lift1.GUID), nullptr);
  m_host.groupOpen = true;
  m_commands->Command(cmd::kUngroup);
  EXPECT_EQ(m_park.Point(0).RootGroup.SubGroups.FindMember(lift1.GUID), nullptr);
  EXPECT_EQ(m_program.groupRepaints, 1);
  // A group's member element begins with its GUID, while the lift's own element begins with its
  // Name. The search therefore finds the membership only, and the lift itself may stay in the
  // document.
  EXPECT_EQ(Xml().find(L"<LIFT GUID=\"" + Guid(1)), std::wstring::npos);
}

TEST_F(TreeCommandsTest, MembershipStoresOnlyAChangedMask) {
  Open();
  auto& lift2 = static_cast<CLift&>(Node({0, 0, 0, 1}));
  MenuOn(lift2);
  m_users.chosen = 2;
  m_commands->Command(cmd::kMembership);
  // Lift 2 already has Access 2, so confirming the same mask must not mark it as modified.
  EXPECT_FALSE(lift2.m_modified);
  m_users.chosen = 6;
  m_commands->Command(cmd::kMembership);
  EXPECT_EQ(lift2.Access, 6);
  EXPECT_TRUE(lift2.m_modified);
  EXPECT_EQ(lift2.m_element.GetAttribute(L"Access"), L"6");
}

// Shows the menu so that it can be seen, then chooses nothing.
class ScreenshotMenus : public vexo::IMenuRunner {
 public:
  QAction* Exec(QMenu& menu, QPoint) override {
    menu.adjustSize();
    menu.show();
    // The picture is taken only if the menu really came up on screen, and the test that looks for
    // the picture on disk depends on that.
    if (QTest::qWaitForWindowExposed(&menu)) Screenshot(menu, name);
    texts.clear();
    // The texts are copied while the menu exists; separators become "-" so that positions still
    // match the menu.
    for (QAction* a : menu.actions()) texts.push_back(a->isSeparator() ? L"-" : a->text().toStdWString());
    menu.hide();
    // No action means that nothing was chosen, so no command follows.
    return nullptr;
  }
  std::string name;
  std::vector<std::wstring> texts;
};

TEST_F(TreeCommandsTest, TheHouseMenuOfTheConfigurationConsole) {
  // Built by hand instead of through Open, because commands and tree have to be given this menu
  // runner. It is declared before both of them and so is destroyed after them.
  ScreenshotMenus menus;
  menus.name = "tree-house-menu.png";
  m_park.Load(Park());
  m_park.root.SetCurObject(&m_park.Point(0));
  vexo::TreeCommands commands({&m_park.root, &m_host, &m_tools, &menus, &m_editors, &m_users, &m_program});
  CViewTree tree({&m_park.root, &m_host, &commands, &m_tools, &menus, &m_pictures, nullptr});
  commands.Attach(&tree);
  tree.OnInitialUpdate();
  commands.ShowNodeMenu(At(m_park.root, {0, 0, 0}), 3, QPoint(10, 10));
  ASSERT_FALSE(menus.texts.empty());
  EXPECT_EQ(menus.texts[0], L"Вставить лифт, имеющий туже доступность, что и другие лифты дома (улицы)");
  EXPECT_NE(
      std::find(menus.texts.begin(), menus.texts.end(), L"Включить все лифты в диспетчерский контроль..."),
      menus.texts.end());
  EXPECT_TRUE(fs::exists(ArtifactDir() / "tree-house-menu.png"));
}

// ---- the import of the earlier console's structure

std::wstring SourcePark(const std::wstring& firstLiftId = L"71") {
  // Each lift of the first house takes another way through the merge. GUID 1 exists already and
  // brings a new ID, п2 repeats a name under GUID 99, GUID 3 belongs to a lift in another street,
  // and GUID 50 is new. Group 4 exists under another name and group 9 does not, while Восток is a
  // new point altogether.
  return L"<PULT Name=\"Korvane\" TimeDriv=\"77\">"
         L"<DISP Name=\"Север\" TypViewLift=\"2\">"
         L"<STREET Name=\"Ленина\"><HOME Name=\"д. 1\">" +
         Lift(L"п1", firstLiftId.c_str(), 1, 0, 0) + Lift(L"п2", L"2", 99, 0, 0) +
         Lift(L"п5", L"5", 3, 0, 0) + L"<LIFT Name=\"п6\" ID=\"6\" GUID=\"" + Guid(50) +
         L"\" SubNet=\"1\" UM=\"3\" Slot=\"0\" Addr=\"2\">"
         L"<TabState><State Number=\"32\" ShortName=\"Вход\"/></TabState></LIFT>"
         L"</HOME></STREET>"
         L"<GROUP Number=\"4\" Name=\"Г4 другой\" Rect=\"0,0,50,50\"><LIFT GUID=\"" +
         Guid(50) +
         L"\" Point=\"2,2\"/></GROUP>"
         L"<GROUP Number=\"9\" Name=\"Г9\" Rect=\"60,0,90,50\"/>"
         L"</DISP>"
         L"<DISP Name=\"Восток\" TypViewLift=\"2\"><STREET Name=\"Новая\"><HOME Name=\"д. 3\">"
         L"<LIFT Name=\"п1\" ID=\"1\" GUID=\"" +
         Guid(60) +
         L"\" IDPro=\"5\" SubNet=\"1\" UM=\"4\" Slot=\"0\" Addr=\"1\" Access=\"7\" Lat=\"55.1\"/>"
         L"</HOME></STREET>"
         L"<GROUP Number=\"4\" Name=\"A\" Rect=\"0,0,50,50\"><LIFT GUID=\"" +
         Guid(60) +
         L"\" Point=\"1,1\"/></GROUP><GROUP Number=\"9\" Name=\"B\" Rect=\"60,0,90,50\"/></DISP>"
         L"<TabState><State Number=\"20\" ShortName=\"s20\"/><State Number=\"21\" "
         L"ShortName=\"s21\"/></TabState>"
         L"</PULT>";
}

CLift* FindLift(CRootB& root, int guid) {
  GuidBytes bytes{};
  // Only the last byte is set, which matches the GUIDs written by Guid for numbers up to 255. The
  // result is null when no lift has it.
  bytes[15] = static_cast<std::uint8_t>(guid);
  return static_cast<CLift*>(root.FindLiftByGuid(bytes));
}

std::size_t CountLifts(CRootB& root) {
  std::size_t n = 0;
  for (CNodeB* p : root.m_children) n += tr::LiftsBelow(*p).size();
  return n;
}

// The import dialog offers the string table's filter by its name, as Qt's file dialog reads it.
TEST(TreeImport, TheFileDialogsFilterIsTheTablesOwn) {
  const struct {
    const char* name;
    // The table's form is title and patterns in turn between bars, with semicolons between the
    // patterns and, at times, two bars at the end. Qt wants the patterns in brackets with spaces
    // between them, and ";;" between the filters.
    std::wstring table, filter;
  } cases[] = {
      {"the import's", vexo::LoadResString(34202).value_or(L""), L"Структуры (Korvane.XML)"},
      {"two filters, two patterns", L"Образы|*.bin;*.hex|Все|*.*||", L"Образы (*.bin *.hex);;Все (*.*)"},
      {"no closing bars", L"Текст|*.txt", L"Текст (*.txt)"},
      {"empty", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::views::QtFileFilter(c.table), c.filter);
  }
}

TEST(TreeImport, MergesByNameAndGuidAndNumbersTheGroups) {
  ParkRoot park;
  park.Load(Park());
  ParkRoot source;
  source.Load(SourcePark());
  // A definition present but not defined stays behind.
  source.root.TabState.Find(21)->Defined = false;
  CKeyTabFile keys;
  tr::MergeStructure(park.root, source.root, keys);

  // Lift 1 updated, п2 of another GUID dropped, п5 (GUID of a lift elsewhere) not imported, п6 new.
  CHome& house = static_cast<CHome&>(At(park.root, {0, 0, 0}));
  // Two lifts were there and only GUID 50 came in, which makes three.
  ASSERT_EQ(house.m_children.size(), 3u);
  EXPECT_EQ(FindLift(park.root, 1)->ID, L"71");
  EXPECT_EQ(FindLift(park.root, 2)->ID, L"12");
  EXPECT_EQ(FindLift(park.root, 99), nullptr);
  // A GUID that is known elsewhere leaves that lift in its own house; the merge neither moves nor
  // doubles it.
  EXPECT_EQ(FindLift(park.root, 3)->m_parent, &At(park.root, {0, 1, 0}));
  CLift* newLift = FindLift(park.root, 50);
  ASSERT_NE(newLift, nullptr);
  EXPECT_EQ(newLift->m_parent, &house);
  EXPECT_TRUE(newLift->TabState().IsDefined(32));
  EXPECT_NE(newLift->m_element, vexo::XmlNode());
  // Group 4 of the existing point took the new member; group 9 is new and keeps its number.
  CPunct& north = park.Point(0);
  ASSERT_EQ(north.RootGroup.SubGroups.size(), 2u);
  // The group is found by its number and keeps its own name, although the source calls it
  // differently.
  EXPECT_EQ(north.RootGroup.SubGroups.FindByNumber(4)->Name, L"Г4");
  EXPECT_NE(north.RootGroup.SubGroups.FindByNumber(4)->FindMemberByGuid(newLift->GUID), nullptr);
  ASSERT_NE(north.RootGroup.SubGroups.FindByNumber(9), nullptr);
  EXPECT_EQ(north.RootGroup.SubGroups.FindByNumber(9)->Name, L"Г9");
  EXPECT_EQ(north.TypViewLift, 5);  // the point's own settings stay
  // The new point: its groups renumbered from 1, its view kind as the source shows it.
  ASSERT_EQ(park.root.m_children.size(), 3u);
  auto& east = static_cast<CPunct&>(*park.root.m_children.back());
  EXPECT_EQ(east.Name, L"Восток");
  // The source gives 2 for this point, but its only lift has an IDPro and so is a numbered one.
  // The expected 6 is the same change from panels to streets that adding such a lift causes.
  EXPECT_EQ(east.TypViewLift, 6);
  ASSERT_EQ(east.RootGroup.SubGroups.size(), 2u);
  // The source numbers are 4 and 9. In a new point they become 1 and 2 in the same order, while
  // the existing point above kept the 9.
  EXPECT_EQ(east.RootGroup.SubGroups[0]->Number, 1);
  EXPECT_EQ(east.RootGroup.SubGroups[0]->Name, L"A");
  EXPECT_EQ(east.RootGroup.SubGroups[1]->Number, 2);
  EXPECT_EQ(east.RootGroup.SubGroups[0]->Members.size(), 1u);
  // The new lift does not take access or coordinates.
  CLift* eastLift = FindLift(park.root, 60);
  // The source has Access 7 and a latitude for this lift, so the zeros show that both are left
  // out, while IDPro is taken.
  EXPECT_EQ(eastLift->Access, 0);
  EXPECT_EQ(eastLift->Lat, 0.0);
  EXPECT_EQ(eastLift->IDPro, 5);
  // Console-wide definitions: only the defined one.
  EXPECT_TRUE(park.root.TabState.IsDefined(20));
  EXPECT_FALSE(park.root.TabState.IsDefined(21));
  // A non-empty structure keeps its root settings.
  EXPECT_EQ(park.root.Name, L"Парк");
  // The source says 77 and the park's own XML says nothing, so this is the value the park had
  // before the merge.
  EXPECT_EQ(park.root.TimeDriv, 180);
  // Everything merged is in the document.
  const std::wstring xml = park.root.m_document.Text();
  EXPECT_NE(xml.find(L"Восток"), std::wstring::npos);
  EXPECT_NE(xml.find(L"Г9"), std::wstring::npos);
  EXPECT_NE(xml.find(L"ID=\"71\""), std::wstring::npos);
}

TEST(TreeImport, TheSameFileTwiceAddsNothingButUpdatesAgain) {
  ParkRoot park;
  park.Load(Park());
  ParkRoot first, second;
  first.Load(SourcePark(L"71"));
  // The two sources differ in the ID of lift 1 alone, so after the second merge this may be the
  // only difference in the document.
  second.Load(SourcePark(L"72"));
  CKeyTabFile keys;
  tr::MergeStructure(park.root, first.root, keys);
  const std::size_t lifts = CountLifts(park.root);
  const std::wstring before = park.root.m_document.Text();
  tr::MergeStructure(park.root, second.root, keys);
  EXPECT_EQ(CountLifts(park.root), lifts);
  EXPECT_EQ(park.root.m_children.size(), 3u);
  EXPECT_EQ(park.Point(0).RootGroup.SubGroups.size(), 2u);
  // Восток now holds its groups as 1 and 2 while the file still calls them 4 and 9, and even so
  // neither may come in a second time.
  EXPECT_EQ(static_cast<CPunct&>(*park.root.m_children.back()).RootGroup.SubGroups.size(), 2u);
  EXPECT_EQ(FindLift(park.root, 1)->ID, L"72");
  std::wstring after = park.root.m_document.Text();
  const std::size_t at = after.find(L"ID=\"72\"");
  ASSERT_NE(at, std::wstring::npos);
  // The seven characters of the new ID are put back to the old one, after which the whole text
  // must match the copy taken between the merges. Any doubled or reordered element would show.
  after.replace(at, 7, L"ID=\"71\"");
  EXPECT_EQ(after, before);
}

TEST(TreeImport, AnEmptyStructureTakesTheRootSettingsAndTheKeys) {
  ParkRoot park;
  park.root.XMLCreateDoc();
  ParkRoot source;
  source.Load(SourcePark());
  // The process id keeps test programs that run at the same time out of each other's directories.
  const fs::path dir = fs::temp_directory_path() / ("tree-import-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  { std::ofstream(dir / "KeyTab.Txt") << "17;Ivanov;2;3;main\n18;Petrov;1;1;spare\n"; }
  CKeyTabFile keys;
  ASSERT_TRUE(keys.ReadKeyTab(dir / "KeyTab.Txt"));
  tr::MergeStructure(park.root, source.root, keys);
  // The key table was read before the merge, so the directory is no longer needed.
  fs::remove_all(dir);
  EXPECT_EQ(park.root.Name, L"Korvane");
  // An empty structure takes the source's value, whereas the merge into a filled park kept its own
  // 180.
  EXPECT_EQ(park.root.TimeDriv, 77);
  EXPECT_NE(park.root.m_element, vexo::XmlNode());
  ASSERT_NE(park.root.TabKey.FindByNumber(17), nullptr);
  EXPECT_EQ(park.root.TabKey.FindByNumber(17)->Owner, L"Ivanov");
  EXPECT_EQ(park.root.m_children.size(), 2u);
  // Into a new point groups 4 and 9 become 1 and 2.
  EXPECT_EQ(park.Point(0).RootGroup.SubGroups[0]->Number, 1);
  EXPECT_EQ(park.Point(0).RootGroup.SubGroups[1]->Number, 2);
}

class ImportTest : public TreeCommandsTest {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("tree-import-cmd-" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path Write(const std::wstring& text) {
    const fs::path file = m_dir / "Korvane.XML";
    // The text is converted to UTF-8 to agree with the declaration in front of it. The stream is a
    // temporary, so it is closed at the end of this statement and the file is complete when its
    // path is returned.
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>" << vexo::ToUtf8(text);
    return file;
  }
  fs::path m_dir;
};

TEST_F(ImportTest, ACancelledDialogOrAnUnreadableFileMergesNothing) {
  Open();
  // No file is set yet, so this is the cancelled dialog, and it must not lay out the views.
  m_commands->Command(cmd::kImport);
  EXPECT_EQ(m_program.relayouts, 0);
  m_program.importFile = Write(L"<PULT><DISP Name=\"Восток\"><STREET");
  m_commands->Command(cmd::kImport);
  // Exactly one error from two commands: the file cut off within a tag reports one, the cancelled
  // dialog none.
  ASSERT_EQ(m_program.errors.size(), 1u);
  EXPECT_EQ(m_park.root.m_children.size(), 2u);
  EXPECT_EQ(m_program.relayouts, 0);
  // The broken file is noticed before anything is merged, so the structure does not even count as
  // changed.
  EXPECT_FALSE(m_park.root.m_modified);
}

TEST_F(ImportTest, AFailureDuringTheMergeStillShowsWhatTheStructureHolds) {
  Open();
  m_program.importFile = Write(SourcePark());
  // The first point cannot take new elements: the merge stops there, after the new keys and
  // definitions went in.
  m_park.Point(0).m_element = {};
  m_commands->Command(cmd::kImport);
  ASSERT_EQ(m_program.errors.size(), 1u);
  // Part of the merge has gone in, so the structure counts as modified in spite of the error, and
  // the views are laid out once.
  EXPECT_TRUE(m_park.root.m_modified);
  EXPECT_EQ(m_program.relayouts, 1);
  EXPECT_TRUE(m_park.root.TabState.IsDefined(20));
  // The tree was rebuilt from the structure: the new lift the merge made before the error shows.
  CLift* made = FindLift(m_park.root, 50);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(m_tree->ItemOf(made->m_treeItem), nullptr);
  // Compared with the structure's own count rather than a fixed number, because what matters is
  // that tree and structure agree after a merge that stopped halfway.
  EXPECT_EQ(m_tree->topLevelItemCount(), static_cast<int>(m_park.root.m_children.size()));
}

TEST_F(ImportTest, AGoodFileRebuildsTheTreeAndMakesTheFirstPointCurrent) {
  Open();
  m_program.importFile = Write(SourcePark());
  // The second point is made current so that the change to the first one after the import can be
  // seen.
  m_park.root.SetCurObject(&m_park.Point(1));
  m_commands->Command(cmd::kImport);
  EXPECT_TRUE(m_program.errors.empty());
  // The two points of the park and the new Восток; the source's Север joins the existing point of
  // that name.
  EXPECT_EQ(m_tree->topLevelItemCount(), 3);
  EXPECT_EQ(m_park.root.m_curPunct, &m_park.Point(0));
  EXPECT_TRUE(m_park.root.m_modified);
  EXPECT_EQ(m_program.relayouts, 1);
  CLift* made = FindLift(m_park.root, 60);
  ASSERT_NE(made, nullptr);
  // Lift 60 lies two levels below the new point, so its item shows that the whole branch was
  // built.
  EXPECT_NE(m_tree->ItemOf(made->m_treeItem), nullptr);
}

}  // namespace
