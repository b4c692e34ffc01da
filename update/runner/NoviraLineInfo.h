#pragma once
// Novira's command line: "-d<address>" of the software description, "-s<name>" of the software
// (lower case only), "-h<hour>" of the daily run and "-l" to show the saved notices at start.
// "-" and "/" both open a switch; the first character after it picks the switch, the rest is its
// value; anything else is passed over. A later switch replaces an earlier one. Plain values.
#include <cstdint>
#include <string>
#include <vector>

namespace vexo::novira {

struct CNoviraLineInfo {
  static constexpr std::int32_t kDefaultHour = 2;

  std::wstring m_strDefineXML;
  std::wstring m_strNameSoft;
  std::int32_t m_nHourStart = kDefaultHour;  // as given: the start-up checks its range
  bool m_bShowList = false;

  // One argument with its sign taken off (`flag`), or a plain argument.
  void ParseParam(const std::wstring& param, bool flag);
  // The arguments after the program's own name.
  static CNoviraLineInfo Parse(const std::vector<std::string>& args);
};

// The C run-time's text-to-integer reading: blanks, a sign, digits up to the first other
// character; no digits give 0, a number past the 32-bit range its nearest end.
std::int32_t TextToInt(std::wstring_view text);

// Whether an argument is the show-list switch, which a restart adds once.
bool IsShowListSwitch(const std::string& arg);

}  // namespace vexo::novira
