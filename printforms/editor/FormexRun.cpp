/*
 * Turns command-line switches into settings and derives from them the side file names, the
 * generator's arguments, its blocking run and the list of files to delete. ParseFormexSwitches
 * comes first, as the functions that take settings only read them. RunGenerator finds the program,
 * builds its arguments, spawns it and waits, and the GeneratorRun it returns goes to
 * GeneratorMessage for the text to show. Messages and document kinds get their texts through
 * LoadText. Nothing is kept between calls.
 */
#include "printforms/editor/FormexRun.h"

#include <algorithm>
#include <cwctype>

#include "platform/process/Process.h"
#include "platform/resources/Resources.h"
#include "platform/text/Text.h"
#include "printforms/generator/GeneratorCall.h"
#include "printforms/generator/KolumRun.h"

namespace {

wchar_t Lower(wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); }

}  // namespace

FormexSettings ParseFormexSwitches(const std::vector<std::wstring>& args) {
  FormexSettings s;
  FormexSettings given;  // the generation values, kept only in generation mode
  // Held apart because -d may come before the switch that turns generation on, so it can be judged
  // only after the last argument.
  bool deleteAtExit = false;
  for (const auto& arg : args) {
    if (arg.empty()) continue;
    // Only "-" starts a switch: "/" starts an absolute path here.
    if (arg[0] != L'-') {
      // With several plain arguments the last one wins.
      s.fileToOpen = arg;
      continue;
    }
    // A lone "-" has no letter, and substr(2) on it would throw std::out_of_range; on "-o" it
    // gives an empty value.
    if (arg.size() < 2) continue;
    const std::wstring value = arg.substr(2);
    switch (Lower(arg[1])) {
      case L'o':
        // The switch alone turns generation on: "-o" with nothing glued to it gives generation
        // with an empty output.
        given.output = value, s.generation = true;
        break;
      case L'i':
        given.input = value, s.generation = true;
        break;
      case L'p':
        given.folders = value, s.generation = true;
        break;
      case L'b':
        given.form = value, s.generation = true;
        break;
      case L'f':
        given.common = value, s.generation = true;
        break;
      case L'w':
        // -w and -a set the same flag, so the later one wins.
        s.ansi = true;
        break;
      case L'a':
        s.ansi = false;
        break;
      case L'l':
        s.landscape = true;
        break;
      case L'd':
        deleteAtExit = true;
        break;
      case L'r':
        s.readOnly = true;
        break;
      case L't':
        s.topmost = true;
        break;
      default:
        break;
    }
  }
  if (s.generation) {
    // Reached only in generation mode: "-d a.tbl" leaves the flag false, so a file opened by hand
    // is not marked for deletion.
    s.deleteAtExit = deleteAtExit;
    s.output = given.output, s.input = given.input, s.folders = given.folders;
    s.form = given.form, s.common = given.common;
  }
  return s;
}

std::wstring TopFileName(const FormexSettings& s, const std::wstring& openedFile) {
  return WithSideSuffix(s.generation ? s.output : openedFile, L"_top");
}
std::wstring BottomFileName(const FormexSettings& s, const std::wstring& openedFile) {
  return WithSideSuffix(s.generation ? s.output : openedFile, L"_bottom");
}
std::wstring TopFormName(const FormexSettings& s) { return WithSideSuffix(s.form, L"_top"); }
std::wstring BottomFormName(const FormexSettings& s) { return WithSideSuffix(s.form, L"_bottom"); }

std::optional<std::filesystem::path> FindGenerator(const FormexSettings& s, const std::filesystem::path& programDir) {
  return FindGenerator(s.folders, programDir);
}

// Output and form are parameters, not read from the settings, so the same settings can also serve
// a header or footer pair. An empty value still sends its bare switch, such as "-f".
std::vector<std::wstring> GeneratorArgs(const FormexSettings& s, const std::wstring& output, const std::wstring& form) {
  std::vector<std::wstring> args = {L"-o" + output, L"-i" + s.input, L"-p" + s.folders, L"-b" + form,
                                    L"-f" + s.common};
  if (s.ansi) args.push_back(L"-w");
  return args;
}

GeneratorRun RunGenerator(const FormexSettings& s, const std::filesystem::path& programDir,
                          const std::wstring& output, const std::wstring& form, std::chrono::milliseconds deadline) {
  // Starts as kMissing with exit code -1, so the early return below has nothing to set.
  GeneratorRun run;
  const auto program = FindGenerator(s, programDir);
  if (!program) return run;
  const auto args = GeneratorArgs(s, output, form);
  // Filled before the start, so that a failed start and a failed run both have it for their
  // message. The program is started from the argument list, not from this text.
  run.commandLine = CommandLineText(*program, args);
  std::vector<std::string> bytes;
  for (const auto& a : args) bytes.push_back(vexo::ToUtf8(a));
  const auto started = vexo::SpawnProgram(*program, bytes);
  if (started.pid == 0) {
    run.result = GeneratorRun::Result::kNotStarted;
    return run;
  }
  const auto status = vexo::WaitForExit(started.pid, deadline);
  // A run that did not exit by itself gets -1, which cannot be mistaken for the 0 of success.
  run.exitCode = status.kind == vexo::ExitStatus::Kind::kExited ? status.code : -1;
  run.result = run.exitCode == 0 ? GeneratorRun::Result::kDone : GeneratorRun::Result::kFailed;
  return run;
}

std::optional<std::wstring> GeneratorMessage(const GeneratorRun& run) {
  switch (run.result) {
    case GeneratorRun::Result::kDone:
      return std::nullopt;
    case GeneratorRun::Result::kMissing:
      return LoadText(10134);
    // kNotStarted and kFailed share one text, followed by the command line.
    default:
      return LoadText(10133) + run.commandLine;
  }
}

std::wstring LoadText(int id) {
  if (auto text = vexo::LoadResString(static_cast<std::uint32_t>(id))) return *text;
  return L"String" + std::to_wstring(id);
}

std::optional<StyledDoc> ReadSideFile(const std::filesystem::path& file, bool ansi,
                                      const std::function<void(const std::wstring&)>& report) {
  auto doc = ReadSideFile(file, ansi);
  // An empty std::function is allowed as report; calling it would throw std::bad_function_call.
  if (!doc && report) report(LoadText(10138) + file.wstring());
  return doc;
}

std::vector<std::filesystem::path> GeneratedFiles(const FormexSettings& s) {
  // deleteAtExit is not looked at here, so the caller has to check it before deleting.
  if (!s.generation) return {};
  std::vector<std::filesystem::path> files;
  // With an empty output the side names are the bare suffixes, which name no generated file and
  // are dropped below with the empty names.
  for (const auto& name : {s.output, s.input, TopFileName(s, L""), BottomFileName(s, L"")})
    if (!name.empty() && name != L"_top" && name != L"_bottom") files.emplace_back(vexo::ToUtf8(name));
  return files;
}

ObjectFinder FolderObjectFinder(const FormexSettings& s, const std::filesystem::path& programDir,
                                const std::filesystem::path& documentDir) {
  // The folders and both paths are captured by value, so the finder may outlive the arguments it
  // was made from.
  return [folders = s.folders, programDir, documentDir](const std::wstring& name) -> std::optional<std::filesystem::path> {
    if (!IsBareObjectName(name)) return std::nullopt;
    const std::filesystem::path bare(vexo::ToUtf8(name));
    // Once there is a folder list, the document's folder is not tried, even when the search finds
    // nothing.
    if (!folders.empty()) return SearchFolders(programDir, folders, name);
    std::error_code ec;
    const auto file = documentDir / bare;
    // The error_code overload does not throw; a file that cannot be examined counts as not found.
    if (std::filesystem::is_regular_file(file, ec)) return file;
    return std::nullopt;
  };
}

std::vector<DocKind> DocKinds() {
  std::vector<DocKind> kinds;
  for (int id = 10128; id <= 10132; ++id) {
    const std::wstring text = LoadText(id);
    std::vector<std::wstring> parts;
    std::size_t at = 0;
    // Splits at line feeds and keeps empty parts in their places: "a\n\nb" gives "a", "" and "b".
    for (;;) {
      const auto cut = text.find(L'\n', at);
      parts.push_back(text.substr(at, cut == std::wstring::npos ? std::wstring::npos : cut - at));
      if (cut == std::wstring::npos) break;
      at = cut + 1;
    }
    // Parts 2 to 4 are read below, so a short text is padded with empty ones. The fallback
    // "String10128" has a single part and gives a kind with empty name, filter and extension.
    parts.resize(std::max<std::size_t>(parts.size(), 5));
    kinds.push_back(DocKind{id, parts[2], parts[3], parts[4]});
  }
  return kinds;
}
