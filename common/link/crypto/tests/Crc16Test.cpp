/*
 * Compares the table-driven checksum with a bit-at-a-time reference over fixed, exhaustive and
 * pseudo-random inputs, then pins it to the published check value.
 */
#include "common/link/crypto/Crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The checksum as it was first written, a bit at a time: what frames already on the wire carry.
std::uint16_t BitByBit(const std::vector<std::uint8_t>& bytes) {
  std::uint16_t crc = 0;
  for (std::uint8_t b : bytes) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int k = 0; k < 8; ++k)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The standard fixes the output of mt19937 for a given seed, so a failing row can be reproduced
// anywhere.
std::vector<std::uint8_t> Random(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

TEST(Crc16, TableGivesWhatTheBitwiseChecksumGave) {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Row> rows = {
      {"empty", {}},
      {"check string", Bytes("123456789")},
      {"a zero", {0x00}},
      {"all ones", std::vector<std::uint8_t>(514, 0xFF)},
      {"all zeros", std::vector<std::uint8_t>(514, 0x00)},
      {"frame header", {0x04, 0x00, 0x01, 0x10}},
  };
  // With the checksum still 0, a single byte is its own table index, so these rows reach all 256
  // entries.
  for (int b = 0; b < 256; ++b) rows.push_back({"single byte", {static_cast<std::uint8_t>(b)}});
  // Here a nonzero checksum is carried into the last byte, which tests the shift and the index
  // mixing as well.
  for (int b = 0; b < 256; ++b)
    rows.push_back({"byte after a high checksum", {0xA5, 0x5A, static_cast<std::uint8_t>(b)}});
  // Lengths run from 8 to 512 bytes in steps of 8.
  for (unsigned seed = 1; seed <= 64; ++seed) rows.push_back({"random", Random(seed * 8 % 515, seed)});
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(row.bytes.size()) + " bytes, first " +
                 (row.bytes.empty() ? std::string("-") : std::to_string(row.bytes[0])));
    EXPECT_EQ(Crc16Xmodem(row.bytes), BitByBit(row.bytes));
  }
  // The rows above prove only that the two routines agree; this ties them to the standard.
  EXPECT_EQ(Crc16Xmodem(Bytes("123456789")), 0x31C3);  // the published check value of XMODEM
}

}  // namespace
