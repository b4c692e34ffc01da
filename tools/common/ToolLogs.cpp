/*
 * Writes frames and errors as text lines, hiding secret bytes in the frames. PutFrame adds
 * direction, remote end and address to the text from Masked, and LogError writes its line, shows
 * it if asked and then runs the after-error hook. One lock per log guards the registered spans or
 * the hook.
 */
#include "tools/common/ToolLogs.h"

#include "common/link/errors/ErrorDisplay.h"
#include "common/link/errors/ErrorXML.h"
#include "common/link/log/RemLog.h"
#include "common/link/v7/NetV7.h"
#include "platform/text/Format.h"

void CPortLog::AddSecret(SecretSpan span) {
  std::lock_guard lock(m_lock);
  m_secrets.push_back(std::move(span));
}

std::wstring CPortLog::Masked(std::span<const std::uint8_t> bytes, std::size_t frameLength) const {
  std::vector<bool> secret(bytes.size(), false);
  auto mark = [&](std::pair<std::size_t, std::size_t> s) {
    // Spans are half-open and cut at the end of the bytes: (2, 4) on 01 02 03 04 05 gives " 01 02
    // ** ** 05".
    for (std::size_t i = s.first; i < s.second && i < bytes.size(); ++i) secret[i] = true;
  };
  mark(vexo::KeyBytesV7(bytes, frameLength));
  {
    // The lock is held while the span functions run, so they must not call AddSecret or Masked,
    // which take it too.
    std::lock_guard lock(m_lock);
    for (const auto& span : m_secrets) mark(span(bytes, frameLength));
  }
  std::wstring out;
  for (std::size_t i = 0; i < bytes.size(); ++i) out += secret[i] ? std::wstring(L" **") : vexo::Format(L" %02X", bytes[i]);
  return out;
}

void CPortLog::PutFrame(bool sent, const CEndpointV7& remote, const vexo::SockAddrV4* peer,
                        std::span<const std::uint8_t> bytes, std::size_t frameLength) {
  std::wstring line = sent ? L"> " : L"< ";
  line += remote.ToText();
  line += peer ? FormatIpPort(peer->HostOrder(), peer->Port()) : std::wstring(L" ");
  Put(line + Masked(bytes, frameLength));
}

void CBadLog::SetAfterError(AfterError after) {
  std::lock_guard lock(m_lock);
  m_after = std::move(after);
}

void CBadLog::After(bool shown) {
  AfterError after;
  {
    std::lock_guard lock(m_lock);
    // Copied under the lock but called outside it, so the hook may itself use functions that take
    // this lock.
    after = m_after;
  }
  if (after) after(shown);
}

void CBadLog::LogError(std::wstring_view text, std::uint32_t code, bool show) {
  const std::wstring line = FormatWinError(text, code);
  Put(line);
  if (show) vexo::ShowError(line);
  // Last, because the hook may end the process; the line and the box have to come before it.
  After(show);
}

void CBadLog::LogError(std::wstring_view text, std::span<const std::uint8_t> bytes, bool show) {
  std::wstring line(text);
  for (const auto b : bytes) line += vexo::Format(L" %02X", b);
  Put(line);
  if (show) vexo::ShowError(line);
  After(show);
}
