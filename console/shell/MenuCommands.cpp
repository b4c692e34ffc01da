#include "console/shell/MenuCommands.h"

#include <array>
#include <charconv>
#include <optional>

#include "console/model/Lift.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "platform/process/CommandLine.h"
#include "platform/process/ProgramSearch.h"
#include "platform/text/Text.h"

namespace vexo {
namespace {

// "%.7f" without the locale's decimal comma: the map service reads a point.
std::string Fixed7(double value) {
  std::array<char, 64> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 7);
  return std::string(buffer.data(), result.ptr);
}

// One "%d" as the C library reads it: blanks first, a sign, digits; the rest stays.
std::optional<std::int32_t> ReadNumber(std::wstring_view& text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == L' ' || text[at] == L'\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) negative = text[at++] == L'-';
  const std::size_t digits = at;
  std::int64_t value = 0;
  while (at < text.size() && text[at] >= L'0' && text[at] <= L'9' && value < (std::int64_t{1} << 32))
    value = value * 10 + (text[at++] - L'0');
  if (at == digits) return std::nullopt;
  text.remove_prefix(at);
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::string MapPageAddress(double latitude, double longitude, bool markPoint) {
  if (markPoint)
    return "https://yandex.ru/maps/?pt=" + Fixed7(longitude) + "," + Fixed7(latitude) + "&z=18&l=map";
  return "https://www.google.com/maps/dir/?api=1&destination=" + Fixed7(latitude) + "," + Fixed7(longitude) +
         "&zoom=17";
}

int UserToolIndex(int command) {
  if (command == 144) return 0;
  if (command >= 267 && command <= 274) return command - 266;
  return -1;
}

bool RunUserTool(std::wstring_view line, const UserToolEnv& env) {
  std::vector<std::wstring> words = SplitCommandLine(line);
  bool started = false;
  if (!words.empty() && !words.front().empty()) {
    std::filesystem::path program = ToUtf8(words.front());
    if (!program.has_parent_path()) {
      if (auto found = FindProgram(program.string(), env.programDir)) program = *found;
    }
    std::vector<std::string> args;
    for (std::size_t i = 1; i < words.size(); ++i) args.push_back(ToUtf8(words[i]));
    started = env.spawn(program, args).pid != 0;
  }
  if (!started) env.beep();
  return started;
}

std::vector<CLift*> PanoraListLifts(std::wstring_view list, const CRootB& root) {
  std::vector<CLift*> lifts;
  const std::wstring text = Trim(list) + L";";
  for (std::size_t at = 0, end; (end = text.find(L';', at)) != std::wstring::npos; at = end + 1) {
    const std::wstring item = Trim(std::wstring_view(text).substr(at, end - at));
    std::wstring_view rest = item;
    std::array<std::int32_t, 4> parts{};
    int read = 0;
    for (; read < 4; ++read) {
      if (read > 0) {
        if (rest.empty() || rest.front() != L':') break;
        rest.remove_prefix(1);
      }
      const auto number = ReadNumber(rest);
      if (!number) break;
      parts[read] = *number;
    }
    CLiftB* found = nullptr;
    if (read == 4) {
      for (CNodeB* node : root.m_children) {
        if (auto* point = dynamic_cast<CPunctB*>(node))
          found = point->FindLiftByAddr(parts[0], parts[1], parts[2], parts[3]);
        if (found) break;
      }
    } else if (read >= 1) {
      found = root.LiftIndex.Find(parts[0]);
    }
    if (auto* lift = dynamic_cast<CLift*>(found)) lifts.push_back(lift);
  }
  return lifts;
}

int ProfileOperationCode(int command, int profileKind) {
  switch (command) {
    case 34042:
      return profileKind == 2 ? 2 : 5;
    case 34043:
      return profileKind == 2 ? 3 : 6;
    case 34048:
      return 7;
    case 34333:
      return 8;
    default:
      return 0;
  }
}

}  // namespace vexo
