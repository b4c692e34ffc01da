/*
 * Checks ParseVariantInt and ParseVariantUInt against one table of texts, each with the value and
 * error code expected from the signed and from the unsigned parser. Both parsers read each text
 * twice, as a narrow and as a wide string, and must give the same result for both.
 */
#include "common/link/netdoc/VariantInt.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

// The value is held as signed for both parsers and cast back for the unsigned check, so 4294967295
// is written as -1. A failed parse is expected to give 0 with its code.
struct Expect {
  std::int32_t value;
  std::uint32_t error;
};

struct Case {
  const char* text;
  Expect asInt, asUInt;
};

constexpr Expect Ok(std::int32_t v) { return {v, 0}; }
constexpr Expect kMismatch{0, kDispTypeMismatch};
constexpr Expect kOverflow{0, kDispOverflow};

}  // namespace

// Halves go to the even neighbour, so 1.5 and 2.5 both give 2; -0 is a valid unsigned 0, while -5
// overflows there.
TEST(VariantInt, PlainDigitsReadAsTheRealConversionReadsThem) {
  // Around the shortcut for plain digits: its longest text, one digit past it, the types' edges,
  // and the texts that must still take the full conversion.
  const Case cases[] = {
      {"0", Ok(0), Ok(0)},
      {"7", Ok(7), Ok(7)},
      {"000000012", Ok(12), Ok(12)},
      {"999999999", Ok(999999999), Ok(999999999)},
      {"1000000000", Ok(1000000000), Ok(1000000000)},
      {"2147483647", Ok(2147483647), Ok(2147483647)},
      {"2147483648", kOverflow, {static_cast<std::int32_t>(2147483648u), 0}},
      {"4294967295", kOverflow, {-1, 0}},
      {"4294967296", kOverflow, kOverflow},
      {"-5", Ok(-5), kOverflow},
      {"-0", Ok(0), Ok(0)},
      {"+12", Ok(12), Ok(12)},
      {" 12 ", Ok(12), Ok(12)},
      {"1.5", Ok(2), Ok(2)},
      {"2.5", Ok(2), Ok(2)},
      {"12x", kMismatch, kMismatch},
      {"1 2", kMismatch, kMismatch},
      {"", kMismatch, kMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string utf8 = c.text;
    const std::wstring wide(utf8.begin(), utf8.end());
    // Starts non-zero, so the first parse must itself write 0 on success.
    std::uint32_t error = 1;
    EXPECT_EQ(vexo::ParseVariantInt(utf8, &error), c.asInt.value);
    EXPECT_EQ(error, c.asInt.error);
    EXPECT_EQ(vexo::ParseVariantInt(wide, &error), c.asInt.value);
    EXPECT_EQ(error, c.asInt.error);
    EXPECT_EQ(vexo::ParseVariantUInt(utf8, &error), static_cast<std::uint32_t>(c.asUInt.value));
    EXPECT_EQ(error, c.asUInt.error);
    EXPECT_EQ(vexo::ParseVariantUInt(wide, &error), static_cast<std::uint32_t>(c.asUInt.value));
    EXPECT_EQ(error, c.asUInt.error);
  }
}
