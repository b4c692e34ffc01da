// What the choosers offer and what confirming them does.
#include "console/users/Choosers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/users/tests/UsersFixture.h"
#include "platform/text/Text.h"

namespace {

using namespace vexo::choose;

// Keeps the order of the nodes, so the comparisons below check the order of the choices as well as
// their content.
template <typename T>
std::vector<std::wstring> NamesOf(const std::vector<T*>& nodes) {
  std::vector<std::wstring> names;
  for (const T* n : nodes) names.push_back(n->Name);
  return names;
}

class ChoosersTest : public ::testing::Test, public vexo::test::UsersFixture {};

}  // namespace

TEST_F(ChoosersTest, GroupsOutsideOneToThirtyTwoNeverAppear) {
  EXPECT_EQ(NamesOf(GroupChoices(table)), (std::vector<std::wstring>{L"Ленина", L"Мира", L"Садовая"}));
  // Passing a mask leaves out the groups it holds; disp1 lacks only the last of the three.
  EXPECT_EQ(NamesOf(GroupChoices(table, User(L"disp1").Access[0])), (std::vector<std::wstring>{L"Садовая"}));
  EXPECT_TRUE(GroupChoices(table, User(L"ADMIN").Access[0]).empty());
  EXPECT_EQ(GroupText(*GroupChoices(table).at(0)), L"Ленина центр");
  EXPECT_EQ(GroupMask({}), 0u);
  const auto groups = GroupChoices(table);
  // Bits for groups 1 and 5: 1 + 16 = 17.
  EXPECT_EQ(GroupMask({groups[0], groups[2]}), 17u);
}

TEST_F(ChoosersTest, ARightIsOfferedUnlessItsMaskHoldsEveryChosenGroup) {
  // The chosen groups are 1 and 2, mask 3. A right drops out only when its mask covers both bits,
  // so 1 and 2 stay offered and 3 does not.
  Masks masks{};
  masks[6] = 1;   // on group 1 only
  masks[7] = 3;   // on both
  masks[22] = 2;  // on group 2 only
  const auto offered = RightChoices(3, masks);
  EXPECT_NE(std::find(offered.begin(), offered.end(), 6), offered.end());
  EXPECT_NE(std::find(offered.begin(), offered.end(), 22), offered.end());
  EXPECT_EQ(std::find(offered.begin(), offered.end(), 7), offered.end());
  EXPECT_EQ(std::find(offered.begin(), offered.end(), 0), offered.end());
  // 23 codes less code 7, which is fully held, and code 0, which is not offered although its mask
  // is empty.
  EXPECT_EQ(offered.size(), 21u);
  EXPECT_EQ(RightsChosen(3, {}), std::nullopt);
  const auto chosen = RightsChosen(3, {6, 22});
  ASSERT_TRUE(chosen);
  for (std::size_t code = 0; code < chosen->size(); ++code) {
    SCOPED_TRACE(code);
    // Each chosen code gets the whole group mask, whatever the user held before; the other codes
    // get 0.
    EXPECT_EQ((*chosen)[code], code == 6 || code == 22 ? 3u : 0u);
  }
}

TEST_F(ChoosersTest, UsersWhoseChainHoldsTheGroupAreNotOffered) {
  struct Case {
    int group;
    std::vector<std::wstring> offered;
  };
  // Nobody holds group 7, and 33 is outside the valid numbers, so nobody can hold it; both offer
  // the same full list.
  const Case cases[] = {
      {5, {L"blocked", L"disp1", L"new"}},  // disp2 on its own, disp3 through disp2
      {1, {L"blocked", L"new"}},            // disp1 on its own, disp2 and disp3 through it
      {7, {L"blocked", L"disp1", L"disp2", L"disp3", L"new"}},
      {33, {L"blocked", L"disp1", L"disp2", L"disp3", L"new"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    // Set before each call to show that building the choices clears the mark, even for group 1,
    // where disp1 itself is not offered.
    User(L"disp1").m_justAdded = true;
    EXPECT_EQ(NamesOf(UserChoices(table, c.group)), c.offered);
    EXPECT_FALSE(User(L"disp1").m_justAdded);
  }
}

TEST_F(ChoosersTest, AddingUsersGivesThemAccessAndRewritesThem) {
  EXPECT_FALSE(AddUsers({}, 7));
  CUserDisp& user = User(L"blocked");
  ASSERT_TRUE(AddUsers({&user}, 7));
  // Group 7 is bit 6, which is 64.
  EXPECT_EQ(user.Access[0], 64u);
  EXPECT_TRUE(user.m_justAdded);
  EXPECT_TRUE(user.m_modified);
  // The element must already carry the new mask, as its Access text starts with the value for code
  // 0.
  EXPECT_EQ(user.m_element.GetAttribute(L"Access").value_or(L"").substr(0, 3), L"64,");
  EXPECT_FALSE(User(L"disp1").m_modified);
}

TEST_F(ChoosersTest, ASourceIsNeverADescendantAnAdministratorOrUnsaved) {
  struct Case {
    const wchar_t* edited;
    std::vector<std::wstring> offered;
  };
  // disp2 takes disp1 as source and disp3 takes disp2, so disp1 may choose neither of them: either
  // choice would close the chain into a ring. blocked is outside that chain and may choose all
  // three.
  const Case cases[] = {
      {L"disp1", {L"blocked"}},
      {L"disp2", {L"disp1", L"blocked"}},
      {L"disp3", {L"disp1", L"blocked", L"disp2"}},  // the table keeps users by their depth in the chains
      {L"blocked", {L"disp1", L"disp2", L"disp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vexo::ToUtf8(c.edited));
    EXPECT_EQ(NamesOf(SourceChoices(table, User(c.edited))), c.offered);
  }
  EXPECT_EQ(User(L"disp3").GetDisplayPath(), L"disp1\\disp2\\disp3 (ночь)");
}

TEST_F(ChoosersTest, ProfilesComeFromTheCommonListOrFromTheSourceChain) {
  struct Case {
    const wchar_t* user;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      // Both common ones of one name; the own one matching them without regard to case is left out.
      {L"blocked", {L"Общий", L"Общий", L"Свой"}},
      {L"disp1", {L"Общий", L"Общий", L"Свой", L"второй"}},
      // With a source: the own and the chain's, once each, and never the common ones.
      {L"disp2", {L"Второй", L"Свой"}},
      {L"disp3", {L"Второй", L"Свой"}},
      {L"new", {L"Общий", L"Общий"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vexo::ToUtf8(c.user));
    // The whole list is compared, so the order and the repeated common name are part of what is
    // expected.
    EXPECT_EQ(ProfileChoices(table, User(c.user)), c.names);
  }
}
