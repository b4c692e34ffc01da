// The output, extra-input and structure node editors without their windows: the numbers offered,
// the stored values, the closing scheme with its question, the checks and where new nodes go.
#include "console/config/StructEditors.h"

#include <functional>

#include <gtest/gtest.h>

#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/model/RootB.h"
#include "console/model/tests/TestRoot.h"

namespace {

using vexo::BoxAnswer;
using vexo::EditorEnd;
using vexo::EntryEdit;
namespace ed = vexo::ed;

// Controls that report every change, as the window's fields do while the editor fills them.
class NotifyingControls : public vexo::testing::FakeControls {
 public:
  // The value is stored before the callback runs, so a callback that reads the controls sees the
  // new text. The callback is empty until a test assigns it, hence the check. Writing straight
  // into the texts, checks or indexes members skips this notification, and such tests call the
  // editor's Changed() themselves.
  void SetText(int c, const std::wstring& t) override {
    FakeControls::SetText(c, t);
    if (changed) changed();
  }
  void SetCheck(int c, bool v) override {
    FakeControls::SetCheck(c, v);
    if (changed) changed();
  }
  void SetIndex(int c, int v) override {
    FakeControls::SetIndex(c, v);
    if (changed) changed();
  }
  std::function<void()> changed;
};

// Two points, a street with two houses, outputs and states defined and not, three keys.
class Park : public ::testing::Test {
 protected:
  Park() {
    // The positions here are what the helpers below rely on: Point(0) is Центр and Point(1) is
    // Север, the street is the first child of Point(0), and the group is reached through RootGroup
    // instead of m_children. Reordering or inserting nodes shifts what the tests edit.
    m_root.Load(
        L"<PULT Name=\"Парк\">"
        L"<DISP Name=\"Центр\"><STREET Name=\"Ленина\"><HOME Name=\"1\" Lat=\"55.5\" Long=\"37.25\"/>"
        L"<HOME Name=\"2\"/></STREET><GROUP Name=\"Двор\" Number=\"1\"/></DISP>"
        L"<DISP Name=\"Север\"/>"
        L"<TabState><State Number=\"35\" ShortName=\"Вода\" GroupSost=\"4\"/></TabState>"
        L"<TabOut><Out Number=\"1\" ShortOn=\"Свет\"/></TabOut>"
        L"<TabKey><Key Number=\"5\"/><Key Number=\"6\"/><Key Number=\"7\"/></TabKey>"
        L"</PULT>");
    m_root.XMLLoad(m_root.m_element);
  }
  // The whole document is serialised afresh at each call, so Has() sees the elements as they stand
  // now. It is a plain substring search, so an expected fragment must match the attribute order
  // and quoting of the raw layout.
  std::wstring Text() const { return m_root.m_document.Text(vexo::XmlLayout::Raw); }
  bool Has(const std::wstring& part) const { return Text().find(part) != std::wstring::npos; }
  // at() throws on a bad index, but the cast itself is unchecked: the children of the root must
  // all be points, as they are in the loaded document.
  CPunctB& Point(std::size_t i) { return *static_cast<CPunctB*>(m_root.m_children.at(i)); }
  CStreetB& Street() { return *static_cast<CStreetB*>(Point(0).m_children.at(0)); }
  CHomeB& House(std::size_t i) { return *static_cast<CHomeB*>(Street().m_children.at(i)); }
  CGroupB& Group() { return *Point(0).RootGroup.SubGroups.at(0); }
  // The keys are reached by stepping an iterator, with no range check as at() gives. The index
  // must stay below the number of keys loaded, so 0 to 2 here: Key(1) is the key numbered 6.
  CKeyB& Key(std::size_t i) { return **std::next(m_root.TabKey.begin(), static_cast<long>(i)); }

  TestRoot m_root;
  vexo::testing::FakeBoxes m_boxes;
};

// Output 1 is defined by the loaded document, which leaves 2 as the one number to offer. The test
// then takes 2 away in two steps, to show that the Defined flag decides and not mere presence in
// the table.
TEST_F(Park, NewOutputsOfferOnlyNumbersNotDefined) {
  ASSERT_TRUE(m_root.TabOut.IsDefined(1));
  {
    COutB entry(0, &m_root.TabOut);
    EXPECT_EQ(vexo::CustomOutLogic(entry, m_root.TabOut, EntryEdit::New).NumberItems(),
              std::vector<std::wstring>{L"2"});
  }
  // Made in memory and never stored: offered again.
  m_root.TabOut.Add(std::make_unique<COutB>(2, &m_root.TabOut));
  {
    COutB entry(0, &m_root.TabOut);
    EXPECT_EQ(vexo::CustomOutLogic(entry, m_root.TabOut, EntryEdit::New).NumberItems(),
              std::vector<std::wstring>{L"2"});
  }
  // Setting the flag is enough to withdraw the number: 1 and 2 are now both defined and the list
  // for a new entry comes out empty.
  m_root.TabOut.Find(2)->Defined = true;
  COutB entry(0, &m_root.TabOut);
  vexo::CustomOutLogic logic(entry, m_root.TabOut, EntryEdit::New);
  EXPECT_TRUE(logic.NumberItems().empty());
  vexo::testing::FakeControls controls;
  logic.OnInitDialog(controls);
  // With no number left to choose, the close both asks its question and refuses with the missing
  // number box. The entry must come out of the refusal without an element.
  EXPECT_EQ(logic.SaveAndClose(controls, m_boxes), EditorEnd::Stay);
  EXPECT_EQ(m_boxes.asked, std::vector<std::wstring>{L"Сохранить ?"}) << "a new entry always asks";
  EXPECT_EQ(m_boxes.LastText(), L"Не задан номер выхода");
  EXPECT_FALSE(entry.m_element);
}

TEST_F(Park, ANewOutputIsStoredDefinedWithItsElement) {
  COutB entry(0, &m_root.TabOut);
  vexo::CustomOutLogic logic(entry, m_root.TabOut, EntryEdit::New);
  vexo::testing::FakeControls controls;
  logic.OnInitDialog(controls);
  // The double negation reads as a plain requirement that the number field is enabled.
  EXPECT_FALSE(controls.Enabled(ed::kNumber) == false) << "a new entry's number is chosen";
  controls.texts[ed::kNumber] = L"2";
  controls.texts[ed::kOutShortOn] = L"Вкл";
  controls.checks[ed::kOutInsLog] = true;
  // One character over the limit of 20. The same logic object is used again after the refusal, so
  // a failed check must leave the editor able to save once the text is corrected.
  controls.texts[ed::kOutShortOff] = std::wstring(21, L'x');
  EXPECT_EQ(logic.SaveAndClose(controls, m_boxes), EditorEnd::Stay) << "21 characters";
  EXPECT_EQ(m_boxes.LastText(), L"Пожалуйста введите не более чем 20 символов.");
  controls.texts[ed::kOutShortOff] = L"Выкл";
  ASSERT_EQ(logic.SaveAndClose(controls, m_boxes), EditorEnd::Ok);
  EXPECT_EQ(entry.Number, 2);
  EXPECT_TRUE(entry.Defined);
  EXPECT_TRUE(entry.m_modified);
  EXPECT_EQ(entry.InsLog, 1);
  // The fragment stops after ShortOn, so it holds whatever attributes follow, but ShortOn must
  // come directly after Number.
  EXPECT_TRUE(Has(L"<Out Number=\"2\" ShortOn=\"Вкл\"")) << Text();
}

// The operator sees inputs counted from 1 while the table stores state numbers 31 higher: state 35
// is shown as 4, and a typed 3 is stored as 34. The alarm level is a list index that lies 2 below
// the stored GroupSost, so GroupSost 4 selects index 2 and index 9 stores 11.
TEST_F(Park, ExtraInputsCountFromOneAndStoreTheirAlarmLevel) {
  {
    CStateB& water = *m_root.TabState.Find(35);
    vexo::CustomSostLogic logic(water, m_root.TabState, EntryEdit::Change);
    EXPECT_EQ(logic.NumberItems(), std::vector<std::wstring>{L"4"});
    vexo::testing::FakeControls controls;
    logic.OnInitDialog(controls);
    EXPECT_EQ(controls.texts[ed::kNumber], L"4");
    EXPECT_FALSE(controls.Enabled(ed::kNumber));
    EXPECT_EQ(controls.indexes[ed::kSostLevel], 2) << "level 4";
  }
  struct Case {
    const char* name;
    std::wstring number;
    int level;
    std::int32_t state, groupSost;
  };
  const Case cases[] = {
      {"third, information", L"3", 9, 34, 11},
      {"first, fire", L"1", 0, 32, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CStateB entry(0, &m_root.TabState);
    vexo::CustomSostLogic logic(entry, m_root.TabState, EntryEdit::New);
    // The second pass still offers all three numbers although the first one saved state 34. Saving
    // fills the entry but does not put it into the table, so the passes do not affect each other.
    EXPECT_EQ(logic.NumberItems(), (std::vector<std::wstring>{L"1", L"2", L"3"}));
    vexo::testing::FakeControls controls;
    logic.OnInitDialog(controls);
    controls.texts[ed::kNumber] = c.number;
    controls.indexes[ed::kSostLevel] = c.level;
    ASSERT_EQ(logic.SaveAndClose(controls, m_boxes), EditorEnd::Ok);
    EXPECT_EQ(entry.Number, c.state);
    EXPECT_EQ(entry.GroupSost, c.groupSost);
    EXPECT_TRUE(entry.Defined);
  }
  CStateB entry(0, &m_root.TabState);
  vexo::CustomSostLogic logic(entry, m_root.TabState, EntryEdit::New);
  vexo::testing::FakeControls controls;
  logic.OnInitDialog(controls);
  EXPECT_EQ(logic.SaveAndClose(controls, m_boxes), EditorEnd::Stay);
  EXPECT_EQ(m_boxes.LastText(), L"Не задан номер входа");
}

// Every editor that closes with the question, on one existing node of its kind.
struct Editor {
  const char* name;
  // The fill takes the notifying controls, so whatever an editor sets in OnInitDialog comes back
  // to it as a change. The close below needs just the base interface.
  std::function<void(NotifyingControls&)> init;
  std::function<void()> changed;
  std::function<EditorEnd(vexo::DialogControls&, vexo::DialogBoxes&)> close;
  int field;            // a text field the operator edits
  std::wstring stored;  // what the element holds after Yes
};

TEST_F(Park, ExistingNodesEndUnaskedUnlessTheOperatorChangedThem) {
  // The entries and the editor logics are locals of the test because the lambdas in the list
  // capture them by reference. They must outlive the loop that calls them.
  COutB& out = *m_root.TabOut.Find(1);
  CStateB& state = *m_root.TabState.Find(35);
  vexo::CustomOutLogic outLogic(out, m_root.TabOut, EntryEdit::Change);
  vexo::CustomSostLogic sostLogic(state, m_root.TabState, EntryEdit::Change);
  // Mode 3 is the one in which the point's name field is enabled, and the name is the field this
  // test edits.
  vexo::EditPultLogic pult(Point(1), 3);
  vexo::EditHouseLogic house(House(1));
  vexo::EditGroupLogic group(Group());
  std::vector<Editor> editors = {
      {"output", [&](auto& c) { outLogic.OnInitDialog(c); }, [&] { outLogic.Changed(); },
       [&](auto& c, auto& b) { return outLogic.SaveAndClose(c, b); }, ed::kOutShortOn, L"ShortOn=\"Edited\""},
      {"extra input", [&](auto& c) { sostLogic.OnInitDialog(c); }, [&] { sostLogic.Changed(); },
       [&](auto& c, auto& b) { return sostLogic.SaveAndClose(c, b); }, ed::kSostShort,
       L"ShortName=\"Edited\""},
      {"point", [&](auto& c) { pult.OnInitDialog(c); }, [&] { pult.Changed(); },
       [&](auto& c, auto& b) { return pult.OnOK(c, b); }, ed::kPultName, L"<DISP Name=\"Edited\""},
      {"house", [&](auto& c) { house.OnInitDialog(c); }, [&] { house.Changed(); },
       [&](auto& c, auto& b) { return house.OnOK(c, b); }, ed::kHomeName, L"<HOME Name=\"Edited\""},
      {"group", [&](auto& c) { group.OnInitDialog(c); }, [&] { group.Changed(); },
       [&](auto& c, auto& b) { return group.OnOK(c, b); }, ed::kGroupName, L"<GROUP Name=\"Edited\""},
  };
  for (auto& e : editors) {
    SCOPED_TRACE(e.name);
    NotifyingControls controls;
    // The callback is hooked up before the fill on purpose. An editor that counted its own fill as
    // an edit would ask its question at the first close, where none is expected.
    controls.changed = e.changed;
    e.init(controls);
    m_boxes = {};
    EXPECT_EQ(e.close(controls, m_boxes), EditorEnd::Cancel) << "the fill's notifications do not count";
    EXPECT_TRUE(m_boxes.asked.empty());

    // One edit serves all three closes that follow. It goes through SetText, so the callback
    // reports it to the editor.
    controls.SetText(e.field, L"Edited");
    struct Answer {
      BoxAnswer answer;
      EditorEnd end;
      bool stored;
    };
    // Yes has to come last because it stores the text. Cancel keeps the editor open, No ends it
    // without storing, and since the same logic is closed again after each, neither answer may
    // forget the pending change.
    for (const Answer a :
         {Answer{BoxAnswer::Cancel, EditorEnd::Stay, false}, Answer{BoxAnswer::No, EditorEnd::Cancel, false},
          Answer{BoxAnswer::Yes, EditorEnd::Ok, true}}) {
      m_boxes = {};
      m_boxes.answer = a.answer;
      EXPECT_EQ(e.close(controls, m_boxes), a.end);
      EXPECT_EQ(m_boxes.asked, std::vector<std::wstring>{L"Сохранить ?"});
      EXPECT_EQ(Has(e.stored), a.stored) << Text();
    }
  }
  EXPECT_TRUE(out.m_modified && state.m_modified && Point(1).m_modified && House(1).m_modified &&
              Group().m_modified);
}

TEST_F(Park, NewNodesJoinTheirParentWithTheirElementOnlyOnOk) {
  struct Case {
    const char* name;
    // Each call creates a fresh node with its own editor, so a refused node is not carried over
    // into the next attempt.
    std::function<std::unique_ptr<vexo::NodeEditorLogic>()> make;
    int nameField;
    std::function<std::size_t()> count;
    std::wstring text;
  };
  const Case cases[] = {
      {"point", [&] { return std::make_unique<vexo::EditPultLogic>(m_root.CreatePunct(), 3); }, ed::kPultName,
       [&] { return m_root.m_children.size(); }, L"Пульт"},
      {"house", [&] { return std::make_unique<vexo::EditHouseLogic>(Street().CreateHome()); }, ed::kHomeName,
       [&] { return Street().m_children.size(); }, L"Дом"},
      {"group", [&] { return std::make_unique<vexo::EditGroupLogic>(Point(0).CreateGroup()); },
       ed::kGroupName, [&] { return Point(0).RootGroup.SubGroups.size(); }, L"Группа"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = c.count();
    // Neither OnInitDialog nor Changed is called in this loop, so the single question comes from
    // the node being new. The comparison with Ok covers both refusals, whichever way each one ends
    // the editor.
    for (const BoxAnswer refusal : {BoxAnswer::No, BoxAnswer::Cancel}) {
      auto logic = c.make();
      vexo::testing::FakeControls controls;
      controls.texts[c.nameField] = c.text;
      m_boxes = {};
      m_boxes.answer = refusal;
      EXPECT_NE(logic->OnOK(controls, m_boxes), EditorEnd::Ok);
      EXPECT_EQ(m_boxes.asked.size(), 1u) << "a new node asks unchanged";
    }
    // Creating two nodes through the parent and refusing both leaves its child count as it was, so
    // creation alone does not attach a node.
    EXPECT_EQ(c.count(), before);
    EXPECT_FALSE(Has(L"Name=\"" + c.text + L"\""));
    auto logic = c.make();
    vexo::testing::FakeControls controls;
    // The blanks around the name must be gone in the stored attribute, which is searched for with
    // its quotes directly around the text.
    controls.texts[c.nameField] = L" " + c.text + L" ";
    // OnInitDialog is not run here, so the house's coordinates have to be filled by hand. The
    // point and group cases receive them too because the loop is shared.
    controls.texts[ed::kHomeLat] = L"0";
    controls.texts[ed::kHomeLong] = L"0";
    m_boxes = {};
    ASSERT_EQ(logic->OnOK(controls, m_boxes), EditorEnd::Ok)
        << (m_boxes.shown.empty() ? L"" : m_boxes.LastText());
    EXPECT_EQ(c.count(), before + 1);
    EXPECT_TRUE(Has(L"Name=\"" + c.text + L"\"")) << "trimmed, in the document: " << Text();
  }
  // The group was created through the point, yet its parent is the point's RootGroup, the same
  // object whose SubGroups list holds it.
  EXPECT_EQ(Point(0).RootGroup.SubGroups.back()->m_parent, &Point(0).RootGroup);
}

TEST_F(Park, PointEditorEnablesByModeAndRefusesMissingOrRepeatedNames) {
  // The flags are the expected enabled state of each field in that mode. Mode 3 opens all five,
  // mode 1 leaves speak and avtoGGS, and mode 2 leaves speak alone.
  struct ModeCase {
    int mode;
    bool name, testMove, askLift, speak, avtoGGS;
  };
  for (const ModeCase m :
       {ModeCase{1, false, false, false, true, true}, ModeCase{2, false, false, false, true, false},
        ModeCase{3, true, true, true, true, true}}) {
    SCOPED_TRACE(m.mode);
    vexo::EditPultLogic logic(Point(0), m.mode);
    vexo::testing::FakeControls controls;
    logic.OnInitDialog(controls);
    EXPECT_EQ(controls.Enabled(ed::kPultName), m.name);
    EXPECT_EQ(controls.Enabled(ed::kPultTestMove), m.testMove);
    EXPECT_EQ(controls.Enabled(ed::kPultAskLift), m.askLift);
    EXPECT_EQ(controls.Enabled(ed::kPultSpeak), m.speak);
    EXPECT_EQ(controls.Enabled(ed::kPultAvtoGGS), m.avtoGGS);
  }
  {  // work mode: the one box left still stores
    // The loaded point has no SpeakGDP attribute, so this pins the default to 1. Without it,
    // clearing the box below might not be a change at all.
    ASSERT_EQ(Point(0).SpeakGDP, 1);
    vexo::EditPultLogic logic(Point(0), 2);
    vexo::testing::FakeControls controls;
    logic.OnInitDialog(controls);
    controls.checks[ed::kPultSpeak] = false;
    // The box was cleared by writing to the map, which notifies nobody. Without this call the
    // editor would count as unchanged and close with Cancel.
    logic.Changed();
    ASSERT_EQ(logic.OnOK(controls, m_boxes), EditorEnd::Ok);
    EXPECT_EQ(Point(0).SpeakGDP, 0);
    EXPECT_TRUE(Has(L"SpeakGDP=\"0\"")) << Text();
  }
  struct NameCase {
    const char* name;
    std::wstring text;
    EditorEnd end;
    std::wstring box;
  };
  // The first name is nothing but blanks and counts as empty after trimming. The last differs from
  // the other point's name in the case of one letter and is accepted, so the comparison is case
  // sensitive. It is also the one case that renames the point.
  const NameCase names[] = {
      {"empty", L"  ", EditorEnd::Stay, L"Не указано наименование диспетчерской"},
      {"another point's", L"Север", EditorEnd::Stay, L"Наименование диспетчерской повторяется"},
      {"other case", L"север", EditorEnd::Ok, L""},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    vexo::EditPultLogic logic(Point(0), 3);
    vexo::testing::FakeControls controls;
    logic.OnInitDialog(controls);
    controls.texts[ed::kPultName] = n.text;
    logic.Changed();
    m_boxes = {};
    EXPECT_EQ(logic.OnOK(controls, m_boxes), n.end);
    EXPECT_EQ(m_boxes.LastText(), n.box);
    if (!n.box.empty()) {
      EXPECT_EQ(m_boxes.shown.back().icon, vexo::BoxIcon::Stop);
    }
  }
}

TEST_F(Park, HouseNamesRepeatOnlyForOthersAndCoordinatesReadInTheCLocale) {
  // Loads keep a repeated house name: the house that has it may keep it.
  auto twin = Street().CreateHome();
  twin->Name = L"1";
  // release() hands the node over to the street as a raw pointer. The houses are now 1, 2 and 1,
  // so House(0) has a twin with the same name.
  Street().AddChild(twin.release());
  struct Case {
    const char* name;
    bool isNew;
    std::wstring text, lat;
    EditorEnd end;
    std::wstring box;
  };
  // House(0) may keep the name 1 despite its twin, but may not change to 2, which House(1) has.
  // The latitudes are refused for a comma as decimal sign, for text, and for 90, which lies just
  // past the limit of 89.999999.
  const Case cases[] = {
      {"new named as a sibling", true, L"2", L"0", EditorEnd::Stay, L"Имя повторяется"},
      {"existing keeps its name", false, L"1", L"55.75", EditorEnd::Ok, L""},
      {"existing takes a sibling's", false, L"2", L"0", EditorEnd::Stay, L"Имя повторяется"},
      {"empty name", false, L" ", L"0", EditorEnd::Stay, L"Значение не задано"},
      {"decimal comma", false, L"1", L"55,75", EditorEnd::Stay,
       L"Пожалуйста введите число между -89.999999 и 89.999999."},
      {"not a number", false, L"1", L"север", EditorEnd::Stay,
       L"Пожалуйста введите число между -89.999999 и 89.999999."},
      {"past the pole", false, L"1", L"90", EditorEnd::Stay,
       L"Пожалуйста введите число между -89.999999 и 89.999999."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto logic = c.isNew ? std::make_unique<vexo::EditHouseLogic>(Street().CreateHome())
                         : std::make_unique<vexo::EditHouseLogic>(House(0));
    vexo::testing::FakeControls controls;
    logic->OnInitDialog(controls);
    // This is the one case that stores, so the field still shows the loaded 55.5 when its editor
    // opens.
    if (c.lat == L"55.75") {
      EXPECT_EQ(controls.texts[ed::kHomeLat], L"55.5") << "shown as stored";
    }
    controls.texts[ed::kHomeName] = c.text;
    controls.texts[ed::kHomeLat] = c.lat;
    // The longitude is valid in every case, so a refusal can come only from the name or the
    // latitude.
    controls.texts[ed::kHomeLong] = L"-37.25";
    logic->Changed();
    m_boxes = {};
    EXPECT_EQ(logic->OnOK(controls, m_boxes), c.end);
    EXPECT_EQ(m_boxes.LastText(), c.box);
  }
  // The values are those of the single accepted case. The refused cases after it, with 55,75 or 90
  // in the latitude field, must not have touched the house.
  EXPECT_DOUBLE_EQ(House(0).Lat, 55.75);
  EXPECT_DOUBLE_EQ(House(0).Long, -37.25);
  EXPECT_EQ(Street().m_children.size(), 3u) << "no new house went in";
}

TEST_F(Park, GroupBorderAndTransparencyExcludeEachOther) {
  struct Case {
    const char* name;
    bool border, transparent;
    int clicked;
    bool clickedTo;
    bool wantBorder, wantTransparent;
  };
  // Each row sets both boxes, applies the click, and gives the expected pair. In the last row both
  // start checked and one is cleared: only checking a box clears its partner, so the other stays
  // set.
  const Case cases[] = {
      {"transparent clears border", true, false, ed::kGroupTransparent, true, false, true},
      {"border clears transparent", false, true, ed::kGroupNoBorder, true, true, false},
      {"unchecking leaves the other", true, true, ed::kGroupNoBorder, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vexo::EditGroupLogic logic(Group());
    vexo::testing::FakeControls controls;
    logic.OnInitDialog(controls);
    controls.checks[ed::kGroupNoBorder] = c.border;
    controls.checks[ed::kGroupTransparent] = c.transparent;
    controls.checks[c.clicked] = c.clickedTo;  // the click's own change
    logic.OnBorderClicked(controls, c.clicked);
    EXPECT_EQ(controls.checks[ed::kGroupNoBorder], c.wantBorder);
    EXPECT_EQ(controls.checks[ed::kGroupTransparent], c.wantTransparent);
    m_boxes = {};
    // No closes the editor without storing, so every case starts from the same group. Changed() is
    // not called here, so the question shows that OnBorderClicked records the change itself.
    m_boxes.answer = BoxAnswer::No;
    logic.OnOK(controls, m_boxes);
    EXPECT_EQ(m_boxes.asked.size(), 1u) << "the click is the operator's change";
  }
}

TEST_F(Park, KeyEditorChecksNumbersAndLeavesTheKeysElementToTheList) {
  CKeyB& key = Key(1);
  const std::wstring before = Text();
  struct Case {
    const char* name;
    std::wstring number;
    EditorEnd end;
    std::wstring box;
  };
  // 0 and 32001 lie one step outside each end of the range 1 to 32000. 7 belongs to the next key,
  // while 6 is this key's own number and must not count as taken.
  const Case cases[] = {
      {"zero", L"0", EditorEnd::Stay, L"Пожалуйста введите целое число между 1 и 32000."},
      {"past the top", L"32001", EditorEnd::Stay, L"Пожалуйста введите целое число между 1 и 32000."},
      {"another key's", L"7", EditorEnd::Stay,
       L"Указанный номер ключа уже используется, сохранение невозможно"},
      {"its own", L"6", EditorEnd::Ok, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vexo::EditKeyLogic logic(key);
    NotifyingControls controls;
    controls.changed = [&] { logic.Changed(); };
    logic.OnInitDialog(controls);
    m_boxes = {};
    EXPECT_EQ(logic.OnOK(controls, m_boxes), EditorEnd::Cancel) << "unchanged stores nothing";
    controls.SetText(ed::kKeyNumber, c.number);
    // The owner is edited in every case, so the check below shows that a refused number keeps the
    // owner from being stored as well. The accepted case has to stay last, since the owner it
    // stores would break the empty value expected after a refusal.
    controls.SetText(ed::kKeyOwner, L"Иванов");
    EXPECT_EQ(logic.OnOK(controls, m_boxes), c.end);
    EXPECT_TRUE(m_boxes.asked.empty()) << "the key editor never asks";
    EXPECT_EQ(m_boxes.LastText(), c.box);
    EXPECT_EQ(key.Owner, c.end == EditorEnd::Ok ? L"Иванов" : L"");
  }
  EXPECT_EQ(key.Number, 6);
  // Even after the accepted save the key is not marked modified and the document text is
  // unchanged. Only the fields of the key object have been updated.
  EXPECT_FALSE(key.m_modified);
  EXPECT_EQ(Text(), before) << "the element is the list's to rewrite";
}

TEST(EditNode, TheTextIsTrimmedAndRequired) {
  vexo::EditNodeLogic logic(L"Новая улица", L"Ленина");
  vexo::testing::FakeControls controls;
  vexo::testing::FakeBoxes boxes;
  logic.OnInitDialog(controls);
  EXPECT_EQ(controls.texts[ed::kNodeText], L"Ленина");
  // Blanks and a tab count as no value. The refusal must leave Value() at the text the editor was
  // opened with, not at the rejected input.
  controls.texts[ed::kNodeText] = L"  \t";
  EXPECT_EQ(logic.OnOK(controls, boxes), EditorEnd::Stay);
  EXPECT_EQ(boxes.LastText(), L"Значение не задано");
  EXPECT_EQ(logic.Value(), L"Ленина");
  controls.texts[ed::kNodeText] = L" Мира ";
  // Ok is returned although Changed() was never called, unlike the key editor, which ends an
  // unreported edit with Cancel.
  EXPECT_EQ(logic.OnOK(controls, boxes), EditorEnd::Ok);
  EXPECT_EQ(logic.Value(), L"Мира");
}

}  // namespace
