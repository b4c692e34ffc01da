/*
 * Reads the command line one argument at a time into the fields of m_line, and renders it for the
 * event log with the key masked. Both go through IsSwitch, so an argument taken as a key is also
 * one that gets masked.
 */
#include "tools/battery/VoltrinLineInfo.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>

namespace vexo::battery {

namespace {

// As atoi: an optional sign, the leading digits, else 0.
std::int32_t Number(const std::wstring& text) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == L'-';
  if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) at = 1;
  // Summed in 64 bits and capped at every digit, so a long number stays at 2147483647 and cannot
  // overflow; "12x" gives 12.
  std::int64_t value = 0;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
    value = std::min<std::int64_t>(value * 10 + (text[at] - L'0'), INT32_MAX);
  return static_cast<std::int32_t>(negative ? -value : value);
}

// The length test lets callers read a[1]; a lone "-" is no switch.
bool IsSwitch(const std::wstring& a) { return a.size() >= 2 && (a[0] == L'-' || a[0] == L'/'); }

}  // namespace

void CVoltrinLineInfo::ParseParam(const std::wstring& argument) {
  if (!IsSwitch(argument)) return;
  const auto letter = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(argument[1])));
  const std::wstring value = argument.substr(2);
  VoltrinLine& l = m_line;
  switch (letter) {
    case L'a':
      l.a = Number(value);
      break;
    case L'c':
      l.c = value.substr(0, 127);
      break;
    case L'd':
      // Recorded apart from the number, since 0 is a valid value for -d.
      l.dGiven = true;
      l.d = Number(value);
      break;
    case L'e':
      l.e = value;
      break;
    case L'g':
      l.g = Number(value);
      break;
    case L'h':
      l.h = Number(value);
      break;
    case L'i':
      l.i = Number(value);
      break;
    case L'k':
      l.k = value;
      // Set anew by each -k, so the last one decides: "-kAB -k" clears the key and asks for it
      // from the input.
      l.kFromInput = value.empty();
      break;
    case L'l':
      l.l = value;
      break;
    case L'm':
      l.m = true;
      break;
    case L'n':
      l.n = Number(value);
      break;
    case L'p':
      l.p = Number(value);
      break;
    case L'r':
      l.r = Number(value);
      break;
    case L's':
      l.s = Number(value);
      break;
    case L't':
      l.t = Number(value);
      break;
    case L'u':
      l.u = Number(value);
      break;
    default:
      break;
  }
}

std::wstring LoggedCommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const std::wstring& a : args) {
    std::wstring shown = a;
    // Starts after the switch itself: "-kAB12" is logged as "-k****".
    if (IsSwitch(a) && (a[1] == L'k' || a[1] == L'K'))
      for (std::size_t i = 2; i < shown.size(); ++i) shown[i] = L'*';
    if (!line.empty()) line += L' ';
    line += shown;
  }
  return line;
}

}  // namespace vexo::battery
