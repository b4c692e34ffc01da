#pragma once
// The installer's helper programs, each one small routine that the outside installer starts while
// it installs or removes the software: open the cloud organisation page (Skyrelay), tell the tray
// update runner to close (Haltall), install the USB-serial drivers (Fidiset), write one machine
// setting (Keysow) and start a program without waiting (Launchet). Each takes its arguments after
// the program's own name, as the command line gave them, ends with 0 whatever happened (the
// installer may rely on that) and writes a failure to `err`. No Qt; one thread.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ipc/Bus.h"

namespace vexo::installer {

// The machine setting key and the value that holds the cloud server's organisation page.
inline constexpr wchar_t kSettingsKey[] = L"VEXO";
inline constexpr wchar_t kCloudPageValue[] = L"CloudPage";

// The session-bus signal on which the tray update runner closes.
inline constexpr char kHaltallPath[] = "/org/vexo/Haltall";
inline constexpr char kHaltallInterface[] = "org.vexo.Haltall";
inline constexpr char kHaltallSignal[] = "VEXO_Haltall";

using Args = std::vector<std::string>;

// Opens the organisation page with the opener (xdg-open in the program); not waited for.
int SkyrelayMain(const std::filesystem::path& opener, std::ostream& err);

// With at least one argument, sends the signal on the bus that `open` connects to and prints
// "Send message VEXO_Haltall (serial)"; without one it neither connects nor prints.
int HaltallMain(const Args& args, const std::function<std::unique_ptr<ipc::Bus>()>& open, std::ostream& out,
                std::ostream& err);

// The driver installer's name beside the helper, and its arguments for a package folder.
inline constexpr char kDriverInstaller[] = "dpinst";
Args DriverInstallerArguments(const std::string& folder);
// Runs the driver installer from `programDir` (never the current folder) for the folder in the
// first argument and waits for it without a limit; its result is not used.
int FidisetMain(const Args& args, const std::filesystem::path& programDir, std::ostream& err);

// The name (-K…) and the value (-P…) the arguments give, the program's own name included, later
// ones replacing earlier ones; a value's closing double quote becomes a backslash (the installer
// writes a folder as "C:\dir\", whose last backslash quoted the quote).
struct KeysowValue {
  std::optional<std::wstring> name;  // empty: the key's default value
  std::optional<std::wstring> value;
};
KeysowValue KeysowArguments(const Args& argsWithOwnName);
// Writes the value under the machine key when both were given.
int KeysowMain(const Args& argsWithOwnName, std::ostream& err);

// The program a command line names: a name with a folder in it as it stands, a bare name from the
// helper's own folder first, then the folders of PATH (absolute ones only). Nothing when none is.
std::optional<std::filesystem::path> FindLaunched(const std::wstring& name, const std::filesystem::path& programDir);
// Starts the command line of the first argument, split by the Windows rules, without a shell and
// without waiting; its result is not looked at beyond reporting a start that failed.
int LaunchetMain(const Args& args, const std::filesystem::path& programDir, std::ostream& err);

// How long a wait "without a limit" is allowed to be.
inline constexpr std::chrono::hours kNoLimit{24 * 365 * 50};

}  // namespace vexo::installer
