#pragma once
// The MQTT page of a unit with the MQTT feature: how it publishes (byte 1301's bits, the broker's
// port in 1302..1303, the broker, login, password and topic texts from 1408), and the client's
// live state from the answer to command 28. A live answer fills what it carries; the rest stays.
// Plain values and functions.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/configurator/PageFields.h"

inline constexpr std::size_t kMqttFlags = 1301, kMqttPort = 1302, kMqttBroker = 1408, kMqttLogin = 1440,
                             kMqttPassword = 1472, kMqttTopic = 1504;
inline constexpr int kMqttDefaultPort = 1883;
inline constexpr std::uint8_t kCmdMqtt = 28, kMqttStateAsk = 1, kMqttReconnect = 0x80;
inline constexpr std::uint32_t kStrNoBroker = 1109, kStrNoLogin = 1110, kStrNoTopic = 1112, kStrMqttOn = 1113,
                               kStrMqttOff = 1114;

struct MqttSettings {
  bool enabled = false, retained = false;
  int qosPublish = 0, qosSubscribe = 0;
  std::wstring broker, login, password, topic;
  int port = kMqttDefaultPort;
  std::uint8_t flags = 0;  // byte 1301 as read: bits 2 and 3 stay
  bool changed = false;    // the port was erased
};

MqttSettings ReadMqtt(const CParamImage& image);
// Only when enabled: the broker, the port 1024..65534, the login and the topic; the password may
// be empty.
std::optional<PageError> CheckMqtt(const MqttSettings& s);
void WriteMqtt(CParamImage& image, const MqttSettings& s);

struct MqttState {
  std::optional<bool> off;
  std::optional<std::uint32_t> brokerIp;
  std::optional<int> brokerPort, clientPort, socket, client, reconnects, queue, sent, received;
};
// False (nothing taken) unless data byte 0 is 1.
bool TakeMqttState(std::span<const std::uint8_t> data, MqttState& state);

// "SOCK_CLOSED" .. "SOCK_PPPOE", any other code in decimal.
std::wstring SocketStateName(int code);
// "MQTT_INIT" .. "MQTT_IP_ARPBAD", any other code in decimal.
std::wstring ClientStateName(int code);
