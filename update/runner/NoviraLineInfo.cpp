/*
 * Turns the argument strings into one plain settings record. Parse widens each argument and takes
 * off its sign, then ParseParam writes the field the first letter picks, so unknown letters and
 * unsigned words leave the record as it was.
 */
#include "update/runner/NoviraLineInfo.h"

#include <cwctype>
#include <limits>

#include "platform/text/Text.h"

namespace vexo::novira {

std::int32_t TextToInt(std::wstring_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
  std::int64_t value = 0;
  // One past the largest positive value, 2147483648, so the lowest negative number still fits.
  // Clamping after each digit keeps the 64-bit value from overflowing, however many digits follow.
  constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
    if ((value = value * 10 + (text[at] - L'0')) > kLimit) value = kLimit;
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(value >= kLimit ? kLimit - 1 : value);
}

void CNoviraLineInfo::ParseParam(const std::wstring& param, bool flag) {
  if (!flag || param.empty()) return;
  // "-h3" arrives as "h3" and leaves "3"; a bare "-h" leaves nothing, which TextToInt reads as
  // hour 0, not the default 2.
  const std::wstring value = param.substr(1);
  switch (param[0]) {
    case L'd':
    case L'D':
      m_strDefineXML = value;
      break;
    case L's':
      m_strNameSoft = value;
      break;
    case L'h':
    case L'H':
      m_nHourStart = TextToInt(value);
      break;
    case L'l':
    case L'L':
      m_bShowList = true;
      break;
    default:
      break;
  }
}

CNoviraLineInfo CNoviraLineInfo::Parse(const std::vector<std::string>& args) {
  CNoviraLineInfo info;
  for (const std::string& arg : args) {
    const std::wstring wide = FromUtf8(arg);
    const bool flag = !wide.empty() && (wide[0] == L'-' || wide[0] == L'/');
    info.ParseParam(flag ? wide.substr(1) : wide, flag);
  }
  return info;
}

bool IsShowListSwitch(const std::string& arg) {
  return arg.size() >= 2 && (arg[0] == '-' || arg[0] == '/') && (arg[1] == 'l' || arg[1] == 'L');
}

}  // namespace vexo::novira
