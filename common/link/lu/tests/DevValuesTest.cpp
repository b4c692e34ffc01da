/*
 * Exercises a 64-entry table of 16-bit values in which each entry has its own valid flag and is
 * read one byte at a time. Reading an entry that is not valid returns false yet still fills in the
 * byte.
 */
#include "common/link/lu/DevValues.h"

#include <gtest/gtest.h>

TEST(DevValues, EntriesAreValidOnceSetAndBytesComeEitherWay) {
  CDevValues v;
  std::uint8_t lo = 0x77, hi = 0x77;
  EXPECT_FALSE(v.GetLow(5, lo));
  EXPECT_EQ(lo, 0);  // the byte is given even while the entry is not valid
  EXPECT_TRUE(v.Set(5, 0x1234));
  EXPECT_TRUE(v.Set(63, 0xABCD));
  EXPECT_FALSE(v.Set(64, 1));
  EXPECT_TRUE(v.GetLow(5, lo));
  EXPECT_TRUE(v.GetHigh(5, hi));
  EXPECT_EQ(lo, 0x34);
  EXPECT_EQ(hi, 0x12);
  EXPECT_TRUE(v.GetHigh(63, hi));
  EXPECT_EQ(hi, 0xAB);
  lo = hi = 0x77;
  EXPECT_FALSE(v.GetLow(64, lo));
  EXPECT_FALSE(v.GetHigh(64, hi));
  EXPECT_EQ(lo, 0x77);  // past the table the byte is left alone
  EXPECT_EQ(hi, 0x77);
  EXPECT_TRUE(v.IsValid(5));
  EXPECT_FALSE(v.IsValid(4));
  EXPECT_FALSE(v.IsValid(64));
  EXPECT_FALSE(v.AllValid(32));
  for (std::size_t i = 0; i < 32; ++i) v.Set(i, static_cast<std::uint16_t>(i));
  EXPECT_TRUE(v.AllValid(32));
  v.Invalidate(31);
  EXPECT_FALSE(v.AllValid(32));
  EXPECT_TRUE(v.GetLow(30, lo));
  EXPECT_FALSE(v.GetLow(31, lo));
  // Invalidate drops only the flag, so the low byte of the 31 stored by the loop is still given.
  EXPECT_EQ(lo, 31);
}
