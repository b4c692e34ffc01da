/*
 * Checks how a CLift takes its attributes from a LIFT element, writes them back, and what a copy
 * of it carries over. Tests that need a tree build a small park as XML text, load it into a
 * WorkRoot with LoadPark and reach the lift through FirstLift; the others load a free-standing
 * lift from an element made in the root's document. On saving, UseCloud and UseDomain of the root
 * decide whether Ident and Key reach the element, so they must be set before XMLSave. Fields are
 * seeded with odd values first, so that "left alone" can be told from "set to the default".
 */
#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "common/link/testsupport/TestKeys.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/Street.h"
#include "console/model/tests/ParkFixture.h"
#include "platform/text/Format.h"

namespace {

using vexo::testing::LoadPark;
using vexo::testing::WorkRoot;

// 32 hex digits, two for each of the 16 key bytes. They are capitals because the save test
// compares the written attribute with this text character by character.
constexpr wchar_t kKeyText[] = L"A0B1C2D3E4F5061728394A5B6C7D8E9F";

// A park whose one lift element carries the attributes given.
std::wstring ParkWithLift(const std::wstring& attributes) {
  // The attributes are spliced in unescaped, so a caller passes complete, well-formed name="value"
  // pairs. The nesting must match the four steps of FirstLift.
  return L"<?xml version=\"1.0\" encoding=\"windows-1251\"?><PULT Name=\"Парк\"><DISP Name=\"Центр\">"
         L"<STREET Name=\"Ленина\"><HOME Name=\"5\"><LIFT Name=\"п1\" " +
         attributes + L"/></HOME></STREET></DISP></PULT>";
}

// Walks point, street, house, lift, taking the first child at each level. at() throws if a level
// is empty, but the casts are unchecked, so the park must have exactly this shape.
CLift& FirstLift(CRootB& root) {
  auto* point = static_cast<CNodeTreeB*>(root.m_children.at(0));
  auto* street = static_cast<CNodeTreeB*>(point->m_children.at(0));
  auto* home = static_cast<CNodeTreeB*>(street->m_children.at(0));
  return *static_cast<CLift*>(home->m_children.at(0));
}

}  // namespace

TEST(LiftElement, TakesUnitIdentifiersUpToTheLargest) {
  struct Case {
    const char* name;
    const wchar_t* ident;  // null: no attribute
    std::uint32_t want;
  };
  // The largest accepted value is 0xFEFFFE. A number outside the range is ignored without an error
  // and leaves the 55 set beforehand, just as a missing attribute does, while 0 is a value like
  // any other.
  const Case cases[] = {
      {"largest", L"16711678", 16711678},
      {"one beyond", L"16711679", 55},
      {"negative", L"-5", 55},
      {"zero", L"0", 0},
      {"absent", nullptr, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkRoot root;
    root.XMLCreateDoc();
    root.XMLCreate();
    CLift lift(nullptr);
    lift.Ident.Set(55);
    vexo::XmlNode e = root.m_document.CreateElement(L"LIFT");
    if (c.ident) e.SetAttribute(L"Ident", c.ident);
    lift.XMLLoad(e);
    EXPECT_EQ(lift.Ident.Number(), c.want);
  }
}

// "12x" starts with digits but is refused as a whole, and with an exception, unlike the
// out-of-range numbers above that are passed over silently.
TEST(LiftElement, IdentThatIsNoNumberStopsTheLoadAndKeepsWhatWasRead) {
  WorkRoot root;
  try {
    LoadPark(root, ParkWithLift(L"ID=\"Л-1\" Ident=\"12x\""));
    FAIL() << "no error";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Ошибка при чтении параметра Ident элемента LIFT");
    EXPECT_NE(e.Code(), 0u);
  }
  // The point being read was not attached; the root's own attributes stay.
  EXPECT_EQ(root.Name, L"Парк");
}

TEST(LiftElement, KeysLoadFromTheirDigits) {
  struct Case {
    const char* name;
    std::wstring attributes;
    LinkKeyBytes want;
  };
  const Case cases[] = {
      {"digits", std::wstring(L"Key=\"") + kKeyText + L"\"", CLinkKey::FromHexDigits(kKeyText).m_key},
      {"empty", L"Key=\"\"", LinkKeyBytes{}},
      {"absent", L"", LinkKeyBytes{}},
      {"all zero: the installation's key", L"Key=\"00000000000000000000000000000000\"",
       vexo::test::kDefaultLinkKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkRoot root;
    LoadPark(root, ParkWithLift(c.attributes));
    EXPECT_EQ(FirstLift(root).m_key.m_key, c.want);
  }
}

TEST(LiftElement, FloorMarkedInTheFloorNames) {
  struct Case {
    const char* name;
    const wchar_t* floors;
    std::int32_t want;
  };
  // The index counts the items between semicolons from 0: in "-1;1;@T@;2" the mark is item 2. The
  // mark must be the whole item, the first one wins, and without one the earlier 9 stays.
  const Case cases[] = {
      {"third item", L"-1;1;@T@;2", 2},        {"first item", L"@T@;1", 0},
      {"first of two", L"1;@T@;@T@", 1},       {"none: unchanged", L"-1;1;2", 9},
      {"inside another item", L"1;x@T@;2", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkRoot root;
    root.XMLCreateDoc();
    CLift lift(nullptr);
    lift.m_floorIndex = 9;
    vexo::XmlNode e = root.m_document.CreateElement(L"LIFT");
    e.SetAttribute(L"NameFloor", c.floors);
    lift.XMLLoad(e);
    EXPECT_EQ(lift.m_floorIndex, c.want);
  }
}

TEST(LiftElement, IdentAndKeyAreWrittenOnlyThroughCloudOrDomain) {
  struct Case {
    const char* name;
    bool cloud, domain;
    bool zeroKey;
    std::optional<std::wstring> ident, key;
  };
  const Case cases[] = {
      {"neither: the element's stay", false, false, false, L"3", L"OLD"},
      {"cloud", true, false, false, L"7", kKeyText},
      {"domain, zero key", false, true, true, L"7", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkRoot root;
    LoadPark(root, ParkWithLift(L"Ident=\"3\" Key=\"OLD\""));
    // The flags are changed after loading because XMLSave reads them. With both off, the element
    // keeps "3" and "OLD" although the lift in memory already holds 7 and another key.
    root.UseCloud = c.cloud;
    root.UseDomain = c.domain;
    CLift& lift = FirstLift(root);
    lift.Ident.Set(7);
    lift.m_key = c.zeroKey ? CLinkKey{} : CLinkKey::FromHexDigits(kKeyText);
    lift.XMLSave();
    EXPECT_EQ(lift.m_element.GetAttribute(L"Ident"), c.ident);
    EXPECT_EQ(lift.m_element.GetAttribute(L"Key"), c.key);
  }
}

TEST(LiftElement, ZeroKeySavesEmptyAndLoadsBackZero) {
  WorkRoot root;
  LoadPark(root, ParkWithLift(std::wstring(L"Key=\"") + kKeyText + L"\""));
  root.UseCloud = true;
  CLift& lift = FirstLift(root);
  lift.m_key = {};
  lift.XMLSave();
  EXPECT_EQ(lift.m_element.GetAttribute(L"Key"), std::wstring());

  const std::wstring text = root.m_document.Text();
  WorkRoot again;
  LoadPark(again, text);
  EXPECT_TRUE(FirstLift(again).m_key.IsZero());
}

TEST(LiftElement, ReloadCopyCarriesTheRunTimeState) {
  WorkRoot root;
  // Loads the fixture's own park. The values expected below but not assigned here, such as IdDB
  // 40, floor index 2 and the address 1, 2, 3, 4, come from it.
  LoadPark(root);
  CLift& old = FirstLift(root);
  old.m_alarmColumn = 2;
  old.IsSelected = 1;
  old.OnlyCall = 1;
  old.m_version = 0x0312;
  old.m_versionByte = 5;
  old.m_alarmKind = 4;
  old.m_subState = 3;
  old.m_state3 = 8;
  old.m_eventWord = 11;
  old.m_eventWords = {21, 22, 23, 24, 25, 26, 27};
  old.ReportedForWrite().m_times[3] = vexo::OleDate(45000.5);
  old.ReportedForWrite().m_faults.m_count = 4;
  old.ReportedForWrite().m_faults.m_flags[1] = 0x21;
  old.InsContr = 0;
  old.TotLvlUnder = 2;
  // These three members are filled so that finding them empty in the copy proves they were left
  // behind.
  old.m_columnWords = {5, 6};
  old.m_treeNumber = 14;
  old.m_cellRect = {1, 2, 3, 4};
  // Without a key in the original, the zero key expected of the copy would prove nothing.
  ASSERT_FALSE(old.m_key.IsZero());

  CLift copy(old);
  copy.m_parent = nullptr;
  EXPECT_EQ(copy.m_alarmColumn, 2);
  EXPECT_EQ(copy.IsSelected, 1);
  EXPECT_EQ(copy.OnlyCall, 1);
  EXPECT_EQ(copy.m_version, 0x0312);
  EXPECT_EQ(copy.m_versionByte, 5);
  EXPECT_EQ(copy.m_alarmKind, 4);
  EXPECT_EQ(copy.m_subState, 3);
  EXPECT_EQ(copy.m_state3, 8);
  EXPECT_EQ(copy.m_eventWord, 11);
  EXPECT_EQ(copy.m_eventWords, old.m_eventWords);
  EXPECT_EQ(copy.m_floorIndex, 2);
  EXPECT_EQ(copy.Reported().m_times[3], old.Reported().m_times[3]);
  EXPECT_EQ(copy.Reported().m_faults, old.Reported().m_faults);
  EXPECT_EQ(copy.GUID, old.GUID);
  EXPECT_EQ(copy.ID, L"Л-1");
  EXPECT_EQ(copy.Ident.Number(), 7u);
  EXPECT_EQ(copy.IdDB, 40);
  EXPECT_EQ((std::array{copy.SubNet, copy.UM, copy.Slot, copy.Addr}), (std::array{1, 2, 3, 4}));
  EXPECT_EQ(copy.InsContr, 0);
  EXPECT_EQ(copy.Typ, 1);
  EXPECT_EQ(copy.TotLvlUnder, 2);
  EXPECT_EQ(copy.Owner, L"ЖЭК");
  // The key, tree number, cell rectangle and column words start afresh in a copy, so code that
  // replaces a lift by its copy must fill them again.
  EXPECT_TRUE(copy.m_key.IsZero());
  EXPECT_EQ(copy.m_treeNumber, 0);
  EXPECT_EQ(copy.m_cellRect, PanelRect{});
  EXPECT_EQ(copy.m_columnWords, (std::array<std::int32_t, 2>{}));
  EXPECT_EQ(copy.GetDisplayName(), L"7");  // detached: named by its identifier
}
