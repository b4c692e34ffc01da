/*
 * Answers questions about modes and commands from fixed tables and the inputs passed in, keeping
 * no state of its own. ModeButton's kUnchanged and CommandEnabled's empty result mean that the
 * frame has no say, so a caller must not treat them as off.
 */
#include "console/shell/FrameModes.h"

int MenuForMode(int mode) {
  switch (mode) {
    case 1:
      return 221;
    case 2:
      return 220;
    case 3:
      return 222;
    default:
      return 0;
  }
}

const std::vector<int>& ToolBarCommands() {
  static const std::vector<int> commands = {57664, 32781, 32796, 32777, 32771, 32803, 32788,
                                            32812, 32816, 32820, 34322, 137,   32779, 57669};
  return commands;
}

ButtonState ModeButton(int command, int mode) {
  // This check also keeps the index mode - 1 within the three states of a row.
  if (mode < 1 || mode > 3) return ButtonState::kUnchanged;
  using B = ButtonState;
  struct Row {
    int command;
    B states[3];  // modes 1, 2, 3
  };
  static constexpr Row kRows[] = {
      {32771, {B::kOn, B::kOff, B::kOn}},
      {32788, {B::kOff, B::kOn, B::kOn}},
      {32820, {B::kOn, B::kOff, B::kOn}},
      {34322, {B::kOn, B::kOff, B::kOn}},
      {137, {B::kOff, B::kOn, B::kOff}},
      {32816, {B::kOn, B::kOn, B::kUnchanged}},
      {32777, {B::kUnchanged, B::kUnchanged, B::kOn}},
      {32779, {B::kUnchanged, B::kUnchanged, B::kOn}},
  };
  for (const auto& row : kRows) {
    if (row.command == command) return row.states[mode - 1];
  }
  return ButtonState::kUnchanged;
}

std::optional<bool> CommandEnabled(int command, const CommandInputs& in) {
  const bool profiles = in.profileFlag || in.enableProfil;
  // Holds when typProfil is among the listed kinds and either profile switch is on: typProfil 1
  // with profileFlag enables 34041 but not 34042.
  auto typ = [&](std::initializer_list<int> kinds) {
    for (int k : kinds) {
      if (in.typProfil == k) return profiles;
    }
    return false;
  };
  switch (command) {
    case 154:
      return in.disGrad == 0;
    case 32816:
      return !(in.mode == 2 && in.disServKey != 0);
    case 34000:
      return in.anythingModified;
    case 34041:
      return typ({1, 2, 3});
    case 34042:
    case 34043:
      return typ({2, 3});
    case 34048:
      return typ({2, 3, 4});
    case 32777:
      return !in.noModeSwitch;
    case 2912:
      return true;
    case 34274:
      return in.sendStructure;
    case 34333:
      return in.liftParamsChanged;
    case 34037:
      return in.dynamicsText;
    case 34348:
      return in.exportFlag;
    case 57665:
      // The configuration console ignores lockOut; in other modes a nonzero lockOut disables the
      // command.
      return in.mode == 3 || in.lockOut == 0;
    default:
      return std::nullopt;
  }
}
