/*
 * Turns command-line words into one action each: a machine setting read or written, a bus signal
 * sent, or a program started. The routines ending in Main return early when their input is
 * missing, and describe a failed action on the error stream with the system's code and words.
 * Parsing and searching are kept apart from the actions, so they can be called without starting or
 * writing anything. Skyrelay and Keysow meet in the machine profile, where both use the same
 * settings key.
 */
#include "installer/Helpers.h"

#include <cerrno>
#include <cstdlib>

#include "platform/errors/SystemError.h"
#include "platform/process/CommandLine.h"
#include "platform/process/DocumentOpener.h"
#include "platform/process/Process.h"
#include "platform/profile/Profile.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo::installer {
namespace {

namespace fs = std::filesystem;

// A code with the system's words for it, as the helpers print failures.
std::string Described(std::uint32_t code) {
  return ToUtf8(Format(L"%u (0x%x) - %s", code, code, SystemErrorText(code)));
}

// The fallback serves when a call failed without leaving a system code; otherwise the message
// would describe error 0.
std::uint32_t LastErrorOr(std::uint32_t fallback) {
  const std::uint32_t code = LastSystemError();
  return code != 0 ? code : fallback;
}

}  // namespace

int SkyrelayMain(const fs::path& opener, std::ostream& err) {
  const ProfileStore store = ProfileStore::Open(Hive::Machine);
  const auto page = store.GetText(kSettingsKey, kCloudPageValue);
  // An empty page counts as not set, so the opener is never started with an empty argument.
  if (!page || page->empty()) {
    err << "Skyrelay: the organisation page is not set (" << ToUtf8(kSettingsKey) << "\\"
        << ToUtf8(kCloudPageValue) << " in " << ProfileStore::HivePath(Hive::Machine).string() << ")\n";
    return 0;
  }
  const SpawnResult started = OpenDocumentWith(opener, ToUtf8(*page));
  if (started.pid == 0) err << "Skyrelay: " << opener.string() << ": " << Described(started.error) << "\n";
  return 0;
}

int HaltallMain(const Args& args, const std::function<std::unique_ptr<ipc::Bus>()>& open, std::ostream& out,
                std::ostream& err) {
  if (args.empty()) return 0;
  SetLastSystemError(0);
  const auto bus = open();
  if (!bus) {
    err << "RegisterWindowMessage: " << Described(LastErrorOr(ENOTCONN)) << "\n";
    return 0;
  }
  // Cleared again, so a code left over from connecting is not reported as the reason for a failed
  // send.
  SetLastSystemError(0);
  const std::uint32_t serial = bus->EmitNumbered(kHaltallPath, kHaltallInterface, kHaltallSignal, {});
  if (serial == 0) {
    err << ToUtf8(Format(L"PostMessage %hs (%4X): ", kHaltallSignal, serial)) << Described(LastErrorOr(EIO)) << "\n";
    return 0;
  }
  // The serial is padded to four places in hexadecimal: 10 prints as "(   A)".
  out << ToUtf8(Format(L"Send message %hs (%4X)\n", kHaltallSignal, serial)) << std::flush;
  return 0;
}

Args DriverInstallerArguments(const std::string& folder) { return {"/LM", "/SW", "/PATH", folder}; }

int FidisetMain(const Args& args, const fs::path& programDir, std::ostream& err) {
  ReleaseConsole();
  if (args.empty()) return 0;
  const fs::path installer = programDir / kDriverInstaller;
  const SpawnResult started = SpawnProgram(installer, DriverInstallerArguments(args[0]));
  if (started.pid == 0) {
    // Without the vendor's installer there is nothing to do: the kernel brings the USB-serial
    // drivers with it.
    err << "Fidiset: " << installer.string() << ": " << Described(started.error) << "\n";
    return 0;
  }
  WaitForExit(started.pid, kNoLimit);
  return 0;
}

KeysowValue KeysowArguments(const Args& argsWithOwnName) {
  KeysowValue result;
  for (const std::string& arg : argsWithOwnName) {
    // The size test comes first because arg[1] is read below. "-K" passes it and gives a name that
    // is present but empty.
    if (arg.size() < 2 || arg[0] != '-') continue;
    std::wstring rest = FromUtf8(std::string_view(arg).substr(2));
    if (arg[1] == 'K' || arg[1] == 'k') {
      result.name = std::move(rest);
    } else if (arg[1] == 'P' || arg[1] == 'p') {
      // Only the last character changes: C:\VEXO" becomes C:\VEXO\. The empty test guards back(),
      // which needs a character.
      if (!rest.empty() && rest.back() == L'"') rest.back() = L'\\';
      result.value = std::move(rest);
    }
  }
  return result;
}

int KeysowMain(const Args& argsWithOwnName, std::ostream& err) {
  const KeysowValue v = KeysowArguments(argsWithOwnName);
  // This tests presence, not content: an empty name or value is still written.
  if (!v.name || !v.value) return 0;
  ProfileStore store = ProfileStore::Open(Hive::Machine);
  int error = 0;
  if (!store.SetText(kSettingsKey, *v.name, *v.value, &error))
    err << "Keysow: " << store.File().string() << ": " << Described(static_cast<std::uint32_t>(error)) << "\n";
  return 0;
}

std::optional<fs::path> FindLaunched(const std::wstring& name, const fs::path& programDir) {
  if (name.empty()) return std::nullopt;
  const fs::path wanted(ToUtf8(name));
  // The error_code forms make a missing or unreadable path count as not runnable instead of
  // throwing. The owner's execute bit alone is looked at, whoever runs the helper.
  const auto runnable = [](const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && (fs::status(p, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
  };
  // A name with a slash is not searched for; a relative one is taken from the current folder.
  if (name.find(L'/') != std::wstring::npos) {
    if (runnable(wanted)) return wanted;
    return std::nullopt;
  }
  std::vector<fs::path> folders{programDir};
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const fs::path folder(rest.substr(0, colon));
      // For "relative:/opt/bin" the first entry is dropped and /opt/bin is kept. An empty entry is
      // dropped too, being no absolute path.
      if (folder.is_absolute()) folders.push_back(folder);
      // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
      // not end.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const fs::path& folder : folders)
    if (runnable(folder / wanted)) return folder / wanted;
  return std::nullopt;
}

int LaunchetMain(const Args& args, const fs::path& programDir, std::ostream& err) {
  ReleaseConsole();
  if (args.empty()) return 0;
  const std::vector<std::wstring> words = SplitWindowsCommandLine(FromUtf8(args[0]));
  if (words.empty()) return 0;
  const auto program = FindLaunched(words[0], programDir);
  if (!program) {
    err << "Launchet: " << ToUtf8(words[0]) << ": " << Described(ENOENT) << "\n";
    return 0;
  }
  // The words stay separate arguments, so "read me.txt" reaches the program as one.
  Args rest;
  for (std::size_t i = 1; i < words.size(); ++i) rest.push_back(ToUtf8(words[i]));
  const SpawnResult started = SpawnProgram(*program, rest);
  if (started.pid == 0) err << "Launchet: " << program->string() << ": " << Described(started.error) << "\n";
  return 0;
}

}  // namespace vexo::installer
