#pragma once
// Melvik's command line: a switch is "-" or "/", one letter of either case and its value glued
// behind it; numbers read as the C library's text-to-integer does (no digits give 0). Plain
// arguments and other letters change nothing. The link key (-h) and the SAVE password (-p) are
// secrets: without a value each takes the next line of the tool's input, in the order given, so
// that they never stand on a command line others can read; a value behind them still serves a
// start by hand. Neither is ever logged. From the values follows the link mode and the title.
// Plain values; any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::nvram {

struct MelvikLine {
  std::int32_t subnet = -1, um = -1, slot = -1, dev = -1;  // -n -u -s -a, -1 when absent
  std::wstring password;                                   // -p
  std::int32_t access = 0;                                 // -m plus 1; 0 when absent
  std::int32_t lift = 0;                                   // -i, the lift in the console
  std::int32_t consolePort = 0;                            // -k
  std::int64_t ident = 0;                                  // -d, the unit on the V7 link
  std::wstring ip;                                         // -r
  std::int32_t port = 0;                                   // -o
  std::wstring key;                                        // -h, 32 hex digits
  bool cloud = false;                                      // -c
  // The secret switches given without a value ('h', 'p'), in their order.
  std::vector<wchar_t> fromInput;
};

class CMelvikLineInfo {
 public:
  // One argument as it stands on the command line.
  void ParseParam(std::wstring_view arg);
  MelvikLine m_line;
};

// Where a secret without a value comes from: the next line of the tool's input, none at its end.
using InputLine = std::function<std::optional<std::wstring>()>;

// The arguments after the program's name, then the secrets from the input; a missing line
// leaves the secret empty.
MelvikLine ParseMelvikLine(const std::vector<std::wstring>& args, const InputLine& input = {});
// The secrets given without a value, from the input in their order.
void TakeSecrets(MelvikLine& line, const InputLine& input);

enum class MelvikMode { Console, Cloud, Direct, Dialog, Address };

// The road the switches choose, first match wins: a console lift, a V7 identifier, an
// incomplete unit address (the connection dialog), the communication component.
struct MelvikStart {
  MelvikMode mode = MelvikMode::Dialog;
  // The address the link object is made with: 0:0:7:1 in the console, 0:0:0:0 on V7 and in
  // the dialog, the given one through the component.
  std::int32_t subnet = 0, um = 0, slot = 0, dev = 0;
  // Why the start-up ends at once (shown with the stop icon); empty when it goes on.
  std::wstring error;
};
// The V7 identifiers a unit may have.
inline constexpr std::int64_t kMaxIdent = 16711678;
// `haveToolKey`: the console's per-start key came on the input (console mode only).
MelvikStart ChooseMelvikStart(const MelvikLine& line, bool haveToolKey);

// What names the connection in the title and the log.
std::wstring MelvikTitleText(MelvikMode mode, const MelvikLine& line);

}  // namespace vexo::nvram
