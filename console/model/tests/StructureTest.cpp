/*
 * Checks the tree of root, points, streets, homes and lifts: how it is read from and written to
 * XML, which messages a load logs, and what remains when a lift is copied or destroyed. Trees come
 * about in two ways: Built makes nodes in code from the root down, while LoadText and LoadFile
 * fill a TestRoot from XML. Either way XMLCreateDoc comes first, because the nodes keep their
 * elements in the root's document. Saving takes two steps, the nodes into the document and then
 * the document into a file, and the round-trip tests compare DumpTree results and bytes. Messages
 * of a load are read from root.messages.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "console/model/HomeB.h"
#include "console/model/LiftB.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "console/model/StreetB.h"
#include "console/model/tests/ParkFixture.h"
#include "console/model/tests/TestRoot.h"
#include "platform/files/AtomicFile.h"
#include "platform/testsupport/TempDir.h"

namespace {

constexpr wchar_t kDecl[] = L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

// An absent attribute gives an empty optional and a present but empty one gives an empty string.
// The tests rely on this difference, for example for a new lift's ID, which is written as empty.
std::optional<std::wstring> Attr(const vexo::XmlNode& e, const wchar_t* name) { return e.GetAttribute(name); }

// A root with one point, street and home made from nothing, as the tree's editors build them.
struct Built {
  // The root holds the tree. The three pointers below only look into it, since each node was
  // released to AddChild, so they must not be deleted on their own.
  TestRoot root;
  CPunctB* point = nullptr;
  CStreetB* street = nullptr;
  CHomeB* home = nullptr;

  // Each node is added to its parent and named before XMLCreate, so the new element carries the
  // name at once. NewPointWritesDefaults reads it without any XMLSave in between.
  Built() {
    root.XMLCreateDoc();
    root.XMLCreate();
    point = static_cast<CPunctB*>(root.AddChild(root.CreatePunct().release()));
    point->Name = L"Центр";
    point->XMLCreate();
    street = static_cast<CStreetB*>(point->AddChild(point->CreateStreet().release()));
    street->Name = L"Ленина";
    street->XMLCreate();
    home = static_cast<CHomeB*>(street->AddChild(street->CreateHome().release()));
    home->Name = L"5";
    home->XMLCreate();
  }
  // Besides adding the lift to the home, this enters it by hand in the point's Lifts and the
  // root's LiftIndex, which a load does by itself. The index is only appended to, so a test that
  // calls Find sorts it first.
  CLiftB* AddLift(const wchar_t* name) {
    auto* lift = static_cast<CLiftB*>(home->AddChild(home->CreateLift().release()));
    lift->Name = name;
    lift->XMLCreate();
    point->Lifts.push_back(lift);
    root.LiftIndex.push_back(lift);
    return lift;
  }
};

// The structure text loaded into a fresh root.
void LoadText(TestRoot& root, const std::wstring& body) {
  root.XMLCreateDoc();
  // A malformed text or an unreadable attribute leaves here as ErrorXML, which the tests of bad
  // input catch.
  root.XMLLoadText(std::wstring(kDecl) + body);
}

using vexo::test::TempDir;

// Binary mode keeps line ends as they are on disk, which the byte comparisons need. A file that
// cannot be opened gives an empty string.
std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The structure file loaded into a fresh root.
void LoadFile(TestRoot& root, const std::filesystem::path& path) {
  root.XMLCreateDoc();
  // A failed ASSERT returns only from this helper. The calling test goes on, with nothing loaded
  // into the root.
  ASSERT_TRUE(root.m_document.LoadFile(path));
  root.XMLLoad(root.m_document.DocumentElement());
}

// Every node saved, the document written to the file; its bytes.
std::string SaveAll(CRootB& root, const std::filesystem::path& path) {
  // The nodes go first: Save writes the document, so a field not yet stored in its element would
  // be missing from the file.
  vexo::testing::SaveAllNodes(root);
  EXPECT_TRUE(root.m_document.Save(path));
  return ReadBytes(path);
}

}  // namespace

TEST(LiftB, NewLiftDefaults) {
  Built b;
  CLiftB* lift = b.AddLift(L"1");
  EXPECT_EQ(lift->GetType(), kTypeLift);
  EXPECT_EQ(lift->InsContr, 1);
  EXPECT_EQ(lift->SubNet, -1);
  EXPECT_EQ(lift->GUID, GuidBytes{});
  EXPECT_EQ(lift->Reported().m_state, -1);
  // Only this one bit is checked; the other flags of a new lift are left open.
  EXPECT_EQ(lift->Reported().m_flags & 0x20, 0x20);
  EXPECT_EQ(lift->Reported().m_times[0], CDev::kNoTime);
  EXPECT_DOUBLE_EQ(lift->Run().m_stamps[2].Value(), 32874.0);
  EXPECT_TRUE(lift->IsAddressedByNumber());  // SubNet -1
  EXPECT_EQ(lift->GetNumber(), 0);

  const vexo::XmlNode e = lift->m_element;
  // These attributes stand in the element even when the value is empty or zero. The names in the
  // list below have to be missing altogether, so a change that writes them with a default breaks
  // the test.
  const std::pair<const wchar_t*, const wchar_t*> written[] = {
      {L"Name", L"1"},    {L"ID", L""},     {L"GUID", L"00000000000000000000000000000000"},
      {L"SubNet", L"-1"}, {L"UM", L"0"},    {L"Slot", L"0"},
      {L"Addr", L"0"},    {L"IDPro", L"0"}, {L"InsContr", L"1"},
      {L"Typ", L"0"},     {L"Access", L"0"}};
  for (const auto& [name, value] : written) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Attr(e, name), std::wstring(value));
  }
  for (const wchar_t* absent : {L"TotLvlUnder", L"Lat", L"Long", L"ExclStat", L"IdDB", L"Owner", L"SIPPasswd",
                                L"NameFloor", L"Comment", L"VideoPhone", L"SkafManag"}) {
    SCOPED_TRACE(absent);
    EXPECT_FALSE(Attr(e, absent));
  }
}

// Each case saves the same element twice. The first save puts the attribute there, so after the
// field is unset it is not enough for the second save to skip it: the attribute has to be removed.
TEST(LiftB, AttributesWrittenOnlyWhenSet) {
  struct Case {
    const char* name;
    const wchar_t* attribute;
    void (*set)(CLiftB&);
    void (*unset)(CLiftB&);
    const wchar_t* text;
  };
  // The latitude is unset with 5e-10 and not with 0, so a value that close to zero must count as
  // not set. The other cases use zero, false or an empty string.
  const Case cases[] = {
      {"levels under ground", L"TotLvlUnder", [](CLiftB& l) { l.TotLvlUnder = 2; },
       [](CLiftB& l) { l.TotLvlUnder = 0; }, L"2"},
      {"latitude", L"Lat", [](CLiftB& l) { l.Lat = 55.5; }, [](CLiftB& l) { l.Lat = 5e-10; }, L"55.5"},
      {"excluded", L"ExclStat", [](CLiftB& l) { l.ExclStat = true; }, [](CLiftB& l) { l.ExclStat = false; },
       L"1"},
      {"database id", L"IdDB", [](CLiftB& l) { l.IdDB = 77; }, [](CLiftB& l) { l.IdDB = 0; }, L"77"},
      {"owner", L"Owner", [](CLiftB& l) { l.Owner = L"ЖЭК"; }, [](CLiftB& l) { l.Owner.clear(); }, L"ЖЭК"},
      {"sip password", L"SIPPasswd", [](CLiftB& l) { l.Refs().SIPPasswd = L"x"; },
       [](CLiftB& l) { l.Refs().SIPPasswd.clear(); }, L"x"},
      {"video phone", L"VideoPhone", [](CLiftB& l) { l.Refs().VideoPhone = L"v"; },
       [](CLiftB& l) { l.Refs().VideoPhone.clear(); }, L"v"},
  };
  Built b;
  CLiftB* lift = b.AddLift(L"1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(*lift);
    lift->XMLSave();
    EXPECT_EQ(Attr(lift->m_element, c.attribute), std::wstring(c.text));
    c.unset(*lift);
    lift->XMLSave();
    EXPECT_FALSE(Attr(lift->m_element, c.attribute));
  }
}

// A load into a lift that already has values is not a full reset. With the attributes absent,
// Owner keeps its old text while SIPPasswd is emptied, so a caller cannot count on either rule for
// all fields.
TEST(LiftB, TheLoadKeepsOrClearsWhatIsAbsent) {
  Built b;
  CLiftB* lift = b.AddLift(L"1");
  lift->Owner = L"прежний";
  lift->Refs().SIPPasswd = L"secret";
  lift->GUID[0] = 0x5A;
  lift->Lat = 55.5;
  lift->Long = 37.5;
  lift->ExclStat = true;
  // The element belongs to the root's document but is not placed in its tree; XMLLoad works from
  // the element it is given. Of the name, only the outer blanks are trimmed.
  const vexo::XmlNode e = b.root.m_document.CreateElement(L"LIFT");
  e.SetAttribute(L"Name", L"  п. 2  ");
  lift->XMLLoad(e);
  EXPECT_EQ(lift->Name, L"п. 2");
  EXPECT_EQ(lift->Owner, L"прежний");
  EXPECT_TRUE(lift->Refs().SIPPasswd.empty());
  // The GUID stays; the coordinates and the exclusion read 0.
  EXPECT_EQ(lift->GUID[0], 0x5A);
  EXPECT_EQ(lift->Lat, 0.0);
  EXPECT_EQ(lift->Long, 0.0);
  EXPECT_FALSE(lift->ExclStat);
  // A number followed by a letter is an error and is not read as 12. The message names both the
  // attribute and the element.
  e.SetAttribute(L"SubNet", L"12x");
  try {
    lift->XMLLoad(e);
    ADD_FAILURE() << "no error";
  } catch (const ErrorXML& err) {
    EXPECT_EQ(err.Text(), L"Ошибка при чтении параметра SubNet элемента LIFT");
  }
}

TEST(Guid, TextForms) {
  GuidBytes g{};
  // The formula gives 0F, 1E, 2D, 3C and so on up to F0, sixteen different bytes, so a wrong order
  // shows. In the text the first four bytes are reversed (3C2D1E0F), then the next two pairs are
  // each reversed (5A4B, 7869), and the last eight stand in order.
  for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<std::uint8_t>(0x10 * i + 0x0F - i);
  const std::wstring text = GuidToText(g);
  EXPECT_EQ(text, L"3C2D1E0F5A4B78698796A5B4C3D2E1F0");
  EXPECT_EQ(GuidToRegistryText(g), L"{3C2D1E0F-5A4B-7869-8796-A5B4C3D2E1F0}");
  struct Case {
    const char* name;
    std::wstring in;
    GuidBytes want;
  };
  // Text that is not exactly 32 hexadecimal digits gives the all-zero GUID and no error. That
  // includes the form with braces, so what GuidToRegistryText makes cannot be read back with
  // TextToGuid.
  const Case cases[] = {
      {"upper case", text, g},
      {"lower case", L"3c2d1e0f5a4b78698796a5b4c3d2e1f0", g},
      {"registry form", L"{3C2D1E0F-5A4B-7869-8796-A5B4C3D2E1F0}", {}},
      {"31 digits", text.substr(1), {}},
      {"33 digits", text + L"0", {}},
      {"not hexadecimal", L"3C2D1E0F5A4B78698796A5B4C3D2E1FG", {}},
      {"empty", L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextToGuid(c.in), c.want);
  }
}

TEST(Guid, TheUtf8TextReadsAsItsCharacters) {
  const std::wstring text = L"3C2D1E0F5A4B78698796A5B4C3D2E1F0";
  // The cyrillic letter takes two bytes in UTF-8. After 31 digits it makes 32 characters in 33
  // bytes, and after 30 digits 31 characters in 32 bytes, so a check of the byte length alone
  // would let the last text through.
  const std::wstring cases[] = {text,
                                L"3c2d1e0f5a4b78698796a5b4c3d2e1f0",
                                L"{3C2D1E0F-5A4B-7869-8796-A5B4C3D2E1F0}",
                                text.substr(1),
                                text + L"0",
                                L"",
                                text.substr(0, 31) + L"Ж",
                                text.substr(0, 30) + L"Ж"};  // 32 bytes of 31 characters
  for (const std::wstring& c : cases) {
    SCOPED_TRACE(vexo::ToUtf8(c));
    EXPECT_EQ(TextToGuidUtf8(vexo::ToUtf8(c)), TextToGuid(c));
  }
  // The loop would also pass if both functions gave zeros for everything; this shows that the
  // valid text is really read.
  EXPECT_NE(TextToGuidUtf8(vexo::ToUtf8(text)), GuidBytes{});
}

// In memory a comment holds real line breaks, in the attribute the four characters backslash r
// backslash n. A raw break would not last there, since an XML parser turns line breaks in
// attribute values into blanks.
TEST(LiftB, CommentLineBreaks) {
  Built b;
  CLiftB* lift = b.AddLift(L"1");
  lift->Comment = L"первая\r\nвторая";
  lift->XMLSave();
  EXPECT_EQ(Attr(lift->m_element, L"Comment"), L"первая\\r\\nвторая");
  // Emptied first, so that the text compared below can only have come from the element.
  lift->Comment.clear();
  lift->XMLLoad(lift->m_element);
  EXPECT_EQ(lift->Comment, L"первая\r\nвторая");
  // The same four characters typed by a user are read as a break as well, so a comment cannot keep
  // them as plain text through a load.
  lift->m_element.SetAttribute(L"Comment", L"набрано \\r\\n руками");
  lift->XMLLoad(lift->m_element);
  EXPECT_EQ(lift->Comment, L"набрано \r\n руками");
  // An edit box gives its lines with a bare line feed (or a carriage return): each break is stored
  // in the one form, so a note that only went through a box keeps its bytes.
  struct Case {
    const char* name;
    std::wstring edited;
    std::wstring stored;
  };
  // In the mixed case the carriage return with its line feed counts as one break, while the line
  // feed followed by a carriage return counts as two, hence two stored breaks before c.
  const Case cases[] = {
      {"line feeds", L"a\nb\nc", L"a\\r\\nb\\r\\nc"},
      {"a carriage return", L"a\rb", L"a\\r\\nb"},
      {"mixed", L"a\r\nb\n\rc", L"a\\r\\nb\\r\\n\\r\\nc"},
      {"one line", L"a b", L"a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lift->Comment = c.edited;
    lift->XMLSave();
    EXPECT_EQ(Attr(lift->m_element, L"Comment"), c.stored);
  }
}

TEST(LiftB, FloorNames) {
  struct Case {
    const char* name;
    std::wstring floors;
    int under;
    std::vector<std::wstring> want;  // levels 1, 2, ...
  };
  // Levels count from 1 at the lowest floor. A name at that position wins; an empty or missing one
  // falls back to a number that skips zero. With two floors under ground, levels 1 to 4 give -2,
  // -1, 1 and 2.
  const Case cases[] = {
      {"names with a gap", L"A;B;;D", 0, {L"A", L"B", L"3", L"D", L"5"}},
      {"blanks trimmed", L" П ; 1", 0, {L"П", L"1", L"3"}},
      {"one under ground", L"", 1, {L"-1", L"1", L"2"}},
      {"two under ground", L"", 2, {L"-2", L"-1", L"1", L"2"}},
      {"names over numbers under ground", L"Подвал", 1, {L"Подвал", L"1"}},
  };
  Built b;
  CLiftB* lift = b.AddLift(L"1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lift->NameFloor = c.floors;
    lift->TotLvlUnder = c.under;
    for (std::size_t level = 1; level <= c.want.size(); ++level)
      EXPECT_EQ(lift->GetFloorName(static_cast<int>(level)), c.want[level - 1]) << "level " << level;
  }
}

// Built sets nothing on the point but its name, so the other values are what XMLCreate writes for
// an untouched point. Colours are stored as three decimal numbers with commas.
TEST(PunctB, NewPointWritesDefaults) {
  Built b;
  const vexo::XmlNode e = b.point->m_element;
  const std::pair<const wchar_t*, const wchar_t*> written[] = {
      {L"Name", L"Центр"},         {L"TestMoveLift", L"0"},    {L"AskLift", L"0"},
      {L"TypViewLift", L"2"},      {L"SizeLiftGrp", L"32,32"}, {L"SpeakGDP", L"1"},
      {L"FonGrp", L"255,255,255"}, {L"AvtoGGS", L"1"}};
  for (const auto& [name, value] : written) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Attr(e, name), std::wstring(value));
  }
  EXPECT_FALSE(Attr(e, L"TwoCol"));
  EXPECT_FALSE(Attr(e, L"IdDB"));
  EXPECT_EQ(Attr(b.street->m_element, L"Fon"), L"255,255,255");
}

TEST(PunctB, ReadsColoursSizesAndKeepsReadOnlyAttributes) {
  TestRoot root;
  LoadText(root,
           L"<PULT><DISP Name=\" Юг \" FonGrp=\"10,300\" SizeLiftGrp=\"40\" NameLock=\"замок\" DisGrad=\"3\" "
           L"TwoCol=\"5\"/></PULT>");
  ASSERT_EQ(root.m_children.size(), 1u);
  auto* point = static_cast<CPunctB*>(root.m_children[0]);
  EXPECT_EQ(point->Name, L"Юг");
  // The first number goes into the low byte and the second into the next one, each cut to a byte:
  // 300 & 0xFF is 44. The missing third number counts as 0, so the save below writes 10,44,0.
  EXPECT_EQ(point->FonGrp, 10u | (300u & 0xFF) << 8);
  EXPECT_EQ(point->SizeLiftGrp, (LiftGroupSize{40, 0}));
  EXPECT_TRUE(point->TwoCol);
  EXPECT_EQ(point->DisGrad, 3);
  // These two fields are read from the file but not written back: after both are changed, the save
  // leaves the element's old values in place. TwoCol, by contrast, is written anew, and the 5
  // becomes 1.
  point->NameLock = L"другой";
  point->DisGrad = 0;
  point->XMLSave();
  EXPECT_EQ(Attr(point->m_element, L"NameLock"), L"замок");
  EXPECT_EQ(Attr(point->m_element, L"DisGrad"), L"3");
  EXPECT_EQ(Attr(point->m_element, L"TwoCol"), L"1");
  EXPECT_EQ(Attr(point->m_element, L"FonGrp"), L"10,44,0");
}

// Neither point gives a TypViewLift, which is 2 in a new point. The second point, whose only lift
// has Addr 3 and SubNet 0, keeps 2. In the first, one further lift with Addr 0 is enough to turn
// the answer into 6.
TEST(PunctB, ViewKindFallsBackWithoutNetworkAddress) {
  TestRoot root;
  LoadText(
      root,
      L"<PULT><DISP><STREET><HOME><LIFT Addr=\"3\" SubNet=\"0\"/><LIFT Addr=\"0\"/></HOME></STREET></DISP>"
      L"<DISP><STREET><HOME><LIFT Addr=\"3\" SubNet=\"0\"/></HOME></STREET></DISP></PULT>");
  ASSERT_EQ(root.m_children.size(), 2u);
  EXPECT_EQ(static_cast<CPunctB*>(root.m_children[0])->GetViewKind(), 6);
  EXPECT_EQ(static_cast<CPunctB*>(root.m_children[1])->GetViewKind(), 2);
}

TEST(RootB, NewRootWritesEveryAttribute) {
  TestRoot root;
  root.XMLCreateDoc();
  root.XMLCreate();
  const vexo::XmlNode e = root.m_element;
  // A new root's values and a load's fallbacks are not the same. DaySavCheck is 366 here, but
  // LoadRulesOfPult expects 0 when the attribute is missing from a loaded element.
  const std::pair<const wchar_t*, const wchar_t*> written[] = {{L"Name", L""},
                                                               {L"TimeAsk", L"1"},
                                                               {L"TimeDriv", L"180"},
                                                               {L"TimeGGS", L"180"},
                                                               {L"OnTimer", L"0"},
                                                               {L"Timer", L"00:00:00"},
                                                               {L"MaxVisibleRec", L"5000"},
                                                               {L"GUID", L"00000000000000000000000000000000"},
                                                               {L"IntervSTAT", L"1"},
                                                               {L"NameLock", L""},
                                                               {L"AvtoCloseNewErr", L"1"},
                                                               {L"AdrLift", L"1"},
                                                               {L"EnableGCM", L"0"},
                                                               {L"TreePos", L""},
                                                               {L"ColLog", L""},
                                                               {L"CRC", L"0"},
                                                               {L"DaySavCheck", L"366"},
                                                               {L"DaySavStat", L"366"},
                                                               {L"FirstTestMove", L"8"},
                                                               {L"SecondTestMove", L"18"}};
  for (const auto& [name, value] : written) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Attr(e, name), std::wstring(value));
  }
  for (const wchar_t* absent : {L"EnablePushNotify", L"EnableTelegrNotify", L"Providers", L"IdDB"}) {
    SCOPED_TRACE(absent);
    EXPECT_FALSE(Attr(e, absent));
  }
  // XMLCreate also has to place its element as the document's root, or a save of the document
  // would not contain it.
  EXPECT_EQ(root.m_document.DocumentElement(), e);
}

TEST(RootB, TimeTextsAndTestMoves) {
  struct Case {
    const char* name;
    std::wstring attributes;
    std::wstring timer;  // written back
    int firstHourSpan;   // minutes of FirstTestMove
    std::optional<std::wstring> firstWritten;
  };
  // The span of a test move is the hour plus 30 minutes, so the default 8 gives 510 minutes. Hour
  // 25 gives 1530 minutes, a day and 1:30, and is written back as 1. Hour 0 is kept as 30 minutes,
  // but its attribute is removed by the save. A timer hour of 25 is stored as the invalid text,
  // which in turn reads as midnight.
  const Case cases[] = {
      {"short time", L"Timer=\"7:5\"", L"07:05:00", 8 * 60 + 30, L"8"},
      {"hour only", L"Timer=\"23\"", L"23:00:00", 8 * 60 + 30, L"8"},
      {"hour out of range", L"Timer=\"25:00:00\"", L"Invalid DateTime", 8 * 60 + 30, L"8"},
      {"invalid written before", L"Timer=\"Invalid DateTime\"", L"00:00:00", 8 * 60 + 30, L"8"},
      {"test move at 0", L"FirstTestMove=\"0\"", L"00:00:00", 30, std::nullopt},
      {"test move at 25", L"FirstTestMove=\"25\"", L"00:00:00", 25 * 60 + 30, L"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRoot root;
    LoadText(root, L"<PULT " + c.attributes + L"/>");
    // The value is a fraction of a day, so 1440 turns it into minutes. It is rounded because such
    // fractions are seldom exact in binary.
    EXPECT_EQ(std::lround(root.FirstTestMove.Value() * 1440), c.firstHourSpan);
    root.XMLSave();
    EXPECT_EQ(Attr(root.m_element, L"Timer"), c.timer);
    EXPECT_EQ(Attr(root.m_element, L"FirstTestMove"), c.firstWritten);
  }
}

TEST(RootB, LoadRulesOfPult) {
  {
    SCOPED_TRACE("missing attributes");
    TestRoot root;
    // The element name is accepted in small letters. The 7 is not taken over: TimeAsk reads 1, and
    // the save puts 1 in its place.
    LoadText(root, L"<pult TimeAsk=\"7\"/>");
    EXPECT_EQ(root.TimeAsk, 1);
    EXPECT_EQ(root.TimeDriv, 180);
    EXPECT_EQ(root.DaySavCheck, 0);
    EXPECT_EQ(root.SecondTestMove, CRootB::TestMoveSpan(18));
    root.XMLSave();
    EXPECT_EQ(Attr(root.m_element, L"TimeAsk"), L"1");
    EXPECT_FALSE(Attr(root.m_element, L"DaySavCheck"));
  }
  {
    SCOPED_TRACE("no PULT at all");
    TestRoot root;
    // A root element of another name raises no error. The root just stays without an element and
    // with empty fields.
    LoadText(root, L"<ROOT Name=\"x\"/>");
    EXPECT_TRUE(root.m_element.IsNull());
    EXPECT_TRUE(root.Name.empty());
  }
  {
    SCOPED_TRACE("empty TimeDriv");
    TestRoot root;
    try {
      // An empty attribute is not the same as a missing one: without TimeDriv the value is 180,
      // with an empty text the load fails.
      LoadText(root, L"<PULT TimeDriv=\"\"/>");
      ADD_FAILURE() << "no error";
    } catch (const ErrorXML& e) {
      EXPECT_EQ(e.Text(), L"Ошибка при чтении параметра TimeDriv элемента PULT");
    }
  }
  {
    SCOPED_TRACE("malformed text");
    TestRoot root;
    try {
      // The element is not closed, so the parse itself fails. This error has a text of its own and
      // carries kFail, while the errors for attributes name the attribute.
      LoadText(root, L"<PULT>");
      ADD_FAILURE() << "no error";
    } catch (const ErrorXML& e) {
      EXPECT_EQ(e.Text(), L"Ошибка loadXML");
      EXPECT_EQ(e.Code(), vexo::xmlcode::kFail);
    }
  }
  {
    SCOPED_TRACE("CRC above 31 bits");
    TestRoot root;
    // 4294967295 is the largest unsigned 32-bit number. If the value passed through a signed type
    // on the way in or out, the load could fail or the save could write -1.
    LoadText(root, L"<PULT CRC=\"4294967295\"/>");
    EXPECT_EQ(root.CRC, 0xFFFFFFFFu);
    root.XMLSave();
    EXPECT_EQ(Attr(root.m_element, L"CRC"), L"4294967295");
  }
}

TEST(RootB, RepeatedNamesAreLoggedAndKept) {
  TestRoot root;
  LoadText(root,
           L"<PULT><DISP Name=\"Центр\"><STREET Name=\"Мира\"><HOME Name=\"1\"><LIFT Name=\"п. 1\"/>"
           L"<LIFT Name=\"п. 1\"/></HOME><HOME Name=\"1\"/></STREET><STREET Name=\"Мира\"/></DISP>"
           L"<DISP Name=\"Центр\"/></PULT>");
  EXPECT_EQ(root.m_children.size(), 2u);
  // The messages come in the order in which the repeats stand in the file. Each gives the path
  // from the street down; the point is named only when it is itself the repeat.
  const std::vector<std::wstring> want = {
      L"Мира,1,п. 1 - Повторное указание подъезда", L"Мира,1 - Повторное указание дома для улицы",
      L"Мира - Повторное указание улицы", L"Центр - Повторное указание диспетчерской"};
  EXPECT_EQ(root.messages, want);
  // A repeated lift is still entered in the root's index and in the point's list, so names cannot
  // serve as unique keys.
  EXPECT_EQ(root.LiftIndex.size(), 2u);
  EXPECT_EQ(static_cast<CPunctB*>(root.m_children[0])->Lifts.size(), 2u);
}

TEST(RootB, RepeatedLiftNamesAreLoggedInHousesOfEverySize) {
  // A few lifts are checked against each other one by one, many through a set: a repeat on
  // either side of the change, and of a name seen before it, is logged once each.
  struct Case {
    const char* name;
    std::vector<std::wstring> lifts;
    std::vector<std::wstring> repeats;
  };
  std::vector<std::wstring> many;
  for (int i = 1; i <= 20; ++i) many.push_back(std::to_wstring(i));
  auto manyRepeated = many;
  // The sixth lift repeats 2 while few names have been seen. At the end 3, 20 and 3 again are
  // repeats but 21 is new, so the five inserted names give four messages.
  manyRepeated.insert(manyRepeated.begin() + 5, L"2");
  manyRepeated.insert(manyRepeated.end(), {L"3", L"20", L"21", L"3"});
  const Case cases[] = {
      {"few, none repeated", {L"1", L"2", L"3"}, {}},
      {"few, one repeated", {L"1", L"2", L"1"}, {L"1"}},
      {"many, none repeated", many, {}},
      {"many, repeats before and after the set", manyRepeated, {L"2", L"3", L"20", L"3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring lifts;
    for (const auto& name : c.lifts) lifts += L"<LIFT Name=\"" + name + L"\"/>";
    TestRoot root;
    LoadText(root, L"<PULT><DISP Name=\"Ц\"><STREET Name=\"М\"><HOME Name=\"1\">" + lifts +
                       L"</HOME></STREET></DISP></PULT>");
    std::vector<std::wstring> want;
    for (const auto& name : c.repeats) want.push_back(L"М,1," + name + L" - Повторное указание подъезда");
    EXPECT_EQ(root.messages, want);
    // The repeats count here too: in the last case all 25 lifts are in the index.
    EXPECT_EQ(root.LiftIndex.size(), c.lifts.size());
  }
}

TEST(RootB, FuzzedFilesThatLoadSaveToWhatLoadsAlike) {
  // Files whose save once did not load again, or loaded to another tree (found by fuzzing): the
  // declaration not at the start, an instruction that only begins like one, names and texts in
  // bytes of another encoding.
  const std::string rows[] = {
      std::string(
          "<?xmlevn rois=\"1.\" encoding=\"windows-1251\"?>\n<PULT Name=\"P\"><DISP Name=\"D\"><GROUP "
          "Number=\"1\"/><STREET Na0e=\"S\"><HOME Name=\"H\"><LIFT Name=\"\xCE\" SubNet=\"1\" UM=\"2\" "
          "SY=\"4\"/></HOME></STREET></DISP><TabKey>Rect Number=\"1\" Owner=\"o\"/></TabKey></PULT>\n",
          242),
      std::string(
          "\xFF(Dd<?xml vers\x97\x8Dn=\"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "12\" "
          "encoding=\"windows-1251\"?>\n<"
          "PG\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFFROUP Num\x84"
          "er=\"1\"/>Je\x00\x00<STR\xC5\xBAT ubNet=\"1\" UM`=T<I\x01\x00"
          "aPB\x00$\x87\x8D"
          "abKey><<Key NuName=\"SubNet=\"1\" UM`=T<I\x01\x00"
          "aP\x00$\x87\x8D"
          "abKey><<Key NumbeLT>\n",
          231),
      std::string(
          "\xFB<?xml vers\x97\x8Dn=\"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "12\" "
          "encoding=\"windows-1251\"?>\n<"
          "PG\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFFROUP Num\x84"
          "er=\"1\"/"
          ">\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00v\x00\x00\x00\x00\x00\x00\x00$"
          "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00#"
          "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00["
          "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00J",
          195),
      std::string("\x8B<?xml vers\x97\x8Dn=\"1.\" encoding=\"windows-1251\"?>\n<PULT Name=\"P\"><DISP "
                  "N\xB7me=\"D\"></DISP><TabKey><Key Numb\xB5"
                  "erU=\"1\" Owner=\"o.\"/></TabKey></PULT>\n",
                  138),
  };
  TempDir dir;
  for (const std::string& bytes : rows) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    ASSERT_TRUE(vexo::WriteFileAtomically(dir / "in.XML", bytes));
    TestRoot first;
    first.XMLCreateDoc();
    // A file may be refused at three points: by the parser, by the tree's load or by the save.
    // Each of them ends the row without a failure; only a file that was saved has to load again.
    if (!first.m_document.LoadFile(dir / "in.XML")) continue;  // refused, with its reason
    try {
      first.XMLLoad(first.m_document.DocumentElement());
    } catch (const ErrorXML&) {
      continue;
    }
    vexo::testing::SaveAllNodes(first);
    if (!first.m_document.Save(dir / "out.XML")) continue;
    TestRoot second;
    // LoadFile asserts that the parse succeeds, so a saved file that does not load fails the test.
    LoadFile(second, dir / "out.XML");
    EXPECT_EQ(vexo::testing::DumpTree(second), vexo::testing::DumpTree(first));
  }
}

TEST(RootB, UnknownContentSurvivesLoadAndSave) {
  const std::wstring text =
      std::wstring(kDecl) +
      L"\n<PULT Extra=\"да\" Name=\"П\">\n\t<!--заметка-->\n\t<Unknown a=\"1\">\n\t\t<Deeper "
      L"/>\n\t</Unknown>\n"
      L"\t<DISP Name=\"Д\" Future=\"7\">\n\t\t<GROUP Number=\"1\" />\n\t\t<STREET Name=\"С\">\n"
      L"\t\t\t<HOME Name=\"Х\" Mark=\"m\">\n\t\t\t\t<LIFT Name=\"Л\" Colour=\"red\">\n\t\t\t\t\t<Camera "
      L"Url=\"u\" />\n"
      L"\t\t\t\t</LIFT>\n\t\t\t</HOME>\n\t\t</STREET>\n\t</DISP>\n</PULT>\n";
  TestRoot root;
  root.XMLCreateDoc();
  root.XMLLoadText(text);
  // The save writes into the elements that were loaded and does not build new ones, which is how
  // attributes, comments and children the model does not know remain in the document.
  vexo::testing::SaveAllNodes(root);
  const std::wstring saved = root.m_document.Text();
  // The GROUP entry shows that a known element can gain attributes: it came with a Number only,
  // and the save added an empty Name after it. The first save may therefore differ from the input.
  for (const wchar_t* kept :
       {L"Extra=\"да\"", L"<!--заметка-->", L"<Unknown a=\"1\">", L"<Deeper />", L"Future=\"7\"",
        L"<GROUP Number=\"1\" Name=\"\"", L"Mark=\"m\"", L"Colour=\"red\"", L"<Camera Url=\"u\" />"}) {
    SCOPED_TRACE(kept);
    EXPECT_NE(saved.find(kept), std::wstring::npos);
  }
  // A second round changes nothing more.
  TestRoot again;
  again.XMLCreateDoc();
  again.XMLLoadText(saved);
  vexo::testing::SaveAllNodes(again);
  EXPECT_EQ(again.m_document.Text(), saved);
}

TEST(RootB, ParkInWindows1251LoadsSavesAndReloads) {
  TempDir dir;
  const auto original = dir / "Struct.XML";
  // The counts multiply: 10 x 5 x 10 x 4 gives the 2000 lifts expected in the index, under 10
  // points.
  ASSERT_TRUE(vexo::WriteFileAtomically(original, vexo::testing::ParkFileBytes(10, 5, 10, 4)));

  TestRoot first;
  LoadFile(first, dir / "Struct.XML");
  ASSERT_EQ(first.m_children.size(), 10u);
  ASSERT_EQ(first.LiftIndex.size(), 2000u);
  EXPECT_TRUE(first.messages.empty());
  const auto* lift = static_cast<const CLiftB*>(first.LiftIndex[0]);
  EXPECT_EQ(lift->Owner, L"ЖЭК №1");
  EXPECT_EQ(lift->Comment, L"первая строка\r\nвторая");
  EXPECT_EQ(first.CRC, 3735928559u);

  const std::string bytes = SaveAll(first, dir / "Saved.XML");
  EXPECT_NE(bytes.find(vexo::ToAnsi(L"Диспетчерская №10")), std::string::npos);  // written in the code page

  TestRoot second;
  LoadFile(second, dir / "Saved.XML");
  EXPECT_EQ(vexo::testing::DumpTree(second), vexo::testing::DumpTree(first));

  // The comparison is with the first save and not with the original file, because a save may add
  // attributes. From then on the bytes have to stay the same.
  EXPECT_EQ(SaveAll(second, dir / "Resaved.XML"), bytes);
}

TEST(RootB, ParkGroupsKeepTheirLiftsThroughSaveAndReload) {
  TempDir dir;
  const auto original = dir / "Struct.XML";
  ASSERT_TRUE(vexo::WriteFileAtomically(original, vexo::testing::ParkFileBytes(3, 2, 2, 2)));
  // Every point's groups hold that point's own first two lifts, one of them in a nested group.
  const auto checkGroups = [](const CRootB& root) {
    ASSERT_EQ(root.m_children.size(), 3u);
    for (const CNodeB* pn : root.m_children) {
      const auto* p = static_cast<const CPunctB*>(pn);
      SCOPED_TRACE(std::string(p->Name.Utf8()));
      // Each of the three points has 2 x 2 x 2 lifts. RootGroup only holds the top groups; the
      // group from the file is its first subgroup, and the nested one lies below that.
      ASSERT_EQ(p->Lifts.size(), 8u);
      ASSERT_EQ(p->RootGroup.SubGroups.size(), 1u);
      const CGroupB& all = *p->RootGroup.SubGroups[0];
      ASSERT_EQ(all.Members.size(), 1u);
      ASSERT_EQ(all.SubGroups.size(), 1u);
      const CGroupB& yard = *all.SubGroups[0];
      ASSERT_EQ(yard.Members.size(), 1u);
      EXPECT_EQ(yard.m_parent, &all);
      EXPECT_EQ(yard.GetAbsRect(), (GroupRect{50, 60, 300, 200}));
      EXPECT_EQ(all.Members[0]->Lift, p->Lifts[0]);
      EXPECT_EQ(yard.Members[0]->Lift, p->Lifts[1]);
      // A member is matched to its lift through the GUID, and the lift has to belong to the same
      // point as the group.
      for (const CLiftInGroup* m : {all.Members[0].get(), yard.Members[0].get()}) {
        ASSERT_NE(m->Lift, nullptr);
        EXPECT_EQ(m->Lift->GUID, m->GUID);
        EXPECT_EQ(m->Lift->GetPunct(), p);
      }
      // The first two lifts are in groups, the second only in the nested one, so the search has to
      // look into subgroups before it names the third.
      EXPECT_EQ(p->FindUngroupedLift(), p->Lifts[2]);
    }
  };

  TestRoot first;
  LoadFile(first, dir / "Struct.XML");
  EXPECT_TRUE(first.messages.empty());
  checkGroups(first);

  const std::string bytes = SaveAll(first, dir / "Saved.XML");
  EXPECT_NE(bytes.find("<lift GUID="), std::string::npos);  // the member's element keeps its name

  TestRoot second;
  LoadFile(second, dir / "Saved.XML");
  EXPECT_TRUE(second.messages.empty());
  checkGroups(second);
  EXPECT_EQ(vexo::testing::DumpTree(second), vexo::testing::DumpTree(first));
  EXPECT_EQ(SaveAll(second, dir / "Resaved.XML"), bytes);

  // A lift deleted in a running console leaves its group and the document.
  auto* point = static_cast<CPunctB*>(second.m_children[0]);
  auto* lift = static_cast<CLiftB*>(point->Lifts[1]);
  // The GUID text and the group are fetched before the delete, as the lift cannot be read
  // afterwards.
  const std::wstring guid = GuidToText(lift->GUID);
  CGroupB& yard = *point->RootGroup.SubGroups[0]->SubGroups[0];
  // The lift is taken out of its parent's list before it is deleted; otherwise the parent would
  // keep a pointer to a destroyed node. The group and the document are cleared up by the delete
  // itself, with no further call here.
  static_cast<CNodeTreeB*>(lift->m_parent)->m_children.Erase(lift);
  delete lift;
  EXPECT_TRUE(yard.Members.empty());
  EXPECT_TRUE(point->IsModified());
  EXPECT_TRUE(yard.m_element.FirstChild().IsNull());
  // The lift's own element is the tree command's to remove; the member's is gone.
  const std::wstring text = second.m_document.Text();
  // When the first and the last position are equal, the GUID stands in the document at one place
  // at most, so the member's copy of it is gone.
  EXPECT_EQ(text.find(guid), text.rfind(guid));
}

TEST(LiftIndex, FindAndDuplicateGuids) {
  Built b;
  b.home->Name = L"7";
  CLiftB* a = b.AddLift(L"1");
  CLiftB* c = b.AddLift(L"2");
  CLiftB* d = b.AddLift(L"3");
  a->IdDB = 0;
  c->IdDB = 5;
  d->IdDB = 9;
  a->ID = L"A";
  c->ID = L"C";
  c->GUID[0] = d->GUID[0] = 0xAB;
  // AddLift appended the lifts before they had ids, so the index is sorted once the ids are set
  // and before the first Find.
  b.root.LiftIndex.Sort();
  // One lift does have the IdDB 0, yet the search gives null: 0 stands for no id and is not found.
  EXPECT_EQ(b.root.LiftIndex.Find(0), nullptr);
  EXPECT_EQ(b.root.LiftIndex.Find(5), c);
  EXPECT_EQ(b.root.LiftIndex.Find(9), d);
  EXPECT_EQ(b.root.LiftIndex.Find(6), nullptr);
  b.root.LiftIndex.ReportDuplicateGuids();
  ASSERT_EQ(b.root.messages.size(), 1u);
  // The pair gives one message, with street, house and lift of both and the ID in brackets, empty
  // for the second. Byte 0 of the GUID appears as the fourth pair of digits, since the text
  // reverses the first four bytes.
  EXPECT_EQ(b.root.messages[0],
            L"Одинаковые идентификаторы Ленина,7,2 (C) - Ленина,7,3 () 000000AB000000000000000000000000");
}

TEST(LiftB, DestroyedLiftUnregisters) {
  struct Case {
    const char* name;
    bool rootClosing;
    bool pointClosing;
    bool leavesIndex;
    bool leavesPoint;
  };
  // A closing root leaves both the index and the point's lists alone. A closing point skips only
  // its own lists and groups, while the index still has to lose the lift because the root lives
  // on.
  const Case cases[] = {
      {"running console", false, false, true, true},
      {"point torn down", false, true, true, false},
      {"root closing", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b;
    CLiftB* lift = b.AddLift(L"1");
    lift->GUID[3] = 1;
    // Built loads no groups, so the link from member to lift that a load would set up is made by
    // hand.
    auto member = std::make_unique<CLiftInGroup>(nullptr);
    member->GUID = lift->GUID;
    member->Lift = lift;
    auto group = b.point->CreateGroup();
    group->Members.push_back(std::move(member));
    b.point->RootGroup.SubGroups.push_back(std::move(group));
    b.root.Closing = c.rootClosing;
    b.point->Closing = c.pointClosing;
    b.home->m_children.Erase(lift);
    delete lift;
    EXPECT_EQ(b.root.LiftIndex.empty(), c.leavesIndex);
    EXPECT_EQ(b.point->Lifts.empty(), c.leavesPoint);
    EXPECT_EQ(b.point->RootGroup.SubGroups[0]->Members.empty(), c.leavesPoint);
    // The group is marked as modified only when a member was really taken out of it.
    EXPECT_EQ(b.point->RootGroup.SubGroups[0]->m_modified, c.leavesPoint);
    b.point->Closing = false;
    // Where the destructor left a list alone, that list still holds the pointer to the deleted
    // lift. It is emptied here before Built and its tree are destroyed.
    if (!c.leavesIndex) b.root.LiftIndex.clear();
    if (!c.leavesPoint) b.point->Lifts.clear();
  }
}

// The lambda returns a copy whose source, tree and document are all destroyed on return, so every
// check after it reads only what the copy holds itself.
TEST(LiftB, ReloadCopyOwnsItsElements) {
  auto copy = [] {
    TestRoot root;
    LoadText(
        root,
        L"<PULT><DISP><STREET><HOME><LIFT Name=\"1\" IdDB=\"4\" Owner=\"О\"><TabState><State Number=\"3\"/>"
        L"</TabState><TabOut><Out Number=\"1\"/></TabOut><TabDev><Dev Address=\"2\" Short=\"ПУ\"/></TabDev>"
        L"</LIFT></HOME></STREET></DISP></PULT>");
    const auto* source = static_cast<const CLiftB*>(root.LiftIndex.at(0));
    auto made = std::make_unique<CLiftB>(*source);
    // The parent is destroyed with the root at the end of the lambda, so the copy must not point
    // to it.
    made->m_parent = nullptr;
    // The source's element changes after the copy; the copy's must not follow.
    source->TabTermDev().Find(2)->m_element.SetAttribute(L"Short", L"changed");
    // The device's element has to lie in another document than the root's, since that one does not
    // outlive the lambda.
    EXPECT_NE(made->TabTermDev().Find(2)->m_element.OwnerDocument(), root.m_document);
    return made;  // the old tree and its document go here
  }();
  // Only a part is copied. The id, the owner, the states and the devices come along, while the
  // name, the lift's own element, the creation time and the outputs stay empty.
  EXPECT_EQ(copy->IdDB, 4);
  EXPECT_EQ(copy->Owner, L"О");
  EXPECT_TRUE(copy->Name.empty());
  EXPECT_TRUE(copy->m_element.IsNull());
  EXPECT_EQ(copy->Created.Value(), 0.0);
  EXPECT_TRUE(copy->TabState().IsDefined(3));
  EXPECT_TRUE(copy->TabOut().empty());
  const CTermDevB* device = copy->TabTermDev().Find(2);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Short, L"ПУ");
  // The copied device has to point to the copy's own table; the source's table no longer exists
  // here.
  EXPECT_EQ(device->m_parent, &copy->TabTermDev());
  EXPECT_EQ(device->m_element.GetAttribute(L"Short"), L"ПУ");
}
