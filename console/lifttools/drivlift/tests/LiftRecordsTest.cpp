/*
 * Checks how a lift's stored records become lamps, level values and drive time text, and how new
 * drive times are written into the lift. Each test fills a CLift by hand, calls the function and
 * compares. The table tests build a new lift for every row, so nothing one row sets reaches the
 * next.
 */
#include "console/lifttools/drivlift/LiftRecords.h"

#include <gtest/gtest.h>

#include "console/model/Lift.h"

namespace vexo::drivlift {
namespace {

// The block holds six bits to a byte, so bit 8 is byte 1 with mask 4. The OR keeps the bits of
// earlier calls.
void SetBit(CLift& lift, int bit) {
  lift.ReportedForWrite().m_block[static_cast<std::size_t>(bit / 6)] |=
      static_cast<std::uint8_t>(1u << (bit % 6));
}

// The lamps light from what the event road left in the lift: the car-state block is the sensor
// record, its byte count tells the long form, the shaft record lights "ДШ".
TEST(LiftRecords, TheLampsReadTheLiftsSensorAndShaftRecords) {
  struct Row {
    const char* name;
    std::int32_t type;
    std::uint16_t count;
    std::vector<int> bits;
    bool fullShaft;
    std::vector<std::size_t> shortLit;
    std::vector<std::size_t> inputsLit;  // D1 = 0
  };
  // A clear bit 11 lights kLampCall, so the short-form rows that expect other lamps set it. A
  // count of 0 reads like the short form. In the long form even a full shaft lights no short lamp.
  const Row rows[] = {
      {"short form, stop and doors", 3, 4, {1, 3, 11}, false, {1, 3}, {}},
      {"short form, the call open", 3, 4, {}, false, {kLampCall}, {}},
      {"short form, the whole shaft", 3, 4, {11}, true, {kLampShaft}, {}},
      {"long form of type 6", 6, 8, {8, 39, 5, 11}, true, {}, {0, 3, 31, 32}},
      {"long form of another type", 3, 8, {8, 5}, true, {}, {}},
      {"nothing received", 3, 0, {}, false, {kLampCall}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CLift lift(nullptr);
    lift.Type = row.type;
    lift.ReportedForWrite().m_blockWord = row.count;
    for (const int bit : row.bits) SetBit(lift, bit);
    if (row.fullShaft) lift.m_shaft.fill(0x3F);
    const Lamps lamps = ComputeLamps(SensorsOf(lift));
    // Every index is compared, so a lamp that lights without being listed fails too.
    for (std::size_t i = 0; i < lamps.shortForm.size(); ++i)
      EXPECT_EQ(lamps.shortForm[i], std::count(row.shortLit.begin(), row.shortLit.end(), i) == 1)
          << "lamp " << i;
    for (std::size_t i = 0; i < lamps.inputs.size(); ++i)
      EXPECT_EQ(lamps.inputs[i], std::count(row.inputsLit.begin(), row.inputsLit.end(), i) == 1)
          << "D" << i + 1;
  }
}

TEST(LiftRecords, TheMeterReadsTheLevelOfTheLastVoiceEvent) {
  CLift lift(nullptr);
  EXPECT_FALSE(LevelOf(lift).valid);
  lift.m_testBytes = {42, 17, 9};
  lift.m_testFlag = 1;
  const LevelValues values = LevelOf(lift);
  EXPECT_TRUE(values.valid);
  EXPECT_EQ(values.level, 42);
  EXPECT_EQ(values.second, 17);
}

// Each time is judged by itself: a null main time leaves the earlier value while the door time is
// still stored. Without a car state or a last event time, both stay as they were.
TEST(LiftRecords, DriveSwitchOnsAreKeptOnlyWhenTheServerCouldReportThem) {
  const OleDate then = OleDate::FromParts(2026, 12, 16, 9, 5, 7);
  const OleDate earlier = OleDate::FromParts(2026, 12, 1, 8, 0, 0);
  struct Row {
    const char* name;
    OleDate lastState;
    std::uint8_t carState;
    OleDate main, door;
    OleDate wantMain, wantDoor;
  };
  const Row rows[] = {
      {"both reported", then, 1, then, then, then, then},
      {"a null time keeps the lift's", then, 1, OleDate::Null(), then, earlier, then},
      {"no car state", then, 0, then, then, earlier, earlier},
      {"never reported", CDev::kNoTime, 1, then, then, earlier, earlier},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CLift lift(nullptr);
    lift.SetLastEventTime(row.lastState);
    lift.m_carStateFlag = row.carState;
    lift.m_mainDriveOn = lift.m_doorDriveOn = earlier;
    StoreDriveTimes(lift, row.main, row.door);
    EXPECT_EQ(lift.m_mainDriveOn.Value(), row.wantMain.Value());
    EXPECT_EQ(lift.m_doorDriveOn.Value(), row.wantDoor.Value());
  }
}

TEST(LiftRecords, ADriveTimeBeforeTheYear2000ReadsEmpty) {
  EXPECT_EQ(DriveTimeText(OleDate::FromParts(2026, 3, 4, 5, 6, 7)), L"04.03.26 05:06:07");
  // The last second before the limit.
  EXPECT_EQ(DriveTimeText(OleDate::FromParts(1999, 12, 31, 23, 59, 59)), L"");
  EXPECT_EQ(DriveTimeText(OleDate::Null()), L"");
}

}  // namespace
}  // namespace vexo::drivlift
