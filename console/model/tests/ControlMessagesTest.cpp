/*
 * Checks the readers that turn the raw payload of a control message into typed values, with tables
 * of payloads cut around the lengths at which fields appear. Some readers give no value at all for
 * a short payload; the others fill in what the bytes allow and leave the rest empty or zero. Extra
 * bytes are ignored, and numbers of several bytes come low byte first. The configuration rights
 * and the car state's block point into the payload instead of copying it, so the payload must
 * outlive those results.
 */
#include "console/model/ControlMessages.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using vexo::CarState;
using vexo::ConfigurationState;
using vexo::FloorData;

// Bytes 0..n-1 of a payload, each its own index plus a start, so that a field read from the wrong
// place shows.
Bytes Counting(std::size_t n, std::uint8_t start = 0) {
  Bytes b(n);
  // With start 7 the bytes run 7, 8, 9 and so on; the cast wraps after 255.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + i);
  return b;
}

TEST(ControlMessages, AlarmStateNeedsBothBytes) {
  struct Case {
    const char* name;
    Bytes in;
    std::optional<std::pair<std::int32_t, std::int32_t>> want;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"kind only", {3}, {}},
      {"kind and sub-state", {3, 5}, std::pair{3, 5}},
      {"bytes kept as they came", {200, 0xF3}, std::pair{200, 0xF3}},
      {"more bytes are not read", {1, 2, 9, 9}, std::pair{1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = vexo::ReadAlarmState(c.in);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    // The assertion above ends the test on a mismatch, so here got and c.want are either both set
    // or both empty, and reading c.want is valid.
    if (got) {
      EXPECT_EQ(got->kind, c.want->first);
      EXPECT_EQ(got->subState, c.want->second);
    }
  }
}

TEST(ControlMessages, ConfigurationStateHasACountAndMaybeTheRights) {
  // Builds the two count bytes followed by the given number of rights bytes. With 92 the payload
  // is 94 bytes long, the shortest in the table that yields rights; with 91 only the count is
  // read.
  auto withRights = [](std::size_t rights) {
    Bytes b{0xF3, 0x38};
    const Bytes r = Counting(rights, 7);
    b.insert(b.end(), r.begin(), r.end());
    return b;
  };
  struct Case {
    const char* name;
    Bytes in;
    std::optional<std::uint16_t> count;
    bool rights;
  };
  // The bytes 0xF3, 0x38 make 0x38 * 256 + 0xF3 = 0x38F3. A single byte gives no count, not a
  // half-filled one.
  const Case cases[] = {
      {"empty", {}, {}, false},
      {"cut inside the count", {0xF3}, {}, false},
      {"the count alone, low byte first", {0xF3, 0x38}, 0x38F3, false},
      {"rights cut short by one", withRights(91), 0x38F3, false},
      {"rights whole", withRights(92), 0x38F3, true},
      {"bytes after the rights are not read", withRights(120), 0x38F3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfigurationState got = vexo::ReadConfigurationState(c.in);
    EXPECT_EQ(got.liftCount, c.count);
    ASSERT_EQ(got.rights.has_value(), c.rights);
    if (got.rights) {
      // The rights are a view that begins right after the two count bytes, so the address is
      // compared as well as the content.
      EXPECT_EQ(got.rights->data(), c.in.data() + 2);
      EXPECT_EQ(Bytes(got.rights->begin(), got.rights->end()), Counting(92, 7));
    }
  }
}

TEST(ControlMessages, UnitConfigNeedsThreeBytesAndTheVersionTwoMore) {
  struct Want {
    std::uint8_t model, subCode, voiceMode;
    std::array<std::uint8_t, 4> options;
    // Present only when both of its bytes are there, so from five bytes on; a lone fourth byte is
    // dropped without failing the rest.
    std::optional<std::uint16_t> version;
  };
  struct Case {
    const char* name;
    Bytes in;
    std::optional<Want> want;
  };
  // The third byte packs the voice mode into bits 0-1 and the four options into bits 2-5. For
  // example, 0x1E is 0001 1110: the low two bits give voice 2, bits 2, 3 and 4 are set and bit 5
  // is clear, so the options are {1, 1, 1, 0}. In 0x21 bit 0 gives voice 1 and bit 5 the fourth
  // option.
  const Case cases[] = {
      {"empty", {}, {}},
      {"two bytes", {5, 5}, {}},
      {"three options and voice 2, no version", {2, 7, 0x1E}, Want{2, 7, 2, {1, 1, 1, 0}, {}}},
      {"the fourth option alone", {3, 1, 0x21}, Want{3, 1, 1, {0, 0, 0, 1}, {}}},
      {"bits 6 and 7 are no option", {3, 1, 0xC0}, Want{3, 1, 0, {0, 0, 0, 0}, {}}},
      {"version cut short", {2, 7, 0x1E, 0xC8}, Want{2, 7, 2, {1, 1, 1, 0}, {}}},
      {"version low byte first", {12, 3, 0x3F, 0xF3, 0x38}, Want{12, 3, 3, {1, 1, 1, 1}, 0x38F3}},
      {"more bytes are not read", {12, 3, 0x00, 0x34, 0x12, 0xFF}, Want{12, 3, 0, {0, 0, 0, 0}, 0x1234}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = vexo::ReadUnitConfig(c.in);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->model, c.want->model);
    EXPECT_EQ(got->subCode, c.want->subCode);
    EXPECT_EQ(got->voiceMode, c.want->voiceMode);
    EXPECT_EQ(got->options, c.want->options);
    EXPECT_EQ(got->version, c.want->version);
  }
}

TEST(ControlMessages, FloorDataGivesEachByteThePayloadHolds) {
  using B = std::optional<std::uint8_t>;
  struct Case {
    const char* name;
    Bytes in;
    B floorByte, topByte, byte2, byte3;
    // Both numbers are their byte without its lowest bit: 0x0B is 11 and gives 5, 0x15 is 21 and
    // gives 10, 0xFF gives 127 and 0x01 gives 0. A missing byte yields 0 here, so only the
    // optional bytes tell "absent" from "zero".
    std::int32_t floor, top;
  };
  const Case cases[] = {
      {"empty", {}, {}, {}, {}, {}, 0, 0},
      {"floor byte only", {0x0B}, 0x0B, {}, {}, {}, 5, 0},
      {"cut before byte 2", {0x0B, 0x15}, 0x0B, 0x15, {}, {}, 5, 10},
      {"cut before byte 3", {0x0B, 0x15, 0xA1}, 0x0B, 0x15, 0xA1, {}, 5, 10},
      {"all four", {0x0B, 0x15, 0xA1, 0xB2}, 0x0B, 0x15, 0xA1, 0xB2, 5, 10},
      {"more bytes are not read", {0xFF, 0x01, 1, 2, 3}, 0xFF, 0x01, 1, 2, 127, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FloorData got = vexo::ReadFloorData(c.in);
    EXPECT_EQ(got.floorByte, c.floorByte);
    EXPECT_EQ(got.topByte, c.topByte);
    EXPECT_EQ(got.byte2, c.byte2);
    EXPECT_EQ(got.byte3, c.byte3);
    EXPECT_EQ(got.Floor(), c.floor);
    EXPECT_EQ(got.Top(), c.top);
  }
}

TEST(ControlMessages, CarStateDerivesBySizeClassAndKeepsTheBlock) {
  // A 12-byte block: byte 1 bits 0 and 2 (A = 1, B read from byte 4), byte 4 bit 1 (B = 2) and
  // bit 4 (C = 2), byte 5 bit 0 (Q), byte 6 floor 7, P = 3 * 4 + 2 from bytes 11 and 10.
  Bytes twelve(12, 0);
  twelve[0] = 0x01;
  twelve[1] = 0x05;
  twelve[4] = 0x12;
  twelve[5] = 0x01;
  twelve[6] = 0xC7;  // bits 6-7 are not the floor's
  twelve[10] = 0x20;
  // Bits 6-7 are set too and must be masked off: 0xC3 leaves 3, and with 2 from bits 4-5 of byte
  // 10 P is 3 * 4 + 2 = 14.
  twelve[11] = 0xC3;
  // Changes a single byte of the known block, so a case that differs from "twelve bytes" in one
  // result shows which byte decides it.
  auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes b = twelve;
    b[at] = value;
    return b;
  };
  Bytes forty = twelve;
  // The added bytes are all ones, so a state read from beyond byte 11 would come out different
  // from the twelve-byte case.
  forty.resize(40, 0xFF);
  using I = std::optional<std::int32_t>;
  struct Case {
    const char* name;
    Bytes in;
    // Bytes kept in the result's block. A longer payload is cut: of forty bytes 36 remain.
    std::size_t block;
    // 1 for an empty payload or when bit 0 of byte 0 is clear, and then no state is derived;
    // otherwise 0.
    std::int32_t e;
    I a, b, c, p, q, floor;
  };
  // The length decides how much can be derived: up to three bytes nothing but E, at four and
  // eleven bytes A and B, at twelve also C, P, Q and the floor. At twelve bytes A and B can also
  // depend on byte 4, which the shorter forms do not consult: the eleven-byte case fills it with
  // ones and nothing changes.
  const Case cases[] = {
      {"empty: E only", {}, 0, 1, {}, {}, {}, {}, {}, {}},
      {"bit 0 clear: E only", {0x00, 0xFF, 0xFF, 0xFF}, 4, 1, {}, {}, {}, {}, {}, {}},
      {"bit 0 set, cut before byte 1", {0x01}, 1, 0, {}, {}, {}, {}, {}, {}},
      {"three bytes: no states", {0x01, 0xFF, 0xFF}, 3, 0, {}, {}, {}, {}, {}, {}},
      {"four bytes, byte 0 bits 3 and 4", {0x19, 0x04, 0, 0}, 4, 0, 4, 1, {}, {}, {}, {}},
      {"four bytes, byte 0 bit 3 alone", {0x09, 0x00, 0, 0}, 4, 0, 3, 4, {}, {}, {}, {}},
      {"four bytes, byte 0 bit 3 clear: A kept", {0x11, 0x00, 0, 0}, 4, 0, {}, 4, {}, {}, {}, {}},
      {"eleven bytes, byte 1 bit 1 wins",
       {0x19, 0x03, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
       11,
       0,
       2,
       4,
       {},
       {},
       {},
       {}},
      {"twelve bytes", twelve, 12, 0, 1, 2, 2, 14, 1, 7},
      {"forty bytes: the block keeps 36, read as twelve", forty, 36, 0, 1, 2, 2, 14, 1, 7},
      {"floor 32 is the highest", with(6, 32), 12, 0, 1, 2, 2, 14, 1, 32},
      {"floor above 32 gives none", with(6, 33), 12, 0, 1, 2, 2, 14, 1, {}},
      {"floor 0 gives none", with(6, 0x40), 12, 0, 1, 2, 2, 14, 1, {}},
      {"byte 1 bit 2 clear: B 4", with(1, 0x00), 12, 0, 4, 4, 2, 14, 1, 7},
      {"byte 1 bit 2 alone: A from byte 4", with(1, 0x04), 12, 0, 4, 2, 2, 14, 1, 7},
      {"byte 4 bits 0, 2 and 5: A 3, B 3, C 3",
       {0x01, 0x04, 0, 0, 0x25, 0, 1, 0, 0, 0, 0, 0},
       12,
       0,
       3,
       3,
       3,
       0,
       0,
       1},
      {"byte 4 bits 1, 2 and 3: B 1, C 1",
       {0x01, 0x04, 0, 0, 0x0E, 0, 1, 0, 0, 0, 0, 0},
       12,
       0,
       4,
       1,
       1,
       0,
       0,
       1},
      {"byte 4 clear: B 1, C 0; byte 10 bits 0-3 are not P's",
       {0x01, 0x04, 0, 0, 0x00, 0, 1, 0, 0, 0xF0, 0x0F, 0},
       12,
       0,
       4,
       1,
       0,
       0,
       0,
       1},
      {"P from byte 11 bits 0-5 and byte 10 bits 4-5", with(10, 0xFF), 12, 0, 1, 2, 2, 15, 1, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CarState got = vexo::ReadCarState(c.in);
    EXPECT_EQ(got.block.size(), c.block);
    // An empty payload has no block whose address could be compared.
    if (c.block > 0) {
      EXPECT_EQ(got.block.data(), c.in.data());
    }
    EXPECT_EQ(got.e, c.e);
    EXPECT_EQ(got.a, c.a);
    EXPECT_EQ(got.b, c.b);
    EXPECT_EQ(got.c, c.c);
    EXPECT_EQ(got.p, c.p);
    EXPECT_EQ(got.q, c.q);
    EXPECT_EQ(got.floor, c.floor);
  }
}

TEST(ControlMessages, UnitCounterFillsOnlyTheBytesThePayloadHolds) {
  struct Case {
    const char* name;
    Bytes in;
    std::uint32_t want;
  };
  // Bytes that are missing count as zero, so no length is an error: {1, 2, 3} gives 1 + 2 * 256 +
  // 3 * 65536 = 0x030201. A result of 0 therefore does not tell an empty payload from a counter at
  // zero.
  const Case cases[] = {
      {"empty", {}, 0},
      {"one byte", {0xF3}, 0xF3},
      {"two bytes, low first", {0xF3, 0x38}, 0x38F3},
      {"three bytes", {1, 2, 3}, 0x030201},
      {"four bytes", {1, 2, 3, 4}, 0x04030201},
      {"more bytes are not read", {1, 2, 3, 4, 5}, 0x04030201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::ReadUnitCounter(c.in), c.want);
  }
}

TEST(ControlMessages, TestResultNeedsThreeBytes) {
  using Three = std::array<std::uint8_t, 3>;
  struct Case {
    const char* name;
    Bytes in;
    std::optional<Three> want;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"two bytes", {1, 2}, {}},
      {"three bytes", {7, 8, 9}, Three{7, 8, 9}},
      {"more bytes are not read", {7, 8, 9, 10}, Three{7, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the optionals whole covers both presence and content, as two empty ones are equal.
    EXPECT_EQ(vexo::ReadTestResult(c.in), c.want);
  }
}

}  // namespace
