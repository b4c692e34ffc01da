/*
 * Tabulates when a lift counts as having a place on the map, from its own coordinates or those of
 * the house given as its parent.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "console/model/Home.h"
#include "console/model/Lift.h"

namespace {

// Latitude counts when it is not 0, longitude when it is above 0: without a house, latitude -5
// gives true but longitude -3 gives false. NaN differs from 0, so it counts as a latitude. With a
// house, an own latitude not above 0 is replaced by the house's.
TEST(LiftMapLocation, OwnCoordinatesAboveZeroElseTheHouses) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    bool inHouse;
    double lat, lon, homeLat, homeLon;
    bool want;
  } const cases[] = {
      {"own latitude", true, 55.7, 0, 0, 0, true},
      {"the house's latitude", true, 0, 0, 55.7, 0, true},
      {"own longitude only", true, 0, 37.6, 0, 0, true},
      {"the house's longitude only", true, 0, 0, 0, 37.6, true},
      {"nothing anywhere", true, 0, 0, 0, 0, false},
      {"negative own latitude gives way to the house's 0", true, -5, 0, 0, 0, false},
      {"without a house a negative latitude counts", false, -5, 0, 0, 0, true},
      {"without a house an unreadable latitude counts", false, kNaN, 0, 0, 0, true},
      {"an unreadable house latitude counts", true, 0, 0, kNaN, 0, true},
      {"without a house nor coordinates", false, 0, 0, 0, 0, false},
      {"without a house, longitude not above 0", false, 0, -3, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHome home(nullptr);
    home.Lat = c.homeLat;
    home.Long = c.homeLon;
    CLift lift(c.inHouse ? &home : nullptr);
    lift.Lat = c.lat;
    lift.Long = c.lon;
    EXPECT_EQ(lift.HasMapLocation(), c.want);
  }
}

}  // namespace
