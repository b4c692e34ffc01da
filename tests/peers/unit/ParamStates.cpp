/*
 * Builds the answers to commands 4, 5 and 8 from two sources: the states that SetParamState
 * changes and the 2048-byte parameter memory. ParamStateAnswer picks a builder by command; each
 * builder puts the command byte first, appends its fields at fixed places and ends in Cut, which
 * can shorten the answer. FreshNetworkParams writes the ports and direction records that the
 * builders later read, so the offsets on both sides must agree.
 */
#include "tests/peers/unit/ParamStates.h"

#include <chrono>
#include <cstdlib>

namespace vexo::peers {

namespace {

void Be(std::vector<std::uint8_t>& out, std::uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Same byte order as Be, but overwriting in place. The index is not checked, so at + n must stay
// within 2048.
void PutBe(std::array<std::uint8_t, 2048>& p, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i)
    p[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
}

// The length leaves out the command byte, hence the + 1: 5 keeps six bytes. It can only shorten;
// zero, a negative or a too large length keeps the whole answer.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> answer, int length) {
  if (length > 0 && static_cast<std::size_t>(length) + 1 < answer.size())
    answer.resize(static_cast<std::size_t>(length) + 1);
  return answer;
}

std::uint32_t Ntp32Now() {
  const auto unix =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // NTP counts seconds from 1900, the system clock from 1970; the constant is the distance. The
  // sum is made in 64 bits and then cut to 32, so it wraps in 2036 as NTP's own seconds do.
  return static_cast<std::uint32_t>(unix + 2208988800LL);
}

std::vector<std::uint8_t> OwnAnswer(const ParamStates& s, const std::array<std::uint8_t, 2048>& p) {
  std::vector<std::uint8_t> a{0x04};
  a.insert(a.end(), s.mac.begin(), s.mac.end());
  a.push_back(s.cable ? 1 : 0);
  a.push_back(static_cast<std::uint8_t>(s.ownType >= 0 ? s.ownType : p[1280]));
  a.insert(a.end(), p.begin() + 1281, p.begin() + 1285);  // the ports, as kept
  Be(a, s.ip, 4);
  Be(a, s.mask, 4);
  Be(a, s.gateway, 4);
  a.push_back(static_cast<std::uint8_t>(s.interfaceState));
  Be(a, s.dhcp, 4);
  // 30 bytes stand here; eight zeros bring the DNS address to index 38. The full answer is then 42
  // bytes, which is the default ownLength of 41 plus the command byte.
  a.resize(1 + 37, 0);
  Be(a, s.dns, 4);
  return Cut(std::move(a), s.ownLength);
}

std::vector<std::uint8_t> DirectionAnswer(const ParamStates& s, const std::array<std::uint8_t, 2048>& p,
                                          int n) {
  // The number n counts used records from 1, not slots. With slots 0 and 3 in use, n = 2 means the
  // record at 1536 + 96 = 1632.
  std::vector<std::size_t> used;
  for (std::size_t i = 0; i < 8; ++i)
    if (p[1536 + 32 * i] == 1 || p[1536 + 32 * i] == 2) used.push_back(1536 + 32 * i);
  std::vector<std::uint8_t> a{0x05, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(used.size())};
  // A number outside the used records still gets the count, followed by zeros up to the 18 bytes
  // of a normal answer.
  if (n < 1 || static_cast<std::size_t>(n) > used.size()) {
    a.resize(1 + 17, 0);
    return Cut(std::move(a), s.directionLength);
  }
  const std::size_t r = used[static_cast<std::size_t>(n - 1)];
  a.push_back(static_cast<std::uint8_t>(s.directionMinutes));
  a.push_back(0);  // status
  a.insert(a.end(), p.begin() + static_cast<std::ptrdiff_t>(r + 2),
           p.begin() + static_cast<std::ptrdiff_t>(r + 5));
  // The address at r + 10 goes out ahead of the ports at r + 6, the reverse of their order in the
  // record.
  a.insert(a.end(), p.begin() + static_cast<std::ptrdiff_t>(r + 10),
           p.begin() + static_cast<std::ptrdiff_t>(r + 14));
  a.insert(a.end(), p.begin() + static_cast<std::ptrdiff_t>(r + 6),
           p.begin() + static_cast<std::ptrdiff_t>(r + 10));
  // Only the low two bits are kept, in bits 4 and 5: 1 gives 0x10.
  a.push_back(static_cast<std::uint8_t>((s.directionIpNumber & 3) << 4));
  a.push_back(p[r + 5] == 0xFF ? 5 : p[r + 5]);
  return Cut(std::move(a), s.directionLength);
}

std::vector<std::uint8_t> TimeAnswer(const ParamStates& s, const std::array<std::uint8_t, 2048>& p) {
  // Only an empty time takes the clock, read anew for each answer; a time set to 0 is sent as 0.
  const std::uint32_t t = s.time.value_or(Ntp32Now());
  std::vector<std::uint8_t> a{0x08, 1, p[1053]};
  // Low byte first, unlike the addresses of command 4.
  for (int i = 0; i < 4; ++i) a.push_back(static_cast<std::uint8_t>(t >> (8 * i)));
  a.push_back(static_cast<std::uint8_t>(s.timeSource));
  a.push_back(static_cast<std::uint8_t>(s.timeQuality));
  return Cut(std::move(a), s.timeLength);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ParamStateAnswer(const ParamStates& states,
                                                          const std::array<std::uint8_t, 2048>& params,
                                                          int command, std::span<const std::uint8_t> data) {
  if (command == 4) return OwnAnswer(states, params);
  // Without a data byte the direction is 0, which gets the zero-filled answer.
  if (command == 5) return DirectionAnswer(states, params, data.empty() ? 0 : data[0]);
  if (command == 8) return TimeAnswer(states, params);
  return std::nullopt;
}

bool SetParamState(ParamStates& s, const std::string& knob, const std::string& value) {
  const int v = std::atoi(value.c_str());
  if (knob == "own-type")
    s.ownType = v;
  else if (knob == "own-state")
    s.interfaceState = v;
  else if (knob == "own-length")
    s.ownLength = v;
  else if (knob == "cable")
    s.cable = v != 0;
  else if (knob == "direction-minutes")
    s.directionMinutes = v;
  else if (knob == "direction-ip")
    s.directionIpNumber = v;
  else if (knob == "direction-length")
    s.directionLength = v;
  else if (knob == "time")
    s.time = value == "now"
                 ? std::nullopt
                 : std::optional(static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10)));
  else if (knob == "time-source")
    s.timeSource = v;
  else if (knob == "time-quality")
    s.timeQuality = v;
  else if (knob == "time-length")
    s.timeLength = v;
  else
    return false;
  return true;
}

// Touches only the fields named here. The other six direction slots keep their bytes, and
// DirectionAnswer counts any that start with 1 or 2, so the memory should be erased beforehand.
void FreshNetworkParams(std::array<std::uint8_t, 2048>& p) {
  const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  std::copy(mac, mac + 6, p.begin() + 1029);
  p[1280] = 0;  // DHCP
  PutBe(p, 1281, 46000, 2);
  PutBe(p, 1283, 46001, 2);
  PutBe(p, 1285, 0xC0A80132, 4);
  PutBe(p, 1289, 0xFFFFFF00, 4);
  PutBe(p, 1293, 0xC0A80101, 4);
  PutBe(p, 1297, 0x08080808, 4);
  const char ntp[] = "pool.ntp.org";
  // The whole 32-byte field is cleared first, because the copy leaves out the terminator; the 12
  // characters are then followed by 20 zeros.
  std::fill(p.begin() + 1376, p.begin() + 1408, 0);
  std::copy(ntp, ntp + sizeof ntp - 1, p.begin() + 1376);
  // Two neighbours: one on its main link only, one with an alternative.
  struct Direction {
    std::uint8_t kind;
    std::uint32_t ident, ip, alt;
    std::uint8_t back;
  };
  const Direction directions[] = {{1, 100, 0xC0A8010A, 0xFFFFFFFF, 0xFF},
                                  {2, 200, 0xC0A8010B, 0xC0A8020B, 15}};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t r = 1536 + 32 * i;
    const Direction& d = directions[i];
    p[r] = d.kind;
    p[r + 1] = 0;
    // The identifier takes three bytes, low byte first (200 gives C8 00 00), while the ports and
    // addresses below are high byte first.
    p[r + 2] = static_cast<std::uint8_t>(d.ident);
    p[r + 3] = static_cast<std::uint8_t>(d.ident >> 8);
    p[r + 4] = static_cast<std::uint8_t>(d.ident >> 16);
    p[r + 5] = d.back;
    PutBe(p, r + 6, 46000, 2);
    PutBe(p, r + 8, 46001, 2);
    PutBe(p, r + 10, d.ip, 4);
    PutBe(p, r + 18, d.alt, 4);
  }
}

}  // namespace vexo::peers
