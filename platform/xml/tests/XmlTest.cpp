/*
 * Drives the XML document, node, attribute writer and read-back check through their own calls and
 * compares the results with expected texts, positions and bytes. Tests that need files work in a
 * temporary folder: they write bytes there, load them into a document, save it and read the bytes
 * back. Tests of lifetime hook pugixml's allocator and compare the number of live blocks before
 * and after. Where two routes should agree, one serves as the reference for the other: the node's
 * own sets for the writer, a wide text load for a file load, the wide comparison for the UTF-8
 * one.
 */
#include "platform/xml/Xml.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Text.h"
#include "platform/xml/detail/XmlReadBack.h"

namespace fs = std::filesystem;
using vexo::XmlDocument;
using vexo::XmlNode;

namespace {

class XmlFiles : public ::testing::Test {
 protected:
  // Declared before m_dir, whose initializer calls Path() on it: members are built in the order
  // they are declared, so swapping the two would read a folder object that does not exist yet.
  vexo::test::TempDir m_temp;
  fs::path m_dir = m_temp.Path();
};

// Gives back the document even when the load failed, since an ASSERT cannot stand in a function
// that returns a value; a test then goes on with an empty document and fails further down as well.
// The reason is narrowed one character at a time, so only its ASCII part is readable in the
// message.
XmlDocument Loaded(std::wstring_view text) {
  XmlDocument doc = XmlDocument::Create();
  const auto r = doc.LoadText(text);
  EXPECT_TRUE(r) << std::string(r.reason.begin(), r.reason.end());
  return doc;
}

// Counts the blocks pugixml holds, a document's nodes and texts among them: a document's storage
// is gone once the blocks it held are.
class XmlHandles : public ::testing::Test {
 protected:
  // The old functions are saved before the counting ones are set: the counting ones call the saved
  // ones, so saving afterwards would make Allocate call itself without end. Blocks still come from
  // the saved allocator, so one taken before the hook can be freed under it, and the other way
  // round.
  XmlHandles() {
    s_allocate = pugi::get_memory_allocation_function();
    s_deallocate = pugi::get_memory_deallocation_function();
    pugi::set_memory_management_functions(Allocate, Deallocate);
  }
  ~XmlHandles() override { pugi::set_memory_management_functions(s_allocate, s_deallocate); }
  // The count is static and carries over from test to test, so only a difference means anything:
  // take the value first, work, then compare with it.
  static long Live() { return s_live.load(); }

 private:
  // Counts a block only once it exists, so a failed allocation, which pugixml will not free later,
  // leaves the count as it was.
  static void* Allocate(std::size_t size) {
    void* block = s_allocate(size);
    if (block != nullptr) ++s_live;
    return block;
  }
  static void Deallocate(void* block) {
    if (block != nullptr) --s_live;
    s_deallocate(block);
  }
  // pugixml takes plain function pointers with no argument for a context, so the functions that do
  // the counting and all they use have to be static.
  static inline pugi::allocation_function s_allocate = nullptr;
  static inline pugi::deallocation_function s_deallocate = nullptr;
  static inline std::atomic<long> s_live{0};
};

}  // namespace

TEST_F(XmlFiles, Cp1251FileLoadsAndSavesInCp1251) {
  // "Улица" and "Дом №1" in Windows-1251, as the earlier console writes its structure files.
  const std::string file =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
      "<PULT Name=\"\xD3\xEB\xE8\xF6\xE0\"><DISP Name=\"\xC4\xEE\xEC \xB9"
      "1\"/></PULT>\r\n";
  ASSERT_TRUE(vexo::WriteFileAtomically(m_dir / "in.XML", file));
  XmlDocument doc = XmlDocument::Create();
  ASSERT_TRUE(doc.LoadFile(m_dir / "in.XML"));
  XmlNode pult = doc.DocumentElement();
  EXPECT_EQ(pult.GetAttribute(L"Name"), L"Улица");
  EXPECT_EQ(pult.FirstChild().GetAttribute(L"Name"), L"Дом №1");
  // pugixml gives a declaration a node type of its own; the object tree shows it as a processing
  // instruction with the name xml.
  EXPECT_EQ(doc.FirstChild().Type(), vexo::XmlNodeType::ProcessingInstruction);
  EXPECT_EQ(doc.FirstChild().Name(), L"xml");

  // A character the code page lacks must survive as a reference, not become '?'.
  pult.SetAttribute(L"Comment", L"Лифт \u4E2D");
  ASSERT_TRUE(doc.Save(m_dir / "out.XML"));
  const auto saved = vexo::ReadWholeFile(m_dir / "out.XML");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->starts_with("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
  EXPECT_NE(saved->find("Name=\"\xD3\xEB\xE8\xF6\xE0\""), std::string::npos);
  // The four Cyrillic letters keep their one-byte form and only U+4E2D turns into a reference, in
  // decimal: 0x4E2D is 20013. The second load then has to turn the reference back into the
  // character.
  EXPECT_NE(saved->find("Comment=\"\xCB\xE8\xF4\xF2 &#20013;\""), std::string::npos);

  XmlDocument again = XmlDocument::Create();
  ASSERT_TRUE(again.LoadFile(m_dir / "out.XML"));
  EXPECT_EQ(again.DocumentElement().GetAttribute(L"Comment"), L"Лифт \u4E2D");
  EXPECT_EQ(again.DocumentElement().FirstChild().GetAttribute(L"Name"), L"Дом №1");
}

// With no declaration in the document, the save writes UTF-8 and adds no declaration of its own:
// the nine letters of the name come out as 18 bytes. The same document is then asked to load an
// absent file, so the last check shows that a load that fails before any parsing leaves the tree
// alone.
TEST_F(XmlFiles, DocumentWithoutDeclarationSavesUtf8AndMissingFileFails) {
  XmlDocument doc = Loaded(L"<Disp Name=\"Диспетчер\"/>");
  ASSERT_TRUE(doc.Save(m_dir / "u.XML"));
  EXPECT_EQ(vexo::ReadWholeFile(m_dir / "u.XML"),
            "<Disp Name=\"\xD0\x94\xD0\xB8\xD1\x81\xD0\xBF\xD0\xB5"
            "\xD1\x82\xD1\x87\xD0\xB5\xD1\x80\" />\n");
  const auto r = doc.LoadFile(m_dir / "absent.XML");
  EXPECT_FALSE(r);
  EXPECT_EQ(r.code, static_cast<std::uint32_t>(ENOENT));
  EXPECT_EQ(doc.DocumentElement().GetAttribute(L"Name"), L"Диспетчер");
}

TEST_F(XmlFiles, FailuresOnCyrillicNamesAreReportedNotThrown) {
  XmlDocument doc = Loaded(L"<Disp/>");
  const fs::path missing = m_dir / "нет" / "Оператор.XML";  // UTF-8 bytes, whatever the locale
  // The folder of this path does not exist either, so the save has nowhere to write. Its failure
  // has to come back as a result whose wide reason still holds the Cyrillic file name; converting
  // the path by the locale could throw or lose the letters.
  const auto saved = doc.Save(missing);
  EXPECT_FALSE(saved);
  EXPECT_NE(saved.reason.find(L"Оператор.XML"), std::wstring::npos);
  const auto loaded = doc.LoadFile(missing);
  EXPECT_EQ(loaded.code, static_cast<std::uint32_t>(ENOENT));
  EXPECT_NE(loaded.reason.find(L"Оператор.XML"), std::wstring::npos);
}

TEST(Xml, MalformedTextIsRefusedWithPositionAndOldContentKept) {
  struct Case {
    const char* name;
    std::wstring text;
    std::size_t line, column;
  };
  // Columns count from 1. In "<A/><B/>" the first element takes columns 1 to 4 and the second "<"
  // column 5, so the refused name is at 6. The lone declaration is 21 characters long, so the
  // missing element is reported at 22, just past the end. A repeated attribute is placed at the
  // name of its element, not at the repeat: in the last case C stands at column 20.
  const Case cases[] = {
      {"unclosed tag", L"<PULT>\n  <DISP Name=\"Б\">\n</PULT>", 3, 3},
      {"two top-level elements", L"<A/><B/>", 1, 6},
      {"no element", L"<?xml version=\"1.0\"?>", 1, 22},
      {"empty", L"", 1, 1},
      {"bad attribute", L"<A x=1/>", 1, 6},
      {"a repeated attribute", L"<A>\n <LIFT Lat=\"x\" Long=\"1\" Lat=\"55.75\"/></A>", 2, 3},
      {"a repeat deep down among many", L"<A a=\"1\" b=\"2\"><B><C p=\"1\" q=\"\" r=\"\" s=\"\" t=\"\" p=\"1\"/></B></A>", 1, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XmlDocument doc = Loaded(L"<PULT Name=\"kept\"/>");
    // Held over the failed load, so that the comparison below can tell the same node from an equal
    // one in a rebuilt tree.
    const XmlNode old = doc.DocumentElement();
    const auto r = doc.LoadText(c.text);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.code, vexo::xmlcode::kFail);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.column, c.column);
    EXPECT_NE(r.Text().find(L"line"), std::wstring::npos);
    EXPECT_EQ(doc.DocumentElement(), old);
    EXPECT_EQ(doc.DocumentElement().GetAttribute(L"Name"), L"kept");
  }
}

TEST(Xml, ElementNamesMatchExactlyOrWithoutAsciiCase) {
  XmlDocument doc = Loaded(L"<disp><Пульт/></disp>");
  const XmlNode e = doc.DocumentElement();
  EXPECT_FALSE(e.NameIs(L"DISP"));
  EXPECT_TRUE(e.NameIs(L"disp"));
  EXPECT_TRUE(e.NameIsNoCase(L"DISP"));
  EXPECT_TRUE(e.NameIsNoCase(L"Disp"));
  EXPECT_FALSE(e.NameIsNoCase(L"DIS"));
  // Only ASCII letters fold: Cyrillic case still counts.
  EXPECT_TRUE(e.FirstChild().NameIsNoCase(L"Пульт"));
  EXPECT_FALSE(e.FirstChild().NameIsNoCase(L"ПУЛЬТ"));
}

TEST(Xml, ElementNamesWithoutAsciiCaseAgainstEveryKindOfName) {
  // Each node's name against each asked name, as the wide names compare.
  XmlDocument doc = Loaded(L"<E><LIFT/><lifts/><Лифт/><Lift1/><?Lift x?>Lift<![CDATA[c]]></E>");
  // The last name is five characters long, "LIFT" with a NUL after it. It must not match the
  // element LIFT, as it would if the comparison stopped at the NUL.
  const std::wstring asked[] = {L"LIFT",  L"lift",           L"LIFTS", L"Лифт",
                                L"ЛИФТ",  L"LIFT1",          L"LIF",   L"#text",
                                L"#TEXT", L"#cdata-section", L"",      std::wstring(L"LIFT\0", 5)};
  int children = 0;
  for (XmlNode child = doc.DocumentElement().FirstChild(); child; child = child.NextSibling(), ++children) {
    for (const std::wstring& name : asked) {
      SCOPED_TRACE(vexo::ToUtf8(child.Name() + L" / " + name));
      EXPECT_EQ(child.NameIsNoCase(name), vexo::EqualsNoCaseAscii(child.Name(), name));
    }
  }
  // Makes sure the loop saw what it was meant to: four elements, an instruction, a text and a
  // CDATA section. A walk that ended early would otherwise pass with names unchecked.
  EXPECT_EQ(children, 7);
  EXPECT_TRUE(doc.DocumentElement().FirstChild().NameIsNoCase(L"lift"));
  // A null node has no name, and that is not the same as an empty one: it does not match even the
  // empty name.
  EXPECT_FALSE(XmlNode().NameIsNoCase(L""));
}

TEST(Xml, RemovedAndReplacedNodesStayUsable) {
  XmlDocument doc = Loaded(L"<PULT><TabOut><Out Number=\"1\"/></TabOut><TabKey/></PULT>");
  XmlNode pult = doc.DocumentElement();
  XmlNode tabOut = pult.FirstChild();
  XmlNode out = tabOut.FirstChild();
  // The removed element is moved under the storage's hidden limbo element instead of being freed,
  // which is why tabOut and out stay good. Parent, NextSibling and the text of the document must
  // therefore hide the limbo: seen through pugixml alone, tabOut still has a parent.
  ASSERT_EQ(pult.RemoveChild(tabOut), tabOut);
  EXPECT_TRUE(tabOut.Parent().IsNull());
  EXPECT_TRUE(tabOut.NextSibling().IsNull());
  // Handles into the removed subtree are still good, and the document no longer shows it.
  EXPECT_EQ(out.GetAttribute(L"Number"), L"1");
  EXPECT_TRUE(out.SetAttribute(L"ShortOn", L"Вкл"));
  EXPECT_EQ(doc.Text(), L"<PULT>\n\t<TabKey />\n</PULT>\n");
  EXPECT_TRUE(pult.RemoveChild(tabOut).IsNull());  // not its child any more

  XmlNode state = doc.CreateElement(L"TabState");
  XmlNode tabKey = pult.FirstChild();
  // The new node is the first argument and the replaced one the second; the replaced one is
  // returned. Here state comes out of limbo into the tree and tabKey goes the other way.
  EXPECT_EQ(pult.ReplaceChild(state, tabKey), tabKey);
  EXPECT_EQ(pult.FirstChild(), state);
  EXPECT_EQ(state.Parent(), pult);
  // Appending moves a node of the same document back into place.
  EXPECT_EQ(pult.AppendChild(tabOut), tabOut);
  EXPECT_EQ(doc.Text(),
            L"<PULT>\n\t<TabState />\n\t<TabOut>\n\t\t<Out Number=\"1\" ShortOn=\"Вкл\" />\n"
            L"\t</TabOut>\n</PULT>\n");
  EXPECT_TRUE(tabOut.AppendChild(pult).IsNull());  // into its own subtree
}

TEST(Xml, NodesOfAnotherDocumentAreCopiedNotShared) {
  XmlDocument from = Loaded(L"<TabKey><Key Number=\"7\"/></TabKey>");
  XmlDocument to = Loaded(L"<PULT/>");
  const XmlNode key = from.DocumentElement().FirstChild();
  // The returned handle is the one to go on with: for a node of another document it names the
  // copy, while key stays where it was, under its old parent. The two attribute values, 8 and 7,
  // show that nothing is shared.
  const XmlNode copy = to.DocumentElement().AppendChild(key);
  ASSERT_FALSE(copy.IsNull());
  EXPECT_FALSE(copy == key);
  EXPECT_TRUE(copy.SetAttribute(L"Number", L"8"));
  EXPECT_EQ(key.GetAttribute(L"Number"), L"7");
  EXPECT_EQ(key.Parent(), from.DocumentElement());
  from = XmlDocument();  // the source document may go; the copy is the target's own
  EXPECT_EQ(to.Text(), L"<PULT>\n\t<Key Number=\"8\" />\n</PULT>\n");
}

TEST(Xml, NodesOutliveAReloadOfTheirDocument) {
  XmlDocument doc = Loaded(L"<PULT Name=\"old\"><DISP/></PULT>");
  const XmlNode oldDisp = doc.DocumentElement().FirstChild();
  // oldDisp is a node handle that is alive during the load, so the storage keeps the replaced tree
  // among the retired ones instead of freeing it. Without such a handle the old tree would go at
  // this point.
  ASSERT_TRUE(doc.LoadText(L"<PULT Name=\"new\"/>"));
  EXPECT_EQ(oldDisp.Name(), L"DISP");
  EXPECT_EQ(doc.DocumentElement().GetAttribute(L"Name"), L"new");
  // An old node is no part of the new tree: appending it copies.
  const XmlNode copy = doc.DocumentElement().AppendChild(oldDisp);
  EXPECT_FALSE(copy == oldDisp);
  EXPECT_EQ(doc.Text(), L"<PULT Name=\"new\">\n\t<DISP />\n</PULT>\n");
}

TEST_F(XmlHandles, ADocumentLivesAsLongAsAnyOfItsHandles) {
  // What a case leaves alive: one of the two is set and the other is null, so the document's
  // storage hangs on that single handle.
  struct Held {
    XmlDocument document;
    XmlNode node;
  };
  // Each takes the only handle of a document and keeps one other.
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas capture nothing. The document comes by
    // value and is the only handle to it; when the call returns it is gone, and only what the case
    // put in Held can keep the storage.
    Held (*keep)(XmlDocument doc);
  };
  const Case cases[] = {
      {"a node of the document",
       [](XmlDocument doc) -> Held {
         return {{}, doc.DocumentElement()};
       }},
      {"a copy of a node that went",
       [](XmlDocument doc) -> Held {
         XmlNode node = doc.DocumentElement();
         const XmlNode copy = node;
         node = XmlNode();
         return {{}, copy};
       }},
      {"a node moved from another",
       [](XmlDocument doc) -> Held {
         XmlNode node = doc.DocumentElement();
         const XmlNode moved = std::move(node);
         // A move hands the reference over, so the node moved from must be null. If it still named
         // the document, the count would be dropped twice for one reference.
         EXPECT_TRUE(node.OwnerDocument().IsNull());
         return {{}, moved};
       }},
      {"a node copied over one of another document",
       [](XmlDocument doc) -> Held {
         // The handle is the last one to the DISP document once the temporary is gone, so the
         // assignment below has to release that document too. If it forgot to, the live count at
         // the end would stay above the starting one.
         XmlNode node = Loaded(L"<DISP/>").DocumentElement();
         node = doc.DocumentElement();
         return {{}, node};
       }},
      {"a node moved over one of another document",
       [](XmlDocument doc) -> Held {
         XmlNode node = Loaded(L"<DISP/>").DocumentElement();
         XmlNode pult = doc.DocumentElement();
         node = std::move(pult);
         return {{}, node};
       }},
      {"a node assigned to itself",
       [](XmlDocument doc) -> Held {
         XmlNode node = doc.DocumentElement();
         // Leaves node as the only handle before it is assigned to itself. An assignment that
         // released the old reference before taking the new one would bring the count to zero and
         // free the storage it is about to keep; with doc still alive that mistake would not show.
         doc = XmlDocument();
         const XmlNode& same = node;
         node = same;
         return {{}, node};
       }},
      {"a node moved onto itself",
       [](XmlDocument doc) -> Held {
         XmlNode node = doc.DocumentElement();
         // As with the copy above, node must be the last handle here: a move onto itself that
         // cleared the source after taking its pointer would lose the document.
         doc = XmlDocument();
         XmlNode& same = node;
         node = std::move(same);
         return {{}, node};
       }},
      {"the document of a node",
       [](XmlDocument doc) -> Held {
         return {doc.DocumentElement().OwnerDocument(), {}};
       }},
      {"a document moved from another",
       [](XmlDocument doc) -> Held {
         XmlDocument moved = std::move(doc);
         EXPECT_TRUE(doc.IsNull());
         return {moved, {}};
       }},
      {"a document copied over another",
       [](XmlDocument doc) -> Held {
         XmlDocument other = Loaded(L"<DISP/>");
         other = doc;
         return {other, {}};
       }},
      {"a document assigned to itself",
       [](XmlDocument doc) -> Held {
         const XmlDocument& same = doc;
         doc = same;
         return {doc, {}};
       }},
      {"a document moved onto itself",
       [](XmlDocument doc) -> Held {
         XmlDocument& same = doc;
         doc = std::move(same);
         return {doc, {}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so that blocks left over by one case do not spoil the result of
    // the next.
    const long before = Live();
    Held held = c.keep(Loaded(L"<PULT Name=\"a\"><DISP/></PULT>"));
    EXPECT_GT(Live(), before);
    {
      // Lives in a scope of its own because it is a handle too: if it were still there when held
      // is cleared, the storage would stay and the final count would not match.
      const XmlNode pult = held.node ? held.node : held.document.DocumentElement();
      EXPECT_EQ(pult.GetAttribute(L"Name"), L"a");
      EXPECT_EQ(pult.FirstChild().Name(), L"DISP");
    }
    // Drops the last handle. The count must return to exactly the starting value: higher means a
    // lost reference, lower means blocks freed that were not this case's.
    held = Held();
    EXPECT_EQ(Live(), before);
  }
}

TEST_F(XmlHandles, ALoadFreesTheTreesItReplacesOnceNoNodeHandleReachesThem) {
  const long before = Live();
  XmlDocument doc = XmlDocument::Create();
  ASSERT_TRUE(doc.LoadText(L"<PULT Name=\"a\"/>"));
  // The yardstick for the rest of the test. The loaded texts differ in a single letter of equal
  // length, so each tree is expected to take as many blocks as this one, and a surplus shows a
  // retired tree.
  const long oneTree = Live() - before;  // the new document's empty tree went with this load
  {
    // The one node handle alive during the next load. Because of it the tree with "a" is retired
    // and not freed, so more blocks are held than one tree needs, and the old value can still be
    // read.
    const XmlNode old = doc.DocumentElement();
    XmlDocument copy = doc;  // a handle of the document itself reaches no tree a load replaces
    ASSERT_TRUE(copy.LoadText(L"<PULT Name=\"b\"/>"));
    EXPECT_GT(Live() - before, oneTree);
    EXPECT_EQ(old.GetAttribute(L"Name"), L"a");
    EXPECT_EQ(copy.DocumentElement().GetAttribute(L"Name"), L"b");
  }
  // Both old and copy are gone now, so the storage counts no node handle and this load frees the
  // tree kept by the previous one as well as the one it replaces. That brings the blocks back to
  // those of a single tree.
  ASSERT_TRUE(doc.LoadText(L"<PULT Name=\"c\"/>"));
  EXPECT_EQ(Live() - before, oneTree);
  EXPECT_EQ(doc.DocumentElement().GetAttribute(L"Name"), L"c");
  // When the replaced trees are freed, their limbo elements go with them, and the load adds a new
  // one at the top of the new tree. A created node must land in that one and look detached, and
  // the walk past the document element must not come upon it.
  const XmlNode made = doc.CreateElement(L"DISP");
  EXPECT_TRUE(made.Parent().IsNull());
  EXPECT_FALSE(doc.DocumentElement().NextSibling());
}

TEST_F(XmlHandles, HandlesOfOneDocumentAreCopiedAndDroppedOnTwoThreads) {
  const long before = Live();
  {
    XmlDocument doc = Loaded(L"<PULT Name=\"a\"/>");
    const XmlNode pult = doc.DocumentElement();
    // Captures the node by value, so the closure holds a reference of its own, and so does the
    // copy given to the thread. Each round takes and drops one node reference and one document
    // reference; were the counts not atomic, a lost update over 2 times 50,000 rounds could free
    // the storage early or leave it behind.
    const auto copyAndDrop = [pult] {
      for (int i = 0; i < 50000; ++i) {
        const XmlNode copy = pult;
        const XmlDocument owner = copy.OwnerDocument();
      }
    };
    std::thread saver(copyAndDrop);
    copyAndDrop();
    // The join must come before doc is dropped and the blocks are counted, so that the other
    // thread no longer touches the counts.
    saver.join();
    doc = XmlDocument();
    EXPECT_EQ(pult.GetAttribute(L"Name"), L"a");
  }
  EXPECT_EQ(Live(), before);
}

TEST(Xml, CreatedNodesAttributesAndTypes) {
  XmlDocument doc = XmlDocument::Create();
  const XmlNode pi = doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\" encoding=\"windows-1251\"");
  ASSERT_FALSE(pi.IsNull());
  EXPECT_TRUE(doc.FirstChild().IsNull());  // created nodes are detached until appended
  EXPECT_EQ(doc.AppendChild(pi), pi);
  XmlNode pult = doc.AppendChild(doc.CreateElement(L"PULT"));
  ASSERT_TRUE(pult.IsElement());
  EXPECT_EQ(doc.DocumentElement(), pult);
  EXPECT_EQ(doc.Node().Type(), vexo::XmlNodeType::Document);
  EXPECT_TRUE(pult.Parent().Type() == vexo::XmlNodeType::Document);

  // Quotes, angle brackets and the ampersand are given and read back as plain characters; escaping
  // belongs to the writing of the text, not to the stored value.
  EXPECT_TRUE(pult.SetAttribute(L"Name", L"a \"b\" <c> & d"));
  EXPECT_EQ(pult.GetAttribute(L"Name"), L"a \"b\" <c> & d");
  EXPECT_TRUE(pult.SetAttribute(L"Name", L""));
  EXPECT_EQ(pult.GetAttribute(L"Name"), L"");
  EXPECT_FALSE(pult.GetAttribute(L"Other"));
  EXPECT_TRUE(pult.RemoveAttribute(L"Name"));
  // The second removal finds no such attribute and still succeeds: the result says that the
  // attribute is absent afterwards, not that something was removed.
  EXPECT_TRUE(pult.RemoveAttribute(L"Name"));
  EXPECT_FALSE(pult.GetAttribute(L"Name"));
  EXPECT_FALSE(pult.SetAttribute(L"bad name", L"x"));
  EXPECT_FALSE(pult.SetAttribute(L"", L"x"));
  // pugixml itself would let a declaration hold attributes, yet the set is refused: the content
  // given when the instruction was created stays as it is, as the text at the end of the test
  // shows.
  EXPECT_FALSE(pi.SetAttribute(L"x", L"y"));
  EXPECT_TRUE(doc.CreateElement(L"1st").IsNull());
  EXPECT_TRUE(XmlNode().FirstChild().IsNull());
  EXPECT_FALSE(XmlNode().SetAttribute(L"x", L"y"));
  EXPECT_EQ(doc.Text(), L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<PULT />\n");
}

TEST(Xml, RawLayoutShowsOnlyTheWhiteSpaceTheDocumentHolds) {
  const std::wstring text = L"<?xml version=\"1.0\"?>\n<Disp N=\"1\">\n<Pult/>\n<Pult><Um/></Pult>\n</Disp>";
  struct Case {
    const char* name;
    bool preserve;
    std::wstring want;
  };
  // The break after the declaration stands in both wanted texts, even where white space is dropped
  // on loading, so it comes from the writer. The other breaks are there only if the load kept them
  // as text nodes.
  const Case cases[] = {
      {"dropped", false, L"<?xml version=\"1.0\"?>\n<Disp N=\"1\"><Pult/><Pult><Um/></Pult></Disp>"},
      {"kept", true, text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XmlDocument doc = XmlDocument::Create();
    // Has to come before the load, since white space is kept or dropped while the text is being
    // parsed.
    doc.SetPreserveWhiteSpace(c.preserve);
    ASSERT_TRUE(doc.LoadText(text));
    EXPECT_EQ(doc.Text(vexo::XmlLayout::Raw), c.want);
    // The element walk sees the kept breaks as text nodes.
    EXPECT_EQ(doc.DocumentElement().FirstChild().IsElement(), !c.preserve);
  }
}

TEST_F(XmlFiles, Cp1251EdgesOfTheCodePageRoundTrip) {
  // Characters at the edges of the code page: their bytes, or a reference where it has none
  // (the undefined byte 0x98 reads as U+0098 and is written back as itself).
  struct Row {
    const char* name;
    std::wstring text;
    std::string bytes;
  };
  // A reference is needed wherever a byte would read back as another character: U+0099 is not what
  // byte 0x99 means in this code page, nor U+00C0 what 0xC0 means, so they become 153 and 192 in
  // decimal. U+10437 is 65536 + 1079 = 66615 and must be one reference, not two for the halves of
  // a surrogate pair.
  const Row rows[] = {
      {"yo", L"\u0401\u0451", "\xA8\xB8"},
      {"no sign and euro", L"\u2116\u20AC", "\xB9\x88"},
      {"no-break space and ghe", L"\u00A0\u0490\u0491", "\xA0\xA5\xB4"},
      {"no byte below U+0800", L"\u0099\u00C0", "&#153;&#192;"},
      {"undefined byte", L"\u0098", "\x98"},
      {"beyond the basic plane", L"a\U00010437b", "a&#66615;b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XmlDocument doc = Loaded(L"<?xml version=\"1.0\" encoding=\"windows-1251\"?><E/>");
    ASSERT_TRUE(doc.DocumentElement().SetAttribute(L"V", row.text));
    ASSERT_TRUE(doc.Save(m_dir / "edge.XML"));
    const auto saved = vexo::ReadWholeFile(m_dir / "edge.XML");
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("V=\"" + row.bytes + "\""), std::string::npos) << *saved;
    XmlDocument again = XmlDocument::Create();
    ASSERT_TRUE(again.LoadFile(m_dir / "edge.XML"));
    EXPECT_EQ(again.DocumentElement().GetAttribute(L"V"), row.text);
  }
}

TEST_F(XmlFiles, Cp1251FileReadsEveryByteAtEveryPlaceOfAWord) {
  // The file's text is converted eight bytes at a time: each high byte at each offset within a
  // word, runs of ASCII longer than a word, and a text that ends inside a word.
  std::string high;
  // The 128 bytes from 0x80 to 0xFF. None of them is a quote, an angle bracket or an ampersand, so
  // they can stand in the attribute value unescaped.
  for (int b = 0x80; b < 0x100; ++b) high += static_cast<char>(b);
  const std::string values[] = {high, "abcdefghijklmnopq" + high + "xyz", "\xC4", "0123456\xC4",
                                "01234567\xC4\xE5"};
  for (const std::string& value : values) {
    // The padding lengthens the element name and so pushes the value along one byte at a time;
    // eight steps cover the offsets within a word and the ninth comes round to the first again.
    for (int shift = 0; shift < 9; ++shift) {
      SCOPED_TRACE(testing::Message() << value.size() << " bytes after " << shift);
      const std::string pad(static_cast<std::size_t>(shift), 'p');
      // Without the tail the text ends right after the value's element, so a high byte lies close
      // to the end of the file. With it there is ASCII after the value, and its length moves the
      // end by another step.
      for (const std::string& tail : {std::string(), std::string("<!--") + pad + "-->"}) {
        const std::string file =
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?><E" + pad + " V=\"" + value + "\"/>" + tail;
        ASSERT_TRUE(vexo::WriteFileAtomically(m_dir / "bytes.XML", file));
        XmlDocument doc = XmlDocument::Create();
        ASSERT_TRUE(doc.LoadFile(m_dir / "bytes.XML"));
        EXPECT_EQ(doc.DocumentElement().GetAttribute(L"V"), vexo::FromAnsi(value));
      }
    }
  }
}

TEST(XmlAttributes, Utf8ValuesAndNamesMatchTheWideOnes) {
  XmlDocument doc = Loaded(L"<E Имя=\"Лифт\" A=\"1\" AB=\"2\"/>");
  const XmlNode e = doc.DocumentElement();
  EXPECT_EQ(e.GetAttributeUtf8(L"Имя"), "\xD0\x9B\xD0\xB8\xD1\x84\xD1\x82");
  EXPECT_EQ(e.GetAttributeUtf8(L"AB"), "2");
  // The name AB ends in B, but a name has to match from its first byte to its last.
  EXPECT_FALSE(e.GetAttributeUtf8(L"B"));
  // A name ends at a NUL, as the UTF-8 name handed to the parser library does.
  EXPECT_EQ(e.GetAttributeUtf8(std::wstring_view(L"A\0B", 3)), "1");
  // The value is cut at the NUL as well: three bytes are given and only "7" is stored.
  ASSERT_TRUE(e.SetAttributeUtf8(L"A", std::string_view("7\0x", 3)));
  EXPECT_EQ(e.GetAttribute(L"A"), L"7");
  EXPECT_FALSE(e.SetAttributeUtf8(L"1A", "x"));
  EXPECT_TRUE(vexo::XmlNameEquals("\xD0\x98\xD0\xBC\xD1\x8F", L"Имя"));
  EXPECT_FALSE(vexo::XmlNameEquals("AB", L"A"));
  EXPECT_FALSE(vexo::XmlNameEquals("A", L"AB"));
}

TEST_F(XmlFiles, Cp1251SaveNeverWritesANameThatDoesNotLoad) {
  const fs::path path = m_dir / "names.XML";
  // The undefined byte 0x98 in an element and an attribute name comes back as it was read.
  const std::string file = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<E\x98 a\x98=\"\x98\" />\n";
  ASSERT_TRUE(vexo::WriteFileAtomically(path, file));
  XmlDocument doc = XmlDocument::Create();
  ASSERT_TRUE(doc.LoadFile(path));
  ASSERT_TRUE(doc.Save(path));
  EXPECT_EQ(vexo::ReadWholeFile(path), file);

  // A name the code page cannot hold fails the save and leaves the old file.
  struct Row {
    const char* name;
    std::wstring element, attribute;
  };
  const Row rows[] = {
      {"element", L"\u4E2D", L"a"},
      {"attribute", L"E", L"b\u0101"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Loaded again for each row, so that the element appended for the row before does not make
    // this save fail in its place.
    ASSERT_TRUE(doc.LoadFile(path));
    XmlNode e = doc.CreateElement(row.element);
    ASSERT_TRUE(e);
    // The same character is harmless as a value, since a reference can stand for it there. XML has
    // no references in names, so a name the code page lacks can only fail the save, and the reason
    // has to show that name and the encoding.
    ASSERT_TRUE(e.SetAttribute(row.attribute, L"\u4E2D"));
    ASSERT_TRUE(doc.DocumentElement().AppendChild(e));
    const auto r = doc.Save(path);
    EXPECT_FALSE(r);
    EXPECT_NE(r.reason.find(row.element == L"E" ? row.attribute : row.element), std::wstring::npos);
    EXPECT_NE(r.reason.find(L"windows-1251"), std::wstring::npos);
    EXPECT_EQ(vexo::ReadWholeFile(path), file);
  }
}

TEST_F(XmlFiles, DeclarationIsReadAsTheSaveWritesItOrRefused) {
  // "Д" in Windows-1251 and in UTF-8.
  const std::string ansi = "\xC4", utf8 = "\xD0\x94";
  struct Row {
    const char* name;
    std::string file;
    bool loads;
  };
  // The declaration counts only at the very start of the file or right after a mark. A mark wins
  // for the reading: UTF-8 bytes under a windows-1251 declaration load as UTF-8. The length 22 of
  // the UTF-16 row is given by hand because the string is full of NULs: two bytes of mark and ten
  // characters of two bytes each.
  const Row rows[] = {
      {"plain windows-1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><E a=\"" + ansi + "\"/>",
       true},
      {"declaration in capitals", "<?XML version=\"1.0\" encoding=\"windows-1251\"?><E a=\"" + ansi + "\"/>",
       true},
      {"line breaks around the equals sign",
       "<?xml version=\"1.0\"\nencoding\n=\n\"windows-1251\"?><E a=\"" + ansi + "\"/>", true},
      {"UTF-8 mark and windows-1251 declaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?><E a=\"" + utf8 + "\"/>", true},
      {"UTF-16 mark", std::string("\xFF\xFE<\0E\0 \0a\0=\0\"\0\x14\x04\"\0/\0>\0", 22), true},
      {"instruction that only starts like one", "<?xmlfoo encoding=\"windows-1251\"?><E a=\"" + utf8 + "\"/>",
       true},
      {"blank before the declaration",
       " <?xml version=\"1.0\" encoding=\"windows-1251\"?><E a=\"" + ansi + "\"/>", false},
      {"byte before the declaration",
       "\x8B<?xml version=\"1.0\" encoding=\"windows-1251\"?><E a=\"" + ansi + "\"/>", false},
      {"comment before the declaration",
       "<!--c--><?xml version=\"1.0\" encoding=\"windows-1251\"?><E a=\"" + ansi + "\"/>", false},
      {"encoding given by a reference",
       "<?xml version=\"1.0\" encoding=\"windows&#45;1251\"?><E a=\"" + ansi + "\"/>", false},
      {"UTF-8 mark and an unknown encoding", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"koi8-r\"?><E/>",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path in = m_dir / "in.XML", out = m_dir / "out.XML";
    ASSERT_TRUE(vexo::WriteFileAtomically(in, row.file));
    XmlDocument doc = XmlDocument::Create();
    const auto r = doc.LoadFile(in);
    ASSERT_EQ(static_cast<bool>(r), row.loads) << std::string(r.reason.begin(), r.reason.end());
    if (!row.loads) {
      EXPECT_FALSE(r.reason.empty());
      continue;
    }
    EXPECT_EQ(doc.DocumentElement().GetAttribute(L"a"), L"Д");
    // Loading rightly is not enough: the save follows the document's own declaration, so a form
    // that the load takes but the save writes differently would show up in the second load as
    // another text or another letter.
    ASSERT_TRUE(doc.Save(out));
    XmlDocument again = XmlDocument::Create();
    ASSERT_TRUE(again.LoadFile(out));
    EXPECT_EQ(again.Text(), doc.Text());
    EXPECT_EQ(again.DocumentElement().GetAttribute(L"a"), L"Д");
  }
}

TEST_F(XmlFiles, DeepNestingSavesWithBoundedIndentation) {
  constexpr int kDepth = 5000;
  std::wstring text;
  for (int i = 0; i < kDepth; ++i) text += L"<G>";
  for (int i = 0; i < kDepth; ++i) text += L"</G>";
  XmlDocument doc = Loaded(text);
  ASSERT_TRUE(doc.Save(m_dir / "deep.XML"));
  const auto saved = vexo::ReadWholeFile(m_dir / "deep.XML");
  ASSERT_TRUE(saved);
  // Each element on its own line; no line indented past a few levels.
  std::size_t lines = 0, widest = 0;
  for (std::size_t at = 0; at < saved->size(); ++lines) {
    const std::size_t end = saved->find('\n', at);
    // Counts the tabs at the start of the line, which is its distance to the first other
    // character. Indenting by the full depth would need about 25 million tabs for this document.
    widest = std::max(widest, saved->find_first_not_of('\t', at) - at);
    at = end == std::string::npos ? saved->size() : end + 1;
  }
  // 4999 opening tags, the innermost element alone on its line, and 4999 closing tags: 9999 lines.
  EXPECT_EQ(lines, 2u * kDepth - 1);
  EXPECT_LE(widest, 32u);
  XmlDocument again = XmlDocument::Create();
  ASSERT_TRUE(again.LoadFile(m_dir / "deep.XML"));
  EXPECT_EQ(again.Text(vexo::XmlLayout::Raw), doc.Text(vexo::XmlLayout::Raw));
  // A shallow document is laid out as before.
  EXPECT_EQ(Loaded(L"<a><b><c x=\"1\">t</c></b></a>").Text(),
            L"<a>\n\t<b>\n\t\t<c x=\"1\">t</c>\n\t</b>\n</a>\n");
}

// A folder can exist and be opened and still not be read as a file, so it needs its own code and
// the system's wording, apart from the missing file tested above.
TEST_F(XmlFiles, FolderIsRefusedWithTheReason) {
  XmlDocument doc = XmlDocument::Create();
  const auto r = doc.LoadFile(m_dir);
  EXPECT_EQ(r.code, static_cast<std::uint32_t>(EISDIR));
  EXPECT_NE(r.reason.find(L"Is a directory"), std::wstring::npos);
}

TEST(XmlAttrWriter, GivesWhatTheElementsOwnSetsAndRemovesGive) {
  struct Op {
    char what;  // 's' set, 'r' remove
    std::wstring name;
    std::wstring value;
  };
  std::wstring many = L"<E";
  // Attributes a0 to a69, enough to pass the number the writer keeps at hand; one case then writes
  // to the last, removes the first and adds a new one.
  for (int i = 0; i < 70; ++i) many += L" a" + std::to_wstring(i) + L"=\"" + std::to_wstring(i) + L"\"";
  many += L"/>";
  struct Case {
    const char* name;
    std::wstring element;
    std::vector<Op> ops;
  };
  // Each case needs at least two operations, since one form swaps the last two names. Many turn on
  // comparing a value or name by words. In the case whose value holds a NUL, the parsed text
  // itself reads "0123456", a NUL, then " B", just as the ten characters given do, so a comparison
  // by length alone would run past the old value.
  const Case cases[] = {
      {"in order", L"<E A=\"1\" B=\"2\" C=\"3\"/>", {{'s', L"A", L"x"}, {'s', L"B", L"2"}, {'r', L"C", L""}}},
      {"out of order and absent",
       L"<E A=\"1\" B=\"2\" C=\"3\"/>",
       {{'s', L"C", L"c"}, {'r', L"Z", L""}, {'s', L"A", L"a"}, {'s', L"D", L"d"}, {'s', L"B", L"b"}}},
      {"remove where the next lookup starts",
       L"<E A=\"1\" B=\"2\" C=\"3\"/>",
       {{'s', L"A", L"a"}, {'r', L"B", L""}, {'s', L"C", L"c"}, {'s', L"B", L"b"}, {'r', L"A", L""}}},
      {"names beyond ASCII and with a NUL",
       L"<E Имя=\"1\" A=\"2\"/>",
       {{'s', L"Имя", L"Лифт"},
        {'s', std::wstring(L"A\0B", 3), L"n"},
        {'s', L"Ёж", L"ё"},
        {'r', L"Имя", L""}}},
      {"refused names", L"<E A=\"1\"/>", {{'s', L"1A", L"x"}, {'s', L"", L"x"}}},
      {"a value the old one begins with, and the other way",
       L"<E A=\"ab\"/>",
       {{'s', L"A", L"a"}, {'s', L"A", L"ab"}, {'s', L"A", L"abc"}, {'s', L"A", L""}}},
      {"long values the old one begins with, and the other way",
       L"<E A=\"0123456789abcdef\"/>",
       {{'s', L"A", L"0123456789abcdef"},
        {'s', L"A", L"0123456789abcdefg"},
        {'s', L"A", L"0123456789abcdef"},
        {'s', L"A", std::wstring(L"0123456789abcdef\0xyz", 20)},
        {'s', L"A", L"0123456789abcdeF"}}},
      {"values of one to two words the old one begins with, and the other way",
       L"<E A=\"01234567\" B=\"0123456789abcde\" C=\"012345678\"/>",
       {{'s', L"A", L"01234567"},
        {'s', L"B", L"0123456789abcde"},
        {'s', L"C", L"01234567"},
        {'s', L"A", L"0123456"},
        {'s', L"B", L"0123456789abcdE"},
        {'s', L"C", L"012345678"},
        {'s', L"A", std::wstring(L"0123\0567", 8)},
        {'s', L"B", L"0123456789abcd"},
        {'s', L"C", std::wstring(L"012345678\0", 10)}}},
      {"a value with a NUL that the parsed text goes on with after the old one",
       L"<E A=\"0123456\" B=\"x\"/>",
       {{'s', L"A", std::wstring(L"0123456\0 B", 10)}, {'s', L"B", L"x"}}},
      {"a value set back to the one it had",
       L"<E A=\"1\"/>",
       {{'s', L"A", L"a longer one"}, {'s', L"A", L"1"}}},
      {"an added name set again", L"<E/>", {{'s', L"A", L"1"}, {'s', L"A", L"1"}, {'s', L"A", L"2"}}},
      {"absent names, by their first letter or not",
       L"<E Name=\"1\" Lat=\"2\"/>",
       {{'r', L"Long", L""}, {'r', L"Zed", L""}, {'s', L"Zed", L"z"}, {'r', L"Zed", L""}, {'r', L"Ёж", L""}}},
      {"long values, on either side of the writer's room",
       L"<E A=\"1\"/>",
       {{'s', L"A", std::wstring(256, L'\U0001F600')},
        {'s', L"A", std::wstring(257, L'ж')},
        {'s', L"B", std::wstring(3000, L'x')}}},
      {"names about a word's length, each the start of the next",
       L"<E ABCDEFGHIJKLMNO=\"1\" ABCDEFGHIJKLMNOP=\"2\" ABCDEFGHIJKLMNOPQ=\"3\" AB=\"4\" A=\"5\"/>",
       {{'s', L"A", L"a"},
        {'s', L"AB", L"4"},
        {'s', L"ABC", L"c"},
        {'s', L"ABCDEFGHIJKLMNO", L"o"},
        {'s', L"ABCDEFGHIJKLMNOP", L"2"},
        {'r', L"ABCDEFGHIJKLMNOPQ", L""},
        {'s', L"ABCDEFGHIJKLMNOPQR", L"r"}}},
      {"more attributes than the writer holds",
       many,
       {{'s', L"a69", L"x"}, {'r', L"a0", L""}, {'s', L"b", L"y"}, {'s', L"a1", L"z"}}},
  };
  // The writer alone, with the names of the writes in their order, and with a list whose last two
  // names stand the other way round, so that the writes leave its order on the way.
  enum class Form { Plain, InOrder, LastTwoSwapped };
  for (const Case& c : cases) {
    for (const Form form : {Form::Plain, Form::InOrder, Form::LastTwoSwapped}) {
      SCOPED_TRACE(std::string(c.name) + (form == Form::Plain     ? ""
                                          : form == Form::InOrder ? ", names in order"
                                                                  : ", last two names swapped"));
      std::vector<std::wstring_view> order;
      for (const Op& op : c.ops) order.push_back(op.name);
      // Where the last two operations have the same name, the swap changes nothing and the list is
      // still in order.
      if (form == Form::LastTwoSwapped) std::swap(order[order.size() - 2], order.back());
      // Made anew for each form, so its count of departures from the order starts at zero.
      const vexo::XmlAttrNames names(order);
      // Two equal documents: one is changed through the writer, the other through the node itself,
      // which is the reference.
      XmlDocument byNode = Loaded(c.element), byWriter = Loaded(c.element);
      const XmlNode node = byNode.DocumentElement();
      std::optional<vexo::XmlAttrWriter> writer;
      if (form == Form::Plain)
        writer.emplace(byWriter.DocumentElement());
      else
        writer.emplace(byWriter.DocumentElement(), names);
      for (const Op& op : c.ops) {
        SCOPED_TRACE(std::string(op.name.begin(), op.name.end()));
        if (op.what == 's')
          EXPECT_EQ(writer->Set(op.name, op.value), node.SetAttribute(op.name, op.value));
        else
          EXPECT_EQ(writer->Remove(op.name), node.RemoveAttribute(op.name));
        // Compared after each operation and not just at the end, since a later write could cover
        // up a wrong one. The raw layout shows the order of the attributes too.
        EXPECT_EQ(byWriter.Text(vexo::XmlLayout::Raw), byNode.Text(vexo::XmlLayout::Raw));
      }
      // Writes in the list's order never look a name up: only a name with a NUL, which no element
      // holds, leaves the order (no loaded element repeats a name).
      const bool nul = std::any_of(c.ops.begin(), c.ops.end(),
                                   [](const Op& op) { return op.name.find(L'\0') != std::wstring::npos; });
      if (form == Form::InOrder) {
        EXPECT_EQ(names.OutOfOrder(), nul ? 1u : 0u);
      } else if (form == Form::LastTwoSwapped && order[order.size() - 2] != order.back()) {
        // One departure is expected, and no more even in the case that also has a name with a NUL.
        // Where the two last names are equal there is nothing to depart from, so the condition
        // leaves those out.
        EXPECT_EQ(names.OutOfOrder(), 1u);
      }
    }
  }
  // Not an element: every write refused, as the node's own.
  vexo::XmlAttrWriter none{XmlNode()};
  // The braces in the line above matter: with parentheses it would declare a function instead of a
  // writer.
  EXPECT_FALSE(none.Set(L"A", L"1"));
  EXPECT_FALSE(none.Remove(L"A"));
}

// The text a save of the structure writes, made without a load where the load would give back
// the text as it stands, and nothing where it would not.
TEST(Xml, TextBrokenBetweenTagsOrLeftToALoad) {
  struct Case {
    const char* name;
    std::wstring text;  // loaded, empty for none
    // Changes the loaded document into a state that a load would not give, such as broken bytes in
    // a value or a second top-level element.
    void (*touch)(XmlDocument&);
    // No value means that the text was not given and has to go through a load.
    std::optional<std::string> want;
  };
  const auto none = [](XmlDocument&) {};
  const std::string decl = "<?xml D?>";
  // Breaks go between a ">" and the "<" right after it, by bytes alone, so comments and CDATA are
  // broken too. Values and text are spared because their "<" is written as a reference. A "<?"
  // past the declaration gives nothing, even inside a comment. A carriage return is written as a
  // reference in a value, which a load keeps, but stands as it is in text, where a load would turn
  // it.
  const Case cases[] = {
      {"declaration, element, text", L"<?xml version=\"1.0\"?><A v=\"x\"><B/>t<C/></A>", none,
       decl + "\n<A v=\"x\">\n<B/>t<C/>\n</A>"},
      {"declaration of another encoding", L"<?xml version=\"1.0\" encoding=\"windows-1251\"?><A/>", none,
       decl + "\n<A/>"},
      {"no declaration", L"<A><B/></A>", none, decl + "\n<A>\n<B/>\n</A>"},
      {"comments with tags in them", L"<!--a><b--><A><!--c><d--></A>", none,
       decl + "\n<!--a>\n<b-->\n<A>\n<!--c>\n<d-->\n</A>"},
      {"CDATA with tags in it", L"<A><![CDATA[x><y]]></A>", none, decl + "\n<A>\n<![CDATA[x>\n<y]]>\n</A>"},
      {"tags inside values, escaped", L"<A v=\"&gt;&lt;\">&gt;&lt;</A>", none,
       decl + "\n<A v=\">&lt;\">&gt;&lt;</A>"},
      {"carriage return in a value, escaped", L"<A v=\"a&#13;b\"/>", none, decl + "\n<A v=\"a&#13;b\"/>"},
      {"carriage return in text, which a load turns", L"<A>a&#13;b</A>", none, std::nullopt},
      {"an instruction inside", L"<A><?p x?></A>", none, std::nullopt},
      {"an instruction at the top", L"<?p x?><A/>", none, std::nullopt},
      {"the bytes of one in a comment", L"<A><!--<?--></A>", none, std::nullopt},
      {"bytes that are no character", L"<A/>",
       [](XmlDocument& d) { EXPECT_TRUE(d.DocumentElement().SetAttributeUtf8(L"b", "\xC3(")); },
       std::nullopt},
      {"Cyrillic, a three-byte and a four-byte character", L"<A v=\"жёлтый\u20AC\U0001F600\">дом №1</A>",
       none, decl + "\n" + vexo::ToUtf8(L"<A v=\"жёлтый\u20AC\U0001F600\">дом №1</A>")},
      {"an overlong two-byte form", L"<A/>",
       [](XmlDocument& d) { EXPECT_TRUE(d.DocumentElement().SetAttributeUtf8(L"b", "\xD0\xB6\xC0\xAF")); },
       std::nullopt},
      {"a two-byte lead without its second byte", L"<A/>",
       [](XmlDocument& d) { EXPECT_TRUE(d.DocumentElement().SetAttributeUtf8(L"b", "\xD0\xB6\xD0")); },
       std::nullopt},
      {"carriage return among Cyrillic letters", L"<A>жж&#13;жжжж</A>", none, std::nullopt},
      {"empty document", L"", none, std::nullopt},
      {"two elements", L"<A/>", [](XmlDocument& d) { EXPECT_TRUE(d.AppendChild(d.CreateElement(L"B"))); },
       std::nullopt},
      {"declaration the parser does not take", L"<?xml version=\"1.0\"?><A/>",
       [](XmlDocument& d) {
         EXPECT_TRUE(
             d.Node().ReplaceChild(d.CreateProcessingInstruction(L"xml", L"version"), d.FirstChild()));
       },
       std::nullopt},
      {"declaration past the start", L"<!--c--><A/>",
       [](XmlDocument& d) {
         EXPECT_TRUE(d.AppendChild(d.CreateProcessingInstruction(L"xml", L"version=\"1\"")));
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty text cannot be loaded, as it has no element, so the empty document is made instead.
    XmlDocument doc = c.text.empty() ? XmlDocument::Create() : Loaded(c.text);
    c.touch(doc);
    EXPECT_EQ(doc.TextUtf8BrokenBetweenTags("D"), c.want);
  }
  EXPECT_EQ(XmlDocument().TextUtf8BrokenBetweenTags("D"), std::nullopt);
}

// The text is read in the pieces the library writes and in blocks of bytes: a fault is found
// wherever it falls among them, and a sound text of every kind of character comes back whole.
TEST(Xml, TextBrokenBetweenTagsFindsAFaultAtEveryPlaceOfALongText) {
  std::string body;
  while (body.size() < 5000) body += vexo::ToUtf8(L"улица Садовая, дом №1 \u20AC\U0001F600 ");
  // The places where a fault may be put: the first byte of each character, and the end.
  // Continuation bytes are 10xxxxxx, so the mask 0xC0 leaves 0x80 for them and they are passed
  // over. A fault put inside a character would split it, and that damage could be found in place
  // of the fault meant.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i <= body.size(); ++i)
    if (i == body.size() || (static_cast<unsigned char>(body[i]) & 0xC0) != 0x80) starts.push_back(i);
  const std::string head = "<?xml D?>\n";
  // Shifted byte by byte, every character of each length ends a piece somewhere.
  for (std::size_t pad = 0; pad < 32; ++pad) {
    SCOPED_TRACE(pad);
    const std::string value = std::string(pad, 'x') + body;
    XmlDocument doc = Loaded(L"<A/>");
    ASSERT_TRUE(doc.DocumentElement().SetAttributeUtf8(L"v", value));
    // Compared whole, not printed: the text is long.
    EXPECT_TRUE(doc.TextUtf8BrokenBetweenTags("D") == head + "<A v=\"" + value + "\"/>");
  }
  struct Fault {
    const char* name;
    std::string bytes;
  };
  // Each is wrong in its own way whatever follows it. C0 AF and E0 80 AF are both longer spellings
  // of "/", and ED A0 80 gives U+D800, half of a surrogate pair. In the last one the three-byte
  // lead is followed by another lead where a continuation byte should be.
  const Fault faults[] = {{"a lead byte alone", "\xD0"},
                          {"a continuation byte alone", "\xB6"},
                          {"a three-byte character cut short", "\xE2\x84"},
                          {"an overlong form", "\xC0\xAF"},
                          {"a byte that starts no character", "\xFF"},
                          {"an overlong three-byte form", "\xE0\x80\xAF"},
                          {"a surrogate", "\xED\xA0\x80"},
                          {"a three-byte lead before a two-byte character", "\xE2\xD0\xB6"}};
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    // Adds up the places instead of checking each, so that a failure gives one line with the
    // number found and not one for each of thousands of places.
    int found = 0;
    for (const std::size_t at : starts) {
      XmlDocument doc = Loaded(L"<A/>");
      ASSERT_TRUE(
          doc.DocumentElement().SetAttributeUtf8(L"v", body.substr(0, at) + f.bytes + body.substr(at)));
      found += doc.TextUtf8BrokenBetweenTags("D") == std::nullopt;
    }
    EXPECT_EQ(found, static_cast<int>(starts.size()));
  }
  // A carriage return stands only in text: a load turns it.
  int found = 0;
  for (const std::size_t at : starts) {
    // Given as a reference, because the load would turn a plain carriage return into a line feed
    // before it reached the tree.
    XmlDocument doc = Loaded(vexo::FromUtf8("<A>" + body.substr(0, at) + "&#13;" + body.substr(at) + "</A>"));
    found += doc.TextUtf8BrokenBetweenTags("D") == std::nullopt;
  }
  EXPECT_EQ(found, static_cast<int>(starts.size()));
}

// Only names that stand in the text a load parsed may be read past their end: not a name set
// after the load, nor one of a document that a later load replaced.
TEST(XmlAttributes, NamesReadAheadOnlyWhereTheParsedTextHoldsThem) {
  // Offers room for eight names and tells whether the node's names may all be read a word at a
  // time. The flag starts as false, so a call that left it alone would count as a refusal.
  const auto readAhead = [](const XmlNode& e) {
    std::array<std::pair<const char*, const char*>, 8> room;
    bool ahead = false;
    e.AttributesRaw(room, &ahead);
    return ahead;
  };
  XmlDocument doc = Loaded(L"<E A=\"1\" B=\"2\"/>");
  const XmlNode before = doc.DocumentElement();
  EXPECT_TRUE(readAhead(before));
  // One name from outside the parsed text is enough: C was added later and lies in memory without
  // the spare bytes behind it, so the answer for the whole element turns to no, although A and B
  // are still in the text.
  ASSERT_TRUE(before.SetAttribute(L"C", L"3"));
  EXPECT_FALSE(readAhead(before));
  // The node still lives in the retired tree, but the storage now remembers the bounds of the new
  // text only, so the old names lie outside them.
  ASSERT_TRUE(doc.LoadText(L"<E A=\"1\"/>"));
  EXPECT_FALSE(readAhead(before));
  EXPECT_TRUE(readAhead(doc.DocumentElement()));
  // More names than the room: not all were looked at.
  EXPECT_FALSE(readAhead(
      Loaded(L"<E a=\"\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" h=\"\" i=\"\"/>").DocumentElement()));
}

// Each step of the read-back check, over a text read whole and in the pieces a writer hands over:
// the clean text reads through to its end, and a fault at any place is found.
TEST(XmlReadBack, EveryStepFindsEveryFaultAtEveryPlace) {
  std::string body = "<A v=\"";
  // Stretches of ASCII longer than any step, as the markup has them.
  while (body.size() < 1500)
    body += vexo::ToUtf8(L"улица Садовая, дом №1 \u20AC\U0001F600 x=\"12\" ") + std::string(70, 'a');
  std::vector<std::size_t> starts;
  for (std::size_t i = 3; i <= body.size(); ++i)
    if (i == body.size() || (static_cast<unsigned char>(body[i]) & 0xC0) != 0x80) starts.push_back(i);
  using vexo::detail::ReadBackStep;
  // Pieces of 1 to 61 bytes; the characters that may go on in the next piece are left for it.
  const auto reads = [](const std::string& t, ReadBackStep step, std::size_t piece) {
    std::size_t i = 0;
    for (std::size_t end = piece; end < t.size(); end += piece) {
      const std::string_view so_far(t.data(), end);
      if (end > 3 && !vexo::detail::ReadsBackAsIs(so_far, i, end - 3, step)) return false;
    }
    return vexo::detail::ReadsBackAsIs(t, i, t.size(), step) && i == t.size();
  };
  // Beyond the faults of the test above: C1 BF is a long form of 0x7F, F0 80 80 80 a four-byte
  // form of zero, F4 90 80 80 would be U+110000, one past the last character, and F5 starts
  // nothing valid. The carriage return is good UTF-8 and is refused only because a load would
  // change it.
  const std::string faults[] = {"\xD0",
                                "\xB6",
                                "\xE2\x84",
                                "\xC0\xAF",
                                "\xC1\xBF",
                                "\xFF",
                                "\xE0\x80\xAF",
                                "\xED\xA0\x80",
                                "\xE2\xD0\xB6",
                                "\xF0\x80\x80\x80",
                                "\xF4\x90\x80\x80",
                                "\xF5\x80\x80\x80",
                                "\xF0\x9F\x98",
                                "\r"};
  // The SSE2 step is asked for by name so that it is tested even on a machine that would choose a
  // wider one.
  for (const ReadBackStep step : {ReadBackStep::Widest, ReadBackStep::Sse2}) {
    SCOPED_TRACE(step == ReadBackStep::Widest ? "widest" : "sse2");
    for (const std::size_t piece : {std::size_t{1}, std::size_t{61}, body.size()})
      EXPECT_TRUE(reads(body, step, piece));
    for (const std::string& fault : faults) {
      SCOPED_TRACE(testing::PrintToString(fault));
      int found = 0;
      for (const std::size_t at : starts) {
        const std::string text = body.substr(0, at) + fault + body.substr(at);
        // A place counts only if the fault is found both in the text read whole and in pieces of
        // 61 bytes, so missing it either way makes the sum fall short.
        found += !reads(text, step, text.size()) && !reads(text, step, 61);
      }
      EXPECT_EQ(found, static_cast<int>(starts.size()));
    }
  }
}

TEST_F(XmlFiles, MalformedFileIsPlacedAsItsTextWouldBeInEveryReadForm) {
  // The file is parsed where it was read, so the parse changes those bytes (a line break inside a
  // value, a mark dropped in front): the position must still be the one in the file's own text.
  const std::string body = "<PULT a=\"x\r\ny\">\r\n<DISP Name=\"@\" Lat=\"1\">\r\n<HOME\r\n</PULT>";
  // Builds the same file text with another encoding name and other letters for the "@", which
  // stands in it just once. The letters come before the fault, so their size in bytes would shift
  // the offset if it were counted in bytes of the file.
  const auto with = [&](std::string_view declared, std::string_view letter) {
    std::string text =
        std::string("<?xml version=\"1.0\" encoding=\"") + std::string(declared) + "\"?>\r\n" + body;
    text.replace(text.find('@'), 1, letter);
    return text;
  };
  struct Row {
    const char* name;
    const char* declared;
    std::string file;
  };
  // Two letters in each row, but two bytes of them in the first two and four in the others. The
  // first has to be converted into a longer text, the second can stay as it is, and the mark of
  // the last must not count towards the position.
  const Row rows[] = {
      {"windows-1251, converted", "windows-1251", with("windows-1251", "\xC4\xC4")},
      {"windows-1251, ASCII kept in place", "windows-1251", with("windows-1251", "DD")},
      {"UTF-8 in place", "utf-8", with("utf-8", "\xD0\x94\xD0\x94")},
      {"UTF-8 after its mark", "utf-8", "\xEF\xBB\xBF" + with("utf-8", "\xD0\x94\xD0\x94")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Two letters as the wide text has them, whatever the bytes of the file.
    XmlDocument reference = XmlDocument::Create();
    const auto want = reference.LoadText(vexo::FromUtf8(with(row.declared, "\xD0\x94\xD0\x94")));
    ASSERT_FALSE(want);
    EXPECT_EQ(want.line, 6u);
    ASSERT_TRUE(vexo::WriteFileAtomically(m_dir / "bad.XML", row.file));
    XmlDocument doc = Loaded(L"<PULT Name=\"kept\"/>");
    const auto r = doc.LoadFile(m_dir / "bad.XML");
    EXPECT_EQ(r.code, vexo::xmlcode::kFail);
    EXPECT_EQ(r.reason, want.reason);
    EXPECT_EQ(r.line, want.line);
    EXPECT_EQ(r.column, want.column);
    EXPECT_EQ(r.offset, want.offset);
    EXPECT_EQ(doc.DocumentElement().GetAttribute(L"Name"), L"kept");
  }
}

TEST(XmlAttributes, NameComparisonOfEveryLengthAndForm) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
    bool equal;
  };
  // Equal lengths prove nothing across the two forms: "Им" has four bytes and the wide name beside
  // it four characters, yet they differ, while three bytes equal two characters in the last case.
  // A comparison that takes a short way for ASCII has to leave it at the first letter past ASCII.
  const Case cases[] = {
      {"same ASCII", "SubNet", L"SubNet", true},
      {"last letter differs", "SubNet", L"SubNex", false},
      {"case differs", "subnet", L"SubNet", false},
      {"both empty", "", L"", true},
      {"UTF-8 shorter", "Sub", L"SubNet", false},
      {"UTF-8 longer", "SubNet", L"Sub", false},
      {"Cyrillic", "\xD0\x98\xD0\xBC\xD1\x8F", L"Имя", true},
      {"Cyrillic of as many bytes as the wide has characters", "\xD0\x98\xD0\xBC", L"Имxy", false},
      {"a letter past ASCII where the UTF-8 has ASCII", "ab", L"a\u00E9", false},
      {"the same letter past ASCII after ASCII", "a\xC3\xA9", L"a\u00E9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::XmlNameEquals(c.utf8, c.wide), c.equal);
    // The slow form must give the same answer by itself, for plain ASCII names too, so that it
    // does not matter which of the two settles a comparison.
    EXPECT_EQ(vexo::XmlNameEqualsSlow(c.utf8, c.wide), c.equal);
  }
}
