/*
 * Exercises a message of at most 63 bytes that is either built from addresses, kind and subkind or
 * loaded raw and then parsed. Bytes 0 to 3 carry source and target, byte 5 the kind, and the kind
 * decides how the bytes behind it are read. The same stored bytes serve the parsed fields and the
 * getters that unpack payload from six-bit characters.
 */
#include "common/link/lu/MesLU.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Header(const CMesLU& m) { return Bytes(m.Raw().begin(), m.Raw().begin() + 8); }

}  // namespace

TEST(CMesLU, MakeBuildsHeaderAndParseReadsItBack) {
  struct Case {
    const char* name;
    std::uint32_t kind, subkind;
    Bytes header;
    // Values read back, not always those put in. Byte 6 holds the address without its low two
    // bits; byte 7 holds those two bits and the low four of the subkind, so 7 and 2 give 1 and 3 *
    // 16 + 2 = 50. Subkind 18 adds 32 to byte 6, which kind 20 reads as part of the address: 33 *
    // 4 + 3 = 135.
    std::uint32_t addr, parsedSubkind;
  };
  // Target 5/3, source 1/0, device 7.
  const Case cases[] = {
      {"kind 26 subkind 2", 26, 2, {0, 16, 1, 19, 0, 26, 1, 50}, 7, 2},
      {"kind 26 subkind 18 sets bit 5 of byte 6", 26, 18, {0, 16, 1, 19, 0, 26, 33, 50}, 7, 18},
      {"kind 58 folds the bit back into the subkind", 58, 18, {0, 16, 1, 19, 0, 58, 33, 50}, 7, 18},
      {"other kinds read it as address bit 7", 20, 18, {0, 16, 1, 19, 0, 20, 33, 50}, 135, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMesLU built;
    ASSERT_TRUE(built.Make(5, 3, 1, 0, 7, c.kind, c.subkind));
    EXPECT_EQ(built.Length(), 8u);
    EXPECT_EQ(Header(built), c.header);
    CMesLU m;
    ASSERT_TRUE(m.SetRaw(c.header));
    EXPECT_EQ(m.DstLC(), 5u);
    EXPECT_EQ(m.DstSlot(), 3u);
    EXPECT_EQ(m.SrcLC(), 1u);
    EXPECT_EQ(m.SrcSlot(), 0u);
    EXPECT_EQ(m.Kind(), c.kind);
    EXPECT_EQ(m.Addr(), c.addr);
    EXPECT_EQ(m.Subkind(), c.parsedSubkind);
  }
}

TEST(CMesLU, ParseDecodesByKind) {
  struct Case {
    const char* name;
    Bytes raw;
    std::uint32_t kind, addr, subkind, group, selector, number;
  };
  // Kinds 14 and 46 take address and subkind from bytes 11 and 12: for kind 14, 0x21 and 0x37 give
  // 1 * 4 + 3 = 7 and 16 + 7 = 23. Kind 31 joins six characters from byte 7, lowest first; only
  // the low two bits of the sixth fit into 32 bits.
  const Case cases[] = {
      {"5 bytes: addresses and byte 4 only", {0x3F, 0x2A, 0x01, 0x13, 9}, 0, 0, 0, 0, 0, 0},
      {"kind 14 reads the inner header", {0, 0, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0x21, 0x37}, 14, 7, 23, 0, 0, 0},
      {"kind 46 without bit 7", {0, 0, 0, 0, 0, 46, 0, 0, 0, 0, 0, 0x01, 0x32}, 46, 7, 2, 0, 0, 0},
      {"kind 31 number from six characters",
       {0, 0, 0, 0, 0, 31, 1, 1, 2, 3, 4, 5, 6, 7},
       31,
       0,
       0,
       0,
       1,
       1u | 2u << 6 | 3u << 12 | 4u << 18 | 5u << 24 | 6u << 30},
      {"kind 31 other selector", {0, 0, 0, 0, 0, 31, 2, 1, 2}, 31, 0, 0, 0, 2, 0},
      {"kind 31 cut short", {0, 0, 0, 0, 0, 31, 1, 9}, 31, 0, 0, 0, 1, 9},
      {"kind 29 whole bytes", {0, 0, 0, 0, 0, 29, 4, 200, 0x3F}, 29, 200, 31, 4, 0, 0},
      {"kind 62 group only", {0, 0, 0, 0, 0, 62, 4}, 62, 0, 0, 4, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMesLU m;
    ASSERT_TRUE(m.SetRaw(c.raw));
    EXPECT_EQ(m.Kind(), c.kind);
    EXPECT_EQ(m.Addr(), c.addr);
    EXPECT_EQ(m.Subkind(), c.subkind);
    EXPECT_EQ(m.Group(), c.group);
    EXPECT_EQ(m.Selector(), c.selector);
    EXPECT_EQ(m.Number(), c.number);
  }
  CMesLU m;
  ASSERT_TRUE(m.SetRaw(Bytes{0x3F, 0x2A, 0x01, 0x13, 9}));
  // The first byte holds the LC from bit 2 up. Bits 4 and 5 of the second hold its low two bits,
  // and the slot lies below them.
  EXPECT_EQ(m.SrcLC(), (0x3Fu << 2) | 2u);
  EXPECT_EQ(m.SrcSlot(), 0xAu);
  EXPECT_EQ(m.DstLC(), 5u);
  EXPECT_EQ(m.DstSlot(), 3u);
  EXPECT_EQ(m.Byte4(), 9u);
}

TEST(CMesLU, ParseReadsFaultBitsOfKinds25And26) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    Bytes faults;
    bool fault0, fault40, fault41;
    std::uint32_t count;
  };
  const Case cases[] = {
      {"kind 26 six bytes", 26, {0x01, 0, 0, 0, 0x01, 0x00}, true, true, false, 4},
      {"kind 25 keeps faults while informed",
       25,
       {0x01, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00},
       true,
       true,
       false,
       8},
      {"kind 25 without information drops the flags", 25, {0x01, 0, 0, 0, 0x01, 0x10}, false, true, true, 0},
      {"wrong length leaves them empty", 26, {0x01, 0, 0}, false, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes raw{0, 0, 0, 0, 0, c.kind, 0, 0};
    raw.insert(raw.end(), c.faults.begin(), c.faults.end());
    CMesLU m;
    ASSERT_TRUE(m.SetRaw(raw));
    // Test reads flag bytes beyond the count too, so false here means the flags themselves were
    // cleared, not only their count. The extra bytes survive that: 40 and 41 still read true.
    EXPECT_EQ(m.Faults().Test(0), c.fault0);
    EXPECT_EQ(m.Faults().Test(40), c.fault40);
    EXPECT_EQ(m.Faults().Test(41), c.fault41);
    EXPECT_EQ(m.Faults().m_count, c.count);
  }
}

TEST(CMesLU, RefusesWhatPassesSixtyThreeBytes) {
  CMesLU m;
  EXPECT_TRUE(m.SetRaw(Bytes(63, 1)));
  EXPECT_FALSE(m.SetRaw(Bytes(64, 1)));
  // A refused message does not keep the previous contents; its length drops to 0.
  EXPECT_EQ(m.Length(), 0u);

  // Make spends 8 bytes on the header, so 55 data bytes fit. The optional last byte takes two
  // characters, which leaves 53. MakeRaw needs only 6 bytes in front and takes 57.
  const Bytes d55(55, 1), d56(56, 1), d53(53, 1), d54(54, 1);
  EXPECT_TRUE(m.Make(1, 1, 1, 1, 1, 20, 1, d55));
  EXPECT_EQ(m.Length(), 63u);
  EXPECT_FALSE(m.Make(1, 1, 1, 1, 1, 20, 1, d56));
  EXPECT_EQ(m.Length(), 0u);
  EXPECT_TRUE(m.Make(1, 1, 1, 1, 1, 20, 1, d53, 0xC5));
  EXPECT_EQ(m.Length(), 63u);
  EXPECT_EQ(m.Raw()[61], 0xC5 >> 2);
  EXPECT_EQ(m.Raw()[62], (0xC5 & 3) << 4);
  EXPECT_FALSE(m.Make(1, 1, 1, 1, 1, 20, 1, d54, 0));

  EXPECT_TRUE(m.MakeRaw(1, 1, 1, 1, Bytes(57, 2)));
  EXPECT_EQ(m.Length(), 63u);
  EXPECT_EQ(m.Kind(), 46u);
  EXPECT_FALSE(m.MakeRaw(1, 1, 1, 1, Bytes(58, 2)));

  // With the first byte, 38 data bytes make 13 groups of three: 8 + 13 * 4 = 60. One more byte
  // starts a fourteenth group and would need 64.
  EXPECT_TRUE(m.MakePacked(1, 1, 1, 1, 1, 0, Bytes(38, 2)));
  EXPECT_EQ(m.Length(), 60u);
  EXPECT_FALSE(m.MakePacked(1, 1, 1, 1, 1, 0, Bytes(39, 2)));
  EXPECT_EQ(m.Length(), 0u);
}

TEST(CMesLU, MakePackedPacksThreeBytesIntoFourCharacters) {
  CMesLU m;
  ASSERT_TRUE(m.MakePacked(5, 3, 1, 0, 7, 0xA5, {}));
  EXPECT_EQ(m.Length(), 12u);  // the first byte alone still fills a group
  EXPECT_EQ(m.Kind(), 58u);
  EXPECT_EQ(m.Subkind(), 18u);
  EXPECT_EQ(m.Raw()[6], 33);
  EXPECT_EQ(Bytes(m.Raw().begin() + 8, m.Raw().end()), (Bytes{0x25, 0x02, 0, 0}));

  const Bytes data{0x12, 0x34, 0xFF, 0x80};
  ASSERT_TRUE(m.MakePacked(5, 3, 1, 0, 7, 0xA5, data));
  EXPECT_EQ(m.Length(), 16u);
  // v = 0xA5 + 0x12 * 256 + 0x34 * 65536 = 0x3412A5
  EXPECT_EQ(Bytes(m.Raw().begin() + 8, m.Raw().begin() + 12), (Bytes{0x25, 0x0A, 0x01, 0x0D}));
  for (const auto c : m.Raw().subspan(8)) EXPECT_LT(c, 64);

  // GetData34 unpacks from byte 8 and gives back what was packed.
  std::array<std::uint8_t, 34> out{};
  // The filling shows that entries behind the unpacked bytes are set to 0, not left alone.
  out.fill(0xEE);
  EXPECT_TRUE(m.GetData34(out));
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0xA5, 0x12, 0x34, 0xFF, 0x80}));
  EXPECT_EQ(out[5], 0);
  EXPECT_EQ(out[33], 0);
}

TEST(CMesLU, GetAddrVersReadsBothLayouts) {
  struct Case {
    const char* name;
    Bytes tail;  // bytes 8 on
    bool ok;
    std::uint32_t addr, version, flag;
  };
  // A message that is too short still sets the outputs, to 0, 0 and 1. In the older layout bit 0
  // of byte 9 is address bit 6 and its bits 2 to 5 start the version, so 0x3D gives 1 and 0xF. In
  // the last case 0xFF shifted up by 10 is 0x3FC00, cut to 0xFC00.
  const Case cases[] = {
      {"too short", {1, 2, 3}, false, 0, 0, 1},
      {"newer layout", {0x2A, 0x0F, 0x23, 0x3F}, true, 0x2A | 1u << 6 | 3u << 9 | 3u << 11, 0xFCu | 2u, 0},
      {"older layout",
       {0x15, 0x3D, 0x5A, 0x01},
       true,
       0x15 | 1u << 6,
       1u << 10 | 1u << 8 | 0xAu << 4 | 0xFu,
       1},
      {"older layout version keeps 16 bits", {0, 0, 0, 0xFF}, true, 0, 0xFC00, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes raw{0, 0, 0, 0, 0, 20, 0, 0};
    raw.insert(raw.end(), c.tail.begin(), c.tail.end());
    CMesLU m;
    ASSERT_TRUE(m.SetRaw(raw));
    std::uint32_t addr = 99, version = 99, flag = 99;
    EXPECT_EQ(m.GetAddrVers(addr, version, flag), c.ok);
    EXPECT_EQ(addr, c.addr);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(flag, c.flag);
  }
}

TEST(CMesLU, GetData40StopsAtTheMessageLength) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::size_t length;
    std::size_t want;
  };
  // Payload starts at byte 12 for kind 26 and at byte 11 for kind 20, and a group that has begun
  // yields all three bytes. From byte 11, 52 characters make 13 groups; kind 26 has only 51 and
  // still gives 39 bytes.
  const Case cases[] = {
      {"nothing behind the start", 26, 12, 0},
      {"one character makes a group", 20, 12, 3},
      {"full kind 26: last group cut at the end", 26, 63, 39},
      {"full other kind", 20, 63, 39},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes raw(c.length, 0x3F);
    raw[5] = c.kind;
    raw[6] = raw[7] = 0;
    CMesLU m;
    ASSERT_TRUE(m.SetRaw(raw));
    std::array<std::uint8_t, 40> out{};
    EXPECT_EQ(m.GetData40(out), c.want);
  }
  // Kind 26 of 63 bytes: the last group holds three characters and one past the message,
  // which counts as 0.
  Bytes raw(63, 0);
  raw[5] = 26;
  raw[60] = 0x3F;
  raw[61] = 0x3F;
  raw[62] = 0x3F;
  CMesLU m;
  ASSERT_TRUE(m.SetRaw(raw));
  std::array<std::uint8_t, 40> out{};
  ASSERT_EQ(m.GetData40(out), 39u);
  EXPECT_EQ(out[36], 0xFF);
  EXPECT_EQ(out[37], 0xFF);
  // Three full characters are 18 bits: two whole bytes and the low two bits of this one.
  EXPECT_EQ(out[38], 0x03);
}
