/*
 * Drives a console root in a temporary folder and compares the calls it makes and the files it
 * writes with literal expectations. The shell, message sink, views and users table handed to the
 * root are recorders, and a derived root records suspensions too, so nothing needs a window or a
 * server. Most tests load the small park, change a few fields on its nodes, call one root
 * operation and then look at the recorded lists, the tree or the bytes on disk. File names are
 * built from the shell's folder and the root's connection, user and profile names, so two roots
 * share a file when those agree. The first half covers lookup, selection, captions and counts, the
 * second the structure file and the lift status file.
 */
#include "console/model/Root.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Street.h"
#include "console/model/StructFiles.h"
#include "console/model/tests/ParkFixture.h"
#include "console/model/tests/RecordingShell.h"
#include "platform/environment/Environment.h"
#include "platform/files/AtomicFile.h"
#include "platform/messages/tests/RecordingSink.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"

namespace fs = std::filesystem;

namespace {

using vexo::testing::kSmallPark;

// The recording shell, with the lift calls the root makes in the order it makes them.
class FakeShell : public vexo::testing::RecordingShell {
 public:
  void RedrawLift(CLift& lift) override { calls.push_back(vexo::Format(L"redraw %d", lift.IdDB)); }
  void DropAlarm(CLift& lift) override { calls.push_back(vexo::Format(L"drop %d", lift.IdDB)); }

  // Both kinds of call go into one list, so a test can check how they interleave, as in "redraw
  // 41" followed by "drop 41".
  std::vector<std::wstring> calls;
};

// Draws nothing; the count tells whether the root picked this view and how often it renewed the
// title.
class FakeView : public CDrawLift {
 public:
  void UpdateTitle() override { ++titles; }
  int titles = 0;
};

// A fixed set of five views, indexed by the numeric value of the kind. The index is unchecked, so
// a new kind with a value of 5 or more needs both arrays enlarged.
class FakeViews : public vexo::LiftViews {
 public:
  // The interface method is const but hands out a view that can be changed, hence the cast. That
  // is legal as long as the FakeViews object itself is not declared const, as in the fixture.
  CDrawLift* OpenView(vexo::LiftViewKind kind) const override {
    return open[static_cast<std::size_t>(kind)]
               ? const_cast<FakeView*>(&views[static_cast<std::size_t>(kind)])
               : nullptr;
  }
  // Value-initialised to closed: a test that opens none gives the root null for each kind.
  std::array<bool, 5> open{};
  std::array<FakeView, 5> views;
};

// Logs the loading calls and ignores the rest. LoadFromStructure is not overridden, so tests
// calling it run the base class's own code against these recorders.
class FakeUsers : public IUsersTable {
 public:
  void Clear() override { calls.push_back(L"Clear"); }
  // Logs the element name and its Name attribute: <PULT Name="b"/> becomes "XMLLoad PULT b".
  // Without the attribute the entry ends in a space.
  void XMLLoad(const vexo::XmlNode& node) override {
    calls.push_back(L"XMLLoad " + node.Name() + L" " + node.GetAttribute(L"Name").value_or(L""));
  }
  bool IsModified() const override { return false; }
  void ClearModified() override {}
  vexo::XmlDocument& Document() override { return document; }
  void LoadXMLText(std::wstring_view) override { calls.push_back(L"LoadXMLText"); }
  void RemovePunctFromProfiles(std::int32_t) override {}
  void RemoveLiftFromPunct(std::int32_t, const GuidBytes&) override {}
  vexo::XmlDocument document;
  // Refers to the fixture's list, because the table itself is moved into the root. The list must
  // outlive the table.
  std::vector<std::wstring>& calls;
  explicit FakeUsers(std::vector<std::wstring>& c) : calls(c) {}
};

// A root whose server calls are recorded.
class TestRoot : public CRoot {
 public:
  using CRoot::CRoot;
  // Reports success each time, so the caller goes on as if the server had accepted the suspension.
  bool Suspend(std::int32_t idDB) override {
    suspended.push_back(idDB);
    return true;
  }
  std::vector<std::int32_t> suspended;
};

// Gives each test its own folder, recorders and root. The root gets plain pointers to the
// recorders, so these must stay alive as long as any root made here.
class RootFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The slash is needed because file names are appended to the folder text as they are.
    m_shell.folder = vexo::FromUtf8(m_dir.string()) + L"/";
    m_root = MakeRoot();
    // The user name is part of the file names. MakeRoot does not set it, so a second root that
    // must find this root's files has to be given the same name.
    m_root->m_userName = L"Оператор";
  }
  void TearDown() override { m_root.reset(); }  // before its folder goes
  // Each root gets its own users table but shares the shell, sink, views and call log, so calls
  // from two roots end up in the same lists.
  std::unique_ptr<TestRoot> MakeRoot() {
    return std::make_unique<TestRoot>(RootEnv{&m_shell, &m_sink, &m_views},
                                      std::make_unique<FakeUsers>(m_userCalls));
  }
  // The small park, its lift index sorted as after a rebuild.
  void LoadPark(CRoot& root) {
    vexo::testing::LoadPark(root);
    root.LiftIndex.Sort();
  }
  // The index is checked by at(), the cast is not: it relies on the root's direct children being
  // points.
  CPunct& Point(std::size_t i) { return *static_cast<CPunct*>(m_root->m_children.at(i)); }
  // The result is dereferenced at once, so the id must be in the index; the tests use 40 and 41.
  CLift& Lift(std::int32_t idDB) { return *static_cast<CLift*>(m_root->LiftIndex.Find(idDB)); }
  static std::string Read(const fs::path& p) { return vexo::ReadWholeFile(p).value_or("<none>"); }
  // The mask drops the file type bits: a regular file's 0100600 becomes 0600. A failed stat gives
  // 0, which matches none of the expected modes.
  static unsigned Mode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // Worked out anew on each call, since tests change the folder and the names it depends on.
  fs::path StatusFile() const { return FilePath(m_root->GetStatusFileName()); }

  // Order matters here: m_dir is initialised from m_temp, and m_root comes last so that it is
  // destroyed before the recorders it points to.
  vexo::test::TempDir m_temp;
  fs::path m_dir = m_temp.Path();
  FakeShell m_shell;
  vexo::test::RecordingSink m_sink;
  FakeViews m_views;
  std::vector<std::wstring> m_userCalls;
  std::unique_ptr<TestRoot> m_root;
};

// ---- the root

TEST_F(RootFixture, ProviderListFollowsProvidersAndTheCloud) {
  struct Case {
    const char* name;
    const wchar_t* providers;  // attribute text, null for none
    bool cloud, domain;
    std::vector<int> want;
  };
  // Providers is a bit mask in which bit 0 stands for provider 1, bit 1 for 2 and bit 2 for 3. So
  // 7 gives all three, and 12 (bits 2 and 3) gives just 3, bit 3 adding nothing. An absent or zero
  // mask falls back to 1 and 2, or to 3 with the cloud or domain flag. A usable mask wins over the
  // flag: 2 with the cloud on is still provider 2.
  const Case cases[] = {
      {"none", nullptr, false, false, {1, 2}},        {"none, cloud", nullptr, true, false, {3}},
      {"none, domain", L"0", false, true, {3}},       {"bits 2 and 3", L"12", false, false, {3}},
      {"bits 0 to 2", L"7", false, false, {1, 2, 3}}, {"bit 1 only", L"2", true, false, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = MakeRoot();
    root->UseCloud = c.cloud;
    root->UseDomain = c.domain;
    std::wstring text = L"<PULT Name=\"p\"";
    if (c.providers) text += std::wstring(L" Providers=\"") + c.providers + L"\"";
    vexo::testing::LoadPark(*root, text + L"/>");
    // Just the first m_providerCount entries are meaningful, so the rest of the array is left out.
    EXPECT_EQ(std::vector<int>(root->m_providers.begin(), root->m_providers.begin() + root->m_providerCount),
              c.want);
  }
  // Loading the same root twice must replace the list, not extend it: provider 2 moves from index
  // 1 to not found (-1), and provider 3 takes index 0.
  auto root = MakeRoot();
  vexo::testing::LoadPark(*root, L"<PULT/>");
  EXPECT_EQ(root->IndexOfProvider(2), 1);
  root->UseCloud = true;
  vexo::testing::LoadPark(*root, L"<PULT/>");
  EXPECT_EQ(root->IndexOfProvider(2), -1);
  EXPECT_EQ(root->IndexOfProvider(3), 0);
}

TEST_F(RootFixture, FindsNodesByTreeItemAndLiftsByUnitKey) {
  LoadPark(*m_root);
  auto& street = *static_cast<CStreet*>(Point(0).m_children.at(0));
  auto& home = *static_cast<CHome*>(street.m_children.at(1));
  Point(1).m_treeItem = 11;
  street.m_treeItem = 22;
  home.m_treeItem = 33;
  Lift(41).m_treeItem = 44;
  EXPECT_EQ(m_root->GetNodeKey(&Point(1)), 11u);
  EXPECT_EQ(m_root->GetNodeKey(&home), 33u);
  EXPECT_EQ(m_root->GetNodeKey(&Lift(41)), 44u);
  EXPECT_EQ(m_root->GetNodeKey(&Lift(40)), 0u);  // in the tree, not in the address tree

  // The other root's lift 41 has the same id and tree key. It must still give 0, which shows that
  // the node has to belong to the root asked.
  auto other = MakeRoot();
  LoadPark(*other);
  static_cast<CLift*>(other->LiftIndex.Find(41))->m_treeItem = 44;
  EXPECT_EQ(m_root->GetNodeKey(other->LiftIndex.Find(41)), 0u);
  EXPECT_EQ(m_root->GetNodeKey(nullptr), 0u);

  // The reverse direction: from key to node type, with 0 for an unknown key and for key 0, which
  // stands for "no tree item".
  EXPECT_EQ(m_root->GetTypeByKey(11), kTypePunct);
  EXPECT_EQ(m_root->GetTypeByKey(22), kTypeStreet);
  EXPECT_EQ(m_root->GetTypeByKey(33), kTypeHome);
  EXPECT_EQ(m_root->GetTypeByKey(44), kTypeLift);
  EXPECT_EQ(m_root->GetTypeByKey(55), 0);
  EXPECT_EQ(m_root->GetTypeByKey(0), 0);

  // The 64-bit unit key carries IDPro in its upper half and Ident in its lower. Key 7 is Ident 7
  // with IDPro 0; 3 << 32 is IDPro 3 with Ident 0.
  EXPECT_EQ(m_root->FindLiftByUnitKey(7), &Lift(40));  // Ident 7
  Lift(41).IDPro = 3;
  EXPECT_EQ(m_root->FindLiftByUnitKey(std::uint64_t{3} << 32), &Lift(41));
  EXPECT_EQ(m_root->FindLiftByUnitKey(8), nullptr);

  EXPECT_FALSE(m_root->HasLiftAt(&Lift(40)));  // no current point
  m_root->SetCurObject(&Point(0));
  // The lift object belongs to another root, so this holds only if the current point's lifts are
  // compared by address and not by pointer.
  EXPECT_TRUE(m_root->HasLiftAt(static_cast<CLift*>(other->LiftIndex.Find(40))));  // same address
  m_root->SetCurObject(&Point(1));
  EXPECT_FALSE(m_root->HasLiftAt(&Lift(40)));
  EXPECT_FALSE(m_root->HasLiftAt(nullptr));
}

TEST_F(RootFixture, SelectsTheFirstPointOrTheFirstWithSound) {
  LoadPark(*m_root);
  struct Case {
    const char* name;
    bool hide;
    std::int32_t speak0, speak1;
    std::size_t want;
  };
  // With the option on, the first point whose SpeakGDP is set wins; if there is none, the choice
  // falls back to the first point instead of staying empty.
  const Case cases[] = {
      {"option off", false, 0, 1, 0},
      {"option on, second has sound", true, 0, 1, 1},
      {"option on, none has sound", true, 0, 0, 0},
      {"option on, both", true, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_shell.hideDisabled = c.hide;
    Point(0).SpeakGDP = c.speak0;
    Point(1).SpeakGDP = c.speak1;
    // Cleared so that a case cannot pass on the selection left by the one before.
    m_root->m_curPunct = nullptr;
    m_root->SelectFirstPunct();
    EXPECT_EQ(m_root->m_curPunct, &Point(c.want));
  }
}

TEST_F(RootFixture, ChangingThePointRenewsATitleAndReportsAChangedViewKind) {
  LoadPark(*m_root);
  CPunct& panels = Point(0);
  CPunct& streets = Point(1);
  panels.SetViewKind(CPunctB::kViewPanels);
  panels.NumberedLifts = false;
  streets.SetViewKind(CPunctB::kViewStreets);
  // Opens views 1 and 3, so the later counts show that the search for a view to retitle stops at
  // the first open one.
  m_views.open = {false, true, false, true, false};  // block and street views

  m_root->SetCurObject(&panels);  // from none: no kinds to compare
  EXPECT_TRUE(m_sink.Posted().empty());
  EXPECT_EQ(m_views.views[1].titles, 1);
  EXPECT_EQ(m_views.views[3].titles, 0);  // only the first open view

  m_root->SetCurObject(&streets);
  // The message carries the old kind, then the new one: 2 for panels, 6 for streets.
  EXPECT_EQ(m_sink.Posted(), (std::vector<vexo::test::PostedMessage>{{0x804D, 2, 6}}));
  EXPECT_EQ(m_views.views[1].titles, 2);

  m_sink.Clear();
  // Choosing the current point again does nothing at all: no message, and the title count stays at
  // 2.
  m_root->SetCurObject(&streets);  // already current
  EXPECT_TRUE(m_sink.Posted().empty());
  EXPECT_EQ(m_views.views[1].titles, 2);

  // The kind compared is the effective one, not the stored one. Going from streets to these panels
  // is 6 to 6, so nothing is posted although the current point does change.
  panels.NumberedLifts = true;  // panels shown as streets: both count as 6
  m_root->SetCurObject(&panels);
  EXPECT_TRUE(m_sink.Posted().empty());
  EXPECT_EQ(m_root->m_curPunct, &panels);
}

TEST_F(RootFixture, RebuildIndexesTheLiftsAndDescribesEveryPoint) {
  // Calls the shared loader directly, bypassing the fixture's sort, so putting the lift index in
  // order is left to Rebuild.
  vexo::testing::LoadPark(*m_root);
  ASSERT_TRUE(m_root->Rebuild());
  for (std::size_t i = 0; i < m_root->m_children.size(); ++i) {
    for (auto* lift : Point(i).Lifts) EXPECT_EQ(m_root->LiftIndex.Find(lift->IdDB), lift);
  }
  EXPECT_FALSE(m_root->m_struct.Pults.empty());
}

TEST_F(RootFixture, ProfileTextAndCaption) {
  m_root->m_profileName = L"Смена А";
  struct Case {
    std::int32_t kind;
    const wchar_t* want;
  };
  // Kinds 0 and 1 give no text even though a profile name is set. An unknown kind such as 9 has no
  // prefix but keeps the separating space.
  const Case cases[] = {
      {0, L""},
      {1, L""},
      {2, L"личный профиль Смена А"},
      {4, L"групповой профиль Смена А"},
      {7, L"профиль по умолчанию из групповых Смена А"},
      {9, L" Смена А"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    m_root->TypProfil = c.kind;
    EXPECT_EQ(m_root->GetProfileText(), c.want);
  }

  LoadPark(*m_root);
  m_root->TypProfil = 4;
  m_root->m_connectionName = L"Центральная";
  m_root->m_serverText = L"10.0.0.1";
  EXPECT_EQ(m_root->GetCaption(L"Состояние"),
            L"Центральная 10.0.0.1/Оператор/групповой профиль Смена А: Состояние");
  // With a current point that has a current lift, the caption gains " - point: lift" after the
  // view's name.
  m_root->SetCurObject(&Point(0));
  Point(0).m_curLift = &Lift(41);
  EXPECT_EQ(m_root->GetCaption(L"Блоки"),
            L"Центральная 10.0.0.1/Оператор/групповой профиль Смена А: Блоки - Центр: " +
                Lift(41).GetDisplayName2());
}

TEST_F(RootFixture, MessagesGoToTheLogAndToAStopBoxWhenShown) {
  m_root->Message(L"первое", false);
  m_root->Message(L"второе", true);
  // Code 0 means there is no system error to describe, so the text is logged as given; code 2
  // below goes through FormatWinError.
  m_root->MessageF(L"третье", 0, true);
  m_root->MessageF(L"четвёртое", 2, false);
  EXPECT_EQ(m_shell.lines,
            (std::vector<std::wstring>{L"первое", L"второе", L"третье", FormatWinError(L"четвёртое", 2)}));
  EXPECT_EQ(m_shell.boxes, (std::vector<std::wstring>{L"второе", L"третье"}));
  // The list above is compared with FormatWinError's own result, so it would also pass if that
  // added nothing. This line rules that out.
  EXPECT_NE(m_shell.lines[3], L"четвёртое");
}

TEST_F(RootFixture, CountsLiftStatesOverAllPoints) {
  LoadPark(*m_root);
  Lift(40).m_alarmKind = 1;  // a call
  // Starts at -1, a value no count can have, so an output left unwritten would be noticed.
  std::int32_t calls = -1, faults = -1;
  EXPECT_EQ(m_root->CountLiftStates(&calls, &faults), 2);
  EXPECT_EQ(calls, 1);
  // Either output may be null; the total is returned regardless.
  EXPECT_EQ(m_root->CountLiftStates(nullptr, nullptr), 2);
  // A point's figures on the way are its own count's; a point not of the root is not found.
  for (CNodeB* node : m_root->m_children) {
    const auto* point = static_cast<const CPunct*>(node);
    std::int32_t pCalls = -1, pFaults = -1, pInsured = -1;
    const std::int32_t pLifts = point->CountLiftStates(&pCalls, &pFaults, &pInsured);
    CRoot::PointCounts counts;
    EXPECT_EQ(m_root->CountLiftStates(&calls, &faults, point, &counts), 2);
    EXPECT_TRUE(counts.found);
    EXPECT_EQ(std::vector<std::int32_t>({counts.lifts, counts.calls, counts.faults, counts.insured}),
              std::vector<std::int32_t>({pLifts, pCalls, pFaults, pInsured}));
  }
  // Starts as found, so the check below passes only if the count resets the flag itself when given
  // no point.
  CRoot::PointCounts none{true, 9, 9, 9, 9};
  m_root->CountLiftStates(nullptr, nullptr, nullptr, &none);
  EXPECT_FALSE(none.found);
}

TEST_F(RootFixture, UsersTableLoadsTheStructuresPult) {
  m_root->XMLCreateDoc();
  // The declaration and the comment come before PULT, so the loader has to look past the first
  // nodes to find it.
  ASSERT_TRUE(m_root->m_document.LoadText(L"<?xml version=\"1.0\"?><!--x--><PULT Name=\"b\"/>"));
  m_root->m_users->LoadFromStructure(*m_root);
  EXPECT_EQ(m_userCalls, (std::vector<std::wstring>{L"Clear", L"XMLLoad PULT b"}));
  EXPECT_EQ(m_root->m_users->Document(), m_root->m_document);

  m_userCalls.clear();
  ASSERT_TRUE(m_root->m_document.LoadText(L"<pult Name=\"a\"/>"));  // the name must be exact
  m_root->m_users->LoadFromStructure(*m_root);
  // The table is cleared even when no PULT is found, so old users do not survive a structure
  // without one.
  EXPECT_EQ(m_userCalls, (std::vector<std::wstring>{L"Clear"}));

  // An empty document differs from one without PULT: there is no node to start from, and that
  // throws.
  m_root->m_document = {};
  try {
    m_root->m_users->LoadFromStructure(*m_root);
    ADD_FAILURE() << "no document, no throw";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Ошибка get_firstChild");
  }
}

// ---- structure files

TEST_F(RootFixture, FileNamesFollowConnectionUserAndProfile) {
  struct Case {
    const char* name;
    bool remote;
    const wchar_t *connection, *user, *profile, *want;
  };
  // A remote name joins connection and user, a local one user and profile, which is why "a/b" is
  // absent from the second result. An empty profile adds no underscore. Each of the twelve
  // replaced characters becomes its own underscore; the opening « is among them, the closing » is
  // not.
  const Case cases[] = {
      {"remote", true, L"a/b", L"u:v", L"", L"a_b_u_v"},
      {"local", false, L"a/b", L"Иванов", L"смена 1", L"Иванов_смена 1"},
      {"the twelve", false, L"", L"\\/.*:?\u00AB<>|\"'x", L"", L"____________x"},
      {"others stay", false, L"", L"a\u00BB b-c,d;e", L"", L"a\u00BB b-c,d;e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_root->m_remote = c.remote;
    m_root->m_connectionName = c.connection;
    m_root->m_userName = c.user;
    m_root->m_profileName = c.profile;
    EXPECT_EQ(m_root->GetObjectFileName(), m_shell.folder + c.want + L".XML");
    EXPECT_EQ(m_root->GetStatusFileName(), m_shell.folder + c.want + L"_Status.XML");
  }
}

// The break works on the character pair "><" alone, with no parsing: "><><" holds two such pairs
// and gets two line feeds. Text between tags keeps its tags on one line.
TEST(StructText, BreaksLinesBetweenTagsOnly) {
  EXPECT_EQ(BreakBetweenTags(L"<a><b/><c x=\"1\"></c></a>"), L"<a>\n<b/>\n<c x=\"1\">\n</c>\n</a>");
  EXPECT_EQ(BreakBetweenTags(L"<a>t</a>"), L"<a>t</a>");
  EXPECT_EQ(BreakBetweenTags(L"><><"), L">\n<>\n<");
  EXPECT_EQ(BreakBetweenTags(L""), L"");
}

TEST_F(RootFixture, StructureFileIsUtf8WithATagALineAndSavesAgainUnchanged) {
  LoadPark(*m_root);
  // "><" inside a value must not gain a line feed.
  Lift(40).Comment = L"a><b";
  // The file is written from the document, so the changed field has to be put into the lift's
  // element first.
  Lift(40).XMLSave();
  m_root->m_modified = true;
  ASSERT_TRUE(m_root->SaveStructFile());
  EXPECT_FALSE(m_root->IsModified());
  const fs::path file = FilePath(m_root->GetObjectFileName());
  const std::string bytes = Read(file);
  EXPECT_TRUE(bytes.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PULT ")) << bytes.substr(0, 80);
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  EXPECT_EQ(bytes.find('\t'), std::string::npos);
  // The pair must be absent from the whole file: between tags a line feed splits it, and inside
  // the attribute value XML requires the "<" to be escaped.
  EXPECT_EQ(bytes.find("><"), std::string::npos);
  EXPECT_NE(bytes.find(vexo::ToUtf8(L"Name=\"Ленина\"")), std::string::npos);
  EXPECT_NE(bytes.find("\n<DISP Name="), std::string::npos);
  EXPECT_EQ(Mode(file), 0600u);

  auto again = MakeRoot();
  // Another user name gives the second root its own file, so the final comparison reads what that
  // root saved and not the first file left in place.
  again->m_userName = L"Другой";
  again->XMLCreateDoc();
  ASSERT_TRUE(again->LoadStructFile(file));
  EXPECT_EQ(vexo::testing::DumpTree(*again), vexo::testing::DumpTree(*m_root));
  EXPECT_EQ(static_cast<CLift*>(again->m_children.empty() ? nullptr : again->LiftIndex.at(0))->Comment,
            L"a><b");
  ASSERT_TRUE(again->SaveStructFile());
  EXPECT_EQ(Read(FilePath(again->GetObjectFileName())), bytes);
}

// The file a generated park comes out as after every node wrote its element again, kept as it
// was written once: a change of a single byte in how any node saves its fields, or in how the
// document is written, shows here. VEXO_WRITE_EXPECTED=1 writes the expectation anew.
TEST_F(RootFixture, AParkSavedByEveryNodeKeepsItsBytes) {
  const fs::path in = m_dir / "in.XML";
  ASSERT_TRUE(vexo::WriteFileAtomically(in, vexo::testing::ParkFileBytes(2, 2, 2, 3)));
  m_root->XMLCreateDoc();
  ASSERT_TRUE(m_root->LoadStructFile(in));
  // Makes the nodes write their fields back into the document. Without this step the test would
  // merely check that loaded text is written out again.
  vexo::testing::SaveAllNodes(*m_root);
  m_root->m_modified = true;
  ASSERT_TRUE(m_root->SaveStructFile());
  const std::string bytes = Read(FilePath(m_root->GetObjectFileName()));
  const fs::path expected = fs::path(VEXO_TEST_DATA) / "SavedPark.XML";
  // With the variable set, the comparison below reads back what was just written, so such a run
  // cannot detect a change.
  if (vexo::EnvironmentValue("VEXO_WRITE_EXPECTED")) {
    ASSERT_TRUE(vexo::WriteFileAtomically(expected, bytes));
  }
  const std::string want = Read(expected);
  // Tells a missing expectation file apart from a difference in content.
  ASSERT_NE(want, "<none>");
  // The four-iterator form stops at the end of the shorter text, so the offset stays valid when
  // one is a prefix of the other.
  const auto differ = std::mismatch(bytes.begin(), bytes.end(), want.begin(), want.end());
  EXPECT_EQ(bytes, want) << "first difference at byte " << (differ.first - bytes.begin()) << ": \""
                         << bytes.substr(differ.first - bytes.begin(), 60) << "\"";
}

TEST_F(RootFixture, StructureFileNarrowsAnOlderFilesMode) {
  LoadPark(*m_root);
  const fs::path file = FilePath(m_root->GetObjectFileName());
  ASSERT_TRUE(vexo::WriteFileAtomically(file, "old"));
  // Sets the wide mode explicitly, so the check does not depend on the mode the helper creates
  // files with.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_TRUE(m_root->SaveStructFile());
  EXPECT_EQ(Mode(file), 0600u);
  // Widened again because the export is a separate way of writing and must narrow the mode by
  // itself.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  m_root->SaveXmlText(file);
  EXPECT_EQ(Mode(file), 0600u);
}

TEST_F(RootFixture, FailingSaveShowsItsTextAndChangesNothing) {
  LoadPark(*m_root);
  // The folder does not exist, so the write fails whatever rights the test runs with.
  m_shell.folder = vexo::FromUtf8((m_dir / "missing").string()) + L"/";
  m_root->m_modified = true;
  const std::wstring before = m_root->m_document.Text();
  EXPECT_FALSE(m_root->SaveStructFile());
  ASSERT_EQ(m_shell.errors.size(), 1u);
  EXPECT_EQ(m_shell.errors[0].text, L"Ошибка при сохранении XML конфигурации");
  EXPECT_NE(m_shell.errors[0].code, 0u);
  EXPECT_TRUE(m_shell.errors[0].show);
  // The flag must survive a failed save, or the unsaved changes would count as saved.
  EXPECT_TRUE(m_root->IsModified());
  EXPECT_EQ(m_root->m_document.Text(), before);
  EXPECT_FALSE(fs::exists(FilePath(m_root->GetObjectFileName())));

  try {
    // Unlike SaveStructFile, which shows the error and returns false, the export throws and leaves
    // the message to its caller.
    m_root->SaveXmlText(m_dir / "missing" / "CopiedTeam.xml");
    ADD_FAILURE() << "the export's failure goes to the caller";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Ошибка XMLDOMSave->save");
  }
}

TEST_F(RootFixture, ExportAddsNoSecondDeclaration) {
  struct Case {
    const char* name;
    bool declaration;
    const wchar_t* text;
    const char* want;
  };
  const Case cases[] = {
      {"declared", true, L"<PULT Name=\"п\"><DISP Name=\"д\"/></PULT>",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PULT Name=\"п\">\n<DISP Name=\"д\"/>\n</PULT>"},
      {"undeclared", false, L"<PULT Name=\"п\"><DISP Name=\"д\"/></PULT>",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PULT Name=\"п\">\n<DISP Name=\"д\"/>\n</PULT>"},
      {"one line", false, L"<PULT Name=\"п\"/>",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PULT Name=\"п\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = MakeRoot();
    // The two ways to set up the document, with XMLCreateDoc or bare, must export the same bytes
    // with a single declaration.
    if (c.declaration)
      root->XMLCreateDoc();
    else
      root->m_document = vexo::XmlDocument::Create();
    ASSERT_TRUE(root->m_document.LoadText(c.text));
    const fs::path file = m_dir / "CopiedTeam.xml";
    root->m_modified = true;
    root->SaveXmlText(file);
    EXPECT_EQ(Read(file), vexo::ToUtf8(vexo::FromUtf8(c.want)));
    // An export is a copy made elsewhere, so the flag stays set; a save to the root's own
    // structure file clears it.
    EXPECT_TRUE(root->m_modified);
  }
}

TEST_F(RootFixture, StructureFileWithoutPultLoadsAnEmptyTree) {
  const fs::path file = m_dir / "other.XML";
  ASSERT_TRUE(
      vexo::WriteFileAtomically(file, "<?xml version=\"1.0\"?>\n<pult Name=\"x\"><DISP Name=\"a\"/></pult>"));
  m_root->XMLCreateDoc();
  // Element names are case-sensitive, so "pult" is not the root element. The load still succeeds
  // and leaves an empty tree, in contrast to the missing file below, which throws.
  EXPECT_TRUE(m_root->LoadStructFile(file));
  EXPECT_TRUE(m_root->m_children.empty());
  EXPECT_EQ(m_root->Name, L"");

  m_root->XMLCreateDoc();
  try {
    m_root->LoadStructFile(m_dir / "absent.XML");
    ADD_FAILURE() << "a missing file throws";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Ошибка m_XMLDOM->load");
    EXPECT_NE(e.Code(), 0u);
  }
}

// ---- lift status file

TEST_F(RootFixture, StatusFileHoldsOneElementPerMarkedLift) {
  LoadPark(*m_root);
  // Lift 40 gets two marks and lift 41 one. A mark of zero is left out of the element, and alarm
  // column 2 is written as IsOtl="1".
  Lift(40).OnlyCall = 1;
  Lift(40).m_alarmColumn = 2;
  Lift(41).IsSelected = 1;
  m_root->SaveLiftStatus();
  EXPECT_EQ(
      Read(StatusFile()),
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PULT>\n<LIFT IdDB=\"40\" OnlyCall=\"1\" IsOtl=\"1\"/>\n"
      "<LIFT IdDB=\"41\" IsSelected=\"1\"/>\n</PULT>");
  EXPECT_EQ(Mode(StatusFile()), 0600u);
  EXPECT_TRUE(m_shell.boxes.empty());
}

TEST_F(RootFixture, StatusFileWithoutMarksForgetsTheOldOnes) {
  LoadPark(*m_root);
  Lift(40).m_alarmColumn = 2;
  m_root->SaveLiftStatus();
  ASSERT_EQ(::chmod(StatusFile().c_str(), 0644), 0);
  Lift(40).m_alarmColumn = 0;  // the operator resumed it
  // Saving with no marks must still replace the file. If it were skipped, the old IsOtl would
  // remain and the next load would suspend lift 40 again.
  m_root->SaveLiftStatus();
  EXPECT_EQ(Read(StatusFile()), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PULT/>");
  EXPECT_EQ(Mode(StatusFile()), 0600u);
  m_root->LoadLiftStatus();
  EXPECT_TRUE(m_root->suspended.empty());
  EXPECT_EQ(Lift(40).m_alarmColumn, 0);
}

TEST_F(RootFixture, APostponedLiftComesBackPostponedInAFreshConsole) {
  LoadPark(*m_root);
  Lift(40).m_alarmColumn = CLift::kColumnPostponed;  // as the lift window leaves it
  Lift(41).m_alarmColumn = 1;                        // an alarm the list saw: not a mark
  m_root->SaveLiftStatus();
  // The first console is gone before the second starts, so the mark can only travel through the
  // file.
  m_root.reset();

  auto fresh = MakeRoot();
  // Must match the fixture's user name, or the fresh root would look for a status file under
  // another name.
  fresh->m_userName = L"Оператор";
  LoadPark(*fresh);
  fresh->LoadLiftStatus();
  EXPECT_TRUE(m_shell.errors.empty());
  // Loading does more than restore the column: the lift is also suspended again through the root.
  EXPECT_EQ(fresh->suspended, (std::vector<std::int32_t>{40}));
  const auto& again = *static_cast<CLift*>(fresh->LiftIndex.Find(40));
  const auto& other = *static_cast<CLift*>(fresh->LiftIndex.Find(41));
  EXPECT_EQ(again.m_alarmColumn, CLift::kColumnPostponed);
  EXPECT_EQ(other.m_alarmColumn, 0);
}

TEST_F(RootFixture, FailingStatusSaveIsShown) {
  LoadPark(*m_root);
  m_shell.folder = vexo::FromUtf8((m_dir / "missing").string()) + L"/";
  m_root->SaveLiftStatus();
  // This failure comes as a stop box, whereas a failed structure save is reported through the
  // shell's error call.
  ASSERT_EQ(m_shell.boxes.size(), 1u);
  EXPECT_TRUE(m_shell.boxes[0].starts_with(L"Ошибка при сохранении XML конфигурации: ")) << m_shell.boxes[0];
}

TEST_F(RootFixture, LoadingTheStatusFileAppliesTheMarks) {
  LoadPark(*m_root);
  // The starting marks are the reverse of those in the file, so the zeros for lift 40 have to
  // clear something and the ones for lift 41 have to set something.
  Lift(40).IsSelected = 1;
  Lift(40).OnlyCall = 1;
  Lift(41).m_alarmColumn = 1;
  ASSERT_TRUE(vexo::WriteFileAtomically(
      StatusFile(),
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PULT>\n<LIFT IdDB=\"99\" IsOtl=\"1\"/>\n"
      "<LIFT IsOtl=\"1\"/>\n<DISP IdDB=\"41\" IsOtl=\"1\"/>\n"
      "<LIFT IdDB=\"40\" IsSelected=\"0\" OnlyCall=\"0\" IsOtl=\"0\"/>\n"
      "<LIFT IdDB=\"41\" IsSelected=\"1\" OnlyCall=\"1\" IsOtl=\"1\"/>\n</PULT>\n<!--end-->"));
  m_root->LoadLiftStatus();
  // Only the unknown id 99 is logged. The LIFT without an id and the DISP element are passed over
  // silently, and the DISP must not touch lift 41 through its id.
  EXPECT_EQ(m_shell.lines, (std::vector<std::wstring>{L"Not find lift IdDB=99"}));
  EXPECT_EQ(Lift(40).IsSelected, 0);
  EXPECT_EQ(Lift(40).OnlyCall, 0);
  EXPECT_EQ(Lift(40).m_alarmColumn, 0);
  EXPECT_EQ(Lift(41).IsSelected, 1);
  EXPECT_EQ(Lift(41).OnlyCall, 1);
  EXPECT_EQ(Lift(41).m_alarmColumn, 2);
  EXPECT_EQ(m_root->suspended, (std::vector<std::int32_t>{41}));
  // All five calls concern lift 41. Clearing the marks of lift 40 causes no redraw and drops no
  // alarm.
  EXPECT_EQ(m_shell.calls,
            (std::vector<std::wstring>{L"redraw 41", L"drop 41", L"redraw 41", L"drop 41", L"redraw 41"}));
  EXPECT_TRUE(m_shell.errors.empty());
  EXPECT_TRUE(m_shell.boxes.empty());
}

TEST_F(RootFixture, StatusLoadErrorsReachOnlyTheLog) {
  LoadPark(*m_root);
  // A missing status file is an ordinary first start, so the error is logged with show off and no
  // box appears.
  m_root->LoadLiftStatus();  // no file yet
  ASSERT_EQ(m_shell.errors.size(), 1u);
  EXPECT_EQ(m_shell.errors[0].text, L"Ошибка m_XMLDOM->load " + m_root->GetStatusFileName());
  EXPECT_FALSE(m_shell.errors[0].show);

  // A bad value stops the load; what was applied stays.
  ASSERT_TRUE(vexo::WriteFileAtomically(
      StatusFile(),
      "<PULT><LIFT IdDB=\"40\" IsSelected=\"1\"/><LIFT IdDB=\"41\" IsSelected=\"x\"/>"
      "<LIFT IdDB=\"41\" OnlyCall=\"1\"/></PULT>"));
  // Emptied so that the size check below counts the second load alone.
  m_shell.errors.clear();
  m_root->LoadLiftStatus();
  ASSERT_EQ(m_shell.errors.size(), 1u);
  EXPECT_TRUE(m_shell.errors[0].text.starts_with(L"Ошибка при чтении")) << m_shell.errors[0].text;
  EXPECT_FALSE(m_shell.errors[0].show);
  EXPECT_EQ(Lift(40).IsSelected, 1);
  // The "x" in the second element ends the load, so the third, which is valid in itself, is not
  // reached; lift 40 from the first keeps its mark.
  EXPECT_EQ(Lift(41).OnlyCall, 0);
  EXPECT_TRUE(m_shell.boxes.empty());
}

}  // namespace
