/*
 * Handles the MQTT settings stored in the parameter image and the client's live state. Settings go
 * from ReadMqtt through CheckMqtt to WriteMqtt, with the original flags byte carried along so that
 * bits the page does not show survive. TakeMqttState merges an answer into a state kept by the
 * caller, and the two name functions turn its codes into text.
 */
#include "tools/configurator/MqttParams.h"

#include <map>

MqttSettings ReadMqtt(const CParamImage& image) {
  MqttSettings s;
  s.flags = image.Byte(kMqttFlags);
  // Bit 7 means off, so an erased flags byte reads as disabled.
  s.enabled = !(s.flags & 0x80);
  s.retained = s.flags & 0x40;
  // MQTT has QoS levels 0 to 2; the bit pattern 3, which an erased byte also gives, is taken as 0.
  const auto qos = [](int bits) { return bits == 3 ? 0 : bits; };
  s.qosPublish = qos(s.flags & 3);
  s.qosSubscribe = qos((s.flags >> 4) & 3);
  s.broker = ReadPrintableText(image, kMqttBroker);
  s.login = ReadPrintableText(image, kMqttLogin);
  s.password = ReadPrintableText(image, kMqttPassword);
  s.topic = ReadPrintableText(image, kMqttTopic);
  s.port = (image.Byte(kMqttPort) << 8) | image.Byte(kMqttPort + 1);
  // An erased port gets the default, and the page is marked changed because the image does not
  // hold that value yet.
  if (s.port == 0xFFFF) {
    s.port = kMqttDefaultPort;
    s.changed = true;
  }
  return s;
}

std::optional<PageError> CheckMqtt(const MqttSettings& s) {
  // A disabled client is not checked at all, so its fields may be empty or out of range.
  if (!s.enabled) return std::nullopt;
  // The length is measured by ImageTextLength, not by the string's own size.
  const auto fits = [](const std::wstring& t) { return ImageTextLength(t) <= kImageTextMax; };
  if (s.broker.empty() || !fits(s.broker)) return PageError{0, kStrNoBroker, {}};
  if (auto refused = CheckRange(s.port, 1024, 65534)) return refused;
  if (s.login.empty() || !fits(s.login)) return PageError{0, kStrNoLogin, {}};
  if (!fits(s.password)) return PageError{0, 0, LengthText(kImageTextMax)};
  if (s.topic.empty() || !fits(s.topic)) return PageError{0, kStrNoTopic, {}};
  return std::nullopt;
}

void WriteMqtt(CParamImage& image, const MqttSettings& s) {
  // Enabled and retained, subscribe QoS 1, publish QoS 2 and no kept bits give 0x40 + 0x10 + 0x02
  // = 0x52. Port 1883 follows as 0x07, 0x5B.
  const std::uint8_t bytes[3] = {
      static_cast<std::uint8_t>((s.flags & 0x0C) | (s.enabled ? 0 : 0x80) | (s.retained ? 0x40 : 0) |
                                ((s.qosSubscribe & 3) << 4) | (s.qosPublish & 3)),
      static_cast<std::uint8_t>(s.port >> 8), static_cast<std::uint8_t>(s.port)};
  // The port lies directly behind the flags, so one write of three bytes covers both.
  image.SetParamByte(kMqttFlags, bytes);
  WriteText32(image, kMqttBroker, s.broker);
  WriteText32(image, kMqttLogin, s.login);
  WriteText32(image, kMqttPassword, s.password);
  WriteText32(image, kMqttTopic, s.topic);
}

bool TakeMqttState(std::span<const std::uint8_t> d, MqttState& st) {
  if (d.empty() || d[0] != 1) return false;
  // Each field is taken only if all its bytes are there; otherwise the state keeps its old value,
  // or stays unset if none ever came.
  const auto has = [&](std::size_t at, std::size_t n) { return at + n <= d.size(); };
  const auto u16 = [&](std::size_t at) { return (int(d[at]) << 8) | d[at + 1]; };
  if (has(1, 1)) st.off = (d[1] & 0x80) != 0;
  if (has(2, 4))
    st.brokerIp =
        (std::uint32_t(d[2]) << 24) | (std::uint32_t(d[3]) << 16) | (std::uint32_t(d[4]) << 8) | d[5];
  if (has(6, 2)) st.brokerPort = u16(6);
  if (has(8, 2)) st.clientPort = u16(8);
  if (has(10, 1)) st.socket = d[10];
  if (has(11, 1)) st.client = d[11];
  if (has(12, 1)) st.reconnects = d[12];
  if (has(13, 1)) st.queue = d[13];
  if (has(14, 2)) st.sent = u16(14);
  if (has(16, 2)) st.received = u16(16);
  return true;
}

namespace {

// An unlisted code is shown as its number, so a state unknown to the table still appears.
std::wstring Named(const std::map<int, const wchar_t*>& names, int code) {
  const auto it = names.find(code);
  return it != names.end() ? std::wstring(it->second) : std::to_wstring(code);
}

}  // namespace

std::wstring SocketStateName(int code) {
  // The table is built once, on the first call.
  static const std::map<int, const wchar_t*> kNames = {
      {0x00, L"SOCK_CLOSED"},     {0x13, L"SOCK_INIT"},     {0x14, L"SOCK_LISTEN"},
      {0x15, L"SOCK_SYNSENT"},    {0x16, L"SOCK_SYNRECV"},  {0x17, L"SOCK_ESTABLISHED"},
      {0x18, L"SOCK_FIN_WAIT"},   {0x1A, L"SOCK_CLOSING"},  {0x1B, L"SOCK_TIME_WAIT"},
      {0x1C, L"SOCK_CLOSE_WAIT"}, {0x1D, L"SOCK_LAST_ACK"}, {0x22, L"SOCK_UDP"},
      {0x32, L"SOCK_IPRAW"},      {0x42, L"SOCK_MACRAW"},   {0x5F, L"SOCK_PPPOE"}};
  return Named(kNames, code);
}

std::wstring ClientStateName(int code) {
  static const std::map<int, const wchar_t*> kNames = {
      {0, L"MQTT_INIT"},         {1, L"MQTT_CONNECT_TCP"},       {2, L"MQTT_CONNECT_TCP_WAIT"},
      {3, L"MQTT_CONNECT_MQTT"}, {4, L"MQTT_CONNECT_MQTT_WAIT"}, {5, L"MQTT_SUBSCRIBED"},
      {6, L"MQTT_ESTABLISHED"},  {7, L"MQTT_UNSUBSCRIBED"},      {8, L"MQTT_DISCONNECTING"},
      {128, L"MQTT_DISABLED"},   {129, L"MQTT_NOT_ETHERNET"},    {130, L"MQTT_DNS_REQUEST"},
      {131, L"MQTT_DNS_ERROR"},  {132, L"MQTT_IP_ARPBAD"}};
  return Named(kNames, code);
}
