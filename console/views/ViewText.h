#pragma once
// Text comparison of the address tree and the journal view: without regard to letter case, for
// Latin and Cyrillic letters, then by UTF-16 code units; and the string tables' file-dialog
// filters in the form Qt's file dialog reads. Any thread.
#include <string>
#include <string_view>

namespace vexo::views {

// Negative, zero or positive as a sorts before, with or after b.
int CompareNoCase(std::wstring_view a, std::wstring_view b);

// "Name|*.a;*.b|Other|*.c||" becomes "Name (*.a *.b);;Other (*.c)": each pair of a filter table's
// text and patterns becomes one Qt filter; a text without patterns is dropped.
std::wstring QtFileFilter(std::wstring_view table);

}  // namespace vexo::views
