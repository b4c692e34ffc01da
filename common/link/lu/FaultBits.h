#pragma once
// A lift's fault-bit record as the lift units report it: up to eight flag bytes of six used bits
// each and two extra bytes. A plain value, copied freely; any thread may use its own copy.
// Bytes from the wire go through Parse, which accepts only the 6- and 10-byte forms. Every
// operation stays inside the record even when its counts were set by hand beyond their room.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class CFaultBits {
 public:
  static constexpr std::uint32_t kMaxFlags = 8;
  static constexpr std::uint32_t kMaxExtra = 2;
  static constexpr int kLastFault = 47;

  // The bit of fault n (0 to 47); faults 40 to 42 live in the extra bytes and need them counted.
  bool Test(int fault) const;
  // Clears the record, then takes the 6-byte (4 flag bytes) or 10-byte (8 flag bytes) form.
  bool Parse(const std::uint8_t* bytes, std::size_t length);
  bool Parse(std::span<const std::uint8_t> bytes) { return Parse(bytes.data(), bytes.size()); }
  // Writes the record in its wire form; 0 when it does not fit (nothing written).
  std::size_t Export(std::uint8_t* buffer, std::size_t size) const;
  // Merges another lift report into this record (see the .cpp for the rules).
  void Copy(const CFaultBits& source);
  // "01 02 03 04 05 06": the counted flag bytes, then the extra bytes.
  std::wstring Format() const;
  // The operator's text of a fault; "S0" for a number without one.
  static std::wstring GetText(int fault);

  bool operator==(const CFaultBits&) const = default;

  std::uint32_t m_count = 0;
  std::uint8_t m_flags[kMaxFlags] = {};
  std::uint32_t m_extraCount = 0;
  std::uint8_t m_extra[kMaxExtra] = {};
};
