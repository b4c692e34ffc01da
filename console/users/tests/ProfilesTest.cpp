/*
 * Loads one document with four profile lists, two under user "a" and two under the root, and
 * checks what removing a point or a lift does to them. The removals go through the table and reach
 * the first list of the table and of the user; the second lists must stay as they were. Checks
 * look at the nodes and at the document's raw text, because each entry has an element that must go
 * or stay with it.
 */
#include "console/users/Profiles.h"

#include <gtest/gtest.h>

#include <string>

#include "console/users/TabUserDisp.h"

namespace {

constexpr wchar_t kLiftA[] = L"0000000A000000000000000000000000";
constexpr wchar_t kLiftB[] = L"0000000B000000000000000000000000";

GuidBytes Guid(const wchar_t* text) { return TextToGuid(text); }

// A profile with an entry for point 10 (lift B in a group, lift A in a nested group)
// and one for point 20 (lift A).
std::wstring Profile(const std::wstring& name) {
  // Lift A stands under both points, so a removal from point 10 alone can be told from a removal
  // everywhere.
  return L"<PULT Name=\"" + name +
         L"\">"
         L"<DISP Name=\"d10\" IdPunct=\"10\"><GROUP Name=\"g\" Number=\"1\">"
         L"<LIFT GUID=\"" +
         kLiftB +
         L"\" Point=\"3,4\"/>"
         L"<GROUP Name=\"inner\"><LIFT GUID=\"" +
         kLiftA +
         L"\"/></GROUP></GROUP></DISP>"
         L"<DISP Name=\"d20\" IdPunct=\"20\"><GROUP Name=\"h\"><LIFT GUID=\"" +
         kLiftA +
         L"\"/></GROUP></DISP>"
         L"</PULT>";
}

// Four copies of the profile make the text counts predictable: each IdPunct occurs 4 times and
// lift A 4 * 2 = 8 times. The second user has no list and must stay unmarked.
std::wstring Document() {
  return L"<Protect><TabUserDisp>"
         L"<User IdDB=\"1\" Name=\"a\"><PROFILES>" +
         Profile(L"own") + L"</PROFILES><PROFILES>" + Profile(L"second") +
         L"</PROFILES></User>"
         L"<User IdDB=\"2\" Name=\"no profiles\"/>"
         L"</TabUserDisp><PROFILES IdDB=\"5\">" +
         Profile(L"common") + L"</PROFILES><PROFILES>" + Profile(L"other") + L"</PROFILES></Protect>";
}

struct Fixture {
  Fixture() { table.LoadXMLText(Document()); }
  // The list must not be null; at(0) throws if it has no profile.
  CRootP& ProfileOf(CProfilesP* list) { return *static_cast<CRootP*>(list->m_children.at(0)); }
  // seen grows only when the cast succeeds, so other child nodes are not counted. The first list
  // compares 0 with 1 and is passed over, the second compares 1 with 1 and is returned; with fewer
  // than two the result is null.
  CProfilesP* SecondList(const CNodeTreeB& node) {
    int seen = 0;
    for (CNodeB* c : node.m_children)
      if (auto* l = dynamic_cast<CProfilesP*>(c); l && seen++ == 1) return l;
    return nullptr;
  }
  CUserDisp& User() { return *table.Users.FindByName(L"a"); }
  std::wstring Text() const {
    return const_cast<CTabUserDispCfg&>(table).Document().Text(vexo::XmlLayout::Raw);
  }
  CTabUserDispCfg table;
};

std::size_t Count(const std::wstring& text, const std::wstring& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Profiles, LoadAsStructureRootsWithTheirEntriesGroupsAndMembers) {
  Fixture f;
  CProfilesP* common = f.table.Profiles();
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(common->IdDB, 5);
  CRootP& profile = f.ProfileOf(common);
  EXPECT_EQ(profile.Name, L"common");
  ASSERT_EQ(profile.m_children.size(), 2u);
  auto* entry = static_cast<CPunctP*>(profile.m_children[0]);
  EXPECT_EQ(entry->IdPunct, 10);
  ASSERT_EQ(entry->RootGroup.SubGroups.size(), 1u);
  const CGroupB& group = *entry->RootGroup.SubGroups[0];
  EXPECT_EQ(group.GetType(), kTypeGroupP);
  // Members of lifts the profile does not hold are kept.
  EXPECT_EQ(group.Members.size(), 1u);
  EXPECT_EQ(group.SubGroups.at(0)->Members.size(), 1u);
  EXPECT_EQ(entry->RootGroup.SubGroups.FindMember(Guid(kLiftB))->Point, (GroupPoint{3, 4}));
}

TEST(Profiles, ADeletedPointLeavesOnlyTheFirstListsOfTableAndUsers) {
  Fixture f;
  f.table.RemovePunctFromProfiles(10);
  EXPECT_EQ(f.ProfileOf(f.table.Profiles()).m_children.size(), 1u);
  EXPECT_TRUE(f.ProfileOf(f.table.Profiles()).m_modified);
  EXPECT_EQ(f.ProfileOf(f.User().Profiles()).m_children.size(), 1u);
  EXPECT_EQ(f.ProfileOf(f.SecondList(f.table)).m_children.size(), 2u);
  EXPECT_EQ(f.ProfileOf(f.SecondList(f.User())).m_children.size(), 2u);
  // The elements went with the entries: two lists kept theirs.
  EXPECT_EQ(Count(f.Text(), L"IdPunct=\"10\""), 2u);
  EXPECT_EQ(Count(f.Text(), L"IdPunct=\"20\""), 4u);
  EXPECT_TRUE(f.User().IsModified());
  EXPECT_FALSE(f.table.Users.FindByName(L"no profiles")->IsModified());
}

TEST(Profiles, AnUnknownPointChangesAndMarksNothing) {
  Fixture f;
  const std::wstring before = f.Text();
  f.table.RemovePunctFromProfiles(99);
  f.table.RemoveLiftFromPunct(99, Guid(kLiftA));
  EXPECT_EQ(f.Text(), before);
  EXPECT_FALSE(f.table.IsModified());
  // Changes in common profiles do not show in the table's IsModified(), so the profile is asked
  // directly.
  EXPECT_FALSE(f.ProfileOf(f.table.Profiles()).IsModified());
}

TEST(Profiles, AMovedLiftLeavesTheOldPointsGroupsOnly) {
  Fixture f;
  f.table.RemoveLiftFromPunct(10, Guid(kLiftA));
  const auto& entries = f.ProfileOf(f.table.Profiles()).m_children;
  const auto* ten = static_cast<CPunctP*>(entries[0]);
  const auto* twenty = static_cast<CPunctP*>(entries[1]);
  EXPECT_EQ(ten->RootGroup.SubGroups.FindMember(Guid(kLiftA)), nullptr);  // nested group too
  EXPECT_NE(ten->RootGroup.SubGroups.FindMember(Guid(kLiftB)), nullptr);
  EXPECT_NE(twenty->RootGroup.SubGroups.FindMember(Guid(kLiftA)), nullptr);
  // The mark is looked for on the inner group, the one that held lift A, and not on its parent.
  EXPECT_TRUE(ten->RootGroup.SubGroups[0]->SubGroups.at(0)->m_modified);
  EXPECT_TRUE(f.User().IsModified());
  // Each of the four lists names lift A twice; two lost it from point 10.
  EXPECT_EQ(Count(f.Text(), kLiftA), 4u * 2u - 2u);
  // A common list changed alone leaves the document unmodified.
  f.User().ClearModified();
  EXPECT_FALSE(f.table.IsModified());
}

TEST(Profiles, EntriesWriteTheirPointKey) {
  Fixture f;
  auto* entry = static_cast<CPunctP*>(f.ProfileOf(f.table.Profiles()).m_children[0]);
  entry->IdPunct = -4;
  entry->XMLSave();
  EXPECT_EQ(entry->m_element.GetAttribute(L"IdPunct"), L"-4");
  f.table.Profiles()->IdDB = 0;
  f.table.Profiles()->XMLSave();
  // A list key of 0 is saved as a missing attribute, so the loaded 5 has to be removed; the
  // negative point key above is written as it is.
  EXPECT_FALSE(f.table.Profiles()->m_element.GetAttribute(L"IdDB"));
}

}  // namespace
