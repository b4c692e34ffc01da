/*
 * Turns command-line arguments into a ZarvoLineValues and builds a restart's argument vector from
 * one. ParseParam classifies a single argument for the parser, the password test and the logged
 * line alike. The last two run it on a throwaway object and use only its result, so all three
 * agree on what the password switch is.
 */
#include "console/shell/ZarvoLineInfo.h"

#include <array>
#include <cwctype>

#include "platform/text/Text.h"

namespace {

struct TalkWord {
  const wchar_t* word;
  int key;
};
constexpr std::array<TalkWord, 6> kTalkWords = {
    {{L"lc", 162}, {L"rc", 163}, {L"ls", 160}, {L"rs", 161}, {L"sb", 32}, {L"nn", 96}}};

// A value written in double quotes loses them (a line that came without a shell keeps them).
std::wstring Unquote(std::wstring_view value) {
  // The size test keeps a lone quote character as it is, while a pair of quotes with nothing
  // between becomes an empty value.
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
    value = value.substr(1, value.size() - 2);
  return std::wstring(value);
}

// A lone "-" or "/" is no switch, so removing the prefix leaves at least one character for
// ParseParam.
bool IsSwitch(std::wstring_view arg) { return arg.size() > 1 && (arg[0] == L'-' || arg[0] == L'/'); }

}  // namespace

bool CZarvoLineInfo::ParseParam(std::wstring_view text, bool isSwitch, bool /*isLast*/) {
  ZarvoLineValues& v = m_values;
  if (!isSwitch || text.empty()) {
    v.others.emplace_back(text);
    return false;
  }
  // Whole words go before single letters: "-sb" sets talk key 32, not compact, while "-sbx" is
  // three characters long and falls through to the letter s.
  if (text.size() == 2) {
    if (vexo::EqualsNoCaseAscii(text, L"el")) {
      v.extendedPanels = true;
      return false;
    }
    if (vexo::EqualsNoCaseAscii(text, L"af")) {
      v.alarmFocus = true;
      return false;
    }
    for (const auto& w : kTalkWords) {
      if (vexo::EqualsNoCaseAscii(text, w.word)) {
        v.talkKey = w.key;
        return false;
      }
    }
  }
  const std::wstring value = Unquote(text.substr(1));
  switch (std::towlower(static_cast<wint_t>(text[0]))) {
    case L'b':
      v.handCursor = true;
      break;
    case L's':
      v.compact = true;
      break;
    case L'p':
      v.profiles = true;
      break;
    case L'g':
      v.directGGSButton = true;
      break;
    case L'i':
      v.bigPanelLift = true;
      break;
    case L'n':
      v.noShowEventFromDisable = true;
      break;
    case L'm':
      v.fullWindowsDinamics = true;
      break;
    case L'e':
      v.newDinamics = true;
      break;
    case L'q':
      v.quiet = true;
      break;
    case L'z':
      v.colours = value;
      break;
    case L'w':
      v.password = value;
      // The line source is asked only when the switch has no value. The probes in IsPasswordSwitch
      // and LoggedCommandLine set no source, so they cannot use up the one line that
      // ParseZarvoLine needs.
      if (value.empty() && m_passwordLine) v.password = m_passwordLine().value_or(std::wstring());
      v.passwordGiven = true;
      return true;
    case L'u':
      v.user = value;
      break;
    case L'r':
      v.connection = value;
      break;
    case L'f':
      v.profile = value;
      break;
    case L'c':
      v.cloud = value;
      break;
    case L'd':
      v.dynamics = vexo::Trim(value);
      break;
    default:
      // The prefix comes back as "-", so that RestartArguments can append the entry unchanged and
      // the next parse sees a switch again.
      v.others.emplace_back(std::wstring(1, L'-') + std::wstring(text));
      break;
  }
  return false;
}

ZarvoLineValues ParseZarvoLine(const std::vector<std::wstring>& args, const PasswordLine& passwordLine) {
  CZarvoLineInfo info;
  info.m_passwordLine = passwordLine;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool sw = IsSwitch(args[i]);
    info.ParseParam(sw ? std::wstring_view(args[i]).substr(1) : std::wstring_view(args[i]), sw,
                    i + 1 == args.size());
  }
  return info.m_values;
}

bool IsPasswordSwitch(std::wstring_view arg) {
  CZarvoLineInfo probe;
  return IsSwitch(arg) && probe.ParseParam(arg.substr(1), true, false);
}

std::wstring LoggedCommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const auto& arg : args) {
    if (!line.empty()) line += L' ';
    const bool sw = IsSwitch(arg);
    CZarvoLineInfo probe;
    if (sw && probe.ParseParam(std::wstring_view(arg).substr(1), true, false)) {
      // Only the dash is written; the letter and the value after it never reach the line.
      line += L'-';
    } else if (arg.find(L' ') != std::wstring::npos) {
      line += L'"' + arg + L'"';
    } else {
      line += arg;
    }
  }
  return line;
}

std::vector<std::wstring> RestartArguments(const ZarvoLineValues& v, const RestartIdentity& identity) {
  std::vector<std::wstring> args;
  auto flag = [&](bool on, const wchar_t* sw) {
    if (on) args.emplace_back(sw);
  };
  // The value is joined to its switch because ParseParam reads it from the same argument: colours
  // "abc" gives "-zabc". Blanks inside need no quotes here.
  auto text = [&](const std::wstring& value, const wchar_t* sw) {
    if (!value.empty()) args.push_back(sw + value);
  };
  flag(v.extendedPanels, L"-el");
  flag(v.alarmFocus, L"-af");
  for (const auto& w : kTalkWords) {
    // 162 is the default of talkKey, so leaving its word out parses back to the same key.
    if (w.key == v.talkKey && w.key != 162) args.push_back(std::wstring(L"-") + w.word);
  }
  flag(v.handCursor, L"-b");
  flag(v.compact, L"-s");
  flag(v.profiles, L"-p");
  flag(v.directGGSButton, L"-g");
  flag(v.bigPanelLift, L"-i");
  flag(v.noShowEventFromDisable, L"-n");
  flag(v.fullWindowsDinamics, L"-m");
  flag(v.newDinamics, L"-e");
  text(v.colours, L"-z");
  text(v.cloud, L"-c");
  text(v.dynamics, L"-d");
  text(identity.user, L"-u");
  text(identity.connection, L"-r");
  text(identity.profile, L"-f");
  flag(identity.quiet, L"-q");
  args.insert(args.end(), v.others.begin(), v.others.end());
  return args;
}
