/*
 * Checks which identifiers an endpoint accepts, how it is written as text and compared, and how
 * client identifiers are drawn at random.
 */
#include "common/link/v7/EndpointV7.h"

#include <deque>

#include <gtest/gtest.h>

TEST(EndpointV7, SetRefusesWhatAHeaderCannotCarry) {
  struct Row {
    const char* name;
    std::int64_t value;
    bool ok;
  } rows[] = {
      {"zero", 0, true},
      {"lift_unit", 4321, true},
      {"largest", 16711678, true},
      {"one_above_largest", 16711679, false},
      {"all_24_bits", 0xFFFFFF, false},
      {"negative", -1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts from 777.9, so that a refused value shows as both fields left alone and an accepted
    // one as the sub-number set to 0.
    CEndpointV7 e;
    e.m_ident = 777;
    e.m_sub = 9;
    EXPECT_EQ(e.Set(row.value), row.ok);
    EXPECT_EQ(e.m_ident, row.ok ? row.value : 777);
    EXPECT_EQ(e.m_sub, row.ok ? 0u : 9u);
  }
}

TEST(EndpointV7, TextAndComparison) {
  CEndpointV7 a;
  a.m_ident = 4321;
  a.m_sub = 255;
  EXPECT_EQ(a.ToText(), L"4321.255");
  CEndpointV7 b = a;
  b.m_sub = 0;
  EXPECT_TRUE(a.Compare(b));  // sub-numbers are not compared
  b.m_ident = 4322;
  EXPECT_FALSE(a.Compare(b));
  CEndpointV7 wide;
  wide.m_ident = 0x100000005LL;  // only the low 32 bits are shown
  EXPECT_EQ(wide.ToText(), L"5.0");
}

TEST(RandomIdent, DrawsClientIdentifiersAndKeepsTheSubNumber) {
  CEndpointV7 e;
  e.m_sub = 3;
  // Each starts at the opposite end, so the first draw already brings both to a drawn value.
  std::int64_t lowest = kMaxIdentV7, highest = 0;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(RandomIdent(e));
    ASSERT_GE(e.m_ident, 10000000);
    ASSERT_LE(e.m_ident, 16711678);
    lowest = std::min(lowest, e.m_ident);
    highest = std::max(highest, e.m_ident);
  }
  EXPECT_EQ(e.m_sub, 3u);
  EXPECT_LT(lowest, 10500000);  // spread over the range, not one value
  EXPECT_GT(highest, 16200000);
}

// The range 10000000 to 16711678 holds 6,711,679 values, and 639 whole bands of it fit into 32
// bits. Draws from 639 * 6711679 = 4288762881 up are thrown away and drawn again, since a partial
// band would favour the low identifiers.
TEST(RandomIdent, DrawRejectsTheIncompleteLastBand) {
  struct Script {
    std::deque<std::uint32_t> values;
    std::uint32_t operator()() {
      const std::uint32_t v = values.front();
      values.pop_front();
      return v;
    }
  };
  struct Row {
    const char* name;
    std::deque<std::uint32_t> draws;
    std::int64_t want;
  } rows[] = {
      {"lowest", {0}, 10000000},
      {"highest", {6711678}, 16711678},
      {"wraps_per_band", {6711679}, 10000000},
      {"last_complete_band", {639u * 6711679u - 1}, 16711678},
      {"first_rejected_then_next", {639u * 6711679u, 5}, 10000005},
      {"largest_rejected", {0xFFFFFFFFu, 0xFFFFFFF0u, 42}, 10000042},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Script script{row.draws};
    EXPECT_EQ(vexo::DrawClientIdent(script), row.want);
    // A value left over would mean that a draw was accepted too early.
    EXPECT_TRUE(script.values.empty());
  }
}
