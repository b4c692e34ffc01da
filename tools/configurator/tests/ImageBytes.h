#pragma once
// Bytes as the unit keeps and sends them, for the field rules' and the pages' tests.
#include <cstdint>
#include <vector>

namespace vexo::test {

using Bytes = std::vector<std::uint8_t>;

// A direction record: kind, identifier, return time, ports, main and alternative address.
inline Bytes DirectionRecord(std::uint8_t kind, std::uint32_t ident, std::uint32_t ip,
                             std::uint8_t back = 0xFF, std::uint16_t data = 46000,
                             std::uint16_t voice = 46001, std::uint32_t alt = 0xFFFFFFFF) {
  Bytes r(32, 0xFF);
  r[0] = kind;
  r[1] = 0;
  r[2] = static_cast<std::uint8_t>(ident);
  r[3] = static_cast<std::uint8_t>(ident >> 8);
  r[4] = static_cast<std::uint8_t>(ident >> 16);
  r[5] = back;
  r[6] = static_cast<std::uint8_t>(data >> 8);
  r[7] = static_cast<std::uint8_t>(data);
  r[8] = static_cast<std::uint8_t>(voice >> 8);
  r[9] = static_cast<std::uint8_t>(voice);
  for (int i = 0; i < 4; ++i) {
    r[10 + i] = static_cast<std::uint8_t>(ip >> (24 - 8 * i));
    r[18 + i] = static_cast<std::uint8_t>(alt >> (24 - 8 * i));
  }
  return r;
}

// A command-4 answer's data: MAC 001A2B3C4D5E, cable on, the type, ports 46000 and 46001,
// 192.168.1.50/255.255.255.0 via 192.168.1.1, the state, DHCP server 192.168.1.254, filler and
// DNS server 8.8.4.4; cut to the length.
inline Bytes OwnStateAnswer(std::uint8_t type, std::uint8_t state = 26, std::size_t length = 41) {
  Bytes d{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 1,   type, 0xB3, 0xB0,  0xB3, 0xB1, 192, 168, 1,
          50,   255,  255,  255,  0,    192,  168, 1,    1,    state, 192,  168,  1,   254};
  d.resize(37, 0);
  for (const std::uint8_t b : {8, 8, 4, 4}) d.push_back(b);
  d.resize(length);
  return d;
}

}  // namespace vexo::test
