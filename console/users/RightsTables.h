#pragma once
// The two rights tables around the grids: which groups or users are columns, what a column's
// marks are, how they go back into the user records, and the window's remembered column widths
// and placement. Qt-free; GUI thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CTabUserDisp;
class CUserDisp;
class CGroupDisp;

namespace vexo::rights {

inline constexpr int kDefaultColumnWidth = 70;
inline constexpr int kNamesColumnWidth = 500;

// Every group in table order (the user's table), every user but the administrators (the group's).
std::vector<CGroupDisp*> GroupColumns(const CTabUserDisp& table);
std::vector<CUserDisp*> UserColumns(const CTabUserDisp& table);

// Row r of a column: access to the group and right r on it, by the user's own masks. A group
// without a bit (numbered outside 1 to 32) is an empty column.
using ColumnMarks = std::array<bool, 23>;
ColumnMarks MarksOf(const CUserDisp& user, int groupNumber);
// The marks into the user's masks; a user whose masks changed is rewritten to its element and
// marked modified. Whether it changed; a group without a bit changes nothing.
bool StoreMarks(CUserDisp& user, int groupNumber, const ColumnMarks& marks);

// "%d," per column: the data columns take the numbers in order; a number counts only when a
// comma follows it, and a missing or non-positive one gives the default width.
std::vector<int> ParseWidths(std::wstring_view text, int columns);
std::wstring FormatWidths(const std::vector<int>& widths);

// The window's normal rectangle, stored as "bottom,right,top,left"; anything but four integers
// is no placement.
struct Placement {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Placement&) const = default;
};
std::optional<Placement> ParsePlacement(std::wstring_view text);
std::wstring FormatPlacement(const Placement& placement);

}  // namespace vexo::rights
