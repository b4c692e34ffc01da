/*
 * Checks how plain messages are built and taken apart: fragments and requests on the way out,
 * answers and descriptors on the way in. Bit 7 of the first byte means that more fragments follow
 * when sending, but marks an error in an answer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/link/lu/IapProtocol.h"

using Bytes = std::vector<std::uint8_t>;

TEST(IapPlain, FragmentHeaderAndData) {
  const Bytes data{1, 2, 3};
  const struct {
    const char* name;
    std::uint16_t offset;
    bool last;
    Bytes expected;
  } cases[] = {
      {"more follow", 0x0102, false, {0x84, 5, 0x02, 0x01, 1, 2, 3}},
      {"last", 0xFFFF, true, {0x04, 5, 0xFF, 0xFF, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Iap::PlainFragment(5, c.offset, c.last, data), c.expected);
  }
  const auto request = Iap::PlainRequest(2, 7);
  EXPECT_EQ(Bytes(request.begin(), request.end()), (Bytes{2, 7}));
}

TEST(IapPlain, AnswerFields) {
  // The code is the low seven bits and the value is little-endian. An answer too short to hold an
  // error code gives 0 for it.
  const struct {
    const char* name;
    Bytes message;
    Iap::PlainAnswer expected;
  } cases[] = {
      {"offset", {0x04, 3, 0x34, 0x12}, {4, 3, 0x1234, false, 0}},
      {"error", {0x83, 2, 0, 0, 8}, {3, 2, 0, true, 8}},
      {"short error", {0x85, 1}, {5, 1, 0, true, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Iap::PlainAnswer a = Iap::DecodePlain(c.message);
    EXPECT_EQ(a.code, c.expected.code);
    EXPECT_EQ(a.page, c.expected.page);
    EXPECT_EQ(a.value, c.expected.value);
    EXPECT_EQ(a.error, c.expected.error);
    EXPECT_EQ(a.errorCode, c.expected.errorCode);
  }
}

TEST(IapPlain, DescriptorFromBytesAndTooShort) {
  // Sixteen bytes are the least accepted. The text starts at byte 8 and ends at the first zero, so
  // the X is left out.
  Bytes d{0xAA, 0x55, 0x00, 0x10, 0x2A, 7, 0xFF, 0, 'A', 'B', 0, 'X', 0, 0, 0, 0};
  const auto descriptor = Iap::DecodeDescriptor(std::span<const std::uint8_t>(d));
  ASSERT_TRUE(descriptor);
  EXPECT_TRUE(descriptor->active);
  EXPECT_EQ(descriptor->length, 0x1000u);  // 0xFF in the top byte counts as 0
  EXPECT_EQ(descriptor->text, L"AB");
  d.pop_back();
  EXPECT_FALSE(Iap::DecodeDescriptor(std::span<const std::uint8_t>(d)));
  EXPECT_FALSE(Iap::DecodeModule(std::span<const std::uint8_t>(d.data(), 3)));
}
