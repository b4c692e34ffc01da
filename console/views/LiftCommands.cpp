#include "console/views/LiftCommands.h"

#include <algorithm>
#include <array>

#include "console/model/Lift.h"
#include "console/model/Punct.h"

namespace vexo::views {

namespace {

constexpr int kModeWork = 2;

// The commands another part of the console carries out through the opener.
// The dynamics panel is a window too: greyed until the opener can open it.
constexpr std::array kOpenerCommands = {32787, 34031, 32810, 32828, 32837, 32848, 32849, 33508,
                                        32829, 32826, 135,   32778, 34269, 32842, 142,   147,
                                        34320, 2921,  34316, 34285, 34286, 34287, 34330, kCmdViewMode,
                                        kCmdDynamics};
constexpr std::array kOwnCommands = {kCmdSelect, kCmdUnselect, kCmdSoundOn, kCmdSoundOff};

bool IsOpenerCommand(int command) {
  return std::find(kOpenerCommands.begin(), kOpenerCommands.end(), command) != kOpenerCommands.end();
}

// These act on the current dispatch point, not on a lift.
bool TakesNoLift(int command) {
  return command == kCmdViewMode || command == kCmdSoundOn || command == kCmdSoundOff;
}

}  // namespace

bool LiftCommands::IsShared(int command) {
  return IsOpenerCommand(command) ||
         std::find(kOwnCommands.begin(), kOwnCommands.end(), command) != kOwnCommands.end();
}

bool LiftCommands::IsEnabled(int command, const CLift* current) const {
  if (!IsShared(command)) return false;
  if (!current && !TakesNoLift(command)) return false;
  if (IsOpenerCommand(command)) return m_opener && m_opener->CanOpen(command);
  return true;
}

CommandResult LiftCommands::Execute(int command, CLift* current) {
  CommandResult r;
  r.handled = IsShared(command);
  if (!IsEnabled(command, current)) return r;
  switch (command) {
    case kCmdSelect:
    case kCmdUnselect:
      // Both toggle: "select" on a selected lift clears the mark, as operators are used to.
      current->IsSelected = current->IsSelected ? 0 : 1;
      m_host.RedrawLift(*current);
      break;
    case kCmdSoundOn:
      if (CPunct* point = m_host.CurrentPunct()) {
        point->SpeakGDP = 1;
        if (m_host.StopsJournalToo()) m_host.ExpandTreeItem(*point);
      }
      r.redrawTabs = true;
      break;
    case kCmdSoundOff:
      if (CPunct* point = m_host.CurrentPunct()) {
        m_host.RemovePunctLifts(*point);
        point->SpeakGDP = 0;
      }
      r.redrawTabs = true;
      break;
    default:
      m_opener->Open(command, TakesNoLift(command) ? nullptr : current);
      break;
  }
  r.acted = true;
  return r;
}

bool LiftCommands::OnEnter(CLift* current) {
  if (m_host.Mode() != kModeWork || !current || current->InsContr == 0) return false;
  m_host.OpenDrivLift(*current);
  return true;
}

}  // namespace vexo::views
