/*
 * Checks that a request handed to NvramSendV7 reaches the output callback as a single frame with
 * the right addresses, count and message bytes.
 */
#include "nvram/NvramSendV7.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/link/lu/NvramRequest.h"

namespace vexo::nvram {
namespace {

TEST(NvramSendV7, EachMessageIsOneFrameFromTheToolToTheUnit) {
  std::vector<CPackV7> frames;
  CEndpointV7 own, unit;
  ASSERT_TRUE(own.Set(12345678));
  ASSERT_TRUE(unit.Set(77));
  NvramSendV7 send([&](const CPackV7& f) { return frames.push_back(f), true; }, own, unit);
  send.Send(NvramRequest::kStateSubkind, {});
  const auto write = NvramRequest::WriteByte(40, 0xA5);
  send.Send(NvramRequest::kSubkind, write);
  ASSERT_EQ(frames.size(), 2u);
  for (const CPackV7& f : frames) {
    EXPECT_EQ(f.m_kind, 4);
    EXPECT_EQ(f.m_subkind, 1);
    EXPECT_EQ(f.m_source.m_ident, 12345678);
    EXPECT_EQ(f.m_target.m_ident, 77);
  }
  // The message behind its count: route 1, 2 from 3, 4, device 1, kind 58.
  const std::vector<std::uint8_t> want{13, 0, 0x34, 0, 0x12, 0, 58, 0, 0x1F, 40, 0x02, 0x18, 0x29};
  // Thirteen bytes of frame header come first. The count, also 13, includes itself: 1 + 8 header
  // bytes + 4 data bytes.
  EXPECT_EQ(
      std::vector<std::uint8_t>(frames[1].m_frame.begin() + 13, frames[1].m_frame.begin() + frames[1].m_len),
      want);
  EXPECT_EQ(frames[0].m_len, 13 + 1 + 8);
  // The last header byte is 0x10 plus the sub-kind: 0x10 here, 0x1F for 15 above.
  EXPECT_EQ(frames[0].m_frame[13 + 1 + 7], 0x10);  // sub-kind 0
}

}  // namespace
}  // namespace vexo::nvram
