/*
 * Holds the decisions behind the parameters dialog, apart from its widgets. CheckHour judges the
 * typed text; SaveParams writes the accepted values into the app's configuration and sends it over
 * a connection the caller must already have opened.
 */
#include "update/runner/ParamRules.h"

#include <cwctype>

#include "common/link/errors/ErrorXML.h"
#include "platform/text/Format.h"
#include "update/service/lib/ErrorUPD.h"

namespace vexo::novira {

HourCheck CheckHour(const std::wstring& text) {
  std::size_t at = 0;
  const auto blanks = [&] {
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
  };
  blanks();
  const std::size_t start = at;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) ++at;
  const std::size_t digits = at;
  while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') ++at;
  const std::size_t end = at;
  blanks();
  // Refuses text without digits, with anything but blanks after them, or with more than nine
  // digits. Nine always fit in 32 bits, so " 07 " gives 7 while "0000000003" is refused here and
  // never reaches the range check.
  if (end == digits || at != text.size() || end - digits > 9) return {std::nullopt, L"Введите целое число."};
  const int hour = TextToInt(std::wstring_view(text).substr(start, end - start));
  if (hour < 0 || hour > 23) return {std::nullopt, Format(L"Введите целое число от %d до %d.", 0, 23)};
  return {hour, {}};
}

ParamValues ConfiguredValues(CNoviraApp& app) {
  const renovo::CUpdateCFG& cfg = app.Config();
  return {cfg.HourStart, cfg.ManualOnly, cfg.DisableUpdate};
}

std::optional<std::wstring> SaveParams(CNoviraApp& app, const ParamValues& values) {
  renovo::CUpdateCFG& cfg = app.Config();
  cfg.HourStart = values.hour;
  cfg.ManualOnly = values.manualOnly;
  cfg.DisableUpdate = values.disableUpdate;
  // Only empty fields are filled, so an address or name already configured wins over the command
  // line.
  if (cfg.PathStruct.empty()) cfg.PathStruct = app.Line().m_strDefineXML;
  if (cfg.NameSoft.empty()) cfg.NameSoft = app.Line().m_strNameSoft;
  std::optional<std::pair<std::wstring, HRESULT>> failure;
  try {
    cfg.XMLSave();
    const std::wstring text = cfg.GetXML();
    renovo::IRenovoMng* service = app.Service();
    const HRESULT hr = service ? service->SetConfig(text) : renovo::RPC_S_SERVER_UNAVAILABLE;
    if (hr < 0) failure.emplace(L"m_pIRenovo->SetConfig", hr);
  } catch (const renovo::ErrorUPD& e) {
    failure.emplace(e.Text(), e.Code());
  }
  // Runs before the message box, so the connection is not held while the user reads it.
  app.Disconnect();
  if (!failure) return std::nullopt;
  const std::wstring message = FormatWinError(failure->first, static_cast<std::uint32_t>(failure->second));
  app.Frame().MessageBox(message);
  return message;
}

}  // namespace vexo::novira
