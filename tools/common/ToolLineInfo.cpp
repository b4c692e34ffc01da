/*
 * Turns single arguments into ToolSwitches fields and prepares the command line for the log. The
 * second character selects the switch in either case, and the rest is its value. Flasmo's parser
 * tries its own letters first and passes the others to the shared ParseCommon. When a switch is
 * repeated, the later value replaces the earlier one.
 */
#include "tools/common/ToolLineInfo.h"

namespace {

wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// At least two characters are required, so a lone "-" is no switch and callers may read arg[1].
bool IsSwitch(std::wstring_view arg) { return arg.size() >= 2 && (arg[0] == L'-' || arg[0] == L'/'); }

}  // namespace

// Skips leading blanks, takes one sign and stops at the first non-digit: " -12a" gives -12, and
// "abc" gives 0.
std::int32_t SwitchNumber(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  std::int64_t v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    v = v * 10 + (text[i] - L'0');
    // Clamping in each round also keeps the next multiplication by ten within 64 bits.
    // "9999999999" ends as 2147483647.
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;  // kept in range: a longer number is out of range anyway
  }
  return static_cast<std::int32_t>(negative ? -v : v);
}

std::wstring TrimBlanks(std::wstring_view text) {
  const auto first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring_view::npos) return {};
  const auto last = text.find_last_not_of(L" \t\r\n");
  return std::wstring(text.substr(first, last - first + 1));
}

bool CConfigLineInfo::ParseCommon(wchar_t letter, std::wstring_view value) {
  switch (letter) {
    case L'l':
      m.hasAddress = true;
      m.address = value;
      return true;
    case L'h':
      m.port = SwitchNumber(value);
      return true;
    case L'i':
      m.ident = SwitchNumber(value);
      return true;
    case L'k':
      m.hasKey = true;
      m.key = value;
      return true;
    case L'u':
      m.cloudKey = true;
      return true;
    case L'c':
      m.cloudHost = value;
      return true;
    case L'o':
      m.local = value;
      return true;
    case L'g':
      m.gateway = value;
      return true;
    case L'p':
      m.p = value;
      return true;
    default:
      return false;
  }
}

bool CConfigLineInfo::ParseParam(std::wstring_view arg) {
  if (!IsSwitch(arg)) return false;
  return ParseCommon(Lower(arg[1]), arg.substr(2));
}

bool CFlasmoLineInfo::ParseParam(std::wstring_view arg) {
  if (!IsSwitch(arg)) return false;
  const wchar_t letter = Lower(arg[1]);
  const std::wstring_view value = arg.substr(2);
  switch (letter) {
    case L'd':
      m.device = SwitchNumber(value);
      return true;
    case L'm':
      m.firmware = value;
      return true;
    case L'r':
      m.sends = SwitchNumber(value);
      return true;
    case L'w':
      m.interval = SwitchNumber(value);
      return true;
    default:
      return ParseCommon(letter, value);
  }
}

std::wstring LoggedCommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const auto& a : args) {
    if (!line.empty()) line += L' ';
    // "-kABC" is logged as "-k" and "/KABC" as "/K"; other arguments appear unchanged.
    line += IsSwitch(a) && Lower(a[1]) == L'k' ? a.substr(0, 2) : a;
  }
  return line;
}
