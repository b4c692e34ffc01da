// The intercom editor without its window: the addresses offered, the names a choice fills, the
// checks, the closing scheme and what reaches the table's element; the unit comparison's marks.
#include "console/config/IntercomEditor.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/config/IntercomText.h"
#include "console/config/tests/ConfigDialogTestSupport.h"
#include "console/model/TabTermDevB.h"
#include "console/model/tests/TestRoot.h"

namespace {

using vexo::BoxAnswer;
using vexo::EditorEnd;
using vexo::EntryEdit;
using vexo::IntercomEditLogic;
namespace ic = vexo::ic;

// Controls that report every text change, as the window's name edits do while the editor fills.
class NotifyingControls : public vexo::testing::FakeControls {
 public:
  // The text is stored before the callback runs, so a listener that reads the control sees the new
  // value. The callback is tested first because calling an empty std::function throws.
  void SetText(int c, const std::wstring& t) override {
    FakeControls::SetText(c, t);
    if (changed) changed();
  }
  std::function<void()> changed;
};

// An intercom table inside a small structure document. The root is declared before the table
// because the table is constructed with a pointer to it, and members are destroyed in reverse
// order.
struct Table {
  explicit Table(std::wstring_view tabDev) : table(&root) {
    root.Load(L"<PULT>" + std::wstring(tabDev) + L"</PULT>");
    // Without a "TabDev" element the table is left unloaded.
    if (const vexo::XmlNode tab = TestRoot::Child(root.m_element, L"TabDev")) table.XMLLoad(tab);
  }
  std::wstring Text() const { return root.m_document.Text(vexo::XmlLayout::Raw); }
  TestRoot root;
  CTabTermDevB table;
};

// Fills all 64 landing addresses. Landing n has address 252 - n, so 251 is landing 1 and 188 is
// landing 64.
std::wstring AllLandings() {
  std::wstring devs;
  for (int a = 188; a <= 251; ++a) devs += L"<Dev Address=\"" + std::to_wstring(a) + L"\"/>";
  return devs;
}

// The list leaves out each address that the table already holds. Items are compared as whole
// strings because the number is padded to three characters, as in " 63" and "000", and the
// position in the list matters too.
TEST(IntercomAddressItems, FreeAddressesFromTheCabinDownThenTheUnitWhileAddressZeroIsFree) {
  {
    Table t(L"<TabDev/>");
    const auto items = vexo::IntercomAddressItems(t.table);
    // Three fixed places, 64 landings, three remote modules and the unit make 71 items. The
    // landings thus fill indices 3 to 66, the modules 67 to 69, and the unit is last at 70.
    ASSERT_EQ(items.size(), 3u + 64u + 3u + 1u);
    EXPECT_EQ(items[0], L"254 Кабина лифта/Крыша кабины лифта");
    EXPECT_EQ(items[1], L"253 Приямок/Перевозка пожарных подразделений");
    EXPECT_EQ(items[2], L"252 Переговорное устройство");
    EXPECT_EQ(items[3], L"251 Этажная площадка 1");
    EXPECT_EQ(items[66], L"188 Этажная площадка 64");
    EXPECT_EQ(items[67], L" 63 Выносной модуль управления 63");
    EXPECT_EQ(items[69], L" 61 Выносной модуль управления 61");
    EXPECT_EQ(items[70], L"000 Лифтовой блок");
  }
  {
    Table t(L"<TabDev><Dev Address=\"254\"/><Dev Address=\"253\"/>" + AllLandings() + L"</TabDev>");
    EXPECT_EQ(vexo::IntercomAddressItems(t.table),
              (std::vector<std::wstring>{L"252 Переговорное устройство", L" 63 Выносной модуль управления 63",
                                         L" 62 Выносной модуль управления 62",
                                         L" 61 Выносной модуль управления 61", L"000 Лифтовой блок"}));
  }
  {
    // A second device at address 0 would leave two "Dev" elements with one address.
    Table t(L"<TabDev><Dev Address=\"0\"/><Dev Address=\"62\"/></TabDev>");
    const auto items = vexo::IntercomAddressItems(t.table);
    // With address 0 taken the unit's item is gone, so the last module closes the list; 62 is
    // missing from the middle.
    EXPECT_EQ(items.back(), L" 61 Выносной модуль управления 61");
    EXPECT_EQ(std::count(items.begin(), items.end(), L" 62 Выносной модуль управления 62"), 0);
  }
}

// Choosing an address writes the short and the full name separately, each only if it is still
// empty. The rows then save, so the entry is checked along with the controls.
TEST(IntercomEditLogic, AChoiceFillsOnlyEmptyNames) {
  struct Row {
    const char* name;
    // Chosen one after another in the same editor. In the last row the first choice fills "Этаж
    // 1", so the second finds the names taken and changes only the address, to 250.
    std::vector<std::wstring> choices;
    std::wstring typedShort, typedFull;
    // The address as stored in the entry: the number alone, so " 61 ..." gives 61 and "000 ..."
    // gives 0.
    std::wstring address, shortName, fullName;
  };
  const Row rows[] = {
      {"landing 1", {L"251 Этажная площадка 1"}, L"", L"", L"251", L"Этаж 1", L"Этажная площадка 1"},
      {"remote 61",
       {L" 61 Выносной модуль управления 61"},
       L"",
       L"",
       L"61",
       L"ВМУ 61",
       L"Выносной модуль управления 61"},
      {"cabin",
       {L"254 Кабина лифта/Крыша кабины лифта"},
       L"",
       L"",
       L"254",
       L"Кабина/Крыша",
       L"Кабина лифта/Крыша кабины лифта"},
      {"unit", {L"000 Лифтовой блок"}, L"", L"", L"0", L"Лифтовой блок", L"Лифтовой блок"},
      {"typed names stay",
       {L"253 Приямок/Перевозка пожарных подразделений"},
       L"Яма",
       L"Яма лифта",
       L"253",
       L"Яма",
       L"Яма лифта"},
      {"typed full only", {L"252 Переговорное устройство"}, L"", L"Пульт", L"252", L"ПУ", L"Пульт"},
      {"second choice keeps the first one's names",
       {L"251 Этажная площадка 1", L"250 Этажная площадка 2"},
       L"",
       L"",
       L"250",
       L"Этаж 1",
       L"Этажная площадка 1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t(L"<TabDev/>");
    // The entry knows the table as its parent but is not in it; the test owns it through this
    // pointer.
    auto entry = std::make_unique<CTermDevB>(&t.table);
    IntercomEditLogic logic(*entry, t.table, EntryEdit::New);
    vexo::testing::FakeControls controls;
    vexo::testing::FakeBoxes boxes;
    logic.OnInitDialog(controls);
    EXPECT_TRUE(controls.Enabled(ic::kAddress));
    controls.SetText(ic::kShort, r.typedShort);
    controls.SetText(ic::kFull, r.typedFull);
    for (const auto& choice : r.choices) {
      controls.SetText(ic::kAddress, choice);
      // The fake does not report text changes, so the handler that fills the names is called by
      // hand after each choice.
      logic.OnAddressChange(controls);
    }
    EXPECT_EQ(controls.GetText(ic::kShort), r.shortName);
    EXPECT_EQ(controls.GetText(ic::kFull), r.fullName);
    EXPECT_EQ(logic.SaveAndClose(controls, boxes), EditorEnd::Ok);
    EXPECT_EQ(std::to_wstring(entry->Address), r.address);
    EXPECT_EQ(entry->Short, r.shortName);
    EXPECT_EQ(entry->Name, r.fullName);
    EXPECT_TRUE(entry->m_modified);
    EXPECT_TRUE(entry->m_element);
    // The list files the new entry; the editor does not.
    EXPECT_TRUE(t.table.empty());
  }
}

// Checking stops at the first bad field, and that field gets the message and the focus. The entry
// is written only once all three pass.
TEST(IntercomEditLogic, AnEmptyFieldIsRefusedInTheOrderAddressShortFull) {
  struct Row {
    const char* name;
    std::wstring address, shortName, fullName;
    int focus;
    std::wstring text;
  };
  // A short name of one blank counts as empty. The row with 21 letters also lacks a full name, yet
  // only the short name is reported, because it comes first. The lengths 21 and 65 are one above
  // the limits.
  const Row rows[] = {
      {"all empty", L"", L"", L"", ic::kAddress, L"Значение не задано"},
      {"no short", L"252 Переговорное устройство", L" ", L"", ic::kShort, L"Значение не задано"},
      {"no full", L"252 Переговорное устройство", L"ПУ", L"", ic::kFull, L"Значение не задано"},
      {"short too long", L"252 Переговорное устройство", std::wstring(21, L'к'), L"", ic::kShort,
       L"Пожалуйста введите не более чем 20 символов."},
      {"full too long", L"252 Переговорное устройство", L"ПУ", std::wstring(65, L'п'), ic::kFull,
       L"Пожалуйста введите не более чем 64 символов."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Table t(L"<TabDev/>");
    auto entry = std::make_unique<CTermDevB>(&t.table);
    IntercomEditLogic logic(*entry, t.table, EntryEdit::New);
    vexo::testing::FakeControls controls;
    vexo::testing::FakeBoxes boxes;
    logic.OnInitDialog(controls);
    controls.SetText(ic::kAddress, r.address);
    controls.SetText(ic::kShort, r.shortName);
    controls.SetText(ic::kFull, r.fullName);
    EXPECT_EQ(logic.SaveAndClose(controls, boxes), EditorEnd::Stay);
    EXPECT_EQ(controls.focus, r.focus);
    EXPECT_EQ(boxes.LastText(), r.text);
    EXPECT_FALSE(entry->m_modified);
    EXPECT_FALSE(entry->m_element);
  }
}

TEST(IntercomEditLogic, AnExistingEntryClosedUnchangedEndsUnaskedAndAChangeIsRewritten) {
  Table t(L"<TabDev><Dev Address=\"251\" Short=\"Этаж 1\" Full=\"Этажная площадка 1\"/></TabDev>");
  // The reference is used by all the editors below. It stays valid because the address of an
  // existing entry cannot be edited, so the entry keeps its key 251.
  CTermDevB& entry = *t.table.Find(251);
  {
    IntercomEditLogic logic(entry, t.table, EntryEdit::Change);
    NotifyingControls controls;
    vexo::testing::FakeBoxes boxes;
    // Connected before OnInitDialog, so filling the name fields calls Changed() just as the window
    // would. The logic must not take this for an edit by the user, or closing would ask whether to
    // save.
    controls.changed = [&] { logic.Changed(); };
    // An existing entry offers its own address only, without a description.
    EXPECT_EQ(logic.AddressItems(), std::vector<std::wstring>{L"251"});
    logic.OnInitDialog(controls);
    EXPECT_FALSE(controls.Enabled(ic::kAddress));
    EXPECT_EQ(controls.GetText(ic::kShort), L"Этаж 1");
    EXPECT_EQ(logic.SaveAndClose(controls, boxes), EditorEnd::Cancel);
    EXPECT_TRUE(boxes.asked.empty());
  }
  // The rows share one entry and run in this order on purpose: the first two must leave "Этаж 1"
  // in place, and only the last one stores.
  struct Row {
    const char* name;
    BoxAnswer answer;
    EditorEnd end;
    std::wstring stored;
  };
  const Row rows[] = {
      {"cancel stays", BoxAnswer::Cancel, EditorEnd::Stay, L"Этаж 1"},
      {"no discards", BoxAnswer::No, EditorEnd::Cancel, L"Этаж 1"},
      {"yes stores", BoxAnswer::Yes, EditorEnd::Ok, L"Вход"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    IntercomEditLogic logic(entry, t.table, EntryEdit::Change);
    vexo::testing::FakeControls controls;
    vexo::testing::FakeBoxes boxes;
    boxes.answer = r.answer;
    logic.OnInitDialog(controls);
    controls.SetText(ic::kShort, L"Вход");
    // These controls do not notify, so the edit is announced by hand; without it the logic would
    // not learn of the change.
    logic.Changed();
    EXPECT_EQ(logic.SaveAndClose(controls, boxes), r.end);
    EXPECT_EQ(boxes.asked, std::vector<std::wstring>{L"Сохранить ?"});
    EXPECT_EQ(entry.Short, r.stored);
    EXPECT_EQ(entry.Address, 251);
  }
  // The saved text must be in the document as well as in the entry, and the entry must not have
  // been filed a second time.
  EXPECT_NE(t.Text().find(L"Short=\"Вход\""), std::wstring::npos);
  EXPECT_EQ(t.table.size(), 1u);
}

// Each mark is set anew from the reported addresses: 254 starts out marked and loses the mark, 253
// is absent from the report and gets it. Address 200 has no entry and adds none.
TEST(MarkUnreportedIntercoms, MarksWhatTheUnitDidNotReportAndLeavesModifiedFlags) {
  Table t(L"<TabDev><Dev Address=\"254\"/><Dev Address=\"253\"/><Dev Address=\"61\"/></TabDev>");
  t.table.Find(253)->m_modified = true;
  t.table.Find(254)->m_mark = kIntercomUnreported;
  vexo::MarkUnreportedIntercoms(t.table, {254, 61, 200});
  EXPECT_EQ(t.table.Find(254)->m_mark, 0u);
  EXPECT_EQ(t.table.Find(253)->m_mark, kIntercomUnreported);
  EXPECT_EQ(t.table.Find(61)->m_mark, 0u);
  // The mark and the modified flag are independent, so comparing with the unit neither makes an
  // entry look edited nor hides an edit.
  EXPECT_TRUE(t.table.Find(253)->m_modified);
  EXPECT_FALSE(t.table.Find(254)->m_modified);
  EXPECT_FALSE(t.table.Find(61)->m_modified);
}

}  // namespace
