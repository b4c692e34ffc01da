#pragma once
// Kolum as its callers (Formex, Tavrin) find and name it: the program on a folder list and the
// command line their error message shows. Any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The installed name of the generator, searched on the folder list.
inline constexpr const wchar_t* kGeneratorName = L"Kolum";

// The first executable Kolum on the ";"-separated folders, each taken against the program folder
// (an absolute folder as it stands), never against the current one.
std::optional<std::filesystem::path> FindGenerator(std::wstring_view folders, const std::filesystem::path& programDir);
// The command line as the error message shows it: values with blanks or quotes in quotes.
std::wstring CommandLineText(const std::filesystem::path& program, const std::vector<std::wstring>& args);
