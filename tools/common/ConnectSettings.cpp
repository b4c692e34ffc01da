/*
 * Loads, saves and checks the values with which the Setrano and Flasmo tools reach a unit, and
 * supplies their dialogs with control states and a device list. A ConnectValues travels through
 * the functions and no state is kept between calls. Defaults stand in for what the profile lacks,
 * and CommandLineValues lays the switches over a given set. The key is checked here, but neither
 * loaded nor saved.
 */
#include "tools/common/ConnectSettings.h"

#include <cwchar>

#include "common/link/crypto/Digest.h"
#include "common/link/v7/EndpointV7.h"
#include "platform/profile/AppProfile.h"
#include "platform/text/Format.h"

namespace {

constexpr wchar_t kSection[] = L"Param";

vexo::AppProfile Profile(ToolKind tool) { return vexo::AppProfile(tool == ToolKind::Setrano ? L"Setrano" : L"Flasmo"); }

// The fallback covers a missing or empty entry; other text goes to SwitchNumber as it is.
std::int32_t ReadInt(const vexo::AppProfile& p, const wchar_t* name, std::int32_t fallback) {
  const std::wstring text = p.GetProfileString(kSection, name);
  if (text.empty()) return fallback;
  return SwitchNumber(text);
}

constexpr std::uint32_t kStrCabin = 2296, kStrPit = 2297, kStrFloor = 2298;

}  // namespace

ConnectValues LoadConnectValues(ToolKind tool) {
  const vexo::AppProfile p = Profile(tool);
  ConnectValues v;
  // Set before the profile is read, because v.ident is also the fallback for a missing Ident entry
  // below.
  if (tool == ToolKind::Flasmo) v.ident = 2;
  v.port = p.GetProfileString(kSection, L"Port", L"COM1");
  v.kind = ReadInt(p, L"TypConnect", v.kind);
  // The address is stored as one unsigned decimal number, not in dotted form; text that is no
  // number gives 0.
  v.address = static_cast<std::uint32_t>(std::wcstoul(p.GetProfileString(kSection, L"IPAddr", L"0").c_str(), nullptr, 10));
  v.ipPort = ReadInt(p, L"IPPort", v.ipPort);
  v.ident = ReadInt(p, L"Ident", v.ident);
  if (tool == ToolKind::Flasmo) v.device = ReadInt(p, L"CodDev", v.device);
  return v;
}

void SaveConnectValues(ToolKind tool, const ConnectValues& v) {
  vexo::AppProfile p = Profile(tool);
  p.WriteProfileString(kSection, L"Port", v.port);
  p.WriteProfileString(kSection, L"TypConnect", std::to_wstring(v.kind));
  p.WriteProfileString(kSection, L"IPAddr", std::to_wstring(v.address));
  p.WriteProfileString(kSection, L"IPPort", std::to_wstring(v.ipPort));
  p.WriteProfileString(kSection, L"Ident", std::to_wstring(v.ident));
  if (tool == ToolKind::Flasmo) p.WriteProfileString(kSection, L"CodDev", std::to_wstring(v.device));
}

// Returns the first error found, in the order port, key, identifier. The port is checked for all
// connection kinds, the identifier only for kinds above kTypCom.
std::optional<FieldError> ValidateConnect(ToolKind tool, const ConnectValues& v) {
  // Flasmo's control numbers lie 1000 above Setrano's, so the error points at the right dialog's
  // field.
  const int offset = tool == ToolKind::Setrano ? 0 : 1000;
  const std::int32_t lowPort = tool == ToolKind::Setrano ? 1 : 5000;
  auto range = [](std::int64_t low, std::int64_t high) {
    return vexo::Format(L"Введите целое число от %d до %d.", low, high);
  };
  if (v.ipPort < lowPort || v.ipPort > 65535) return FieldError{kCtlIpPort + offset, range(lowPort, 65535)};
  if (v.key.size() > 16) return FieldError{kCtlKey + offset, L"Введите не более 16 символов."};
  // Identifiers above 16711678 cannot be carried by a frame: the unit endpoint would stay the old one.
  if (v.kind > kTypCom && (v.ident < 1 || v.ident > kMaxIdentV7))
    return FieldError{kCtlIdent + offset, range(1, kMaxIdentV7)};
  return std::nullopt;
}

EnabledControls EnableByType(int kind) {
  return {kind == kTypCom, kind == kTypIp, kind == kTypIp, kind == kTypIp || kind == kTypCloudKey, kind > kTypCom};
}

std::vector<std::wstring> DeviceList(CToolApp& app) {
  std::vector<std::wstring> list{app.LoadStr(2294), app.LoadStr(2295), L"254 " + app.LoadStr(kStrCabin),
                                 L"253 " + app.LoadStr(kStrPit)};
  // Codes fall as floors rise: 251 is floor 1 (252 - 251) and 188 is floor 64, which makes 64
  // entries after the four fixed ones.
  for (int code = 251; code >= 188; --code)
    list.push_back(vexo::Format(L"%d ", code) + app.LoadStr(kStrFloor) + vexo::Format(L" %d", 252 - code));
  return list;
}

// Compares beginnings and takes the first match, so a short code such as "25" can stop at the
// "254" entry. An empty code matches the first entry; -1 means no match.
int FindDevice(const std::vector<std::wstring>& list, std::wstring_view code) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].starts_with(code)) return static_cast<int>(i);
  return -1;
}

std::uint32_t IPv4HostOrder(std::wstring_view text) {
  const IPv4Bytes a = IPv4FromText(text);
  // The first byte becomes the highest: bytes 1, 2, 3, 4 give 0x01020304, or 16909060.
  return (std::uint32_t(a[0]) << 24) | (std::uint32_t(a[1]) << 16) | (std::uint32_t(a[2]) << 8) | a[3];
}

// Works on a copy, so the caller's set is unchanged; COM port and device keep the values passed
// in.
ConnectValues CommandLineValues(const ToolSwitches& line, ConnectValues v) {
  v.kind = line.cloudKey ? kTypCloudKey : kTypIp;
  v.address = IPv4HostOrder(line.address);
  v.ipPort = line.port;
  v.ident = line.ident;
  return v;
}
