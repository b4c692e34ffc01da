/*
 * Answers service commands 7, 9 and 28 from the state in UnitLive and keeps the last sound test
 * there. A service request is added to the counters before its answer is built, and the answer
 * afterwards, so a statistics answer includes the request that asked for it but not itself. A
 * request with another command is counted too, but gets no answer.
 */
#include "tests/peers/unit/ParamLive.h"

#include <algorithm>
#include <cstdio>

namespace vexo::peers {

namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char buf[4];
  for (const auto b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

void PutLe(std::vector<std::uint8_t>& d, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> Statistics(UnitLive& u, bool clear) {
  // Answer bytes: data sent, received, voice sent, received; WiFi's the same.
  static constexpr std::size_t kOrder[8] = {1, 0, 3, 2, 5, 4, 7, 6};
  std::vector<std::uint8_t> d{0x07};
  // The order swaps each pair: slot 0 counts the requests received and slot 1 the answers sent,
  // while the answer tells sent first.
  for (const std::size_t i : kOrder) PutLe(d, u.counters[i]);
  // The length leaves out the command byte and may split a number: 10 keeps two counters and half
  // of the third.
  d.resize(1 + static_cast<std::size_t>(std::clamp(u.statisticsLength, 0, 32)));
  // Cleared after the copy, so the answer still tells the old totals. LiveServiceAnswer then
  // counts this answer: a full one of 33 bytes leaves slot 1 at 46, not 0.
  if (clear) u.counters.fill(0);
  return d;
}

std::vector<std::uint8_t> WiFi(const UnitLive& u) {
  std::vector<std::uint8_t> d(41, 0);
  d[0] = 0x09;
  d[1] = 2;  // the request's byte
  d[2] = 0;  // the built-in module
  d[7] = 1, d[8] = 4, d[9] = 2;
  d[17] = 1;
  d[20] = u.wifiConnection;
  const std::uint8_t addresses[12] = {192, 168, 4, 21, 255, 255, 255, 0, 192, 168, 4, 1};
  std::copy(addresses, addresses + 12, d.begin() + 21);
  const std::uint8_t mac[6] = {0x24, 0x0A, 0xC4, 0x12, 0x34, 0x56};
  std::copy(mac, mac + 6, d.begin() + 33);
  for (const char* text : {"Office", "LB"}) {
    d.push_back(static_cast<std::uint8_t>(std::string(text).size()));
    for (const char* c = text; *c; ++c) d.push_back(static_cast<std::uint8_t>(*c));
  }
  d.push_back(0);
  d.push_back(u.wifiRssi);
  // A negative length keeps all 53 bytes; any other counts the bytes after the command and can
  // only shorten the answer.
  if (u.wifiLength >= 0)
    d.resize(1 + std::min<std::size_t>(static_cast<std::size_t>(u.wifiLength), d.size() - 1));
  return d;
}

// The sent and received counts go high byte first, unlike the statistics, and wrap at 65536; the
// reconnects wrap at 256.
std::vector<std::uint8_t> Mqtt(const UnitLive& u) {
  return {0x1C,
          1,
          0x00,
          10,
          0,
          0,
          7,
          0x07,
          0x5B,
          0xC3,
          0x51,
          u.mqttSocket,
          u.mqttClient,
          static_cast<std::uint8_t>(u.mqttReconnects),
          0,
          static_cast<std::uint8_t>(u.mqttSent >> 8),
          static_cast<std::uint8_t>(u.mqttSent),
          static_cast<std::uint8_t>(u.mqttReceived >> 8),
          static_cast<std::uint8_t>(u.mqttReceived)};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> LiveServiceAnswer(UnitLive& u, std::span<const std::uint8_t> request,
                                                           std::string* note) {
  if (request.empty() || !(request[0] & 0x80)) return std::nullopt;
  u.counters[0] += static_cast<std::uint32_t>(request.size() + 14);
  const int command = request[0] & 0x7F;
  const std::uint8_t arg = request.size() > 1 ? request[1] : 0;
  std::optional<std::vector<std::uint8_t>> answer;
  if (command == 7) {
    if (note) *note = "STAT " + std::to_string(arg);
    answer = Statistics(u, arg == 1);
  } else if (command == 9) {
    if (note) *note = "WIFI";
    answer = WiFi(u);
  } else if (command == 28) {
    if (note) *note = "MQTT " + Hex(request.subspan(1));
    // Raised before the answer is built, so the answer already tells the new number.
    if (arg == 0x80) ++u.mqttReconnects;
    answer = Mqtt(u);
  }
  if (answer) u.counters[1] += static_cast<std::uint32_t>(answer->size() + 13);
  return answer;
}

void SoundTest(UnitLive& u, std::span<const std::uint8_t> request, std::string* note) {
  // An empty request leaves the last test and the note as they were.
  if (request.empty()) return;
  u.lastSoundTest.assign(request.begin(), request.end());
  if (note) *note = "SOUND " + Hex(request);
}

}  // namespace vexo::peers
