/*
 * Masks secrets in log lines and remembers the latest lines in a ring of slots for later reports.
 * Log and LogError mask a line, number it with a ticket and keep it in the slot for that ticket;
 * GetLastLines collects the lines added since its previous call. Each slot has its own lock, while
 * the secret has another.
 */
#include "update/service/lib/BadLog.h"

#include <algorithm>
#include <cwctype>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Text.h"

namespace vexo::renovo {
namespace {

wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; }

std::size_t FindNoCase(std::wstring_view text, std::wstring_view what, std::size_t from) {
  // An empty search text finds nothing; otherwise Masked would match forever without moving on.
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

bool IsNameChar(wchar_t c) {
  return std::iswalnum(static_cast<wint_t>(c)) || c == L'_' || c == L'-' || c == L':';
}

}  // namespace

std::wstring MaskGuidAttributes(std::wstring_view xml) {
  constexpr std::wstring_view kName = L"GUID";
  std::wstring out;
  std::size_t from = 0;
  for (std::size_t at = FindNoCase(xml, kName, 0); at != xml.npos; at = FindNoCase(xml, kName, at + 1)) {
    // Skips names that merely end in GUID, such as FileGUID.
    if (at > 0 && IsNameChar(xml[at - 1])) continue;
    std::size_t i = at + kName.size();
    while (i < xml.size() && std::iswspace(static_cast<wint_t>(xml[i]))) ++i;
    if (i == xml.size() || xml[i] != L'=') continue;
    ++i;
    while (i < xml.size() && std::iswspace(static_cast<wint_t>(xml[i]))) ++i;
    if (i == xml.size() || (xml[i] != L'"' && xml[i] != L'\'')) continue;
    const std::size_t end = xml.find(xml[i], i + 1);
    if (end == xml.npos) break;
    // Copies up to and including the opening quote; the closing one follows with the next piece,
    // so GUID="12" keeps its quotes around the mask.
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

std::wstring CBadLog::Masked(std::wstring_view text) {
  // Spares the lock while no secret is set.
  if (!m_hasSecret.load(std::memory_order_acquire)) return std::wstring(text);
  std::lock_guard lock(m_secretLock);
  // The qualified name is needed to reach the free function, since plain Masked would find this
  // member.
  return vexo::renovo::Masked(text, m_secret);
}

void CBadLog::Keep(std::wstring line) {
  const std::uint64_t ticket = m_next.fetch_add(1, std::memory_order_acq_rel);
  Slot& slot = m_slots[ticket % kSlots];
  {
    std::lock_guard lock(slot.lock);
    // A slower logger of an older ticket leaves a newer line in place.
    if (slot.ticket > ticket) return;
    slot.ticket = ticket + 1;
    slot.line.swap(line);
  }
  // The line it pushed out is freed here, outside the slot's lock.
}

void CBadLog::Log(std::wstring_view text) {
  std::wstring line = Masked(text);
  Keep(line);
  Put(line);
}

void CBadLog::LogError(std::wstring_view text, std::int32_t code) {
  std::wstring line = Masked(FormatWinError(text, static_cast<std::uint32_t>(code)));
  // An interrupted call is kept for GetLastLines but not written to the log.
  if (code != kInterrupted) Put(line);
  Keep(std::move(line));
}

void CBadLog::LogConfig(std::wstring_view text, std::wstring_view xml) {
  std::wstring line(text);
  line += MaskGuidAttributes(xml);
  // Only written, not kept, so configurations do not turn up in GetLastLines.
  Put(Masked(line));
}

std::wstring CBadLog::GetLastLines() {
  const std::uint64_t end = m_next.load(std::memory_order_acquire);
  std::uint64_t from = end > kLastLines ? end - kLastLines : 0;
  const std::uint64_t forgotten = m_forgotten.exchange(end, std::memory_order_acq_rel);
  // Another caller may already have moved m_forgotten past this end; min then makes the range
  // empty.
  from = std::max(from, std::min(forgotten, end));
  std::wstring out;
  bool first = true;
  for (std::uint64_t ticket = from; ticket < end; ++ticket) {
    Slot& slot = m_slots[ticket % kSlots];
    std::wstring line;
    {
      std::lock_guard lock(slot.lock);
      if (slot.ticket != ticket + 1) continue;  // not filled yet, or already a newer line's
      // The line is moved out, so a slot gives its text only once.
      line.swap(slot.line);
    }
    if (line.size() > kLastLineMax) continue;
    if (!first) out += L' ';
    out += line;
    first = false;
  }
  return out;
}

void CBadLog::SetSecret(std::wstring_view secret) {
  std::lock_guard lock(m_secretLock);
  m_secret = secret;
  m_hasSecret.store(!m_secret.empty(), std::memory_order_release);
}

}  // namespace vexo::renovo
