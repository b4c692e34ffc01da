/*
 * Looks through a folder list for the generator program and renders a command line for display;
 * the two functions share no state.
 */
#include "printforms/generator/GeneratorCall.h"

#include "printforms/generator/KolumRun.h"

std::optional<std::filesystem::path> FindGenerator(std::wstring_view folders, const std::filesystem::path& programDir) {
  namespace fs = std::filesystem;
  constexpr auto kExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  for (const auto& folder : FolderList(folders)) {
    const fs::path file = InFolder(programDir, folder, kGeneratorName).lexically_normal();
    std::error_code ec;
    const auto status = fs::status(file, ec);
    // A missing file or a folder of that name moves the search on. One execute bit of owner, group
    // or others is enough; whether the current user holds it is not asked.
    if (ec || !fs::is_regular_file(status) || (status.permissions() & kExec) == fs::perms::none) continue;
    return file;
  }
  return std::nullopt;
}

std::wstring CommandLineText(const std::filesystem::path& program, const std::vector<std::wstring>& args) {
  const auto quoted = [](const std::wstring& a) {
    return a.find_first_of(L" \t\"") == std::wstring::npos ? a : L"\"" + a + L"\"";
  };
  std::wstring text = quoted(program.wstring());
  for (const auto& a : args) text += L" " + quoted(a);
  return text;
}
