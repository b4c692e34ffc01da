#pragma once
// The command lines of the configurator Setrano and the firmware loader Flasmo: one letter in
// either case with its value glued to it; anything else is left alone. The link key given as a
// bare "-k" comes on standard input (the console never puts it on a command line); the logged
// command line never shows a -k value. Plain values; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ToolSwitches {
  bool hasAddress = false;  // -l: command-line mode
  std::wstring address;
  std::int32_t port = 0;  // -h
  std::int32_t ident = 0;  // -i
  bool hasKey = false;     // -k
  std::wstring key;
  bool cloudKey = false;   // -u: kind 3 instead of 1
  std::wstring cloudHost;  // -c
  std::wstring local;      // -o
  std::wstring gateway;    // -g
  std::wstring p;          // -p: accepted, no effect
  // Flasmo only.
  std::int32_t device = -1;  // -d
  std::wstring firmware;     // -m
  std::int32_t sends = 0;    // -r
  std::int32_t interval = 0;  // -w
  // "-k" without a value: the key is the first line of standard input.
  bool KeyOnInput() const { return hasKey && key.empty(); }
};

// Decimal digits at the front, as the platform's integer exchange reads them; 0 for none.
std::int32_t SwitchNumber(std::wstring_view text);
// Blanks and tabs off both ends.
std::wstring TrimBlanks(std::wstring_view text);

class CConfigLineInfo {
 public:
  // One argument. True when it was a switch of the tool.
  virtual bool ParseParam(std::wstring_view arg);
  virtual ~CConfigLineInfo() = default;
  ToolSwitches m;

 protected:
  bool ParseCommon(wchar_t letter, std::wstring_view value);
};

class CFlasmoLineInfo : public CConfigLineInfo {
 public:
  bool ParseParam(std::wstring_view arg) override;
};

// The arguments joined by blanks with every -k value left out, for the start line of the log.
std::wstring LoggedCommandLine(const std::vector<std::wstring>& args);
