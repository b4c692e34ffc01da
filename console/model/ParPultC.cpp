#include "console/model/ParPultC.h"

#include <utility>

#include "common/link/netdoc/Disp.h"
#include "console/model/XmlAttr.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

using vexo::XmlNode;

namespace {

constexpr const wchar_t* kElement = L"Pult";
constexpr const wchar_t* kAddrNames[3] = {L"AddrServ", L"AlterAddr1", L"AlterAddr2"};
constexpr const wchar_t* kIPNames[3] = {L"IP", L"IP1", L"IP2"};
constexpr std::uint32_t kStrUsingIP = 34351;
constexpr std::size_t kMaxMessage = 1024;

// The console's view options, written and read in this order after "URLService".
constexpr std::pair<const wchar_t*, bool CParPultC::*> kViewFlags[] = {
    {L"DirectGGSButton", &CParPultC::DirectGGSButton},
    {L"BigPanelLift", &CParPultC::BigPanelLift},
    {L"NoShowEventFromDisable", &CParPultC::NoShowEventFromDisable},
    {L"FullWindowsDinamics", &CParPultC::FullWindowsDinamics},
    {L"NewDinamics", &CParPultC::NewDinamics},
    {L"NewOnlyCall", &CParPultC::NewOnlyCall},
    {L"AvtoOpenVideo", &CParPultC::AvtoOpenVideo},
    {L"EnableProfil", &CParPultC::EnableProfil},
};

void SetFlag(const XmlNode& e, const wchar_t* name, bool value) {
  vexo::XmlSetFlag(e, kElement, name, value);
}

void GetFlag(const XmlNode& e, const wchar_t* name, bool& field) {
  vexo::XmlReadFlag(e, kElement, name, field);
}

void GetPort(const XmlNode& e, const wchar_t* name, std::uint16_t& field) {
  std::int32_t value = field;
  vexo::XmlReadKeep(e, kElement, name, value);
  field = static_cast<std::uint16_t>(value);
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// A pair of characters read as a hexadecimal number that stops at the first non-digit.
std::uint8_t HexPair(std::wstring_view pair) {
  unsigned value = 0;
  for (wchar_t c : pair) {
    const int d = HexDigit(c);
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return static_cast<std::uint8_t>(value);
}

[[noreturn]] void NoCipher(std::uint32_t strId) {
  // Without the installation's settings key a system key is never kept in the clear.
  throw ErrorXML::FromResParam(strId, vexo::xmlcode::kFail, kElement, L"SystemKey");
}

}  // namespace

std::wstring CParPultC::EncodeSystemKey(const std::wstring& key, const vexo::SettingsCipher& cipher) {
  const std::string ansi = vexo::ToAnsi(key);
  vexo::SettingsCipher::Block block{};
  for (std::size_t i = 0; i < block.size() && i < ansi.size(); ++i)
    block[i] = static_cast<std::uint8_t>(ansi[i]);
  cipher.Encipher(block);
  std::wstring text;
  for (const auto b : block) text += vexo::Format(L"%02X", b);
  return text;
}

std::wstring CParPultC::DecodeSystemKey(const std::wstring& text, const vexo::SettingsCipher& cipher) {
  const std::wstring_view digits = std::wstring_view(text).substr(0, 16);
  vexo::SettingsCipher::Block block{};
  for (std::size_t i = 0; i * 2 < digits.size(); ++i) block[i] = HexPair(digits.substr(i * 2, 2));
  cipher.Decipher(block);
  std::string ansi;
  for (const auto b : block) {
    if (b == 0) break;
    ansi += static_cast<char>(b);
  }
  return vexo::FromAnsi(ansi);
}

void CParPultC::Save() {
  if (m_pult == nullptr) return;
  const XmlNode& e = vexo::RequireElement(m_pult->Element, kElement);
  for (std::size_t i = 0; i < 3; ++i) vexo::XmlSetAlways(e, kElement, kAddrNames[i], AddrServ[i]);
  for (std::size_t i = 0; i < 3; ++i) vexo::XmlSetAlways(e, kElement, kIPNames[i], IPv4ToText(IP[i]));
  vexo::XmlSetAlways(e, kElement, L"TotalAddr", TotalAddr);
  vexo::XmlSetAlways(e, kElement, L"PortServ", std::int32_t{PortServ});
  vexo::XmlSetAlways(e, kElement, L"PortLUZovrin", std::int32_t{PortLUZovrin});
  vexo::XmlSetAlways(e, kElement, L"PortData", std::int32_t{PortData});
  vexo::XmlSetAlways(e, kElement, L"Panora", Panora);
  SetFlag(e, L"UseCloud", UseCloud);
  SetFlag(e, L"UseDomain", UseDomain);
  vexo::XmlSetAlways(e, kElement, L"Team", Team);
  vexo::XmlSetAlways(e, kElement, L"User", User);
  vexo::XmlSetAlways(e, kElement, L"Profil", Profil);
  SetFlag(e, L"Remote", Remote);
  if (SystemKey.empty()) {
    e.RemoveAttribute(L"SystemKey");
  } else {
    if (m_env == nullptr || m_env->cipher == nullptr) NoCipher(kStrXmlAdd);
    vexo::XmlSetAlways(e, kElement, L"SystemKey", EncodeSystemKey(SystemKey, *m_env->cipher));
  }
  SetFlag(e, L"EnableService", EnableService);
  vexo::XmlSetAlways(e, kElement, L"URLService", URLService);
  for (const auto& [name, field] : kViewFlags) SetFlag(e, name, this->*field);
}

void CParPultC::Load() {
  if (m_pult == nullptr) return;
  const XmlNode& e = vexo::RequireElement(m_pult->Element, kElement);
  for (std::size_t i = 0; i < 3; ++i) vexo::XmlReadKeep(e, kElement, kAddrNames[i], AddrServ[i], true);
  for (std::size_t i = 0; i < 3; ++i) {
    std::wstring text;
    if (!e.GetAttribute(kIPNames[i])) continue;
    vexo::XmlReadKeep(e, kElement, kIPNames[i], text, true);
    IP[i] = IPv4FromText(text);
  }
  vexo::XmlReadKeep(e, kElement, L"TotalAddr", TotalAddr);
  GetPort(e, L"PortServ", PortServ);
  GetPort(e, L"PortLUZovrin", PortLUZovrin);
  GetPort(e, L"PortData", PortData);
  vexo::XmlReadKeep(e, kElement, L"Panora", Panora, true);
  GetFlag(e, L"UseCloud", UseCloud);
  GetFlag(e, L"UseDomain", UseDomain);
  vexo::XmlReadKeep(e, kElement, L"Team", Team, true);
  vexo::XmlReadKeep(e, kElement, L"User", User, true);
  vexo::XmlReadKeep(e, kElement, L"Profil", Profil, true);
  GetFlag(e, L"Remote", Remote);
  if (e.GetAttribute(L"SystemKey")) {
    std::wstring stored;
    vexo::XmlReadKeep(e, kElement, L"SystemKey", stored, true);
    SystemKey.clear();
    if (!stored.empty()) {
      if (m_env == nullptr || m_env->cipher == nullptr) NoCipher(kStrXmlRead);
      SystemKey = DecodeSystemKey(stored, *m_env->cipher);
    }
  }
  GetFlag(e, L"EnableService", EnableService);
  vexo::XmlReadKeep(e, kElement, L"URLService", URLService, true);
  for (const auto& [name, field] : kViewFlags) GetFlag(e, name, this->*field);
}

IPv4Bytes CParPultC::ResolveServer(int index) {
  if (index < 0 || index > 2 || m_env == nullptr || m_env->shell == nullptr)
    throw ErrorXML(vexo::Format(L"ResolveServer(%d)", index), vexo::xmlcode::kInvalidArg);
  vexo::ConsoleShell& shell = *m_env->shell;
  const std::uint16_t port = UseCloud ? kCloudPort : PortServ;
  const std::wstring host = UseCloud ? shell.CloudHost() : AddrServ[static_cast<std::size_t>(index)];
  const auto resolved = m_env->resolve(vexo::ToAnsi(host), std::to_string(port));
  IPv4Bytes& kept = IP[static_cast<std::size_t>(index)];
  IPv4Bytes result{};
  if (resolved) {
    result = resolved->Octets();
    kept = result;
    Save();  // into the element; the file follows with the next save of the list
  } else {
    std::wstring reason = resolved.Error().Text();
    if (reason.size() > kMaxMessage) reason.resize(kMaxMessage);
    std::wstring message = host + L" - " + reason;
    if (kept == IPv4Bytes{}) throw ErrorXML(message, 0);
    message += StrFromRes(kStrUsingIP) + IPv4ToText(kept);
    shell.Put(message);
    shell.InfoMsg(message, false, 5);
    result = kept;
  }
  shell.SetServerAddress(result);
  return result;
}
