/*
 * Writes the tool port's log entries to the main and packet logs, and makes, prints and parses the
 * link keys of tool starts. ToolKeyText and ToolKeyFromText are inverses, and the readers build on
 * the latter. A failure gives an empty optional, never a partly filled key.
 */
#include "common/link/dsp/ToolPortHost.h"

#include <openssl/rand.h>

#include "common/link/log/LogFile.h"
#include "common/link/log/RemLog.h"
#include "platform/net/SockAddr.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace vexo {

void ToolPortFileLog::Log(const std::wstring& text) { m_log.Put(text); }

void ToolPortFileLog::PutErr(const std::wstring& text, std::uint32_t code) { m_log.PutErr(text, code, true); }

void ToolPortFileLog::PutPacket(std::uint32_t address, std::uint32_t port, int direction,
                                std::span<const std::uint8_t> frame) {
  const auto o = SockAddrV4::FromNetworkOrder(address).Octets();
  const std::uint32_t number =
      std::uint32_t(o[0]) << 24 | std::uint32_t(o[1]) << 16 | std::uint32_t(o[2]) << 8 | o[3];
  m_packets.PutPacket(direction, number, static_cast<std::uint16_t>(port), frame);
}

std::optional<ToolKey> NewToolKey() {
  ToolKey key{};
  // RAND_bytes returns 1 only on success; after any other result the buffer must not serve as a
  // key.
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
  return key;
}

std::string ToolKeyText(const ToolKey& key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const auto b : key) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

std::optional<ToolKey> ToolKeyFromText(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  ToolKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The high digit comes first, as ToolKeyText writes it: "4b" gives 4 and 11, hence 0x4B.
    key[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return key;
}

std::optional<ToolKey> ReadToolKeyLine(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // getline removes the LF but keeps a CR, which would make 33 characters and fail the length
  // check.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return ToolKeyFromText(line);
}

std::optional<ToolKey> ReadToolKeyFromStdin() { return ReadToolKeyLine(std::cin); }

}  // namespace vexo
