/*
 * Starts a language switch: stores the choice, drops the old connection, opens a new one and turns
 * a failed step into text.
 */
#include "update/language/GlossanSession.h"

#include "common/link/errors/ErrorXML.h"
#include "update/service/lib/Language.h"

namespace vexo::glossan {

std::optional<std::wstring> CGlossanSession::Start(const std::wstring& land) {
  renovo::WriteLanguage(land);
  Drop();
  const auto failure = StartLanguageSwitch(m_connect, m_sink, L"theApp.m_pIRenovo", L"Glossan", land, m_rootPath, m_pIRenovo);
  // No value means success.
  if (!failure) return std::nullopt;
  return FormatWinError(failure->step, static_cast<std::uint32_t>(failure->hr));
}

}  // namespace vexo::glossan
