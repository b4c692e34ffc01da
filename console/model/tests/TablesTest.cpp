/*
 * Checks how the console's tables of outputs, states, keys and devices are read from XML, changed
 * and written back. Apart from the modified flags, the tests load a literal document into a
 * TestRoot, pass one of its elements to XMLLoad of a table or a single entry, and compare members
 * or the text of the whole document. An entry keeps a handle to its element in m_element, so a
 * save changes that element in place and the result shows in the root's document. The save tests
 * therefore give the entry an element first, by loading it or by assigning m_element.
 */
#include <gtest/gtest.h>

#include "console/model/RootB.h"
#include "console/model/TabTermDevB.h"
#include "console/model/tests/TestRoot.h"
#include "platform/text/Text.h"

namespace {

std::wstring Text(const TestRoot& root) { return root.m_document.Text(); }

}  // namespace

// An Out whose Number is already in the table replaces the earlier one, so one entry remains, with
// ShortOn "second". Keys sharing a Number stay side by side, and FindByNumber gives the first in
// document order, owner "a".
TEST(Tables, OutputsKeepTheLastOfANumberKeysKeepBoth) {
  TestRoot root;
  root.Load(
      L"<PULT><TabOut><Out Number=\"1\" ShortOn=\"first\"/><Out Number=\"1\" ShortOn=\"second\"/>"
      L"<out Number=\"2\"/></TabOut>"
      L"<TabKey><Key Number=\"5\" Owner=\"a\"/><Key Number=\"5\" Owner=\"b\"/></TabKey></PULT>");
  root.TabOut.XMLLoad(TestRoot::Child(root.m_element, L"TabOut"));
  root.TabKey.XMLLoad(TestRoot::Child(root.m_element, L"TabKey"));
  ASSERT_EQ(root.TabOut.size(), 1u);  // "out" is not "Out"
  EXPECT_EQ(root.TabOut.Find(1)->ShortOn, L"second");
  EXPECT_EQ(root.TabOut.Find(1)->m_parent, &root.TabOut);
  ASSERT_EQ(root.TabKey.size(), 2u);
  EXPECT_EQ(root.TabKey.FindByNumber(5)->Owner, L"a");
  // An unknown number gives null, not an exception.
  EXPECT_EQ(root.TabKey.FindByNumber(6), nullptr);
}

TEST(Tables, EntryReadingRules) {
  TestRoot root;
  root.Load(
      L"<PULT><Out Number=\"3\" ShortOn=\"  Вкл  \" Disabl=\"1\"/><Out/>"
      L"<State Number=\"10\"/><Key Owner=\"  Охрана \"/><Dev Short=\"Д\"/></PULT>");
  const vexo::XmlNode out = root.m_element.FirstChild();
  COutB fresh(0, &root.TabOut);
  fresh.XMLLoad(out);
  // The blanks round an output's text are trimmed on load; a key's Owner, further down, keeps
  // them.
  EXPECT_EQ(fresh.ShortOn, L"Вкл");
  EXPECT_EQ(fresh.Disabl, 1);
  EXPECT_TRUE(fresh.Defined);
  fresh.XMLLoad(out.NextSibling());  // absent attributes keep what the entry held
  EXPECT_EQ(fresh.ShortOn, L"Вкл");
  EXPECT_EQ(fresh.Number, 3);

  CStateB state(0, &root.TabState);
  state.XMLLoad(TestRoot::Child(root.m_element, L"State"));
  // The element carries only Number, so 1 and 11 are what a state holds when Pulsar and GroupSost
  // are absent.
  EXPECT_EQ(state.Pulsar, 1);
  EXPECT_EQ(state.GroupSost, 11);
  CKeyB key(&root.TabKey);
  key.XMLLoad(TestRoot::Child(root.m_element, L"Key"));
  EXPECT_EQ(key.Owner, L"  Охрана ");
  CTermDevB dev(nullptr);
  EXPECT_EQ(dev.Typ, -1);
  dev.XMLLoad(TestRoot::Child(root.m_element, L"Dev"));
  // A device differs from an output here: Typ goes from -1 to 0 when the attribute is absent,
  // instead of keeping its earlier value.
  EXPECT_EQ(dev.Typ, 0);
  EXPECT_EQ(dev.Short, L"Д");

  const COutB copy(fresh);
  EXPECT_EQ(copy.ShortOn, L"Вкл");
  EXPECT_TRUE(copy.Defined);
  // A copy takes the values and the Defined flag but not the link to the XML element, so it has no
  // place in the document.
  EXPECT_TRUE(copy.m_element.IsNull());
}

// State 1 is stored before "2x" fails to read as a number. The exception then ends the load, so
// state 3 is not reached and a caller that catches ErrorXML is left with a partly filled table.
TEST(Tables, AFailingEntryStopsTheTableAndKeepsWhatCameBefore) {
  TestRoot root;
  root.Load(
      L"<PULT><TabState><State Number=\"1\"/><State Number=\"2x\"/><State Number=\"3\"/></TabState></PULT>");
  try {
    root.TabState.XMLLoad(root.m_element.FirstChild());
    // Non-fatal, so the checks after the catch still run when nothing was thrown.
    ADD_FAILURE() << "no exception";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Ошибка при чтении параметра Number элемента State");
  }
  ASSERT_EQ(root.TabState.size(), 1u);
  EXPECT_TRUE(root.TabState.IsDefined(1));
  EXPECT_FALSE(root.TabState.IsDefined(3));
}

TEST(Tables, WhatTheNodesDoNotOwnSurvivesALoadAndASave) {
  TestRoot root;
  root.Load(
      L"<?xml version=\"1.0\" encoding=\"windows-1251\"?><PULT Own=\"1\"><TabKey Mark=\"m\"><!-- by hand "
      L"--><Key Number=\"1\" Owner=\"a\" Extra=\"x\">"
      L"<Note Text=\"n\"/></Key><Other/></TabKey></PULT>");
  root.TabKey.XMLLoad(root.m_element.FirstChild());
  CKeyB* key = root.TabKey.FindByNumber(1);
  key->Owner = L"b";
  // Level is missing in the loaded element. The save adds it even at 0, along with Prefix and
  // Comm, after the attributes already there.
  key->Level = 0;
  key->XMLSave();
  root.TabKey.XMLSave();
  EXPECT_EQ(Text(root),
            L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
            L"<PULT Own=\"1\">\n\t<TabKey Mark=\"m\">\n\t\t<!-- by hand -->\n"
            L"\t\t<Key Number=\"1\" Owner=\"b\" Extra=\"x\" Level=\"0\" Prefix=\"0\" Comm=\"\">\n"
            L"\t\t\t<Note Text=\"n\" />\n\t\t</Key>\n\t\t<Other />\n\t</TabKey>\n</PULT>\n");
}

TEST(Tables, SavedAttributes) {
  TestRoot root;
  root.Load(
      L"<PULT><TabOut><Out/></TabOut><TabDev><Dev Address=\"4\" Short=\"s\" Typ=\"2\"/></TabDev></PULT>");
  root.TabOut.XMLLoad(root.m_element.FirstChild());
  // An Out without a Number is filed under 0.
  COutB* out = root.TabOut.Find(0);
  out->XMLSave();
  EXPECT_EQ(out->m_element.GetAttribute(L"Disabl"), L"0");
  EXPECT_EQ(out->m_element.GetAttribute(L"ShortOn"), L"");
  // An absent attribute tests false, unlike the empty but present ShortOn above.
  EXPECT_FALSE(out->m_element.GetAttribute(L"IdDB"));

  CTabTermDevB devs(&root);
  devs.XMLLoad(root.m_element.FirstChild().NextSibling());
  CTermDevB* dev = devs.Find(4);
  ASSERT_NE(dev, nullptr);
  dev->Address = 0;
  dev->Short.clear();
  dev->Typ = -1;
  dev->XMLSave();
  // A device drops Address at 0 and Short when empty, where an output writes "0" and "". Typ is
  // written even at -1.
  EXPECT_FALSE(dev->m_element.GetAttribute(L"Address"));
  EXPECT_FALSE(dev->m_element.GetAttribute(L"Short"));
  EXPECT_EQ(dev->m_element.GetAttribute(L"Typ"), L"-1");
}

TEST(Tables, CreateAllMakesOneTableElementAndOnlyTheUserStates) {
  TestRoot root;
  root.Load(L"<PULT><LIFT/></PULT>");
  CTabStateB states(&root);
  states.m_parent = &root;
  for (int n : {1, 32, 40}) {
    auto s = std::make_unique<CStateB>(n, nullptr);
    states.Add(std::move(s));
  }
  // The lift's table: its owner's element is the lift's.
  root.m_element = root.m_element.FirstChild();
  // The table element goes under the owner's m_element as it is now, so the reassignment above has
  // to come first. Of states 1, 32 and 40 only 32 gets an element.
  states.XMLCreateAll();
  EXPECT_EQ(Text(root),
            L"<PULT>\n\t<LIFT>\n\t\t<TabState>\n\t\t\t<State Number=\"32\" ShortName=\"\" MesForLog=\"\""
            L" InsLog=\"0\" Pulsar=\"1\" GroupSost=\"11\" Disabl=\"0\" />\n\t\t</TabState>\n\t</LIFT>\n"
            L"</PULT>\n");
  EXPECT_TRUE(states.IsDefined(32));
  EXPECT_FALSE(states.IsDefined(1));
  EXPECT_FALSE(states.NoneDefined());
  EXPECT_FALSE(states.IsDefined(99));
  CTabOutB empty(&root);
  EXPECT_TRUE(empty.NoneDefined());
}

TEST(Tables, RemovingTheLastDeviceLeavesAnEmptyTable) {
  TestRoot root;
  root.Load(L"<PULT><TabDev><Dev Address=\"1\"/></TabDev></PULT>");
  CTabTermDevB devs(&root);
  devs.XMLLoad(root.m_element.FirstChild());
  CTermDevB* dev = devs.Find(1);
  dev->XMLRemove();  // called while the device is still in the table
  // Ends the device's time in the table, so dev must not be used after this. The TabDev element
  // stays, empty, and the table keeps its handle to it.
  devs.erase(1);
  EXPECT_EQ(Text(root), L"<PULT>\n\t<TabDev />\n</PULT>\n");
  EXPECT_FALSE(devs.m_element.IsNull());
}

TEST(Tables, ModifiedFlags) {
  TestRoot root;
  EXPECT_FALSE(root.IsModified());
  root.TabKey.Append(root.CreateKey())->m_modified = true;
  EXPECT_TRUE(root.TabKey.IsModified());
  EXPECT_TRUE(root.IsModified());
  // Clearing has to reach down to the key: its flag alone made the root answer true above.
  root.ClearModified();
  EXPECT_FALSE(root.IsModified());
  root.TabOut.m_modified = true;
  EXPECT_TRUE(root.IsModified());
}

// Each attribute reaches its own member and is written back from it, in the order a new
// element has always had.
TEST(Tables, OutputAndStateEntriesLoadAndSaveEachAttributeInItsPlace) {
  struct Case {
    const char* name;
    const wchar_t* element;
    std::wstring saved;  // an element that starts empty, after the save (the loaded one is in
                         // another order, so only the saved one can match)
  };
  // Each attribute has a value of its own, so two members swapped in the load alone or in the save
  // alone would change the saved text.
  const Case cases[] = {
      {"output",
       L"<Out InsLog=\"6\" Disabl=\"5\" LongOff=\"d\" ShortOff=\"c\" LongOn=\"b\" ShortOn=\"a\" "
       L"Number=\"4\"/>",
       L"<Out Number=\"4\" ShortOn=\"a\" LongOn=\"b\" ShortOff=\"c\" LongOff=\"d\" Disabl=\"5\" InsLog=\"6\" "
       L"/>"},
      {"state",
       L"<State Disabl=\"8\" GroupSost=\"7\" Pulsar=\"6\" InsLog=\"5\" MesForLog=\"b\" ShortName=\"a\" "
       L"Number=\"4\"/>",
       L"<State Number=\"4\" ShortName=\"a\" MesForLog=\"b\" InsLog=\"5\" Pulsar=\"6\" GroupSost=\"7\" "
       L"Disabl=\"8\" />"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRoot root;
    const bool output = std::wstring_view(c.element).starts_with(L"<Out");
    root.Load(std::wstring(L"<PULT>") + c.element + (output ? L"<Out/>" : L"<State/>") + L"</PULT>");
    const vexo::XmlNode loaded = root.m_element.FirstChild();
    const vexo::XmlNode empty = loaded.NextSibling();
    if (output) {
      COutB entry(0, &root.TabOut);
      entry.XMLLoad(loaded);
      // Saving into the empty second element makes the entry write its full set of attributes in
      // its own order; the loaded element would keep the order it came with.
      entry.m_element = empty;
      entry.XMLSave();
    } else {
      CStateB entry(0, &root.TabState);
      entry.XMLLoad(loaded);
      entry.m_element = empty;
      entry.XMLSave();
    }
    const std::wstring text = Text(root);
    EXPECT_NE(text.find(c.saved), std::wstring::npos) << vexo::ToUtf8(text);
  }
}
