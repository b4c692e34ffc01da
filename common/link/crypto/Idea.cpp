/*
 * Implements the cipher with one block routine that serves both directions; only the subkeys
 * differ. IdeaSetKey must fill a schedule first: it expands the key into the forward subkeys, then
 * derives the inverse ones from them in reverse round order. IdeaEncrypt and IdeaDecrypt walk the
 * blocks and pass the matching half of the schedule to IdeaBlock.
 */
#include "common/link/crypto/Idea.h"

namespace {

// Multiplication modulo 65537 where 0 stands for 65536.
std::uint16_t Mul(std::uint16_t a, std::uint16_t b) {
  // A zero operand means 65536, which is -1 modulo 65537, so the product is 65537 - b, or 1 - b in
  // 16 bits. With b = 3 that is 65534.
  if (a == 0) return static_cast<std::uint16_t>(1 - b);
  if (b == 0) return static_cast<std::uint16_t>(1 - a);
  const std::uint32_t p = static_cast<std::uint32_t>(a) * b;
  const std::uint16_t lo = static_cast<std::uint16_t>(p);
  const std::uint16_t hi = static_cast<std::uint16_t>(p >> 16);
  return static_cast<std::uint16_t>(lo - hi + (lo < hi ? 1 : 0));
}

// Additive inverse modulo 65536; the cast brings 0x10000 back to 0 when x is 0.
std::uint16_t Neg(std::uint16_t x) { return static_cast<std::uint16_t>(0x10000 - x); }

}  // namespace

std::uint16_t IdeaInvert(std::uint16_t x) {
  if (x <= 1) return x;
  // Extended Euclid over 65537, which is prime, so every x in 2..65535 has an inverse.
  std::int32_t t0 = 0, t1 = 1;
  std::int32_t r0 = 0x10001, r1 = x;
  // Each pass keeps t1 * x equal to r1 modulo 65537, so t0 is the inverse once r0 has come down to
  // 1. For x = 2, t0 ends at -32768 and the correction below makes it 32769; 2 * 32769 is 65538,
  // which leaves 1.
  while (r1 != 0) {
    const std::int32_t q = r0 / r1;
    std::int32_t t = t0 - q * t1;
    t0 = t1;
    t1 = t;
    t = r0 - q * r1;
    r0 = r1;
    r1 = t;
  }
  if (t0 < 0) t0 += 0x10001;
  return static_cast<std::uint16_t>(t0);
}

void IdeaSetKey(IdeaSchedule& schedule, const std::uint8_t* key) {
  // The key as a 128-bit number, rotated left by 25 bits after each group of eight subkeys.
  std::uint64_t hi = 0, lo = 0;
  for (int i = 0; i < 8; ++i) hi = (hi << 8) | key[i];
  for (int i = 8; i < 16; ++i) lo = (lo << 8) | key[i];
  std::uint16_t* ek = schedule.data();
  for (std::size_t i = 0; i < kIdeaSubkeys; ++i) {
    const std::size_t w = i % 8;
    const std::uint64_t half = w < 4 ? hi : lo;
    ek[i] = static_cast<std::uint16_t>(half >> (48 - 16 * (w % 4)));
    if (w == 7) {
      // Both halves are computed from the old values before either is replaced; the shift by 39
      // (64 - 25) carries the top 25 bits of one half into the other.
      const std::uint64_t nhi = (hi << 25) | (lo >> 39);
      const std::uint64_t nlo = (lo << 25) | (hi >> 39);
      hi = nhi;
      lo = nlo;
    }
  }
  std::uint16_t* dk = schedule.data() + kIdeaSubkeys;
  // Round r of the inverse uses the output transformation (r = 0) or round 8 - r of the forward
  // cipher; the additive middle keys swap places except at both ends.
  for (int r = 0; r <= 8; ++r) {
    const std::uint16_t* e = ek + 6 * (8 - r);
    std::uint16_t* d = dk + 6 * r;
    const bool ends = r == 0 || r == 8;
    d[0] = IdeaInvert(e[0]);
    // IdeaBlock exchanges the middle words in each round, so the inner rounds need these two keys
    // crossed.
    d[1] = Neg(ends ? e[1] : e[2]);
    d[2] = Neg(ends ? e[2] : e[1]);
    d[3] = IdeaInvert(e[3]);
    if (r < 8) {
      // These two keys are reused unchanged: the XORs at a round's end cancel in a ^ c and b ^ d,
      // so the same keys give the same masks again. Round 0 takes ek[46] and ek[47]. The last
      // group has only four keys, hence the guard.
      d[4] = ek[6 * (8 - r) - 2];
      d[5] = ek[6 * (8 - r) - 1];
    }
  }
}

void IdeaBlock(const std::uint8_t* in, std::uint8_t* out, const std::uint16_t* k) {
  auto word = [in](int i) { return static_cast<std::uint16_t>((in[2 * i] << 8) | in[2 * i + 1]); };
  // All four words are read before anything is written, which is what lets in and out be the same
  // buffer.
  std::uint16_t x1 = word(0), x2 = word(1), x3 = word(2), x4 = word(3);
  for (int r = 0; r < 8; ++r, k += 6) {
    const std::uint16_t a = Mul(x1, k[0]);
    const std::uint16_t b = static_cast<std::uint16_t>(x2 + k[1]);
    const std::uint16_t c = static_cast<std::uint16_t>(x3 + k[2]);
    const std::uint16_t d = Mul(x4, k[3]);
    const std::uint16_t e = Mul(static_cast<std::uint16_t>(a ^ c), k[4]);
    const std::uint16_t f = Mul(static_cast<std::uint16_t>((b ^ d) + e), k[5]);
    const std::uint16_t g = static_cast<std::uint16_t>(e + f);
    x1 = static_cast<std::uint16_t>(a ^ f);
    x4 = static_cast<std::uint16_t>(d ^ g);
    x2 = static_cast<std::uint16_t>(c ^ f);  // the middle words change places each round
    x3 = static_cast<std::uint16_t>(b ^ g);
  }
  // k has advanced by 48 and points at the last four subkeys. Taking x3 before x2 undoes the
  // exchange made by the final round.
  const std::uint16_t y[4] = {Mul(x1, k[0]), static_cast<std::uint16_t>(x3 + k[1]),
                              static_cast<std::uint16_t>(x2 + k[2]), Mul(x4, k[3])};
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(y[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(y[i]);
  }
}

void IdeaEncrypt(const IdeaSchedule& schedule, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    IdeaBlock(in + i * kIdeaBlockSize, out + i * kIdeaBlockSize, schedule.data());
}

void IdeaDecrypt(const IdeaSchedule& schedule, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    IdeaBlock(in + i * kIdeaBlockSize, out + i * kIdeaBlockSize, schedule.data() + kIdeaSubkeys);
}
