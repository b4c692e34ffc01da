#include "console/model/JourRecord.h"

#include <algorithm>
#include <array>

#include "console/model/LiftIndex.h"
#include "platform/text/Scan.h"

namespace {

// Fault-bit number of a fault event's group and number: groups 0 to 3 are the flag bytes, 6 and
// 7 the later bytes, 4 and 5 the extra bits; what fits none of them is fault 43.
std::uint32_t FaultNumber(std::uint32_t group, std::uint32_t number) {
  switch (group) {
    case 0:
    case 1:
    case 2:
    case 3:
      return 6 * group + number;
    case 4:
      return number == 0 ? 40 : 43;
    case 5:
      return number == 4 ? 41 : number == 5 ? 42 : 43;
    case 6:
      return 24 + number;
    default:
      return 40 + number;
  }
}

}  // namespace

void CJourRecord::DecodeStatus() {
  if (Status & 0x80) {
    Flags |= kJourFaultBit;
    Code = FaultNumber((Status >> 4) & 0x07, Status & 0x0F);
  }
  StateA = (Flags & kJourHasState) ? ((Flags & kJourState) ? 1 : 0) : 2;
  StateB = (Flags & kJourByOperator) ? 1 : 2;
}

bool CJourRecord::ParseTimeText(std::int32_t& hour, std::int32_t& minute, std::int32_t& second) const {
  const std::size_t colon = Text.find(L':');
  if (colon == std::wstring::npos || colon == 0) return false;
  const std::size_t blank = Text.rfind(L' ', colon - 1);
  if (blank == std::wstring::npos || blank == 0) return false;
  std::array<std::int32_t, 3> t{};
  if (vexo::ScanInts(std::wstring_view(Text).substr(blank + 1), L':', t) != 3) return false;
  hour = t[0];
  minute = t[1];
  second = t[2];
  return true;
}

void CJourRecord::Resolve(const CLiftIndex& index) {
  DecodeStatus();
  if (IdLift != 0) Lift = index.Find(static_cast<std::int32_t>(IdLift));
}

void CJourRecord::AssignResolve(const CJourRecord& source, const CLiftIndex& index) {
  Lift = source.Lift;
  Number = source.Number;
  Key = source.Key;
  IdLift = source.IdLift;
  Time = source.Time;
  AuxByte = source.AuxByte;
  // More flag bytes than a record holds are not taken; the extra bytes always are.
  if (source.FaultBits.m_count <= CFaultBits::kMaxFlags) {
    FaultBits.m_count = source.FaultBits.m_count;
    std::copy(std::begin(source.FaultBits.m_flags), std::end(source.FaultBits.m_flags), FaultBits.m_flags);
  }
  FaultBits.m_extraCount = source.FaultBits.m_extraCount;
  std::copy(std::begin(source.FaultBits.m_extra), std::end(source.FaultBits.m_extra), FaultBits.m_extra);
  AuxNumber = source.AuxNumber;
  Flags = source.Flags;
  Status = source.Status;
  Class = source.Class;
  Text = source.Text;
  Origin = source.Origin;
  Resolve(index);
}
