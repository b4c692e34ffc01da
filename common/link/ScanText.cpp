/*
 * Reads separated integers in one pass, stopping at the first misfit and keeping the numbers
 * already stored.
 */
#include "common/link/ScanText.h"

std::size_t ScanSeparatedInts(std::wstring_view text, wchar_t separator, std::span<std::int32_t> out) {
  const auto isSpace = [](wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); };
  const auto isDigit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  std::size_t at = 0;
  for (std::size_t part = 0; part < out.size(); ++part) {
    if (part != 0) {
      // White space is skipped only after the separator: "1 .2" gives one number, "1. 2" gives
      // two.
      if (at >= text.size() || text[at] != separator) return part;
      ++at;
    }
    while (at < text.size() && isSpace(text[at])) ++at;
    bool minus = false;
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) minus = text[at++] == L'-';
    if (at >= text.size() || !isDigit(text[at])) return part;
    // Unsigned, so that a long number wraps with defined behaviour: 4294967297 becomes 1.
    std::uint32_t value = 0;
    while (at < text.size() && isDigit(text[at])) value = value * 10u + static_cast<std::uint32_t>(text[at++] - L'0');
    out[part] = static_cast<std::int32_t>(minus ? 0u - value : value);
  }
  return out.size();
}
