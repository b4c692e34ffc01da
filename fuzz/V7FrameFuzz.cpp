// Feeds arbitrary datagrams to both receiving sides of the V7 frame. Whatever is accepted must be
// a frame that checks and that survives being sent and received again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "common/link/v7/PackV7.h"
#include "fuzz/FuzzSupport.h"

using fuzz::FuzzCipher;
using fuzz::Require;

namespace {

// A fixed key, bytes 0x30 to 0x3F, makes a given input behave the same on every run.
CLinkKey FuzzKey() {
  CLinkKey k;
  for (std::size_t i = 0; i < 16; ++i) k.m_key[i] = static_cast<std::uint8_t>(0x30 + i);
  return k;
}

// The lengths are compared first, so memcmp runs only when both frames have the same one. Bytes
// past m_len are not compared.
void SameFrame(const CPackV7& a, const CPackV7& b) {
  Require(a.m_len == b.m_len && a.m_kind == b.m_kind && a.m_subkind == b.m_subkind && a.m_seq == b.m_seq &&
          a.m_ack == b.m_ack && a.m_command == b.m_command && a.m_commandFlag == b.m_commandFlag &&
          a.m_source.m_ident == b.m_source.m_ident && a.m_target.m_ident == b.m_target.m_ident &&
          std::memcmp(a.m_frame.data(), b.m_frame.data(), static_cast<std::size_t>(a.m_len)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  const CLinkKey key = FuzzKey();

  CPackV7 scrambled;
  if (scrambled.Descramble(in, key)) {
    Require(scrambled.Check());
    std::uint8_t wire[kMaxScrambledV7];
    // The copy is sent, so the received frame stays as it was for SameFrame.
    CPackV7 copy = scrambled;
    const std::size_t n = copy.Scramble(wire, key);
    // Scrambling adds exactly three bytes: a frame of 20 must give a datagram of 23.
    Require(n == static_cast<std::size_t>(scrambled.m_len) + 3);
    CPackV7 back;
    Require(back.Descramble(std::span(wire, n), key));
    SameFrame(back, scrambled);
  } else {
    // A refused datagram must leave the frame empty, not half filled.
    Require(scrambled.m_len == 0);
  }

  CPackV7 enciphered;
  // Decipher also yields a value carried beside the frame; it goes back into Encipher and must
  // return equal.
  if (const auto carried = enciphered.Decipher(in, FuzzCipher())) {
    Require(enciphered.Check());
    std::uint8_t wire[kFrameSizeV7];
    CPackV7 copy = enciphered;
    const std::size_t n = copy.Encipher(wire, *carried, FuzzCipher());
    Require(n > 0);
    CPackV7 back;
    const auto again = back.Decipher(std::span(wire, n), FuzzCipher());
    Require(again && *again == *carried);
    SameFrame(back, enciphered);
  } else {
    Require(enciphered.m_len == 0);
  }

  // The header reader on raw bytes of any length.
  CPackV7 raw;
  // Longer input is cut to one frame, and m_len then tells exactly how many bytes were copied.
  const std::size_t n = size < kFrameSizeV7 ? size : kFrameSizeV7;
  std::memcpy(raw.m_frame.data(), data, n);
  raw.m_len = static_cast<std::int32_t>(n);
  // The header is unpacked here without a check before it, and neither answer is required: the
  // calls are run for what they read.
  raw.UnpackHeader();
  (void)raw.Check();
  return 0;
}
