/*
 * Moves the WiFi page's settings between the parameter image and WiFiSettings, and turns a state
 * answer into WiFiState and its display texts. ReadWiFi keeps the whole flag byte so that
 * WriteWiFi can put back the bits the page does not show. WriteWiFi checks nothing itself, so
 * CheckWiFi has to pass first.
 */
#include "tools/configurator/WiFiParams.h"

#include "platform/text/Format.h"

WiFiSettings ReadWiFi(CParamImage& image) {
  WiFiSettings s;
  s.outsideName = ReadPrintableText(image, kWiFiOutsideName);
  s.outsidePassword = ReadPrintableText(image, kWiFiOutsidePassword);
  s.ownName = ReadPrintableText(image, kWiFiOwnName);
  s.ownPassword = ReadPrintableText(image, kWiFiOwnPassword);
  s.flags = image.Byte(kWiFiFlags);
  s.channel = image.Byte(kWiFiChannel);
  if (s.channel == 0 || s.channel > 14) {
    s.channel = 1;
    s.flags = 0;
    s.changed = true;
    // Only the flag byte is corrected here; the bad channel stays in the image until WriteWiFi
    // stores the 1. The changed flag tells the caller that reading altered the image.
    image.SetParamByte(kWiFiFlags, std::span(&s.flags, 1));
  }
  s.outside = s.flags & 1;
  s.own = (s.flags >> 1) & 1;
  return s;
}

std::optional<PageError> CheckWiFi(const WiFiSettings& s) {
  if (s.outside && s.outsideName.empty()) return PageError{0, kStrNoOutsideName, {}, true};
  if (s.own && ImageTextLength(s.ownPassword) < 8) return PageError{0, kStrOwnPasswordShort, {}, true};
  return CheckRange(s.channel, 1, 14);
}

void WriteWiFi(CParamImage& image, const WiFiSettings& s) {
  WriteText32(image, kWiFiOutsideName, s.outsideName);
  WriteText32(image, kWiFiOutsidePassword, s.outsidePassword);
  WriteText32(image, kWiFiOwnPassword, s.ownPassword);
  // Bits 2..7 come from the byte as read: 0xA7 with only the own network allowed becomes 0xA6.
  const std::uint8_t bytes[2] = {
      static_cast<std::uint8_t>((s.flags & 0xFC) | (s.outside ? 1 : 0) | (s.own ? 2 : 0)),
      static_cast<std::uint8_t>(s.channel)};
  image.SetParamByte(kWiFiFlags, bytes);
}

namespace {

std::uint32_t BigEndian(std::span<const std::uint8_t> d, std::size_t at) {
  return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) |
         d[at + 3];
}

}  // namespace

void TakeWiFiState(std::span<const std::uint8_t> d, WiFiState& st) {
  // True when n bytes from the given place lie inside the answer. Each field is tested by itself,
  // so a short answer leaves the later fields as they were.
  const auto has = [&](std::size_t at, std::size_t n = 1) { return at + n <= d.size(); };
  if (has(1)) st.kind = d[1];
  if (has(6, 3)) st.version = std::array<std::uint8_t, 3>{d[6], d[7], d[8]};
  if (has(16)) st.station = d[16];
  if (has(19)) st.connection = d[19];
  if (has(20, 4)) st.ip = BigEndian(d, 20);
  if (has(24, 4)) st.mask = BigEndian(d, 24);
  if (has(28, 4)) st.gateway = BigEndian(d, 28);
  if (has(32, 6)) st.mac = std::array<std::uint8_t, 6>{d[32], d[33], d[34], d[35], d[36], d[37]};
  // Two texts of their own lengths stand before the signal byte.
  if (!has(40)) return;
  // Lengths 4 and 3 put the second length at 45 and the signal byte at 50.
  const std::size_t l1 = d[40];
  if (!has(41 + l1)) return;
  const std::size_t l2 = d[41 + l1];
  if (has(43 + l1 + l2)) st.rssi = d[43 + l1 + l2];
}

std::wstring ConnectionStateName(int state) {
  static const wchar_t* const kNames[] = {L"IDLE",        L"CONNECTING",   L"WRONG_PASSWORD",
                                          L"NO_AP_FOUND", L"CONNECT_FAIL", L"GOT_IP"};
  return state >= 0 && state < 6 ? kNames[state] : L"";
}

std::uint32_t StationTextId(int mode) {
  if (mode == 1 || mode == 3) return kStrStaOn;
  if (mode == 0 || mode == 2) return kStrStaOff;
  return 0;
}

// The byte is a negative number in two's complement: 200 gives 256 - 200 and shows as -56 dB.
std::wstring RssiText(std::uint8_t rssi) { return rssi == 0 ? L"" : vexo::Format(L"-%02d dB", 256 - rssi); }

std::wstring MacText(const std::array<std::uint8_t, 6>& m) {
  return vexo::Format(L"%02x%02x%02x%02x%02x%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}
