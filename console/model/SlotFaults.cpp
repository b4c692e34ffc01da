#include "console/model/SlotFaults.h"

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Dev.h"
#include "common/link/netdoc/Disp.h"
#include "common/link/netdoc/Slot.h"
#include "platform/text/Format.h"

namespace vexo {

namespace {

struct SlotFault {
  int fault;  // byte * 6 + bit
  std::uint32_t text;
};
// The line loop, the 60 V source, the emergency power, the battery and the voice codec.
constexpr SlotFault kSlotFaults[] = {{3, 33106}, {14, 33108}, {15, 33110}, {16, 33116}, {24, 34347}};

}  // namespace

SlotNumbers NumbersOf(const CSlot& slot) {
  SlotNumbers n;
  n.slot = slot.Number;
  if (slot.UM) {
    n.um = slot.UM->Number;
    if (slot.UM->Pult) n.subNet = slot.UM->Pult->Number;
  }
  return n;
}

std::wstring SlotFaultText(const CSlot& slot, std::wstring_view separator) {
  const SlotNumbers n = NumbersOf(slot);
  std::wstring text;
  for (const SlotFault& f : kSlotFaults) {
    if (!slot.m_faults.Test(f.fault)) continue;
    if (!text.empty()) text += separator;
    text += Format(StrFromRes(f.text), n.subNet, n.um, n.slot);
  }
  return text;
}

}  // namespace vexo
