// The cloud keep-alive's bytes: seconds since 1900 in 32 bits, low byte first, 17 bytes in all.
#include <gtest/gtest.h>

#include "tools/configurator/TimeFrame.h"

namespace {

TEST(CloudTimeFrame, SecondsSince1900LowByteFirst) {
  struct Case {
    const char* name;
    std::int64_t unix;
    std::uint8_t bytes[4];
  };
  // Unix time plus 2208988800 gives the count: 1767225600 becomes 3976214400, or 0xED003780. The
  // second sum is 4323369600, which leaves 0x01B16280 after 2^32 is dropped.
  const Case cases[] = {
      {"2026-01-01", 1767225600, {0x80, 0x37, 0x00, 0xED}},
      {"past 2036-02-07 the count wraps", 2114380800, {0x80, 0x62, 0xB1, 0x01}},
  };
  CEndpointV7 own, unit;
  own.m_ident = 12345678;
  unit.m_ident = 1234;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CPackV7 f =
        CloudTimeFrame(own, unit, std::chrono::system_clock::time_point(std::chrono::seconds(c.unix)));
    EXPECT_EQ(f.m_kind, 3);
    EXPECT_EQ(f.m_subkind, 0);
    // Stops the test before the loop reads bytes 13 to 16, where the time ends the frame.
    ASSERT_EQ(f.m_len, 17);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.m_frame[13 + i], c.bytes[i]) << i;
  }
}

}  // namespace
