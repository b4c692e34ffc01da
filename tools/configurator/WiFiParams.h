#pragma once
// The WiFi page of a type-14 unit: the outside network it may join and its own network (names,
// passwords, the allowed bits of byte 1920, the channel in 1921), and the module's live state
// from the answer to command 9. A live answer fills what it carries; the rest stays. Plain
// values and functions.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/configurator/PageFields.h"

inline constexpr std::size_t kWiFiOutsideName = 1792, kWiFiOutsidePassword = 1824, kWiFiOwnName = 1856,
                             kWiFiOwnPassword = 1888, kWiFiFlags = 1920, kWiFiChannel = 1921;
inline constexpr std::uint8_t kCmdWiFiState = 9, kWiFiStateAsk = 2;
inline constexpr std::uint32_t kStrNoOutsideName = 1078, kStrOwnPasswordShort = 1077, kStrWiFiState = 1088,
                               kStrBuiltIn = 1093, kStrStaOff = 1096, kStrStaOn = 1097;

struct WiFiSettings {
  bool outside = false, own = false;
  std::wstring outsideName, outsidePassword, ownName, ownPassword;
  int channel = 1;
  std::uint8_t flags = 0;  // byte 1920 as read: its bits 2..7 stay
  bool changed = false;
};

// Reads the fields; a channel of 0 or above 14 shows 1, allows neither network and writes 0
// into byte 1920 at once.
WiFiSettings ReadWiFi(CParamImage& image);
std::optional<PageError> CheckWiFi(const WiFiSettings& s);
// The three texts the page edits, byte 1920's two bits and the channel; the own network's name
// is never written.
void WriteWiFi(CParamImage& image, const WiFiSettings& s);

struct WiFiState {
  int kind = 255;
  std::optional<std::array<std::uint8_t, 3>> version;
  std::optional<int> station, connection;
  std::uint32_t ip = 0, mask = 0, gateway = 0;
  std::optional<std::array<std::uint8_t, 6>> mac;
  std::optional<std::uint8_t> rssi;
};
void TakeWiFiState(std::span<const std::uint8_t> data, WiFiState& state);

// "IDLE" .. "GOT_IP", empty for any other.
std::wstring ConnectionStateName(int state);
// The text id of the station mode, or 0 when the number itself is shown.
std::uint32_t StationTextId(int mode);
// "-%02d dB" of 256 minus the byte; empty for 0.
std::wstring RssiText(std::uint8_t rssi);
std::wstring MacText(const std::array<std::uint8_t, 6>& mac);
