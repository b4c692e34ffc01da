/*
 * Exercises the poller that keeps a panel of lifts up to date. A round sends requests chosen by
 * the lift's known answer format, its type and its slot; the answers teach the format, update the
 * record's state and return what to redraw, and that state then decides the cabin picture and the
 * in-order verdict. Most tests call rounds and answers directly on one record. The last ones run
 * the real poll thread with a controlled wait, and a simulated unit that answers the requests
 * actually sent.
 */
#include "console/lifttools/tooldlg/PanoraPoller.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "common/link/netdoc/Slot.h"
#include "console/lifttools/tooldlg/tests/ToolDoubles.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::tooldlg::test {
namespace {

// Each message of a sent packet as "58/10 2,0,0,0", or "46 p3 s10" for a line controller poll.
std::vector<std::string> Messages(const CPackLU& packet) {
  std::vector<std::string> out;
  std::size_t at = 1;
  CMesLU mes;
  // MesAt advances the position itself and returns false at the end of the packet, which ends the
  // loop.
  while (packet.MesAt(at, mes)) {
    const auto raw = mes.Raw();
    // A line controller poll is shortened to its period from byte 9 and the polled sub-code from
    // the low four bits of byte 12. The size check keeps byte 12 in range.
    if (mes.Kind() == 46 && raw.size() > 12) {
      out.push_back("46 p" + std::to_string(raw[9]) + " s" + std::to_string(raw[12] & 15));
      continue;
    }
    std::string text = std::to_string(mes.Kind()) + "/" + std::to_string(mes.Subkind());
    // The payload starts after eight header bytes, so a message without one prints as kind and
    // sub-code only.
    for (std::size_t i = 8; i < raw.size(); ++i) text += (i == 8 ? " " : ",") + std::to_string(raw[i]);
    out.push_back(text);
  }
  return out;
}

using Lines = std::vector<std::string>;
// Of every packet sent: a full packet leaves before the flush.
Lines Messages(const SentPackets& net) {
  Lines out;
  for (const CPackLU& p : net.sent)
    for (auto& m : Messages(p)) out.push_back(m);
  return out;
}

// What is sent while the answer format is not settled: the state request in its three forms, then
// the position request 58/5.
const Lines kProbe{"58/10 2,0,0,0", "58/10 1,0,0,0", "58/10", "58/5"};

// Fixture with one lift already added to the poller, so Record() has a record to return from the
// start. The helpers set the inputs of a round: the format level, where -1 is unknown, and whether
// the slot's line controller polls.
class Panora : public ::testing::Test {
 protected:
  Panora() { m_poller.Add(m_lift); }
  PanoraRecord& Record() { return *m_poller.Records().front(); }
  void SetLevel(int level) { m_lift.ReportedForWrite().m_state = level; }
  void Polling(bool on) { m_lift.CDev::Slot->Program = on ? 1 : 0; }
  // An answer of the unit as the routing hands it on: from its subnet.
  PanoraPoller::Result Answer(std::uint32_t kind, std::uint32_t sub, std::vector<std::uint8_t> payload) {
    // Qualified because this member function hides the free helper of the same name.
    CMesLU mes = test::Answer(kind, sub, std::move(payload));
    // 3 is the subnet this lift accepts; AnswersThatChangeNothing shows that an otherwise valid
    // answer from subnet 4 is dropped.
    mes.m_subnet = 3;
    return m_poller.OnAnswer(mes);
  }
  // A state answer of `length` bytes: the two block bytes, then p4 to p7, the rest 0.
  PanoraPoller::Result State(std::size_t length, std::uint8_t b0, std::uint8_t b1,
                             std::vector<std::uint8_t> more = {}) {
    // The length counts the eight header bytes, so a 21-byte answer has 13 payload bytes.
    std::vector<std::uint8_t> payload(length - 8, 0);
    payload[0] = b0;
    payload[1] = b1;
    for (std::size_t i = 0; i < more.size() && 4 + i < payload.size(); ++i) payload[4 + i] = more[i];
    return Answer(26, 10, payload);
  }

  UnitLift m_unit;
  CLift& m_lift = m_unit.lift;
  SentPackets& m_net = m_unit.net;
  PanoraPoller m_poller;
};

TEST_F(Panora, RoundsAskByTheUnitsFormatAndTheSlot) {
  struct Case {
    const char* name;
    std::uint32_t round;
    int level;
    int type;
    bool polls;
    bool ident;
    Lines sent;
    bool longPeriod;
    int waitMs;
  };
  // Rounds 0 and 1 probe even when the format is known, and an unknown format is probed until
  // round 4, then only 58/5 is asked. After that a polling slot is handed the work, except for
  // type 6. The wait is 10 s times the period handed over: period 3 waits 30000 ms and period 12,
  // for type 12, waits 120000 ms.
  const Case cases[] = {
      {"first round", 0, 0, 0, true, false, kProbe, false, 15000},
      {"second round, format known", 1, 2, 0, true, false, kProbe, false, 15000},
      {"unknown format below round 5", 4, -1, 0, false, false, kProbe, false, 15000},
      {"unknown format from round 5", 5, -1, 0, false, false, {"58/5"}, false, 15000},
      {"format 0, slot asks itself", 2, 0, 0, false, false, {"58/10", "58/5"}, false, 15000},
      {"format 1, slot asks itself", 2, 1, 0, false, false, {"58/10 1,0,0,0"}, false, 15000},
      {"format 0, line controller polls", 2, 0, 0, true, false, {"46 p3 s10", "46 p3 s5"}, true, 30000},
      {"format 2, type 12 polls 240 s", 3, 2, 12, true, false, {"46 p12 s10"}, true, 120000},
      {"type 6 never leaves it to the controller", 2, 1, 6, true, false, {"58/10 1,0,0,0"}, false, 15000},
      {"unknown level asks nothing", 2, 3, 0, false, false, {}, false, 15000},
      {"identification asked",
       0,
       -1,
       0,
       false,
       true,
       {"58/10 2,0,0,0", "58/10 1,0,0,0", "58/10", "58/5", "58/0", "57/1"},
       false,
       15000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_net.sent.clear();
    Record().state.round = c.round;
    Record().state.longPeriod = false;
    m_lift.CDev::Type = c.type;
    Polling(c.polls);
    SetLevel(c.level);
    // Flag 0x20 means the identification is still wanted, which appends 58/0 and 57/1 to the
    // round.
    m_lift.ReportedForWrite().m_flags = c.ident ? 0x20 : 0;
    EXPECT_EQ(PanoraRounds::Round(Record()).count(), c.waitMs);
    EXPECT_EQ(Record().state.round, c.round + 1);
    EXPECT_EQ(Record().state.longPeriod, c.longPeriod);
    // With nothing to ask, not even an empty packet may go out.
    if (c.sent.empty()) {
      EXPECT_TRUE(m_net.sent.empty());
      continue;
    }
    // The identification case has six messages and may take more than one packet, so it is exempt
    // from the count.
    if (!c.ident) ASSERT_EQ(m_net.sent.size(), 1u) << "one flush per round";
    EXPECT_EQ(Messages(m_net), c.sent);
    EXPECT_EQ(m_net.sent[0].m_words[1] & 0xFF, 16u);
  }
}

TEST_F(Panora, LeavingCancelsTheControllersPollsByLevel) {
  struct Case {
    const char* name;
    int level;
    bool polls;
    Lines sent;
  };
  // A period of 0 ends a controller's poll. Format 0 had two polls handed over, s10 and s5, so
  // both must be ended; format 2 had only s10. With an unknown format or a slot that does not poll
  // there is nothing to take back.
  const Case cases[] = {
      {"format 0", 0, true, {"46 p0 s10", "46 p0 s5"}},
      {"format 2", 2, true, {"46 p0 s10"}},
      {"slot does not poll", 0, false, {}},
      {"format unknown", -1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_net.sent.clear();
    Polling(c.polls);
    SetLevel(c.level);
    PanoraRounds::Cancel(Record());
    if (c.sent.empty()) {
      EXPECT_TRUE(m_net.sent.empty());
    } else {
      ASSERT_EQ(m_net.sent.size(), 1u);
      EXPECT_EQ(Messages(m_net.sent[0]), c.sent);
    }
  }
}

TEST_F(Panora, StateAnswersByLength) {
  struct Case {
    const char* name;
    std::size_t length;
    std::uint8_t b0, b1;
    std::vector<std::uint8_t> p4to7;
    int level;  // the lift's format level afterwards
    std::uint32_t door, motion, load, floor, mode;
    bool marksKept;
    bool noLink;
  };
  // Before each case: level 5 of 12, load 2, mode 9, marks set, open doors, standing.
  const Case cases[] = {
      {"21 bytes: doors shut, moving; the rest kept", 21, 0x19, 0x04, {}, 0, 4, 1, 2, 5, 9, true, false},
      {"21 bytes: doors open, closing wins over opening", 21, 0x09, 0x03, {}, 0, 2, 4, 2, 5, 9, true, false},
      {"22 bytes: up, full, level 7, mode 3, marks cleared",
       22,
       0x01,
       0x04,
       {0x22, 0, 7, 3},
       1,
       4,
       2,
       3,
       7,
       3,
       false,
       false},
      {"22 bytes: both directions is moving, level 0 keeps the floor",
       22,
       0x01,
       0x04,
       {0x07, 0, 0, 0x13},
       1,
       3,
       1,
       0,
       5,
       3,
       false,
       false},
      {"30 bytes: down, light load, opening",
       30,
       0x01,
       0x05,
       {0x0C, 0, 2, 1},
       2,
       1,
       3,
       1,
       2,
       1,
       false,
       false},
      {"no link: nothing else changes", 30, 0x00, 0x04, {0x22, 0, 7, 3}, 2, 3, 4, 2, 5, 9, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLevel(-1);
    PanoraState& s = Record().state;
    // The preset values differ from what the answers bring, so a kept field can be told from a
    // written one.
    s = PanoraState{};
    s.floors = 12;
    s.floor = 5;
    s.load = 2;
    s.mode = 9;
    s.door = 3;
    s.marksA = s.marksB = 0x10;
    const auto result = State(c.length, c.b0, c.b1, c.p4to7);
    ASSERT_EQ(result.record, &Record());
    EXPECT_EQ(PanoraFormatLevel(m_lift), c.level);
    EXPECT_EQ(m_lift.Reported().m_blockWord, c.length < 22 ? 4 : c.length < 30 ? 12 : 20);
    EXPECT_EQ(s.door, c.door);
    EXPECT_EQ(s.motion, c.motion);
    EXPECT_EQ(s.load, c.load);
    EXPECT_EQ(s.floor, c.floor);
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(s.marksA != 0, c.marksKept);
    EXPECT_EQ(s.noLink, c.noLink);
    EXPECT_EQ(s.floors, 12u);
    // Exchanging with 0 also resets the value, so each case sees only the rearm caused by its own
    // answer.
    EXPECT_EQ(Record().rearmMs.exchange(0), 2000) << "an answer shortens the wait";
  }
}

TEST_F(Panora, FloorMarksAndRaisedFloorsOfALongAnswer) {
  Record().state.floors = 12;
  std::vector<std::uint8_t> payload(36, 0);  // the last byte clear of the no-answer mark
  payload[0] = 1;
  // A level above the known floor count raises the count to 14 instead of being cut to 12, which
  // requires a new layout.
  payload[6] = 14;     // level 14 of 12 floors
  payload[12] = 0x01;  // marks A: level 1
  payload[20] = 0x02;  // marks A: bit 25, level 26
  payload[16] = 0x20;  // marks B: level 6
  payload[34] = 0x3F;  // marks B from bit 60: what passes 63 is dropped
  const auto result = Answer(26, 10, payload);
  const PanoraState& s = Record().state;
  EXPECT_EQ(s.floors, 14u);
  EXPECT_EQ(s.floor, 14u);
  EXPECT_TRUE(result.redraw & kRedrawLayout);
  EXPECT_TRUE(result.redraw & kRedrawLabels);
  // Mark bytes carry six bits each. Byte 20 is the fifth byte of marks A, so its bit 1 is 4*6 + 1
  // = 25.
  EXPECT_EQ(s.marksA, (std::uint64_t{1} << 0) | (std::uint64_t{1} << 25));
  // Byte 34 begins at bit 60 of marks B, leaving room for four of its six bits, hence 0xF and not
  // 0x3F.
  EXPECT_EQ(s.marksB, (std::uint64_t{1} << 5) | (std::uint64_t{0xF} << 60));
}

TEST_F(Panora, AnswersThatChangeNothing) {
  struct Case {
    const char* name;
    std::uint32_t kind, sub;
    std::uint8_t last;
    std::int32_t subnet;
  };
  const Case cases[] = {
      {"marked as unanswered", 26, 10, 0x21, 3},
      {"another subnet", 26, 10, 0x01, 4},
      {"a kind the panel does not read", 28, 10, 0x01, 3},
      {"another sub-code", 26, 6, 0x01, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record().state = PanoraState{};
    std::vector<std::uint8_t> payload(14, 0);
    payload[0] = 1;
    payload[1] = 4;
    payload.back() = c.last;
    // Built without the fixture's helper, which would force subnet 3 and hide the subnet case.
    CMesLU mes = test::Answer(c.kind, c.sub, payload);
    mes.m_subnet = c.subnet;
    const auto result = m_poller.OnAnswer(mes);
    EXPECT_EQ(result.redraw, kRedrawNone);
    EXPECT_EQ(Record().state.motion, 4u);
    // A rejected answer must not shorten the wait either, or stray traffic would speed up the
    // polling.
    EXPECT_EQ(Record().rearmMs.load(), 0);
  }
}

TEST_F(Panora, PositionAnswers) {
  struct Case {
    const char* name;
    int level;
    std::vector<std::uint8_t> payload;  // 10 bytes: position from bytes 0 and 4, floors byte 5
    std::uint32_t floors, floor;
    unsigned redraw;
  };
  // A position answer moves the cabin only at level 0, whose state answers carry no floor; at
  // level 1 it updates the floor count alone. A position below 2 discards the whole answer, so the
  // 9 floors sent with it are not taken. A changed count asks for a layout, which replaces the
  // cabin redraw.
  const Case cases[] = {
      {"same floors: only the cabin", 0, {0, 0, 0, 0, 3, 12, 0, 0, 0, 0}, 12, 3, kRedrawCabin},
      {"new floors: laid out", 0, {0, 0, 0, 0, 3, 9, 0, 0, 0, 0}, 9, 3, kRedrawLayout},
      {"floor value 0 keeps the floors", 0, {0, 0, 0, 0, 4, 0, 0, 0, 0, 0}, 12, 4, kRedrawCabin},
      {"position below 2 does not count", 0, {1, 0, 0, 0, 0, 9, 0, 0, 0, 0}, 12, 1, kRedrawNone},
      {"format known: floors only", 1, {0, 0, 0, 0, 3, 10, 0, 0, 0, 0}, 10, 1, kRedrawLayout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record().state = PanoraState{};
    Record().state.floors = 12;
    SetLevel(c.level);
    const auto result = Answer(26, 5, c.payload);
    EXPECT_EQ(Record().state.floors, c.floors);
    EXPECT_EQ(Record().state.floor, c.floor);
    EXPECT_EQ(result.redraw, c.redraw);
  }
}

TEST(PanoraPicture, CabinByDoorLoadMotionAndTheUnitsOwnReports) {
  struct Case {
    const char* name;
    std::uint32_t door, motion, load;
    bool noLink;
    std::uint8_t extra1;  // bits 41 (0x10) and 42 (0x20)
    int picture;
  };
  // The order of precedence matters here: motion 1 gives picture 4 even with the doors open, and
  // when bits 41 and 42 are both set, 41 decides. The load selects a variant of the same door or
  // motion picture, for example 2, 18 and 19 for closed doors.
  const Case cases[] = {
      {"closed, empty", 4, 4, 0, false, 0, 2},
      {"closed, load 1", 4, 4, 1, false, 0, 18},
      {"closed, overload", 4, 4, 3, false, 0, 19},
      {"open", 3, 4, 0, false, 0, 3},
      {"opening, load 2", 1, 4, 2, false, 0, 36},
      {"closing, load 3", 2, 4, 3, false, 0, 34},
      {"moving wins over doors", 3, 1, 0, false, 0, 4},
      {"up, load 2", 4, 2, 2, false, 0, 24},
      {"down", 4, 3, 0, false, 0, 16},
      {"no link", 4, 2, 0, true, 0, 5},
      {"no connection (42)", 4, 2, 0, false, 0x20, 11},
      {"no information (41) wins", 4, 2, 0, false, 0x30, 10},
  };
  UnitLift unit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanoraState s;
    s.door = c.door;
    s.motion = c.motion;
    s.load = c.load;
    s.noLink = c.noLink;
    CFaultBits& f = unit.lift.ReportedForWrite().m_faults;
    f.m_extraCount = 2;
    f.m_extra[1] = c.extra1;
    EXPECT_EQ(PanoraCabinPicture(unit.lift, s), c.picture);
  }
}

TEST_F(Panora, ClearingTheUnitsOwnReportsProbesItAgain) {
  m_lift.CDev::Type = 11;
  SetLevel(2);
  Record().state.round = 7;
  // A 10-byte report: eight flag bytes, then the extra bytes with bit 41.
  std::vector<std::uint8_t> report(10, 0);
  // The second extra byte, after the eight flag bytes, holds bit 41 as 0x10, the report that shows
  // picture 10.
  report[9] = 0x10;
  auto result = Answer(25, 0, report);
  EXPECT_EQ(PanoraCabinPicture(m_lift, Record().state), 10);
  EXPECT_TRUE(result.redraw & kRedrawColumn);
  EXPECT_EQ(m_lift.Reported().m_flags & 0x20, 0) << "the report stands for the identification";

  // Gives the record a motion, a mode and a format level that the reset below has to wipe; without
  // it the checks could pass on untouched defaults.
  State(22, 0x01, 0x04, {0x02, 0, 3, 2});
  ASSERT_EQ(Record().state.motion, 2u);
  report[9] = 0;
  // The report going from set to clear is the trigger. Round, motion, mode, format and type all
  // start over, so the next round sends the full probe and asks for the identification again.
  result = Answer(25, 0, report);
  EXPECT_TRUE(result.redraw & kRedrawColumn);
  EXPECT_EQ(Record().state.round, 0u);
  EXPECT_EQ(Record().state.motion, 4u);
  EXPECT_EQ(Record().state.mode, 0u);
  EXPECT_EQ(PanoraFormatLevel(m_lift), -1);
  EXPECT_EQ(m_lift.CDev::Type, 0);
  m_net.sent.clear();
  PanoraRounds::Round(Record());
  EXPECT_EQ(Messages(m_net), (Lines{"58/10 2,0,0,0", "58/10 1,0,0,0", "58/10", "58/5", "58/0", "57/1"}));
}

TEST_F(Panora, InOrderByFormatLevel) {
  struct Case {
    const char* name;
    int level;
    int fault;  // -1: none
    bool faultFlag, noLink;
    bool inOrder;
  };
  // Which source counts depends on the level: fault bits at level 0 or unknown, the state's fault
  // flag at level 1. Fault 9 therefore matters at level 0 but not at level 2, and the flag is
  // ignored at level 0. A lost link is out of order even at level 2.
  const Case cases[] = {
      {"clean", 0, -1, false, false, true},
      {"fault 9 at level 0", 0, 9, false, false, false},
      {"fault 9 at level 2", 2, 9, false, false, true},
      {"fault flag at level 1", 1, -1, true, false, false},
      {"fault flag at level 0", 0, -1, true, false, true},
      {"no link", 2, -1, false, true, false},
      {"fault 35 unknown level", -1, 35, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLevel(c.level);
    CFaultBits& f = m_lift.ReportedForWrite().m_faults;
    f = CFaultBits{};
    f.m_count = 8;
    // Six faults per byte: fault 9 is byte 1, bit 3, and fault 35 is byte 5, bit 5.
    if (c.fault >= 0) f.m_flags[c.fault / 6] = static_cast<std::uint8_t>(1 << (c.fault % 6));
    PanoraState s;
    s.faultFlag = c.faultFlag;
    s.noLink = c.noLink;
    EXPECT_EQ(PanoraInOrder(m_lift, s), c.inOrder);
  }
}

TEST_F(Panora, ListKeepsEachLiftOnceAndRenumbers) {
  CLift second{&m_unit.home}, third{&m_unit.home};
  second.IdDB = 41;
  second.TotLvlUnder = 2;
  third.IdDB = 42;
  // The fixture's constructor has already added this lift, so a second Add is refused.
  EXPECT_FALSE(m_poller.Add(m_lift));
  EXPECT_TRUE(m_poller.Add(second));
  EXPECT_TRUE(m_poller.Add(third));
  EXPECT_EQ(m_poller.GroundOffset(), 2u);
  EXPECT_TRUE(m_poller.Remove(41));
  EXPECT_FALSE(m_poller.Remove(41));
  ASSERT_EQ(m_poller.Records().size(), 2u);
  EXPECT_EQ(m_poller.Records()[1]->lift, &third);
  // The third lift moves from column 2 to 1, because columns have to stay without gaps after a
  // removal.
  EXPECT_EQ(m_poller.Records()[1]->column, 1u);
}

// The poll thread's waits, released by the test.
class StepWait : public IPanoraWait {
 public:
  bool Wait(Event& timer, std::chrono::milliseconds ms) override {
    std::unique_lock lock(m_mutex);
    waits.push_back(static_cast<int>(ms.count()));
    m_cv.notify_all();
    // Released before blocking. Otherwise the sleeping thread would hold the mutex, and AwaitWaits
    // and Waits would hang.
    lock.unlock();
    timer.Wait();
    return true;
  }
  void AwaitWaits(std::size_t n) {
    std::unique_lock lock(m_mutex);
    // The predicate covers waits recorded before this call. There is no timeout, so a thread that
    // never reaches its nth wait blocks the test.
    m_cv.wait(lock, [&] { return waits.size() >= n; });
  }
  std::vector<int> Waits() {
    std::lock_guard lock(m_mutex);
    return waits;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<int> waits;
};

TEST(PanoraThread, WaitsRearmedByAnAnswerAndCancelsOnStop) {
  UnitLift unit;
  unit.lift.CDev::Slot->Program = 1;
  // With flag 0x20 left set the first round would also carry the identification requests and not
  // equal kProbe.
  unit.lift.ReportedForWrite().m_flags = 0;  // identified
  // Declared before the poller, which keeps a pointer to it, so it is destroyed after the poller.
  StepWait wait;
  PanoraPoller poller(&wait);
  poller.Add(unit.lift);
  poller.Start();
  wait.AwaitWaits(1);
  // 14 payload bytes make a 22-byte answer, which is format 1. That is why Stop later cancels s10
  // alone and not s5 too.
  CMesLU state = Answer(26, 10, {1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0});
  state.m_subnet = 3;
  poller.OnAnswer(state);  // format 1: the line controller will poll
  // The answer ends the 15000 ms wait, and the thread then waits again with the shortened 2000 ms.
  wait.AwaitWaits(2);
  EXPECT_EQ(wait.Waits(), (std::vector<int>{15000, 2000}));
  poller.Stop();
  ASSERT_FALSE(unit.net.sent.empty());
  EXPECT_EQ(Messages(unit.net.sent.back()), (Lines{"46 p0 s10"}));
  EXPECT_EQ(Messages(unit.net.sent.front()), kProbe);
}

// Every request sent so far to the simulated unit, its answers back to the poller.
void Exchange(SentPackets& net, peers::UnitModel& unit, PanoraPoller& poller) {
  for (const CPackLU& p : net.sent) {
    std::size_t at = 1;
    CMesLU request;
    while (p.MesAt(at, request))
      if (auto answer = unit.Answer(request)) {
        answer->m_subnet = 3;
        poller.OnAnswer(*answer);
      }
  }
  // Emptied so that the next exchange does not replay old requests, and so that the packets found
  // later belong to one round.
  net.sent.clear();
}

TEST(PanoraUnit, ThePollerLearnsTheUnitsFormatAndLetsTheControllerPoll) {
  struct Case {
    const char* name;
    int stateLength;
    int level;
    Lines third;  // the requests of round 2
  };
  // The simulated unit differs only in the length of its state answer. The poller has to find the
  // format from that in rounds 0 and 1, and hand over the matching polls in round 2.
  const Case cases[] = {
      {"21 bytes", 21, 0, {"46 p3 s10", "46 p3 s5"}},
      {"22 bytes", 22, 1, {"46 p3 s10"}},
      {"30 bytes", 30, 2, {"46 p3 s10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitLift lift;
    lift.lift.CDev::Slot->Program = 1;
    peers::UnitModel unit;
    unit.identity.type = 11;
    unit.stateLength = c.stateLength;
    unit.car.floor = 4;
    unit.car.floors = 12;
    unit.car.door = 3;
    unit.car.load = 2;
    PanoraPoller poller;
    poller.Add(lift.lift);
    PanoraRecord& record = *poller.Records().front();
    PanoraRounds::Round(record);
    Exchange(lift.net, unit, poller);
    EXPECT_EQ(lift.lift.CDev::Type, 11) << "identified";
    EXPECT_EQ(PanoraFormatLevel(lift.lift), c.level);
    EXPECT_EQ(record.state.floors, 12u);
    EXPECT_EQ(record.state.floor, 4u);
    EXPECT_EQ(record.state.door, 3u);
    // The 21-byte answer carries no load, so the car's load of 2 never reaches the record at level
    // 0. The floor still does, through the position answer.
    EXPECT_EQ(record.state.load, c.level == 0 ? 0u : 2u);
    PanoraRounds::Round(record);
    Exchange(lift.net, unit, poller);
    PanoraRounds::Round(record);
    // Must be read before the next Exchange, which empties the sent packets.
    EXPECT_EQ(Messages(lift.net), c.third);
    Exchange(lift.net, unit, poller);
    // The handed-over period has reached the unit model for sub-code 10; the cancel below has to
    // bring it back to 0.
    EXPECT_EQ(unit.polled[10], 3);
    EXPECT_TRUE(record.state.longPeriod);
    PanoraRounds::Cancel(record);
    Exchange(lift.net, unit, poller);
    EXPECT_EQ(unit.polled[10], 0);
    EXPECT_EQ(unit.polled[5], 0);
  }
}

}  // namespace
}  // namespace vexo::tooldlg::test
