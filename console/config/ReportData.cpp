/*
 * Builds a report's data file piece by piece, then hands it to Formex. Text, numbers and escaped
 * values go through Write, which turns UTF-16 units into bytes and remembers whether the next
 * value starts a line. The first failure is kept in m_error; from then on Write drops its input,
 * so callers may chain puts and look at the result once, in Run or CloseFile. Puts must come
 * before either of these, since both close the file.
 */
#include "console/config/ReportData.h"

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "console/shell/FormPath.h"
#include "platform/errors/SystemError.h"
#include "platform/process/Process.h"
#include "platform/process/ProgramSearch.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace {

constexpr int kNameTries = 100;

std::wstring Hex(std::uint32_t n) { return vexo::Format(L"%X", n); }

}  // namespace

// Draws random numbers until a name is free. Only EEXIST leads to another draw; a different error
// would meet the next name too, so it ends the loop. Zero is skipped because m_nUnique uses 0 for
// "no file".
CReportData::CReportData() {
  const std::filesystem::path folder = vexo::PrivateTempFolder();
  if (folder.empty()) {
    Fail(ENOENT);
    return;
  }
  std::random_device random;
  for (int i = 0; i < kNameTries && !m_hFile.IsOpen(); ++i) {
    std::uint32_t n = random();
    if (n == 0) continue;
    const std::filesystem::path path = folder / (L"LBT" + Hex(n) + L".tmp");
    if (m_hFile.Create(path)) {
      m_nUnique = n;
      m_strPath = path;
    } else if (m_hFile.Error() != EEXIST) {
      break;
    }
  }
  if (!m_hFile.IsOpen()) {
    // Error() may be 0 if no create was tried, and Fail needs a non-zero code to register.
    Fail(m_hFile.Error() ? m_hFile.Error() : EEXIST);
    return;
  }
  Write(u"\uFEFF");
}

void CReportData::Fail(int error) {
  if (m_error == 0) m_error = error;
}

void CReportData::Write(std::u16string_view units) {
  if (!m_hFile.IsOpen() || m_error != 0) return;
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    // Low byte first, whatever the machine's byte order: "A" (0x0041) goes out as 41 00.
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  if (!m_hFile.Write(bytes.data(), bytes.size())) Fail(m_hFile.Error());
  if (!units.empty()) m_lineStart = units.back() == u'\n';
}

CReportData& CReportData::PutNum(std::int32_t value) {
  Write(vexo::ToUtf16(std::to_wstring(value)));
  return *this;
}

CReportData& CReportData::PutText(std::wstring_view text) {
  Write(vexo::ToUtf16(text));
  return *this;
}

void CReportData::AppendValue(std::wstring& to, std::wstring_view text, bool lineStart) {
  for (wchar_t c : text) {
    // The "\" itself is escaped as well, or a name ending in one would swallow the markup after
    // it. "A&B" becomes "A\&B"; a ">" in mid-line stays bare.
    if (c == L'\\' || c == L'&' || c == L'$' || c == L'@' || (c == L'>' && lineStart)) to += L'\\';
    to += c;
    lineStart = c == L'\n';
  }
}

CReportData& CReportData::PutValue(std::wstring_view text) {
  std::wstring escaped;
  AppendValue(escaped, text, m_lineStart);
  return PutText(escaped);
}

bool CReportData::Run() {
  // Formex's generator opens the data file without sharing: it must be closed here first.
  if (!CloseFile()) return false;
  const std::filesystem::path out = m_strPath.parent_path() / (L"TBL" + Hex(m_nUnique) + L".tmp");
  {
    // Creating the output file reserves its name; the inner scope closes it again before Formex
    // starts. The failure exits below remove it.
    vexo::ExclusiveFile reserved;
    if (!reserved.Create(out)) {
      Fail(reserved.Error());
      return false;
    }
  }
  const auto formex = vexo::FindProgramOn("Formex", SplitSearchPath(g_strFormPath));
  if (!formex) {
    std::error_code ec;
    std::filesystem::remove(out, ec);
    Fail(ENOENT);
    return false;
  }
  std::vector<std::string> args = {"-o" + out.string(), "-i" + m_strPath.string(),
                                   "-p" + vexo::ToUtf8(g_strFormPath), "-bStatLift"};
  if (!g_strCommonFile.empty()) args.push_back("-f" + vexo::ToUtf8(g_strCommonFile));
  args.push_back("-w");
  args.push_back("-d");
  // A window program: its standard input is an empty pipe, not the console's terminal.
  const vexo::SpawnResult started = vexo::SpawnProgramWithInput(*formex, args, {});
  if (started.pid == 0) {
    std::error_code ec;
    std::filesystem::remove(out, ec);
    Fail(started.error);
    return false;
  }
  return true;
}

bool CReportData::CloseFile() {
  if (!m_hFile.IsOpen()) return false;
  if (!m_hFile.Close()) Fail(m_hFile.Error());
  // An earlier failed write also gives false here, even when the close itself succeeds.
  return m_error == 0;
}

std::wstring CReportData::ErrorText() const {
  return m_error == 0 ? std::wstring() : vexo::SystemErrorText(static_cast<std::uint32_t>(m_error));
}
