/*
 * Runs the block cipher against fixed answers, then checks three properties: blocks do not
 * influence one another, decryption undoes encryption, and the multiplicative inverse holds over
 * the whole 16-bit range. The key is first expanded into a schedule, and that one schedule serves
 * both directions. Data is passed as raw pointers with a count of 8-byte blocks, so the caller
 * must supply buffers of at least that size.
 */
#include "common/link/crypto/Idea.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Takes two digits per byte, so an odd last digit is dropped and an empty text gives an empty
// vector. A pair that does not start with a number makes std::stoi throw, which fails the test.
std::vector<std::uint8_t> Hex(std::string_view s) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
  return out;
}

struct Vector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published known answers: the designers' example, further blocks of the Ascom set under the same
// key, and keys whose subkeys contain the zero word that stands for 65536.
const Vector kVectors[] = {
    {"designers_example", "00010002000300040005000600070008", "0000000100020003", "11FBED2B01986DE5"},
    {"ascom_block_2", "00010002000300040005000600070008", "0102030405060708", "540E5FEA18C2F8B1"},
    {"ascom_block_3", "00010002000300040005000600070008", "0019324B647D96AF", "9F0A0AB6E10CED78"},
    {"ascom_block_4", "00010002000300040005000600070008", "F5202D5B9C671B08", "CF18FD7355E2C5C5"},
    {"ascom_block_5", "00010002000300040005000600070008", "FAE6D2BEAA96826E", "85DF52005608193D"},
    {"ascom_block_6", "00010002000300040005000600070008", "0A141E28323C4650", "2F7DE750212FB734"},
    {"ascom_block_7", "00010002000300040005000600070008", "050A0F14191E2328", "7B7314925DE59C09"},
    {"byte_sequence_key", "000102030405060708090A0B0C0D0E0F", "DB2D4A92AA68273F", "0011223344556677"},
    {"random_key", "2BD6459F82C5B300952C49104881FF48", "F129A6601EF62A47", "EA024714AD5C4D84"},
    {"all_zero_key", "00000000000000000000000000000000", "0000000000000000", "0001000100000000"},
    {"all_one_key", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "CD1AB2C1211041FB"},
};

}  // namespace

TEST(Idea, AgreesWithPublishedVectorsOutOfPlaceAndInPlace) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    IdeaSchedule schedule{};
    // The temporary vector lives until the end of this statement, long enough for the call that
    // reads its 16 bytes.
    IdeaSetKey(schedule, Hex(v.key).data());
    const auto plain = Hex(v.plain), cipher = Hex(v.cipher);

    // The filler differs from the expected bytes, so a call that writes nothing cannot pass.
    std::vector<std::uint8_t> out(8, 0xEE);
    IdeaEncrypt(schedule, plain.data(), out.data(), 1);
    EXPECT_EQ(out, cipher);
    IdeaDecrypt(schedule, cipher.data(), out.data(), 1);
    EXPECT_EQ(out, plain);

    // Here input and output are the same memory, as the data transfer code uses the cipher.
    // Decryption then starts from the result just computed and not from the table.
    auto buf = plain;
    IdeaEncrypt(schedule, buf.data(), buf.data(), 1);
    EXPECT_EQ(buf, cipher);
    IdeaDecrypt(schedule, buf.data(), buf.data(), 1);
    EXPECT_EQ(buf, plain);
  }
}

TEST(Idea, BlocksAreEncipheredEachByItself) {
  IdeaSchedule schedule{};
  IdeaSetKey(schedule, Hex("00010002000300040005000600070008").data());
  // Equal plain blocks give equal cipher blocks wherever they stand: no chaining.
  auto buf =
      Hex("0000000100020003"
          "0102030405060708"
          "0000000100020003");
  IdeaEncrypt(schedule, buf.data(), buf.data(), 3);
  EXPECT_EQ(buf, Hex("11FBED2B01986DE5"
                     "540E5FEA18C2F8B1"
                     "11FBED2B01986DE5"));
  // n counts blocks: bytes behind the n-th block are not touched.
  auto partial =
      Hex("0000000100020003"
          "0102030405060708");
  IdeaEncrypt(schedule, partial.data(), partial.data(), 1);
  EXPECT_EQ(partial, Hex("11FBED2B01986DE5"
                         "0102030405060708"));
}

TEST(Idea, DecipheringInvertsForArbitraryKeysAndBlocks) {
  // The fixed seed gives the same keys and blocks on each run, so a failing round can be repeated.
  std::uint32_t seed = 0x12345678;
  auto next = [&seed] {
    // The unsigned arithmetic wraps modulo 2^32. The top byte is taken because the low bits of
    // such a generator repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(seed >> 24);
  };
  for (int round = 0; round < 200; ++round) {
    std::uint8_t key[16];
    for (auto& b : key) b = next();
    IdeaSchedule schedule{};
    IdeaSetKey(schedule, key);
    std::vector<std::uint8_t> plain(32);
    for (auto& b : plain) b = next();
    auto buf = plain;
    IdeaEncrypt(schedule, buf.data(), buf.data(), 4);
    // A cipher that left the data alone would pass the round trip below, so the change itself is
    // checked first.
    EXPECT_NE(buf, plain);
    IdeaDecrypt(schedule, buf.data(), buf.data(), 4);
    ASSERT_EQ(buf, plain) << "round " << round;
  }
}

TEST(Idea, InvertIsTheInverseModulo65537) {
  EXPECT_EQ(IdeaInvert(0), 0);  // 0 stands for 65536, that is -1
  EXPECT_EQ(IdeaInvert(1), 1);
  // The counter is wider than 16 bits because a 16-bit one could never exceed 0xFFFF and the loop
  // would not end. For x = 2 the inverse is 32769: 2 * 32769 = 65538, which leaves 1 modulo 65537.
  for (std::uint32_t x = 2; x <= 0xFFFF; ++x) {
    const std::uint64_t product = static_cast<std::uint64_t>(x) * IdeaInvert(static_cast<std::uint16_t>(x));
    ASSERT_EQ(product % 65537, 1u) << x;
  }
}
