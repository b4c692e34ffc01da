#pragma once
// What the main frame decides by the console mode (1 settings, 2 work, 3 configuration console):
// its menu, the tool-bar buttons it enables, and the commands it enables before a menu or button
// shows. Plain values, any thread.
#include <optional>
#include <vector>

// The menu of the mode: 221, 220 or 222; 0 for any other mode (the menu stays).
int MenuForMode(int mode);

enum class ButtonState { kOff, kOn, kUnchanged };

// Resource tool bar 128, in order.
const std::vector<int>& ToolBarCommands();
// A button's state in a mode. The window layout reset (32771) is a command for arranging the
// panels, so its button is on outside work mode; the unviewed-faults window (137) opens only in
// work mode, so its button is on only there.
ButtonState ModeButton(int command, int mode);

// What the command states read.
struct CommandInputs {
  int mode = 2;
  int disGrad = 0;
  int disServKey = 0;
  bool anythingModified = false;  // the root, its state, output or key table or the users table
  int typProfil = 0;
  bool profileFlag = false;    // the command-line flag p
  bool enableProfil = false;   // the connection's "EnableProfil"
  bool noModeSwitch = false;   // the command-line flag s
  bool sendStructure = false;  // the application's structure-sending flag
  bool liftParamsChanged = false;
  bool dynamicsText = false;  // the list of lifts whose state panels open is not empty
  bool exportFlag = false;    // either of the root's export flags
  int lockOut = 0;
};

// Whether the frame enables the command; nothing for commands whose state the frame leaves to
// others.
std::optional<bool> CommandEnabled(int command, const CommandInputs& in);
