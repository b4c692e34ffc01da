#pragma once
// Small text helpers of the update family's documents.
#include <string>
#include <string_view>

namespace vexo::renovo {

// The text without white space (blanks, tabs, line ends) at either end.
std::wstring TrimSpace(std::wstring_view text);
// Whether the two texts are equal without regard to the case of Latin and Cyrillic letters, as
// the platform compares file names.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
// Whether the text holds the part, compared the same way; an empty part is in every text.
bool ContainsNoCase(std::wstring_view text, std::wstring_view part);

}  // namespace vexo::renovo
