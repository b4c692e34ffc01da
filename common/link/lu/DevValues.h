#pragma once
// The NVRAM tool's table of what a unit reported of its NVRAM: 64 words of 16 bits, each with a
// validity bit; entries 0 to 31 are NVRAM words 0 to 31 (word n holds bytes 2n and 2n + 1). A
// plain value written on one thread; the validity bits are atomics, so that a waiting thread may
// read them while the owner stores words.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class CDevValues {
 public:
  static constexpr std::size_t kEntries = 64;

  // Stores the word and marks entry i valid; false for i above 63.
  bool Set(std::size_t i, std::uint16_t value);
  bool IsValid(std::size_t i) const;
  // Marks entry i as not reported, keeping its value: it is being asked again.
  void Invalidate(std::size_t i);
  // The low (high) byte of entry i, valid or not, and its validity; for i above 63 false and
  // the byte left as it is.
  bool GetLow(std::size_t i, std::uint8_t& out) const;
  bool GetHigh(std::size_t i, std::uint8_t& out) const;
  // True when entries 0 to count - 1 are all valid.
  bool AllValid(std::size_t count) const;

 private:
  std::array<std::uint16_t, kEntries> m_values{};
  std::array<std::atomic<std::uint32_t>, 2> m_valid{};
};
