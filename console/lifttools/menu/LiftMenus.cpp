/*
 * Decides which items each console mode's menu holds and in what order. MenuItems picks the
 * function for the mode; the work and settings menus are gathered in a Builder, which tests the
 * operator's rights against the lift's Access, while the setup menu asks for no rights. The order
 * of the Add calls is the order on screen.
 */
#include "console/lifttools/menu/LiftMenus.h"

#include <initializer_list>

#include "console/model/Lift.h"
#include "console/model/ServerState.h"
#include "console/model/UserRights.h"

namespace vexo::lifttools {

namespace {

constexpr LiftMenuItem kSeparator{};

// The rights-gated items both the work and the settings menu offer.
constexpr LiftMenuItem kFlasmoDlg{kCmdFlasmoDlg, 33066}, kRamzelDlg{kCmdRamzelDlg, 33067},
    kServik{kCmdServik, 33068}, kSonvel{kCmdSonvel, 33069}, kJurnik{kCmdJurnik, 33062},
    kStatReport{kCmdStatReport, 33063}, kStatChart{kCmdStatChart, 33064}, kAudio{kCmdAudioPlayer, 33065};

// Keeps references to the lift and the rights, so it must not outlive the call that made it.
class Builder {
 public:
  Builder(const CLift& lift, const CUserRights& rights) : m_lift(lift), m_rights(rights) {}
  void Add(LiftMenuItem item) { m_items.push_back(item); }
  // Control (1) and settings (2) open every gated item besides its own rights.
  void AddIf(LiftMenuItem item, std::initializer_list<int> own) {
    if (Holds(own)) m_items.push_back(item);
  }
  bool Holds(std::initializer_list<int> own) const {
    // Rights count only for the lift's own groups: control held for mask 4 opens nothing on a lift
    // whose Access is 8.
    if (m_rights.HasAnyRight({1, 2}, m_lift.Access)) return true;
    return m_rights.HasAnyRight(own, m_lift.Access);
  }
  // Moves the list out, so this is the last call on a builder.
  std::vector<LiftMenuItem> Take() { return std::move(m_items); }

 private:
  const CLift& m_lift;
  const CUserRights& m_rights;
  std::vector<LiftMenuItem> m_items;
};

}  // namespace

std::vector<LiftMenuItem> MenuWorkItems(const CLift& lift, const CUserRights& rights,
                                        const LiftMenuState& state) {
  Builder b(lift, rights);
  // A calls-only lift gets neither item; another lift gets the one that changes its present state.
  if (!lift.OnlyCall)
    b.Add(lift.IsSelected ? LiftMenuItem{kCmdUnselect, 34223} : LiftMenuItem{kCmdSelect, 34222});
  b.Add({kCmdLiftInfo, 33059});
  if (state.journalOpen) {
    b.Add({kCmdPreviewLift, 33060});
    b.Add({kCmdLastMessages, 34031});
  }
  b.Add({kCmdDynamics, 33061});
  b.Add(kStatReport);
  b.Add(kStatChart);
  b.AddIf(kAudio, {21});
  b.AddIf(kFlasmoDlg, {16, 17});
  b.AddIf(kRamzelDlg, {18, 19});
  b.AddIf(kServik, {10, 11});
  b.AddIf(kSonvel, {12, 13});
  // Both conditions must hold: a lift of another type gets no battery item even with the control
  // right.
  if (lift.Type == CLift::kUnitFull12 || lift.Type == CLift::kUnitFull14)
    b.AddIf({kCmdBattery, 33508}, {14, 15});
  b.AddIf(kJurnik, {20});
  b.Add({kCmdOperMsg, 32778});
  if (state.serviceEnabled) {
    b.Add(kSeparator);
    b.Add({kCmdServiceRequest, 34269});
  }
  // The separator is added together with its item, so a menu never ends in a bare line.
  if (lift.HasMapPosition()) {
    b.Add(kSeparator);
    b.Add({kCmdMap, 34315});
  }
  return b.Take();
}

std::vector<LiftMenuItem> MenuToolsItems(const CLift& lift, const CUserRights& rights,
                                         const LiftMenuState& state) {
  Builder b(lift, rights);
  // One bit is tested, so the server's other features do not matter.
  if (state.serverFeatures & ServerState::kFeatureLiftParams) b.Add({kCmdParamLift, 34320});
  b.AddIf(kFlasmoDlg, {16, 17});
  b.AddIf(kRamzelDlg, {18, 19});
  b.AddIf(kServik, {10, 11});
  b.AddIf(kSonvel, {12, 13});
  b.AddIf(kJurnik, {20});
  b.Add(kStatReport);
  b.Add(kStatChart);
  b.AddIf(kAudio, {21});
  return b.Take();
}

std::vector<LiftMenuItem> MenuSetupItems(const CLift& lift, const LiftMenuState& state) {
  std::vector<LiftMenuItem> items{{kCmdParamLift, 34320},   {kCmdCustomSost, 142},
                                  {kCmdDialOut, 147},       kSeparator,
                                  {kCmdMemberGroups, 2921}, {kCmdIntercoms, 34316}};
  if (state.canReachUnit) {
    items.push_back(kSeparator);
    items.push_back({kCmdTerminals, 34285});
    items.push_back({kCmdSetrano, 34286});
    items.push_back({kCmdFlasmo, 34287});
  }
  if (lift.HasMapPosition()) {
    items.push_back(kSeparator);
    // The same command as in the work menu, but with another text id.
    items.push_back({kCmdMap, 34330});
  }
  return items;
}

std::vector<LiftMenuItem> MenuItems(int mode, const CLift& lift, const CUserRights& rights,
                                    const LiftMenuState& state) {
  switch (mode) {
    case kModeSettings:
      return MenuToolsItems(lift, rights, state);
    case kModeWork:
      return MenuWorkItems(lift, rights, state);
    case kModeConfig:
      return MenuSetupItems(lift, state);
    default:
      return {};
  }
}

}  // namespace vexo::lifttools
