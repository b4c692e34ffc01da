/*
 * Pins down the window's rules as pure functions: rights, command items, lamps, the update list,
 * the automatic voice link, meters, talk direction and the terminal button. Most tests walk a
 * table of named rows, and SCOPED_TRACE puts the row into a failure message. Inputs are built by
 * hand, with sensor and fault records packed six bits to a byte, while rights come from the tables
 * in DrivDoubles.h. No server, window or thread is involved, so each expectation depends only on
 * the values in its test.
 */
#include "console/lifttools/drivlift/DrivRules.h"

#include <gtest/gtest.h>

#include "console/lifttools/drivlift/tests/DrivDoubles.h"

namespace vexo::drivlift {
namespace {

using test::RightsTable;
using test::With;

// A record byte carries six bits, not eight, so bit 20 lands in byte 3 as bit 2 (20 / 6 = 3, 20 %
// 6 = 2). Bits are only added; a test that needs a dark record resets the array.
void SetBit(std::array<std::uint8_t, 36>& record, int bit) {
  record[static_cast<std::size_t>(bit / 6)] |= static_cast<std::uint8_t>(1u << (bit % 6));
}

// A right holds when its mask shares a bit with the lift's access. Codes 1 and 2 stand in for
// other codes, but under the same condition: code 2 with mask 0b110 grants right 22 for access
// 0b100, while access 0 shares no bit even with a full mask.
TEST(DrivRights, ControlAndSettingsGrantEveryRightOnlyInTheLiftsGroups) {
  struct Row {
    const char* name;
    std::map<int, std::uint32_t> masks;
    std::int32_t access;
    int code;
    bool holds;
  };
  const Row rows[] = {
      {"own right in the group", {{6, 0b10}}, 0b10, 6, true},
      {"own right in another group", {{6, 0b01}}, 0b10, 6, false},
      {"control grants it", {{1, 0b10}}, 0b10, 6, true},
      {"settings grant it", {{2, 0b110}}, 0b100, 22, true},
      {"control in another group", {{1, 0b01}}, 0b10, 3, false},
      {"another right does not", {{7, 0b10}}, 0b10, 6, false},
      {"lift in no group", {{1, ~0u}, {6, ~0u}}, 0, 6, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RightsTable table{row.masks};
    EXPECT_EQ(table.Rights(row.access).Holds(row.code), row.holds);
  }
}

// The position in the array identifies the command, so a command that is not allowed leaves an
// empty text and the others do not move up. The rows show switching on tied to right 7, and
// switching off and smooth switching to right 6. Without onLift, type 0 loses switching on, while
// types 1 and 3 keep it.
TEST(DrivCommands, TheBoxAlwaysHoldsFourItemsWithEmptyOnesWhereNotAllowed) {
  struct Row {
    const char* name;
    RightsTable rights;
    std::int32_t typ, onLift;
    bool smooth;
    std::array<std::wstring, 4> items;
  };
  const Row rows[] = {
      {"no rights", {}, 0, 1, true, {L"", L"", L"", L""}},
      {"all via control",
       With({1}),
       0,
       1,
       true,
       {L"", L"Подать электропитание", L"Выключить Лифт", L"Плавное отключение"}},
      {"ordinary lift without OnLift cannot be switched on",
       With({7, 6}),
       0,
       0,
       false,
       {L"", L"", L"Выключить Лифт", L""}},
      {"escalator may be switched on without OnLift",
       With({7}),
       1,
       0,
       false,
       {L"", L"Подать электропитание", L"", L""}},
      {"smooth needs right 6 too", With({7}), 3, 0, true, {L"", L"Подать электропитание", L"", L""}},
      {"unknown type", With({6}), 9, 0, false, {L"", L"", L"Выключить ????", L""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CommandItems(row.typ, row.onLift, row.smooth, row.rights.Rights()), row.items);
  }
}

// Bit 7 is bit 1 of byte 1 and bit 12 is bit 0 of byte 2, so the chosen bits also check the
// six-bit packing across bytes.
TEST(DrivLamps, ShortFormLampsFollowTheSensorBits) {
  SensorInput in;
  in.unitType = 3;
  in.sensorCount = 4;
  SetBit(in.sensor, 0);
  SetBit(in.sensor, 7);
  SetBit(in.sensor, 12);
  SetBit(in.sensor, 11);
  Lamps lamps = ComputeLamps(in);
  EXPECT_TRUE(lamps.shortForm[0]);
  EXPECT_FALSE(lamps.shortForm[1]);
  EXPECT_TRUE(lamps.shortForm[7]);
  EXPECT_TRUE(lamps.shortForm[12]);
  // The call lamp shows the inverted bit.
  EXPECT_FALSE(lamps.shortForm[kLampCall]);
  // An all-zero record is not an all-dark panel: the call lamp lights exactly because its bit is
  // clear.
  in.sensor = {};
  EXPECT_TRUE(ComputeLamps(in).shortForm[kLampCall]);
  EXPECT_FALSE(ComputeLamps(in).out1);
}

// The lamp looks at the low six bits of each of the four bytes, 4 * 6 = 24. 0xFF, 0x7F and 0xBF
// all reduce to 0x3F and pass, while 0x1F lacks bit 5 and 0x3E lacks bit 0, and one missing bit is
// enough to keep it dark.
TEST(DrivLamps, ShaftLampNeedsAllTwentyFourBits) {
  struct Row {
    const char* name;
    std::array<std::uint8_t, 4> shaft;
    bool lit;
  };
  const Row rows[] = {
      {"all set", {0x3F, 0x3F, 0x3F, 0x3F}, true},
      {"high bits do not matter", {0xFF, 0x7F, 0x3F, 0xBF}, true},
      {"one missing in the last byte", {0x3F, 0x3F, 0x3F, 0x1F}, false},
      {"one missing in the first byte", {0x3E, 0x3F, 0x3F, 0x3F}, false},
      {"none", {0, 0, 0, 0}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SensorInput in;
    in.sensorCount = 4;
    in.shaft = row.shaft;
    EXPECT_EQ(ComputeLamps(in).shortForm[kLampShaft], row.lit);
  }
}

// Everything is set and the unit is type 14, for which bits 23 and 20 light the outputs in the
// short form. Dark outputs here therefore come from the long count and not from missing bits.
TEST(DrivLamps, LongFormClearsTheLampsAndBothOutputs) {
  SensorInput in;
  in.unitType = 14;
  in.sensorCount = kLongSensorForm;
  in.sensor.fill(0x3F);
  in.shaft = {0x3F, 0x3F, 0x3F, 0x3F};
  const Lamps lamps = ComputeLamps(in);
  for (std::size_t i = 0; i < lamps.shortForm.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(lamps.shortForm[i]);
  }
  EXPECT_FALSE(lamps.out1);
  EXPECT_FALSE(lamps.out4);
  // Not a type 6 unit: no inputs either.
  for (const bool input : lamps.inputs) EXPECT_FALSE(input);
}

// Two ranges are mapped. Bits 8 to 39 are D1 to D32, so D = bit - 7 and bit 20 gives D13; bits 5
// to 7 are D33 to D35, so D = bit + 28.
TEST(DrivLamps, TypeSixInputsMapToTheSensorRecord) {
  struct Row {
    int sensorBit;
    int input;  // D number
  };
  const Row rows[] = {{8, 1}, {9, 2}, {20, 13}, {39, 32}, {5, 33}, {6, 34}, {7, 35}};
  for (const Row& row : rows) {
    SCOPED_TRACE("D" + std::to_string(row.input));
    SensorInput in;
    in.unitType = kUnitInputs;
    in.sensorCount = kLongSensorForm;
    SetBit(in.sensor, row.sensorBit);
    const Lamps lamps = ComputeLamps(in);
    // All 35 inputs are checked against the one bit set, so a bit that also lights a second input
    // fails.
    for (int d = 1; d <= 35; ++d)
      EXPECT_EQ(lamps.inputs[static_cast<std::size_t>(d - 1)], d == row.input) << d;
  }
}

// The meaning of a bit depends on the unit type. Output 4 is bit 20 on type 14 but bit 19 on types
// 11 and 12, where the same bit also lights the user lamp at index 3. Type 5 has none of these, so
// its rows stay dark with bits that matter elsewhere.
TEST(DrivLamps, OutputsAndExtraInputsOfTheFullUnits) {
  struct Row {
    std::int32_t unitType;
    int bit;
    bool out1, out4;
    int user;  // -1 none
  };
  const Row rows[] = {
      {14, 23, true, false, -1}, {14, 20, false, true, -1}, {12, 19, false, true, 3},
      {11, 19, false, true, 3},  {14, 16, false, false, 0}, {5, 23, false, false, -1},
      {5, 16, false, false, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("type " + std::to_string(row.unitType) + " bit " + std::to_string(row.bit));
    SensorInput in;
    in.unitType = row.unitType;
    in.sensorCount = 4;
    SetBit(in.sensor, row.bit);
    const Lamps lamps = ComputeLamps(in);
    EXPECT_EQ(lamps.out1, row.out1);
    EXPECT_EQ(lamps.out4, row.out4);
    for (int u = 0; u < 4; ++u) EXPECT_EQ(lamps.user[static_cast<std::size_t>(u)], u == row.user) << u;
  }
  SensorInput in;
  in.faults.m_count = 8;
  // 34 / 6 = 5 and 34 % 6 = 4, hence byte 5, bit 4. No sensor bit is set, so the user lamp at
  // index 2 is lit by the fault alone.
  in.faults.m_flags[5] = 0b10000;  // fault 34
  EXPECT_EQ(ComputeLamps(in).user, (std::array<bool, 4>{false, false, true, false}));
}

// The width is 105 at 96 dpi and grows in proportion: 105 * 120 / 96 = 131.25 gives 131. The
// flag's 157 is one less than the 158 at 144 dpi, so the flag cannot be replaced by a 1.5 scale
// with the same rounding.
TEST(DrivLamps, NarrowingScalesWithTheScreen) {
  EXPECT_EQ(NarrowingPixels(96, false), 105);
  EXPECT_EQ(NarrowingPixels(120, false), 131);  // 131.25
  EXPECT_EQ(NarrowingPixels(144, false), 158);  // 157.5 rounds up
  EXPECT_EQ(NarrowingPixels(96, true), 157);
}

// Codes 25, 27 and 28 are dropped whatever their text, and so is an empty text, here with code 5.
// Code 26 lies between the dropped ones and stays, so the filter must not become a range. A
// repeated code keeps its first text.
TEST(DrivUpdateRules, ListSkipsBookkeepingCodesAndKeepsTheFirstText) {
  std::map<std::uint32_t, std::wstring> states;
  AddStateRecord(states, 25, L"a");
  AddStateRecord(states, 27, L"b");
  AddStateRecord(states, 28, L"c");
  AddStateRecord(states, 5, L"");
  AddStateRecord(states, 3, L"first");
  AddStateRecord(states, 3, L"second");
  AddStateRecord(states, 26, L"kept");
  const std::map<std::uint32_t, std::wstring> expected{{3, L"first"}, {26, L"kept"}};
  EXPECT_EQ(states, expected);
}

TEST(DrivUpdateRules, ScanIsDueOnlyForAReportedState) {
  struct Row {
    const char* name;
    OleDate date;
    bool due;
  };
  // This date stands for "never reported". Dates count in days, so 4e-6 is about 0.35 s and still
  // counts as equal to it, while 1 / 86400 is a full second and makes the scan due.
  const double never = OleDate::FromParts(1990, 1, 1).Value();
  const Row rows[] = {
      {"never reported", OleDate(never), false},
      {"within half a second", OleDate(never + 4e-6), false},
      {"a second later", OleDate(never + 1.0 / 86400), true},
      {"today", OleDate::FromParts(2026, 12, 16, 10, 0, 0), true},
      {"null", OleDate::Null(), false},
      {"invalid", OleDate::Invalid(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ScanDue(row.date), row.due);
  }
}

// Bit n lights entry n - 1 with picture number n: bit 1 gives 1 at index 0 and bit 11 gives 11 at
// index 10. Bit 0 has no tab and must change nothing.
TEST(DrivUpdateRules, MaskBitLightsThePreviousTab) {
  const auto pictures = TabPictures((1u << 1) | (1u << 11) | 1u);
  const std::array<int, 11> expected{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11};
  EXPECT_EQ(pictures, expected);
}

// A target of 0 means no automatic link. Types 1 and 2 get none; for the rest, the faults that
// prevent it depend on the record's byte count. With 8 bytes fault 25 does and fault 3 does not;
// with 4 bytes faults 3 and 17 do, and so does the event flag.
TEST(DrivAutoLink, TargetByTypeAndFaultForm) {
  struct Row {
    const char* name;
    std::int32_t typ;
    std::uint32_t form;
    int fault;  // -1 none
    bool eventFlag;
    std::uint32_t target;
  };
  const Row rows[] = {
      {"escalator", 1, 4, -1, false, 0},        {"moving walk", 2, 8, -1, false, 0},
      {"form 8 plain", 0, 8, -1, false, 1},     {"form 8 with 25", 0, 8, 25, false, 0},
      {"form 8 ignores 3", 0, 8, 3, false, 1},  {"form 4 plain", 0, 4, -1, false, 1},
      {"form 4 with 3", 0, 4, 3, false, 0},     {"form 4 with 17", 3, 4, 17, false, 0},
      {"form 4 event flag", 0, 4, -1, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CFaultBits faults;
    faults.m_count = row.form;
    // The guard keeps -1 out of the arithmetic, where -1 % 6 would be a negative shift. Fault 17
    // becomes byte 2, bit 5.
    if (row.fault >= 0) faults.m_flags[row.fault / 6] |= static_cast<std::uint8_t>(1u << (row.fault % 6));
    EXPECT_EQ(AutoLinkTarget(row.typ, faults, row.eventFlag), row.target);
  }
}

// The steps build on one another. The mark in the second extra byte counts only when m_extraCount
// covers that byte, so lowering the count to 1 makes the link due again although 0x10 is still
// stored.
TEST(DrivAutoLink, UnitAnsweringItselfNeedsNoLink) {
  CFaultBits faults;
  faults.m_count = 4;
  EXPECT_FALSE(CallDueForAutoLink(faults, false));
  EXPECT_TRUE(CallDueForAutoLink(faults, true));
  faults.m_extraCount = 2;
  faults.m_extra[1] = 0x10;
  EXPECT_FALSE(CallDueForAutoLink(faults, true));
  faults.m_extraCount = 1;
  EXPECT_TRUE(CallDueForAutoLink(faults, true));
}

// The drag is a share of the width in percent, held within 1 to 100: 100 of 200 gives 50, while
// -30 and 260 end at the limits. A drag thus cannot produce 0 or 101, which the meter would hide.
TEST(DrivMeters, LevelAndDrag) {
  EXPECT_FALSE(LevelVisible(0, true));
  EXPECT_FALSE(LevelVisible(101, true));
  EXPECT_TRUE(LevelVisible(1, true));
  EXPECT_TRUE(LevelVisible(100, true));
  EXPECT_FALSE(LevelVisible(50, false));
  EXPECT_EQ(LevelFromDrag(-30, 200), 1);
  EXPECT_EQ(LevelFromDrag(0, 200), 1);
  EXPECT_EQ(LevelFromDrag(100, 200), 50);
  EXPECT_EQ(LevelFromDrag(260, 200), 100);
  EXPECT_FALSE(VoiceStatusShown(3));
  EXPECT_TRUE(VoiceStatusShown(0));
}

}  // namespace
}  // namespace vexo::drivlift

namespace vexo::drivlift {
namespace {

// The returned text describes the new direction, and the posted call follows each change. Without
// the option nothing is returned, changed or posted.
TEST(DrivDirectTalk, TogglesOnlyWithItsOptionAndTellsTheWindow) {
  std::atomic<std::int32_t> direction{kListen};
  int posts = 0;
  const auto post = [&posts] { ++posts; };
  EXPECT_FALSE(DirectTalkClick(false, direction, post));
  EXPECT_EQ(direction, kListen);
  EXPECT_EQ(posts, 0);
  EXPECT_EQ(DirectTalkClick(true, direction, post), L"Говорите, нажмите чтобы слушать");
  EXPECT_EQ(direction, kTalk);
  EXPECT_EQ(DirectTalkClick(true, direction, post), L"Слушайте, нажмите чтобы говорить");
  EXPECT_EQ(direction, kListen);
  EXPECT_EQ(posts, 2);
  direction = 7;  // whatever the voice code left: back to listening
  // The empty callback is accepted, so a caller without a window to tell may pass none.
  EXPECT_EQ(DirectTalkClick(true, direction, {}), L"Слушайте, нажмите чтобы говорить");
  EXPECT_EQ(direction, kListen);
}

// Both conditions are needed for the phone. With the second argument true, type 3 loses its cabin
// picture while type 14 keeps it.
TEST(DrivVideoPhone, ShownOnlyWithAPhoneAndTheVoiceRight) {
  EXPECT_TRUE(VideoPhoneShown(true, true));
  EXPECT_FALSE(VideoPhoneShown(true, false));
  EXPECT_FALSE(VideoPhoneShown(false, true));
  EXPECT_FALSE(VideoPhoneShown(false, false));
  EXPECT_TRUE(CabinPictureShown(3, false));
  EXPECT_FALSE(CabinPictureShown(3, true));
  EXPECT_TRUE(CabinPictureShown(14, true));
}

}  // namespace
}  // namespace vexo::drivlift

namespace vexo::drivlift {
namespace {

using test::With;

// An interface alone is not enough; a tool right must go with it, and a voice link disables the
// button even for a user with control. The text changes to the sensors' one only for type 6
// without an interface, and a disabled button keeps its text.
TEST(TerminalButton, TheUnitsInterfacesAndTheToolRightsDecide) {
  struct Row {
    const char* name;
    bool on;
    std::initializer_list<int> rights;
    std::uint32_t interfaces;
    std::int32_t unitType;
    bool enabled;
    const wchar_t* text;
  };
  const Row rows[] = {
      {"station interface", true, {8}, kInterfaceStation, 14, true, L"Терминал"},
      {"unit interface, unit right", true, {11}, kInterfaceUnit, 3, true, L"Терминал"},
      {"no tool right", true, {3, 6, 7, 22}, kInterfaceStation | kInterfaceUnit, 14, false, L"Терминал"},
      {"in a voice link", false, {1}, kInterfaceStation, 14, false, L"Терминал"},
      {"no interface, type 6", true, {10}, 0, kUnitInputs, true, L"Датчики"},
      {"no interface, another type, every right", true, {1, 2, 8, 9, 10, 11}, 0, 14, false, L"Терминал"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TerminalButton button =
        TerminalButtonOf(row.on, With(row.rights).Rights(), row.interfaces, row.unitType);
    EXPECT_EQ(button.enabled, row.enabled);
    EXPECT_EQ(button.text, row.text);
  }
}

// The order of the items is part of the result: the station comes first, then the keypad and
// settings. The inputs check needs no interface but does need type 6 and a unit right, so rights 8
// and 9 yield an empty list.
TEST(TerminalButton, AClickOffersTheToolsOfTheInterfaces) {
  struct Row {
    const char* name;
    std::uint32_t interfaces;
    std::int32_t unitType;
    std::initializer_list<int> rights;
    std::vector<int> items;
  };
  const Row rows[] = {
      {"both", kInterfaceStation | kInterfaceUnit, 14, {1}, {kToolStation, kToolKeypad, kToolSettings}},
      {"station only: at once", kInterfaceStation, 14, {8}, {kToolStation}},
      {"unit only", kInterfaceUnit, 14, {10}, {kToolKeypad, kToolSettings}},
      {"inputs check of type 6", 0, kUnitInputs, {11}, {kToolInputsCheck}},
      {"inputs check without the unit right", 0, kUnitInputs, {8, 9}, {}},
      {"nothing for another type", 0, 3, {1}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TerminalItems(row.interfaces, row.unitType, With(row.rights).Rights()), row.items);
  }
  // MayOpenTool is checked on its own: station rights do not open unit tools, nor the reverse,
  // while right 2 opens the settings without a unit right.
  const struct {
    int command;
    std::initializer_list<int> rights;
    bool may;
  } tools[] = {
      {kToolStation, {9}, true},   {kToolStation, {10, 11}, false}, {kToolKeypad, {10}, true},
      {kToolSettings, {8}, false}, {kToolSettings, {2}, true},
  };
  for (const auto& t : tools) EXPECT_EQ(MayOpenTool(t.command, With(t.rights).Rights()), t.may) << t.command;
}

}  // namespace
}  // namespace vexo::drivlift
