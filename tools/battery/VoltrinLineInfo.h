#pragma once
// Voltrin's command line: one letter in either case with its value glued to it, numbers read as
// decimal (leading digits, else 0). "-k" without a value takes the link key from the next line of
// the tool's input, so that it stays off the process list.
#include <cstdint>
#include <string>
#include <vector>

namespace vexo::battery {

struct VoltrinLine {
  std::int32_t a = 0;  // the unit's line address; 0: the slot's own device
  std::wstring c;      // the Comm server's computer
  bool dGiven = false;
  std::int32_t d = 0;  // the slot number put into each packet's first byte
  std::wstring e;      // the unit's IPv4 address (direct)
  std::int32_t g = 0;  // the unit's V7 identifier: above 0 the direct mode
  std::int32_t h = 0;  // the unit's UDP port
  std::int32_t i = 0;  // the lift unit's identifier at the console
  std::wstring k;      // the V7 link key as 32 hex digits
  bool kFromInput = false;
  std::wstring l;  // the lift's name
  bool m = false;  // the Start button may be used
  std::int32_t n = -1, p = 0, r = 0, s = -1, t = 0, u = 0;
};

class CVoltrinLineInfo {
 public:
  // One argument as the program gets it ("-i5", "/P7000"); anything else is left alone.
  void ParseParam(const std::wstring& argument);
  VoltrinLine m_line;
};

// The command line as the event log keeps it: every character of the -k value an asterisk.
std::wstring LoggedCommandLine(const std::vector<std::wstring>& args);

}  // namespace vexo::battery
