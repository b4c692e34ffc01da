/*
 * Moves the lifts of a house to another network address and runs the dialog that asks for it. The
 * dialog starts from the address of the first lift that HasPlainAddress accepts; OnOk checks the
 * fields and then calls MoveHouse, which decides lift by lift. A lift whose new address is held by
 * another stays where it is while the rest move, so a house can end up split between addresses.
 * Each lift keeps its Addr.
 */
#include "console/config/HouseAddress.h"

#include "console/model/HomeB.h"
#include "console/model/Lift.h"
#include "console/model/RootB.h"

namespace vexo {

namespace {

// The lift's second display name and identification suffix, as the console names it elsewhere;
// a lift without a short name shows no empty brackets.
std::wstring LiftTitle(const CLiftB& lift) {
  if (const auto* l = dynamic_cast<const CLift*>(&lift))
    return (l->m_parent && l->ID.empty() ? l->GetAddress() : l->GetDisplayName2()) + l->GetIdText();
  return lift.Name;
}

}  // namespace

bool HasPlainAddress(const CLiftB& lift) {
  return lift.IDPro == 0 && lift.Ident.Number() == 0 && lift.Addr != 0;
}

std::optional<HouseAddress> FirstPlainAddress(const CHomeB& home) {
  for (const CNodeB* child : home.m_children) {
    const auto* lift = dynamic_cast<const CLiftB*>(child);
    if (lift && HasPlainAddress(*lift)) return HouseAddress{lift->SubNet, lift->UM, lift->Slot};
  }
  return std::nullopt;
}

bool SlotAllowed(std::int32_t slot) {
  // The cast turns a negative slot into a large number, so one comparison refuses both ends: -1
  // becomes 4294967295. Slots 0 to 7 and 10 to 14 pass.
  const auto s = static_cast<std::uint32_t>(slot);
  return s <= 14 && s != 8 && s != 9;
}

HouseMove MoveHouse(CRootB& root, CHomeB& home, const HouseAddress& target, bool changeUm, bool changeSlot) {
  HouseMove result;
  for (CNodeB* child : home.m_children) {
    auto* lift = dynamic_cast<CLiftB*>(child);
    if (!lift || !HasPlainAddress(*lift)) continue;
    const std::int32_t um = changeUm ? target.um : lift->UM;
    const std::int32_t slot = changeSlot ? target.slot : lift->Slot;
    const CLiftB* holder = root.FindLiftByAddr(target.subNet, um, slot, lift->Addr);
    // Finding the lift itself means it already stands at the target, which is no conflict.
    if (holder && holder != lift) {
      result.refusals.push_back(ConfigString(kStrAddressTaken) + LiftTitle(*lift) +
                                ConfigString(kStrAddressTakenBy) + LiftTitle(*holder));
      continue;
    }
    bool changed = false;
    if (lift->SubNet != target.subNet) {
      lift->SubNet = target.subNet;
      changed = true;
    }
    if (changeUm && lift->UM != target.um) {
      lift->UM = target.um;
      changed = true;
    }
    if (changeSlot && lift->Slot != target.slot) {
      lift->Slot = target.slot;
      changed = true;
    }
    if (!changed) continue;
    // Saved only once all the new fields are set; a lift without an element is just marked
    // modified.
    if (lift->m_element) lift->XMLSave();
    lift->m_modified = true;
    result.changed.push_back(lift);
  }
  return result;
}

HouseAddressDialog::HouseAddressDialog(CRootB& root, CHomeB& home) : m_root(root), m_home(home) {
  if (const auto first = FirstPlainAddress(home)) m_values = *first;
}

void HouseAddressDialog::Init(DialogControls& controls) {
  DialogExchange dx(controls, false);
  dx.Int(kSubNet, m_values.subNet);
  dx.Int(kUm, m_values.um);
  dx.Int(kSlot, m_values.slot);
  dx.Check(kChangeUm, m_changeUm);
  dx.Check(kChangeSlot, m_changeSlot);
  controls.Enable(kSubNet, true);
  controls.Enable(kChangeUm, true);
  controls.Enable(kUm, false);
  controls.Enable(kSlot, false);
  controls.Enable(kChangeSlot, false);
}

void HouseAddressDialog::OnChangeUm(DialogControls& controls) {
  const bool on = controls.GetCheck(kChangeUm);
  controls.Enable(kUm, on);
  controls.Enable(kChangeSlot, on);
  // The slot may change only together with um, so switching um off also clears the slot's box,
  // which OnOk would otherwise still read as set.
  if (!on) {
    controls.Enable(kSlot, false);
    controls.SetCheck(kChangeSlot, false);
  }
}

void HouseAddressDialog::OnChangeSlot(DialogControls& controls) {
  controls.Enable(kSlot, controls.GetCheck(kChangeSlot));
}

bool HouseAddressDialog::OnOk(DialogControls& controls, DialogBoxes& boxes) {
  DialogExchange dx(controls, true);
  dx.Int(kSubNet, m_values.subNet);
  dx.MinMax(kSubNet, m_values.subNet, 0, 65534);
  dx.Int(kUm, m_values.um);
  dx.MinMax(kUm, m_values.um, 0, 254);
  dx.Int(kSlot, m_values.slot);
  dx.Check(kChangeUm, m_changeUm);
  dx.Check(kChangeSlot, m_changeSlot);
  if (const auto& failure = dx.Failure()) {
    boxes.Message(failure->text, BoxIcon::Exclamation);
    controls.Focus(failure->control);
    return false;
  }
  // Checked after the exchange's own failures and before MoveHouse, so no lift is touched until
  // all the fields have passed.
  if (!SlotAllowed(m_values.slot)) {
    boxes.Message(ConfigString(kStrSlotRange), BoxIcon::Exclamation);
    controls.Focus(kSlot);
    return false;
  }
  m_result = MoveHouse(m_root, m_home, m_values, m_changeUm, m_changeSlot);
  // Refusals do not keep the dialog open, because the other lifts have already been moved.
  for (const std::wstring& refusal : m_result.refusals) boxes.Message(refusal, BoxIcon::Information);
  return true;
}

}  // namespace vexo
