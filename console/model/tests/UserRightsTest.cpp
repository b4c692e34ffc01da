/*
 * Checks how CUserRights decides whether a user's right applies to a lift. The masks sit in a
 * ServerState, indexed by right code, and CUserRights consults that state at each question, so
 * masks set or cleared later count at once. A right holds when mask and access share a bit: 0x6
 * and 0x5 meet in 0x4.
 */
#include "console/model/UserRights.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(UserRights, ARightHoldsWhereItsMaskMeetsTheLiftsGroups) {
  vexo::ServerState state;
  std::vector<std::uint32_t> masks(23, 0);
  masks[0] = 0x1;          // access in group 1
  masks[1] = 0x6;          // control in groups 2 and 3
  masks[22] = 0x80000000;  // the last code, group 32
  state.SetRights(masks);
  const CUserRights rights(state);
  struct Case {
    const char* name;
    int code;
    std::int32_t access;
    bool want;
  };
  const Case cases[] = {
      {"own group", 0, 0x1, true},
      {"another group", 0, 0x2, false},
      {"one of the lift's groups", 1, 0x5, true},
      {"lift in no group", 1, 0, false},
      {"lift in every group, code without mask", 2, -1, false},
      {"group 32 as a negative access", 22, static_cast<std::int32_t>(0x80000000u), true},
      {"code past the table", 23, -1, false},
      {"negative code", -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rights.HasRight(c.code, c.access), c.want);
  }
  // Of these codes only 1 has a mask with bit 0x4, so dropping it turns the answer to false.
  EXPECT_TRUE(rights.HasAnyRight({2, 6, 1}, 0x4));
  EXPECT_FALSE(rights.HasAnyRight({2, 6}, 0x4));
  EXPECT_FALSE(rights.HasAnyRight({0, 1, 22}, 0));
}

TEST(UserRights, FollowsTheMasksOfTheLatestConnection) {
  vexo::ServerState state;
  const CUserRights rights(state);
  EXPECT_FALSE(rights.HasRight(1, 0x2));
  state.SetRights(std::vector<std::uint32_t>{0, 0x2});
  EXPECT_TRUE(rights.HasRight(1, 0x2));
  EXPECT_EQ(rights.Mask(1), 0x2u);
  state.ClearRights();
  EXPECT_FALSE(rights.HasRight(1, 0x2));
}

}  // namespace
