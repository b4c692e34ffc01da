/*
 * Runs ScanInts over a table of texts and checks both the count it returns and the three numbers
 * it leaves behind.
 */
#include "platform/text/Scan.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

using namespace vexo;

TEST(ScanInts, ReadsLikeScanfAndKeepsWhatItCouldNotRead) {
  struct Case {
    const char* name;
    std::wstring text;
    std::size_t count;
    std::array<std::int32_t, 3> want;
  };
  const Case cases[] = {
      {"three", L"1,2,3", 3, {1, 2, 3}},
      {"blanks and signs before numbers", L" -1, +2,\t3", 3, {-1, 2, 3}},
      {"stops early", L"10,20", 2, {10, 20, 7}},
      {"blank before separator stops", L"10 ,20", 1, {10, 7, 7}},
      {"trailing text ignored", L"4,5,6xyz", 3, {4, 5, 6}},
      {"not a number", L"x,1", 0, {7, 7, 7}},
      {"sign alone", L"-,1", 0, {7, 7, 7}},
      {"empty", L"", 0, {7, 7, 7}},
      {"other separator", L"1:2:3", 1, {1, 7, 7}},
      {"wraps beyond 32 bits", L"4294967297", 1, {1, 7, 7}},
      {"most negative", L"-2147483648", 1, {INT32_MIN, 7, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with 7 beforehand, so a slot that the scan did not write shows up as 7 in want.
    // "10,20" gives a count of 2 and {10, 20, 7}, while 4294967297, which is 2^32 + 1, wraps to 1.
    std::array<std::int32_t, 3> out{7, 7, 7};
    EXPECT_EQ(ScanInts(c.text, L',', out), c.count);
    EXPECT_EQ(out, c.want);
  }
}
