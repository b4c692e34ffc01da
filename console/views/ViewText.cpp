/*
 * Compares texts by folded code units without any locale, and rebuilds a bar-separated filter
 * table as one Qt filter string. The two functions share no state.
 */
#include "console/views/ViewText.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vexo::views {

namespace {

// Folds to the small letter; "Ё" goes to "ё" and every other code unit stays.
wchar_t Fold(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + (L'a' - L'A'));
  if (c >= 0x0410 && c <= 0x042F) return static_cast<wchar_t>(c + 0x20);
  if (c >= 0x0400 && c <= 0x040F) return static_cast<wchar_t>(c + 0x50);
  return c;
}

}  // namespace

int CompareNoCase(std::wstring_view a, std::wstring_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The mask and the unsigned type make the order that of 16-bit values, whatever the width and
    // sign of wchar_t.
    const auto x = static_cast<std::uint32_t>(Fold(a[i]) & 0xFFFF);
    const auto y = static_cast<std::uint32_t>(Fold(b[i]) & 0xFFFF);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::wstring QtFileFilter(std::wstring_view table) {
  std::vector<std::wstring_view> parts;
  // Running up to and including the table's size yields the empty piece after a final bar:
  // "A|*.a||" gives "A", "*.a", "" and "", and the empty pair is skipped below.
  for (std::size_t from = 0; from <= table.size();) {
    const std::size_t bar = std::min(table.find(L'|', from), table.size());
    parts.push_back(table.substr(from, bar - from));
    from = bar + 1;
  }
  std::wstring out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() || parts[i + 1].empty()) continue;
    std::wstring patterns(parts[i + 1]);
    std::replace(patterns.begin(), patterns.end(), L';', L' ');
    if (!out.empty()) out += L";;";
    out.append(parts[i]).append(L" (").append(patterns).append(L")");
  }
  return out;
}

}  // namespace vexo::views
