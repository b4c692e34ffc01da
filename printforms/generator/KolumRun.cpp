/*
 * Joins file names to the folders of a list, searches that list, and passes errors on to the
 * console and the output. FolderList splits the list, InFolder builds a path from each part, and
 * SearchFolders tries those paths in turn.
 */
#include "printforms/generator/KolumRun.h"

#include <algorithm>

#include "platform/text/Text.h"

std::filesystem::path InFolder(const std::filesystem::path& programDir, const std::wstring& folder,
                               const std::wstring& name) {
  const std::filesystem::path file(vexo::ToUtf8(name));
  if (folder.empty()) return file.is_absolute() ? file : programDir / file;
  // Callers pass folder lists written the Windows way ("..\\Common") as well.
  std::wstring slashed = folder;
  std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
  std::filesystem::path dir(vexo::ToUtf8(slashed));
  if (dir.is_relative()) dir = programDir / dir;
  return dir / file;
}

std::vector<std::wstring> FolderList(std::wstring_view list) {
  std::vector<std::wstring> folders;
  // The body runs once even for an empty list, which gives its one empty folder. "A;;B" yields A,
  // an empty folder and B; "A;" yields A alone, as nothing is left after the cut.
  do {
    const auto cut = list.find(L';');
    folders.emplace_back(list.substr(0, cut));
    list = cut == std::wstring_view::npos ? std::wstring_view() : list.substr(cut + 1);
  } while (!list.empty());
  return folders;
}

std::optional<std::filesystem::path> SearchFolders(const std::filesystem::path& programDir,
                                                   std::wstring_view list, const std::wstring& name) {
  for (const auto& folder : FolderList(list)) {
    const auto file = InFolder(programDir, folder, name);
    std::error_code ec;
    // The overload with ec does not throw, so a folder that cannot be looked into is passed over.
    if (std::filesystem::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

void ReportError(KolumRun& run, const std::wstring& text) {
  ConsoleMessage(text, run.settings.ansi);
  run.output.Write(text + L"\r\n", true);
}

FieldTab::Created CreateField(KolumRun& run, FieldTab& tab, int n) {
  const auto created = tab.Create(n);
  // The flag is shared by both tables: only the first field number refused in a run is reported.
  if (created == FieldTab::Created::kFull && !run.tableFullReported) {
    run.tableFullReported = true;
    ReportError(run, FormErrorText(13) + std::to_wstring(n));
  }
  return created;
}
