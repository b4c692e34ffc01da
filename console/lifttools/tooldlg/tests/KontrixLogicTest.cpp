/*
 * Drives KontrixLogic without a real window, clock or link: answers go in through OnAnswer and
 * timer ticks through OnTimer, while a recording host, fake timers and a packet-capturing unit
 * hold what comes out. The first tests follow the dialog from asking for identification and inputs
 * together to either asking for inputs alone or failing. The later ones check how an inputs answer
 * lands in the lift's record, and how that record becomes indicator states and labels.
 */
#include "console/lifttools/tooldlg/KontrixLogic.h"

#include <gtest/gtest.h>

#include "console/lifttools/tooldlg/tests/ToolDoubles.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Street.h"
#include "console/model/Struct.h"

namespace vexo::tooldlg::test {
namespace {

// Keeps every failure text in order and counts the repaints, so a test can also prove that an
// ignored answer caused neither.
class Host : public KontrixLogic::IHost {
 public:
  void FailAndClose(const std::wstring& text) override { failures.push_back(text); }
  void ShowInputs() override { ++shown; }
  std::vector<std::wstring> failures;
  int shown = 0;
};

using Requests = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
// Pairs of request kind and sub-code. The answers fed in below carry a kind 32 lower with the same
// sub-code: 58/0 is answered by 26/0 and 60/2 by 28/2.
const Requests kBoth{{58, 0}, {60, 2}};
const Requests kInputsOnly{{60, 2}};

class Kontrix : public ::testing::Test {
 protected:
  void Identify(std::vector<std::uint8_t> payload) { m_logic.OnAnswer(Answer(26, 0, std::move(payload))); }

  UnitLift m_unit;
  CLift& m_lift = m_unit.lift;
  SentPackets& m_net = m_unit.net;
  FakeTimers m_timers;
  Host m_host;
  // Declared last because it is built from the lift, timers and host above, which must already
  // exist. The clock always returns the same text, which makes TimeText predictable.
  KontrixLogic m_logic{m_lift, m_timers, m_host, [] { return std::wstring(L"12:34.56"); }};
};

TEST_F(Kontrix, AsksForBothInOnePacketUntilTheUnitIdentifiesItself) {
  EXPECT_EQ(m_logic.Caption(), L"Kontrix - Ленина,5,Подъезд 1 (3:2:1:5)");
  m_logic.Open();
  ASSERT_EQ(m_net.sent.size(), 1u);
  EXPECT_EQ(m_net.Requests(0), kBoth);
  EXPECT_EQ(m_net.sent[0].m_words[1] & 0xFF, 16);
  CMesLU first;
  // Messages are read from position 1, and MesAt moves the position on to the next message.
  std::size_t at = 1;
  ASSERT_TRUE(m_net.sent[0].MesAt(at, first));
  EXPECT_EQ(first.Length(), 8u) << "no payload, no trailer";
  EXPECT_EQ(first.DstLC(), 2u);
  EXPECT_EQ(first.DstSlot(), 1u);
  EXPECT_EQ(first.Addr(), 5u);
  EXPECT_TRUE(m_timers.Runs(KontrixLogic::kTimerAsk, 2000));
  EXPECT_TRUE(m_timers.Runs(KontrixLogic::kTimerNoAnswer, 10000));

  m_logic.OnTimer(KontrixLogic::kTimerAsk);
  ASSERT_EQ(m_net.sent.size(), 2u);
  EXPECT_EQ(m_net.Requests(1), kBoth);

  Identify({6, 0, 0, 0, 0, 0});
  EXPECT_EQ(m_lift.Type, 6);
  // Comparing the whole map proves that the ask and no-answer timers were stopped, not only that
  // the inputs timer was started.
  EXPECT_EQ(m_timers.running, (std::map<int, int>{{KontrixLogic::kTimerInputs, 15000}}));
  m_logic.OnTimer(KontrixLogic::kTimerInputs);
  ASSERT_EQ(m_net.sent.size(), 3u);
  EXPECT_EQ(m_net.Requests(2), kInputsOnly);
  EXPECT_TRUE(m_host.failures.empty());
}

TEST_F(Kontrix, WhatTheIdentificationTells) {
  struct Case {
    const char* name;
    CMesLU answer;
    std::int32_t type;       // in the lift record afterwards
    const wchar_t* failure;  // nullptr: none
    bool stillAsking;        // timers 0 and 1 run on
  };
  // Byte 0 of a 26/0 answer is the type, and a missing payload reads as type 0. Any type but 6
  // here fails the dialog, yet is still stored. Bit 0x20 in the last byte voids the answer, so
  // type 9 stays and the asking goes on.
  const Case cases[] = {
      {"another type", Answer(26, 0, {14, 0, 0, 0, 0, 0}), 14, L"Лифтовой блок не ДВТ", false},
      {"no payload", Answer(26, 0), 0, L"Лифтовой блок не ДВТ", false},
      {"marked: the unit did not answer", Answer(26, 0, {6, 0, 0, 0, 0, 0x20}), 9, nullptr, true},
      {"another sub-code", Answer(26, 1, {6, 0, 0, 0, 0, 0}), 9, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 9 occurs in none of the answers, so finding it afterwards means the record was not written.
    m_lift.Type = 9;
    m_host.failures.clear();
    m_timers.running.clear();
    m_logic.Open();
    m_logic.OnAnswer(c.answer);
    EXPECT_EQ(m_lift.Type, c.type);
    EXPECT_EQ(m_host.failures,
              c.failure ? std::vector<std::wstring>{c.failure} : std::vector<std::wstring>{});
    EXPECT_EQ(m_timers.Runs(KontrixLogic::kTimerNoAnswer, 10000), c.stillAsking);
    EXPECT_FALSE(m_timers.running.contains(KontrixLogic::kTimerInputs));
  }
  // The 10 s run out: asking stops and the dialog goes.
  m_logic.OnTimer(KontrixLogic::kTimerNoAnswer);
  // The last case left the asking timers running, which is what allows this expiry to show that
  // they are stopped.
  EXPECT_TRUE(m_timers.running.empty());
  EXPECT_EQ(m_host.failures, std::vector<std::wstring>{L"Лифтовой блок не отвечает"});
}

// Each input alone: record bit n (flag byte n / 6, bit n % 6) lights one indicator.
TEST_F(Kontrix, EachRecordBitLightsItsIndicator) {
  struct Case {
    const char* name;
    int bit;
    int control;
  };
  std::vector<Case> cases = {{"D33 is bit 5", 5, 1211}, {"D34 is bit 6", 6, 1212}, {"D35 is bit 7", 7, 1213}};
  // D1 to D32 take bits 8 to 39 and controls 1179 to 1210. D33 to D35 have the lower bits 5 to 7
  // but the controls after those, so bit order and control order differ.
  for (int k = 0; k < 32; ++k) cases.push_back({"D1 to D32 from bit 8", 8 + k, 1179 + k});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", bit " << c.bit);
    std::vector<std::uint8_t> payload(10, 0);
    // Six bits are used per byte. Bit 33 goes to byte 5 as 1 << 3 = 8 and lights control 1179 + 25
    // = 1204.
    payload[static_cast<std::size_t>(c.bit / 6)] = static_cast<std::uint8_t>(1 << (c.bit % 6));
    m_logic.OnAnswer(Answer(28, 2, payload));
    const auto checks = m_logic.Checks();
    for (int k = 0; k < KontrixLogic::kInputs; ++k)
      EXPECT_EQ(checks[static_cast<std::size_t>(k)], 1179 + k == c.control) << "control " << 1179 + k;
    EXPECT_EQ(m_logic.CyrillicLabels(), c.bit == 33) << "D26 picks the labels";
  }
}

TEST_F(Kontrix, AnInputsAnswerFillsTheRecordAndItsMissingBytesReadAsZero) {
  // The first eight bytes fill the flags and the remaining two the extra bytes, so the tenth byte
  // is found in m_extra[1].
  m_logic.OnAnswer(Answer(28, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(m_lift.m_inputs.m_count, 8u);
  EXPECT_EQ(m_lift.m_inputs.m_extraCount, 2u);
  EXPECT_EQ(m_lift.m_inputs.m_extra[1], 10);
  EXPECT_EQ(m_logic.TimeText(), L"12:34.56");
  EXPECT_EQ(m_host.shown, 1);

  // One byte short of the flags. The eighth flag and both extra bytes must fall to 0 instead of
  // keeping 8, 9 and 10 from the answer before.
  m_logic.OnAnswer(Answer(28, 2, {11, 12, 13, 14, 15, 16, 17}));
  const CFaultBits& r = m_lift.m_inputs;
  EXPECT_EQ((std::vector<std::uint8_t>(std::begin(r.m_flags), std::end(r.m_flags))),
            (std::vector<std::uint8_t>{11, 12, 13, 14, 15, 16, 17, 0}));
  EXPECT_EQ(r.m_extra[0], 0);
  EXPECT_EQ(r.m_extra[1], 0);
  EXPECT_EQ(m_host.shown, 2);

  m_logic.OnAnswer(Answer(25, 2, {1, 1, 1, 1, 1, 1}));  // not an inputs answer
  m_logic.OnAnswer(Answer(28, 3, {1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(m_host.shown, 2);
  EXPECT_EQ(r.m_flags[0], 11);
}

// The flag selects between two label sets, but 1212 reads the same in both. For 1203 the template
// text and the label differ by one letter, and both spellings are pinned, so neither can stand in
// for the other.
TEST(KontrixLabels, TheTwoSetsAndTheTemplatesSpelling) {
  EXPECT_EQ(KontrixLogic::Label(1179, true), L"Фаза1 Г.П - Д1");
  EXPECT_EQ(KontrixLogic::Label(1179, false), L"Фаза 1 (После главного автомата) - D1");
  EXPECT_EQ(KontrixLogic::Label(1203, true), L"Д25 - Переброс Б.Л.");
  EXPECT_EQ(KontrixLogic::TemplateText(1203), L"Д25 - Пересброс Б.Л.");
  EXPECT_EQ(KontrixLogic::Label(1210, false), L"D32 - Неисправность по D21 (РТО)");
  for (const bool cyrillic : {true, false})
    EXPECT_EQ(KontrixLogic::Label(1212, cyrillic), L"Д34 - Вызов диспетчера на связь");
}

}  // namespace
}  // namespace vexo::tooldlg::test
