#pragma once
// The values of the connection window of Setrano (its first page) and Flasmo (its dialog): their
// profile entries in section "Param", their checks, which controls each kind opens, and Flasmo's
// device list. Plain values; GUI thread (the profile is read afresh on each call).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/ToolApp.h"

struct ConnectValues {
  std::wstring port = L"COM1";
  std::uint32_t address = 0;  // host order
  std::int32_t ipPort = 46000;
  std::wstring key;
  std::int32_t ident = 0;
  int kind = kTypCom;
  std::int32_t device = 2;  // Flasmo
};

// Section "Param" of the tool's profile: "Port", "TypConnect", "IPAddr", "IPPort", "Ident" and
// (Flasmo) "CodDev"; absent or unreadable entries keep the defaults (Flasmo: identifier 2).
ConnectValues LoadConnectValues(ToolKind tool);
void SaveConnectValues(ToolKind tool, const ConnectValues& values);

// The field the data exchange refuses first, with the platform's message; none when all hold.
// UDP port 1..65535 (Flasmo 5000..65535), key at most 16 characters, identifier 1..16711678 for
// the network kinds.
struct FieldError {
  int control;
  std::wstring text;
};
std::optional<FieldError> ValidateConnect(ToolKind tool, const ConnectValues& values);

// The controls that the kind opens.
struct EnabledControls {
  bool port, address, ipPort, key, ident;
};
EnabledControls EnableByType(int kind);

// Flasmo's device list: "000 лифтовой блок", "002 голосовой конвертер", "254 ПУ кабины", "253 ПУ
// приямка", then "251 ПУ этажа 1" down to "188 ПУ этажа 64". Code 252 has none.
std::vector<std::wstring> DeviceList(CToolApp& app);
// The entry that begins with the code as "%03d"; -1 when none.
int FindDevice(const std::vector<std::wstring>& list, std::wstring_view code);

// "%d.%d.%d.%d" as an IPv4 address in host order; what is missing counts as 0.
std::uint32_t IPv4HostOrder(std::wstring_view text);

// The values of a command-line start: kind 3 with -u, else 1; address, port and identifier.
ConnectValues CommandLineValues(const ToolSwitches& line, ConnectValues values);

// Control ids of the values, as the window numbers them (Setrano; Flasmo's are 1000 higher
// except the radio buttons of the cloud).
inline constexpr int kCtlPort = 1000, kCtlAddress = 1043, kCtlIpPort = 1044, kCtlKey = 1045, kCtlIdent = 1047;
