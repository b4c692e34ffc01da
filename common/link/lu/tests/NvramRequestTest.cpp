/*
 * Checks the four-character requests that read a word or write a byte of NVRAM, and the decoders
 * for their answers and for the state answer. The payloads are first wrapped into whole messages,
 * since the decoders take a CMesLU. Decode gives address and value only; DecodeNvram adds default
 * bytes and a check result, and refuses word numbers above 31. DecodeState finds the type in
 * different places depending on how many bytes came.
 */
#include "common/link/lu/NvramRequest.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/link/lu/MesLU.h"

namespace {

CMesLU AnswerWith(std::span<const std::uint8_t> payload) {
  CMesLU mes;
  EXPECT_TRUE(mes.Make(255, 15, 2, 1, 5, NvramRequest::kAnswerKind, NvramRequest::kSubkind, payload));
  return mes;
}

}  // namespace

TEST(NvramRequest, RequestsByteForByte) {
  using P = NvramRequest::Payload;
  struct Case {
    const char* name;
    P got, want;
  };
  // D0 is address bits 0 to 5 and D1 bit 0 is bit 6. A write sets D1 bit 1 and D2 bit 3 and splits
  // the byte: 0xA5 puts its low two bits into D2 as 0x10 and the rest, 0x29, into D3. Address bit
  // 7 goes to D1 bit 2, and bit 11 to D2 bit 0.
  const Case cases[] = {
      {"read word 0", NvramRequest::ReadWord(0), P{0, 0, 0, 0}},
      {"read word 31", NvramRequest::ReadWord(31), P{31, 0, 0, 0}},
      {"write 0xA5 at 17", NvramRequest::WriteByte(17, 0xA5), P{0x11, 0x02, 0x18, 0x29}},
      {"write 0 at 0", NvramRequest::WriteByte(0, 0), P{0, 0x02, 0x08, 0}},
      {"write 0xFF at 63", NvramRequest::WriteByte(63, 0xFF), P{0x3F, 0x02, 0x38, 0x3F}},
      {"address bit 6", NvramRequest::WriteByte(64, 1), P{0, 0x03, 0x18, 0}},
      {"address bits 7 and 11", NvramRequest::WriteByte(0x880, 0), P{0, 0x06, 0x09, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(NvramRequest, AnswersDecodeAsTheyWereMade) {
  using R = NvramRequest::Reply;
  struct Case {
    const char* name;
    NvramRequest::Payload payload;
    R want;
  };
  // A write request has the same form as the answer to it, so WriteByte supplies both; the last
  // field of the reply tells a word from a byte.
  const Case cases[] = {
      {"word 0, version 1.2.3", NvramRequest::ReadAnswer(0, 0x030C), R{0, 0x030C, true}},
      {"word 31, every bit", NvramRequest::ReadAnswer(31, 0xFFFF), R{31, 0xFFFF, true}},
      {"word 8, active table", NvramRequest::ReadAnswer(8, 0x5500), R{8, 0x5500, true}},
      {"byte 17 written", NvramRequest::WriteByte(17, 0xA5), R{17, 0xA5, false}},
      {"byte 100 written", NvramRequest::WriteByte(100, 0x5A), R{100, 0x5A, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NvramRequest::Decode(AnswerWith(c.payload)), c.want);
  }
  const std::uint8_t shortPayload[] = {8, 0, 0};
  EXPECT_FALSE(NvramRequest::Decode(AnswerWith(shortPayload)));
}

namespace {

CMesLU Kind26(std::uint32_t subkind, std::vector<std::uint8_t> data) {
  CMesLU mes;
  EXPECT_TRUE(mes.Make(255, 15, 2, 1, 5, NvramRequest::kAnswerKind, subkind, data));
  return mes;
}

}  // namespace

TEST(NvramRequest, RebootAndStateRequest) {
  EXPECT_EQ(NvramRequest::Reboot(), (NvramRequest::Payload{2, 0, 0, 0}));
  EXPECT_EQ(NvramRequest::kRebootSubkind, 18u);
  EXPECT_EQ(NvramRequest::kStateSubkind, 0u);
}

TEST(NvramRequest, WordAnswersWithDefaultsAndCheckBits) {
  using A = NvramRequest::NvramAnswer;
  using D = std::array<std::uint8_t, 2>;
  const auto withDefaults = [](std::uint32_t w, std::uint16_t v, std::uint8_t lo, std::uint8_t hi) {
    const auto p = NvramRequest::ReadAnswerWithDefaults(w, v, lo, hi);
    return std::vector<std::uint8_t>(p.begin(), p.end());
  };
  // ORs bits into one byte of a good answer, so each patched case differs from it in that place
  // alone.
  const auto patched = [&](std::size_t at, std::uint8_t v) {
    auto p = withDefaults(3, 0x1234, 0xC5, 0x3A);
    p[at] |= v;
    return p;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::optional<A> want;
  };
  // By hand: 15 + 33 * 16 + 1 * 1024 = 1567. A wrong check bit only clears the last field; value
  // and defaults still come out. The marked answer has bit 5 set in its last byte. D3 of the byte
  // answer, 0x29, has that bit too, but a 0 follows it.
  const Case cases[] = {
      // n = D0 + (D1 bit 0) * 64, value = (D1 bits 2-5) + D2 * 16 + D3 * 1024
      {"by hand", {5, 0x3C, 0x21, 0x01}, A{true, 5, 0x0F | 0x21 << 4 | 1 << 10, {}, true}},
      {"four bytes, no defaults", {7, 0, 0, 0, 0}, A{true, 7, 0, {}, true}},
      {"nine bytes, no defaults", {7, 0, 0, 0, 1, 2, 3, 0, 0}, A{true, 7, 0, {}, true}},
      {"defaults", withDefaults(3, 0x1234, 0xC5, 0x3A), A{true, 3, 0x1234, D{0xC5, 0x3A}, true}},
      {"defaults of word 31", withDefaults(31, 0xFFFF, 0xFF, 0xFF), A{true, 31, 0xFFFF, D{0xFF, 0xFF}, true}},
      {"D6 bit 4 set", patched(6, 0x10), A{true, 3, 0x1234, D{0xC5, 0x3A}, false}},
      {"D7 bit 2 set", patched(7, 0x04), A{true, 3, 0x1234, D{0xC5, 0x3A}, false}},
      {"D7 bits 0-1 are no check bits", patched(7, 0x03), A{true, 3, 0x1234, D{0xC5, 0x3A}, true}},
      {"byte answer", {17, 0x02, 0x18, 0x29, 0}, A{false, 17, 0xA5, {}, true}},
      {"word 32", {32, 0, 0, 0}, {}},
      {"word 64 by D1 bit 0", {0, 1, 0, 0}, {}},
      {"three bytes", {5, 0, 0}, {}},
      {"marked", {5, 0, 0, 0, 0x20}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NvramRequest::DecodeNvram(Kind26(NvramRequest::kSubkind, c.data)), c.want);
  }
  // Good data under another subkind is refused.
  EXPECT_FALSE(NvramRequest::DecodeNvram(Kind26(0, {5, 0, 0, 0})));
}

TEST(NvramRequest, StateAnswerGivesTypeVersionsAndNvramBit) {
  std::vector<std::uint8_t> full(24, 0);
  // Bit 3 of D2 alone decides nvram: 0x08 gives true, and 0x37, with the other five of the low six
  // bits set, gives false.
  full[2] = 0x08;
  full[6] = 2;
  full[7] = 4, full[8] = 1, full[9] = 7;
  full[10] = 0x2A;
  full[11] = 17, full[12] = 12, full[13] = 26, full[14] = 31;  // 26 + 31 * 64 = 2010
  full[15] = 3, full[16] = 1, full[17] = 5;
  full[22] = 0x10, full[23] = 4;  // 4 * 4 + 1
  const auto with = [](std::vector<std::uint8_t> d, std::size_t at, std::uint8_t v) {
    d[at] = v;
    return d;
  };
  const auto cut = [](std::vector<std::uint8_t> d, std::size_t n) {
    d.resize(n);
    return d;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::optional<std::uint32_t> type;
    bool nvram, extended;
  };
  // With 24 bytes the type is bits 4 and 5 of D22 plus D23 * 4; with 23, D23 counts as 0, which
  // leaves 1. With 22 it follows D7, where 7 gives no type. An answer of 6 bytes, or one with D4
  // not 0, is not extended and goes by D0: 11 and 12 both give 12, and 13 gives none.
  const Case cases[] = {
      {"24 bytes", full, 17u, true, true},
      {"23 bytes: D23 is past the end", cut(full, 23), 1u, true, true},
      {"23 bytes, D4 not 0, D0 12", with(with(cut(full, 23), 4, 1), 0, 12), 12u, true, false},
      {"22 bytes, family 4", cut(full, 22), 14u, true, true},
      {"22 bytes, family 2", with(cut(full, 22), 7, 2), 12u, true, true},
      {"22 bytes, family 5", with(cut(full, 22), 7, 5), 12u, true, true},
      {"22 bytes, family 3", with(cut(full, 22), 7, 3), 13u, true, true},
      {"22 bytes, family 6", with(cut(full, 22), 7, 6), 14u, true, true},
      {"22 bytes, family 9", with(cut(full, 22), 7, 9), 10u, true, true},
      {"22 bytes, family 7 keeps", with(cut(full, 22), 7, 7), {}, true, true},
      {"22 bytes, D0 11 does not count", with(with(cut(full, 22), 7, 7), 0, 11), {}, true, true},
      {"6 bytes, D0 11", with(cut(full, 6), 0, 11), 12u, true, false},
      {"6 bytes, D0 13", with(cut(full, 6), 0, 13), {}, true, false},
      {"no NVRAM", with(full, 2, 0x37), 17u, false, true},
      {"no data", {}, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = NvramRequest::DecodeState(Kind26(0, c.data));
    // An answer without data still decodes, with no type and both flags false.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->dataBytes, c.data.size());
    EXPECT_EQ(s->type, c.type);
    EXPECT_EQ(s->nvram, c.nvram);
    EXPECT_EQ(s->extended, c.extended);
  }
  const auto s = NvramRequest::DecodeState(Kind26(0, full));
  ASSERT_TRUE(s);
  EXPECT_EQ(std::vector<std::uint32_t>({s->chip, s->major, s->minor, s->build, s->code, s->day, s->month,
                                        s->year, s->codec, s->codecMajor, s->codecMinor}),
            std::vector<std::uint32_t>({2, 4, 1, 7, 0x2A, 17, 12, 2010, 3, 1, 5}));
  // Bit 5 of the last byte refuses the answer at either length, and so does subkind 15.
  EXPECT_FALSE(NvramRequest::DecodeState(Kind26(0, with(full, 23, 0x24))));  // marked
  EXPECT_FALSE(NvramRequest::DecodeState(Kind26(0, with(cut(full, 23), 22, 0x20))));
  EXPECT_FALSE(NvramRequest::DecodeState(Kind26(15, full)));
}
