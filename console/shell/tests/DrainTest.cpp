/*
 * Checks what one tick of the event drain does to the lift model, the alarm list, the views and
 * the log. A test puts control messages or journal events into the queue, runs Tick, then compares
 * the model's fields and the recorded calls. Notices to a lift's window are expected only while
 * that window is open, so tests that look for them run Tick from windows.whileOpen, inside
 * RunDrivLift. Later tests steer the same tick through the clock, the settings and the slot faults
 * to check pop-ups, sound, focus and the statistics line.
 */
#include <thread>

#include "console/model/LiftViews.h"
#include "console/model/MesDisp.h"
#include "console/model/Root.h"
#include "console/model/tests/RecordingShell.h"
#include "console/shell/tests/DrainFixture.h"
#include "platform/text/Format.h"

namespace shelltest {
namespace {

// The calls are compared as a whole list, so their order counts, and an append to the journal
// view, which is set here, would fail the test when nothing was queued. With no lift on the alarm
// list the reminder gets 13.
TEST_F(DrainTest, AnEmptyTickStillBlinksRechecksAndReminds) {
  services->Views().journal = &journal;
  Tick();
  EXPECT_EQ(alarms.blink, 0);
  EXPECT_EQ(TakeCalls(), (Calls{"block blink", "street blink", "recheck"}));
  EXPECT_EQ(console.reminded, (std::vector<int>{13}));
}

// The first event raises kind 1 and lists the lift, the second sets kind 0 and takes it off again.
// Handled the other way round, they would leave the lift listed with kind 1.
TEST_F(DrainTest, TwoEventsOfOneLiftGoInQueueOrderInOneTick) {
  PutControl(1, 40, {1, 0});
  PutControl(1, 40, {0, 3});
  Tick();
  EXPECT_EQ(lift->m_alarmKind, 0);
  EXPECT_EQ(lift->m_subState, 3);
  const Calls got = TakeCalls();
  const auto add = std::find(got.begin(), got.end(), "add 40");
  ASSERT_NE(add, got.end());
  // The search starts at the add, so a drop recorded before it does not count.
  EXPECT_NE(std::find(add, got.end(), "drop 40"), got.end());
  EXPECT_EQ(alarms.Find(*lift), vexo::IAlarmList::kNotFound);
  EXPECT_EQ(app->m_inpEventQueue.GetCount(), 0u);
}

// A kind 1 message has two jobs that the rows tell apart: storing the two bytes, and deciding
// whether the lift belongs on the alarm list. Equal bytes or a body of one byte skip the storing,
// which shows in the column staying 0, but the list is still decided: a lift already at {3, 0} is
// added all the same.
TEST_F(DrainTest, KindOneStoresTheAlarmAndDecidesTheList) {
  struct Case {
    const char* name;
    std::int32_t kind, subState;
    bool listed;
    bool speak;
    bool windowOpen;
    bool quietGroup;  // the point shows free groups and a no-news group holds the lift
    std::vector<std::uint8_t> body;
    std::int32_t wantKind, wantSub, wantColumn;
    bool wantPost, wantListed, wantDraw;
  };
  const Case cases[] = {
      {"new bytes", 0, 6, false, true, false, false, {1, 2}, 1, 2, 1, false, true, false},
      {"new bytes with the window open", 0, 6, false, true, true, false, {1, 2}, 1, 2, 1, true, true, false},
      {"equal bytes: only the list decision",
       3,
       0,
       false,
       true,
       false,
       false,
       {3, 0},
       3,
       0,
       0,
       false,
       true,
       false},
      {"length 1: only the list decision", 3, 0, false, true, false, false, {5}, 3, 0, 0, false, true, false},
      {"kind 0 leaves the list", 2, 0, true, true, false, false, {0, 0}, 0, 0, 1, false, false, false},
      {"kind 0 unlisted is redrawn", 0, 6, false, true, false, false, {0, 1}, 0, 1, 1, false, false, true},
      {"SpeakGDP 0: stored and redrawn",
       0,
       6,
       false,
       false,
       true,
       false,
       {1, 2},
       1,
       2,
       1,
       false,
       false,
       true},
      {"window shows it, not a call", 0, 6, false, true, true, false, {3, 0}, 3, 0, 1, true, false, true},
      {"filtered out: column 1 and a redraw",
       4,
       0,
       false,
       true,
       false,
       true,
       {4, 0},
       4,
       0,
       1,
       false,
       false,
       true},
      {"outside bytes stay an alarm",
       0,
       6,
       false,
       true,
       false,
       false,
       {200, 9},
       200,
       9,
       1,
       false,
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The lift is shared by the rows, so its state, the list and the filter are set anew each
    // time; otherwise the alarm of one row would decide the next.
    lift->m_alarmKind = c.kind;
    lift->m_subState = c.subState;
    lift->m_alarmColumn = 0;
    alarms.lifts.clear();
    if (c.listed) alarms.lifts.push_back(lift);
    point->SpeakGDP = c.speak;
    point->TypViewLift = c.quietGroup ? 5 : 2;
    point->RootGroup.SubGroups[0]->NoNewError = c.quietGroup;
    PutControl(1, 40, c.body);
    calls.clear();
    if (c.windowOpen) {
      // With the window open the tick runs inside RunDrivLift. The row is then judged by the
      // recorded add, not by the column and the list as they stand after the window has gone.
      windows.whileOpen = [this] { Tick(); };
      services->RunDrivLift(*lift);
      windows.whileOpen = nullptr;
    } else {
      Tick();
    }
    EXPECT_EQ(lift->m_alarmKind, c.wantKind);
    EXPECT_EQ(lift->m_subState, c.wantSub);
    if (!c.windowOpen) {
      EXPECT_EQ(lift->m_alarmColumn, c.wantColumn);
    }
    EXPECT_EQ(Called("post 40 32793"), c.wantPost);
    if (!c.windowOpen) {
      EXPECT_EQ(alarms.Find(*lift) != vexo::IAlarmList::kNotFound, c.wantListed);
      EXPECT_EQ(Called("block draw 40"), c.wantDraw);
    } else {
      EXPECT_EQ(Called("add 40"), c.wantListed);
    }
  }
  // A kind past the tables reads their default entries.
  EXPECT_EQ(lift->GetStateText(), L"????");
  // These checks read the lift as the last row left it, with kind 200 and sub-state 9, so that row
  // has to stay last.
  EXPECT_EQ(CLift::StateIconResource(lift->IsTyp1or2(), lift->GetAlarmKind(), lift->m_alarmColumn), 133);
  EXPECT_EQ(CLift::SubStateIconResource(lift->m_subState), 133);
}

// Both kinds start from a listed lift with kind 1 and need two bytes; a shorter body does not even
// touch the list, unlike kind 1. Kind 12 stores 0 and still leaves the lift listed, while kind 15
// removes it even though the stored 3 is an alarm.
TEST_F(DrainTest, KindTwelveStoresAndRedrawsAndKindFifteenTakesTheLiftOffTheList) {
  struct Case {
    const char* name;
    std::uint32_t kind;
    std::vector<std::uint8_t> body;
    std::int32_t wantKind;
    bool wantListed, wantDraw;
  };
  const Case cases[] = {
      {"12 with length 1 does nothing", 12, {0}, 1, true, false},
      {"12 stores and leaves the list alone", 12, {0, 0}, 0, true, true},
      {"15 stores and removes", 15, {3, 0}, 3, false, true},
      {"15 with length 1 does nothing", 15, {3}, 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lift->m_alarmKind = 1;
    lift->m_subState = 0;
    alarms.lifts = {lift};
    PutControl(c.kind, 40, c.body);
    calls.clear();
    Tick();
    EXPECT_EQ(lift->m_alarmKind, c.wantKind);
    EXPECT_EQ(alarms.Find(*lift) != vexo::IAlarmList::kNotFound, c.wantListed);
    EXPECT_EQ(Called("block draw 40"), c.wantDraw);
  }
}

// The length of the block decides how much is derived: 3 bytes give only E, 4 bytes give A, B and
// E, and 12 bytes add C, P, Q and the floor. E is the inverse of bit 0 of the first byte: 0x00
// gives 1 and 0x01 gives 0.
TEST_F(DrainTest, KindSevenDerivesTheCarStates) {
  std::vector<std::uint8_t> twelve(12, 0);
  twelve[0] = 0x01;
  twelve[1] = 0x05;  // bit 2 set, bit 0: A = 1
  twelve[4] = 0x12;  // bit 1 only: B = 2; bit 4: C = 2
  twelve[5] = 0x01;
  twelve[6] = 7;
  twelve[10] = 0x20;
  twelve[11] = 0x03;
  std::vector<std::uint8_t> twentyFour = twelve;
  // The twelve added bytes are 0xFF while the expected states equal those of the 12-byte row, so a
  // handler that took its values from them would show.
  twentyFour.resize(24, 0xFF);
  std::vector<std::uint8_t> highFloor = twelve;
  // 40 is past the limit of 32 and is taken as 0, which is no floor to move to: the lift stays at
  // 3 and no floor notice is posted.
  highFloor[6] = 40;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> body;
    std::int32_t a, b, c, e, p, q, floor;
    bool floorPost;
  };
  // Sentinels 9 show which states a block leaves alone; the floor starts at 3 of 10.
  const Case cases[] = {
      {"3 bytes, bit 0 clear: only E", {0x00, 0xFF, 0xFF}, 9, 9, 9, 1, 9, 9, 3, false},
      {"3 bytes, bit 0 set: only E", {0x01, 0xFF, 0xFF}, 9, 9, 9, 0, 9, 9, 3, false},
      {"4 bytes", {0x19, 0x04, 0, 0}, 4, 1, 9, 0, 9, 9, 3, false},
      {"12 bytes", twelve, 1, 2, 2, 0, 14, 1, 7, true},
      {"24 bytes read as 12 to 19", twentyFour, 1, 2, 2, 0, 14, 1, 7, true},
      {"a floor above 32 reads 0", highFloor, 1, 2, 2, 0, 14, 1, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lift->m_carA = lift->m_carB = lift->m_carC = lift->m_carE = lift->m_carP = lift->m_carQ = 9;
    lift->m_topFloor = 10;
    lift->m_curFloor = 3;
    lift->m_unitDataFlag = 0;
    PutControl(7, 40, c.body);
    calls.clear();
    windows.whileOpen = [this] { Tick(); };
    services->RunDrivLift(*lift);
    EXPECT_EQ((std::vector<std::int32_t>{lift->m_carA, lift->m_carB, lift->m_carC, lift->m_carE, lift->m_carP,
                                         lift->m_carQ, lift->m_curFloor}),
              (std::vector<std::int32_t>{c.a, c.b, c.c, c.e, c.p, c.q, c.floor}));
    // The block word keeps the length of the last car block, at most 36. The rows here go up to
    // 24, so they do not reach that bound.
    EXPECT_EQ(lift->Reported().m_blockWord, std::min<std::size_t>(c.body.size(), 36));
    EXPECT_TRUE(Called("post 40 32770"));  // the unit-data flag is set before the notice
    EXPECT_EQ(Called("post 40 32792"), c.floorPost);
    EXPECT_TRUE(Called("post 40 32793"));
  }
}

// Byte 0 holds the current floor and byte 1 the top floor, both above bit 0: 0x08 gives floor 4,
// 0x0A floor 5 and 0x0C top 6. Bytes 0, 2 and 3 are also kept raw in m_floorData, and a byte that
// did not come leaves its old value there. Floor 0, as in 0x01, still stores the raw bytes but
// changes neither the floor nor the top.
TEST_F(DrainTest, KindSixKeepsWhatAbsentBytesWouldSet) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> body;
    std::uint16_t carBlock;
    std::array<std::uint8_t, 3> floorData;
    std::int32_t top, floor;
    bool floorPost;
  };
  const Case cases[] = {
      {"nothing", {}, 0, {7, 8, 9}, 10, 5, false},
      {"only byte 0", {0x08}, 0, {8, 8, 9}, 10, 4, true},
      {"floor 0 changes nothing more", {0x01, 0x10, 1, 2}, 0, {1, 1, 2}, 10, 5, false},
      {"all four", {0x0A, 0x0C, 1, 2}, 0, {10, 1, 2}, 6, 5, true},
      {"with a long car block only the top", {0x02, 0x0C, 1, 2}, 12, {2, 1, 2}, 6, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lift->m_floorData = {7, 8, 9};
    lift->m_topFloor = 10;
    lift->m_curFloor = 5;
    // A block word of 12 stands for a car block that already told the floor. The floor from byte 0
    // is then ignored, so 0x02 does not move the lift to 1, while the top still goes to 6 and the
    // notice is posted.
    lift->ReportedForWrite().m_blockWord = c.carBlock;
    PutControl(6, 40, c.body);
    calls.clear();
    windows.whileOpen = [this] { Tick(); };
    services->RunDrivLift(*lift);
    EXPECT_EQ(lift->m_floorData, c.floorData);
    EXPECT_EQ(lift->m_topFloor, c.top);
    EXPECT_EQ(lift->m_curFloor, c.floor);
    EXPECT_EQ(Called("post 40 32792"), c.floorPost);
  }
}

// What the console keeps of a unit, as its readers see it.
struct UnitFields {
  std::int32_t model, subCode, voice;
  std::array<std::uint8_t, 4> options;  // the last one is the slot record's
  std::uint16_t version;
  std::array<std::uint8_t, 5> outputs;  // four bytes and their count
  std::wstring versionText;
  // Compares member by member, so a field added above takes part in the checks as soon as UnitOf
  // fills it.
  bool operator==(const UnitFields&) const = default;
};

// GoogleTest finds this overload by the argument's type and uses it when a comparison fails. The
// byte arrays are read into int because a std::uint8_t would be streamed as a character.
void PrintTo(const UnitFields& u, std::ostream* os) {
  *os << "model " << u.model << " sub-code " << u.subCode << " voice " << u.voice << " options";
  for (int o : u.options) *os << ' ' << o;
  *os << " version " << u.version << " outputs";
  for (int o : u.outputs) *os << ' ' << o;
  *os << " text \"" << vexo::ToUtf8(u.versionText) << '"';
}

// Gathers the fields from the places where they are kept: three options are on the lift and the
// fourth on its slot record, and the output bytes and their count are parts of m_stateBytes.
UnitFields UnitOf(const CLift& l, const CSlot& slot) {
  const auto& s = l.m_stateBytes;
  const std::size_t o = CLift::kServiceBytes;
  return {l.Type,
          l.CDev::Model,
          l.Mode,
          {l.Bit1_5, l.Bit2_5, l.Bit2_2, slot.m_stateFlag},
          l.m_version,
          {s[o], s[o + 1], s[o + 2], s[o + 3], s[CLift::kServiceCount]},
          l.GetVersionText()};
}

// Resets the stored fields that UnitOf reads, on the lift and on its slot. Without it a value from
// the row before could pass for one just told, and the row that expects no configuration would
// find the previous one.
void ClearUnit(CLift& l, CSlot& slot) {
  l.Type = l.CDev::Model = l.Mode = 0;
  l.Bit1_5 = l.Bit2_5 = l.Bit2_2 = 0;
  l.m_version = 0;
  l.m_stateBytes = {};
  slot.m_stateFlag = 0;
}

// Gives two upper-case digits a byte with nothing between them, the form the state text's
// attributes take here: {2, 7, 0x1E} becomes 02071E.
std::wstring Hex(const std::vector<std::uint8_t>& bytes) {
  std::wstring text;
  for (std::uint8_t b : bytes) text += vexo::Format(L"%02X", b);
  return text;
}

// Reports no open view of any kind, for a root that is needed only for its model.
class NoViews : public vexo::LiftViews {
 public:
  CDrawLift* OpenView(vexo::LiftViewKind) const override { return nullptr; }
};

// The server tells a unit's configuration and outputs in the state text of every lift and in
// events of kinds 4 and 9; whichever came last, the console holds the same unit.
TEST_F(DrainTest, TheStateTextAndTheUnitEventsFillOneSetOfUnitFields) {
  vexo::testing::RecordingShell textShell;
  RecordingSink textSink;
  NoViews noViews;
  // A root of its own keeps the lift filled from the text apart from the one filled by events, so
  // neither way can cover for the other. It is declared after the shell, sink and views whose
  // addresses it gets, and so is destroyed before them.
  CRoot textRoot(RootEnv{&textShell, &textSink, &noViews}, nullptr);
  vexo::testing::LoadPark(textRoot);
  textRoot.LiftIndex.Sort();
  auto* textLift = dynamic_cast<CLift*>(textRoot.LiftIndex.Find(40));
  ASSERT_NE(textLift, nullptr);
  CSlot textSlot;
  // The fourth option is kept on the slot record, so both lifts need one before they are filled.
  textLift->CDev::Slot = &textSlot;
  lift->CDev::Slot = &slot;
  vexo::RemoteLinkEnv env;
  env.shell = &textShell;
  env.now = [] { return vexo::OleDate{46000.25}; };

  struct Row {
    const char* name;
    std::vector<std::uint8_t> config, outputs;
    UnitFields want;
    const wchar_t* versionSuffix;
  };
  // The version comes low byte first: 0xC8, 0x01 is 0x01C8, and its text takes 20.0 from the low
  // byte 200 and 1 from the high byte. Five output bytes are one too many and leave the outputs
  // empty. For the full unit the output byte 0x01 becomes 0x13, as bits 0x02 and 0x10 are switched
  // on as well.
  const Row rows[] = {
      {"options and a version",
       {2, 7, 0x1E, 0xC8, 0x01},
       {0xA0, 0x01},
       {2, 7, 2, {1, 1, 1, 0}, 0x01C8, {0xA0, 0x01, 0, 0, 2}, {}},
       L" v20.0.1"},
      {"the fourth option alone, no version",
       {3, 1, 0x21},
       {1, 2, 3, 4, 5},
       {3, 1, 1, {0, 0, 0, 1}, 0, {0, 0, 0, 0, 0}, {}},
       L""},
      {"a full unit has every option and two outputs on",
       {12, 3, 0x00, 0x34, 0x12},
       {0xA0, 0x01},
       {12, 3, 3, {1, 1, 1, 1}, 0x1234, {0xA0, 0x13, 0, 0, 2}, {}},
       L" v5.2.18"},
      {"two bytes tell no configuration", {5, 5}, {7}, {0, 0, 0, {0, 0, 0, 0}, 0, {7, 0, 0, 0, 1}, {}}, L""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearUnit(*lift, slot);
    // Both messages go through one tick, the configuration ahead of the outputs.
    PutControl(4, 40, r.config);
    PutControl(9, 40, r.outputs);
    Tick();
    const UnitFields byEvents = UnitOf(*lift, slot);

    ClearUnit(*textLift, textSlot);
    CMesDisp::ttdGetStatus(
        textRoot,
        L"<Status><Lift ID=\"40\" Typ=\"" + Hex(r.config) + L"\" Srv=\"" + Hex(r.outputs) + L"\"/></Status>",
        env);
    const UnitFields byText = UnitOf(*textLift, textSlot);

    EXPECT_EQ(byEvents, byText);
    UnitFields want = r.want;
    // The rows give only the end of the version text, so the whole text is copied from the result
    // to let the comparison cover the other fields; the suffix is checked on its own below.
    want.versionText = byEvents.versionText;
    EXPECT_EQ(byEvents, want);
    EXPECT_TRUE(byEvents.versionText.ends_with(r.versionSuffix)) << vexo::ToUtf8(byEvents.versionText);
  }
  // Reading the state text must neither send a line nor report an error, not even for the
  // configuration that is too short.
  EXPECT_TRUE(textShell.lines.empty());
  EXPECT_TRUE(textShell.errors.empty());

  // The drain reads the model back: a unit of model 6 keeps its quiet flag.
  PutControl(4, 40, {6, 0, 0});
  Tick();
  lift->m_quiet = 0;
  // The same event sets m_quiet to 1 in AFaultBitEventTakesTheOriginAsItCame. Here the model told
  // just before has to prevent that.
  PutJournal(40, 0x85, 0x04, L"", 1, 0);
  Tick();
  EXPECT_EQ(lift->m_quiet, 0);
}

// Several unit messages are handled in a single tick with the window open, so the test covers both
// the fields they fill and the order of the notices they post.
TEST_F(DrainTest, UnitKindsFillTheirFieldsAndTellTheWindow) {
  lift->CDev::Slot = &slot;
  windows.whileOpen = [this] {
    PutControl(4, 40, {12, 3, 0x00, 0x34, 0x12});
    PutControl(10, 40, {1, 2});  // too short: nothing
    PutControl(9, 40, {0xA0, 0x01});
    PutControl(8, 40, {1, 2, 3, 4, 5});
    PutControl(10, 40, {7, 8, 9});
    PutControl(2, 40, {});
    PutControl(11, 40, {1, 2, 3});
    Tick();
  };
  lift->m_waitFlag = 1;
  services->RunDrivLift(*lift);
  EXPECT_EQ(lift->Type, 12);
  EXPECT_EQ(lift->CDev::Model, 3);
  EXPECT_EQ(lift->Mode, 3);  // model 12 speaks both ways with every option
  EXPECT_EQ((std::array<std::uint8_t, 3>{lift->Bit1_5, lift->Bit2_5, lift->Bit2_2}),
            (std::array<std::uint8_t, 3>{1, 1, 1}));
  EXPECT_EQ(slot.m_stateFlag, 1);
  EXPECT_EQ(lift->m_version, 0x1234);
  EXPECT_EQ((std::array<std::uint8_t, 5>{lift->m_stateBytes[CLift::kServiceBytes], lift->m_stateBytes[1],
                                         lift->m_stateBytes[2], lift->m_stateBytes[3],
                                         lift->m_stateBytes[CLift::kServiceCount]}),
            (std::array<std::uint8_t, 5>{0xA0, 0x13, 0, 0, 2}));
  // The first four bytes make one word, low byte first: 1, 2, 3, 4 gives 0x04030201. The fifth
  // byte does not enter it.
  EXPECT_EQ(lift->m_counterBlock[0], 0x04030201u);
  EXPECT_EQ(lift->m_answerArrived, 1);
  EXPECT_EQ(lift->m_testBytes, (std::array<std::uint8_t, 3>{7, 8, 9}));
  const Calls got = TakeCalls();
  Calls posts;
  for (const auto& c : got)
    if (c.rfind("post 40 ", 0) == 0) posts.push_back(c);
  // The notices follow the queue: configuration, counters, test result, then kind 2. The outputs,
  // the short test result and kind 11 post none.
  EXPECT_EQ(posts, (Calls{"post 40 32771", "post 40 32770", "post 40 32772", "post 40 32769"}));
}

// The server counts only for a lift whose window takes the unit's data; only then can the window
// ask it for the car's drive switch-ons.
TEST_F(DrainTest, ACounterOfASubscribedLiftMarksItsCarState) {
  struct Case {
    const char* name;
    std::uint8_t subscribed;
    std::uint32_t kind;
    std::uint8_t carState;
  };
  // The last row keeps the subscription but sends kind 7, which shows that the mark comes from the
  // counters and not from just any unit data.
  const Case cases[] = {
      {"counter, subscribed", 1, 8, 1},
      {"counter, not subscribed", 0, 8, 0},
      {"car state, subscribed", 1, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lift->m_subscribed = c.subscribed;
    lift->m_carStateFlag = 0;
    PutControl(c.kind, 40, {1, 2, 3, 4});
    Tick();
    EXPECT_EQ(lift->m_carStateFlag, c.carState);
  }
}

// Each kind reaches its own handler, which a window message or a mark of its own shows; the
// kinds without one change nothing.
TEST_F(DrainTest, EachControlKindReachesItsOwnHandler) {
  struct Case {
    const char* name;
    std::uint32_t kind;
    std::vector<std::uint8_t> body;
    Calls posts;
  };
  // The kinds without a handler get a body that starts with 2, so one that strayed into an alarm
  // handler would show as m_alarmKind 2. The highest value of the type checks that a kind far
  // outside the known ones is ignored too.
  const Case cases[] = {
      {"1 alarm state", 1, {2, 0}, {"post 40 32793"}},
      {"2 window notice", 2, {}, {"post 40 32769"}},
      {"4 unit configuration", 4, {1, 2, 3}, {"post 40 32771"}},
      {"5 fault bits", 5, {}, {"post 40 32770"}},
      {"6 floor data", 6, {0x08}, {"post 40 32770", "post 40 32792"}},
      {"7 car state", 7, {0x01}, {"post 40 32770"}},
      {"8 counters", 8, {1}, {"post 40 32770"}},
      {"9 outputs", 9, {1}, {}},
      {"10 test result", 10, {1, 2, 3}, {"post 40 32772"}},
      {"11", 11, {2, 0, 0, 0}, {}},
      {"12 alarm stored", 12, {2, 0}, {}},
      {"13", 13, {2, 0, 0, 0}, {}},
      {"14", 14, {2, 0, 0, 0}, {}},
      {"15 alarm removed", 15, {2, 0}, {"post 40 32793"}},
      {"16", 16, {2, 0, 0, 0}, {}},
      {"the highest kind", 0xFFFFFFFF, {2, 0, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lift->m_alarmKind = 0;
    lift->m_subState = 0;
    lift->m_unitDataFlag = 0;
    // The body 0x01 of kind 7 gives E = 0, the same as this start value, so its row expects no
    // 32793. The car state test starts from 9 and does expect it.
    lift->m_carE = 0;
    lift->ReportedForWrite().m_blockWord = 0;
    lift->m_floorData = {};
    lift->m_testFlag = 0;
    lift->m_counterReceived = 0;
    lift->m_stateBytes = {};
    alarms.lifts.clear();
    PutControl(c.kind, 40, c.body);
    calls.clear();
    windows.whileOpen = [this] { Tick(); };
    services->RunDrivLift(*lift);
    windows.whileOpen = nullptr;
    // Only notices to the lift's window are compared; the tick's blinking, redraws and list calls
    // are left out.
    Calls posts;
    for (const auto& call : TakeCalls())
      if (call.rfind("post 40 ", 0) == 0) posts.push_back(call);
    EXPECT_EQ(posts, c.posts);
    // The handlers without a message leave their own marks.
    EXPECT_EQ(lift->m_alarmKind, c.kind == 1 || c.kind == 12 || c.kind == 15 ? 2 : 0);
    EXPECT_EQ(lift->m_stateBytes[CLift::kServiceCount], c.kind == 9 ? 1 : 0);
    EXPECT_EQ(lift->m_floorData[0], c.kind == 6 ? 0x08 : 0);
    EXPECT_EQ(lift->m_testFlag, c.kind == 10 ? 1 : 0);
    EXPECT_EQ(lift->m_counterReceived, c.kind == 8 ? 1 : 0);
  }
}

// One message names one change even if several things differ. The checksum row also brings other
// rights, yet only the checksum is told, with one text for the log and another for the notice. A
// changed count is shown to the operator, or with reLoad leads to a reconnect without a notice.
TEST_F(DrainTest, KindThreeNamesWhatChangedInTheConfiguration) {
  // The park has 2 lifts and checksum 77.
  auto body = [](std::uint16_t count, std::size_t rights, std::uint8_t fill) {
    // The count goes low byte first, so 2 becomes 02 00, followed by the given number of rights
    // bytes. 92 zero bytes match what the park holds.
    std::vector<std::uint8_t> b{static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
    b.resize(2 + rights, fill);
    return b;
  };
  struct Case {
    const char* name;
    std::uint32_t crc;
    std::vector<std::uint8_t> body;
    bool reLoad;
    std::vector<std::wstring> logged, notices;
    bool reconnect;
  };
  const std::wstring count = StrFromRes(34091);
  const Case cases[] = {
      {"nothing changed", 77, body(2, 92, 0), false, {}, {}, false},
      {"a short rights block never differs", 77, body(2, 50, 0xEE), false, {}, {}, false},
      {"rights", 77, body(2, 92, 0xEE), false, {StrFromRes(34094)}, {StrFromRes(34094)}, false},
      {"checksum", 78, body(2, 92, 0xEE), false, {StrFromRes(34092)}, {StrFromRes(34093)}, false},
      {"count, shown", 77, body(3, 0, 0), false, {count}, {count}, false},
      {"count with ReLoad", 77, body(3, 92, 0), true, {count}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services->Settings().reLoad = c.reLoad;
    shell.logged.clear();
    shell.notices.clear();
    // For this kind the argument that otherwise carries the lift's id carries the checksum.
    PutControl(3, c.crc, c.body);
    calls.clear();
    Tick();
    // The sink is pumped before the checks, so that what the tick only posted has taken effect.
    sink.Pump(*services);
    EXPECT_EQ(shell.logged, c.logged);
    std::vector<std::wstring> notices;
    for (const auto& n : shell.notices) notices.push_back(n.text);
    EXPECT_EQ(notices, c.notices);
    EXPECT_EQ(Called("reconnect " + vexo::ToUtf8(count)), c.reconnect);
  }
}

// A repeated fault is journalled and marked each time it comes, but its pop-up is held back for
// 300 seconds after the last one shown. Going on and going off are timed separately, so the off
// notice appears at once.
TEST_F(DrainTest, ALineControllerFaultPopsUpOnceIn300SecondsAndOnAndOffApart) {
  // The event names its device only by the address in its text, so the entry here must match the
  // 100:1:32 written there.
  rootOps.devices[{point, 100, 1, 32}] = controller;
  const std::wstring text = L"Неисправность ЛШ КЛШ в слоте 100:1:32";
  auto fault = [&](bool on, std::int64_t key) { PutJournal(41, 33, on ? 0x02 : 0, text, key); };
  fault(true, 1);
  fault(true, 2);
  Tick();
  EXPECT_TRUE(slot.m_faults.Test(3));
  EXPECT_EQ(controller->GetAlarmKind(), 12);
  EXPECT_NE(alarms.Find(*controller), vexo::IAlarmList::kNotFound);
  EXPECT_EQ(console.reminded.back(), 3);
  ASSERT_EQ(shell.notices.size(), 1u);
  EXPECT_EQ(shell.notices[0].text, text);
  EXPECT_TRUE(shell.notices[0].red);
  EXPECT_EQ(app->m_jourFile.GetCount(), 2u);  // the point holds the slot

  fault(false, 3);
  Tick();
  EXPECT_FALSE(slot.m_faults.Test(3));
  EXPECT_EQ(alarms.Find(*controller), vexo::IAlarmList::kNotFound);
  ASSERT_EQ(shell.notices.size(), 2u);
  EXPECT_FALSE(shell.notices[1].red);

  // At 299 seconds the pop-up is still held back, and at 300 it comes. The event held back in
  // between does not start the wait again, or the one a second later would be silent too.
  clock.now += std::chrono::seconds(299);
  fault(true, 4);
  Tick();
  EXPECT_EQ(shell.notices.size(), 2u);
  clock.now += std::chrono::seconds(1);
  fault(true, 5);
  Tick();
  EXPECT_EQ(shell.notices.size(), 3u);
}

TEST_F(DrainTest, SlotEventsAreJournalledOnlyWhereAShownPointHasTheSlot) {
  services->Settings().noShowEventFromDisable = true;
  rootOps.devices[{point, 100, 1, 32}] = controller;
  PutJournal(0, 9, 0, L"Рестарт в слоте 100:1:32", 1);    // the point has it
  PutJournal(0, 9, 0, L"Рестарт в слоте 100:2:32", 2);    // nobody has it
  PutJournal(0, 9, 0, L"Рестарт в слоте без адреса", 3);  // no address: the plain decision
  slot.m_faults.m_count = 5;
  // With six faults to a byte, bit 2 of byte 2 is fault 14 (2 * 6 + 2), which the restart event
  // has to clear.
  slot.m_faults.m_flags[2] = 0x04;
  Tick();
  EXPECT_FALSE(slot.m_faults.Test(14));
  EXPECT_TRUE(Called("block draw 41"));
  // The first and the third event are journalled; the one whose slot no point has is dropped.
  EXPECT_EQ(app->m_jourFile.GetCount(), 2u);
  // Once the point is not shown, neither its slot's event nor its lift's reaches the journal, so
  // the count stays at 2.
  point->SpeakGDP = 0;
  PutJournal(0, 9, 0, L"Рестарт в слоте 100:1:32", 4);
  PutJournal(40, 5, 0, L"событие лифта", 5);
  Tick();
  EXPECT_EQ(app->m_jourFile.GetCount(), 2u);
}

// Two records stand for the same slot: the one reached through the controller and the one kept at
// the root. The switch-on has to set the flag in both, or the two would disagree about the
// intercom.
TEST_F(DrainTest, TheIntercomEventSetsTheSlotFlagAndTellsTheToolWindows) {
  rootOps.current = point;
  rootOps.devices[{point, 100, 1, 32}] = controller;
  CSlot rootSlot;
  rootOps.rootSlot = &rootSlot;
  rootOps.rootSlotAt = {100, 1, 32};
  PutJournal(0, 10, 0x02, L"Включенa ГГС в слоте 100:1:32", 1);
  Tick();
  EXPECT_EQ(slot.m_stateFlag, 1);
  EXPECT_EQ(rootSlot.m_stateFlag, 1);
  EXPECT_TRUE(Called("tool windows 32776"));
  PutJournal(0, 11, 0, L"Выключенa ГГС в слоте 100:1:32", 2);
  Tick();
  EXPECT_EQ(rootSlot.m_stateFlag, 0);
  EXPECT_TRUE(Called("tool windows 32777"));
}

// The last argument of PutJournal is the origin, which becomes the alarm kind without a range
// check: 0 ends alarm 3 and takes the lift off the list, while 77 is kept and merely reads as the
// default text. Both events are journalled although their text is empty.
TEST_F(DrainTest, AFaultBitEventTakesTheOriginAsItCame) {
  services->Views().journal = &journal;
  alarms.lifts = {lift};
  lift->m_alarmKind = 3;
  PutJournal(40, 0x85, 0x04, L"", 1, 0);
  Tick();
  EXPECT_EQ(lift->m_alarmKind, 0);
  EXPECT_EQ(lift->m_quiet, 1);
  EXPECT_EQ(lift->LastEventTime(), clock.local);
  EXPECT_EQ(alarms.Find(*lift), vexo::IAlarmList::kNotFound);
  EXPECT_TRUE(Called("journal view appends"));
  PutJournal(40, 0x85, 0, L"", 2, 77);
  Tick();
  EXPECT_EQ(lift->m_alarmKind, 77);
  EXPECT_EQ(lift->GetStateText(), L"????");
  EXPECT_EQ(app->m_jourFile.GetCount(), 2u);
}

TEST_F(DrainTest, ATickTakesOnlyWhatWasQueuedWhenItBegan) {
  // Every redraw queues another event, as busy producers would during the tick.
  block.onDraw = [this] { PutControl(12, 40, {static_cast<std::uint8_t>(lift->m_alarmKind + 1), 0}); };
  PutControl(12, 40, {1, 0});
  PutControl(12, 40, {2, 0});
  PutControl(12, 40, {3, 0});
  Tick();
  EXPECT_EQ(lift->m_alarmKind, 3);
  // The three redraws queued kinds 2, 3 and 4, and these are still waiting. A tick that ran until
  // the queue was empty would not end here, as each event brings another.
  EXPECT_EQ(app->m_inpEventQueue.GetCount(), 3u);
  // Without this the second tick would again leave three events behind.
  block.onDraw = nullptr;
  Tick();
  EXPECT_EQ(app->m_inpEventQueue.GetCount(), 0u);
}

// The drain counts what it handled, journal events and control messages alike, and how long
// after their server stamp the journal events were handled, and tells the log once a period.
TEST_F(DrainTest, TheDrainLogsWhatItHandledAndTheLagOncePerPeriod) {
  using namespace std::chrono_literals;
  timers->SetStatsPeriod(10'000ms);
  const auto stamped = [this](std::chrono::milliseconds lag, std::int64_t key) {
    CInpEvent e;
    e.Key = key;
    e.IdLift = 40;
    e.Status = 1;
    e.Text = L"Двери открыты";
    // The date counts in days, so the lag is divided by the 86,400,000 milliseconds of a day.
    e.Time = vexo::OleDate(clock.local.Value() - static_cast<double>(lag.count()) / 86'400'000.0);
    ASSERT_TRUE(app->m_inpEventQueue.Put(e));
  };
  const auto lines = [this] {
    std::vector<std::wstring> out;
    for (const auto& text : shell.logged)
      if (text.starts_with(L"Events handled")) out.push_back(text);
    return out;
  };
  Tick();  // the period begins
  stamped(250ms, 1);
  stamped(250ms, 2);
  stamped(1250ms, 3);
  PutControl(12, 40, {1, 0});
  Tick();
  clock.now += 9'999ms;
  Tick();
  EXPECT_TRUE(lines().empty());
  clock.now += 1ms;
  Tick();
  // Four events in ten seconds round down to 0 a second. The control message is among the four but
  // has no stamp, so the lags come from the three journal events alone.
  EXPECT_EQ(lines(), std::vector<std::wstring>{L"Events handled: 4 in 10000 ms (0 a second); lag after the "
                                               L"server's stamp: p50 250 ms, p99 1250 ms, max 1250 ms; "
                                               L"dropped at the queue's bound so far 0"});
  clock.now += 60'000ms;
  Tick();
  EXPECT_EQ(lines().size(), 1u);  // nothing handled since
}

// A lower class wins: 5 from the lift gives way to 3 once the controller's slot has a fault. With
// both quiet nothing counts, and the reminder gets 13 as on an empty list.
TEST_F(DrainTest, SoundTakesTheLeastClassOfTheCountedLifts) {
  lift->m_alarmKind = 5;
  alarms.lifts = {lift, controller};
  Tick();
  EXPECT_EQ(console.reminded.back(), 5);  // the controller's slot is sound
  slot.m_faults.m_count = 5;
  slot.m_faults.m_flags[4] = 0x01;
  Tick();
  EXPECT_EQ(console.reminded.back(), 3);
  controller->m_quiet = 1;
  lift->m_quiet = 1;
  Tick();
  EXPECT_EQ(console.reminded.back(), 13);
  lift->ReportedForWrite().m_faults.m_count = 2;
  // Bit 4 of byte 1 is fault 10 (6 + 4). It makes the lift count again although m_quiet is still
  // 1.
  lift->ReportedForWrite().m_faults.m_flags[1] = 0x10;  // fault 10: the dispatcher is called
  Tick();
  EXPECT_EQ(console.reminded.back(), 5);
}

// The views move only if the lift they show is not on the alarm list. At first it has alarm kind 1
// but is not listed, so the street goes to the controller, 41; once it is listed, the selection
// stays.
TEST_F(DrainTest, AlarmFocusMovesTheViewsToAListedLift) {
  services->Settings().alarmFocus = true;
  street.current = lift;
  lift->m_alarmKind = 1;
  alarms.lifts = {controller};
  controller->m_faultState = 0;
  slot.m_faults.m_count = 1;
  slot.m_faults.m_flags[0] = 0x08;
  Tick();
  EXPECT_TRUE(Called("street select 41"));
  calls.clear();
  alarms.lifts = {lift, controller};
  Tick();
  EXPECT_FALSE(Called("street select 41"));
}

#ifndef NDEBUG
TEST_F(DrainTest, TheDrainAssertsTheGuiThread) {
  // The threadsafe style runs the test again in a fresh child process instead of just forking,
  // which matters because the statements below start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread worker([this] { Tick(); });
        worker.join();
      },
      "owner thread");
  // Thread messages are a second way into the services, so they are held to the owner thread as
  // well.
  EXPECT_DEATH(
      {
        std::thread worker([this] { services->OnThreadMessage(vexo::kMsgRelayout, 0, 0); });
        worker.join();
      },
      "owner thread");
}
#endif

}  // namespace
}  // namespace shelltest
