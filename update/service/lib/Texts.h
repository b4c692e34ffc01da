#pragma once
// Small text helpers of the update family's documents.
#include <string>
#include <string_view>

namespace vexo::renovo {

// The text without white space (blanks, tabs, line ends) at either end.
std::wstring TrimSpace(std::wstring_view text);

}  // namespace vexo::renovo
