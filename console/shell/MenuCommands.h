#pragma once
// The pieces of the application's menu commands that need no window: the public map's page of a
// point, the operator's user tools, the list of lifts whose state panels the dynamics command
// opens, and the server's profile operation codes. Qt-free; GUI thread unless a line says so.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/Process.h"

class CLift;
class CRootB;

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

}  // namespace vexo
