#pragma once
// Moving every lift unit of a house to another subnet, and on request to another line controller
// and slot, in one step: the lifts with a plain network address (no unit index, no unit
// identifier, a device address) are readdressed unless another lift of the structure already has
// the target address; that lift keeps its address and is named in a refusal. Also the dialog's
// rules over its controls (SetSubnetUMOfHome). Qt-free; GUI thread (the tree's).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/config/DialogExchange.h"

class CHomeB;
class CLiftB;
class CRootB;

namespace vexo {

inline constexpr std::uint32_t kStrMoveHouse = 34358;
inline constexpr std::uint32_t kStrAddressTaken = 34372;
inline constexpr std::uint32_t kStrAddressTakenBy = 34373;

// The three numbers that the dialog changes.
struct HouseAddress {
  std::int32_t subNet = 0, um = 0, slot = 0;
  bool operator==(const HouseAddress&) const = default;
};

bool HasPlainAddress(const CLiftB& lift);
// The address of the house's first lift with a plain network address, in the house's order;
// none when the house has no such lift (the house menu then leaves the command out).
std::optional<HouseAddress> FirstPlainAddress(const CHomeB& home);
// Slots 0 to 7 and 10 to 14, taken as an unsigned number.
bool SlotAllowed(std::int32_t slot);

struct HouseMove {
  std::vector<CLiftB*> changed;
  std::vector<std::wstring> refusals;  // one message per lift left as it was
};
// Readdresses the house's plain lifts; a changed lift rewrites its element and is marked modified.
HouseMove MoveHouse(CRootB& root, CHomeB& home, const HouseAddress& target, bool changeUm, bool changeSlot);

// The dialog's controls and rules.
class HouseAddressDialog {
 public:
  static constexpr int kSubNet = 1130;
  static constexpr int kUm = 1124;
  static constexpr int kSlot = 1133;
  static constexpr int kChangeUm = 1109;
  static constexpr int kChangeSlot = 1110;

  HouseAddressDialog(CRootB& root, CHomeB& home);

  // Fills the controls from the house's first plain lift; only the subnet and its box enabled.
  void Init(DialogControls& controls);
  // Box 1109 or 1110 clicked.
  void OnChangeUm(DialogControls& controls);
  void OnChangeSlot(DialogControls& controls);
  // Checks the fields (disabled ones too) and moves the house; false keeps the dialog open.
  bool OnOk(DialogControls& controls, DialogBoxes& boxes);

  const HouseMove& Result() const { return m_result; }

 private:
  CRootB& m_root;
  CHomeB& m_home;
  HouseAddress m_values;
  bool m_changeUm = false;
  bool m_changeSlot = false;
  HouseMove m_result;
};

}  // namespace vexo
