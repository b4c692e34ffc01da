/*
 * Checks how 16-byte link keys come from hex text, from a phrase, and from two or four texts
 * folded into a start value. The expected keys are built here from literal bytes, with XOR for the
 * folds and the block cipher for phrases, so they do not depend on the functions under test.
 * Several cases are repeated without the explicit default, schedule or start value. Those calls
 * fall back on the process-wide settings, which must therefore hold the same test keys.
 */
#include "common/link/crypto/LinkKey.h"

#include <vector>

#include <gtest/gtest.h>

#include "common/link/testsupport/TestKeys.h"

namespace {

using vexo::test::kDefaultLinkKey;
using vexo::test::kDeriveStart;

// The start value with literal bytes folded in at the given offsets, as the algorithms' steps say.
struct Fold {
  // Offset of the first byte in the 16-byte key; later bytes follow it and wrap past byte 15.
  std::size_t at;
  std::vector<std::uint8_t> bytes;
};
// XORs each fold into a copy of the start value, so the order of the folds does not matter and
// overlapping ones combine. Five bytes at offset 11 change bytes 11 to 15; twenty bytes at offset
// 0 hit bytes 0 to 3 a second time.
LinkKeyBytes Expected(const LinkKeyBytes& start, std::initializer_list<Fold> folds) {
  LinkKeyBytes out = start;
  for (const Fold& f : folds)
    for (std::size_t i = 0; i < f.bytes.size(); ++i) out[(f.at + i) % 16] ^= f.bytes[i];
  return out;
}

// Narrows each character to one byte, which suits ASCII literals alone. The Cyrillic rows spell
// out their bytes instead.
std::vector<std::uint8_t> Ascii(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(LinkKey, FromHexReadsPairsAndStandsInTheDefaultForZeros) {
  // The default replaces a text of exactly 32 zeros; 31 or 33 zeros give a zero key. Digits are
  // read in pairs and missing bytes stay zero. In the row of bad pairs, "zz" gives 0, "1z" gives 1
  // from its leading digit, and "01" gives 1. A single digit at the end counts as the low one, so
  // "7" becomes 0x07 and not 0x70.
  struct Row {
    const char* name;
    std::wstring text;
    LinkKeyBytes want;
  } rows[] = {
      {"upper_case",
       L"00112233445566778899AABBCCDDEEFF",
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
      {"lower_case",
       L"00112233445566778899aabbccddeeff",
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
      {"all_zero_text_gives_default", L"00000000000000000000000000000000", kDefaultLinkKey},
      {"31_zeros_are_not_the_default", L"0000000000000000000000000000000", {}},
      {"33_zeros_are_not_the_default", L"000000000000000000000000000000000", {}},
      {"30_digits_leave_byte_15_zero",
       L"0102030405060708090A0B0C0D0E0F",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}},
      {"odd_tail_reads_one_digit",
       L"0102030405060708090A0B0C0D0E0F7",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 7}},
      {"bad_pairs_read_as_zero_or_leading_digit", L"zz1z01", {0x00, 0x01, 0x01}},
      {"empty", L"", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CLinkKey::FromHex(row.text, kDefaultLinkKey).m_key, row.want);
  }
  // Without an explicit default the installation's one stands in.
  EXPECT_EQ(CLinkKey::FromHex(L"00000000000000000000000000000000").m_key, kDefaultLinkKey);
}

TEST(LinkKey, HexRoundTripsInUpperCase) {
  const CLinkKey key = CLinkKey::FromHex(L"a0b1c2d3e4f5061728394a5b6c7d8e9f", kDefaultLinkKey);
  EXPECT_EQ(key.ToHex(), L"A0B1C2D3E4F5061728394A5B6C7D8E9F");
  EXPECT_EQ(CLinkKey::FromHex(key.ToHex(), kDefaultLinkKey), key);
  EXPECT_FALSE(key.IsZero());
  // A default-constructed key is all zeros. Its text is the 32 zeros that FromHex replaces by the
  // default key, so the round trip above does not hold for this one value.
  const CLinkKey zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.ToHex(), L"00000000000000000000000000000000");
}

TEST(LinkKey, FromPhraseEnciphersBothHalvesAndFoldsTheFirstIntoTheSecond) {
  // The phrase's bytes are the published plain blocks, so the enciphered halves are the
  // published cipher blocks under the test key 0001 0002 ... 0008.
  IdeaSchedule phrase{};
  IdeaSetKey(phrase, vexo::test::kSystemCipherKey.data());
  // Given as a list of characters because it contains zeros, at which a string built from a plain
  // literal would end.
  const std::wstring text{L'\0',   L'\0',   L'\0',   L'\x01', L'\0',   L'\x02', L'\0',   L'\x03',
                          L'\x01', L'\x02', L'\x03', L'\x04', L'\x05', L'\x06', L'\x07', L'\x08'};
  const LinkKeyBytes c1 = {0x11, 0xFB, 0xED, 0x2B, 0x01, 0x98, 0x6D, 0xE5};
  const LinkKeyBytes c2 = {0x54, 0x0E, 0x5F, 0xEA, 0x18, 0xC2, 0xF8, 0xB1};
  LinkKeyBytes want{};
  for (int i = 0; i < 8; ++i) {
    want[i] = c1[i];
    // The second half is enciphered first and then XORed with the enciphered first half: byte 8 is
    // 0x54 ^ 0x11 = 0x45.
    want[8 + i] = static_cast<std::uint8_t>(c2[i] ^ c1[i]);
  }
  EXPECT_EQ(CLinkKey::FromPhrase(text, phrase).m_key, want);
  // Characters past the 16th take no part.
  EXPECT_EQ(CLinkKey::FromPhrase(text + L"tail", phrase).m_key, want);
}

TEST(LinkKey, FromPhraseUsesTheAnsiBytesOfCyrillic) {
  IdeaSchedule phrase{};
  IdeaSetKey(phrase, vexo::test::kPhraseKey.data());
  // "Ключ" in Windows-1251.
  std::uint8_t block[16] = {0xCA, 0xEB, 0xFE, 0xF7};
  // The four text bytes are followed by zeros up to 16, so the second block enciphered here is all
  // zeros. A phrase shorter than 16 characters must be padded the same way.
  IdeaEncrypt(phrase, block, block, 2);
  LinkKeyBytes want{};
  for (int i = 0; i < 8; ++i) {
    want[i] = block[i];
    want[8 + i] = static_cast<std::uint8_t>(block[8 + i] ^ block[i]);
  }
  EXPECT_EQ(CLinkKey::FromPhrase(L"Ключ", phrase).m_key, want);
  EXPECT_EQ(CLinkKey::FromPhrase(L"Ключ").m_key, want);  // the installation's phrase key
}

// The first text starts at byte 0 and the second ends at byte 15, so its offset is 16 less its
// length: 5 characters start at 11, 10 at 6. Both are cut to their first 16 characters. With 10
// characters in each text, bytes 6 to 9 take a XOR from both.
TEST(DeriveKey2, FoldsAOntoTheFrontAndBOntoTheBack) {
  struct Row {
    const char* name;
    std::wstring a, b;
    LinkKeyBytes want;
  } rows[] = {
      {"empty_texts_give_the_start", L"", L"", kDeriveStart},
      {"short_a_front", L"abc", L"", Expected(kDeriveStart, {{0, Ascii("abc")}})},
      {"b_of_5_changes_bytes_11_to_15", L"", L"hello", Expected(kDeriveStart, {{11, Ascii("hello")}})},
      {"a_of_20_uses_16", L"ABCDEFGHIJKLMNOPQRST", L"",
       Expected(kDeriveStart, {{0, Ascii("ABCDEFGHIJKLMNOP")}})},
      {"b_of_20_uses_its_first_16", L"", L"ABCDEFGHIJKLMNOPQRST",
       Expected(kDeriveStart, {{0, Ascii("ABCDEFGHIJKLMNOP")}})},
      {"both_overlap", L"0123456789", L"abcdefghij",
       Expected(kDeriveStart, {{0, Ascii("0123456789")}, {6, Ascii("abcdefghij")}})},
      {"cyrillic_uses_ansi_bytes", L"Пароль", L"Я",
       Expected(kDeriveStart, {{0, {0xCF, 0xE0, 0xF0, 0xEE, 0xEB, 0xFC}}, {15, {0xDF}}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LinkKeyBytes out{};
    DeriveKey2(out, row.a, row.b, kDeriveStart);
    EXPECT_EQ(out, row.want);
    // The same texts without a start value must give the same key, which shows that the start
    // comes from the settings.
    LinkKeyBytes viaSettings{};
    DeriveKey2(viaSettings, row.a, row.b);
    EXPECT_EQ(viaSettings, row.want);
  }
}

// The first two texts act as one joined text that wraps round the key without a limit: 12 and 8
// characters make 20, and the last four fall on bytes 0 to 3 again. Forty equal characters hit
// bytes 0 to 7 three times and bytes 8 to 15 twice, so the latter cancel out to the start value.
// The third text is cut to 16 characters and laid against the back.
TEST(DeriveKey4, FoldsAllOfABAndTheTailOfC) {
  struct Row {
    const char* name;
    std::wstring a, b, c, d;
    LinkKeyBytes want;
  } rows[] = {
      {"three_empty_texts_give_the_start", L"", L"", L"", L"ignored", kDeriveStart},
      {"a_and_b_of_20_fold_bytes_0_to_3_twice", L"ABCDEFGHIJKL", L"MNOPQRST", L"", L"",
       Expected(kDeriveStart, {{0, Ascii("ABCDEFGHIJKLMNOPQRST")}})},
      {"c_of_5_falls_on_the_back", L"", L"", L"12345", L"", Expected(kDeriveStart, {{11, Ascii("12345")}})},
      {"c_of_17_uses_16", L"", L"", L"0123456789ABCDEFG", L"",
       Expected(kDeriveStart, {{0, Ascii("0123456789ABCDEF")}})},
      {"long_a_folds_three_times", std::wstring(40, L'x'), L"", L"", L"",
       Expected(kDeriveStart, {{0, Ascii(std::string(40, 'x'))}})},
      {"cyrillic_b", L"", L"ЖЖ", L"", L"", Expected(kDeriveStart, {{0, {0xC6, 0xC6}}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LinkKeyBytes out{};
    DeriveKey4(out, row.a, row.b, row.c, row.d, kDeriveStart);
    EXPECT_EQ(out, row.want);
    LinkKeyBytes otherD{};
    // Changes the fourth text and drops the explicit start value in one call. The key must stay
    // the same, so the fourth text has no influence on it.
    DeriveKey4(otherD, row.a, row.b, row.c, L"something else");
    EXPECT_EQ(otherD, row.want);
  }
}
