/*
 * Copies what the window needs from the lift into plain values for the lamps and the meter,
 * formats drive times, and writes scanned drive times back to the lift.
 */
#include "console/lifttools/drivlift/LiftRecords.h"

#include <algorithm>

#include "console/model/Lift.h"
#include "platform/text/Format.h"

namespace vexo::drivlift {

SensorInput SensorsOf(const CLift& lift) {
  SensorInput in;
  in.unitType = lift.Type;
  const CDev::Report& report = lift.Reported();
  // The count comes from the report and may exceed the array, so only what fits is copied;
  // sensorCount keeps the reported number unclamped.
  const std::size_t count = std::min<std::size_t>(report.m_blockWord, in.sensor.size());
  std::copy_n(report.m_block.begin(), count, in.sensor.begin());
  in.sensorCount = report.m_blockWord;
  in.shaft = lift.m_shaft;
  in.faults = report.m_faults;
  return in;
}

LevelValues LevelOf(const CLift& lift) {
  LevelValues values;
  values.valid = lift.m_testFlag != 0;
  values.level = lift.m_testBytes[0];
  values.second = lift.m_testBytes[1];
  return values;
}

void StoreDriveTimes(CLift& lift, const OleDate& mainDrive, const OleDate& doorDrive) {
  if (!ScanDue(lift.LastEventTime()) || !lift.m_carStateFlag) return;
  if (mainDrive.IsValid()) lift.m_mainDriveOn = mainDrive;
  if (doorDrive.IsValid()) lift.m_doorDriveOn = doorDrive;
}

std::wstring DriveTimeText(const OleDate& time) {
  const auto parts = time.ToParts();
  // A date that cannot be split into parts gives the same empty text as one before 2000.
  if (!parts || parts->year < 2000) return {};
  return Format(L"%02d.%02d.%02d %02d:%02d:%02d", parts->day, parts->month, parts->year % 100, parts->hour,
                parts->minute, parts->second);
}

}  // namespace vexo::drivlift
