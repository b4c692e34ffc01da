/*
 * Checks the set that keeps one type and version per device address, and the display rows made
 * from it. The first test feeds a single set step by step, so each expected result depends on the
 * steps before it. The second pins the version word: the low byte holds major * 10 + minor, the
 * high byte the build.
 */
#include "console/config/TermRecords.h"

#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"

namespace {

TEST(TermRecords, UpdateTellsWhetherAnythingChanged) {
  struct Case {
    const char* name;
    std::uint32_t sub;
    TermRecord record;
    bool changed;
  };
  // In order, on one set of records.
  const Case cases[] = {
      {"a new device", 3, {2, 0x0312}, true},    {"the same answer again", 3, {2, 0x0312}, false},
      {"another type", 3, {4, 0x0312}, true},    {"another version", 3, {4, 0x0313}, true},
      {"a second device", 1, {4, 0x0313}, true}, {"the first again, as now", 3, {4, 0x0313}, false},
  };
  TermRecords records;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(records.Update(c.sub, c.record), c.changed);
    EXPECT_EQ(records.Snapshot().at(c.sub), c.record);
  }
  EXPECT_EQ(records.Snapshot().size(), 2u);
  records.Clear();
  EXPECT_TRUE(records.Snapshot().empty());
  // Clear forgets address 3 as well, so the very record that last counted as unchanged is new
  // again.
  EXPECT_TRUE(records.Update(3, {4, 0x0313}));
}

TEST(TermRecords, RowsRunByAddressWithTypeNameAndVersion) {
  const std::map<std::uint32_t, TermRecord> records = {
      {12, {40, (25 * 10 + 5) | (9u << 8)}},  // no name; a major number past 25 runs into the build
      {2, {2, (1 * 10 + 2) | (3u << 8)}},
      {7, {37, 0}},
  };
  const std::vector<TermRow> want = {
      {L"2", StrFromRes(43006), L"1.2.3"},
      {L"7", StrFromRes(43058), L"0.0.0"},
      {L"12", L" (40)", L"25.5.9"},
  };
  EXPECT_EQ(TermRows(records), want);
  EXPECT_EQ(TermVersionText(0xFFFF), L"25.5.255");
  // 260 is 0x104: the low byte keeps 4, read as 0.4, and its bit 8 coincides with the build's 1.
  EXPECT_EQ(TermVersionText(260 | (1u << 8)), L"0.4.1");  // 26.0 does not fit the low byte
}

}  // namespace
