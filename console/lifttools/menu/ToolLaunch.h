#pragma once
// The service tools the console starts for one lift (Voltrin, Melvik, Setrano, Flasmo) and the
// camera program: their arguments, the key each gets on its standard input, and the start
// itself. A key never rides on a command line or in the environment. A tool that is not found or
// does not start gives a beep and nothing else. Qt-free; GUI thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CLift;
class CUserRights;

namespace vexo::lifttools {

using Args = std::vector<std::string>;

// The lift control window's commands that start a tool: Melvik (full and short form) and the
// camera.
inline constexpr int kCmdMelvik = 33530, kCmdMelvikShort = 34312, kCmdVideo = 1262;

// The lift's address text as Voltrin and the camera get it: street, house and lift joined by ",".
std::wstring AddressText(const CLift& lift);

Args VoltrinArgs(const CLift& lift, const CUserRights& rights, std::uint16_t toolPort);
Args MelvikArgs(const CLift& lift, const CUserRights& rights, std::uint16_t toolPort);
// What Setrano (and, with flasmo, Flasmo) reach the unit by: the server's IPv4 address, its
// lift-unit port, and through the cloud the address of the cloud's status server too.
struct UnitRoute {
  std::array<std::uint8_t, 4> server{};
  std::uint16_t portLU = 0;
  bool cloud = false;
};
Args SetranoArgs(const CLift& lift, const UnitRoute& route, bool flasmo);
// A 16-byte key as a tool reads it on its standard input: 32 upper-case digits, CR LF.
std::string KeyLine(const std::array<std::uint8_t, 16>& key);

// The camera command: taken apart into arguments first, then in each "%1" becomes the address
// text and "%2" to "%9" the machine's values of that name; any other placeholder stays. The log
// line shows the machine's values as "***" (camera addresses carry credentials).
struct VideoCommand {
  Args args;
  std::wstring logText;
};
using VideoValue = std::function<std::optional<std::wstring>(int number)>;
VideoCommand ExpandVideoCommand(std::wstring_view command, const std::wstring& address,
                                const VideoValue& value);
// The machine hive's key "VEXO\Zarvo\Video" values "2" to "9".
std::optional<std::wstring> MachineVideoValue(int number);

// Starts the programs.
class ToolLauncher {
 public:
  struct Env {
    std::filesystem::path programDir;  // the tool search path's base
    // Starts a program with its arguments and standard input; whether it started.
    std::function<bool(const std::filesystem::path&, const Args&, std::string_view input)> spawn;
    std::function<void()> beep;
    std::function<void(const std::wstring&)> log;  // the main log
  };
  explicit ToolLauncher(Env env);

  // Finds the program on the tool search path and starts it; a beep when either fails.
  bool Run(std::string_view program, const Args& args, std::string_view input);
  // The camera program: its first argument names it, found like a tool when it has no folder.
  bool RunVideo(const VideoCommand& command);

  // The default start: posix_spawn with the input on a pipe of its own.
  static bool Spawn(const std::filesystem::path& program, const Args& args, std::string_view input);

 private:
  Env m_env;
};

}  // namespace vexo::lifttools
