#pragma once
// A V7 endpoint: a station's identifier and the device inside it. Only 24 bits of the identifier
// and 8 bits of the sub-number travel in a frame header. A plain value; any thread.
#include <cstdint>
#include <random>
#include <string>

// Highest identifier a frame can carry (0xFEFFFE); client identifiers are drawn above 9,999,999.
constexpr std::int64_t kMaxIdentV7 = 16711678;
constexpr std::int64_t kFirstClientIdentV7 = 10000000;
// Sub-number of the station itself, and of the station together with all its terminal devices.
constexpr std::uint32_t kSubStationV7 = 0;
constexpr std::uint32_t kSubAllDevicesV7 = 255;

class CEndpointV7 {
 public:
  // Refuses (false, endpoint unchanged) what a header cannot carry: above 16,711,678 or below 0.
  // Sets the sub-number to 0.
  bool Set(std::int64_t value);
  // "identifier.sub-number", as every log text of the V7 link shows an endpoint.
  std::wstring ToText() const;
  // Same station: the sub-numbers are not compared.
  bool Compare(const CEndpointV7& other) const { return m_ident == other.m_ident; }

  std::int64_t m_ident = 0;
  std::uint32_t m_sub = 0;
};

// Gives the endpoint a random client identifier (10,000,000 to 16,711,678); the sub-number stays.
bool RandomIdent(CEndpointV7& endpoint);

namespace vexo {

// The uniform draw behind RandomIdent from any 32-bit engine: a draw is repeated while it falls
// in the incomplete last band, so that every identifier is equally likely.
template <typename Engine>
std::int64_t DrawClientIdent(Engine& engine) {
  constexpr std::uint32_t kSpan = kMaxIdentV7 - kFirstClientIdentV7 + 1;  // 6,711,679
  constexpr std::uint32_t kBands = 0xFFFFFFFFu / kSpan;                   // 639
  std::uint32_t x = 0;
  do {
    x = static_cast<std::uint32_t>(engine());
  } while (x / kSpan >= kBands);
  return kFirstClientIdentV7 + x % kSpan;
}

}  // namespace vexo
