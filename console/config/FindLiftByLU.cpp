/*
 * Lets the user choose a connection kind, reads the address fields belonging to it and looks the
 * lift up in the root. The constructor builds the list of kinds, Init and OnSourceChange show one
 * kind's controls filled from the store, and OnOk reads them back and checks them. The dialog
 * works directly on a FindLiftValues held by reference, so that store must outlive it. FindLift
 * takes the kind separately, since the values hold only a list index.
 */
#include "console/config/FindLiftByLU.h"

#include "console/config/HouseAddress.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"

namespace vexo {

namespace {

std::vector<int> RootKinds(const CRoot& root) {
  return {root.m_providers.begin(), root.m_providers.begin() + root.m_providerCount};
}

}  // namespace

FindLiftValues& FindLiftStore() {
  static FindLiftValues values;
  return values;
}

FindLiftDialog::FindLiftDialog(const CRoot& root, FindLiftValues& store)
    : FindLiftDialog(RootKinds(root), store) {}

FindLiftDialog::FindLiftDialog(const std::vector<int>& kinds, FindLiftValues& store) : m_store(store) {
  // m_kinds and m_texts grow together, so one list index serves both, and a skipped kind leaves no
  // gap: {2, 7, 3} gives kinds 2 and 3 at indexes 0 and 1.
  for (int kind : kinds) {
    if (kind < 1 || kind > 3) continue;
    m_kinds.push_back(kind);
    m_texts.push_back(kind == 1 ? kStrSourceNetwork : kind == 2 ? kStrSourceService : kStrSourceDirect);
  }
}

// The 0 for an index outside the list matches no kind, so a stored source beyond this root's list
// hides every kind's fields.
int FindLiftDialog::KindAt(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < m_kinds.size()
             ? m_kinds[static_cast<std::size_t>(index)]
             : 0;
}

void FindLiftDialog::ShowKind(FindLiftControls& controls, int kind) {
  for (int c : {kNetGroup, kSubNet, kUm, kSlot, kAddr, kSubNetLabel, kUmLabel, kSlotLabel, kAddrLabel})
    controls.Show(c, kind == 1);
  for (int c : {kSupportGroup, kIndex}) controls.Show(c, kind == 2);
  for (int c : {kDirectGroup, kIdent, kIdentLabel}) controls.Show(c, kind == 3);
  // The data network addresses a unit by its place: a description index left from before would
  // not belong to it.
  if (kind == 1) m_store.index = 0;
}

void FindLiftDialog::Fill(FindLiftControls& controls) {
  DialogExchange dx(controls, false);
  switch (Kind()) {
    case 1:
      dx.Int(kAddr, m_store.addr);
      dx.Int(kUm, m_store.um);
      dx.Int(kSlot, m_store.slot);
      dx.Int(kSubNet, m_store.subNet);
      break;
    case 2:
      dx.Int(kIndex, m_store.index);
      break;
    case 3:
      dx.Int(kIdent, m_store.ident);
      break;
    default:
      break;
  }
}

void FindLiftDialog::Init(FindLiftControls& controls) {
  controls.SetIndex(kSource, m_store.source);
  ShowKind(controls, Kind());
  Fill(controls);
}

void FindLiftDialog::OnSourceChange(FindLiftControls& controls) {
  const int index = controls.GetIndex(kSource);
  if (index < 0) return;
  // Stored before the calls below, because Kind() reads it from the store.
  m_store.source = index;
  ShowKind(controls, Kind());
  Fill(controls);
}

bool FindLiftDialog::OnOk(FindLiftControls& controls, DialogBoxes& boxes) {
  DialogExchange dx(controls, true);
  dx.Index(kSource, m_store.source);
  bool slotRefused = false;
  switch (Kind()) {
    case 1:
      dx.Int(kAddr, m_store.addr);
      dx.MinMax(kAddr, m_store.addr, 1, 31);
      dx.Int(kUm, m_store.um);
      dx.MinMax(kUm, m_store.um, 0, 254);
      dx.Int(kSlot, m_store.slot);
      // The slot is judged only when addr and um passed, and a refused slot leaves subNet unread,
      // so the user gets one message, for the first field at fault.
      slotRefused = !dx.Failed() && !SlotAllowed(m_store.slot);
      if (!slotRefused) {
        dx.Int(kSubNet, m_store.subNet);
        dx.MinMax(kSubNet, m_store.subNet, 0, 65534);
      }
      break;
    case 2:
      dx.Int(kIndex, m_store.index);
      dx.MinMax(kIndex, m_store.index, 1, 65534);
      break;
    case 3:
      dx.Int(kIdent, m_store.ident);
      dx.MinMax(kIdent, m_store.ident, 0, 9000000);
      break;
    default:
      break;
  }
  if (slotRefused) {
    boxes.Message(ConfigString(kStrSlotRange), BoxIcon::Exclamation);
    controls.Focus(kSlot);
    return false;
  }
  if (const auto& failure = dx.Failure()) {
    boxes.Message(failure->text, BoxIcon::Exclamation);
    controls.Focus(failure->control);
    return false;
  }
  return true;
}

CLift* FindLift(const CRoot& root, int kind, const FindLiftValues& v) {
  switch (kind) {
    case 1:
      return dynamic_cast<CLift*>(root.FindLiftByAddr(v.subNet, v.um, v.slot, v.addr));
    // Index 1 is looked up as subNet 65537 and index 65534 as 131070, clear of the 65534 that OnOk
    // allows at most for kind 1.
    case 2:
      // The support service's units sit in the network space above 65535.
      return dynamic_cast<CLift*>(root.FindLiftByAddr(v.index + 65536, 0, 7, 1));
    case 3:
      return root.FindLiftByUnitKey(static_cast<std::uint32_t>(v.ident));
    default:
      return nullptr;
  }
}

}  // namespace vexo
