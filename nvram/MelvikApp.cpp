#include "nvram/MelvikApp.h"

#include "common/link/errors/ErrorXML.h"
#include "nvram/GuestKey.h"
#include "platform/files/AtomicFile.h"
#include "platform/resources/LangLib.h"
#include "platform/resources/Resources.h"
#include "platform/text/Text.h"

namespace vexo::nvram {

bool LoadPelmora(const std::filesystem::path& file, const ModuleVersion& program,
                 const std::function<void(const std::wstring&)>& box) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return false;  // no language file: the own texts
  const auto bytes = ReadWholeFile(file);
  const LangLibFile lib =
      bytes ? ReadLangLib(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()))
            : LangLibFile{};
  std::wstring complaint;
  if (!bytes || lib.status == LangLibFile::Status::kNoStamp)
    complaint = L"GetFileVersionInfo " + file.wstring();
  else if (MajorMinorStamp(lib.version) < MajorMinorStamp(program))
    complaint = L"Version of Pelmora.dll is bad";
  else if (lib.status != LangLibFile::Status::kOk)
    complaint = L"LoadLibrary " + file.wstring();
  if (!complaint.empty()) {
    if (box) box(complaint);
    return false;
  }
  SetResourceModule(std::make_shared<const StringTable>(lib.table));
  return true;
}

bool CMelvikApp::InitInstance(const std::vector<std::wstring>& args, std::istream& input,
                              const Setup& setup) {
  LoadPelmora(setup.programDir / "Pelmora", setup.version, setup.box);
  m_log.Open(setup.logFolder);  // without it the tool runs unlogged
  const auto stop = [&](const std::wstring& text) {
    if (setup.stopBox) setup.stopBox(text);
    return false;
  };
  CMelvikLineInfo info;
  for (const std::wstring& a : args) info.ParseParam(a);
  m_line = info.m_line;
  // The console's key is the input's first line; the secrets follow. Read before any thread.
  if (m_line.lift > 0) m_toolKey = ReadToolKeyLine(input);
  TakeSecrets(m_line, [&input]() -> std::optional<std::wstring> {
    std::string line;
    if (!std::getline(input, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return FromUtf8(line);
  });
  m_access = m_line.access;
  m_start = ChooseMelvikStart(m_line, m_toolKey.has_value());
  if (!m_start.error.empty()) return stop(m_start.error);
  try {
    m_guestKey = GuestKey(CloudGuestValue());
  } catch (const ErrorXML& e) {
    // Only the cloud road needs it.
    if (m_start.mode == MelvikMode::Cloud) return stop(e.Text());
  }
  return true;
}

void CMelvikApp::ExitInstance() { m_log.Put(L"Stop"); }

}  // namespace vexo::nvram
