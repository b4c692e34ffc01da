#pragma once
// The identifier of a lift unit: the number, then two words that every accepted number leaves 0.
// A plain value.
#include <array>
#include <cstdint>

class CVersion {
 public:
  // The largest number a unit can carry.
  static constexpr std::uint32_t kMaxNumber = 16711678;

  // Refuses numbers above kMaxNumber (false, value unchanged); otherwise stores the number with
  // the other two words zeroed.
  bool Set(std::uint32_t number);
  std::uint32_t Number() const { return m_words[0]; }
  bool operator==(const CVersion&) const = default;

  std::array<std::uint32_t, 3> m_words{};
};
