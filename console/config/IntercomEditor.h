#pragma once
// One intercom device of a lift (dialog 201) and the unit comparison of the device list (dialog
// 200), without their windows. A new entry is offered the addresses that the table does not use
// yet, from the cabin (254) down to the remote modules (61); choosing one fills the names that are
// still empty. The editor stores in every console mode. GUI thread (the table is the structure's).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "console/config/DialogExchange.h"
#include "console/config/EntryEditors.h"
#include "console/config/StructEditors.h"
#include "console/shell/EditorClose.h"

class CRootB;
class CTabTermDevB;
class CTermDevB;

namespace vexo {

inline constexpr std::uint32_t kStrDevCabin = 34262, kStrDevPit = 34263, kStrDevTalk = 34374;
inline constexpr std::uint32_t kStrDevLanding = 34264, kStrDevRemote = 34375, kStrDevUnit = 34319;
inline constexpr std::uint32_t kStrDevCabinShort = 34265, kStrDevPitShort = 34266, kStrDevTalkShort = 34376;
inline constexpr std::uint32_t kStrDevLandingShort = 34267, kStrDevRemoteShort = 34377;

namespace ic {
constexpr int kAddress = 1087, kShort = 1088, kFull = 1089;
constexpr int kList = 1085, kAdd = 1086, kExisting = 1105;
constexpr std::size_t kMaxShort = 20, kMaxFull = 64;
}  // namespace ic

// The address items of a new entry, in the order offered: "%3d " and the device's type text for
// each free address from 254 down to 61 (64 to 187 are no intercom addresses), then "000 " and the
// unit's own item while no entry has address 0, so that one address never gets two devices.
std::vector<std::wstring> IntercomAddressItems(const CTabTermDevB& table);

// The short name a device of that address gets when the operator gave none; the full name for an
// address of no known kind.
std::wstring IntercomShortName(std::int32_t address, const std::wstring& fullName);

// CIntercom. New: the entry is the caller's, with the table as parent and not in it; on OK it is
// stored, marked and has its element, and the caller files it. Change: on OK it is marked and its
// element rewritten.
class IntercomEditLogic {
 public:
  IntercomEditLogic(CTermDevB& entry, CTabTermDevB& table, EntryEdit mode);

  // The items of the address list: the entry's own address in change mode (the list disabled).
  std::vector<std::wstring> AddressItems() const;
  // The window puts AddressItems into the list first.
  void OnInitDialog(DialogControls& controls);
  // A name edit changed.
  void Changed() { m_close.Changed(); }
  // An address was chosen: the list's text gives the address and fills the empty names.
  void OnAddressChange(DialogControls& controls);
  // Enter, Escape and the close box.
  EditorEnd SaveAndClose(DialogControls& controls, DialogBoxes& boxes);

 private:
  void Exchange(DialogExchange& dx);
  bool Store(DialogControls& controls, DialogBoxes& boxes);

  CTermDevB& m_entry;
  CTabTermDevB& m_table;
  EntryEdit m_mode;
  EditorClose m_close;
  std::wstring m_address, m_short, m_full;
};

// After the unit's own device list was read: marks the entries whose address the unit did not
// report, clears the mark of the others. The entries' modified flags stay as they were.
void MarkUnreportedIntercoms(CTabTermDevB& table, const std::set<std::int32_t>& reported);

}  // namespace vexo
