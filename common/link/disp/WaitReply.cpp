/*
 * Cuts outgoing texts into parts and gathers received ones in a map ordered by number, so parts
 * may arrive in any order and still join correctly.
 */
#include "common/link/disp/WaitReply.h"

std::vector<std::wstring> CWaitReply::CutText(const std::wstring& text) {
  std::vector<std::wstring> parts(1);
  std::size_t units = 0;
  for (wchar_t c : text) {
    const std::size_t n = static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
    if (units + n > CDispMsg::kTextPartChars) {
      parts.emplace_back();
      units = 0;
    }
    parts.back() += c;
    units += n;
  }
  return parts;
}

void CWaitReply::AddPart(std::uint32_t part, std::wstring text) {
  if (part == 0) return;  // a repetition of the start
  m_parts.emplace(part, std::move(text));
}

std::vector<std::uint32_t> CWaitReply::MissingParts() const {
  std::vector<std::uint32_t> missing;
  std::uint32_t expect = 1;
  // With 1, 2 and 5 held, expect stands at 3 when 5 comes up, so 3 and 4 are added.
  for (const auto& [n, text] : m_parts) {
    for (; expect < n; ++expect) missing.push_back(expect);
    expect = n + 1;
  }
  return missing;
}

std::wstring CWaitReply::Joined() const {
  std::wstring out;
  for (const auto& [n, text] : m_parts) out += text;
  return out;
}
