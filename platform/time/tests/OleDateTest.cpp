/*
 * Checks OLE dates against calendar parts, bias shifts and the process's time zone, mostly through
 * tables whose row name is traced on failure. The conversions in the first tests are pure
 * arithmetic. The MachineZone tests change TZ, which the whole process shares, so their fixture
 * sets it back to UTC after each one. Some of them also depend on the order of their calls,
 * because LocalOleDate remembers the second for which it last read the zone.
 */
#include "platform/time/OleDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/time/LocalTime.h"

using vexo::DateTimeParts;
using vexo::OleDate;

TEST(OleDate, ConvertsPartsBothWays) {
  struct Case {
    const char* name;
    DateTimeParts parts;
    double value;
  };
  // Each row is checked in both directions. For -1.25 the whole part is day -1, 29 December, and
  // the magnitude 0.25 of the fraction is 06:00.
  const Case cases[] = {
      {"epoch", {1899, 12, 30, 0, 0, 0}, 0.0},
      {"noon of the epoch", {1899, 12, 30, 12, 0, 0}, 0.5},
      {"first of 1900", {1900, 1, 1, 0, 0, 0}, 2.0},
      {"first of 2000 at 18:00", {2000, 1, 1, 18, 0, 0}, 36526.75},
      {"leap day", {2024, 2, 29, 0, 0, 0}, 45351.0},
      {"day before the epoch, 06:00 runs forward", {1899, 12, 29, 6, 0, 0}, -1.25},
      {"first of 1899", {1899, 1, 1, 0, 0, 0}, -363.0},
      {"first valid day", {100, 1, 1, 0, 0, 0}, -657434.0},
      {"last valid day", {9999, 12, 31, 0, 0, 0}, 2958465.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OleDate d = OleDate::FromParts(c.parts);
    ASSERT_TRUE(d.IsValid());
    EXPECT_DOUBLE_EQ(d.Value(), c.value);
    EXPECT_EQ(OleDate(c.value).ToParts(), c.parts);
  }
}

TEST(OleDate, RefusesPartsOutOfRange) {
  struct Case {
    const char* name;
    DateTimeParts parts;
  };
  // One part is wrong in each row. 1900 divides by 100 but not by 400, so it has no 29 February.
  const Case cases[] = {
      {"year 99", {99, 12, 31, 0, 0, 0}},           {"year 10000", {10000, 1, 1, 0, 0, 0}},
      {"month 13", {2000, 13, 1, 0, 0, 0}},         {"day 0", {2000, 1, 0, 0, 0, 0}},
      {"29 February 1900", {1900, 2, 29, 0, 0, 0}}, {"31 April", {2000, 4, 31, 0, 0, 0}},
      {"hour 24", {2000, 1, 1, 24, 0, 0}},          {"second 60", {2000, 1, 1, 0, 0, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OleDate::FromParts(c.parts).GetStatus(), OleDate::Status::Invalid);
  }
}

TEST(OleDate, RoundsToWholeSecondsAndCarriesIntoTheNextDay) {
  struct Case {
    const char* name;
    double value;
    DateTimeParts want;
  };
  // ToParts splits off the whole part towards zero and rounds the fraction's magnitude to seconds.
  // For -1.999999999 that gives day -1 and 86400 s, which carries to day 0, 30 December. -0.5 has
  // whole part 0, so it reads the same as 0.5.
  const Case cases[] = {
      {"negative half day is noon of the epoch", -0.5, {1899, 12, 30, 12, 0, 0}},
      {"just before midnight rounds up", 0.999999999, {1899, 12, 31, 0, 0, 0}},
      {"before the epoch the carry goes forward", -1.999999999, {1899, 12, 30, 0, 0, 0}},
      {"0.4 s rounds down", 1.0 + 0.4 / 86400, {1899, 12, 31, 0, 0, 0}},
      {"0.6 s rounds up", 1.0 + 0.6 / 86400, {1899, 12, 31, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OleDate(c.value).ToParts(), c.want);
  }
}

TEST(OleDate, GivesNoPartsForNullInvalidOrUnrepresentableValues) {
  struct Case {
    const char* name;
    OleDate d;
  };
  // Null and invalid dates hold the value 0.0, itself a good date, so only the status refuses
  // them. -657435 and 2958466 pass ToParts' coarse bounds, which are a day wider than the range,
  // and are refused by the resulting year, 99 or 10000. 1e300 must fail at the bounds, before it
  // is cast to an integer.
  const Case cases[] = {
      {"null", OleDate::Null()},
      {"invalid", OleDate::Invalid()},
      {"NaN", OleDate(std::numeric_limits<double>::quiet_NaN())},
      {"infinity", OleDate(std::numeric_limits<double>::infinity())},
      {"before year 100", OleDate(-657435.0)},
      {"after year 9999", OleDate(2958466.0)},
      {"huge", OleDate(1e300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.d.ToParts());
  }
}

TEST(TimeZoneBias, ShiftsLocalToSystemAndBack) {
  struct Case {
    const char* name;
    DateTimeParts local;
    int bias;
    std::optional<DateTimeParts> system;
  };
  // The bias is added to local time: 12:00 with -180 minutes gives 09:00. The year is checked
  // before and after the shift, so a date in 1601 moved back by one minute fails as well as one
  // that starts in 1600.
  const Case cases[] = {
      {"east of Greenwich", {2024, 3, 15, 12, 0, 0}, -180, DateTimeParts{2024, 3, 15, 9, 0, 0}},
      {"west of Greenwich", {2024, 3, 15, 12, 0, 0}, 300, DateTimeParts{2024, 3, 15, 17, 0, 0}},
      {"back over a year", {2000, 1, 1, 1, 0, 0}, -180, DateTimeParts{1999, 12, 31, 22, 0, 0}},
      {"into a leap day", {2024, 2, 28, 23, 30, 0}, 60, DateTimeParts{2024, 2, 29, 0, 30, 0}},
      {"first file-time day", {1601, 1, 1, 0, 0, 0}, 0, DateTimeParts{1601, 1, 1, 0, 0, 0}},
      {"shifted before 1601", {1601, 1, 1, 0, 0, 0}, -1, std::nullopt},
      {"before 1601", {1600, 12, 31, 23, 0, 0}, -60, std::nullopt},
      {"not a date", {2023, 2, 29, 0, 0, 0}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto system = vexo::LocalToSystem(c.local, c.bias);
    EXPECT_EQ(system, c.system);
    if (system) {
      EXPECT_EQ(vexo::SystemToLocal(*system, c.bias), c.local);
    }
  }
  // The way back subtracts the bias: 00:30 less 60 minutes falls in 1600.
  EXPECT_FALSE(vexo::SystemToLocal({1601, 1, 1, 0, 30, 0}, 60));
}

class MachineZone : public ::testing::Test {
 protected:
  // Later tests in the process would otherwise run in the zone the last one chose.
  void TearDown() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  static void Use(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
};

TEST_F(MachineZone, BiasFollowsTheZoneAndItsDaylightTime) {
  struct Case {
    const char* name;
    const char* zone;
    std::time_t when;
    int bias;
  };
  // The bias is the negated offset east of UTC in minutes: Moscow's 10800 s give -180. The New
  // York rule starts daylight time on the second Sunday of March and ends it on the first of
  // November, so July has 240 and mid-November 300.
  const Case cases[] = {
      {"UTC", "UTC", 1700000000, 0},
      {"Moscow", "MSK-3", 1700000000, -180},
      {"New York in November", "EST5EDT,M3.2.0,M11.1.0", 1700000000, 300},
      {"New York in July", "EST5EDT,M3.2.0,M11.1.0", 1690000000, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Use(c.zone);
    EXPECT_EQ(vexo::TimeZoneBiasAt(c.when), c.bias);
  }
}

TEST_F(MachineZone, NowIsLocalTime) {
  // Two readings a zone apart differ by the zone's offset, whatever second they fall in.
  Use("UTC");
  const double utc = vexo::OleDate::Now().Value();
  Use("MSK-3");
  const vexo::OleDate moscow = vexo::OleDate::Now();
  ASSERT_TRUE(moscow.IsValid());
  // Three hours are 0.125 of a day. The two seconds of tolerance cover the time that passes
  // between the readings.
  EXPECT_NEAR((moscow.Value() - utc) * 24 * 3600, 3 * 3600, 2);
  // An invalid reading would have the value 0 and fail here.
  EXPECT_GT(utc, vexo::OleDate::FromParts(2020, 1, 1).Value());
}

// The zone is read once a second: a change of TZ shows from the next second on, and the same
// second reads as it did. Each reading is the local time of its second.
TEST_F(MachineZone, TheZoneIsTakenAgainWithTheNextSecond) {
  Use("UTC");
  const std::time_t t = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(vexo::LocalOleDate(t).Value(), vexo::OleDate::FromParts(2023, 11, 14, 22, 13, 20).Value());
  setenv("TZ", "MSK-3", 1);  // no tzset: the next second reads the zone
  // The second is the one asked for last, so LocalOleDate skips tzset and UTC still applies.
  // Asking for any other second in between would make it read the new zone.
  EXPECT_EQ(vexo::LocalOleDate(t).Value(), vexo::OleDate::FromParts(2023, 11, 14, 22, 13, 20).Value());
  EXPECT_EQ(vexo::LocalOleDate(t + 1).Value(), vexo::OleDate::FromParts(2023, 11, 15, 1, 13, 21).Value());
  setenv("TZ", "UTC", 1);
  EXPECT_EQ(vexo::LocalOleDate(t + 1).Value(), vexo::OleDate::FromParts(2023, 11, 15, 1, 13, 21).Value());
  EXPECT_EQ(vexo::LocalOleDate(t + 2).Value(), vexo::OleDate::FromParts(2023, 11, 14, 22, 13, 22).Value());
}

// The exact reading keeps its milliseconds inside its own second: 999 ms never reads as the next
// second, and the zone applies as to the second itself.
TEST_F(MachineZone, TheExactTimeAddsTheMillisecondsOfItsSecond) {
  Use("MSK-3");
  const auto t = std::chrono::system_clock::from_time_t(1'700'000'000);  // 2023-11-15 01:13:20 here
  const double second = vexo::OleDate::FromParts(2023, 11, 15, 1, 13, 20).Value();
  struct Case {
    const char* name;
    std::chrono::milliseconds offset;
    double wantMs;  // past the second above
  };
  const Case cases[] = {{"on the second", std::chrono::milliseconds(0), 0},
                        {"a quarter", std::chrono::milliseconds(250), 250},
                        {"last millisecond", std::chrono::milliseconds(999), 999},
                        {"next second", std::chrono::milliseconds(1000), 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vexo::OleDate got = vexo::LocalOleDateExact(t + c.offset);
    ASSERT_TRUE(got.IsValid());
    // A double near 45000 days has steps of about 0.0006 ms, so the sum cannot be exact, but stays
    // well within 0.01 ms. The offset of 1000 ms arrives as the next whole second with no
    // milliseconds left to add.
    EXPECT_NEAR((got.Value() - second) * 86'400'000.0, c.wantMs, 0.01);
  }
}
