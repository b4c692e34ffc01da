#include "platform/text/Scan.h"

namespace vexo {

namespace {

// The C locale's blanks, whatever locale the program runs in.
bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// One "%d": blanks, a sign, at least one digit. The position moves only on success.
bool ScanOne(std::wstring_view text, std::size_t& pos, std::int32_t& value) {
  std::size_t i = pos;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  const std::size_t first = i;
  std::uint32_t v = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
    v = v * 10u + static_cast<std::uint32_t>(text[i++] - L'0');
  if (i == first) return false;
  value = static_cast<std::int32_t>(negative ? 0u - v : v);
  pos = i;
  return true;
}

}  // namespace

std::size_t ScanInts(std::wstring_view text, wchar_t separator, std::span<std::int32_t> out) {
  std::size_t pos = 0, count = 0;
  for (; count < out.size(); ++count) {
    if (count > 0) {
      if (pos >= text.size() || text[pos] != separator) break;
      ++pos;
    }
    if (!ScanOne(text, pos, out[count])) break;
  }
  return count;
}

}  // namespace vexo
