/*
 * Drives the battery procedure without a real window, link or clock, and checks what it sends,
 * shows and stores. One test builds request messages and frames directly; the others start a
 * procedure against a recording window and a recording sender. Answers are built byte by byte and
 * handed in through OnPacket for relayed messages or OnFrame for the direct link, and timers fire
 * when a test calls OnTimer. A procedure has to identify its unit and learn that the test is
 * available before battery blocks count. Successive procedures in one test share the fakes, so
 * loops that count endings or redraws reset the window first.
 */
#include "tools/battery/BatteryProcedure.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/resources/Resources.h"

namespace vexo::battery {
namespace {

// Subnet, unit, slot and address of the target. All four differ, so a request that swaps two of
// them fails its check.
constexpr std::int32_t kN = 3, kU = 2, kS = 7, kA = 5;

// Keeps the state a real window would hold. `timers` maps each live timer to its period, so
// comparing the whole map also proves that no other timer is left running. Nothing here fires a
// timer.
class FakeWindow : public IWindow {
 public:
  void SetTimer(int id, int ms) override { timers[id] = ms; }
  void KillTimer(int id) override { timers.erase(id); }
  void SetTitle(const std::wstring& t) override { title = t; }
  void SetState(const std::wstring& t) override { state = t; }
  void ShowStart(const std::wstring& t) override { start = t; }
  void Invalidate() override { ++invalidated; }
  // Answers no unless a test sets `yes`, so a stop is declined by default.
  bool AskYesNo(const std::wstring& q) override {
    questions.push_back(q);
    return yes;
  }
  // Records the text and closes nothing: the procedure stays alive, and a test can still check
  // what it does after its end.
  void End(const std::wstring& t) override { ends.push_back(t); }

  std::map<int, int> timers;
  std::wstring title, state, start;
  int invalidated = 0;
  bool yes = false;
  std::vector<std::wstring> questions, ends;
};

// Records requests without answering them. Each answer is the test's own move, which lets it look
// at the state between a request and its reply.
class FakeSend : public ISend {
 public:
  void Send(Request r) override { sent.push_back(r); }
  void StopLink() override { ++stopped; }
  std::vector<Request> sent;
  int stopped = 0;
};

// A missing resource gives "String" and the number, so two missing texts still differ. The
// procedure gets this same function, so both sides of a comparison change together.
std::wstring Text(std::uint32_t id) { return vexo::LoadResString(id).value_or(L"String" + std::to_wstring(id)); }

// A unit's answer of the kind, built like the console's messages and then given the kind byte.
CMesLU WithKind(CMesLU mes, std::uint8_t kind) {
  std::vector<std::uint8_t> raw(mes.Raw().begin(), mes.Raw().end());
  raw[5] = kind;
  mes.SetRaw(raw);
  return mes;
}
// Mirrors a request: 255 and 15, the source there, are the destination here, and the unit and its
// slot become the source. Passing another `u` or `a` imitates an answer from a different unit.
CMesLU LineAnswer(std::uint32_t subkind, std::vector<std::uint8_t> chars, std::int32_t u = kU, std::int32_t a = kA) {
  CMesLU mes;
  EXPECT_TRUE(mes.Make(255, 15, u, kS, a, 26, subkind, chars));
  return mes;
}
// The data bytes in order: present, Uzar, Ustart, Ufinish, minutes left, flags, units until the
// next test. The leading 11 is the same number that opens the status request.
CMesLU LineBlock(std::vector<std::uint8_t> bytes) {
  CMesLU mes;
  EXPECT_TRUE(mes.MakePacked(255, 15, kU, kS, kA, 11, bytes));
  return WithKind(mes, 26);
}
CMesLU SlotMessage(std::uint8_t kind, std::vector<std::uint8_t> bytes) {
  CMesLU mes;
  EXPECT_TRUE(mes.MakeRaw(255, 15, kU, kS, bytes));
  return WithKind(mes, kind);
}
// The slot block: byte 6 = 4, then the data packed from byte 8.
CMesLU SlotBlock(std::vector<std::uint8_t> bytes) {
  // This message is built for its packing alone: the first byte goes in where LineBlock puts its
  // 11, the rest follow, and everything from byte 8 on is copied out. `bytes` must not be empty,
  // since front() reads it unchecked.
  CMesLU packed;
  EXPECT_TRUE(packed.MakePacked(0, 0, 0, 0, 0, bytes.front(), std::span(bytes).subspan(1)));
  std::vector<std::uint8_t> raw{4, 0};
  raw.insert(raw.end(), packed.Raw().begin() + 8, packed.Raw().end());
  return SlotMessage(14, raw);
}

CPackLU Packet(const std::vector<CMesLU>& messages, std::int32_t subnet = kN) {
  CPackLU packet;
  for (const CMesLU& mes : messages) EXPECT_TRUE(packet.Append(mes.Raw()));
  // The procedure compares this with its target's subnet and drops the packet on a mismatch, so it
  // has to be set even for a well-formed packet.
  packet.m_subnet = subnet;
  return packet;
}

// The service data starts at byte 14, behind the command at byte 13. A request carries 0x80 in the
// command byte, so 23 goes out as 0x97 and comes back as 23.
CPackV7 Frame(std::uint8_t command, std::vector<std::uint8_t> data) {
  CPackV7 frame;
  frame.SetServiceData(command, data);
  frame.m_frame[13] = command;  // an answer: the request bit clear
  frame.m_commandFlag = 0;
  return frame;
}

class Procedure : public ::testing::Test {
 public:
  // Each call destroys the previous procedure, so a reference from an earlier call must not be
  // used afterwards. FirstRequest runs here, which means that the poll is already in `send.sent`
  // and the first timers are set on return.
  BatteryProcedure& Make(Target target) {
    m_proc = std::make_unique<BatteryProcedure>(BatteryProcedure::Parts{
        target, window, send, [this] { return now; }, Text, L"Voltrin"});
    m_proc->FirstRequest();
    return *m_proc;
  }
  static Target Line() { return {Mode::kConsole, kN, kU, kS, kA}; }
  static Target Slot() { return {Mode::kComm, kN, kU, kS, 0}; }
  // The last two numbers, 9 and 0x37, are what a refusal frame must repeat to count as addressed
  // to this tool.
  static Target Direct() { return {Mode::kDirect, 0, 0, 0, 1, false, 9, 0x37}; }
  // Identified on the line with the test available: polling every 2 s.
  BatteryProcedure& LineReady(std::uint8_t type = 12) {
    // The order of the two answers is fixed: the first, with 4 in its third byte, identifies the
    // unit and triggers the query; the second, with 2 in its last byte, reports the test available
    // and triggers the status request.
    BatteryProcedure& p = Make(Line());
    p.OnPacket(Packet({LineAnswer(0, {type, 0, 4})}));
    p.OnPacket(Packet({LineAnswer(18, {63, 0, 0, 2})}));
    EXPECT_TRUE(p.TestAvailable());
    return p;
  }

  FakeWindow window;
  FakeSend send;
  vexo::OleDate now = vexo::OleDate::FromParts(2026, 12, 18, 10, 0, 0);

 private:
  // Declared after the window and the sender, so it is destroyed before them and the procedure
  // does not outlive what it calls.
  std::unique_ptr<BatteryProcedure> m_proc;
};

// Line addressing uses kind 58 for everything and tells requests apart by subkind and packed data.
// Slot addressing uses kind 56 for the poll and 46 for commands. The direct link uses service
// frames instead of messages.
TEST(BatteryRequests, EachModeAndAddressingBuildsItsRequests) {
  const Target line{Mode::kConsole, kN, kU, kS, kA};
  const auto poll = RelayedRequest(Request::kPoll, line);
  ASSERT_TRUE(poll);
  EXPECT_EQ(poll->Kind(), 58u);
  EXPECT_EQ(poll->Subkind(), 0u);
  EXPECT_EQ(poll->DstLC(), std::uint32_t(kU));
  EXPECT_EQ(poll->DstSlot(), std::uint32_t(kS));
  EXPECT_EQ(poll->SrcLC(), 255u);
  EXPECT_EQ(poll->SrcSlot(), 15u);
  EXPECT_EQ(poll->Addr(), std::uint32_t(kA));
  const struct {
    Request request;
    std::array<std::uint8_t, 3> data;
  } packed[] = {{Request::kStatus, {11, 0, 0}}, {Request::kStart, {11, 1, 0}}, {Request::kStop, {11, 2, 0}},
                {Request::kQuery, {63, 0, 0}}};
  for (const auto& c : packed) {
    SCOPED_TRACE(int(c.request));
    const auto mes = RelayedRequest(c.request, line);
    ASSERT_TRUE(mes);
    EXPECT_EQ(mes->Kind(), 58u);
    EXPECT_EQ(mes->Subkind(), 18u);
    // The unpacked form is 34 bytes long; the first three hold the command (11 or 63), the action
    // (0 status, 1 start, 2 stop) and a zero.
    std::array<std::uint8_t, 34> d{};
    mes->GetData34(d);
    EXPECT_EQ((std::array<std::uint8_t, 3>{d[0], d[1], d[2]}), c.data);
  }

  const Target slot{Mode::kComm, kN, kU, kS, 0};
  // An address of 0 selects slot addressing, which has no query: the slot's poll answer itself
  // tells whether the test is available.
  EXPECT_FALSE(RelayedRequest(Request::kQuery, slot));
  const auto slotPoll = RelayedRequest(Request::kPoll, slot);
  ASSERT_TRUE(slotPoll);
  EXPECT_EQ(slotPoll->Kind(), 56u);
  EXPECT_EQ(slotPoll->Length(), 7u);
  EXPECT_EQ(slotPoll->Raw()[6], 0);
  for (const auto& [request, command] :
       std::vector<std::pair<Request, std::uint8_t>>{{Request::kStatus, 0}, {Request::kStart, 1}, {Request::kStop, 2}}) {
    const auto mes = RelayedRequest(request, slot);
    ASSERT_TRUE(mes);
    EXPECT_EQ(mes->Kind(), 46u);
    EXPECT_EQ(mes->Raw()[6], 4);
    EXPECT_EQ(mes->Raw()[7], command);
  }

  const struct {
    Request request;
    std::vector<std::uint8_t> bytes;  // from byte 13
  } direct[] = {{Request::kPoll, {0x80}}, {Request::kStatus, {0x80 | 23}}, {Request::kStart, {0x80 | 23, 1}},
                {Request::kStop, {0x80 | 23, 2}}};
  for (const auto& c : direct) {
    SCOPED_TRACE(int(c.request));
    CPackV7 frame;
    ASSERT_TRUE(DirectRequest(c.request, frame));
    EXPECT_EQ(frame.m_kind, 4);
    EXPECT_EQ(frame.m_subkind, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(frame.m_frame.begin() + 13, frame.m_frame.begin() + frame.m_len), c.bytes);
  }
  CPackV7 frame;
  // The direct link has no query either, because the identification frame already carries the test
  // bit.
  EXPECT_FALSE(DirectRequest(Request::kQuery, frame));
}

TEST_F(Procedure, LineAddressingFindsTheUnitQueriesItAndPollsTheBattery) {
  BatteryProcedure& p = Make(Line());
  EXPECT_EQ(send.sent, std::vector<Request>{Request::kPoll});
  // Timer 1 is the spinner at 500 ms and runs through the whole search. Timer 2 belongs to the
  // poll, 3 to the query and 4 to the status request; each step kills the timer of the step before
  // it.
  EXPECT_EQ(window.timers, (std::map<int, int>{{1, 500}, {2, 5000}}));
  p.OnTimer(kTimerSpinner);
  EXPECT_EQ(window.title, L"Voltrin \\");
  p.OnPacket(Packet({LineAnswer(0, {14, 0, 4})}));
  EXPECT_TRUE(p.Identified());
  EXPECT_EQ(p.UnitType(), 14);
  EXPECT_EQ(p.VoltsPerCount(), 0.017);
  EXPECT_EQ(send.sent.back(), Request::kQuery);
  EXPECT_EQ(window.timers, (std::map<int, int>{{1, 500}, {3, 5000}}));
  p.OnPacket(Packet({LineAnswer(0, {12, 0, 4})}));
  EXPECT_EQ(p.UnitType(), 14) << "a poll answer after identification is ignored";
  p.OnTimer(kTimerQuery);
  EXPECT_EQ(send.sent.back(), Request::kQuery);
  p.OnPacket(Packet({LineAnswer(18, {63, 0, 0, 2})}));
  EXPECT_EQ(window.title, L"Voltrin");
  EXPECT_EQ(send.sent.back(), Request::kStatus);
  EXPECT_EQ(window.timers, (std::map<int, int>{{4, 2000}}));
  EXPECT_TRUE(window.ends.empty());
}

// Each row stops the search at a different step. In the first, 0x24 is 0x20 plus the test bit 4,
// and 0x20 wins: the answer counts as no answer although the test is offered. The refused packed
// answer ends the search even before identification.
TEST_F(Procedure, TheSearchEndsWithItsReason) {
  const struct {
    const char* name;
    Target target;
    std::vector<CMesLU> answers;
    std::uint32_t end;
  } cases[] = {
      {"the unit did not answer", Line(), {LineAnswer(0, {12, 0, 0x24})}, kStrNoAnswer},
      {"not a Zovrin unit", Line(), {LineAnswer(0, {16, 0, 4})}, kStrNotZovrin},
      {"no test support", Line(), {LineAnswer(0, {12, 0, 0})}, kStrNoTest},
      {"test not available", Line(), {LineAnswer(0, {12, 0, 4}), LineAnswer(18, {63, 0, 0, 0})}, kStrNoTest},
      {"a refused packed answer", Line(), {LineAnswer(18, {11, 0x20})}, kStrNoTest},
      {"slot without the test", Slot(), {SlotMessage(24, {0, 0, 0, 0})}, kStrNoTest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window = FakeWindow();
    BatteryProcedure& p = Make(c.target);
    for (const CMesLU& mes : c.answers) p.OnPacket(Packet({mes}));
    // Comparing the whole vector also checks that End came exactly once.
    EXPECT_EQ(window.ends, std::vector<std::wstring>{Text(c.end)});
    EXPECT_FALSE(window.timers.contains(1) || window.timers.contains(2) || window.timers.contains(3));
  }
  // Silence: the 26th spinner tick, 13 s after the first request.
  for (const bool identified : {false, true}) {
    SCOPED_TRACE(identified);
    window = FakeWindow();
    BatteryProcedure& p = Make(Line());
    if (identified) p.OnPacket(Packet({LineAnswer(0, {12, 0, 4})}));
    // 25 ticks of 500 ms are 12.5 s, still inside the limit; the next one reaches 13 s. The reason
    // depends on how far the search got: no answer before identification, no test after it.
    for (int tick = 0; tick < 25; ++tick) p.OnTimer(kTimerSpinner);
    EXPECT_TRUE(window.ends.empty());
    EXPECT_EQ(window.title, L"Voltrin \\") << "25 ticks: the count modulo 4 is 1";
    p.OnTimer(kTimerSpinner);
    EXPECT_EQ(window.ends, std::vector<std::wstring>{Text(identified ? kStrNoTest : kStrNoAnswer)});
  }
  // The checks above would pass even with the resources missing, because both sides would fall
  // back to the same "String" text. This literal proves that the real string is loaded.
  EXPECT_EQ(Text(kStrNoAnswer), L"Устройство не отвечает");
}

// The broken packets begin with a good block and must still add no point, so the procedure has to
// check every block's bounds before it takes the first one.
TEST_F(Procedure, APacketIsTakenWholeOrNotAtAll) {
  const auto blockOf = [](std::uint8_t present) { return LineBlock({present, 0, 0, 0, 0, 0, 0}); };
  const struct {
    const char* name;
    std::function<CPackLU()> packet;
    std::size_t points;
  } cases[] = {
      {"two blocks", [&] { return Packet({blockOf(1), blockOf(2)}); }, 2},
      {"another subnet", [&] { return Packet({blockOf(1)}, kN + 1); }, 0},
      {"a last block ending early",
       [&] {
         CPackLU p = Packet({blockOf(1)});
         std::vector<std::uint8_t> raw(p.Raw().begin(), p.Raw().end());
         raw.push_back(0);  // a byte that no block holds
         CPackLU longer;
         longer.FromBytes(raw);
         longer.m_subnet = kN;
         return longer;
       },
       0},
      {"a count of 5",
       [&] {
         CPackLU p = Packet({blockOf(1)});
         std::vector<std::uint8_t> raw(p.Raw().begin(), p.Raw().end());
         // Five bytes for a count of 5, so the block does not run past the end: it is the count
         // itself that is too small for a message.
         raw.insert(raw.end(), {5, 1, 2, 3, 4});
         CPackLU bad;
         bad.FromBytes(raw);
         bad.m_subnet = kN;
         return bad;
       },
       0},
      {"a block running past the end",
       [&] {
         CPackLU p = Packet({blockOf(1)});
         std::vector<std::uint8_t> raw(p.Raw().begin(), p.Raw().end());
         // The count says 12 but only four bytes are there.
         raw.insert(raw.end(), {12, 1, 2, 3});
         CPackLU bad;
         bad.FromBytes(raw);
         bad.m_subnet = kN;
         return bad;
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new procedure for each case, so the curve starts empty and its size is the number of
    // points this packet gave.
    BatteryProcedure& p = LineReady();
    p.OnPacket(c.packet());
    EXPECT_EQ(p.Curve().size(), c.points);
  }
  // With -i every kind-26 answer is taken, whatever its source.
  Target any = Line();
  any.anySource = true;
  BatteryProcedure& p = Make(any);
  p.OnPacket(Packet({LineAnswer(0, {12, 0, 4}, kU + 1, kA + 1)}));
  EXPECT_TRUE(p.Identified());
  // Replaces the procedure behind `p`, so `p` must not be touched from here on.
  BatteryProcedure& strict = Make(Line());
  strict.OnPacket(Packet({LineAnswer(0, {12, 0, 4}, kU + 1, kA + 1)}));
  EXPECT_FALSE(strict.Identified());
}

// The modes order and scale the same data differently. Three units until the next test give 360
// minutes on the line and the direct link, 120 each, but 60 for the slot, 20 each. Volts per count
// are 0.0632 for type 12 on the line, 0.0642 for a slot and 0.017 for type 14.
TEST_F(Procedure, BatteryBlocksOfEachModeGiveTheSameState) {
  // present 100, Uzar 80, Ustart 90, Ufinish 70, 12 minutes left, running, next test in 3 units.
  const struct {
    const char* name;
    Target target;
    std::function<void(BatteryProcedure&)> answer;
    double volts;
    double nextMinutes;
  } cases[] = {
      {"line",
       Line(),
       [](BatteryProcedure& p) {
         p.OnPacket(Packet({LineAnswer(0, {12, 0, 4})}));
         p.OnPacket(Packet({LineAnswer(18, {63, 0, 0, 2})}));
         p.OnPacket(Packet({LineBlock({100, 80, 90, 70, 12, 1, 3})}));
       },
       0.0632, 360},
      {"slot",
       Slot(),
       [](BatteryProcedure& p) {
         // The 8 in the last byte offers the test; the same answer with 0 there ends the search.
         p.OnPacket(Packet({SlotMessage(24, {0, 0, 0, 8})}));
         p.OnPacket(Packet({SlotBlock({100, 80, 90, 70, 12, 1, 3})}));
       },
       0.0642, 60},
      {"direct",
       Direct(),
       [](BatteryProcedure& p) {
         std::vector<std::uint8_t> id(16, 0);
         id[0] = 14;
         id[12] = 2, id[13] = 1, id[14] = 7, id[15] = 0x20;  // version 2.1.7, the test bit
         p.OnFrame(Frame(0, id));
         // flags in byte 14 (bit 4 running), then 15, 16, present at 17, Ustart 18, Uzar 19, ...
         p.OnFrame(Frame(23, {0x10, 0, 0, 100, 90, 80, 70, 12, 3}));
       },
       0.017, 360},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window = FakeWindow();
    BatteryProcedure& p = Make(c.target);
    c.answer(p);
    ASSERT_EQ(p.Curve().size(), 1u);
    const Point& point = p.Curve().front();
    EXPECT_EQ(point.present, 100);
    EXPECT_EQ(point.uzar, 80);
    EXPECT_EQ(point.ustart, 90);
    EXPECT_EQ(point.ufinish, 70);
    EXPECT_EQ(point.flags, 1);
    EXPECT_TRUE(p.Running());
    EXPECT_DOUBLE_EQ(p.Uzar(), 80 * c.volts);
    EXPECT_DOUBLE_EQ(p.VoltsPerCount(), c.volts);
    // OleDate counts in days, so the difference is multiplied by 24 and 60 to get minutes.
    EXPECT_NEAR((p.NextTest().Value() - now.Value()) * 24 * 60, c.nextMinutes, 1e-6);
    EXPECT_EQ(window.state, L"измерение, осталось 12 мин");
    EXPECT_EQ(window.start, L"Останов теста");
    EXPECT_EQ(window.invalidated, 1);
  }
  // The direct title carries the unit's name and version.
  EXPECT_TRUE(window.title.starts_with(L"Voltrin")) << window.title;
  EXPECT_TRUE(window.title.ends_with(L" 2.1.7")) << window.title;
  // Longer than the title and version alone, so some unit name stands between them; its wording is
  // left open.
  EXPECT_GT(window.title.size(), std::wstring(L"Voltrin 2.1.7").size()) << window.title;
}

// Bit 2 means good and bit 4 bad, and bad wins when both are set, as 6 shows. Bit 1 is clear in
// all the rows, so the button offers a start.
TEST_F(Procedure, TheStateLineReadsTheFlags) {
  const struct {
    std::uint8_t flags;
    const wchar_t* state;
  } cases[] = {{0, L"не известно"}, {2, L"хорошее"}, {4, L"плохое"}, {6, L"плохое"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.flags));
    BatteryProcedure& p = LineReady();
    p.OnPacket(Packet({LineBlock({50, 1, 2, 3, 0, c.flags, 0})}));
    EXPECT_EQ(window.state, c.state);
    EXPECT_EQ(window.start, L"Запуск теста");
    EXPECT_EQ(p.NextTest(), now) << "a count of 0 is the block's own time";
  }
}

TEST_F(Procedure, StartClearsTheCurveAndStopAsksFirst) {
  BatteryProcedure& p = LineReady();
  p.OnPacket(Packet({LineBlock({50, 1, 2, 3, 0, 2, 0})}));
  ASSERT_EQ(p.Curve().size(), 1u);
  // The last block had no running flag, so this press starts a test at once, without a question.
  // Clearing the curve keeps points from before the test out of it.
  p.OnStart();
  EXPECT_TRUE(p.Curve().empty());
  EXPECT_EQ(send.sent.back(), Request::kStart);
  // Now running, with 45 minutes left, so the next press means stop. The 12 units of 120 minutes
  // are one day, which puts the next test at 19.12.2026 10:00 in the question.
  p.OnPacket(Packet({LineBlock({50, 1, 2, 3, 45, 1, 12})}));
  send.sent.clear();
  window.yes = false;
  p.OnStart();
  EXPECT_TRUE(send.sent.empty()) << "a stop not confirmed sends nothing";
  ASSERT_EQ(window.questions.size(), 1u);
  EXPECT_NE(window.questions[0].find(L"осталось 45 минут"), std::wstring::npos);
  EXPECT_NE(window.questions[0].find(L"19.12.2026 10:00"), std::wstring::npos) << window.questions[0];
  window.yes = true;
  p.OnStart();
  EXPECT_EQ(send.sent, std::vector<Request>{Request::kStop});
}

// A refusal is kind 3, subkind 5. It counts when its first byte is the tool's 0x37 and its fifth
// the unit's 9; one too short to hold them counts as well.
TEST_F(Procedure, DirectModeEndsOnARefusalOrALostLink) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> data;  // from byte 14
    bool counted;
  } cases[] = {{"short refusal", {1, 2}, true},
               {"ours", {0x37, 0, 0, 0, 9, 0, 0, 0}, true},
               {"another tool's", {0x38, 0, 0, 0, 9, 0, 0, 0}, false},
               {"another unit's", {0x37, 0, 0, 0, 8, 0, 0, 0}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window = FakeWindow();
    send = FakeSend();
    BatteryProcedure& p = Make(Direct());
    CPackV7 refusal;
    refusal.SetServiceData(1, c.data);
    refusal.m_kind = 3;
    refusal.m_subkind = 5;
    refusal.m_frame[13] = 1;
    p.OnFrame(refusal);
    EXPECT_EQ(send.stopped, c.counted ? 1 : 0);
    EXPECT_EQ(window.ends.size(), c.counted ? 1u : 0u);
    if (c.counted) {
      EXPECT_EQ(window.ends[0], L"В ЛБ заняты все связи, подключение невозможно");
      EXPECT_TRUE(window.timers.contains(1)) << "the timers are left running";
    }
  }
  window = FakeWindow();
  send = FakeSend();
  BatteryProcedure& p = Make(Direct());
  p.OnNetLost();
  EXPECT_EQ(window.ends, std::vector<std::wstring>{L"Нет связи с устройством"});
  p.OnTimer(kTimerPoll);
  // The single request is the poll that Make sent, so the timer added none.
  EXPECT_EQ(send.sent.size(), 1u) << "an ended tool sends nothing more";
}

}  // namespace
}  // namespace vexo::battery
