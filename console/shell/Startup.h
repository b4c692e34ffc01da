#pragma once
// The start-up checks that need no window: the program folder's name, the language library's
// acceptance, the tab strip's height, the information box's time-out. Any thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/version/Version.h"

// The notice for a program folder named other than "Release", "Debug" or "Zarvo" (any case):
// resource string 34359, a blank and the folder. Nothing for those three.
std::optional<std::wstring> NonStandardFolderNotice(const std::filesystem::path& programDir);

// Where the start-up's reports go: the main log and an error box.
struct StartupReport {
  std::function<void(const std::wstring&)> log;
  std::function<void(const std::wstring&)> errorBox;
};

// Makes the language library at the path the resource module when its major and minor version
// equal the program's; true when it did. A missing file, or one without a stamp, says nothing; a
// file that cannot be read, a stamp of another version or tables that do not read are logged and
// shown, and the program keeps its own texts.
bool LoadLanguageLibrary(const std::filesystem::path& file, const vexo::ModuleVersion& program,
                         const StartupReport& report);

// Logical pixels per inch as the console's layouts take them: 96 below 96 or above 288.
int EffectiveDpi(int dpi);
// Height of the dispatch-point tab strip: 18 pixels scaled by the pixels per inch over 96, for
// the shell's layout and the views' strip alike.
int TabStripHeight(int dpi);
// The information box's time-out: the seconds, or ten minutes for 0.
int InfoMsgMilliseconds(int seconds);
