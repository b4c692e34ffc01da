#pragma once
// Where the print forms are looked for, set by the console's start-up after the connection
// dialog: the program folder's "BLANK", then the tool folders ("../Common", "Common", "../Tools",
// "Tools"), each taken against the program folder, as one text of absolute folders separated by
// ";". Formex is found on it and gets it whole, with the common data file's name. GUI thread.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern std::wstring g_strFormPath;
extern std::wstring g_strCommonFile;

// The form search path of a program folder.
std::wstring FormSearchPath(const std::filesystem::path& programDir);
// Sets g_strFormPath for the program folder and g_strCommonFile to "ParDisp.Dat".
void SetFormFiles(const std::filesystem::path& programDir);
// The folders of a search path text, empty pieces left out.
std::vector<std::filesystem::path> SplitSearchPath(std::wstring_view path);
