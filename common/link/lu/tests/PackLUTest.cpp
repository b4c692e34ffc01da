/*
 * Exercises a packet made of a leading byte, blocks that each start with a count byte, and a check
 * byte kept up to date behind them. Append builds one block after another. FromBytes takes
 * received bytes and lifts the value characters out, and ReadPos then tells where MesAt begins.
 * MesAt moves the position on with each message, until it returns false.
 */
#include "common/link/lu/PackLU.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/link/lu/MesLU.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(CPackLU, CheckByteIsSevenBitCrc8) {
  struct Case {
    const char* name;
    Bytes in;
    std::uint8_t want;
  };
  // 0x01 gives the polynomial itself, 0x43. 0x02 gives it shifted once, 0x86, whose top bit is
  // cleared to leave 0x06.
  const Case cases[] = {
      {"empty", {}, 0},
      {"one zero byte", {0}, 0},
      {"abc", {'a', 'b', 'c'}, 0x78},
      {"polynomial alone", {0x01}, 0x43},
      {"top bit masked", {0x02}, 0x86 & 0x7F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CPackLU::CheckByte(c.in), c.want);
  }
  CPackLU fresh;
  EXPECT_EQ(ToBytes(fresh.Wire()), (Bytes{0, 0}));
  EXPECT_EQ(fresh.ReadPos(), 0u);
  EXPECT_EQ(fresh.m_words, (std::array<std::int32_t, 3>{2, -1, 0}));
}

TEST(CPackLU, AppendStopsBelowSixtyBytes) {
  struct Case {
    const char* name;
    std::size_t first, second;
    bool firstOk, secondOk;
    std::uint32_t length;
  };
  // A block costs its size plus a count byte, and 60 is the highest length: 1 + 31 + 28 = 60. A
  // refused block adds nothing, while an empty one still adds its count, hence 2.
  const Case cases[] = {
      {"58-byte block fills the packet", 58, 0, true, false, 60},
      {"59-byte block is refused", 59, 0, false, true, 2},
      {"two blocks up to the limit", 30, 27, true, true, 60},
      {"second block overflows", 30, 28, true, false, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPackLU p;
    EXPECT_EQ(p.Append(Bytes(c.first, 0x11)), c.firstOk);
    EXPECT_EQ(p.Append(Bytes(c.second, 0x22)), c.secondOk);
    EXPECT_EQ(p.Length(), c.length);
    EXPECT_EQ(p.Wire().back(), CPackLU::CheckByte(p.Raw()));
  }
  CPackLU p;
  ASSERT_TRUE(p.Append(Bytes{1, 2, 3}));
  // The count includes itself: 4 for three bytes.
  EXPECT_EQ(ToBytes(p.Raw()), (Bytes{0, 4, 1, 2, 3}));
}

TEST(CPackLU, DecodeTakesOutValueCharacters) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes raw;
    Bytes values;
    bool first;
    std::uint32_t firstValue, pos;
  };
  // A byte with bit 6 set and bit 7 clear is a value: 0x41 leaves the raw bytes and gives 1. 0x85
  // right behind the leading byte has bit 7 set; it stays in place, yields 5 and moves the start
  // of reading to 2.
  const Case cases[] = {
      {"leading value and one value", {0, 0x85, 0x41, 3, 0x20}, {0, 0x85, 3, 0x20}, {1}, true, 5, 2},
      {"no leading value", {0, 0x05, 0x7F, 0x40}, {0, 0x05}, {0x3F, 0}, false, 0, 1},
      {"values only", {0, 0x41, 0x42}, {0}, {1, 2}, false, 0, 1},
      {"leading byte alone", {0}, {0}, {}, false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPackLU p;
    p.FromBytes(c.in);
    EXPECT_EQ(ToBytes(p.Raw()), c.raw);
    EXPECT_EQ(ToBytes(p.Values()), c.values);
    EXPECT_EQ(p.HasFirstValue(), c.first);
    EXPECT_EQ(p.FirstValue(), c.firstValue);
    EXPECT_EQ(p.ReadPos(), c.pos);
    // The check byte of the bytes as received moves down behind them.
    EXPECT_EQ(p.Wire().back(), CPackLU::CheckByte(c.in));
  }
  CPackLU p;
  p.FromBytes(Bytes(70, 0x01));
  EXPECT_EQ(p.Length(), 63u);
}

TEST(CPackLU, CheckedFormRefusesAWrongCheckByte) {
  const Bytes body{0, 7, 0, 16, 1, 19, 0, 26};
  Bytes good = body;
  good.push_back(CPackLU::CheckByte(body));
  Bytes bad = good;
  bad.back() ^= 0x01;
  Bytes flipped = good;
  flipped[3] ^= 0x04;
  struct Case {
    const char* name;
    Bytes in;
    bool ok;
  };
  // The check byte of zeros is 0, so the 65 zero bytes would pass that check and are refused for
  // their length. A refusal leaves the earlier packet as it was.
  const Case cases[] = {
      {"good", good, true},
      {"check byte changed", bad, false},
      {"body changed", flipped, false},
      {"empty", {}, false},
      {"longer than 63 before the check byte", Bytes(65, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPackLU p;
    ASSERT_TRUE(p.Append(Bytes{9, 9, 9, 9, 9}));
    const Bytes before = ToBytes(p.Wire());
    EXPECT_EQ(p.FromChecked(c.in), c.ok);
    EXPECT_EQ(ToBytes(p.Wire()), c.ok ? good : before);
  }
}

TEST(CPackLU, MesAtReadsBlocksAndStopsAtBadCounts) {
  CMesLU a, b;
  ASSERT_TRUE(a.Make(5, 3, 1, 0, 7, 26, 2));
  ASSERT_TRUE(b.Make(2, 1, 1, 0, 9, 20, 4, Bytes{1, 2}));
  CPackLU p;
  ASSERT_TRUE(p.Append(a.Raw()));
  ASSERT_TRUE(p.Append(b.Raw()));
  CPackLU q;
  q.FromBytes(p.Raw());
  // The counts are 9 and 11, so the position runs 1, 10, 21, and the third call finds the end.
  std::size_t at = q.ReadPos();
  CMesLU m;
  ASSERT_TRUE(q.MesAt(at, m));
  EXPECT_EQ(ToBytes(m.Raw()), ToBytes(a.Raw()));
  ASSERT_TRUE(q.MesAt(at, m));
  EXPECT_EQ(m.Addr(), 9u);
  EXPECT_EQ(m.Subkind(), 4u);
  EXPECT_FALSE(q.MesAt(at, m));

  struct Case {
    const char* name;
    Bytes in;
  };
  const Case cases[] = {
      {"count below 6", {0, 5, 1, 2, 3, 4}},
      {"count above 59", {0, 60, 1, 2, 3, 4, 5}},
      {"block past the end", {0, 9, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPackLU r;
    r.FromBytes(c.in);
    std::size_t pos = r.ReadPos();
    EXPECT_FALSE(r.MesAt(pos, m));
    // A refused block does not move the position.
    EXPECT_EQ(pos, 1u);
  }
  CPackLU copy;
  copy.Copy(q);
  // Copy takes over the bytes but not the read position, which q had at 1.
  EXPECT_EQ(copy.ReadPos(), 0u);
  EXPECT_EQ(ToBytes(copy.Wire()), ToBytes(q.Wire()));
}
