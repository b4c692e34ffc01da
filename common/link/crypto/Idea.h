#pragma once
// IDEA block cipher (128-bit key, 64-bit blocks) in electronic-code-book form, as the links and
// their peers use it: blocks and key are read as big-endian 16-bit words. A schedule is a plain
// value; once built it may be shared by any number of threads. Nothing here fails.
#include <array>
#include <cstddef>
#include <cstdint>

// The 52 enciphering subkeys followed by the 52 deciphering subkeys.
using IdeaSchedule = std::array<std::uint16_t, 104>;

constexpr std::size_t kIdeaBlockSize = 8;
constexpr std::size_t kIdeaKeySize = 16;
constexpr std::size_t kIdeaSubkeys = 52;

void IdeaSetKey(IdeaSchedule& schedule, const std::uint8_t* key);
// n blocks of 8 bytes, each by itself; in and out may be the same buffer.
void IdeaEncrypt(const IdeaSchedule& schedule, const std::uint8_t* in, std::uint8_t* out, std::size_t n);
void IdeaDecrypt(const IdeaSchedule& schedule, const std::uint8_t* in, std::uint8_t* out, std::size_t n);
// One block under 52 subkeys (either half of a schedule); in and out may be the same.
void IdeaBlock(const std::uint8_t* in, std::uint8_t* out, const std::uint16_t* subkeys);
// Multiplicative inverse modulo 65537, with 0 standing for 65536; 0 and 1 are their own inverses.
std::uint16_t IdeaInvert(std::uint16_t x);
