#include "common/link/lu/NvramRequest.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/link/lu/MesLU.h"

namespace {

CMesLU AnswerWith(std::span<const std::uint8_t> payload) {
  CMesLU mes;
  EXPECT_TRUE(mes.Make(255, 15, 2, 1, 5, NvramRequest::kAnswerKind, NvramRequest::kSubkind, payload));
  return mes;
}

}  // namespace

TEST(NvramRequest, RequestsByteForByte) {
  using P = NvramRequest::Payload;
  struct Case {
    const char* name;
    P got, want;
  };
  const Case cases[] = {
      {"read word 0", NvramRequest::ReadWord(0), P{0, 0, 0, 0}},
      {"read word 31", NvramRequest::ReadWord(31), P{31, 0, 0, 0}},
      {"write 0xA5 at 17", NvramRequest::WriteByte(17, 0xA5), P{0x11, 0x02, 0x18, 0x29}},
      {"write 0 at 0", NvramRequest::WriteByte(0, 0), P{0, 0x02, 0x08, 0}},
      {"write 0xFF at 63", NvramRequest::WriteByte(63, 0xFF), P{0x3F, 0x02, 0x38, 0x3F}},
      {"address bit 6", NvramRequest::WriteByte(64, 1), P{0, 0x03, 0x18, 0}},
      {"address bits 7 and 11", NvramRequest::WriteByte(0x880, 0), P{0, 0x06, 0x09, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(NvramRequest, AnswersDecodeAsTheyWereMade) {
  using R = NvramRequest::Reply;
  struct Case {
    const char* name;
    NvramRequest::Payload payload;
    R want;
  };
  const Case cases[] = {
      {"word 0, version 1.2.3", NvramRequest::ReadAnswer(0, 0x030C), R{0, 0x030C, true}},
      {"word 31, every bit", NvramRequest::ReadAnswer(31, 0xFFFF), R{31, 0xFFFF, true}},
      {"word 8, active table", NvramRequest::ReadAnswer(8, 0x5500), R{8, 0x5500, true}},
      {"byte 17 written", NvramRequest::WriteByte(17, 0xA5), R{17, 0xA5, false}},
      {"byte 100 written", NvramRequest::WriteByte(100, 0x5A), R{100, 0x5A, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NvramRequest::Decode(AnswerWith(c.payload)), c.want);
  }
  const std::uint8_t shortPayload[] = {8, 0, 0};
  EXPECT_FALSE(NvramRequest::Decode(AnswerWith(shortPayload)));
}
