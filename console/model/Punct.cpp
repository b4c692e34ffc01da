/*
 * Counts the states of a dispatch point's lifts and rebuilds its network description from them.
 * Both walk streets, homes and lifts with casts that rely on the tree having exactly these levels.
 * BuildNetDescription refreshes the base's lift list first, then fills, colours and sorts
 * m_struct.
 */
#include "console/model/Punct.h"

#include "common/link/errors/ErrorXML.h"
#include "console/model/ConsoleShell.h"
#include "console/model/Lift.h"

namespace {

constexpr std::uint32_t kStrPunct = 42004;

bool CountsAsFault(const CLift& lift, std::int32_t kind) {
  if (kind == 9) return lift.Reported().m_faults.Test(15) || lift.Reported().m_faults.Test(23);
  return (kind >= 2 && kind <= 8) || kind == 10;
}

}  // namespace

CPunct::~CPunct() {
  // Set here as well as in the base destructor, because this class's own members are destroyed
  // before the base deletes the streets.
  Closing = true;
  m_curLift = nullptr;
}

std::wstring CPunct::GetTypeName() const { return StrFromRes(kStrPunct); }

std::int32_t CPunct::CountLiftStates(std::int32_t* calls, std::int32_t* faults, std::int32_t* insured) const {
  std::int32_t lifts = 0, nCalls = 0, nFaults = 0, nInsured = 0;
  for (const CNodeB* street : m_children)
    for (const CNodeB* home : static_cast<const CNodeTreeB*>(street)->m_children)
      for (const CNodeB* node : static_cast<const CNodeTreeB*>(home)->m_children) {
        ++lifts;
        // Counted before the cast to CLift, so a lift that is only a CLiftB still adds to the
        // total and to insured.
        if (static_cast<const CLiftB*>(node)->InsContr != 0) ++nInsured;
        const auto* lift = dynamic_cast<const CLift*>(node);
        if (!lift) continue;
        const std::int32_t kind = lift->GetAlarmKind();
        if (kind == 1) ++nCalls;
        if (CountsAsFault(*lift, kind)) ++nFaults;
      }
  if (calls) *calls = nCalls;
  if (faults) *faults = nFaults;
  if (insured) *insured = nInsured;
  return lifts;
}

bool CPunct::BuildNetDescription() {
  RebuildLiftList();
  m_struct.Clear();
  for (CNodeB* street : m_children)
    for (CNodeB* home : static_cast<CNodeTreeB*>(street)->m_children)
      for (CNodeB* node : static_cast<CNodeTreeB*>(home)->m_children)
        if (auto* lift = dynamic_cast<CLift*>(node)) m_struct.AddLift(*lift);
  // Colours wait until the lifts are in; without a shell this step is skipped.
  if (vexo::ConsoleShell* shell = m_struct.Env().shell)
    ApplySlotColours(m_struct, shell->SlotColourText(),
                     [shell](std::uint32_t rgb) { shell->SetDefaultSlotColour(rgb); });
  m_struct.Sort();
  return true;
}
