/*
 * Runs the operations of a CLift against a root that records requests instead of sending them:
 * postponing maintenance, clearing faults, smooth switch-off, reaching the unit and finding a map
 * position. The lift decides and then calls Suspend or GradOff on the root with its IdDB, which
 * the tests read back from the recorded lists. The fixture declares the shell before the root that
 * is given its address. One lift and one root serve all rows of a table, so each loop resets what
 * its row depends on.
 */
#include <gtest/gtest.h>

#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "console/model/UserRights.h"
#include "console/model/tests/RecordingShell.h"

namespace {

// A root whose suspend and smooth switch-off are recorded; no server behind it.
class OpsRoot : public CRoot {
 public:
  explicit OpsRoot(vexo::ConsoleShell* shell) : CRoot(RootEnv{shell, nullptr}, nullptr) {}
  // Both overrides report success, so a false returned by the lift's method comes from the lift's
  // own check.
  bool Suspend(std::int32_t lift) override {
    suspended.push_back(lift);
    return true;
  }
  bool GradOff(std::int32_t lift) override {
    switchedOff.push_back(lift);
    return true;
  }
  std::vector<std::int32_t> suspended, switchedOff;
};

// The count is stored as given and not derived from the flags, which lets a case build a malformed
// record: count 9 with two bytes. The flags are copied without a bounds check, so they must fit
// m_flags.
CFaultBits Faults(std::uint32_t count, std::initializer_list<std::uint8_t> flags, std::uint32_t extraCount,
                  std::uint8_t e0, std::uint8_t e1) {
  CFaultBits f;
  f.m_count = count;
  std::size_t i = 0;
  for (const std::uint8_t b : flags) f.m_flags[i++] = b;
  f.m_extraCount = extraCount;
  f.m_extra[0] = e0;
  f.m_extra[1] = e1;
  return f;
}

class LiftOperations : public ::testing::Test {
 protected:
  vexo::testing::RecordingShell m_shell;
  OpsRoot m_root{&m_shell};
  CLift m_lift{nullptr};
};

// The current flag bytes replace the postponed ones up to the current count, and the extra part is
// replaced whole. In the second row 0x11 and 0x22 overwrite the first two bytes, 0x07 and 0x08
// stay, and the extra bytes 0x09 and 0x0A go. Afterwards bit 0x10 of the second byte is cleared,
// turning 0x3F into 0x2F, even when the count was malformed and nothing was copied.
TEST_F(LiftOperations, PostponingTakesTheCurrentFaultsWithoutTheCallAndSuspends) {
  struct Case {
    const char* name;
    CFaultBits current, postponed, want;
  } const cases[] = {
      {"a longer current record raises the count", Faults(4, {0x3F, 0x3F, 0x01, 0x02}, 1, 0x05, 0x06),
       Faults(2, {0x01, 0x00}, 0, 0, 0), Faults(4, {0x3F, 0x2F, 0x01, 0x02}, 1, 0x05, 0x06)},
      {"a longer postponed record keeps its count and its further bytes", Faults(2, {0x11, 0x22}, 0, 0, 0),
       Faults(6, {0, 0, 0, 0, 0x07, 0x08}, 2, 0x09, 0x0A),
       Faults(6, {0x11, 0x22, 0, 0, 0x07, 0x08}, 0, 0, 0)},
      {"a malformed count copies nothing but still drops the call", Faults(9, {0x3F, 0x3F}, 0, 0, 0),
       Faults(2, {0x00, 0x3F}, 0, 0, 0), Faults(2, {0x00, 0x2F}, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_root.suspended.clear();
    m_lift.IdDB = 77;
    m_lift.ReportedForWrite().m_faults = c.current;
    m_lift.m_postponed = c.postponed;
    m_lift.m_viewStatus = 0;
    EXPECT_TRUE(m_lift.PostponeMaintenance(m_root));
    EXPECT_EQ(m_lift.m_viewStatus, CLift::kViewedPostponed);
    EXPECT_EQ(m_lift.m_postponed, c.want);
    EXPECT_FALSE(m_lift.m_postponed.Test(10));
    EXPECT_EQ(m_root.suspended, std::vector<std::int32_t>{77});
  }
}

TEST_F(LiftOperations, ClearingFaultsMarksThemViewedEvenWithoutAServer) {
  m_lift.m_viewStatus = CLift::kViewedPostponed;
  // The mark is set although the call fails, so a caller must not take false to mean that the lift
  // is unchanged.
  EXPECT_FALSE(m_lift.CleanErr(m_root));  // no server interface: false
  EXPECT_EQ(m_lift.m_viewStatus, CLift::kViewedCleared);
}

TEST_F(LiftOperations, SmoothSwitchOffNeedsControlSettingsOrLiftOff) {
  struct Case {
    const char* name;
    int right;
    std::uint32_t mask;
    bool sent;
  } const cases[] = {
      {"control", 1, 0b100, true},        {"settings", 2, 0b100, true},
      {"lift off", 6, 0b100, true},       {"access only", 0, 0b100, false},
      {"another right", 5, 0b100, false}, {"right 6 for another group", 6, 0b010, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::uint32_t, 23> masks{};
    // The index is the right and the value holds the groups it is granted for. It applies when it
    // shares a bit with the lift's Access: 0b100 matches 0b100, while 0b010 does not.
    masks[static_cast<std::size_t>(c.right)] = c.mask;
    m_root.m_serverState.SetRights(masks);
    m_lift.Access = 0b100;
    m_lift.IdDB = 5;
    const CUserRights rights(m_root.m_serverState);
    m_root.switchedOff.clear();
    EXPECT_EQ(m_lift.GradOff(m_root, rights), c.sent);
    EXPECT_EQ(m_root.switchedOff, c.sent ? std::vector<std::int32_t>{5} : std::vector<std::int32_t>{});
  }
}

TEST_F(LiftOperations, UnitToolsReachTheUnitThroughTheCloudOrAFullDomainConnection) {
  struct Case {
    const char* name;
    bool cloud, domain;
    std::uint32_t unit;
    std::uint16_t port;
    bool want;
  } const cases[] = {
      {"cloud without anything else", true, false, 0, 0, true},
      {"domain with unit and port", false, true, 3, 5000, true},
      {"domain without a unit number", false, true, 0, 5000, false},
      {"domain without the lift-unit port", false, true, 3, 0, false},
      {"neither cloud nor domain", false, false, 3, 5000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_root.UseCloud = c.cloud;
    m_root.UseDomain = c.domain;
    m_lift.Ident.Set(c.unit);
    // The cloud needs nothing more, but the domain needs both a unit number and a port other than
    // 0.
    EXPECT_EQ(m_lift.CanReachUnit(m_root, c.port), c.want);
  }
}

TEST(LiftMapPosition, OwnCoordinatesElseTheHousesOwnElseItsFirstLifts) {
  struct Case {
    const char* name;
    double lat, lon, homeLat, homeLon, otherLat, otherLon;
    bool inHouse;
    double wantLat, wantLon;
    bool shown;
  } const cases[] = {
      {"own place", 55.5, 37.5, 1, 1, 2, 2, true, 55.5, 37.5, true},
      {"the house's place", 0, 0, 50, 30, 2, 2, true, 50, 30, true},
      {"the house's first lift with a place", 0, 0, 0, 0, 40, 20, true, 40, 20, true},
      {"nowhere", 0, 0, 0, 0, 0, 0, true, 0, 0, false},
      {"no house", 0, 0, 0, 0, 0, 0, false, 0, 0, false},
      {"longitude alone", 0, 37.5, 0, 0, 0, 0, true, 0, 37.5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHome home(nullptr);
    home.Lat = c.homeLat;
    home.Long = c.homeLon;
    // Only this lift is entered among the house's children. The lift under test knows the house
    // but is not in its list, so the last resort can find no coordinates but these.
    auto* other = new CLift(&home);
    other->Lat = c.otherLat;
    other->Long = c.otherLon;
    home.m_children.push_back(other);
    CLift lift(c.inHouse ? &home : nullptr);
    lift.Lat = c.lat;
    lift.Long = c.lon;
    const CLift::MapPoint p = lift.GetMapPosition();
    EXPECT_EQ(p.lat, c.wantLat);
    EXPECT_EQ(p.lon, c.wantLon);
    EXPECT_EQ(lift.HasMapPosition(), c.shown);
  }
}

}  // namespace
