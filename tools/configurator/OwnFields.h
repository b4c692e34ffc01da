#pragma once
// The own network page's settings in the parameter image (connection type, data and voice ports,
// address, mask, gateway, DNS server, PPPoE login and password) and the state of the unit's
// network interface from its command-4 answer. Plain values and functions. GUI thread.
//
// The PPPoE password goes from its edit into the image only; it is never logged.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/configurator/PageFields.h"

inline constexpr int kOwnDhcp = 0, kOwnStatic = 1, kOwnPppoe = 2;
inline constexpr std::size_t kOwnPassword = 1344;
inline constexpr int kCtlOwnDataPort = 1023, kCtlOwnVoicePort = 1024, kCtlOwnLogin = 1066,
                     kCtlOwnPassword = 1067;
inline constexpr std::uint32_t kStrCableOff = 1064, kStrCableOn = 1065, kStrDhcp = 1066, kStrStatic = 1067,
                               kStrPppoe = 1068;

struct OwnSettings {
  int type = kOwnDhcp;
  std::uint32_t dataPort = 46000, voicePort = 46001;
  std::uint32_t ip = 0, mask = 0, gateway = 0, dns = 0;  // host order
  std::wstring login, password;
};
// The settings as the page shows them; `changed` tells that the image held a value the page
// replaced (an unknown type, an erased port or address), so that leaving writes it back.
OwnSettings ReadOwn(const CParamImage& image, bool& changed);

// The controls as the user left them.
struct OwnInput {
  int type = kOwnDhcp;
  std::wstring dataPort, voicePort;
  std::uint32_t ip = 0, mask = 0, gateway = 0, dns = 0;
  std::wstring login, password;
};
std::optional<PageError> CheckOwn(const OwnInput& input);
void WriteOwn(CParamImage& image, const OwnInput& input);
// Which controls the type opens: the addresses for static, login and password for PPPoE.
struct OwnEnabled {
  bool addresses, account;
};
OwnEnabled OwnEnabling(int type);

// The interface as command 4 last told it.
struct OwnState {
  std::wstring mac;
  bool cable = false;
  int type = -1;
  std::uint32_t dataPort = 0, voicePort = 0;
  std::uint32_t ip = 0, mask = 0, gateway = 0, dhcp = 0, dns = 0;
  int state = -1;
  bool received = false;  // an answer came since the link opened
};
// The answer's data behind the command byte; a short answer fills what it carries. Mask and
// gateway read 0 under PPPoE, the DHCP server 0 unless the type is DHCP, and the DNS server only
// from an answer of at least 41 bytes.
void TakeOwnState(OwnState& state, std::span<const std::uint8_t> data);
// "INIT" .. "CONNECT ESTABLISHED MS CHAP V2", "ERROR 128".."ERROR 138", else "Status %d".
std::wstring InterfaceStateText(int code);
