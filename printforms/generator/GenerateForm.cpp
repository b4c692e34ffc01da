/*
 * Fills a paged form with the records of a data file and writes it out line by line. KolumMain
 * settles the program folder, the run time, the texts and the switches; GenerateForm then works on
 * one KolumRun shared by the readers, the page and the lines. Document fields, common file and
 * page 1 come first. Each record is walked over the page in use and as many rounds of page 2 as it
 * needs, and page 3 closes the form.
 */
#include "printforms/generator/GenerateForm.h"

#include <ctime>
#include <memory>
#include <span>

#include "platform/files/AtomicFile.h"
#include "platform/paths/Paths.h"
#include "platform/resources/LangLib.h"
#include "platform/resources/Resources.h"
#include "platform/text/Text.h"
#include "platform/version/Version.h"
#include "printforms/generator/FieldReaders.h"
#include "printforms/generator/FormPage.h"

namespace {

constexpr int kOutputLimitText = 14;  // 11118

}  // namespace

LangLibLoad LoadLanguageLibrary(const std::filesystem::path& programDir) {
  const auto bytes = vexo::ReadWholeFile(programDir / "Pelmora");
  if (!bytes) return LangLibLoad::kNone;
  auto lib = vexo::ReadLangLib(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (lib.status == vexo::LangLibFile::Status::kNoStamp) return LangLibLoad::kNone;
  // Asked before the full status check, so an older library counts as kOlder even when its status
  // is not kOk.
  if (vexo::MajorMinorStamp(lib.version) < vexo::MajorMinorStamp(vexo::ProgramVersion())) return LangLibLoad::kOlder;
  if (lib.status != vexo::LangLibFile::Status::kOk) return LangLibLoad::kNone;
  vexo::SetResourceModule(std::make_shared<const vexo::StringTable>(std::move(lib.table)));
  return LangLibLoad::kLoaded;
}

KolumSettings ParseKolumSwitches(const std::vector<std::wstring>& args) {
  KolumSettings s;
  for (const auto& arg : args) {
    if (arg.size() < 2 || arg[0] != L'-') continue;
    // Folds A to Z only, whatever the locale: "-Oout.txt" sets outputFile to "out.txt", and a bare
    // "-o" sets it empty.
    const wchar_t letter =
        arg[1] >= L'A' && arg[1] <= L'Z' ? static_cast<wchar_t>(arg[1] - L'A' + L'a') : arg[1];
    const std::wstring value = arg.substr(2);
    switch (letter) {
      case L'a':
        s.append = true;
        break;
      case L'w':
        s.ansi = true;
        break;
      case L'b':
        s.formName = value;
        break;
      case L'f':
        s.commonFile = value;
        break;
      case L'i':
        s.inputFile = value;
        break;
      case L'o':
        s.outputFile = value;
        break;
      case L'p':
        s.folders = value;
        break;
      default:
        break;
    }
  }
  return s;
}

int GenerateForm(KolumRun& run) {
  const KolumSettings& s = run.settings;
  run.output.Open(s.outputFile, s.append, s.ansi);
  FormPage page(run, s.formName);
  run.breakCount = 0;
  if (!run.output.IsOpen()) {
    ConsoleMessage(FormErrorText(10) + s.outputFile, s.ansi);
    return 1;
  }
  // A failed Close turns success into exit code 1 with a message; a run that has already failed
  // keeps its code.
  auto finish = [&](int code) {
    if (!run.output.Close() && code == 0) {
      ConsoleMessage(FormErrorText(10) + s.outputFile, s.ansi);
      return 1;
    }
    return code;
  };
  auto fail = [&](const std::wstring& text) {
    ReportError(run, text);
    return finish(1);
  };
  // False when the output reached its limit: a form that loops must not fill the disk.
  auto emit = [&](const FormLine& line) {
    std::wstring text = line.Expand(run);
    text += L"\r\n";
    run.output.Write(text);
    return !run.output.Overflowed();
  };
  if (!ReadDocumentFields(run)) return fail(FormErrorText(9) + s.inputFile);
  ReadCommonFile(run);
  // Page 1 must be loaded before the first record is read: loading registers the record fields it
  // names, and the reader drops the text of unregistered ones.
  if (!page.Load(1)) return fail(FormErrorText(11) + s.formName + L".1");
  const auto overLimit = [&] { return fail(FormErrorText(kOutputLimitText)); };
  while (ReadRowFields(run)) {
    page.ResetCounters();
    bool switched = false;
    std::int64_t remembered = 0;
    for (;;) {
      while (const FormLine* line = page.NextLine(false)) {
        if (!emit(*line)) return overLimit();
        // Tested after the write, so a record without text still gets a line when the page has
        // one. The page is not reloaded here, so the next record goes on with the page in use.
        if (!run.rowTab.AnyRemaining()) break;
      }
      if (!run.rowTab.AnyRemaining()) break;
      if (!page.Load(2)) return fail(FormErrorText(11) + s.formName + L".2");
      // With 40 left at one page change and 40 again at the next, the rest of the record is given
      // up; with 25 the loop goes on.
      const std::int64_t left = run.rowTab.TotalRemaining();
      if (switched && left == remembered) {
        // A whole following page took nothing of this record: it never would.
        run.output.Write(FormErrorText(12) + L"\r\n");
        break;
      }
      switched = true;
      remembered = left;
    }
  }
  // Round 0 finishes the page in use, round 1 is the closing page 3, which a form may lack without
  // an error.
  for (int closing = 0; closing < 2; ++closing) {
    if (closing == 1 && !page.Load(3)) break;
    while (const FormLine* line = page.NextLine(true))
      if (!emit(*line)) return overLimit();
  }
  return finish(0);
}

int KolumMain(int argc, char** argv) {
  KolumRun run;
  run.programDir = vexo::ProgramDir();
  // Taken once, so the dates of a long run agree with each other.
  run.runTime = std::time(nullptr);
  LoadLanguageLibrary(run.programDir);
  std::vector<std::wstring> args;
  for (int i = 0; i < argc; ++i) args.push_back(vexo::FromUtf8(argv[i]));
  run.settings = ParseKolumSwitches(args);
  return GenerateForm(run);
}
