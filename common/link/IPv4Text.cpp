#include "common/link/IPv4Text.h"

#include "platform/text/Format.h"

std::wstring IPv4ToText(const IPv4Bytes& a) { return vexo::Format(L"%d.%d.%d.%d", a[0], a[1], a[2], a[3]); }

IPv4Bytes IPv4FromText(std::wstring_view text) {
  IPv4Bytes out{};
  std::size_t at = 0;
  const auto isSpace = [](wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); };
  const auto isDigit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  for (std::size_t part = 0; part < out.size(); ++part) {
    if (part != 0) {
      if (at >= text.size() || text[at] != L'.') break;
      ++at;
    }
    // Like scanf's %d: leading white space, a sign, and a value that wraps at 32 bits.
    while (at < text.size() && isSpace(text[at])) ++at;
    bool minus = false;
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) minus = text[at++] == L'-';
    if (at >= text.size() || !isDigit(text[at])) break;
    std::uint32_t value = 0;
    while (at < text.size() && isDigit(text[at])) value = value * 10u + static_cast<std::uint32_t>(text[at++] - L'0');
    out[part] = static_cast<std::uint8_t>(minus ? 0u - value : value);
  }
  return out;
}
