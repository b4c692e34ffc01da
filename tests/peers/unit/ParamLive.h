#pragma once
// The live questions the configurator asks a unit beside its parameter memory: its traffic
// counters (command 7, read or read and clear), its WiFi module's state (command 9), its MQTT
// client's state or a reconnect (command 28), and the speech announcer's sound test (sub-kind 8,
// command 1, never answered). What a unit answers is set per test. One thread at a time.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexo::peers {

struct UnitLive {
  // Ethernet data received, sent, voice received, sent; then WiFi's (the page's order).
  std::array<std::uint32_t, 8> counters = {48213, 51377, 912000, 887040, 3310, 2904, 0, 0};
  int statisticsLength = 32;  // data bytes of the counters' answer
  std::uint8_t wifiConnection = 5, wifiRssi = 0xC4;
  int wifiLength = -1;  // data bytes of the WiFi answer; -1 all
  std::uint8_t mqttSocket = 0x17, mqttClient = 6;
  int mqttReconnects = 0;
  std::uint16_t mqttSent = 12, mqttReceived = 3;
  std::vector<std::uint8_t> lastSoundTest;
};

// The answer's data to a request from its command byte on (commands 7, 9 and 28); none for any
// other, and `note` gets "STAT <0|1>", "WIFI", "MQTT <hex>" for those it answers. Every request
// counts into the Ethernet data received.
std::optional<std::vector<std::uint8_t>> LiveServiceAnswer(UnitLive& unit,
                                                           std::span<const std::uint8_t> request,
                                                           std::string* note);
// A sub-kind 8 request (from its command byte on): the sound test kept, noted "SOUND <hex>".
void SoundTest(UnitLive& unit, std::span<const std::uint8_t> request, std::string* note);

}  // namespace vexo::peers
