/*
 * Moves a report between file bytes and a styled document, the file's name choosing between rich
 * text and coded text. Reading coded text decodes the bytes to lines and then parses the codes;
 * writing takes the same two steps backwards, in the encoding remembered from reading. Object
 * names met while parsing go to the caller's finder, such as the one built here from the form
 * path.
 */
#include "reports/app/ReportText.h"

#include "platform/files/AtomicFile.h"
#include "platform/text/Text.h"
#include "printforms/generator/KolumRun.h"
#include "printforms/text/RtfText.h"

namespace vexo::tavrin {

ReportText ReadMarkedText(std::string_view bytes, const ObjectFinder& find, std::vector<std::wstring>* problems) {
  const TextFileLines lines = DecodeTextFile(bytes, true);
  ReportText out;
  out.unicode = lines.utf16;
  CodedDocument read = ReadCodedText(lines.lines, out.layout, find);
  out.doc = std::move(read.doc);
  out.layout = read.layout;
  // Without a set-up code the layout keeps what the parser returned.
  if (read.layoutGiven) out.layout.SetA4();
  // Appended, so one list can collect the problems of several files.
  if (problems) problems->insert(problems->end(), read.problems.begin(), read.problems.end());
  return out;
}

std::string WriteMarkedText(const ReportText& text) {
  return EncodeTextFile(WriteCodedText(text.doc, text.layout), text.unicode, true);
}

std::optional<ReportText> LoadReportFile(const std::filesystem::path& file, const ObjectFinder& find,
                                         std::vector<std::wstring>* problems) {
  const auto bytes = ReadWholeFile(file);
  if (!bytes) return std::nullopt;
  if (!IsRichTextFile(file)) return ReadMarkedText(*bytes, find, problems);
  ReportText out;
  out.doc = ReadRtf(*bytes, find, out.layout);
  return out;
}

bool StoreReportFile(const std::filesystem::path& file, const ReportText& text) {
  const std::string bytes = IsRichTextFile(file) ? WriteRtf(text.doc, text.layout) : WriteMarkedText(text);
  return WriteFileAtomically(file, bytes);
}

ObjectFinder FormPathObjects(const std::wstring& formPath) {
  // The path is captured by value, because the finder may outlive the caller's string.
  return [formPath](const std::wstring& name) -> std::optional<std::filesystem::path> {
    if (!IsBareObjectName(name)) return std::nullopt;
    const std::filesystem::path bare(ToUtf8(name));
    for (const auto& folder : FolderList(formPath)) {
      const std::filesystem::path dir(ToUtf8(folder));
      // A relative folder would depend on the process's current directory.
      if (!dir.is_absolute()) continue;
      std::error_code ec;
      // With the error code an unreachable folder counts as a miss instead of throwing; the first
      // folder holding the file wins.
      if (std::filesystem::is_regular_file(dir / bare, ec)) return dir / bare;
    }
    return std::nullopt;
  };
}

std::filesystem::path TopFile(const std::filesystem::path& output) {
  return ToUtf8(WithSideSuffix(output.wstring(), L"_top"));
}
std::filesystem::path BottomFile(const std::filesystem::path& output) {
  return ToUtf8(WithSideSuffix(output.wstring(), L"_bottom"));
}

}  // namespace vexo::tavrin
