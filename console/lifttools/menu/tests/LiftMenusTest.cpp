/*
 * Checks the item lists of the three menu modes without any widget. The fixture holds one lift,
 * one house and the operator's rights, which Grant replaces as a whole. Tables then change one
 * right, lift field or console state at a time and look for the commands that should appear or
 * vanish; two tests also compare text ids and order, since these are part of what the menus
 * promise.
 */
#include "console/lifttools/menu/LiftMenus.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/ServerState.h"
#include "console/model/UserRights.h"
#include "console/model/tests/TestRoot.h"

namespace {

using namespace vexo::lifttools;

// Rights and Access are compared as bit masks; the 0b0100 used below shares no bit with this one.
constexpr std::int32_t kGroup = 0b1000;

// Looks at the command alone, so a wrong text id goes unnoticed here.
bool Has(const std::vector<LiftMenuItem>& items, int command) {
  return std::any_of(items.begin(), items.end(), [&](const LiftMenuItem& i) { return i.command == command; });
}

// Items the rights decide in the work menu.
const int kGated[] = {kCmdAudioPlayer, kCmdFlasmoDlg, kCmdRamzelDlg, kCmdServik,
                      kCmdSonvel,      kCmdBattery,   kCmdJurnik};
// The gated commands without the saved conversations.
const int kTools[] = {kCmdFlasmoDlg, kCmdRamzelDlg, kCmdServik, kCmdSonvel, kCmdBattery, kCmdJurnik};

class LiftMenus : public ::testing::Test {
 protected:
  // Starts from all zeros, so rights from an earlier call are gone. Grant({21}) leaves masks[21]
  // at 8 and the others at 0. A code must be below 23.
  void Grant(std::initializer_list<int> codes, std::uint32_t mask = kGroup) {
    std::array<std::uint32_t, 23> masks{};
    for (const int c : codes) masks[static_cast<std::size_t>(c)] = mask;
    m_state.SetRights(masks);
  }
  vexo::ServerState m_state;
  // Built from m_state, so it has to be declared after it. Grant changes only m_state, and the
  // tests rely on m_rights seeing the change.
  CUserRights m_rights{m_state};
  CHome m_home{nullptr};
  CLift m_lift{nullptr};
  void SetUp() override {
    m_lift.Access = kGroup;
    // A type that can have the battery item, so in the rights tests its absence is due to the
    // rights.
    m_lift.Type = CLift::kUnitFull12;
  }
};

TEST_F(LiftMenus, WorkMenuRightsDecideTheGatedItems) {
  struct Case {
    const char* name;
    std::initializer_list<int> rights;
    std::uint32_t mask;
    // Must follow the order of kGated, because got is collected in that order. The two full rows
    // copy the array by a pointer range, so their 7 has to change with its length.
    std::vector<int> want;  // of kGated
  } const cases[] = {
      {"control shows every gated item", {1}, kGroup, {kGated, kGated + 7}},
      {"settings shows every gated item", {2}, kGroup, {kGated, kGated + 7}},
      {"saved conversations alone", {21}, kGroup, {kCmdAudioPlayer}},
      {"firmware", {17}, kGroup, {kCmdFlasmoDlg}},
      {"NVRAM", {18}, kGroup, {kCmdRamzelDlg}},
      {"service tool", {10}, kGroup, {kCmdServik}},
      {"voice self-test", {13}, kGroup, {kCmdSonvel}},
      {"battery", {14}, kGroup, {kCmdBattery}},
      {"event log", {20}, kGroup, {kCmdJurnik}},
      {"control on another group", {1}, 0b0100, {}},
      {"no rights", {}, kGroup, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the previous row's rights, so each row stands alone.
    Grant(c.rights, c.mask);
    const auto items = MenuWorkItems(m_lift, m_rights, {});
    std::vector<int> got;
    for (const int command : kGated)
      if (Has(items, command)) got.push_back(command);
    EXPECT_EQ(got, c.want);
    // Every lift has these.
    for (const int always : {kCmdLiftInfo, kCmdDynamics, kCmdStatReport, kCmdStatChart, kCmdOperMsg})
      EXPECT_TRUE(Has(items, always)) << always;
  }
}

// Control opens every gated item, which leaves the lift and the console state to decide. The
// battery rows show that types are matched one by one: 14 has the item, while 13, between the two
// allowed types, does not.
TEST_F(LiftMenus, WorkMenuFollowsTheLiftAndTheConsole) {
  Grant({1});
  struct Case {
    const char* name;
    std::function<void(CLift&, LiftMenuState&)> set;
    int command;
    bool shown;
  } const cases[] = {
      {"select on an unselected lift", [](CLift&, LiftMenuState&) {}, kCmdSelect, true},
      {"no unselect on an unselected lift", [](CLift&, LiftMenuState&) {}, kCmdUnselect, false},
      {"unselect on a selected lift", [](CLift& l, LiftMenuState&) { l.IsSelected = 1; }, kCmdUnselect, true},
      {"calls-only: no select", [](CLift& l, LiftMenuState&) { l.OnlyCall = 1; }, kCmdSelect, false},
      {"calls-only: no unselect",
       [](CLift& l, LiftMenuState&) {
         l.OnlyCall = 1;
         l.IsSelected = 1;
       },
       kCmdUnselect, false},
      {"battery for type 14", [](CLift& l, LiftMenuState&) { l.Type = 14; }, kCmdBattery, true},
      {"no battery for type 13", [](CLift& l, LiftMenuState&) { l.Type = 13; }, kCmdBattery, false},
      {"journal items with the journal", [](CLift&, LiftMenuState& s) { s.journalOpen = true; },
       kCmdPreviewLift, true},
      {"no journal items without it", [](CLift&, LiftMenuState&) {}, kCmdLastMessages, false},
      {"request with the service", [](CLift&, LiftMenuState& s) { s.serviceEnabled = true; },
       kCmdServiceRequest, true},
      {"no request without it", [](CLift&, LiftMenuState&) {}, kCmdServiceRequest, false},
      {"map with the lift's own place", [](CLift& l, LiftMenuState&) { l.Lat = 55.1; }, kCmdMap, true},
      {"no map without any place", [](CLift&, LiftMenuState&) {}, kCmdMap, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new lift and state for each row, so a selection or type set by one row does not carry
    // over.
    CLift lift(nullptr);
    lift.Access = kGroup;
    lift.Type = CLift::kUnitFull12;
    LiftMenuState state;
    c.set(lift, state);
    EXPECT_EQ(Has(MenuWorkItems(lift, m_rights, state), c.command), c.shown);
  }
}

// The lift is of a battery type and kTools includes the battery command, so this also shows that
// right 21 does not open the battery item.
TEST_F(LiftMenus, RightTwentyOneSeesSavedConversationsAndNoTool) {
  Grant({21});
  const auto items = MenuWorkItems(m_lift, m_rights, {});
  EXPECT_TRUE(Has(items, kCmdAudioPlayer));
  for (const int tool : kTools) EXPECT_FALSE(Has(items, tool)) << tool;
}

// With no place on the lift or the house there is no map item. Setting the house's longitude alone
// is enough to bring it in, and the lift then reports that longitude as its own.
TEST_F(LiftMenus, TheMapComesFromTheHouseWhenTheLiftHasNoPlace) {
  Grant({});
  auto* lift = new CLift(&m_home);
  m_home.m_children.push_back(lift);
  EXPECT_FALSE(Has(MenuWorkItems(*lift, m_rights, {}), kCmdMap));
  m_home.Long = 37.6;
  const auto items = MenuWorkItems(*lift, m_rights, {});
  // The check must stop the test here: with fewer than two items, size() - 2 would wrap round.
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items.back(), (LiftMenuItem{kCmdMap, 34315}));
  EXPECT_EQ(items[items.size() - 2], LiftMenuItem{});  // its separator
  EXPECT_EQ(lift->GetMapPosition().lon, 37.6);
}

TEST_F(LiftMenus, SettingsMenuOffersParametersOnlyWithTheServersOption) {
  Grant({2});
  LiftMenuState state;
  const auto plain = MenuToolsItems(m_lift, m_rights, state);
  EXPECT_FALSE(Has(plain, kCmdParamLift));
  // Bit 4 alone brings in the item; ~4u below sets every other bit and must not.
  state.serverFeatures = 4;
  const auto items = MenuToolsItems(m_lift, m_rights, state);
  // The whole list is compared, so order and text ids count too. The battery item is absent
  // although the lift's type would allow it, because this menu does not offer it.
  const std::vector<LiftMenuItem> want{
      {kCmdParamLift, 34320},  {kCmdFlasmoDlg, 33066}, {kCmdRamzelDlg, 33067},
      {kCmdServik, 33068},     {kCmdSonvel, 33069},    {kCmdJurnik, 33062},
      {kCmdStatReport, 33063}, {kCmdStatChart, 33064}, {kCmdAudioPlayer, 33065}};
  EXPECT_EQ(items, want);
  state.serverFeatures = ~4u;
  EXPECT_FALSE(Has(MenuToolsItems(m_lift, m_rights, state), kCmdParamLift));
}

// Through the cloud the unit is reached even with unit and port 0. Through a domain both must be
// nonzero, and with neither route a valid unit and port do not help.
TEST_F(LiftMenus, SetupMenuOffersTheUnitToolsOnlyWhereTheUnitIsReached) {
  Grant({});  // no rights condition in this mode
  struct Case {
    const char* name;
    bool cloud, domain;
    std::uint32_t unit;
    std::uint16_t port;
    bool tools;
  } const cases[] = {
      {"cloud", true, false, 0, 0, true},
      {"domain with unit and port", false, true, 1, 4000, true},
      {"domain with unit 0", false, true, 0, 4000, false},
      {"domain without port", false, true, 2, 0, false},
      {"neither", false, false, 2, 4000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRoot root;
    root.UseCloud = c.cloud;
    root.UseDomain = c.domain;
    // m_lift is shared by the rows, so each one sets the unit number anew.
    m_lift.Ident.Set(c.unit);
    LiftMenuState state;
    // Uses the lift's real answer instead of a fixed flag, so the test covers the reach rule and
    // the menu together.
    state.canReachUnit = m_lift.CanReachUnit(root, c.port);
    const auto items = MenuSetupItems(m_lift, state);
    for (const int tool : {kCmdTerminals, kCmdSetrano, kCmdFlasmo})
      EXPECT_EQ(Has(items, tool), c.tools) << tool;
    for (const int always : {kCmdParamLift, kCmdCustomSost, kCmdDialOut, kCmdMemberGroups, kCmdIntercoms})
      EXPECT_TRUE(Has(items, always)) << always;
  }
}

}  // namespace
