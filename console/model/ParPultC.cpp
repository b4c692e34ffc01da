/*
 * Keeps a connection's settings in step with its Pult element and finds the server's address. One
 * field table drives both directions: Load reads and Save writes through kFields, with pairs of
 * custom functions for values that are converted, enciphered or not written back. Both do nothing
 * while m_pult is null. ResolveServer works from the loaded settings, stores a newly resolved
 * address through Save, and falls back on the stored one when resolving fails. Reading or writing
 * a nonempty system key needs the environment's cipher, so that must be set first.
 */
#include "console/model/ParPultC.h"

#include "common/link/netdoc/Disp.h"
#include "console/model/XmlAttr.h"
#include "console/model/XmlFields.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

#include <type_traits>

namespace {

constexpr const wchar_t* kElement = L"Pult";
constexpr std::uint32_t kStrUsingIP = 34351;
constexpr std::size_t kMaxMessage = 1024;

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  // Kept apart from 0, which is a valid digit, so that HexPair can tell where to stop.
  return -1;
}

// A pair of characters read as a hexadecimal number that stops at the first non-digit.
std::uint8_t HexPair(std::wstring_view pair) {
  unsigned value = 0;
  for (wchar_t c : pair) {
    const int d = HexDigit(c);
    // "4G" gives 4 and "G4" gives 0, so bad text yields a smaller number instead of an error.
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return static_cast<std::uint8_t>(value);
}

[[noreturn]] void NoCipher(std::uint32_t strId, const wchar_t* name) {
  // Without the installation's settings key a system key is never kept in the clear.
  throw ErrorXML::FromResParam(strId, vexo::xmlcode::kFail, kElement, name);
}

using vexo::XmlReadSource;
using vexo::XmlWriteTarget;
using Custom = vexo::XmlCustom<CParPultC>;

// The index is a template argument so that one body serves three attributes and still fits the
// table's plain function pointers.
template <std::size_t I>
void ReadAddr(const XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CParPultC& p) {
  vexo::XmlReadKeep(e, tag, name, p.AddrServ[I], true);
}
template <std::size_t I>
void WriteAddr(const XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name, const CParPultC& p) {
  vexo::XmlSetAlways(e, tag, name, std::wstring_view(p.AddrServ[I]));
}
template <std::size_t I>
constexpr Custom kAddr{&ReadAddr<I>, &WriteAddr<I>};

// An address last resolved, as its dotted text; absent keeps it.
template <std::size_t I>
void ReadIP(const XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CParPultC& p) {
  if (!e.GetUtf8(name)) return;
  std::wstring text;
  vexo::XmlReadKeep(e, tag, name, text, true);
  p.IP[I] = IPv4FromText(text);
}
template <std::size_t I>
void WriteIP(const XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name, const CParPultC& p) {
  // The view points into a temporary string that lives until the end of this call, so XmlSetAlways
  // must not be handed a view kept for later.
  vexo::XmlSetAlways(e, tag, name, std::wstring_view(IPv4ToText(p.IP[I])));
}
template <std::size_t I>
constexpr Custom kIP{&ReadIP<I>, &WriteIP<I>};

// A port is stored as a 32-bit number and kept in its low 16 bits.
template <std::uint16_t CParPultC::*Port>
void ReadPort(const XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CParPultC& p) {
  // Starts from the current port, so a read that leaves the value alone writes the same port back.
  std::int32_t value = p.*Port;
  vexo::XmlReadKeep(e, tag, name, value);
  // A stored 70000 becomes 70000 - 65536 = 4464.
  p.*Port = static_cast<std::uint16_t>(value);
}
template <std::uint16_t CParPultC::*Port>
void WritePort(const XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name, const CParPultC& p) {
  vexo::XmlSetAlways(e, tag, name, std::int32_t{p.*Port});
}
template <std::uint16_t CParPultC::*Port>
constexpr Custom kPort{&ReadPort<Port>, &WritePort<Port>};

// Enciphered with the settings key; an empty key is no attribute.
void ReadSystemKey(const XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CParPultC& p) {
  if (!e.GetUtf8(name)) return;
  std::wstring stored;
  vexo::XmlReadKeep(e, tag, name, stored, true);
  // An absent attribute has already returned with the key kept, while one that is present but
  // empty clears it. Clearing before the cipher check also means that a throw leaves no old key
  // behind.
  p.SystemKey.clear();
  if (stored.empty()) return;
  if (p.Env() == nullptr || p.Env()->cipher == nullptr) NoCipher(kStrXmlRead, name);
  p.SystemKey = CParPultC::DecodeSystemKey(stored, *p.Env()->cipher);
}
void WriteSystemKey(const XmlWriteTarget& e, std::wstring_view tag, const wchar_t* name, const CParPultC& p) {
  // Removing the attribute keeps a key that was cleared in memory from surviving in the element.
  if (p.SystemKey.empty()) {
    e.Remove(name);
    return;
  }
  if (p.Env() == nullptr || p.Env()->cipher == nullptr) NoCipher(kStrXmlAdd, name);
  vexo::XmlSetAlways(e, tag, name,
                     std::wstring_view(CParPultC::EncodeSystemKey(p.SystemKey, *p.Env()->cipher)));
}

// The report client's database settings are only read: the console's saves leave the attributes
// as the connection's editor wrote them, and write none where there were none.
template <typename T, T CParPultC::*Field>
void ReadOnly(const XmlReadSource& e, std::wstring_view tag, const wchar_t* name, CParPultC& p) {
  // Without the attribute the field keeps its value. The branch below is chosen at compile time by
  // the field's type, so a flag goes through XmlReadFlag.
  if (!e.GetUtf8(name)) return;
  if constexpr (std::is_same_v<T, std::wstring>)
    vexo::XmlReadKeep(e, tag, name, p.*Field, true);
  else if constexpr (std::is_same_v<T, bool>)
    vexo::XmlReadFlag(e, tag, name, p.*Field);
  else
    vexo::XmlReadKeep(e, tag, name, p.*Field);
}
// Fills the table's write slot for fields that must not be saved, so that they still take part in
// reading.
void WriteNothing(const XmlWriteTarget&, std::wstring_view, const wchar_t*, const CParPultC&) {}
template <typename T, T CParPultC::*Field>
constexpr Custom kReadOnly{&ReadOnly<T, Field>, &WriteNothing};

// The SQL password: "PassWD", else "PassWDSQL".
void ReadSqlPassword(const XmlReadSource& e, std::wstring_view tag, const wchar_t*, CParPultC& p) {
  // The order matters: "PassWD" comes last, so when both attributes are present its value replaces
  // the other. The table's own name argument is not used.
  for (const wchar_t* name : {L"PassWDSQL", L"PassWD"})
    if (e.GetUtf8(name)) vexo::XmlReadKeep(e, tag, name, p.PasswordSQL, true);
}

// Read in the order they are written.
const vexo::XmlFieldTable<CParPultC, 34> kFields{{{
    {L"AddrServ", kAddr<0>},
    {L"AlterAddr1", kAddr<1>},
    {L"AlterAddr2", kAddr<2>},
    {L"IP", kIP<0>},
    {L"IP1", kIP<1>},
    {L"IP2", kIP<2>},
    {L"TotalAddr", &CParPultC::TotalAddr},
    {L"PortServ", kPort<&CParPultC::PortServ>},
    {L"PortLUZovrin", kPort<&CParPultC::PortLUZovrin>},
    {L"PortData", kPort<&CParPultC::PortData>},
    {L"Panora", &CParPultC::Panora},
    {L"UseCloud", &CParPultC::UseCloud},
    {L"UseDomain", &CParPultC::UseDomain},
    {L"Team", &CParPultC::Team},
    {L"User", &CParPultC::User},
    {L"Profil", &CParPultC::Profil},
    {L"Remote", &CParPultC::Remote},
    {L"SystemKey", Custom{&ReadSystemKey, &WriteSystemKey}},
    {L"EnableService", &CParPultC::EnableService},
    {L"URLService", &CParPultC::URLService},
    // The console's view options.
    {L"DirectGGSButton", &CParPultC::DirectGGSButton},
    {L"BigPanelLift", &CParPultC::BigPanelLift},
    {L"NoShowEventFromDisable", &CParPultC::NoShowEventFromDisable},
    {L"FullWindowsDinamics", &CParPultC::FullWindowsDinamics},
    {L"NewDinamics", &CParPultC::NewDinamics},
    {L"NewOnlyCall", &CParPultC::NewOnlyCall},
    {L"AvtoOpenVideo", &CParPultC::AvtoOpenVideo},
    {L"EnableProfil", &CParPultC::EnableProfil},
    {L"MSQL", kReadOnly<std::wstring, &CParPultC::MSQL>},
    {L"Trust", kReadOnly<std::int32_t, &CParPultC::Trust>},
    {L"UserSQL", kReadOnly<std::wstring, &CParPultC::UserSQL>},
    {L"PassWD", Custom{&ReadSqlPassword, &WriteNothing}},
    {L"ViaServer", kReadOnly<bool, &CParPultC::ViaServer>},
    {L"UsePostgreSQL", kReadOnly<bool, &CParPultC::UsePostgreSQL>},
}}};

}  // namespace

std::wstring CParPultC::EncodeSystemKey(const std::wstring& key, const vexo::SettingsCipher& cipher) {
  const std::string ansi = vexo::ToAnsi(key);
  vexo::SettingsCipher::Block block{};
  // Counts ANSI bytes, not characters. A longer key is cut at the block's size, and a shorter one
  // leaves zero bytes that DecodeSystemKey takes as the end.
  for (std::size_t i = 0; i < block.size() && i < ansi.size(); ++i)
    block[i] = static_cast<std::uint8_t>(ansi[i]);
  cipher.Encipher(block);
  std::wstring text;
  // Two digits for every byte, with a leading zero where needed: 5 is written "05".
  // DecodeSystemKey reads in pairs, so a single digit would shift the rest.
  for (const auto b : block) text += vexo::Format(L"%02X", b);
  return text;
}

std::wstring CParPultC::DecodeSystemKey(const std::wstring& text, const vexo::SettingsCipher& cipher) {
  // Sixteen digits make 8 bytes, so the block must hold at least that many; the cut keeps longer
  // text from writing past it.
  const std::wstring_view digits = std::wstring_view(text).substr(0, 16);
  vexo::SettingsCipher::Block block{};
  // An odd last digit is read alone, as a number from 0 to 15, and bytes with no digits stay 0.
  for (std::size_t i = 0; i * 2 < digits.size(); ++i) block[i] = HexPair(digits.substr(i * 2, 2));
  cipher.Decipher(block);
  std::string ansi;
  for (const auto b : block) {
    // The first zero byte ends the key, which strips the padding EncodeSystemKey added.
    if (b == 0) break;
    ansi += static_cast<char>(b);
  }
  return vexo::FromAnsi(ansi);
}

void CParPultC::Save() {
  if (m_pult == nullptr) return;
  // This changes the element in memory; writing the file is left to the owner of the list.
  kFields.Write(vexo::RequireElement(m_pult->Element, kElement), kElement, *this);
}

void CParPultC::Load() {
  if (m_pult == nullptr) return;
  kFields.Read(vexo::RequireElement(m_pult->Element, kElement), kElement, *this);
}

IPv4Bytes CParPultC::ResolveServer(int index) {
  // The index selects a slot in both AddrServ and IP, so it is checked before either is touched.
  if (index < 0 || index > 2 || m_env == nullptr || m_env->shell == nullptr)
    throw ErrorXML(vexo::Format(L"ResolveServer(%d)", index), vexo::xmlcode::kInvalidArg);
  vexo::ConsoleShell& shell = *m_env->shell;
  const std::uint16_t port = UseCloud ? kCloudPort : PortServ;
  // In cloud mode the host and port come from elsewhere, but the index still decides which IP slot
  // keeps the result.
  const std::wstring host = UseCloud ? shell.CloudHost() : AddrServ[static_cast<std::size_t>(index)];
  const auto resolved = m_env->resolve(vexo::ToAnsi(host), std::to_string(port));
  // A reference, so assigning to it below updates the stored address that Save then writes.
  IPv4Bytes& kept = IP[static_cast<std::size_t>(index)];
  IPv4Bytes result{};
  if (resolved) {
    result = resolved->Octets();
    kept = result;
    Save();  // into the element; the file follows with the next save of the list
  } else {
    std::wstring reason = resolved.Error().Text();
    // Limits the resolver's text alone; the host and the address added later come on top.
    if (reason.size() > kMaxMessage) reason.resize(kMaxMessage);
    std::wstring message = host + L" - " + reason;
    // An address of four zero bytes means that none was ever stored, so there is nothing to fall
    // back on. The throw leaves the shell's server address as it was.
    if (kept == IPv4Bytes{}) throw ErrorXML(message, 0);
    message += StrFromRes(kStrUsingIP) + IPv4ToText(kept);
    shell.Put(message);
    shell.InfoMsg(message, false, 5);
    result = kept;
  }
  // Reached with a new address as well as a stored one, so the shell gets the same address that
  // the caller does.
  shell.SetServerAddress(result);
  return result;
}
