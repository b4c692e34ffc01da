#pragma once
// Text comparison of the address tree and the journal view: without regard to letter case, for
// Latin and Cyrillic letters, then by UTF-16 code units. Any thread.
#include <string_view>

namespace vexo::views {

// Negative, zero or positive as a sorts before, with or after b.
int CompareNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace vexo::views
