/*
 * Builds the command lines for the service tools and the camera program and starts them. The
 * argument functions only make lists of strings; ToolLauncher finds the program and hands path,
 * arguments and input to the spawn hook. A camera command first goes through ExpandVideoCommand,
 * whose result holds both the real arguments and the text for the log, and then to RunVideo.
 */
#include "console/lifttools/menu/ToolLaunch.h"

#include <cstdio>

#include "console/model/Lift.h"
#include "console/model/UserRights.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"
#include "platform/process/ProgramSearch.h"
#include "platform/profile/Profile.h"
#include "platform/text/Text.h"

namespace vexo::lifttools {

namespace {

constexpr int kRightSettings = 2, kRightServiceSettings = 11, kRightBatteryTest = 15;

std::string Dec(long long value) { return std::to_string(value); }

}  // namespace

std::wstring AddressText(const CLift& lift) { return lift.GetAddress(); }

Args VoltrinArgs(const CLift& lift, const CUserRights& rights, std::uint16_t toolPort) {
  // The address is one argument of its own: whatever it holds cannot become a switch.
  Args args{"-i" + Dec(lift.IdDB), "-p" + Dec(toolPort), "-l" + ToUtf8(AddressText(lift))};
  // The switch is added only for a right that covers this lift's Access.
  if (rights.HasAnyRight({kRightSettings, kRightBatteryTest}, lift.Access)) args.push_back("-m");
  return args;
}

Args MelvikArgs(const CLift& lift, const CUserRights& rights, std::uint16_t toolPort) {
  const bool change = rights.HasAnyRight({kRightSettings, kRightServiceSettings}, lift.Access);
  return {"-i" + Dec(lift.IdDB), "-k" + Dec(toolPort), change ? "-m1" : "-m0"};
}

Args SetranoArgs(const CLift& lift, const UnitRoute& route, bool flasmo) {
  char dotted[16];
  std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", route.server[0], route.server[1], route.server[2],
                route.server[3]);
  Args args{std::string("-l") + dotted, "-h" + Dec(route.portLU), "-i" + Dec(lift.UnitNumber()), "-k"};
  if (flasmo) args.push_back("-d0");
  if (route.cloud) {
    args.push_back("-u");
    args.push_back(std::string("-c") + dotted);
  }
  return args;
}

std::string KeyLine(const std::array<std::uint8_t, 16>& key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line;
  for (const std::uint8_t b : key) {
    // High half first, so 0x0F gives "0F".
    line.push_back(kDigits[b >> 4]);
    line.push_back(kDigits[b & 0xF]);
  }
  return line + "\r\n";
}

VideoCommand ExpandVideoCommand(std::wstring_view command, const std::wstring& address,
                                const VideoValue& value) {
  VideoCommand out;
  std::wstring logLine;
  // Splitting comes before the values are put in, so an address with spaces stays one argument.
  // arg and shown grow side by side and differ only where a machine value is hidden.
  for (const std::wstring& word : SplitCommandLine(command)) {
    std::wstring arg, shown;
    std::size_t i = 0;
    while (i < word.size()) {
      if (word[i] != L'%') {
        arg.push_back(word[i]);
        shown.push_back(word[i]);
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      int number = 0;
      // All digits are read before the number is judged, so "%12" is placeholder 12 and not "%1"
      // followed by a 2. The limit keeps number from overflowing: "%1234567" stops at 123456, and
      // the 7 is then copied as an ordinary character.
      while (j < word.size() && word[j] >= L'0' && word[j] <= L'9' && number < 100000)
        number = number * 10 + (word[j++] - L'0');
      std::optional<std::wstring> text;
      if (number == 1) text = address;
      if (number >= 2 && number <= 9 && value) text = value(number);
      if (text) {
        arg += *text;
        shown += number == 1 ? *text : L"***";
        // Reading goes on behind the placeholder, so a "%" inside an inserted value is not
        // expanded again.
        i = j;
      } else {
        // The placeholder stays as written, digits and all.
        arg.append(word.substr(i, j - i));
        shown.append(word.substr(i, j - i));
        i = j;
      }
    }
    out.args.push_back(ToUtf8(arg));
    if (!logLine.empty()) logLine.push_back(L' ');
    logLine += shown;
  }
  out.logText = logLine;
  return out;
}

std::optional<std::wstring> MachineVideoValue(int number) {
  const ProfileStore store = ProfileStore::Open(Hive::Machine);
  return store.GetText(L"VEXO\\Zarvo\\Video", std::to_wstring(number));
}

ToolLauncher::ToolLauncher(Env env) : m_env(std::move(env)) {
  // Run and RunVideo call spawn without testing it, and an empty std::function would throw.
  if (!m_env.spawn) m_env.spawn = &ToolLauncher::Spawn;
}

bool ToolLauncher::Run(std::string_view program, const Args& args, std::string_view input) {
  const auto path = FindProgram(program, m_env.programDir);
  if (path && m_env.spawn(*path, args, input)) return true;
  if (m_env.beep) m_env.beep();
  return false;
}

bool ToolLauncher::RunVideo(const VideoCommand& command) {
  // An empty command ends here with no log line and no beep.
  if (command.args.empty()) return false;
  // Logged before the start, so a failed attempt leaves its line too.
  if (m_env.log) m_env.log(command.logText);
  const std::filesystem::path first(command.args.front());
  std::optional<std::filesystem::path> path;
  // A name with a folder is taken as it stands and skips the search.
  if (first.has_parent_path())
    path = first;
  else
    path = FindProgram(command.args.front(), m_env.programDir);
  if (!path) path = first;  // a camera player is usually installed system-wide
  const Args rest(command.args.begin() + 1, command.args.end());
  if (m_env.spawn(*path, rest, {})) return true;
  if (m_env.beep) m_env.beep();
  return false;
}

bool ToolLauncher::Spawn(const std::filesystem::path& program, const Args& args, std::string_view input) {
  // A pid of 0 means the program did not start.
  return SpawnProgramWithInput(program, args, input).pid != 0;
}

}  // namespace vexo::lifttools
