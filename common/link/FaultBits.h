#pragma once
// A lift's fault-bit record as the units report it: flag bytes of six used bits each and two
// extra bytes. A plain value; any thread may use its own copy. Bad input leaves it cleared.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class CFaultBits {
 public:
  void Clear() { *this = CFaultBits(); }
  // The 6-byte (4 flag bytes) or 10-byte (8 flag bytes) form, each followed by the 2 extra
  // bytes. Any other length leaves the record cleared and gives false.
  bool Parse(std::span<const std::uint8_t> bytes);
  // Fault 0 to 47; 40, 41 and 42 live in the extra bytes and need them to be present.
  bool Test(int fault) const;

  std::uint32_t m_count = 0;
  std::array<std::uint8_t, 8> m_flags{};
  std::uint32_t m_extraCount = 0;
  std::array<std::uint8_t, 2> m_extra{};
};
