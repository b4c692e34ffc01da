#pragma once
// The items of a lift's context menu in each console mode: which operations the operator's
// rights and the lift allow, in the menus' order. Qt-free; the menu widget shows them.
#include <cstdint>
#include <vector>

class CLift;
class CUserRights;

namespace vexo::lifttools {

// A command and its text's string id; {0, 0} is a separator.
struct LiftMenuItem {
  int command = 0;
  std::uint32_t text = 0;
  bool operator==(const LiftMenuItem&) const = default;
};

// What besides the lift and the rights decides the items.
struct LiftMenuState {
  bool journalOpen = false;     // the journal view's selections
  bool serviceEnabled = false;  // the maintenance-request service of the connection
  std::uint32_t serverFeatures = 0;
  bool canReachUnit = false;  // CLift::CanReachUnit for the connection
};

inline constexpr int kModeSettings = 1, kModeWork = 2, kModeConfig = 3;

// Commands of the menus.
inline constexpr int kCmdSelect = 34222, kCmdUnselect = 34223, kCmdLiftInfo = 32810, kCmdPreviewLift = 32787,
                     kCmdLastMessages = 34031, kCmdDynamics = 32823, kCmdStatReport = 32826,
                     kCmdStatChart = 135, kCmdAudioPlayer = 32842, kCmdFlasmoDlg = 32828,
                     kCmdRamzelDlg = 32837, kCmdServik = 32848, kCmdSonvel = 32849, kCmdBattery = 33508,
                     kCmdJurnik = 32829, kCmdOperMsg = 32778, kCmdServiceRequest = 34269, kCmdMap = 34330,
                     kCmdParamLift = 34320, kCmdCustomSost = 142, kCmdDialOut = 147, kCmdMemberGroups = 2921,
                     kCmdIntercoms = 34316, kCmdTerminals = 34285, kCmdSetrano = 34286, kCmdFlasmo = 34287;

std::vector<LiftMenuItem> MenuWorkItems(const CLift& lift, const CUserRights& rights,
                                        const LiftMenuState& state);
std::vector<LiftMenuItem> MenuToolsItems(const CLift& lift, const CUserRights& rights,
                                         const LiftMenuState& state);
std::vector<LiftMenuItem> MenuSetupItems(const CLift& lift, const LiftMenuState& state);
// The menu of the mode; empty for another mode.
std::vector<LiftMenuItem> MenuItems(int mode, const CLift& lift, const CUserRights& rights,
                                    const LiftMenuState& state);

}  // namespace vexo::lifttools
