#pragma once
// The pieces of the application's menu commands that need no window: the public map's page of a
// point, the operator's user tools, the list of lifts whose state panels the dynamics command
// opens, the server's profile operations and the texts they carry, the save before closing and
// the smooth switch-off of every lift. Qt-free; GUI thread unless a line says so.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/Process.h"

class CLift;
class CRootB;
class ErrorXML;
class IUsersTable;

namespace vexo {

// The page of the public map that shows the point, both numbers with seven decimals whatever the
// locale: with markPoint the page that marks it (longitude first, zoom 18), else the route page
// to it (latitude first, zoom 17).
std::string MapPageAddress(double latitude, double longitude, bool markPoint);

// The user tool a command starts (144 the first, 267 to 274 the second to the ninth); -1 for
// any other command.
int UserToolIndex(int command);

// Starts the tool's command line as a new process, not waited for: the line is taken apart as
// the shell would but run without one; a bare program name is looked for on the console's tool
// search path. False, and one beep, for an empty line or a tool that does not start.
struct UserToolEnv {
  std::filesystem::path programDir;
  std::function<SpawnResult(const std::filesystem::path&, const std::vector<std::string>&)> spawn;
  std::function<void()> beep;
};
bool RunUserTool(std::wstring_view line, const UserToolEnv& env);

// The lifts a dynamics list names: the list is split at ';', each item trimmed; "%d:%d:%d:%d" is
// a network address looked for in every dispatch point, one number a lift's identifier; other
// items are skipped. In list order.
std::vector<CLift*> PanoraListLifts(std::wstring_view list, const CRootB& root);

// The server's profile operation of a menu command for the current profile's kind; 0 for a
// command that has none.
int ProfileOperationCode(int command, int profileKind);

// The text the profile commands send: a copy of the structure document without the state,
// output and key tables and without any point's streets. ErrorXML 41087 when the document's
// text cannot be taken; the working tree is only read.
std::wstring ProfileCommandText(CRootB& working);
// The text of the save of changed lift parameters: the copy without the lifts the working tree
// does not mark modified, without groups and without the three tables.
std::wstring ModifiedLiftsText(CRootB& working);

// The question of a profile command about the current profile; empty for other commands.
std::wstring ProfileQuestion(int command, const std::wstring& profile);

// What the profile commands need of the console.
struct ProfileCommandEnv {
  CRootB* working = nullptr;
  int profileKind = 0;
  std::wstring profileText;                      // the current profile as the captions show it
  std::function<bool(const std::wstring&)> ask;  // yes/no
  std::function<void()> saveWindowPositions;
  // CRoot::SaveProfile: (operation code as text, profile text) → the server took it.
  std::function<bool(const std::wstring&, const std::wstring&)> save;
  std::function<void(const std::wstring&)> log;
  std::function<void(const std::wstring&, bool, int)> infoMsg;  // text, red, seconds
};

// Commands 34042 (change), 34043 (delete) and 34048 (make default): on the operator's yes the
// profile text goes to the server under the command's operation code; a start the server took is
// logged and told for 2 seconds. True when it was taken. ErrorXML of the text passes through.
bool RunProfileCommand(int command, const ProfileCommandEnv& env);
// Command 34333 and the mode switch: the changed lifts' parameters to the server (operation 8),
// without asking. True when it was taken.
bool SaveLiftParamsOnServer(const ProfileCommandEnv& env);

// Save and close (command 34000).
struct SaveCloseEnv {
  CRootB* root = nullptr;
  IUsersTable* users = nullptr;  // none: no users table
  std::function<void()> saveWindowPositions;
  std::function<bool()> saveAll;  // CRoot::SaveAll; may throw ErrorXML
  std::function<void(const std::wstring&)> message;
  std::function<void(const ErrorXML&)> report;  // logged and shown
  std::function<void()> close;
};
// The window positions, then everything to the server. Only a save the server took clears the
// modified flags (tables, root, points, users), tells 34190 and closes; a failed one leaves
// every flag as it was and the console running. True when saved.
bool SaveAndClose(const SaveCloseEnv& env);

// Every dispatch point's network description asks the server to switch its marked lifts off
// smoothly, slot by slot.
void GradOffAllLifts(const CRootB& root);

// Command 154: the operator's yes, then the countdown; only a countdown that ends with OK
// switches every marked lift off and sends the operator's event 36.
struct GradOffAllEnv {
  const CRootB* root = nullptr;
  std::function<bool(const std::wstring&)> ask;  // yes/no
  std::function<bool(int seconds)> countdown;    // true: ran out or confirmed
  std::function<void(std::uint32_t code, const std::wstring& text)> sendEvent;
};
bool SmoothSwitchOffAll(const GradOffAllEnv& env);

}  // namespace vexo
