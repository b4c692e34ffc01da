/*
 * Builds the search path text, which SplitSearchPath can take apart again, and keeps it in a
 * global for the print forms. An empty program folder, or one that cannot be made absolute, gives
 * an empty text.
 */
#include "console/shell/FormPath.h"

#include <system_error>

#include "platform/process/ProgramSearch.h"

std::wstring g_strFormPath;
std::wstring g_strCommonFile;

std::wstring FormSearchPath(const std::filesystem::path& programDir) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::absolute(programDir, ec);
  if (programDir.empty() || ec) return {};
  std::vector<std::filesystem::path> folders = vexo::ToolSearchPath(dir);
  folders.front() /= "BLANK";
  std::wstring path;
  for (const auto& folder : folders) {
    if (!path.empty()) path += L';';
    path += folder.lexically_normal().wstring();
  }
  return path;
}

void SetFormFiles(const std::filesystem::path& programDir) {
  g_strFormPath = FormSearchPath(programDir);
  g_strCommonFile = L"ParDisp.Dat";
}

std::vector<std::filesystem::path> SplitSearchPath(std::wstring_view path) {
  std::vector<std::filesystem::path> folders;
  while (!path.empty()) {
    const std::size_t end = path.find(L';');
    // For the last piece end is npos and substr takes the rest; "a;;b" gives a and b.
    if (const std::wstring_view piece = path.substr(0, end); !piece.empty()) folders.emplace_back(piece);
    if (end == std::wstring_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return folders;
}
