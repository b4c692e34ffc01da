/*
 * Turns the arguments into a MelvikLine and derives the link mode and the title from it.
 * ParseParam takes one argument at a time and notes the secrets that came without a value;
 * TakeSecrets then fills those from the input. ChooseMelvikStart reads the finished line and opens
 * nothing itself, so a bad combination comes back as an error text.
 */
#include "nvram/MelvikLineInfo.h"

#include <cwctype>

#include "nvram/MelvikTexts.h"
#include "platform/text/Format.h"

namespace vexo::nvram {

namespace {

// The C library's wtoi: blanks, a sign, digits up to the first other character.
std::int64_t ToInt(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  std::int64_t v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    v = v * 10 + (text[i] - L'0');
    // The cap applies after each digit, so the next step reaches at most 4294967295 * 10 + 9 =
    // 42949672959, which 64 bits hold easily.
    if (v > 0xFFFFFFFFLL) v = 0xFFFFFFFFLL;  // far past any valid value; no overflow
  }
  return negative ? -v : v;
}

std::int32_t ToInt32(std::wstring_view text) { return static_cast<std::int32_t>(ToInt(text)); }

// The number switches; -m is stored plus 1.
struct NumberSwitch {
  wchar_t letter;
  std::int32_t MelvikLine::*field;
  // With 1 added, "-m0" stores 1 and "-m1" stores 2, so 0 is left to mean that the switch was
  // absent.
  std::int32_t add;
};
constexpr NumberSwitch kNumbers[] = {{L'n', &MelvikLine::subnet, 0},      {L'u', &MelvikLine::um, 0},
                                     {L's', &MelvikLine::slot, 0},        {L'a', &MelvikLine::dev, 0},
                                     {L'm', &MelvikLine::access, 1},      {L'i', &MelvikLine::lift, 0},
                                     {L'k', &MelvikLine::consolePort, 0}, {L'o', &MelvikLine::port, 0}};

}  // namespace

void CMelvikLineInfo::ParseParam(std::wstring_view arg) {
  if (arg.size() < 2 || (arg[0] != L'-' && arg[0] != L'/')) return;
  const wchar_t letter = static_cast<wchar_t>(std::towlower(arg[1]));
  const std::wstring_view value = arg.substr(2);
  MelvikLine& l = m_line;
  for (const NumberSwitch& n : kNumbers) {
    if (n.letter != letter) continue;
    // "-n3" or "/N3" sets subnet to 3. A bare "-n" sets 0, which counts as given because absent is
    // -1. A repeated switch overwrites the earlier value.
    l.*n.field = ToInt32(value) + n.add;
    return;
  }
  if (letter == L'd') l.ident = ToInt(value);
  if (letter == L'r') l.ip = value;
  if (letter == L'c') l.cloud = true;
  if (letter == L'h' || letter == L'p') {
    (letter == L'h' ? l.key : l.password) = value;
    // Each bare switch claims one input line, even when repeated: "-p -p" takes two lines and the
    // second one stays.
    if (value.empty()) l.fromInput.push_back(letter);
  }
}

MelvikLine ParseMelvikLine(const std::vector<std::wstring>& args, const InputLine& input) {
  CMelvikLineInfo info;
  for (const std::wstring& a : args) info.ParseParam(a);
  TakeSecrets(info.m_line, input);
  return info.m_line;
}

void TakeSecrets(MelvikLine& line, const InputLine& input) {
  for (const wchar_t secret : line.fromInput) {
    std::optional<std::wstring> text = input ? input() : std::nullopt;
    // The first missing line ends the reading, so the remaining secrets keep what they had. A null
    // input behaves like one already at its end.
    if (!text) break;
    (secret == L'h' ? line.key : line.password) = std::move(*text);
  }
}

MelvikStart ChooseMelvikStart(const MelvikLine& line, bool haveToolKey) {
  MelvikStart s;
  if (line.lift > 0) {
    s.mode = MelvikMode::Console;
    s.slot = 7;
    s.dev = 1;
    // The port is tested first, so when both port and key are missing the error names the port.
    if (line.consolePort == 0)
      s.error = L"Не задан порт консоли (ключ -k)";
    else if (!haveToolKey)
      s.error = L"Не получен ключ связи с консолью";
    return s;
  }
  // "-d0" is the same as no identifier, and "-c" without "-d" does not select the cloud. A
  // negative identifier enters this branch and is refused; 16711678 is the highest accepted,
  // 16711679 gives the error.
  if (line.ident != 0) {
    s.mode = line.cloud ? MelvikMode::Cloud : MelvikMode::Direct;
    // An identifier the link refuses would leave the tool without a unit to talk to.
    if (line.ident < 0 || line.ident > kMaxIdent) s.error = GetResString(kStrWrongIdent, nullptr);
    return s;
  }
  // One absent part is enough: "-n1 -u2 -s3" leaves dev at -1 and leads to the dialog, with the
  // start address kept at 0:0:0:0.
  if (line.subnet < 0 || line.um < 0 || line.slot < 0 || line.dev < 0) {
    s.mode = MelvikMode::Dialog;
    return s;
  }
  s.mode = MelvikMode::Address;
  s.subnet = line.subnet;
  s.um = line.um;
  s.slot = line.slot;
  s.dev = line.dev;
  return s;
}

std::wstring MelvikTitleText(MelvikMode mode, const MelvikLine& line) {
  switch (mode) {
    case MelvikMode::Console:
      return vexo::Format(L"Zarvo:%d LU:%d", line.consolePort, line.lift);
    case MelvikMode::Cloud:
      return vexo::Format(L"Cloud %d", line.ident);
    case MelvikMode::Direct:
      return vexo::Format(L"%d %s:%d", line.ident, line.ip, line.port);
    case MelvikMode::Address:
    case MelvikMode::Dialog:
      break;
  }
  // The dialog mode ends here too, where parts not given appear as -1.
  return vexo::Format(L"%d:%d:%d:%d", line.subnet, line.um, line.slot, line.dev);
}

}  // namespace vexo::nvram
