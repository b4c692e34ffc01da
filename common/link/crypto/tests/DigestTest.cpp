/*
 * Checks the digests against published values and against references computed here from explicit
 * bytes, so that a wrong text conversion shows up as a wrong digest. The address tests fix how
 * incomplete, signed and oversized numbers are read.
 */
#include "common/link/crypto/Digest.h"

#include <openssl/evp.h>

#include <vector>

#include <gtest/gtest.h>

namespace {

// Digests the bytes exactly as given and writes the digits itself, so the expected text depends on
// neither ToAnsi nor Format.
std::wstring Md5Of(std::string_view bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr), 1);
  std::wstring out;
  static const wchar_t kHex[] = L"0123456789abcdef";
  for (unsigned int i = 0; i < n; ++i) {
    out += kHex[d[i] >> 4];
    out += kHex[d[i] & 15];
  }
  return out;
}

// Bitwise reflected CRC-32 (polynomial 0xEDB88320), independent of zlib.
std::uint32_t BitwiseCrc32(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    // The subtraction turns the low bit into a mask: 1 gives all ones and applies the polynomial,
    // 0 gives 0 and leaves a plain shift.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

// The Cyrillic rows spell out the Windows-1251 bytes, one per letter, so the result does not
// depend on the encoding of this source file.
TEST(Md5Hex, DigestsTheAnsiBytesInLowerCase) {
  struct Row {
    const char* name;
    std::wstring text;
    std::wstring want;
  } rows[] = {
      {"empty", L"", L"d41d8cd98f00b204e9800998ecf8427e"},
      {"rfc1321_abc", L"abc", L"900150983cd24fb0d6963f7d28e17f72"},
      {"rfc1321_message_digest", L"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
      {"cyrillic_is_cp1251", L"Пароль", Md5Of("\xCF\xE0\xF0\xEE\xEB\xFC")},
      {"yo_and_symbols", L"ёЁ№", Md5Of("\xB8\xA8\xB9")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Md5Hex(row.text), row.want);
  }
  // Not the UTF-8 bytes.
  EXPECT_NE(Md5Hex(L"Пароль"), Md5Of("Пароль"));
}

// The last row needs two code units: U+1F600 becomes D83D DE00, and with the low byte first that
// is 3D D8 00 DE.
TEST(Crc32OfText, CoversUtf16CodeUnitsLowByteFirst) {
  struct Row {
    const char* name;
    std::wstring text;
    std::vector<std::uint8_t> bytes;
  } rows[] = {
      {"ascii", L"123456789", {'1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6', 0, '7', 0, '8', 0, '9', 0}},
      {"cyrillic", L"Лифт", {0x1B, 0x04, 0x38, 0x04, 0x44, 0x04, 0x42, 0x04}},
      {"outside_the_bmp_as_a_surrogate_pair", L"\U0001F600", {0x3D, 0xD8, 0x00, 0xDE}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Crc32OfText(row.text), BitwiseCrc32(row.bytes));
  }
  // Checks the reference itself, on plain single bytes, since the rows above are only as good as
  // it is.
  EXPECT_EQ(BitwiseCrc32({'1', '2', '3', '4', '5', '6', '7', '8', '9'}),
            0xCBF43926u);  // the kind's check value
  EXPECT_EQ(Crc32OfText(L""), 0u);
}

// Where reading stops early, the expected zeros matter as much as the numbers: "10.0.5" ends where
// a third dot is due, so the fourth byte stays 0.
TEST(IPv4Text, ReadsLikeScanfAndWritesDottedDecimal) {
  struct Row {
    const char* name;
    std::wstring text;
    IPv4Bytes want;
  } rows[] = {
      {"full", L"192.168.1.20", {192, 168, 1, 20}},
      {"three_parts", L"10.0.5", {10, 0, 5, 0}},
      {"empty", L"", {0, 0, 0, 0}},
      {"not_a_number", L"host", {0, 0, 0, 0}},
      {"low_byte_of_large_numbers", L"300.256.1.2", {44, 0, 1, 2}},
      {"negative_number", L"-1.2.3.4", {255, 2, 3, 4}},
      {"blanks_before_numbers", L" 7. 8.\t9.10", {7, 8, 9, 10}},
      {"stops_at_an_empty_part", L"1..3.4", {1, 0, 0, 0}},
      {"stops_at_a_wrong_separator", L"1.2,3.4", {1, 2, 0, 0}},
      {"trailing_text_ignored", L"1.2.3.4.5:80", {1, 2, 3, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Compares all four bytes, including those the text never reached.
    EXPECT_EQ(IPv4FromText(row.text), row.want);
  }
  EXPECT_EQ(IPv4ToText({10, 0, 5, 0}), L"10.0.5.0");
  EXPECT_EQ(IPv4ToText({255, 255, 255, 255}), L"255.255.255.255");
}
