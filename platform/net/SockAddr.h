#pragma once
// An IPv4 address with a UDP/TCP port, and the byte-order helpers the links need. The links keep
// addresses as 4 bytes in network order (a.b.c.d as they travel) and ports in host order; this
// type converts between those forms and the host-order number, so no caller swaps bytes by hand.
// A plain value: any thread.
#include <array>
#include <bit>
#include <cstdint>
#include <string>

namespace vexo {

constexpr std::uint16_t HostToNet16(std::uint16_t v) {
  if constexpr (std::endian::native == std::endian::big) return v;
  return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
constexpr std::uint32_t HostToNet32(std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) return v;
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
constexpr std::uint16_t NetToHost16(std::uint16_t v) { return HostToNet16(v); }
constexpr std::uint32_t NetToHost32(std::uint32_t v) { return HostToNet32(v); }

class SockAddrV4 {
 public:
  constexpr SockAddrV4() = default;

  static constexpr SockAddrV4 FromOctets(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                                         std::uint16_t port = 0) {
    return FromHostOrder((std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d,
                         port);
  }
  // The 32-bit value as it lies in memory in network order (a Windows in_addr's S_addr).
  static constexpr SockAddrV4 FromNetworkOrder(std::uint32_t address, std::uint16_t port = 0) {
    return FromHostOrder(NetToHost32(address), port);
  }
  // 127.0.0.1 is 0x7F000001 in host order.
  static constexpr SockAddrV4 FromHostOrder(std::uint32_t address, std::uint16_t port = 0) {
    SockAddrV4 a;
    a.m_address = address;
    a.m_port = port;
    return a;
  }
  static constexpr SockAddrV4 Loopback(std::uint16_t port = 0) { return FromOctets(127, 0, 0, 1, port); }
  static constexpr SockAddrV4 Any(std::uint16_t port = 0) { return FromHostOrder(0, port); }

  constexpr std::uint32_t HostOrder() const { return m_address; }
  constexpr std::uint32_t NetworkOrder() const { return HostToNet32(m_address); }
  constexpr std::array<std::uint8_t, 4> Octets() const {
    return {static_cast<std::uint8_t>(m_address >> 24), static_cast<std::uint8_t>(m_address >> 16),
            static_cast<std::uint8_t>(m_address >> 8), static_cast<std::uint8_t>(m_address)};
  }
  constexpr std::uint16_t Port() const { return m_port; }
  constexpr void SetPort(std::uint16_t port) { m_port = port; }
  constexpr bool IsAny() const { return m_address == 0; }

  // "a.b.c.d" and "a.b.c.d:port", the forms the logs use.
  std::wstring Text() const;
  std::wstring TextWithPort() const;

  friend constexpr bool operator==(const SockAddrV4&, const SockAddrV4&) = default;

 private:
  std::uint32_t m_address = 0;  // host order
  std::uint16_t m_port = 0;     // host order
};

}  // namespace vexo
