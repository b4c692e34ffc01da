#pragma once
// Formex's start-up logic without its windows: the command line, the run of the form generator
// Kolum with a deadline, the names of the page header and footer files and forms, the texts by
// number and the clean-up at exit. Plain functions on the GUI thread's settings; Kolum's run
// blocks the caller until Kolum ends or its deadline passes.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printforms/text/CodedText.h"
#include "printforms/generator/GeneratorCall.h"
#include "printforms/text/RtfText.h"
#include "printforms/text/StyledText.h"

struct FormexSettings {
  bool generation = false;    // any of -o -i -p -b -f
  bool deleteAtExit = false;  // -d, kept only in generation mode
  bool ansi = true;           // 8-bit files in Windows-1251 (-w), else code page 866 (-a)
  bool landscape = false;     // -l
  bool readOnly = false;      // -r
  bool topmost = false;       // -t
  bool utf16 = true;          // text documents are written as UTF-16 with its mark
  std::wstring output, input, folders, form, common;
  std::wstring fileToOpen;  // the plain argument
};

// The arguments after the program's name: "-" and a letter in either case with its value
// glued to it, or a plain file name; unknown switches are passed over.
FormexSettings ParseFormexSwitches(const std::vector<std::wstring>& args);

// The header and footer files go beside the generator's output in generation mode, beside the
// opened file otherwise.
std::wstring TopFileName(const FormexSettings& s, const std::wstring& openedFile);
std::wstring BottomFileName(const FormexSettings& s, const std::wstring& openedFile);
std::wstring TopFormName(const FormexSettings& s);
std::wstring BottomFormName(const FormexSettings& s);

// Folders of the list are taken against the program folder, never the current one.
std::optional<std::filesystem::path> FindGenerator(const FormexSettings& s, const std::filesystem::path& programDir);
// One argument per switch, so that blanks or a leading "-" in a value cannot make another switch.
std::vector<std::wstring> GeneratorArgs(const FormexSettings& s, const std::wstring& output, const std::wstring& form);

struct GeneratorRun {
  enum class Result { kDone, kMissing, kNotStarted, kFailed };
  Result result = Result::kMissing;
  std::wstring commandLine;
  int exitCode = -1;  // -1 when it did not end by itself (killed at the deadline, a signal)
};

// How long Kolum may take: past it, it is ended and the run counts as failed.
inline constexpr std::chrono::minutes kGeneratorDeadline{5};

GeneratorRun RunGenerator(const FormexSettings& s, const std::filesystem::path& programDir,
                          const std::wstring& output, const std::wstring& form,
                          std::chrono::milliseconds deadline = kGeneratorDeadline);

// The message a run that went wrong gives (texts 10134 and 10133), none for a run that went well.
std::optional<std::wstring> GeneratorMessage(const GeneratorRun& run);

// A text by number from the string tables; "String" and the number when there is none.
std::wstring LoadText(int id);

// The page header or footer file; one that cannot be read is reported with text 10138.
std::optional<StyledDoc> ReadSideFile(const std::filesystem::path& file, bool ansi,
                                      const std::function<void(const std::wstring&)>& report);

// What a generation run deletes at exit: the output, the input and the output's header and footer.
std::vector<std::filesystem::path> GeneratedFiles(const FormexSettings& s);

// Where an embedded object's file is looked for: a bare name on the folder list (against the
// program folder), or in the document's own folder without a list; a name with a folder in it
// is never read, so that a document cannot pull in an arbitrary file.
ObjectFinder FolderObjectFinder(const FormexSettings& s, const std::filesystem::path& programDir,
                                const std::filesystem::path& documentDir);

// Document kinds, by their string-table template: the first page form is the first kind.
struct DocKind {
  int id;
  std::wstring name;       // "Blanc_1"
  std::wstring filter;     // "Бланк первого листа(*.1)"
  std::wstring extension;  // ".1"
};
std::vector<DocKind> DocKinds();
