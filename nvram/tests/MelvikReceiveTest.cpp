/*
 * Checks which incoming messages are let through to the tool. One test wraps a message in a
 * CPackV7, turns it into a pack and reads the same bytes back, then spoils one field at a time and
 * expects no pack. The other feeds messages to one shared queue and checks both the verdicts and
 * what the queue holds at the end.
 */
#include "nvram/MelvikReceive.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/link/lu/MesLU.h"
#include "nvram/tests/ToolConsole.h"

namespace vexo::nvram {
namespace {

CMesLU StateAnswer() {
  CMesLU mes;
  // With 25 data bytes, the count passed below is 26, one more than the data.
  const std::vector<std::uint8_t> d(25, 1);
  EXPECT_TRUE(mes.Make(3, 4, 1, 2, 1, 26, 0, d));
  return mes;
}

TEST(MelvikReceive, OnlyTheUnitsPacketFramesReachTheQueue) {
  CEndpointV7 a, b;
  a.Set(77);
  b.Set(12345678);
  const CPackV7 good = CPackV7::FromMesLU(StateAnswer(), a, b);
  const auto pack = PackFromV7(good);
  ASSERT_TRUE(pack);
  std::size_t at = pack->ReadPos();
  CMesLU mes;
  ASSERT_TRUE(pack->MesAt(at, mes));
  const CMesLU sent = StateAnswer();
  EXPECT_EQ(std::vector<std::uint8_t>(mes.Raw().begin(), mes.Raw().end()),
            std::vector<std::uint8_t>(sent.Raw().begin(), sent.Raw().end()));
  EXPECT_EQ(at, pack->Length());

  struct Case {
    const char* name;
    std::function<void(CPackV7&)> change;
  };
  const Case cases[] = {
      {"kind 3", [](CPackV7& f) { f.m_kind = 3; }},
      {"subkind 0", [](CPackV7& f) { f.m_subkind = 0; }},
      {"count byte too high", [](CPackV7& f) { ++f.m_frame[13]; }},
      {"count byte too low", [](CPackV7& f) { --f.m_frame[13]; }},
      {"header only", [](CPackV7& f) { f.m_len = 13; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils its own copy, so the changes never add up and a refusal comes from that one
    // field.
    CPackV7 f = good;
    c.change(f);
    EXPECT_FALSE(PackFromV7(f));
  }
}

TEST(MelvikReceive, TheToolLinkGivesTheOwnLiftsDataAndTheGoodbye) {
  const auto fromLU = test::FromLU;
  CLockedQueue<CPackLU> queue;
  CDispMsg own = fromLU(25, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(TakeToolLinkMessage(own, 25, queue), ToolLinkTake::Queued);
  CDispMsg other = fromLU(26, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(TakeToolLinkMessage(other, 25, queue), ToolLinkTake::Nothing);
  CDispMsg tooLong = fromLU(25, std::vector<std::uint8_t>(64, 1));
  EXPECT_EQ(TakeToolLinkMessage(tooLong, 25, queue), ToolLinkTake::Nothing);
  CDispMsg request;
  request.MakeUnitData(25, 8, std::vector<std::uint8_t>{0, 9, 1});
  EXPECT_EQ(TakeToolLinkMessage(request, 25, queue), ToolLinkTake::Nothing);
  CDispMsg bye;
  bye.MakeClose();
  EXPECT_EQ(TakeToolLinkMessage(bye, 25, queue), ToolLinkTake::Goodbye);
  // Of the five messages only the first is queued; the size is asserted before Get's result is
  // dereferenced.
  ASSERT_EQ(queue.Size(), 1u);
  EXPECT_EQ(queue.Get()->Length(), 10u);
}

}  // namespace
}  // namespace vexo::nvram
