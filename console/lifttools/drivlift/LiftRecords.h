#pragma once
// What the lift control window reads of its working lift: the unit's sensor and shaft records for
// the lamps, the loudspeaker link's level for the meter, and the car's drive switch-ons. The lift
// lives on the GUI thread; so do these.
#include <cstdint>
#include <string>

#include "console/lifttools/drivlift/DrivRules.h"

class CLift;

namespace vexo::drivlift {

// The lamps' input: the unit type, the sensor record (the car-state block and its byte count),
// the shaft record and the fault bits.
SensorInput SensorsOf(const CLift& lift);

// The meter's values: the level 1 to 100, the second value drawn when 100 or less, and whether
// the lift holds values at all.
struct LevelValues {
  int level = 0;
  int second = 101;
  bool valid = false;
};
LevelValues LevelOf(const CLift& lift);

// The scan's drive switch-ons go into the lift only when the server could report them (the
// lift's last state is worth a scan and it has the car-state flag); a null time keeps the
// lift's.
void StoreDriveTimes(CLift& lift, const OleDate& mainDrive, const OleDate& doorDrive);

// The text of a drive switch-on: "%d.%m.%y %H:%M:%S" from the year 2000, else empty (the label
// is then hidden).
std::wstring DriveTimeText(const OleDate& time);

}  // namespace vexo::drivlift
