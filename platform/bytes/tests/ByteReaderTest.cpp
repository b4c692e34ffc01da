/*
 * Tests that reads return the right bytes and that a read which does not fit leaves the position
 * alone, from various starts and after earlier reads.
 */
#include "platform/bytes/ByteReader.h"

#include <vector>

#include <gtest/gtest.h>

using vexo::ByteReader;
using Bytes = std::vector<std::uint8_t>;

TEST(ByteReader, ReadsLittleEndianOrStaysPut) {
  struct Case {
    const char* name;
    Bytes in;
    std::size_t start;
    std::optional<std::uint16_t> want;
  };
  const Case cases[] = {
      {"empty", {}, 0, {}},
      {"one byte", {0x34}, 0, {}},
      {"order", {0x34, 0x12}, 0, 0x1234},
      {"asymmetric bytes from the middle", {0, 0xF3, 0x38}, 1, 0x38F3},
      {"last byte only", {0x34, 0x12}, 1, {}},
      {"start past the end", {0x34, 0x12}, 5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader r(c.in, c.start);
    // Taken from the reader and not from the case: a start of 5 in 2 bytes is clamped to 2.
    const std::size_t at = r.Position();
    EXPECT_EQ(r.PeekU16Le(), c.want);
    EXPECT_EQ(r.Position(), at);
    EXPECT_EQ(r.ReadU16Le(), c.want);
    EXPECT_EQ(r.Position(), c.want ? at + 2 : at);
  }
}

TEST(ByteReader, AFieldPastTheEndFailsAndKeepsThePosition) {
  const Bytes in = {5, 1, 2, 3, 4};
  ByteReader r(in);
  EXPECT_EQ(r.ReadU8(), 5);
  // Five bytes are asked for with four left, since ReadU8 has taken one.
  EXPECT_FALSE(r.ReadBytes(5));  // a lying length
  EXPECT_FALSE(r.Skip(5));
  EXPECT_EQ(r.Position(), 1u);
  const auto body = r.ReadBytes(4);
  ASSERT_TRUE(body);
  EXPECT_EQ(Bytes(body->begin(), body->end()), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_FALSE(r.ReadU8());
  // Reading nothing succeeds even at the end, unlike reading one byte.
  EXPECT_TRUE(r.ReadBytes(0));
  EXPECT_EQ(r.Position(), 5u);
}
