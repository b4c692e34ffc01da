/*
 * Loads small documents into CTabUserDispCfg and checks what becomes of them: the fields read, the
 * order of users and groups, the links between users, and the attributes written back. Loading
 * turns each IdDBSrc key into an m_pSrc pointer, and rights, paths and alerts are then looked up
 * along that chain. A node keeps its own element, so a changed field reaches the document only
 * through a call such as XMLSave, XMLCreate or ApplySource.
 */
#include "console/users/TabUserDisp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/link/errors/ErrorXML.h"
#include "console/users/Rights.h"
#include "platform/text/Text.h"

namespace {

std::wstring Doc(const std::wstring& users, const std::wstring& rest = L"") {
  return L"<?xml version=\"1.0\"?><Protect><TabUserDisp>" + users + L"</TabUserDisp>" + rest + L"</Protect>";
}

struct Loaded {
  explicit Loaded(const std::wstring& text)
      : table([this](const std::wstring& line) { log.push_back(line); }) {
    table.LoadXMLText(text);
  }
  // The index is the place after loading has ordered the users, not the place in the document.
  CUserDisp& User(std::size_t i) { return *static_cast<CUserDisp*>(table.Users.m_children.at(i)); }
  CUserDisp* ByName(const std::wstring& name) { return table.Users.FindByName(name); }
  // Saves the whole record first, so the result is what the writer makes of the fields; an absent
  // attribute comes back as nullopt.
  std::optional<std::wstring> Saved(CUserDisp& u, const wchar_t* attribute) {
    u.XMLSave();
    return u.m_element.GetAttribute(attribute);
  }
  // Must stay declared before table: members are built in this order and destroyed in reverse, so
  // the callback has a live vector for the table's whole life. The callback holds this, so a
  // Loaded must not be copied or moved.
  std::vector<std::wstring> log;
  CTabUserDispCfg table;
};

// Gives the saved form of Access: 23 numbers with commas between them and none at the end. Missing
// ones are 0, so {5, 2} gives "5,2" followed by twenty-one zeros.
std::wstring Access23(const std::vector<std::int32_t>& front) {
  std::wstring out;
  for (std::size_t i = 0; i < 23; ++i)
    out += (i ? L"," : L"") + std::to_wstring(i < front.size() ? front[i] : 0);
  return out;
}

TEST(UsersDocument, AccessTextGivesTheMasksInCodeOrder) {
  struct Case {
    const char* name;
    std::wstring text;
    std::vector<std::int32_t> want;  // the codes from 0; the rest 0
  };
  // An empty place counts as 0 and keeps its position, so the 7 in "5,,7" belongs to code 2.
  // 4294967296 is 2^32 and would turn into 0 if its upper bits were cut off; it is held at
  // 2147483647 instead. In "6x,3" the x ends its own number only, and 3 is still read as code 1.
  const Case cases[] = {
      {"gap between commas", L"5,,7", {5, 0, 7}},
      {"negative stays negative", L"-3", {-3}},
      {"blanks and signs", L" +4, -1 ,2", {4, -1, 2}},
      {"beyond 32 bits clamps",
       L"4294967296,-4294967296,99999999999999999999999",
       {2147483647, INT32_MIN, 2147483647}},
      {"more than 23 values", Access23({1}) + L",9,9", {1}},
      {"trailing comma", L"8,", {8}},
      {"stops at other characters", L"6x,3", {6, 3}},
      {"empty", L"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded d(Doc(L"<User IdDB=\"1\" Name=\"a\" Access=\"" + c.text + L"\"/>"));
    const CUserDisp& u = d.User(0);
    for (std::size_t i = 0; i < 23; ++i)
      EXPECT_EQ(static_cast<std::int32_t>(u.Access[i]), i < c.want.size() ? c.want[i] : 0) << "code " << i;
    EXPECT_EQ(d.Saved(d.User(0), L"Access"), Access23(c.want));
  }
}

TEST(UsersDocument, NotifyTimesReadAsTimesOfDayAndDefaultsAreNotWritten) {
  struct Case {
    const char* name;
    std::wstring attributes;
    std::optional<std::wstring> begin, end;  // as written back
  };
  // A time needs three numeric parts within range; otherwise the field keeps its default, 00:00:00
  // for the start and 23:59:59 for the end, without an error. Defaults are saved as missing
  // attributes, so a bad text disappears on the next save.
  const Case cases[] = {
      {"short parts", L"BegNotify=\"8:5:0\"", L"08:05:00", std::nullopt},
      {"hour past the day", L"BegNotify=\"25:00:00\"", std::nullopt, std::nullopt},
      {"two parts", L"BegNotify=\"8:5\"", std::nullopt, std::nullopt},
      {"not numbers", L"BegNotify=\"a:b:c\"", std::nullopt, std::nullopt},
      {"defaults written absent", L"BegNotify=\"0:0:0\" EndNotify=\"23:59:59\"", std::nullopt, std::nullopt},
      {"an end before midnight", L"EndNotify=\"18:30:15\"", std::nullopt, L"18:30:15"},
      {"a bad end keeps the default", L"EndNotify=\"18:60:00\"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded d(Doc(L"<User IdDB=\"1\" " + c.attributes + L"/>"));
    EXPECT_EQ(d.Saved(d.User(0), L"BegNotify"), c.begin);
    EXPECT_EQ(d.Saved(d.User(0), L"EndNotify"), c.end);
  }
  Loaded d(Doc(L"<User IdDB=\"1\" BegNotify=\"8:5:0\"/>"));
  // Both times sit on the same fixed day, so only the time of day tells them apart.
  EXPECT_EQ(d.User(0).BegNotify, vexo::OleDate::FromParts(2000, 1, 1, 8, 5, 0));
  EXPECT_EQ(d.User(0).EndNotify, vexo::OleDate::FromParts(2000, 1, 1, 23, 59, 59));
}

TEST(UsersDocument, SavesTextsAndNumbersByTheirRules) {
  Loaded d(
      Doc(L"<User IdDB=\"7\" Name=\"  Петров \" Phone=\"123\" EMail=\" m@x \" IDTelegram=\"4294967296\" "
          L"Flags=\"4294967295\" TypCliGCM=\"2\"/>"));
  CUserDisp& u = d.User(0);
  EXPECT_EQ(u.Name, L"Петров");
  EXPECT_EQ(u.EMail, L"m@x");
  EXPECT_EQ(u.IDTelegram, 4294967296LL);
  EXPECT_EQ(u.Flags, 0xFFFFFFFFu);
  EXPECT_EQ(d.Saved(u, L"IDTelegram"), L"4294967296");
  EXPECT_EQ(d.Saved(u, L"Flags"), L"4294967295");
  u.Name.clear();
  u.Phone.clear();
  u.IDTelegram = 0;
  u.XMLSave();
  EXPECT_EQ(u.m_element.GetAttribute(L"Name"), L"");  // written though empty
  EXPECT_EQ(u.m_element.GetAttribute(L"Comment"), L"");
  // Phone and IDTelegram were in the loaded element, so saving has to remove them and not merely
  // skip them; otherwise the old values would return on the next load.
  EXPECT_FALSE(u.m_element.GetAttribute(L"Phone"));
  EXPECT_FALSE(u.m_element.GetAttribute(L"IDTelegram"));
  EXPECT_EQ(u.m_element.GetAttribute(L"IdDBSrc"), L"0");
  EXPECT_EQ(u.m_element.GetAttribute(L"EMail"), L"m@x");
}

TEST(UsersDocument, RecognisesTheDocumentsNamesWithoutRegardToLatinCase) {
  struct Case {
    const char* name;
    std::wstring text;
    std::size_t users;
  };
  // A wrong root gives an empty table and no error. In the last case the User under Other is not
  // counted, because its parent is not TabUserDisp.
  const Case cases[] = {
      {"as written", L"<Protect><TabUserDisp><User IdDB=\"1\"/></TabUserDisp></Protect>", 1},
      {"upper and lower case",
       L"<PROTECT><tabuserdisp><USER IdDB=\"1\"/><user IdDB=\"2\"/></tabuserdisp></PROTECT>", 2},
      {"another root", L"<PULT><TabUserDisp><User IdDB=\"1\"/></TabUserDisp></PULT>", 0},
      {"after a comment", L"<!-- x --><Protect><TabUserDisp><User/></TabUserDisp></Protect>", 1},
      {"unknown elements skipped",
       L"<Protect><Other><User/></Other><TabUserDisp><Usr/><User/></TabUserDisp></Protect>", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded d(c.text);
    EXPECT_EQ(d.table.Users.m_children.size(), c.users);
  }
}

TEST(UsersDocument, FindsUsersByNameWithLatinCaseOnly) {
  Loaded d(Doc(L"<User IdDB=\"1\" Name=\"Ivanov\"/><User IdDB=\"2\" Name=\"Петров\"/>"));
  EXPECT_EQ(d.ByName(L"IVANOV"), &d.User(0));
  EXPECT_EQ(d.ByName(L"Петров"), &d.User(1));
  EXPECT_EQ(d.ByName(L"петров"), nullptr);  // Cyrillic case counts
  EXPECT_EQ(d.ByName(L"Ivano"), nullptr);
}

TEST(UsersDocument, GroupsComeOutByNumber) {
  Loaded d(Doc(L"",
               L"<TabGroupDisp><Group Number=\"3\" Name=\"c\"/><Group Number=\"1\" Name=\"a\" Comm=\" x \"/>"
               L"<Group Number=\"2\" Name=\"b\" Flags=\"5\"/></TabGroupDisp>"));
  std::vector<std::wstring> names;
  for (const CNodeB* g : d.table.Groups.m_children) names.push_back(g->Name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b", L"c"}));
  auto* first = static_cast<CGroupDisp*>(d.table.Groups.m_children[0]);
  EXPECT_EQ(first->Comm, L"x");
  first->Comm.clear();
  first->XMLSave();
  // An emptied Comm is written as an empty attribute, unlike a user's Phone, and Flags as 0 though
  // the element had none.
  EXPECT_EQ(first->m_element.GetAttribute(L"Comm"), L"");
  EXPECT_EQ(first->m_element.GetAttribute(L"Flags"), L"0");
}

TEST(UsersDocument, ResolvesSourcesAndPutsHeirsAfterTheirSources) {
  Loaded d(
      Doc(L"<User IdDB=\"3\" IdDBSrc=\"2\" Name=\"c\" Comment=\"третий\"/>"
          L"<User IdDB=\"2\" IdDBSrc=\"1\" Name=\"b\"/>"
          L"<User IdDB=\"4\" IdDBSrc=\"99\" Name=\"missing\"/>"
          L"<User IdDB=\"5\" IdDBSrc=\"5\" Name=\"self\"/>"
          L"<User IdDB=\"1\" Name=\"a\" Comment=\"главный\"/>"));
  std::vector<std::wstring> order;
  for (const CNodeB* u : d.table.Users.m_children) order.push_back(u->Name);
  // Users without a resolved source come first, in document order; then b, whose source is a, and
  // c, whose source is b. In the document c stood before b and b before a, so a source may be read
  // after its heir.
  EXPECT_EQ(order, (std::vector<std::wstring>{L"missing", L"self", L"a", L"b", L"c"}));
  CUserDisp& a = *d.ByName(L"a");
  CUserDisp& b = *d.ByName(L"b");
  CUserDisp& c = *d.ByName(L"c");
  // An unknown key and a key naming the user itself both give no source, and neither is logged as
  // a cycle.
  EXPECT_EQ(d.ByName(L"missing")->m_pSrc, nullptr);
  EXPECT_EQ(d.ByName(L"self")->m_pSrc, nullptr);
  EXPECT_EQ(c.m_pSrc, &b);
  EXPECT_EQ(b.m_pSrc, &a);
  EXPECT_EQ(c.GetPathName(), L"a\\b\\c");
  EXPECT_EQ(c.GetDisplayPath(), L"a\\b\\c (третий)");
  EXPECT_EQ(b.GetDisplayPath(), L"a\\b");
  // Each step of the title is the Comment, or the Name where there is no Comment, as with b. The
  // display path uses the Names and adds just the last user's Comment in brackets.
  EXPECT_EQ(c.GetChainTitle(), L"главный b третий");
  EXPECT_TRUE(c.IsInSourceChain(&a));
  EXPECT_FALSE(c.IsInSourceChain(&c));
  EXPECT_FALSE(a.IsInSourceChain(&c));
  // The two calls differ on null: ReachesInSourceChain accepts it, as the end of the chain, while
  // IsInSourceChain does not. IsInSourceChain also leaves out the user it starts from.
  EXPECT_FALSE(c.IsInSourceChain(nullptr));
  EXPECT_TRUE(c.ReachesInSourceChain(nullptr));
  EXPECT_FALSE(a.ReachesInSourceChain(&b));
  EXPECT_FALSE(a.HasNoHeirs());
  EXPECT_TRUE(c.HasNoHeirs());
  EXPECT_TRUE(d.log.empty());
}

TEST(UsersDocument, ASourceCycleIsCutWhereItWouldCloseAndLogged) {
  Loaded d(
      Doc(L"<User IdDB=\"1\" IdDBSrc=\"3\" Name=\"a\" Access=\"0,4\"/>"
          L"<User IdDB=\"2\" IdDBSrc=\"1\" Name=\"b\"/>"
          L"<User IdDB=\"3\" IdDBSrc=\"2\" Name=\"c\"/>"));
  CUserDisp& a = *d.ByName(L"a");
  CUserDisp& b = *d.ByName(L"b");
  CUserDisp& c = *d.ByName(L"c");
  // a's link is set first; c's link to b would then close c -> b -> a -> c.
  EXPECT_EQ(a.m_pSrc, &c);
  EXPECT_EQ(b.m_pSrc, &a);
  // Refusing this link gives the chain an end, so walks up m_pSrc from b go to a, then c, and
  // stop.
  EXPECT_EQ(c.m_pSrc, nullptr);
  ASSERT_EQ(d.log.size(), 1u);
  EXPECT_NE(d.log[0].find(L"c"), std::wstring::npos);
  EXPECT_EQ(b.GetPathName(), L"c\\a\\b");
  // Nobody holds this right, so the search runs the whole chain and would not end in a closed one.
  EXPECT_FALSE(b.HasRight(3, 1));
  // a's mask for code 1 is 4, which is bit 2 and so group 3.
  EXPECT_TRUE(b.HasRight(1, 3));
  std::array<std::uint32_t, 23> masks{};
  b.CollectInheritedAccess(masks);
  EXPECT_EQ(masks[1], 4u);
  // c is last in the document but has no source now, so it moves to the front.
  EXPECT_EQ(d.table.Users.m_children.front(), &c);
}

TEST(UsersDocument, HasRightLooksAtTheOwnMaskThenUpTheChain) {
  Loaded d(
      Doc(L"<User IdDB=\"1\" Name=\"src\" Access=\"0,0,0,16\"/>"
          L"<User IdDB=\"2\" IdDBSrc=\"1\" Name=\"heir\" Access=\"-1,-2147483648\"/>"));
  CUserDisp& heir = *d.ByName(L"heir");
  struct Case {
    const char* name;
    int code, group;
    bool want;
  };
  // Codes run from 0 to 22 and groups from 1 to 32; anything else is false, even for code 0, where
  // the heir has all bits set. Group g is bit g - 1: the source's 16 for code 3 is group 5, and
  // -2147483648 is the top bit, group 32.
  const Case cases[] = {
      {"group 0", 0, 0, false},        {"group 33", 0, 33, false}, {"code 23", 23, 1, false},
      {"negative code", -1, 1, false}, {"own bit", 0, 32, true},   {"own top bit", 1, 32, true},
      {"from the source", 3, 5, true}, {"nobody's", 3, 4, false},  {"code 22", 22, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(heir.HasRight(c.code, c.group), c.want);
  }
  heir.m_pSrc = nullptr;
  EXPECT_FALSE(heir.HasRight(3, 5));
}

TEST(UsersDocument, ApplySourceWritesTheSourceChainIntoTheRecord) {
  Loaded d(
      Doc(L"<User IdDB=\"1\" Name=\"top\" Access=\"1\"/>"
          L"<User IdDB=\"2\" IdDBSrc=\"1\" Name=\"mid\" Access=\"0,2\"/>"
          L"<User IdDB=\"3\" Name=\"new\" Access=\"4\"/>"
          L"<User IdDB=\"4\" IdDBSrc=\"77\" Name=\"stale\"/>"));
  CUserDisp& mid = *d.ByName(L"mid");
  CUserDisp& fresh = *d.ByName(L"new");
  // Without a source and without a key nothing is written, not even the element's own form.
  fresh.m_element.SetAttribute(L"Access", L"marker");
  fresh.ApplySource();
  EXPECT_EQ(fresh.m_element.GetAttribute(L"Access"), L"marker");

  fresh.m_pSrc = &mid;
  fresh.ApplySource();
  EXPECT_EQ(fresh.IdDBSrc, 2);
  // The own 4 is joined with 1 from top, two steps up, giving 5; mask 1 gets its 2 from mid.
  EXPECT_EQ(fresh.Access[0], 5u);
  EXPECT_EQ(fresh.Access[1], 2u);
  EXPECT_EQ(fresh.m_element.GetAttribute(L"IdDBSrc"), L"2");
  EXPECT_EQ(fresh.m_element.GetAttribute(L"Access"), Access23({5, 2}));
  EXPECT_FALSE(fresh.m_modified);
  fresh.m_pSrc = nullptr;
  EXPECT_TRUE(fresh.HasRight(0, 1));  // what the source gave stays in the own masks

  CUserDisp& stale = *d.ByName(L"stale");
  // Key 77 matched no user, so there is no source but the key is not 0. That is enough to write
  // the record, with the key reset.
  stale.ApplySource();
  EXPECT_EQ(stale.IdDBSrc, 0);
  EXPECT_EQ(stale.m_element.GetAttribute(L"IdDBSrc"), L"0");
}

TEST(UsersDocument, ATextThatDoesNotParseLeavesTheTableAsItWas) {
  Loaded d(Doc(L"<User IdDB=\"1\" Name=\"a\"/>"));
  // Kept to show that the failed load neither replaced the document nor detached the user's
  // element from it.
  const vexo::XmlDocument before = d.table.Document();
  try {
    d.table.LoadXMLText(L"<Protect><TabUserDisp>");
    ADD_FAILURE() << "no throw";
  } catch (const ErrorXML& e) {
    EXPECT_EQ(e.Text(), L"Ошибка loadXML");
    EXPECT_NE(e.Code(), 0u);
  }
  EXPECT_EQ(d.table.Users.m_children.size(), 1u);
  EXPECT_EQ(d.table.Document(), before);
  EXPECT_EQ(d.User(0).m_element.OwnerDocument(), before);
}

TEST(UsersDocument, AValueThatDoesNotConvertNamesItsAttributeAndElement) {
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring want;
  };
  // Unlike a bad Access or time text, a key that is not a number stops the load. The message for a
  // profile entry ends after the space, with no element name.
  const Case cases[] = {
      {"user key", Doc(L"<User IdDB=\"abc\"/>"), L"Ошибка при чтении параметра IdDB элемента User"},
      {"group number", Doc(L"", L"<TabGroupDisp><Group Number=\"x\"/></TabGroupDisp>"),
       L"Ошибка при чтении параметра Number элемента Group"},
      {"profile entry", Doc(L"", L"<PROFILES><PULT><DISP IdPunct=\"?\"/></PULT></PROFILES>"),
       L"Ошибка при чтении параметра IdPunct элемента "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTabUserDispCfg table;
    try {
      table.LoadXMLText(c.text);
      ADD_FAILURE() << "no throw";
    } catch (const ErrorXML& e) {
      EXPECT_EQ(e.Text(), c.want);
    }
  }
}

TEST(UsersDocument, ModifiedFlagsCountUsersGroupsAndAlertsButNotCommonProfiles) {
  Loaded d(
      Doc(L"<User IdDB=\"1\"><TabAlertMsg><AlertMsg NumMsg=\"8\"><AlertLift CodLift=\"4\"/></AlertMsg>"
          L"</TabAlertMsg><PROFILES><PULT Name=\"p\"/></PROFILES></User>",
          L"<TabGroupDisp><Group Number=\"1\"/></TabGroupDisp><PROFILES><PULT Name=\"common\"/></PROFILES>"));
  EXPECT_FALSE(d.table.IsModified());
  struct Case {
    const char* name;
    CNodeB* node;
    bool tableModified;
  };
  CUserDisp& u = d.User(0);
  auto* alert = static_cast<CAlertMsg*>(u.TabAlertMsg.m_children.at(0));
  // Each node is marked alone and the flags are cleared before the next, so a result comes from
  // one mark. Alert lifts and personal profiles count through their user, while common profiles
  // stay out of the table's answer.
  const Case cases[] = {
      {"common profile list", d.table.Profiles(), false},
      {"common profile", d.table.Profiles()->m_children.at(0), false},
      {"user", &u, true},
      {"alert lift", alert->m_children.at(0), true},
      {"personal profile", u.Profiles()->m_children.at(0), true},
      {"group", d.table.Groups.m_children.at(0), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.node->m_modified = true;
    EXPECT_EQ(d.table.IsModified(), c.tableModified);
    d.table.ClearModified();
    EXPECT_FALSE(d.table.IsModified());
    EXPECT_FALSE(u.IsModified());
  }
  EXPECT_EQ(alert->OwnerNumber, 1);
  EXPECT_EQ(alert->NumMsg, 8);
  EXPECT_TRUE(u.HasAlertsInChain());
}

TEST(UsersDocument, ANewAlertMakesItsElementsUnderTheUser) {
  Loaded d(Doc(L"<User IdDB=\"1\" Name=\"a\"/><User IdDB=\"2\" IdDBSrc=\"1\" Name=\"b\"/>"));
  CUserDisp& a = *d.ByName(L"a");
  CUserDisp& b = *d.ByName(L"b");
  EXPECT_FALSE(b.HasAlertsInChain());
  for (int n : {36, 44}) {
    // XMLCreate runs before the node joins the list, so the parent given here is what tells it
    // where to make the element.
    auto alert = std::make_unique<CAlertMsg>(&a.TabAlertMsg);
    alert->NumMsg = n;
    alert->Annot = L"";
    alert->Comment = L"событие";
    alert->XMLCreate();
    a.TabAlertMsg.AddChild(alert.release());
  }
  EXPECT_TRUE(b.HasAlertsInChain());
  const std::wstring text = d.table.Document().Text(vexo::XmlLayout::Raw);
  // The first alert makes TabAlertMsg under the user, and the second goes into the same one. The
  // empty Annot is left out, while numbers that are 0 are written.
  EXPECT_NE(
      text.find(L"<User IdDB=\"1\" Name=\"a\"><TabAlertMsg><AlertMsg CodAlertMsg=\"0\" NumMsg=\"36\" "
                L"Comment=\"событие\" Flags=\"0\" GroupMask=\"0\" Test=\"0\" DelayNext=\"0\"/><AlertMsg "),
      std::wstring::npos)
      << vexo::ToUtf8(text);
  CTabUserDispCfg again;
  again.LoadXMLText(text);
  ASSERT_EQ(again.Users.FindByName(L"a")->TabAlertMsg.m_children.size(), 2u);
}

// Codes outside 0 to 22 give "?" and not an error.
TEST(UsersDocument, RightCodesHaveTheirNames) {
  EXPECT_EQ(RightText(0), L"доступ");
  EXPECT_EQ(RightText(6), L"выключение лифта");
  EXPECT_EQ(RightText(22), L"очистка ошибок, зафиксированных в лифтовом блоке");
  EXPECT_EQ(RightText(23), L"?");
  EXPECT_EQ(RightText(-1), L"?");
}

}  // namespace
