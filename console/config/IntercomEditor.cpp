/*
 * Edits one intercom entry through working copies of its address and names, and offers the free
 * addresses for a new one. OnInitDialog puts the copies into the controls, and OnAddressChange
 * reads the controls back, derives missing names from the chosen item and writes them out again.
 * SaveAndClose hands Store to the common closing routine; the entry itself changes only in Store,
 * once the exchange has accepted the fields. MarkUnreportedIntercoms works apart from the editor,
 * on the table alone.
 */
#include "console/config/IntercomEditor.h"

#include "console/config/IntercomText.h"
#include "console/model/TabTermDevB.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo {

namespace {

// A landing's number is this base less its address: 251 is landing 1 and 188 is landing 64.
constexpr std::int32_t kLandingBase = 252;

// The type text of an address, with the landing's or the module's number.
std::wstring TypeText(std::int32_t address) {
  if (address == 254) return ConfigString(kStrDevCabin);
  if (address == 253) return ConfigString(kStrDevPit);
  if (address == 252) return ConfigString(kStrDevTalk);
  if (address >= 188 && address <= 251)
    return ConfigString(kStrDevLanding) + Format(L" %d", kLandingBase - address);
  // Remote modules show the address itself as their number, 61 to 63, unlike the landings.
  if (address >= 61 && address <= 63) return ConfigString(kStrDevRemote) + Format(L" %d", address);
  return {};
}

}  // namespace

std::vector<std::wstring> IntercomAddressItems(const CTabTermDevB& table) {
  std::vector<std::wstring> items;
  for (std::int32_t a = 254; a >= 61; --a) {
    if (a >= 64 && a <= 187) continue;
    if (table.Find(a)) continue;
    // The number is padded to three places plus a space (" 61 "), so the type text starts at index
    // 4; OnAddressChange cuts the item at these positions.
    items.push_back(Format(L"%3d ", a) + TypeText(a));
  }
  if (!table.Find(0)) items.push_back(L"000 " + ConfigString(kStrDevUnit));
  return items;
}

std::wstring IntercomShortName(std::int32_t address, const std::wstring& fullName) {
  if (address == 254) return ConfigString(kStrDevCabinShort);
  if (address == 253) return ConfigString(kStrDevPitShort);
  if (address == 252) return ConfigString(kStrDevTalkShort);
  if (address >= 188 && address <= 251)
    return ConfigString(kStrDevLandingShort) + Format(L" %d", kLandingBase - address);
  if (address >= 61 && address <= 63) return ConfigString(kStrDevRemoteShort) + Format(L" %d", address);
  return fullName;
}

IntercomEditLogic::IntercomEditLogic(CTermDevB& entry, CTabTermDevB& table, EntryEdit mode)
    : m_entry(entry), m_table(table), m_mode(mode), m_short(entry.Short), m_full(entry.Name) {
  if (mode == EntryEdit::Change) m_address = std::to_wstring(entry.Address);
}

std::vector<std::wstring> IntercomEditLogic::AddressItems() const {
  if (m_mode == EntryEdit::Change) return {m_address};
  return IntercomAddressItems(m_table);
}

void IntercomEditLogic::OnInitDialog(DialogControls& controls) {
  EditorClose::Filling fill(m_close);
  controls.Enable(ic::kAddress, m_mode == EntryEdit::New);
  // Set here because Exchange does not write the address when it fills the controls.
  if (m_mode == EntryEdit::Change) controls.SetText(ic::kAddress, m_address);
  DialogExchange dx(controls, false);
  Exchange(dx);
}

void IntercomEditLogic::OnAddressChange(DialogControls& controls) {
  m_close.Changed();
  const std::wstring item = controls.GetText(ic::kAddress);
  // The names as the operator has them now: only empty ones are filled.
  m_short = controls.GetText(ic::kShort);
  m_full = controls.GetText(ic::kFull);
  // The first three characters are the address: "251 " plus a type text gives "251", and " 61 "
  // gives "61" after trimming. Text shorter than four characters is taken whole.
  m_address = Trim(item.size() < 4 ? std::wstring_view(item) : std::wstring_view(item).substr(0, 3));
  if (m_full.empty() && item.size() > 4) m_full = item.substr(4);
  // Comes after the full name is filled, because an address of no known kind, such as 0, takes
  // that name as its short one.
  if (m_short.empty()) m_short = IntercomShortName(ReadIntercomAddress(m_address), m_full);
  EditorClose::Filling fill(m_close);
  DialogExchange dx(controls, false);
  Exchange(dx);
}

void IntercomEditLogic::Exchange(DialogExchange& dx) {
  // The address list is filled by the window and by a choice; only its reading is exchanged.
  if (dx.Saving()) {
    dx.Text(ic::kAddress, m_address);
    dx.Required(ic::kAddress, m_address);
  }
  dx.Text(ic::kShort, m_short);
  dx.MaxChars(ic::kShort, m_short, ic::kMaxShort);
  dx.Required(ic::kShort, m_short);
  dx.Text(ic::kFull, m_full);
  dx.MaxChars(ic::kFull, m_full, ic::kMaxFull);
  dx.Required(ic::kFull, m_full);
}

bool IntercomEditLogic::Store(DialogControls& controls, DialogBoxes& boxes) {
  // A refused exchange returns before the entry is touched, so its old values and element stay.
  if (!RunExchange(controls, boxes, true, [this](DialogExchange& dx) { Exchange(dx); })) return false;
  m_entry.Address = ReadIntercomAddress(m_address);
  m_entry.Short = m_short;
  m_entry.Name = m_full;
  m_entry.m_modified = true;
  // A new entry gets its element here; a changed one without an element is only marked modified.
  if (m_mode == EntryEdit::New)
    m_entry.XMLCreate();
  else if (m_entry.m_element)
    m_entry.XMLSave();
  return true;
}

EditorEnd IntercomEditLogic::SaveAndClose(DialogControls& controls, DialogBoxes& boxes) {
  return CloseEditor(
      m_close, boxes, [&] { return Store(controls, boxes); }, m_mode == EntryEdit::New);
}

void MarkUnreportedIntercoms(CTabTermDevB& table, const std::set<std::int32_t>& reported) {
  for (auto& [address, entry] : table) {
    // Only this one bit of the mark changes; other bits keep their value.
    if (reported.count(address))
      entry->m_mark &= ~kIntercomUnreported;
    else
      entry->m_mark |= kIntercomUnreported;
  }
}

}  // namespace vexo
