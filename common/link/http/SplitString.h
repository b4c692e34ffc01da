#pragma once
// Splitting a text at a separator: answers' lines at "\r\n", a status line at " ", lists at "^".
// Plain functions; any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Empties `out`, then appends every piece of the text between occurrences of the separator and the
// rest after the last one, so a text ending with the separator ends with an empty piece. An empty
// text gives no piece; an empty separator gives the whole text as one. Returns the number of pieces.
std::size_t SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& out);
std::size_t SplitString(std::wstring_view text, std::wstring_view separator, std::vector<std::wstring>& out);
