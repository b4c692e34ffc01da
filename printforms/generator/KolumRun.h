#pragma once
// The state of one run of the form generator: the settings from the command line, the two field
// tables, the counters the data reading sets for the page walk, the open data file and the output.
// One run, one thread.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printforms/generator/FieldTab.h"
#include "printforms/generator/FormOutput.h"
#include "printforms/generator/TblInput.h"

struct KolumSettings {
  bool append = false;
  bool ansi = false;
  std::wstring formName;
  std::wstring commonFile;
  std::wstring inputFile;
  std::wstring outputFile;
  std::wstring folders;  // separated by ";"
};

struct KolumRun {
  KolumSettings settings;
  // Relative folders of the folder list, and bare names without one, are taken against this
  // folder and never against the current one.
  std::filesystem::path programDir;
  std::time_t runTime = 0;  // the "today" of the dates a form shows

  FieldTab docTab;
  FieldTab rowTab;
  int breakCount = 0;
  int runningNumber = 0;
  std::int64_t recordInitialLength = 0;

  TblInput input;
  FormOutput output;
  bool tableFullReported = false;
};

// The file of that name in the folder (relative to the program folder), or the name itself against
// the program folder when the folder is empty.
std::filesystem::path InFolder(const std::filesystem::path& programDir, const std::wstring& folder,
                               const std::wstring& name);
// The folders of a ";"-separated list in order; one empty folder for an empty list.
std::vector<std::wstring> FolderList(std::wstring_view list);
// The first folder of the list that holds the file, in the list's order; nothing when none does.
std::optional<std::filesystem::path> SearchFolders(const std::filesystem::path& programDir,
                                                   std::wstring_view list, const std::wstring& name);
// The same for a run: its program folder and folder list.
inline std::filesystem::path InFolder(const KolumRun& run, const std::wstring& folder, const std::wstring& name) {
  return InFolder(run.programDir, folder, name);
}
inline std::vector<std::wstring> FolderList(const KolumRun& run) { return FolderList(run.settings.folders); }
inline std::optional<std::filesystem::path> SearchFolders(const KolumRun& run, const std::wstring& name) {
  return SearchFolders(run.programDir, run.settings.folders, name);
}
// An error written both to the console and to the output.
void ReportError(KolumRun& run, const std::wstring& text);
// Creates field n, telling once per run when a table is full.
FieldTab::Created CreateField(KolumRun& run, FieldTab& tab, int n);
