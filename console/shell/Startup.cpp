/*
 * Start-up helpers: a notice when the program runs from an unusual folder, the loading of the
 * language library, and small conversions for DPI and message times. The notice takes its text
 * from the resource strings, so a library loaded beforehand decides its language.
 */
#include "console/shell/Startup.h"

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/files/AtomicFile.h"
#include "platform/geometry/MulDiv.h"
#include "platform/resources/LangLib.h"
#include "platform/resources/Resources.h"
#include "platform/text/Text.h"

namespace {

// An id without a string shows as its number, such as S34359, instead of an empty text.
std::wstring Res(std::uint32_t id) { return vexo::LoadResString(id).value_or(L"S" + std::to_wstring(id)); }

}  // namespace

std::optional<std::wstring> NonStandardFolderNotice(const std::filesystem::path& programDir) {
  std::filesystem::path dir = programDir;
  if (!dir.has_filename()) dir = dir.parent_path();  // a trailing separator
  const std::wstring name = dir.filename().wstring();
  for (const wchar_t* standard : {L"Release", L"Debug", L"Zarvo"}) {
    if (vexo::EqualsNoCaseAscii(name, standard)) return std::nullopt;
  }
  return Res(34359) + L" " + dir.wstring();
}

// False means the strings in force stay, since the module is replaced only at the very end. A
// missing file or one without a stamp is passed over silently; the other failures go through fail
// to the log and the error box, where these are set.
bool LoadLanguageLibrary(const std::filesystem::path& file, const vexo::ModuleVersion& program,
                         const StartupReport& report) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return false;
  const auto bytes = vexo::ReadWholeFile(file);
  auto fail = [&](const std::wstring& text) {
    if (report.log) report.log(text);
    if (report.errorBox) report.errorBox(text);
    return false;
  };
  if (!bytes) return fail(L"ReadLangLib " + file.wstring());
  auto lib = vexo::ReadLangLib(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  using Status = vexo::LangLibFile::Status;
  if (lib.status == Status::kNoStamp) return false;
  // Compared before the table status, so a library of another version is reported as such even if
  // its tables do not read.
  if (vexo::MajorMinorStamp(lib.version) != vexo::MajorMinorStamp(program)) {
    return fail(L"Version of ZarvoRC.dll is bad");
  }
  if (lib.status != Status::kOk)
    return fail(L"LoadLibrary " + file.wstring() + L": the string tables do not read");
  vexo::SetResourceModule(std::make_shared<const vexo::StringTable>(std::move(lib.table)));
  return true;
}

// Values outside 96 to 288 count as 96, so a strip is 27 pixels high at 144 but 18 at 300.
int EffectiveDpi(int dpi) { return dpi < 96 || dpi > 288 ? 96 : dpi; }

int TabStripHeight(int dpi) { return vexo::MulDiv(18, EffectiveDpi(dpi), 96); }

// Zero stands for ten minutes, not for no time at all; 5 gives 5000.
int InfoMsgMilliseconds(int seconds) { return seconds == 0 ? 600000 : seconds * 1000; }
