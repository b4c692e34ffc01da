/*
 * Turns the user and group lists into grid columns, and one group's bit across a user's masks into
 * a column of marks and back. MarksOf and StoreMarks take the bit from the same GroupBit call, so
 * a column is stored where it was read. The window's widths and placement go to and from
 * comma-separated text, both parsed through ReadInt.
 */
#include "console/users/RightsTables.h"

#include <algorithm>
#include <cwctype>

#include "console/users/LiftAccess.h"
#include "console/users/TabUserDisp.h"
#include "platform/text/Format.h"

namespace vexo::rights {

// The pointers still belong to the table and dangle once it is cleared.
std::vector<CGroupDisp*> GroupColumns(const CTabUserDisp& table) {
  std::vector<CGroupDisp*> groups;
  for (CNodeB* n : table.Groups.m_children)
    if (auto* g = dynamic_cast<CGroupDisp*>(n)) groups.push_back(g);
  return groups;
}

std::vector<CUserDisp*> UserColumns(const CTabUserDisp& table) {
  std::vector<CUserDisp*> users;
  for (CNodeB* n : table.Users.m_children)
    if (auto* u = dynamic_cast<CUserDisp*>(n); u && (u->Flags & Journal::UserA::kAdministrator) == 0)
      users.push_back(u);
  return users;
}

ColumnMarks MarksOf(const CUserDisp& user, int groupNumber) {
  ColumnMarks marks{};
  const auto bit = access::GroupBit(groupNumber);
  // Without the access bit the column reads as empty even if other masks hold the group's bit;
  // storing that column then clears those bits.
  if (!bit || (user.Access[0] & *bit) == 0) return marks;
  for (std::size_t r = 0; r < marks.size(); ++r) marks[r] = (user.Access[r] & *bit) != 0;
  return marks;
}

bool StoreMarks(CUserDisp& user, int groupNumber, const ColumnMarks& marks) {
  const auto bit = access::GroupBit(groupNumber);
  if (!bit) return false;
  bool changed = false;
  for (std::size_t r = 0; r < marks.size(); ++r) {
    // Only this group's bit changes, so the other groups' rights in the same mask survive.
    const std::uint32_t mask = marks[r] ? user.Access[r] | *bit : user.Access[r] & ~*bit;
    if (mask == user.Access[r]) continue;
    user.Access[r] = mask;
    changed = true;
  }
  if (changed) {
    user.XMLSave();
    user.m_modified = true;
  }
  return changed;
}

namespace {

// An optionally signed decimal at the position; none when no digit stands there.
std::optional<long long> ReadInt(std::wstring_view text, std::size_t& pos) {
  std::size_t i = pos;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  const std::size_t digits = i;
  long long value = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
    value = value * 10 + (text[i] - L'0');
    // Clamping at each digit prevents overflow and lets callers cast to int: 12345678901 reads as
    // 1000000000, with all its digits consumed.
    if (value > 1'000'000'000) value = 1'000'000'000;
    ++i;
  }
  if (i == digits) return std::nullopt;
  pos = i;
  return negative ? -value : value;
}

}  // namespace

std::vector<int> ParseWidths(std::wstring_view text, int columns) {
  std::vector<int> widths(static_cast<std::size_t>(std::max(columns, 0)), kDefaultColumnWidth);
  std::size_t pos = 0;
  for (int& width : widths) {
    const auto value = ReadInt(text, pos);
    // For three columns "80,0,90" gives 80, 70, 70: zero keeps the default, and 90 has no comma
    // after it.
    if (!value || pos >= text.size() || text[pos] != L',') break;
    ++pos;
    if (*value > 0) width = static_cast<int>(*value);
  }
  return widths;
}

std::wstring FormatWidths(const std::vector<int>& widths) {
  std::wstring text;
  for (int w : widths) text += vexo::Format(L"%d,", w);
  return text;
}

std::optional<Placement> ParsePlacement(std::wstring_view text) {
  std::array<long long, 4> v{};
  std::size_t pos = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) {
      while (pos < text.size() && std::iswspace(text[pos])) ++pos;
      if (pos >= text.size() || text[pos] != L',') return std::nullopt;
      ++pos;
    }
    const auto value = ReadInt(text, pos);
    if (!value) return std::nullopt;
    v[i] = *value;
  }
  // The text runs opposite to the fields: "1,2,3,4" means bottom 1, right 2, top 3, left 4.
  return Placement{static_cast<int>(v[3]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                   static_cast<int>(v[0])};
}

std::wstring FormatPlacement(const Placement& p) {
  return vexo::Format(L"%d,%d,%d,%d", p.bottom, p.right, p.top, p.left);
}

}  // namespace vexo::rights
