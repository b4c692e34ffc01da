// The operator's operations on one lift that go to the dispatch server.
#include <algorithm>

#include "console/model/HomeB.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "console/model/UserRights.h"

namespace {

// Fault 10, the dispatcher's call: bit 4 of flag byte 1.
constexpr int kCallFlagByte = 1;
constexpr std::uint8_t kCallFlagBit = 1u << 4;
constexpr int kRightControl = 1, kRightSettings = 2, kRightLiftOff = 6;

}  // namespace

// Each coordinate falls back on its own: a lift with Lat 55.7 and Long 0 takes only its longitude
// from the home. A value of 0 or below counts as unset.
CLift::MapPoint CLift::GetMapPosition() const {
  MapPoint p;
  const auto* home = dynamic_cast<const CHomeB*>(m_parent);
  p.lat = Lat > 0 ? Lat : (home ? home->GetLat() : 0.0);
  p.lon = Long > 0 ? Long : (home ? home->GetLong() : 0.0);
  return p;
}

bool CLift::HasMapPosition() const {
  const MapPoint p = GetMapPosition();
  return p.lat != 0 || p.lon != 0;
}

bool CLift::PostponeMaintenance(CRoot& root) {
  m_viewStatus = kViewedPostponed;
  const CFaultBits& faults = Reported().m_faults;
  if (faults.m_count <= CFaultBits::kMaxFlags) {
    // The larger count stays: with 6 bytes postponed earlier and 4 reported now, bytes 0 to 3 are
    // replaced while 4 and 5 keep their old bits.
    m_postponed.m_count = std::max(m_postponed.m_count, faults.m_count);
    std::copy_n(faults.m_flags, faults.m_count, m_postponed.m_flags);
    m_postponed.m_extraCount = faults.m_extraCount;
    std::copy_n(faults.m_extra, CFaultBits::kMaxExtra, m_postponed.m_extra);
  }
  // Cleared after the copy, which may just have set it, so that the dispatcher's call is left out
  // of the postponed faults.
  m_postponed.m_flags[kCallFlagByte] &= static_cast<std::uint8_t>(~kCallFlagBit);
  return root.Suspend(IdDB);
}

bool CLift::CleanErr(CRoot& root) {
  m_viewStatus = kViewedCleared;
  return root.CleanErr(IdDB);
}

bool CLift::GradOff(CRoot& root, const CUserRights& rights) {
  if (!rights.HasAnyRight({kRightControl, kRightSettings, kRightLiftOff}, Access)) return false;
  return root.GradOff(IdDB);
}

bool CLift::CanReachUnit(const CRootB& root, std::uint16_t portLU) const {
  if (root.UseCloud) return true;
  return root.UseDomain && UnitNumber() >= 1 && portLU != 0;
}
