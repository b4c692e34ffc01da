#pragma once
// The console's command line: the switches of the earlier console ("-" or "/", the two-letter
// words first, then the first letter with the rest as its value), the "Start" line of the main
// log without the password, and the argument vector of a restart. Plain values, any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ZarvoLineValues {
  bool extendedPanels = false;          // "el"
  bool alarmFocus = false;              // "af"
  int talkKey = 162;                    // "lc" 162, "rc" 163, "ls" 160, "rs" 161, "sb" 32, "nn" 96
  bool handCursor = false;              // b
  bool compact = false;                 // s: compact connection dialog, no mode switch
  bool profiles = false;                // p
  bool directGGSButton = false;         // g
  bool bigPanelLift = false;            // i
  bool noShowEventFromDisable = false;  // n
  bool fullWindowsDinamics = false;     // m
  bool newDinamics = false;             // e
  bool quiet = false;                   // q
  std::wstring colours;                 // z, as given
  std::wstring password;                // w: never logged, never on a restart's command line
  bool passwordGiven = false;           // w, also with an empty value: connect by itself
  std::wstring user;                    // u
  std::wstring connection;              // r
  std::wstring profile;                 // f
  std::wstring cloud;                   // c
  std::wstring dynamics;                // d, trimmed of blanks
  // Parameters that are no switch of the console (file names, the platform's own switches).
  std::vector<std::wstring> others;
};

// Where a password switch without a value finds the password: one line handed over privately
// (standard input), or nothing, and the password stays empty.
using PasswordLine = std::function<std::optional<std::wstring>()>;

class CZarvoLineInfo {
 public:
  // One parameter; text without its leading "-" or "/" when it is a switch. Returns whether the
  // parameter was the password switch.
  bool ParseParam(std::wstring_view text, bool isSwitch, bool isLast);

  ZarvoLineValues m_values;
  PasswordLine m_passwordLine;  // asked for a password switch without a value
};

// Parses the arguments after the program's name; a password switch without a value takes the
// password from the line source, when there is one.
ZarvoLineValues ParseZarvoLine(const std::vector<std::wstring>& args, const PasswordLine& passwordLine = {});

// Whether the argument is the password switch (either case, "-" or "/"): what the program blanks
// in its own argument memory.
bool IsPasswordSwitch(std::wstring_view arg);

// The command line as the main log shows it: the arguments joined by blanks, one with a blank
// in double quotes, and the password switch, however written, as a lone "-".
std::wstring LoggedCommandLine(const std::vector<std::wstring>& args);

// Who the console is connected as when it restarts; replaces what the old line said.
struct RestartIdentity {
  std::wstring user;
  std::wstring connection;
  std::wstring profile;
  bool quiet = false;
};

// A fresh argument vector from the parsed values, one value per argument (no shell reads it):
// every switch that was given except the password, the identity's user, connection and profile
// (each when not empty) and "-q" exactly when the quiet flag is set.
std::vector<std::wstring> RestartArguments(const ZarvoLineValues& values, const RestartIdentity& identity);
