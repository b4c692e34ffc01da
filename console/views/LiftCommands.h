#pragma once
// The command handlers that the block, state, street and provider views share for their current
// lift, and their Enter key. Commands whose window or tool belongs to another part of the console
// go to the opener and are disabled while it cannot open them. Qt-free; GUI thread only.
#include <cstdint>

#include "console/views/LiftViewHost.h"

class CLift;

namespace vexo::views {

inline constexpr int kCmdSelect = 34222;
inline constexpr int kCmdUnselect = 34223;
inline constexpr int kCmdDynamics = 32823;
inline constexpr int kCmdViewMode = 33497;
inline constexpr int kCmdSoundOn = 34035;
inline constexpr int kCmdSoundOff = 34036;

struct CommandResult {
  bool handled = false;     // the command is one of the shared ones
  bool acted = false;       // it did something
  bool redrawTabs = false;  // the view repaints its tab strip
};

class LiftCommands {
 public:
  LiftCommands(LiftViewHost& host, ILiftOpener* opener) : m_host(host), m_opener(opener) {}
  // Whether another part of the console opens the command's window (for any lift).
  bool CanOpen(int command) const { return m_opener && m_opener->CanOpen(command); }

  // Whether the command is one of the shared ones.
  static bool IsShared(int command);
  // Whether it would act now for the view's current lift (which may be null).
  bool IsEnabled(int command, const CLift* current) const;
  CommandResult Execute(int command, CLift* current);
  // Enter in work mode: the lift control window of a monitored current lift. Whether it opened.
  bool OnEnter(CLift* current);

  void SetOpener(ILiftOpener* opener) { m_opener = opener; }

 private:
  LiftViewHost& m_host;
  ILiftOpener* m_opener;  // not owning; may be null
};

}  // namespace vexo::views
