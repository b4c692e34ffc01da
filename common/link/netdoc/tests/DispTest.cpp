/*
 * Exercises the connection structure from end to end: reading it from XML, reporting duplicates,
 * sorting, saving, finding routes over relay slots, and carrying device messages to the owner
 * document. TestDoc plays that owner and records the packets and reports it is handed, which the
 * tests then compare. Loading needs a created document first, then the text or file, then the
 * build of the objects; routes need ResolveSlotLinks after that. Messages wait in a slot's pending
 * packet until a flush or a full packet passes them to SendPack. The last tests decode replies
 * from devices and take a 500-device structure through a full round trip.
 */
#include "common/link/netdoc/Disp.h"

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/MesLU.h"
#include "common/link/netdoc/Dev.h"
#include "common/link/netdoc/Slot.h"
#include "platform/files/AtomicFile.h"
#include "platform/testsupport/TempDir.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace fs = std::filesystem;

namespace {

// A document that records what the structure hands to its owner.
class TestDoc : public CDisp {
 public:
  // Holds the packet by value, because the slot empties its own one after sending and a reference
  // would show the emptied state.
  struct Sent {
    std::int32_t pult;
    CPackLU pack;
  };
  void SendPack(CPult& pult, const CPackLU& pack) override { sent.push_back({pult.Number, pack}); }
  void ReportMessage(const std::wstring& text, int flag) override {
    EXPECT_EQ(flag, 1);
    reports.push_back(text);
  }
  // The order matters: the document must exist before the text is parsed, and the objects are
  // built from the parsed tree. A failed ASSERT leaves just this helper, so the calling test goes
  // on with whatever the document then holds. An ErrorXML from the build passes through to the
  // caller, which LoadError relies on.
  void LoadText(const std::wstring& text) {
    XMLCreateDoc();
    const auto r = m_XMLDOM.LoadText(text);
    ASSERT_TRUE(r) << vexo::ToUtf8(r.Text());
    XMLLoadDoc();
  }
  std::vector<Sent> sent;
  std::vector<std::wstring> reports;
};

class TempDir : public ::testing::Test {
 protected:
  // m_dir is initialised from m_temp, so m_temp has to stay declared first.
  vexo::test::TempDir m_temp;
  fs::path m_dir = m_temp.Path();
  // An unreadable file gives a marker text instead of an empty string, so a comparison with
  // expected contents fails visibly.
  std::string Read(const fs::path& p) { return vexo::ReadWholeFile(p).value_or("<missing>"); }
};

std::wstring Wrap(const std::wstring& body) { return L"<?xml version=\"1.0\"?><Disp>" + body + L"</Disp>"; }

// Returns the text of the ErrorXML raised by a load, or nullopt when the load went through.
// Exceptions of other types are not caught and fail the test.
std::optional<std::wstring> LoadError(const std::wstring& text) {
  TestDoc doc;
  try {
    doc.LoadText(text);
  } catch (const ErrorXML& e) {
    return e.Text();
  }
  return std::nullopt;
}

// Rebuilds the packet from its raw bytes before walking it, so the tests see what can be read back
// from the bytes and not the state of the sender's object. MesAt moves the position on and ends
// the loop by returning false.
std::vector<CMesLU> Messages(const CPackLU& pack) {
  CPackLU copy;
  copy.FromBytes(pack.Raw());
  std::vector<CMesLU> out;
  std::size_t at = copy.ReadPos();
  for (CMesLU m; copy.MesAt(at, m);) out.push_back(m);
  return out;
}

}  // namespace

TEST(CDisp, LoadsNamesWithoutAsciiCaseAttributesExactlyAndKeepsDefaults) {
  TestDoc doc;
  // Element names are spelled in mixed case here and must still match, while attribute names must
  // match exactly. The unknown attribute extra and the unknown element Other have to be passed
  // over without a report.
  doc.LoadText(
      L"<?xml version=\"1.0\"?><!-- hand made --><dISP Number=\"4\" Name=\"Связи\" extra=\"x\">"
      L"<pult Number=\"2\" Name=\"Север\" Default=\"7\"><UM Number=\"5\" NoAdmin=\"3\" Note=\" n \">"
      L"<slot Number=\"1\" TypSlot=\"8\" Program=\"2\" LinkUM=\"0\" LinkSlot=\"9\">"
      L"<tablinknet><LINKNET UM=\"3\" Slot=\"4\"/></tablinknet>"
      L"<TabLinkCLL VolRec=\"6\"><LinkCLL Number=\"1\" IP=\"10.0.300\" DataPort=\"70000\" "
      L"Note=\"k\"/></TabLinkCLL>"
      L"<TABDEV><dev Addr=\"12\"/><Dev/></TABDEV></slot>"
      L"<Slot number=\"9\"/></UM><Other Number=\"1\"/></pult>"
      L"<Pult Name=\"без номера\"/></dISP>");
  EXPECT_EQ(doc.Number, 4);
  EXPECT_EQ(doc.Name, L"Связи");
  ASSERT_EQ(doc.Pults.size(), 2u);
  const CPult& p = *doc.Pults[0];
  EXPECT_EQ(p.Number, 2);
  EXPECT_EQ(p.Name, L"Север");
  // Flags are reduced to 0 or 1: Default 7, NoAdmin 3 and Program 2 each load as 1.
  EXPECT_EQ(p.Default, 1);
  EXPECT_EQ(p.Doc, &doc);
  EXPECT_EQ(p.Route, 1);
  ASSERT_EQ(p.UMs.size(), 1u);
  const CUM& um = *p.UMs[0];
  EXPECT_EQ(um.Number, 5);
  EXPECT_EQ(um.NoAdmin, 1);
  EXPECT_EQ(um.Note, L" n ");  // texts are taken as they stand
  ASSERT_EQ(um.Slots.size(), 2u);
  const CSlot& s = *um.Slots[0];
  EXPECT_EQ(s.TypSlot, 8);
  EXPECT_EQ(s.Program, 1);
  EXPECT_EQ(s.LinkUM, 0);
  EXPECT_EQ(s.LinkSlot, 9);
  ASSERT_EQ(s.NetLinks.Links.size(), 1u);
  EXPECT_EQ(s.NetLinks.Links[0]->UM, 3);
  EXPECT_EQ(s.CLLLinks.VolRec, 6);
  EXPECT_EQ(s.CLLLinks.VolPlay, 0);
  ASSERT_EQ(s.CLLLinks.Links.size(), 1u);
  const CLinkCLL& cll = *s.CLLLinks.Links[0];
  // Each part of the address keeps its low byte, so 300 becomes 300 - 256 = 44, and the missing
  // fourth part becomes 0. The port is cut in the same way: 70000 - 65536 = 4464.
  EXPECT_EQ(cll.IP, (IPv4Bytes{10, 0, 44, 0}));
  EXPECT_EQ(cll.DataPort, 4464);  // the low 16 bits
  // An internal link without UM and Slot attributes gets 255 in both, unlike the -1 that a slot
  // uses for a missing LinkUM or LinkSlot.
  EXPECT_EQ(cll.UM, 255);
  EXPECT_EQ(cll.Slot, 255);
  ASSERT_EQ(s.Devs.Devs.size(), 2u);
  EXPECT_EQ(s.Devs.Devs[0]->Addr, 12);
  EXPECT_EQ(s.Devs.Devs[1]->Addr, 0);
  EXPECT_EQ(s.Devs.Devs[0]->Slot, &s);
  EXPECT_EQ(s.Devs.Devs[0]->TermCode, -1);
  // "number" is not "Number": the slot keeps its defaults.
  EXPECT_EQ(um.Slots[1]->Number, 0);
  EXPECT_EQ(um.Slots[1]->LinkUM, -1);
  EXPECT_EQ(um.Slots[1]->LinkSlot, -1);
  EXPECT_EQ(doc.Pults[1]->Number, 0);
  // The arguments are console, line controller, slot and address. A mismatch in the console or in
  // the address gives null.
  EXPECT_EQ(doc.FindDev(2, 5, 1, 12), s.Devs.Devs[0]);
  EXPECT_EQ(doc.FindDev(3, 5, 1, 12), nullptr);
  EXPECT_EQ(doc.FindDev(2, 5, 1, 13), nullptr);
  EXPECT_TRUE(doc.reports.empty());
}

TEST(CDisp, EmptyAndForeignDocumentsLoadAsEmptyStructures) {
  TestDoc doc;
  // A root element with another name is no error: its Pult child is ignored and the structure
  // stays empty.
  doc.LoadText(L"<Connections><Pult Number=\"1\"/></Connections>");
  EXPECT_TRUE(doc.Pults.empty());
  // XMLNew has to leave a usable root element behind, together with its default name and number 0.
  doc.XMLNew();
  EXPECT_EQ(doc.Name, L"Connections");
  EXPECT_EQ(doc.Number, 0);
  EXPECT_TRUE(doc.Element.IsElement());
}

TEST(CDisp, UnreadableNumbersRaiseTheLevelsErrors) {
  struct Case {
    const char* name;
    std::wstring body;
    std::wstring want;
  };
  // The values cover a letter, a number with trailing text, an empty string and a number too large
  // for 32 bits. An empty LinkUM raises an error, whereas a missing one keeps the default. Addr is
  // refused when it is too large, not cut down as DataPort is. The wording also differs by level:
  // Um and Slot use the Russian text, the other three the mixed one.
  const Case cases[] = {
      {"disp", L"", L"Error read параметра Number элемента Disp"},
      {"pult", L"<Pult Number=\"x\"/>", L"Error read параметра Number элемента Pult"},
      {"um", L"<Pult><Um NoAdmin=\"1e\"/></Pult>", L"Ошибка при чтении параметра NoAdmin элемента Um"},
      {"slot", L"<Pult><Um><Slot LinkUM=\"\"/></Um></Pult>",
       L"Ошибка при чтении параметра LinkUM элемента Slot"},
      {"dev", L"<Pult><Um><Slot><TabDev><Dev Addr=\"99999999999\"/></TabDev></Slot></Um></Pult>",
       L"Error read параметра Addr элемента Dev"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty body marks the row whose bad number is on the root itself, which Wrap cannot
    // express because its root carries no attributes.
    const std::wstring text = c.body.empty() ? L"<Disp Number=\"four\"/>" : Wrap(c.body);
    EXPECT_EQ(LoadError(text), c.want);
  }
}

TEST(CDisp, DuplicatesAreReportedAndTheFirstWins) {
  struct Case {
    const char* name;
    std::wstring body;
    std::wstring want;
    std::function<void(const TestDoc&)> check;
  };
  // At the first five levels the later entry is dropped. Device addresses are compared over the
  // whole slot, so the 5 in the second TabDev repeats the 5 in the first, and 5 and 6 remain. An
  // external link is the pair of UM and Slot, so 3 and 4 is a different link from 4 and 3.
  // Internal links behave differently: the repeat of number 3 is reported but kept, and two links
  // numbered -1 are not reported, so four stay in the list.
  const Case cases[] = {
      {"subnet", L"<Pult Number=\"3\" Name=\"a\"/><Pult Number=\"3\" Name=\"b\"/>",
       L"Subnet 3 already exist in structure",
       [](const TestDoc& d) {
         ASSERT_EQ(d.Pults.size(), 1u);
         EXPECT_EQ(d.Pults[0]->Name, L"a");
       }},
      {"um", L"<Pult Number=\"1\"><Um Number=\"4\" Note=\"a\"/><Um Number=\"4\"/></Pult>",
       L"UM 4 already exist in subnet 1",
       [](const TestDoc& d) {
         ASSERT_EQ(d.Pults[0]->UMs.size(), 1u);
         EXPECT_EQ(d.Pults[0]->UMs[0]->Note, L"a");
       }},
      {"slot", L"<Pult Number=\"1\"><Um Number=\"7\"><Slot Number=\"2\"/><Slot Number=\"2\"/></Um></Pult>",
       L"Slot 2 already exist in UM 1:7",
       [](const TestDoc& d) { EXPECT_EQ(d.Pults[0]->UMs[0]->Slots.size(), 1u); }},
      {"device",
       L"<Pult Number=\"1\"><Um Number=\"7\"><Slot Number=\"2\"><TabDev><Dev Addr=\"5\"/></TabDev>"
       L"<TabDev><Dev Addr=\"5\"/><Dev Addr=\"6\"/></TabDev></Slot></Um></Pult>",
       L"Device 5  already exist in slot 1:7:2",
       [](const TestDoc& d) { EXPECT_EQ(d.Pults[0]->UMs[0]->Slots[0]->Devs.Devs.size(), 2u); }},
      {"external link",
       L"<Pult Number=\"1\"><Um Number=\"7\"><Slot Number=\"2\"><TabLinkNet><LinkNet UM=\"3\" Slot=\"4\"/>"
       L"<LinkNet UM=\"3\" Slot=\"4\"/><LinkNet UM=\"4\" Slot=\"3\"/></TabLinkNet></Slot></Um></Pult>",
       L"External link (7:2)->(4:3) already exist in structure",
       [](const TestDoc& d) { EXPECT_EQ(d.Pults[0]->UMs[0]->Slots[0]->NetLinks.Links.size(), 2u); }},
      {"internal link kept",
       L"<Pult Number=\"1\"><Um Number=\"7\"><Slot Number=\"2\"><TabLinkCLL><LinkCLL Number=\"3\" UM=\"8\" "
       L"Slot=\"9\"/><LinkCLL Number=\"3\" UM=\"8\" Slot=\"9\"/><LinkCLL Number=\"-1\"/><LinkCLL "
       L"Number=\"-1\"/>"
       L"</TabLinkCLL></Slot></Um></Pult>",
       L"Internal link 3 (7:2)->(9:8) already exist in structure",
       [](const TestDoc& d) { EXPECT_EQ(d.Pults[0]->UMs[0]->Slots[0]->CLLLinks.Links.size(), 4u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoc doc;
    doc.LoadText(Wrap(c.body));
    // Comparing with a list of one text also proves that nothing else was reported, such as the
    // repeated -1 links.
    EXPECT_EQ(doc.reports, std::vector<std::wstring>{c.want});
    c.check(doc);
  }
}

// A connection list of 160,000 entries loads in a moment, and its one repeated number is still
// found. The bound is far above the load's time even under a sanitizer on a busy machine, and far
// below the minutes a check of each number against the whole list takes.
TEST(CDisp, AHugeListLoadsAtOnceAndStillFindsItsRepeat) {
  constexpr int kPults = 160000;
  std::wstring body;
  // The longest entry has 17 fixed characters and 6 digits, 23 in all, so 24 for each entry avoids
  // growing the string.
  body.reserve(kPults * 24);
  for (int i = 0; i < kPults; ++i) body += L"<Pult Number=\"" + std::to_wstring(i) + L"\"/>";
  body += L"<Pult Number=\"77\"/>";
  TestDoc doc;
  // The steps of LoadText are written out so that the clock covers the building of the objects and
  // not the parsing. Comparing each number with those before it would take about 160000 * 160000 /
  // 2, or 12.8 billion, comparisons.
  doc.XMLCreateDoc();
  ASSERT_TRUE(doc.m_XMLDOM.LoadText(Wrap(body)));
  const auto start = std::chrono::steady_clock::now();
  doc.XMLLoadDoc();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(doc.Pults.size(), std::size_t(kPults));
  EXPECT_EQ(doc.reports, std::vector<std::wstring>{L"Subnet 77 already exist in structure"});
}

TEST_F(TempDir, SaveWritesUtf8DeclarationAndBreaksBetweenTagsOnly) {
  // A windows-1251 file as the earlier console leaves it, with a comment before the root.
  const std::string in =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
      "<Disp Number=\"0\" Name=\"\xD1\xE2\xFF\xE7\xE8\">\r\n  <Pult Number=\"1\" Name=\"\xC0\" Default=\"0\">"
      "<Um Number=\"2\" Note=\"a &amp; b\"><Slot Number=\"3\">text</Slot></Um></Pult></Disp>";
  ASSERT_TRUE(vexo::WriteFileAtomically(m_dir / "in.xml", in));
  TestDoc doc;
  doc.XMLCreateDoc();
  doc.XMLLoadFile(m_dir / "in.xml");
  // The flags are set on a console and on a slot, not on the document or the line controller
  // between them, so IsModified has to look down through the levels, and a successful save has to
  // clear them at those depths.
  doc.Pults[0]->Modified = true;
  doc.Pults[0]->UMs[0]->Slots[0]->Modified = true;
  ASSERT_TRUE(doc.IsModified());
  doc.XMLSaveFile(m_dir / "out.xml");
  EXPECT_FALSE(doc.IsModified());
  // A line break goes between two neighbouring tags but not next to the text in Slot, where it
  // would become part of that text.
  EXPECT_EQ(Read(m_dir / "out.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<Disp Number=\"0\" Name=\"\xD0\xA1\xD0\xB2\xD1\x8F\xD0\xB7\xD0\xB8\">\n<Pult Number=\"1\" "
            "Name=\"\xD0\x90\" "
            "Default=\"0\">\n<Um Number=\"2\" Note=\"a &amp; b\">\n<Slot "
            "Number=\"3\">text</Slot>\n</Um>\n</Pult>\n</Disp>");
  // The document in memory keeps its own declaration.
  EXPECT_TRUE(doc.m_XMLDOM.Text(vexo::XmlLayout::Raw)
                  .starts_with(L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));

  // Without a declaration the first node stays and the declaration goes before it.
  ASSERT_TRUE(vexo::WriteFileAtomically(m_dir / "bare.xml", "<!--c--><disp Number=\"1\"/>"));
  TestDoc bare;
  bare.XMLCreateDoc();
  bare.XMLLoadFile(m_dir / "bare.xml");
  // XMLSave writes the fields back into the root element, which is why the expected output gains
  // an empty Name. The tag keeps its lower case spelling because the element is reused.
  bare.XMLSave();
  bare.XMLSaveFile(m_dir / "bare-out.xml");
  EXPECT_EQ(Read(m_dir / "bare-out.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!--c-->\n<disp Number=\"1\" Name=\"\"/>");
}

TEST_F(TempDir, FailedLoadsAndSavesRaiseAndKeepTheFlags) {
  TestDoc doc;
  doc.XMLCreateDoc();
  ASSERT_TRUE(vexo::WriteFileAtomically(m_dir / "bad.xml", "<Disp><Pult></Disp>"));
  struct Case {
    const char* name;
    fs::path path;
  };
  // Both ways to fail give the same text, with a nonzero code beside it. The document object is
  // reused for both rows and must stay usable after a failed load.
  for (const Case& c : {Case{"missing", m_dir / "none.xml"}, Case{"malformed", m_dir / "bad.xml"}}) {
    SCOPED_TRACE(c.name);
    try {
      doc.XMLLoadFile(c.path);
      ADD_FAILURE() << "loaded";
    } catch (const ErrorXML& e) {
      EXPECT_EQ(e.Text(), L"m_XMLDOM->load");
      EXPECT_NE(e.Code(), 0u);
    }
  }
  // Gives the document something to save, so that the failure below comes from the directory that
  // does not exist.
  doc.XMLNew();
  doc.Modified = true;
  try {
    doc.XMLSaveFile(m_dir / "no" / "such" / "dir.xml");
    ADD_FAILURE() << "saved";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Error save XML configuration");
  }
  // The flag must outlive a failed save, otherwise the changes would count as stored although no
  // file holds them.
  EXPECT_TRUE(doc.Modified);
}

TEST(CDisp, CreatedElementsCarryTheWrittenAttributes) {
  TestDoc doc;
  doc.XMLCreateDoc();
  // The fields are set before XMLCreate because it writes them into the new element as attributes.
  doc.Name = L"Tools";
  doc.Number = 9;
  // The root element must exist before the console's XMLCreate, which places its own element under
  // the root of the document given to the constructor.
  doc.XMLCreate();
  auto pult = std::make_unique<CPult>(4, &doc);
  pult->Name = L"Юг";
  pult->Default = 1;
  pult->XMLCreate();
  doc.Pults.push_back(std::move(pult));
  std::wstring text;
  // A document made in memory declares windows-1251, and GetXML shows it unchanged; the utf-8
  // declaration belongs to XMLSaveFile.
  doc.GetXML(text);
  EXPECT_EQ(text,
            L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
            L"<Disp Number=\"9\" Name=\"Tools\"><Pult Number=\"4\" Name=\"Юг\" Default=\"1\"/></Disp>");
}

TEST(CDisp, SortOrdersEveryLevelStably) {
  TestDoc doc;
  doc.LoadText(
      Wrap(L"<Pult Number=\"2\"/><Pult Number=\"1\"><Um Number=\"9\"/><Um Number=\"3\"><Slot Number=\"5\">"
           L"<TabDev><Dev Addr=\"8\"/><Dev Addr=\"2\"/></TabDev><TabLinkNet><LinkNet UM=\"6\" Slot=\"1\"/>"
           L"<LinkNet UM=\"4\" Slot=\"2\"/><LinkNet UM=\"4\" Slot=\"1\"/></TabLinkNet>"
           L"<TabLinkCLL><LinkCLL Number=\"2\" Note=\"a\"/><LinkCLL Number=\"1\"/><LinkCLL Number=\"2\" "
           L"Note=\"b\"/>"
           L"</TabLinkCLL></Slot><Slot Number=\"1\"/></Um></Pult>"));
  // One call has to reach consoles, line controllers, slots, devices and both kinds of link.
  // External links are ordered by UM alone: (6,1), (4,2), (4,1) become (4,2), (4,1), (6,1).
  // Internal links go by Number: 2a, 1, 2b become 1, 2a, 2b.
  doc.Sort();
  EXPECT_EQ(doc.Pults[0]->Number, 1);
  const CUM& um = *doc.Pults[0]->UMs[0];
  EXPECT_EQ(um.Number, 3);
  EXPECT_EQ(um.Slots[0]->Number, 1);
  const CSlot& s = *um.Slots[1];
  EXPECT_EQ(s.Devs.Devs[0]->Addr, 2);
  EXPECT_EQ(s.NetLinks.Links[0]->Slot, 2);  // equal UMs keep their order
  EXPECT_EQ(s.NetLinks.Links[1]->Slot, 1);
  EXPECT_EQ(s.NetLinks.Links[2]->UM, 6);
  EXPECT_EQ(s.CLLLinks.Links[1]->Note, L"a");
  EXPECT_EQ(s.CLLLinks.Links[2]->Note, L"b");
}

namespace {

// A console on line controller 0 and a chain of `hops` line controllers, each reached through
// a relay slot (type 3) linked to slot 1 of the one before; optionally the last links back to
// the first instead of to 0.
std::wstring Chain(int hops, bool loop = false) {
  std::wstring body = L"<Pult Number=\"1\"><Um Number=\"0\"><Slot Number=\"1\"/></Um>";
  for (int i = 1; i <= hops; ++i) {
    // Without loop, line controller i links to i - 1, so the chain ends at 0. With loop, line
    // controller 1 links to the highest one instead: Chain(5, true) runs 3, 2, 1, 5, 4, 3 and
    // never meets 0.
    const int to = loop && i == 1 ? hops : i - 1;
    body += vexo::Format(
        L"<Um Number=\"%d\"><Slot Number=\"1\" TypSlot=\"3\" LinkUM=\"%d\" LinkSlot=\"1\"/></Um>", i, to);
  }
  return Wrap(body + L"</Pult>");
}

}  // namespace

TEST(CDisp, FindRouteFollowsRelaysForNinetyNineHopsAndNoFurther) {
  struct Case {
    const char* name;
    std::wstring text;
    std::int32_t um;
    bool found;
  };
  // The limit lies between 99 and 100 hops, and a loop has to end in null instead of running on.
  // The root itself has no route because no hop is needed. A link through a slot of type 2 is not
  // followed, and neither is one whose target slot does not exist, such as slot 4 here.
  const Case cases[] = {
      {"one hop", Chain(1), 1, true},
      {"99 hops", Chain(99), 99, true},
      {"100th hop", Chain(100), 100, false},
      {"loop", Chain(5, true), 3, false},
      {"root itself", Chain(3), 0, false},
      {"unknown", Chain(3), 42, false},
      {"no relay type",
       Wrap(L"<Pult><Um Number=\"0\"><Slot Number=\"1\"/></Um><Um Number=\"1\"><Slot Number=\"1\" "
            L"TypSlot=\"2\" "
            L"LinkUM=\"0\" LinkSlot=\"1\"/></Um></Pult>"),
       1, false},
      {"unresolved link",
       Wrap(L"<Pult><Um Number=\"0\"/><Um Number=\"1\"><Slot Number=\"1\" TypSlot=\"19\" LinkUM=\"0\" "
            L"LinkSlot=\"4\"/></Um></Pult>"),
       1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoc doc;
    doc.LoadText(c.text);
    CPult& pult = *doc.Pults[0];
    // Has to come after loading and before FindRoute, because the XML gives the links as plain
    // numbers.
    pult.ResolveSlotLinks();
    CSlot* route = doc.FindRoute(pult, c.um);
    // The route is the slot on the root line controller where the chain arrives, here slot 1 of 0,
    // and not the relay slot next to the target.
    EXPECT_EQ(route, c.found ? pult.FindSlot(0, 1) : nullptr);
  }
}

namespace {

// Console 1 sits on line controller 0 at slot 8. Line controller 5 hangs on slot 2 of 0 through
// its relay slot 1; the devices are on slot 4 of line controller 5 and slot 3 of 0; line
// controller 6 has no way to the root.
class Forwarding : public ::testing::Test {
 protected:
  void SetUp() override {
    m_doc.LoadText(
        Wrap(L"<Pult Number=\"1\"><Um Number=\"0\"><Slot Number=\"2\"/><Slot Number=\"3\"><TabDev><Dev "
             L"Addr=\"1\"/>"
             L"</TabDev></Slot></Um><Um Number=\"5\"><Slot Number=\"1\" TypSlot=\"6\" LinkUM=\"0\" "
             L"LinkSlot=\"2\"/>"
             L"<Slot Number=\"4\"><TabDev><Dev Addr=\"7\"/></TabDev></Slot></Um>"
             L"<Um Number=\"6\"><Slot Number=\"1\"><TabDev><Dev Addr=\"2\"/></TabDev></Slot></Um></Pult>"));
    // A borrowed pointer into m_doc. It goes stale when the document is loaded again, so SetUp
    // fetches it each time.
    m_pult = m_doc.Pults[0].get();
    // The root's line controller and slot are set by hand, as they are not in the XML. They come
    // back as the source address of the messages sent.
    m_pult->RootUM = 0;
    m_pult->RootSlot = 8;
    m_pult->ResolveSlotLinks();
  }
  // The device must exist in the text loaded by SetUp, since the pointer is dereferenced without a
  // check.
  CDev& Dev(std::int32_t um, std::int32_t slot, std::int32_t addr) {
    return *m_doc.FindDev(1, um, slot, addr);
  }
  CSlot& Slot(std::int32_t um, std::int32_t slot) { return *m_pult->FindSlot(um, slot); }

  TestDoc m_doc;
  CPult* m_pult = nullptr;
};

}  // namespace

TEST_F(Forwarding, MessagesTravelToTheRootSlotAndLeaveOnFlush) {
  const std::uint8_t data[] = {1, 2, 3};
  // The arguments are the packet's tag, the kind, the subkind, the data and an optional extra
  // byte. The tag ends up in the low byte of the packet's second word.
  ASSERT_TRUE(Dev(5, 4, 7).SendMes(9, 20, 3, data, CMesLU::kNoExtra));
  ASSERT_TRUE(Dev(5, 4, 7).SendMes(9, 21, 4, {}, 17));
  // A length of 1 means an empty packet.
  EXPECT_EQ(Slot(5, 4).Pending().Length(), 1u);  // nothing stays on the device's own slot
  EXPECT_EQ(Slot(0, 2).Pending().m_words[1] & 0xFF, 9);
  EXPECT_TRUE(m_doc.sent.empty());

  // Flushing the device's own slot sends the packet waiting on slot 2 of the root, so a sender
  // need not know the route.
  Slot(5, 4).Flush();
  ASSERT_EQ(m_doc.sent.size(), 1u);
  EXPECT_EQ(m_doc.sent[0].pult, 1);
  EXPECT_EQ(m_doc.sent[0].pack.m_words[1] & 0xFF, 9);
  const auto mes = Messages(m_doc.sent[0].pack);
  ASSERT_EQ(mes.size(), 2u);
  EXPECT_EQ(mes[0].DstLC(), 5u);
  EXPECT_EQ(mes[0].DstSlot(), 4u);
  EXPECT_EQ(mes[0].SrcLC(), 0u);
  EXPECT_EQ(mes[0].SrcSlot(), 8u);
  EXPECT_EQ(mes[0].Addr(), 7u);
  EXPECT_EQ(mes[0].Kind(), 20u);
  EXPECT_EQ(mes[0].Subkind(), 3u);
  EXPECT_EQ(mes[1].Kind(), 21u);
  // 8 bytes for a message without data plus the 2 characters give 10.
  EXPECT_EQ(mes[1].Length(), 10u);  // with the extra byte's two characters

  // Emptied as new, with no tag; a second flush has nothing to send.
  const CPackLU& emptied = Slot(0, 2).Pending();
  EXPECT_EQ(emptied.Length(), 1u);
  EXPECT_EQ(emptied.ReadPos(), 0u);
  EXPECT_EQ(emptied.m_words, (std::array<std::int32_t, 3>{2, 255, 0}));
  // The check byte has to match even in an emptied packet, so it must be worked out again on
  // clearing.
  EXPECT_EQ(emptied.Wire()[1], CPackLU::CheckByte(emptied.Raw()));
  Slot(0, 2).Flush();
  EXPECT_EQ(m_doc.sent.size(), 1u);
}

TEST_F(Forwarding, RootSlotsOwnRouteFlagAndDeadEnds) {
  struct Case {
    const char* name;
    std::uint8_t route;
    std::int32_t um, slot, addr;
    std::int32_t pendingUm, pendingSlot;  // where the message waits; -1: dropped
  };
  const Case cases[] = {
      {"root line controller keeps its own", 1, 0, 3, 1, 0, 3},
      {"route flag clear keeps every slot's own", 0, 5, 4, 7, 5, 4},
      {"no way to the root drops it", 1, 6, 1, 2, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loads the structure afresh so that no packet from the row before is still waiting. The
    // recorded packets live in TestDoc and are not part of the structure, so they are cleared
    // separately.
    SetUp();
    m_doc.sent.clear();
    m_pult->Route = c.route;
    // SendMes returns true even in the row without a way to the root: a dropped message is not
    // reported to the sender.
    ASSERT_TRUE(Dev(c.um, c.slot, c.addr).SendMes(3, 20, 0, {}, CMesLU::kNoExtra));
    for (const auto& um : m_pult->UMs)
      for (const auto& s : um->Slots) {
        // Looks at all the slots, so a message left in a second place, or one that should have
        // been dropped, is found too.
        const bool here = um->Number == c.pendingUm && s->Number == c.pendingSlot;
        EXPECT_EQ(s->Pending().Length() > 1, here) << um->Number << ":" << s->Number;
      }
    Slot(c.um, c.slot).Flush();
    EXPECT_EQ(m_doc.sent.size(), c.pendingUm >= 0 ? 1u : 0u);
  }
}

TEST_F(Forwarding, AFullPacketIsSentAndTheNextOneCarriesTheTag) {
  const std::uint8_t data[20] = {};
  CDev& dev = Dev(5, 4, 7);
  // Two blocks of 29 bytes fill the packet: 1 + 29 + 29 = 59; a third does not fit.
  ASSERT_TRUE(dev.SendMes(4, 20, 0, data, CMesLU::kNoExtra));
  ASSERT_TRUE(dev.SendMes(4, 20, 0, data, CMesLU::kNoExtra));
  EXPECT_TRUE(m_doc.sent.empty());
  // A third block would make 59 + 29 = 88 bytes. The full packet is therefore handed over first,
  // and the third message starts a new one. Emptying sets the tag back to 255, so it has to be
  // written again for the new packet.
  ASSERT_TRUE(dev.SendMes(4, 20, 0, data, CMesLU::kNoExtra));
  ASSERT_EQ(m_doc.sent.size(), 1u);
  EXPECT_EQ(Messages(m_doc.sent[0].pack).size(), 2u);
  EXPECT_EQ(Slot(0, 2).Pending().m_words[1] & 0xFF, 4);
  Slot(0, 2).Flush();
  ASSERT_EQ(m_doc.sent.size(), 2u);
  EXPECT_EQ(Messages(m_doc.sent[1].pack).size(), 1u);
  EXPECT_EQ(m_doc.sent[1].pack.m_words[1] & 0xFF, 4);
}

// Threads that queue through slot 4 of line controller 5 onto the root's slot 2: each group of two
// leaves in a packet of its own with its tag, and the slots passed are tagged under their locks.
TEST_F(Forwarding, AGroupHeldByItsThreadLeavesInOnePacket) {
  constexpr int kThreads = 4, kGroups = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      CDev& dev = Dev(5, 4, 7);
      for (int g = 0; g < kGroups; ++g) {
        // The group must cover both messages and the flush, otherwise another thread could add its
        // message in between. It ends with the loop body, which lets other threads in between two
        // groups. TestDoc's list has no lock of its own, so the recording also depends on packets
        // being handed over one at a time.
        CSlot::PackGroup group(*dev.Slot);
        // The thread's number serves as both tag and subkind, so the checks below can tell whether
        // a packet mixes two threads or carries a foreign tag.
        dev.SendMes(static_cast<std::uint8_t>(t), 20, static_cast<std::uint32_t>(t), {}, CMesLU::kNoExtra);
        dev.SendMes(static_cast<std::uint8_t>(t), 21, static_cast<std::uint32_t>(t), {}, CMesLU::kNoExtra);
        dev.Slot->Flush();
      }
    });
  for (auto& th : threads) th.join();
  // 4 threads with 150 groups make 600 packets: none merged, split or lost.
  ASSERT_EQ(m_doc.sent.size(), static_cast<std::size_t>(kThreads * kGroups));
  for (const auto& sent : m_doc.sent) {
    const auto mes = Messages(sent.pack);
    ASSERT_EQ(mes.size(), 2u);
    EXPECT_EQ(mes[0].Kind(), 20u);
    EXPECT_EQ(mes[1].Subkind(), mes[0].Subkind());
    EXPECT_EQ(static_cast<std::uint32_t>(sent.pack.m_words[1] & 0xFF), mes[0].Subkind());
  }
}

TEST_F(Forwarding, SendDataBuildsTheKindFortySixBody) {
  struct Case {
    const char* name;
    std::int32_t value;
    std::uint32_t subkind;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> want;  // the bytes behind the 6-byte header
  };
  // Root line controller 0, root slot 8; device 7 on slot 4 of line controller 5.
  const Case cases[] = {
      {"no data", 0, 3, {}, {2, 0, 8, 0, 0, 1, 0x33}},
      {"value and high subkind", 41, 17, {9}, {2, 0, 8, 3, 1, 0x21, 0x31, 9, 0, 0, 0}},
      {"twelve bytes",
       1,
       0,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {2, 0, 8, 1, 3, 1, 0x30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"cut to twelve",
       1,
       0,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
       {2, 0, 8, 1, 3, 1, 0x30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_doc.sent.clear();
    ASSERT_TRUE(Dev(5, 4, 7).SendData(c.value, c.subkind, c.data));
    Slot(5, 4).Flush();
    ASSERT_EQ(m_doc.sent.size(), 1u);
    // SendData takes no tag from the caller; its packets carry 16.
    EXPECT_EQ(m_doc.sent[0].pack.m_words[1] & 0xFF, 16);
    const auto mes = Messages(m_doc.sent[0].pack);
    ASSERT_EQ(mes.size(), 1u);
    EXPECT_EQ(mes[0].Kind(), 46u);
    const auto raw = mes[0].Raw();
    EXPECT_EQ(std::vector<std::uint8_t>(raw.begin() + 6, raw.end()), c.want);
  }
}

namespace {

// A state reply (kind 2, subkind as given) with n bytes in all; data byte i is d[i], then zeros.
CMesLU Reply(std::size_t n, std::vector<std::uint8_t> d, std::uint32_t subkind = 0) {
  // 8 bytes of the length are not data, so n must be at least 8 or the unsigned subtraction wraps.
  // Reply(14, {12, 0, 0, 9}) gets 6 data bytes, the last two of them zero.
  d.resize(n - 8, 0);
  CMesLU m;
  EXPECT_TRUE(m.Make(0, 0, 0, 0, 7, 2, subkind, d));
  return m;
}

}  // namespace

TEST(CDev, ApplyMesDecodesLongAndShortStateReplies) {
  // Long form: type 11, model 3 | 2*64, version (10*1+2) | 4*256, option bit set.
  std::vector<std::uint8_t> longData(22, 0);
  longData[0] = 11;
  // 0x2C is 0x20 + 0x0C: the first is bit 5, and 0x0C shifted right by 2 gives mode 3.
  longData[1] = 0x2C;  // mode 3, bit 5
  longData[2] = 0x14;  // bits 4 and 2
  // The model is put together from data bytes 3 and 5, 3 + 2 * 64 = 131, and the version from
  // bytes 7 to 9, 10 * 1 + 2 + 4 * 256 = 1036.
  longData[3] = 3;
  longData[5] = 2;
  longData[7] = 1;
  longData[8] = 2;
  longData[9] = 4;
  longData[18] = 1;
  CDev dev;
  // Subkind 1 must leave the device untouched, although the data is the same as in the accepted
  // reply below.
  EXPECT_FALSE(dev.ApplyMes(Reply(30, longData, 1)));  // not a state reply
  EXPECT_EQ(dev.Type, 0);
  EXPECT_TRUE(dev.ApplyMes(Reply(30, longData)));
  EXPECT_EQ(dev.LongForm, 1);
  EXPECT_EQ(dev.Type, 11);
  EXPECT_EQ(dev.Model, 3 + 128);
  EXPECT_EQ(dev.Version, 12 + 1024);
  EXPECT_EQ(dev.OptionBit, 1);
  EXPECT_EQ(dev.Mode, 3);
  EXPECT_EQ(std::vector<int>({dev.Bit1_5, dev.Bit2_5, dev.Bit2_4, dev.Bit2_3, dev.Bit2_2}),
            std::vector<int>({1, 0, 1, 0, 1}));
  // The result tells whether something changed, not whether the reply was understood.
  EXPECT_FALSE(dev.ApplyMes(Reply(30, longData)));  // nothing new

  // A 20-byte reply after the long form says less: ignored.
  EXPECT_FALSE(dev.ApplyMes(Reply(20, {12, 0, 0, 9})));
  EXPECT_EQ(dev.Type, 11);
  EXPECT_EQ(dev.Model, 131);
  EXPECT_EQ(dev.Mode, 3);

  // The 14-byte reply resets the long form; a new identity clears version and option bit.
  EXPECT_TRUE(dev.ApplyMes(Reply(14, {12, 0, 0, 9})));
  EXPECT_EQ(dev.LongForm, 0);
  EXPECT_EQ(dev.Type, 12);
  EXPECT_EQ(dev.Model, 9);
  EXPECT_EQ(dev.Version, 0);
  EXPECT_EQ(dev.OptionBit, 0);
  EXPECT_EQ(dev.Mode, 0);

  // Without a long form a short reply keeps the model and takes the type.
  EXPECT_TRUE(dev.ApplyMes(Reply(20, {13, 0x20, 0, 50})));
  EXPECT_EQ(dev.Type, 13);
  // The 50 in the reply stands where the 14-byte form carries the model, but in this length it is
  // not taken, so the 9 from before remains.
  EXPECT_EQ(dev.Model, 9);
  EXPECT_EQ(dev.Bit1_5, 1);

  CDev copy(dev);
  EXPECT_EQ(copy.Type, 13);
  EXPECT_EQ(copy.Model, 9);
  EXPECT_EQ(copy.Slot, nullptr);
  copy.Reset();
  EXPECT_EQ(copy.Type, 0);
  // -1 means that no terminal code is known, the same as in a freshly loaded device.
  EXPECT_EQ(copy.TermCode, -1);
}

TEST(CDev, SavesItsAddressIntoTheElementItWasLoadedFrom) {
  vexo::XmlDocument xml = vexo::XmlDocument::Create();
  const vexo::XmlNode e = xml.AppendChild(xml.CreateElement(L"Dev"));
  e.SetAttribute(L"Addr", L"7");
  CDev dev;
  // A device without a slot still gets a document to refer to, one whose element is null.
  EXPECT_TRUE(dev.Doc().Element.IsNull());
  dev.XMLLoad(e);
  EXPECT_EQ(dev.Addr, 7);
  dev.Addr = 9;
  dev.XMLSave();
  // Reading through the test's own node shows that XMLSave wrote into the element given to XMLLoad
  // and not into a copy.
  EXPECT_EQ(e.GetAttribute(L"Addr"), L"9");
}

TEST(CMesLU, GetKeysAndGetBlockReadTheReplies) {
  struct KeyCase {
    const char* name;
    CMesLU mes;
    std::optional<std::array<std::uint32_t, 4>> want;
  };
  // Keys come with subkind 5 and need at least 14 bytes. In the short form a zero second key makes
  // the reply invalid. In the long form the 5 and 6 count double: 5 * 2 + 1 = 11 and 6 * 2 = 12,
  // so the zero in second place is no obstacle there.
  const KeyCase keys[] = {
      {"other subkind", Reply(14, {1, 2, 3, 4}, 4), std::nullopt},
      {"short", Reply(14, {1, 2, 3, 4}, 5), std::array<std::uint32_t, 4>{1, 2, 3, 4}},
      {"short without b", Reply(14, {1, 0, 3, 4}, 5), std::nullopt},
      {"too short", Reply(13, {1, 2, 3, 4}, 5), std::nullopt},
      {"long", Reply(18, {3, 0, 7, 8, 5, 6}, 5), std::array<std::uint32_t, 4>{1 + 10, 12, 7, 8}},
  };
  for (const auto& c : keys) {
    SCOPED_TRACE(c.name);
    std::array<std::uint32_t, 4> got{};
    const bool ok = CMesLU::GetKeys(c.mes, got[0], got[1], got[2], got[3]);
    // Folds the result and the four values into one comparison; after a failure the values are not
    // looked at.
    EXPECT_EQ(ok ? std::optional(got) : std::nullopt, c.want);
  }

  struct BlockCase {
    const char* name;
    std::uint32_t kind, subkind;
    std::size_t n;
    std::uint32_t want;
  };
  // The block length depends on kind, subkind and size, not on the data alone. Kind 28 with 12
  // bytes has 4 data bytes but a block of 8, while kind 26 steps from 12 to 20 between 29 and 30
  // bytes.
  const BlockCase blocks[] = {
      {"kind 28", 28, 0, 12, 8},        {"kind 26 short", 26, 10, 21, 4}, {"kind 26 middle", 26, 10, 29, 12},
      {"kind 26 long", 26, 10, 30, 20}, {"other", 26, 9, 30, 0},
  };
  for (const auto& c : blocks) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> d(c.n - 8);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i + 1);
    CMesLU m;
    ASSERT_TRUE(m.Make(0, 0, 0, 0, 7, c.kind, c.subkind, d));
    CMesBlock block;
    // The filler shows whether GetBlock clears the bytes it does not set.
    block.Data.fill(0xEE);
    CMesLU::GetBlock(block, m);
    EXPECT_EQ(block.Length, c.want);
    // Expects data up to the block length, zeros where the message ran out before it, and zeros
    // behind the block.
    for (std::size_t i = 0; i < block.Data.size(); ++i)
      EXPECT_EQ(block.Data[i], i < c.want ? (i < d.size() ? d[i] : 0) : 0) << i;
  }
}

namespace {

// A structure of 3 consoles with 20 line controllers each, 8 slots each and 500 devices spread
// over the slots, written as the save writes it.
std::string BigStructure() {
  std::wstring t = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Disp Number=\"0\" Name=\"Связи\">";
  int devices = 0;
  for (int p = 0; p < 3; ++p) {
    // Extra is an attribute the structure does not know; it must still be there after a save.
    t += vexo::Format(L"\n<Pult Number=\"%d\" Name=\"Пульт %d\" Default=\"%d\" Extra=\"x\">", p, p, p == 1);
    for (int u = 0; u < 20; ++u) {
      t += vexo::Format(L"\n<Um Number=\"%d\" NoAdmin=\"%d\" Note=\"УМ &amp; %d\">", u, u % 2, u);
      for (int s = 0; s < 8; ++s) {
        t += vexo::Format(L"\n<Slot Number=\"%d\" TypSlot=\"%d\" Program=\"0\"", s, s == 0 ? 3 : 2);
        // Slot 0 is the relay and leads to slot 7 of the line controller before. On line
        // controller 0 it points at slot 7 of the same one.
        if (s == 0) t += vexo::Format(L" LinkUM=\"%d\" LinkSlot=\"7\"", u == 0 ? 0 : u - 1);
        t += L">";
        if (s == 1)
          t += vexo::Format(L"\n<TabLinkNet>\n<LinkNet UM=\"%d\" Slot=\"2\"/>\n</TabLinkNet>", u + 1);
        if (s == 2)
          t += vexo::Format(
              L"\n<TabLinkCLL VolRec=\"3\" VolPlay=\"4\">\n<LinkCLL Number=\"1\" UM=\"%d\" Slot=\"2\" "
              L"IP=\"10.%d.%d.1\" DataPort=\"5000\"/>\n</TabLinkCLL>",
              u, p, u);
        t += L"\n<TabDev>";
        // The index runs from 0 to 479, and the first 20 slots get two devices: 20 * 2 + 460 =
        // 500. Addresses count on across the whole structure, so the very last slot holds device
        // 500.
        const int here = (p * 160 + u * 8 + s) < 500 - 480 ? 2 : 1;  // 500 devices on 480 slots
        for (int d = 0; d < here; ++d) t += vexo::Format(L"\n<Dev Addr=\"%d\"/>", ++devices);
        t += L"\n</TabDev>\n</Slot>";
      }
      t += L"\n</Um>";
    }
    t += L"\n</Pult>";
  }
  t += L"\n</Disp>";
  EXPECT_EQ(devices, 500);
  return vexo::ToUtf8(t);
}

std::size_t CountDevices(const CDisp& doc) {
  std::size_t n = 0;
  for (const auto& p : doc.Pults)
    for (const auto& u : p->UMs)
      for (const auto& s : u->Slots) n += s->Devs.Devs.size();
  return n;
}

}  // namespace

TEST_F(TempDir, ALargeStructureLoadsSavesAndReloadsUnchanged) {
  const std::string file = BigStructure();
  ASSERT_TRUE(vexo::WriteFileAtomically(m_dir / "big.xml", file));
  TestDoc doc;
  doc.XMLCreateDoc();
  doc.XMLLoadFile(m_dir / "big.xml");
  ASSERT_EQ(doc.Pults.size(), 3u);
  EXPECT_EQ(doc.Pults[2]->UMs.size(), 20u);
  EXPECT_EQ(doc.Pults[2]->UMs[19]->Slots.size(), 8u);
  EXPECT_EQ(CountDevices(doc), 500u);
  EXPECT_EQ(doc.FindDev(2, 19, 7, 500)->Addr, 500);
  EXPECT_TRUE(doc.reports.empty());
  // Writes the fields back into the elements before saving, so the comparison with the input also
  // covers values that went through the objects.
  for (const auto& p : doc.Pults) p->XMLSave();
  doc.XMLSave();
  doc.XMLSaveFile(m_dir / "saved.xml");
  EXPECT_EQ(Read(m_dir / "saved.xml"), file);

  TestDoc again;
  again.XMLCreateDoc();
  again.XMLLoadFile(m_dir / "saved.xml");
  EXPECT_EQ(CountDevices(again), 500u);
  again.XMLSaveFile(m_dir / "again.xml");
  EXPECT_EQ(Read(m_dir / "again.xml"), file);
  // The chain of relay slots leads every line controller back to line controller 0.
  CPult& pult = *again.Pults[1];
  pult.ResolveSlotLinks();
  // From 19 the route takes 19 hops down to 0, well within the limit, and arrives at slot 7, the
  // target of the relay on line controller 1.
  EXPECT_EQ(again.FindRoute(pult, 19), pult.FindSlot(0, 7));
}
