#include "update/service/lib/BadLog.h"

#include <cwctype>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Text.h"

namespace vexo::renovo {
namespace {

wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; }

std::size_t FindNoCase(std::wstring_view text, std::wstring_view what, std::size_t from) {
  if (what.empty() || text.size() < what.size()) return std::wstring_view::npos;
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && Lower(text[i + k]) == Lower(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return std::wstring_view::npos;
}

std::wstring Masked(std::wstring_view text, std::wstring_view secret) {
  std::wstring out;
  std::size_t from = 0;
  for (std::size_t at = FindNoCase(text, secret, 0); at != text.npos; at = FindNoCase(text, secret, from)) {
    out.append(text, from, at - from);
    out += CBadLog::kMask;
    from = at + secret.size();
  }
  out.append(text, from);
  return out;
}

bool IsNameChar(wchar_t c) { return std::iswalnum(static_cast<wint_t>(c)) || c == L'_' || c == L'-' || c == L':'; }

}  // namespace

std::wstring MaskGuidAttributes(std::wstring_view xml) {
  constexpr std::wstring_view kName = L"GUID";
  std::wstring out;
  std::size_t from = 0;
  for (std::size_t at = FindNoCase(xml, kName, 0); at != xml.npos; at = FindNoCase(xml, kName, at + 1)) {
    if (at > 0 && IsNameChar(xml[at - 1])) continue;
    std::size_t i = at + kName.size();
    while (i < xml.size() && std::iswspace(static_cast<wint_t>(xml[i]))) ++i;
    if (i == xml.size() || xml[i] != L'=') continue;
    ++i;
    while (i < xml.size() && std::iswspace(static_cast<wint_t>(xml[i]))) ++i;
    if (i == xml.size() || (xml[i] != L'"' && xml[i] != L'\'')) continue;
    const std::size_t end = xml.find(xml[i], i + 1);
    if (end == xml.npos) break;
    out.append(xml, from, i + 1 - from);
    out += CBadLog::kMask;
    from = end;
    at = end;
  }
  out.append(xml, from);
  return out;
}

CBadLog::CBadLog(const std::filesystem::path& root, std::wstring_view folderName, std::uint64_t rollOverBytes)
    : NumberedLog(root / ToUtf8(folderName), L'B', L".Bad", rollOverBytes) {
  DrainAtStop();
}

std::wstring CBadLog::Prepare(std::wstring_view text, bool keep) {
  std::lock_guard lock(m_lastLock);
  std::wstring line = m_secret.empty() ? std::wstring(text) : Masked(text, m_secret);
  if (keep) {
    while (m_last.size() >= kLastLines) m_last.pop_front();
    m_last.push_back(line);
  }
  return line;
}

void CBadLog::Log(std::wstring_view text) { Put(Prepare(text, true)); }

void CBadLog::LogError(std::wstring_view text, std::int32_t code) {
  const std::wstring line = Prepare(FormatWinError(text, static_cast<std::uint32_t>(code)), true);
  if (code != kInterrupted) Put(line);
}

void CBadLog::LogConfig(std::wstring_view text, std::wstring_view xml) {
  std::wstring line(text);
  line += MaskGuidAttributes(xml);
  Put(Prepare(line, false));
}

std::wstring CBadLog::GetLastLines() {
  std::deque<std::wstring> last;
  {
    std::lock_guard lock(m_lastLock);
    last.swap(m_last);
  }
  std::wstring out;
  bool first = true;
  for (const std::wstring& line : last) {
    if (line.size() > kLastLineMax) continue;
    if (!first) out += L' ';
    out += line;
    first = false;
  }
  return out;
}

void CBadLog::SetSecret(std::wstring_view secret) {
  std::lock_guard lock(m_lastLock);
  m_secret = secret;
}

}  // namespace vexo::renovo
