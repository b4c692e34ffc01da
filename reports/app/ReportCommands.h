#pragma once
// The commands of Tavrin's menu "Отчеты" and of its file and help menus, in menu order. A
// command's window comes with its own issue: until then the frame offers it greyed.
#include <span>

namespace vexo::tavrin {

struct MenuCommand {
  int id;
  const wchar_t* text;
};

inline constexpr int kCmdJournalView = 32810;
inline constexpr int kCmdSavedVoice = 32787;
inline constexpr int kCmdIdleLift = 32818;
inline constexpr int kCmdDownTime = 32788;
inline constexpr int kCmdNew = 57600;
inline constexpr int kCmdOpen = 57601;
inline constexpr int kCmdPrintSetup = 57606;
inline constexpr int kCmdExit = 57665;
inline constexpr int kCmdAbout = 57664;
// The recent files of the file menu, one command each, newest first.
inline constexpr int kCmdRecentFile1 = 57616;

std::span<const MenuCommand> ReportMenu();
std::span<const MenuCommand> FileMenu();

// The journal command is offered only while no journal window is open.
inline bool JournalCommandEnabled(bool handled, bool journalOpen) { return handled && !journalOpen; }

}  // namespace vexo::tavrin
