#include "console/config/NewErrRows.h"

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Disp.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/Lift.h"
#include "platform/text/Format.h"

namespace vexo {

namespace {

// The slot faults an intercom-only device reports (byte * 6 + bit) and their texts.
struct SlotFault {
  int fault;
  std::uint32_t text;
};
constexpr SlotFault kSlotFaults[] = {{3, 33106}, {14, 33108}, {15, 33110}, {16, 33116}, {24, 34347}};

bool IsIntercomOnly(const CLift& lift) {
  return lift.Addr == CDev::kIntercomOnly && !lift.IsAddressedByNumber();
}

}  // namespace

std::int32_t NewErrRowIcon(const CLift& lift) {
  return CLift::StateIconResource(lift.IsTyp1or2(), lift.GetAlarmKind(), lift.m_alarmColumn);
}

std::wstring NewErrSlotText(const CLift& lift) {
  const CSlot* slot = lift.CDev::Slot;
  if (!slot) return {};
  std::int32_t subNet = 0, um = 0;
  if (slot->UM) {
    um = slot->UM->Number;
    if (slot->UM->Pult) subNet = slot->UM->Pult->Number;
  }
  std::wstring text;
  for (const SlotFault& f : kSlotFaults) {
    if (!slot->m_faults.Test(f.fault)) continue;
    if (!text.empty()) text += L"; ";
    text += Format(StrFromRes(f.text), subNet, um, slot->Number);
  }
  return text;
}

std::wstring NewErrRowText(const CLift& lift) {
  if (IsIntercomOnly(lift)) {
    std::wstring slot = NewErrSlotText(lift);
    if (!slot.empty()) return slot;
  }
  return lift.GetNameWithNumber();
}

}  // namespace vexo
