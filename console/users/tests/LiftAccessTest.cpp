// Which lifts a group holds and a user reaches, and moving lifts in and out of a group.
#include "console/users/LiftAccess.h"

#include <gtest/gtest.h>

#include "console/users/tests/UsersFixture.h"
#include "platform/text/Text.h"

namespace {

using namespace vexo::access;

// "point/street/house: lift, lift | ..." in the copy's order.
std::string Describe(const StructCopy& copy) {
  // The text is gathered wide, as the names in the copy are, and turned into UTF-8 once at the
  // end, so that it compares with the narrow literals in the case tables.
  std::wstring out;
  for (const PointCopy& p : copy)
    for (const StreetCopy& s : p.streets)
      for (const HouseCopy& h : s.houses) {
        // The separator goes in only when something was written before, so an empty copy gives "".
        // Each house repeats its point and street, so "Центр/Ленина/дом 1: па - a пб - e" reads
        // without its neighbours. A house left without lifts would still print its path and colon,
        // and so show up as a difference.
        out += (out.empty() ? L"" : L" | ") + p.name + L"/" + s.name + L"/" + h.name + L":";
        for (const LiftCopy& l : h.lifts) out += L" " + l.text;
      }
  return vexo::ToUtf8(out);
}

// The fixture adds nothing of its own: park and User, used by the tests below, are inherited.
// gtest builds a new fixture object for each TEST_F.
class LiftAccessTest : public ::testing::Test, public vexo::test::UsersFixture {};

}  // namespace

TEST(GroupBit, OnlyGroupsOneToThirtyTwoHaveABit) {
  EXPECT_EQ(GroupBit(1), 1u);
  // Group n stands for bit n - 1, so group 5 gives 1 << 4 = 16.
  EXPECT_EQ(GroupBit(5), 16u);
  // The last group takes the top bit of the 32-bit mask, which is the sign bit once the mask is
  // held as a signed number.
  EXPECT_EQ(GroupBit(32), 0x80000000u);
  // A number outside 1 to 32 gives nullopt and not a zero mask, so a caller can tell "no such bit"
  // from a mask.
  EXPECT_EQ(GroupBit(0), std::nullopt);
  EXPECT_EQ(GroupBit(33), std::nullopt);
  EXPECT_EQ(GroupBit(-1), std::nullopt);
}

TEST_F(LiftAccessTest, GroupTreesHoldTheFilteredLiftsSortedAndPruned) {
  struct Case {
    const char* name;
    int group;
    // True asks for the lifts in the group, false for the lifts outside it.
    bool members;
    std::string tree;
  };
  // The masks behind the trees: lift 1 has 1, lift 2 has 2, lift 3 has 3 and lift 9 has 16. Group
  // 2 is the bit 2, so lifts 2 and 3 are its members and the non-members' tree leaves them out,
  // house 2 going with its only lift. Group 33 has no bit, and gives an empty tree for members and
  // non-members alike.
  const Case cases[] = {
      {"lifts of one house give one point, street and house", 5, true, "Окраина/Садовая/дом 9: п9 - g"},
      {"members sorted by street, house and text", 1, true,
       "Центр/Ленина/дом 1: па - a пб - e | Центр/Мира/дом 3: п3 - c"},
      {"a point without a passing lift is left out", 5, false,
       "Центр/Ленина/дом 1: па - a пб - e | Центр/Ленина/дом 2: п2 - b | Центр/Мира/дом 3: п0 - z п3 - c"},
      {"non-members", 2, false,
       "Центр/Ленина/дом 1: па - a пб - e | Центр/Мира/дом 3: п0 - z | Окраина/Садовая/дом 9: п9 - g"},
      {"group 33 holds nothing", 33, true, ""},
      {"nor are the others of group 33 shown", 33, false, ""},
      {"group 0 holds nothing", 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One string carries names, nesting and order together, so a wrong sort fails just as a wrong
    // lift does.
    EXPECT_EQ(Describe(GroupLifts(park, c.group, c.members)), c.tree);
  }
}

TEST_F(LiftAccessTest, IncludingAStreetRewritesOnlyTheLiftsNotYetInTheGroup) {
  const StructCopy others = GroupLifts(park, 2, false);
  // Checked first because the next copy is reached by the same positions: point 0, street 0 has to
  // be the street meant here.
  ASSERT_EQ(others.at(0).streets.at(0).name, L"Ленина");
  // The street as the whole structure has it: house 2's lift is in the group already.
  const StructCopy all = CopyStructure(park, [](const CLiftB&) { return true; });
  // Three lifts stand under the street, but the result counts changes only: lifts 1 and 5 go from
  // 1 to 1 | 2 = 3, while lift 2 has the bit already.
  EXPECT_EQ(SetMembership(LiftsUnder(all.at(0).streets.at(0)), 2, true), 2);
  EXPECT_EQ(park.Lift(1).Access, 3);
  EXPECT_EQ(park.Lift(5).Access, 3);
  EXPECT_TRUE(park.Lift(1).m_modified);
  EXPECT_EQ(park.Lift(2).Access, 2);
  // A lift that was already a member must not be marked, or it would count as changed without a
  // change.
  EXPECT_FALSE(park.Lift(2).m_modified);
  EXPECT_FALSE(park.Lift(3).m_modified);
  // The element's attribute has to follow the field, so both are checked.
  EXPECT_EQ(park.Lift(1).m_element.GetAttribute(L"Access").value_or(L""), L"3");
  EXPECT_EQ(park.Lift(2).m_element.GetAttribute(L"Access").value_or(L""), L"2");
}

TEST_F(LiftAccessTest, ExcludingTakesOnlyTheGroupsBitAndGroupsWithoutABitChangeNothing) {
  // Only bit 1 is cleared, 3 & ~1 = 2, so the lift stays in group 2.
  EXPECT_EQ(SetMembership({&park.Lift(3)}, 1, false), 1);
  EXPECT_EQ(park.Lift(3).Access, 2);
  // The bit is gone by now, so the same call again changes nothing and counts 0.
  EXPECT_EQ(SetMembership({&park.Lift(3)}, 1, false), 0);
  // Both directions are tried, since without a bit there is nothing to set and nothing to clear.
  for (int group : {0, 33}) {
    SCOPED_TRACE(group);
    EXPECT_EQ(SetMembership({&park.Lift(1), &park.Lift(9)}, group, true), 0);
    EXPECT_EQ(SetMembership({&park.Lift(1), &park.Lift(9)}, group, false), 0);
  }
  EXPECT_EQ(park.Lift(1).Access, 1);
  EXPECT_EQ(park.Lift(9).Access, 16);
  EXPECT_FALSE(park.Lift(9).m_modified);
}

TEST(LiftAccess, ImagesAndCommandsByKind) {
  EXPECT_EQ(LiftImage(1), Image::kLiftTyp1);
  EXPECT_EQ(LiftImage(2), Image::kLiftTyp2);
  EXPECT_EQ(LiftImage(3), Image::kLiftTyp3);
  // Types 1 to 3 have an image each; 5 and 0 both fall to the common one.
  EXPECT_EQ(LiftImage(5), Image::kOtherLift);
  EXPECT_EQ(LiftImage(0), Image::kOtherLift);
  struct Case {
    NodeKind kind;
    int exclude, include;
  };
  const Case cases[] = {{NodeKind::kLift, 2924, 2925},
                        {NodeKind::kPoint, 2931, 2932},
                        {NodeKind::kStreet, 2933, 2934},
                        {NodeKind::kHouse, 2935, 2936}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // The flag says whether the node is shown among the members: true gives the command that
    // excludes, false the one that includes, which is the next number in each pair.
    EXPECT_EQ(MembershipCommand(c.kind, true), c.exclude);
    EXPECT_EQ(MembershipCommand(c.kind, false), c.include);
  }
}

TEST_F(LiftAccessTest, AUsersLiftsByMode) {
  auto chosen = [](std::initializer_list<int> codes) {
    // The braces set all codes to false, so only the listed ones count as chosen.
    Chosen c{};
    for (int code : codes) c[static_cast<std::size_t>(code)] = true;
    return c;
  };
  struct Case {
    const char* name;
    const wchar_t* user;
    UserLiftsMode mode;
    Chosen chosen;
    std::string tree;
  };
  // The whole park, including "п0 - z", the lift that is in no group.
  const std::string every =
      "Центр/Ленина/дом 1: па - a пб - e | Центр/Ленина/дом 2: п2 - b | Центр/Мира/дом 3: п0 - z п3 - c | "
      "Окраина/Садовая/дом 9: п9 - g";
  // A lift passes a code when its mask shares a bit with the user's mask for that code. For disp1
  // with codes 1 and 6, lift 3 (mask 3) passes through group 1 and lift 2 (mask 2) does not. A
  // lift in no group has the mask 0, which shares a bit with nothing, so even ADMIN does not get
  // it by a chosen code.
  const Case cases[] = {
      {"no access nor rights: every lift unavailable", L"disp3", UserLiftsMode::kUnavailable, {}, every},
      {"no access nor rights: none with access", L"disp3", UserLiftsMode::kEveryChosen, chosen({0}), ""},
      {"no code chosen lets every lift pass", L"disp3", UserLiftsMode::kEveryChosen, {}, every},
      {"unavailable: no group shared with access or the first two rights",
       L"disp1",
       UserLiftsMode::kUnavailable,
       {},
       "Центр/Мира/дом 3: п0 - z | Окраина/Садовая/дом 9: п9 - g"},
      {"access only: the lifts sharing a group", L"disp1", UserLiftsMode::kEveryChosen, chosen({0}),
       "Центр/Ленина/дом 1: па - a пб - e | Центр/Ленина/дом 2: п2 - b | Центр/Мира/дом 3: п3 - c"},
      {"a chosen right held on none of them empties the tree", L"disp1", UserLiftsMode::kEveryChosen,
       chosen({0, 6}), ""},
      {"any chosen: control or switch-off", L"disp1", UserLiftsMode::kAnyChosen, chosen({1, 6}),
       "Центр/Ленина/дом 1: па - a пб - e | Центр/Мира/дом 3: п3 - c"},
      {"only the own masks count, not the source's", L"disp2", UserLiftsMode::kEveryChosen, chosen({0}),
       "Окраина/Садовая/дом 9: п9 - g"},
      {"a lift in no group never passes a chosen code", L"ADMIN", UserLiftsMode::kAnyChosen, chosen({0, 1}),
       "Центр/Ленина/дом 1: па - a пб - e | Центр/Ленина/дом 2: п2 - b | Центр/Мира/дом 3: п3 - c | "
       "Окраина/Садовая/дом 9: п9 - g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(UserLifts(park, User(c.user), c.mode, c.chosen)), c.tree);
  }
}

TEST_F(LiftAccessTest, AChosenMembershipIsTakenOnlyWhenItChanged) {
  // The new mask replaces the old one whole, and an equal one is refused before the lift is
  // marked.
  EXPECT_FALSE(ApplyMembership(park.Lift(3), 3));
  EXPECT_FALSE(park.Lift(3).m_modified);
  // Groups 32 and 5 together: 0x80000000 | 0x10.
  EXPECT_TRUE(ApplyMembership(park.Lift(3), 0x80000010u));
  EXPECT_EQ(static_cast<std::uint32_t>(park.Lift(3).Access), 0x80000010u);
  EXPECT_TRUE(park.Lift(3).m_modified);
  // The attribute is written as a signed decimal: 0x80000010 is 2147483664, and less 2^32 that is
  // -2147483632.
  EXPECT_EQ(park.Lift(3).m_element.GetAttribute(L"Access").value_or(L""), L"-2147483632");
  // An empty mask is a proper choice too: it takes the lift out of all its groups and counts as a
  // change.
  EXPECT_TRUE(ApplyMembership(park.Lift(3), 0));
  EXPECT_EQ(park.Lift(3).Access, 0);
}
