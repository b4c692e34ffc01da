#pragma once
// Tavrin's start-up rules without a window: its own texts, the folder check, the language
// library, the database names, the connect parameters, the workstation text and the wait for a
// thread to stop. Any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/resources/Resources.h"
#include "platform/version/Version.h"

namespace vexo::tavrin {

inline constexpr std::uint32_t kStrLinkLost = 33526;  // "Связь прервалась"
inline constexpr std::uint32_t kStrDbFailed = 33534;  // "Ошибка подключения к СУБД"
inline constexpr std::uint32_t kStrOddFolder = 33556;  // "Программа запущена из нестандартной папки"
inline constexpr std::uint32_t kMsgLinkLost = 0x8006;  // 32774, wParam: who saw the link go
inline constexpr std::uintptr_t kLostKeepAlive = 1, kLostRemote = 2, kLostStopped = 3;

// The text of a string: the language library's, else Tavrin's own, else "String%d".
std::wstring ResText(std::uint32_t id);
// The language library's table in front of Tavrin's own; null goes back to the built-in texts.
void SetTavrinTable(std::shared_ptr<const StringTable> table);

// The notice for a program folder other than "Release", "Debug" or "Zarvo" (any case): the text
// of 33556, a blank and the folder. Nothing for those three.
std::optional<std::wstring> FolderNotice(const std::filesystem::path& moduleFolder);

// The language library TavrinRC beside the program (only there): taken when its major and minor
// version are those of the program or newer. Where it went wrong is logged and shown; a missing
// library says nothing.
struct LibraryReport {
  std::function<void(const std::wstring&)> log;
  std::function<void(const std::wstring&)> errorBox;
};
enum class LibraryLoad { kMissing, kRefused, kLoaded };
LibraryLoad LoadTavrinRC(const std::filesystem::path& moduleFolder, const ModuleVersion& program,
                         const LibraryReport& report);
// The version rule alone: "%05d%05d" of the library not below the program's.
bool LibraryVersionFits(const ModuleVersion& library, const ModuleVersion& program);

// The generator's and the forms' folders, ";"-separated: BLANK beside the program and the tree's
// Common (where Kolum and the forms are installed), both absolute: the current folder plays no
// part. And the common file the generator is given.
std::wstring FormPath(const std::filesystem::path& moduleFolder);
inline constexpr const wchar_t* kCommonFileName = L"ParDisp.Dat";

// The journal database and the second one: the cloud's, or on a domain the domain's or, for a
// server of the cloud kind, its own.
struct DatabaseNames {
  std::wstring first, second;
};
DatabaseNames MakeDatabaseNames(bool useDomain, bool serverKind);

// The parameters of one direct connection, in SetConnectParams's order.
struct ConnectParams {
  std::wstring server, user, password, application, workstation, database, driver;
};
struct DbSettings {
  std::wstring server, user, password;
  std::int32_t trusted = 1;
  bool postgres = false;
};
ConnectParams MakeConnectParams(const DbSettings& settings, const std::wstring& workstation,
                                const std::wstring& database);

// "computer\user"; a name that cannot be read is left out, the backslash stays.
std::wstring WorkstationText(const std::optional<std::wstring>& computer,
                             const std::optional<std::wstring>& user);
std::optional<std::wstring> ComputerName();
std::optional<std::wstring> LoginName();

// Waits until the flag reads 0, sleeping 1 ms between looks; every 30 seconds the name and "thread
// not be completed" are logged. With a limit, gives up after it (logged as an error): false. The
// clock and the sleep are injectable for tests.
struct WaitEnv {
  std::function<void(const std::wstring&)> log;
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<void()> sleep;  // none: 1 ms
};
bool WaitWorkers(const std::atomic<std::uint32_t>& flag, const std::wstring& name, const WaitEnv& env,
                 std::optional<std::chrono::seconds> limit = std::nullopt);

}  // namespace vexo::tavrin
