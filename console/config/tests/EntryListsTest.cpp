// The rules of the outputs, extra inputs and service keys lists: the cells of a row, the delete
// steps on the tables and their elements, the key sort and the filing of new and changed keys.
#include "console/config/EntryLists.h"

#include <gtest/gtest.h>

#include "console/model/TabKeyB.h"
#include "console/model/TabOutB.h"
#include "console/model/TabStateB.h"
#include "console/model/tests/TestRoot.h"

namespace {

// Fixture with the three tables on one root, so each test can check the table object and the
// document text after the same operation. The root is declared first because the tables are built
// with its address, and it is therefore also destroyed last.
class Tables : public ::testing::Test {
 protected:
  // Wraps the fragment in the PULT root element and lets a table read itself only when its element
  // is present; a test that loads only TabOut leaves the other two tables as they were
  // constructed.
  void Load(std::wstring_view inner) {
    m_root.Load(L"<PULT>" + std::wstring(inner) + L"</PULT>");
    if (auto e = TestRoot::Child(m_root.m_element, L"TabOut")) m_out.XMLLoad(e);
    if (auto e = TestRoot::Child(m_root.m_element, L"TabState")) m_state.XMLLoad(e);
    if (auto e = TestRoot::Child(m_root.m_element, L"TabKey")) m_key.XMLLoad(e);
  }
  // Serialises the live document, so a search in it tells whether an element is really gone and
  // not merely dropped from the table.
  std::wstring Text() const { return m_root.m_document.Text(vexo::XmlLayout::Raw); }
  TestRoot m_root;
  CTabOutB m_out{&m_root};
  CTabStateB m_state{&m_root};
  CTabKeyB m_key{&m_root};
};

TEST_F(Tables, RowsShowTheDefinedEntriesWithMarks) {
  Load(
      L"<TabOut><Out Number=\"2\" ShortOn=\"Вкл\" LongOn=\"Включить свет\" ShortOff=\"Выкл\" "
      L"LongOff=\"Выключить свет\" InsLog=\"1\" Disabl=\"0\"/></TabOut>"
      L"<TabState><State Number=\"32\" ShortName=\"Дверь\" MesForLog=\"Открыта дверь шахты\" InsLog=\"0\" "
      L"Pulsar=\"1\" Disabl=\"1\" GroupSost=\"4\"/></TabState>");
  // The size is asserted before outs[0] is dereferenced; a plain expectation would go on into an
  // empty list.
  const auto outs = vexo::DefinedOuts(m_out);
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(vexo::OutCells(*outs[0], false),
            (std::vector<std::wstring>{L"2", L"Вкл", L"Включить свет", L"Выкл", L"Выключить свет", L"\u2714",
                                       L""}));
  EXPECT_EQ(vexo::OutCells(*outs[0], true)[5], L"X") << "plain marks";
  const auto states = vexo::DefinedSosts(m_state);
  ASSERT_EQ(states.size(), 1u);
  // Input numbers are shown counted from 32, so 32 becomes 1. The three marks follow InsLog,
  // Pulsar and Disabl: 0, 1, 1 gives an empty cell and two check marks. GroupSost has no cell.
  EXPECT_EQ(vexo::SostCells(*states[0], false),
            (std::vector<std::wstring>{L"1", L"Дверь", L"Открыта дверь шахты", L"", L"\u2714", L"\u2714"}))
      << "input 32 is the first";
  EXPECT_EQ(vexo::SostCells(*states[0], true)[4], L"X");
}

TEST_F(Tables, DeletedEntriesStayUndefinedAndTheEmptyTableLeavesTheDocument) {
  Load(L"<TabOut><Out Number=\"1\" ShortOn=\"a\"/><Out Number=\"2\" ShortOn=\"b\"/></TabOut>");
  ASSERT_EQ(vexo::DefinedOuts(m_out).size(), 2u);
  // Deleting an output keeps its entry in the table, so Find(1) below still returns an object
  // whose Defined flag can be read. Only the XML element goes.
  vexo::DeleteOut(m_out, *m_out.Find(1));
  EXPECT_EQ(m_out.size(), 2u) << "the entry stays as an undefined number";
  EXPECT_FALSE(m_out.Find(1)->Defined);
  EXPECT_TRUE(m_out.m_modified);
  EXPECT_EQ(vexo::DefinedOuts(m_out).size(), 1u);
  EXPECT_EQ(Text().find(L"ShortOn=\"a\""), std::wstring::npos);
  EXPECT_NE(Text().find(L"<TabOut>"), std::wstring::npos) << "one output is still defined";
  vexo::DeleteOut(m_out, *m_out.Find(2));
  // The name is searched without angle brackets, so an empty element left behind in the short form
  // would be caught as well.
  EXPECT_EQ(Text().find(L"TabOut"), std::wstring::npos) << Text();
}

TEST_F(Tables, DeletingAnInputKeepsTheTableWhileAnotherIsDefined) {
  Load(L"<TabState><State Number=\"32\"/><State Number=\"33\"/></TabState>");
  vexo::DeleteSost(m_state, *m_state.Find(33));
  EXPECT_NE(Text().find(L"TabState"), std::wstring::npos);
  EXPECT_EQ(Text().find(L"Number=\"33\""), std::wstring::npos);
  vexo::DeleteSost(m_state, *m_state.Find(32));
  EXPECT_EQ(Text().find(L"TabState"), std::wstring::npos);
}

TEST(EntryLists, TheDeleteQuestionEndsWithTheFirstColumn) {
  // The caller passes the text of the first column, so for an input it is the shown number 1 and
  // not the stored 32.
  EXPECT_EQ(vexo::DeleteQuestion(vexo::kStrSostDelete, L"1"),
            L"Удалить описание пользовательского входа 1 ?");
  EXPECT_EQ(vexo::DeleteQuestion(vexo::kStrKeyDelete, L"15"), L"Удалить описание сервисного ключа 15 ?");
}

TEST_F(Tables, KeysSortByNumbersAsSignedAndTextsByCodeUnits) {
  // Both keys are reused for every case and keep the fields set earlier. Each case makes a the
  // smaller one, so leftovers never contradict the order being checked.
  CKeyB a(&m_key), b(&m_key);
  struct Case {
    const char* name;
    int column;
    std::function<void(CKeyB&, CKeyB&)> set;
  };
  // The pairs are picked so that another rule would turn them round: region 2 precedes 10, though
  // as text "10" comes first, and -5 precedes 3, though as unsigned it would be huge. For owners
  // the code units decide: Я is U+042F and а is U+0430, z is U+007A and А is U+0410.
  const Case cases[] = {
      {"number", 0, [](CKeyB& x, CKeyB& y) { x.Number = -5, y.Number = 3; }},
      {"level", 2, [](CKeyB& x, CKeyB& y) { x.Level = -1, y.Level = 0; }},
      {"region", 3, [](CKeyB& x, CKeyB& y) { x.Prefix = 2, y.Prefix = 10; }},
      {"owner: capital Cyrillic first", 1, [](CKeyB& x, CKeyB& y) { x.Owner = L"Я", y.Owner = L"а"; }},
      {"owner: Latin before Cyrillic", 1, [](CKeyB& x, CKeyB& y) { x.Owner = L"z", y.Owner = L"А"; }},
      {"remarks", 4, [](CKeyB& x, CKeyB& y) { x.Comm = L"Б", y.Comm = L"Бв"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(a, b);
    EXPECT_TRUE(vexo::KeyLess(c.column, a, b));
    EXPECT_FALSE(vexo::KeyLess(c.column, b, a));
    // A key is not less than itself; standard sorting needs such a strict order, and an "or equal"
    // comparison would break it.
    EXPECT_FALSE(vexo::KeyLess(c.column, a, a));
  }
}

TEST_F(Tables, ANewKeyIsAppendedWithItsElementAndAChangedKeysElementIsRewritten) {
  Load(L"<TabKey><Key Number=\"15\" Owner=\"Иванов\"/></TabKey>");
  auto key = std::make_unique<CKeyB>(&m_key);
  key->Number = 16;
  key->Owner = L"Петров";
  // Ownership moves into the table here, so the test goes on with the returned plain pointer,
  // which must be the table's last entry.
  CKeyB* filed = vexo::FileNewKey(m_key, std::move(key));
  EXPECT_EQ(m_key.back().get(), filed);
  EXPECT_TRUE(m_key.m_modified);
  EXPECT_NE(Text().find(L"Owner=\"Петров\""), std::wstring::npos);
  // Filing the new key has set the flag, so it is cleared to prove that KeyChanged sets it again
  // by itself.
  m_key.m_modified = false;
  CKeyB& first = *m_key.front();
  first.Owner = L"Сидоров";
  vexo::KeyChanged(m_key, first);
  EXPECT_TRUE(m_key.m_modified);
  EXPECT_NE(Text().find(L"Owner=\"Сидоров\""), std::wstring::npos) << "the structure save writes the change";
  EXPECT_EQ(Text().find(L"Иванов"), std::wstring::npos);
}

TEST_F(Tables, DeletingAKeyRemovesItAndItsElement) {
  Load(L"<TabKey><Key Number=\"15\"/><Key Number=\"16\"/></TabKey>");
  // Unlike an output, a deleted key leaves the table altogether: the size drops to 1 and the
  // lookup gives null, so no reference to it may be used afterwards.
  vexo::DeleteKey(m_key, *m_key.FindByNumber(15));
  EXPECT_EQ(m_key.size(), 1u);
  EXPECT_EQ(m_key.FindByNumber(15), nullptr);
  EXPECT_TRUE(m_key.m_modified);
  EXPECT_EQ(Text().find(L"Number=\"15\""), std::wstring::npos);
  EXPECT_NE(Text().find(L"Number=\"16\""), std::wstring::npos);
}

TEST_F(Tables, AKeyNumberIsUsedWhenAnotherKeyHasIt) {
  Load(L"<TabKey><Key Number=\"15\"/><Key Number=\"16\"/></TabKey>");
  CKeyB& first = *m_key.front();
  EXPECT_TRUE(vexo::KeyNumberUsed(m_key, first, 16));
  EXPECT_FALSE(vexo::KeyNumberUsed(m_key, first, 15)) << "its own number";
  // This key is not in the table, so no entry counts as its own and 15 is already taken for it,
  // while the first key may keep 15.
  CKeyB fresh(&m_key);
  EXPECT_TRUE(vexo::KeyNumberUsed(m_key, fresh, 15));
  EXPECT_FALSE(vexo::KeyNumberUsed(m_key, fresh, 17));
}

}  // namespace
