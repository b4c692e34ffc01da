#include "console/model/Lift.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/DevTypes.h"
#include "common/link/netdoc/Disp.h"
#include "common/link/netdoc/Slot.h"
#include "console/model/ControlMessages.h"
#include "console/model/HomeB.h"
#include "console/model/Punct.h"
#include "console/model/RootB.h"
#include "console/model/Struct.h"
#include "console/model/XmlAttr.h"
#include "platform/text/Format.h"

namespace {

constexpr std::wstring_view kTag = CLiftB::kTag;
constexpr std::uint32_t kStrLift = 42000;
constexpr std::uint32_t kStrPrefix = 33463;
constexpr std::uint32_t kStrFirstKind = 33475;
constexpr std::int32_t kTextKinds = 12;
constexpr std::wstring_view kZeroKey = L"00000000000000000000000000000000";
constexpr std::string_view kFloorMark = "@T@";
// Subnets from this number up are made up for lifts reached by identifier or index.
constexpr std::int32_t kFirstSyntheticSubNet = 65535;

// The line controller's faults that make its channel an alarm.
constexpr int kControllerFaults[] = {3, 14, 15, 16, 24};

// Icons of each kind in alarm columns 0, 1 and 2; kind 8 has its own for Typ 1 and 2.
constexpr std::int32_t kStateIcons[CLift::kKindCount][3] = {
    {133, 133, 133}, {149, 151, 150}, {250, 251, 252}, {167, 168, 170}, {171, 172, 175},
    {164, 165, 166}, {176, 178, 180}, {155, 156, 157}, {158, 159, 160}, {191, 192, 193},
    {152, 153, 154}, {235, 236, 237}, {286, 287, 288},
};
constexpr std::int32_t kIdleIconsTyp12[3] = {246, 247, 248};
constexpr std::int32_t kIdleKind = 8;

// The floor index: the first item of the list equal to the mark, or none. The mark and the
// separator are ASCII, so the UTF-8 bytes are compared as they stand.
std::optional<std::int32_t> MarkedFloor(std::string_view floors) {
  std::int32_t index = 0;
  for (std::size_t at = 0;; ++index) {
    const std::size_t end = floors.find(';', at);
    if (floors.substr(at, end == std::string_view::npos ? end : end - at) == kFloorMark) return index;
    if (end == std::string_view::npos) return std::nullopt;
    at = end + 1;
  }
}

}  // namespace

CLift::CLift(CNodeB* home) : CLiftB(home) {}

CLift::CLift(const CLift& source) : CLiftB(source) {
  m_alarmColumn = source.m_alarmColumn;
  IsSelected = source.IsSelected;
  OnlyCall = source.OnlyCall;
  m_version = source.m_version;
  m_versionByte = source.m_versionByte;
  m_alarmKind = source.m_alarmKind;
  m_subState = source.m_subState;
  m_state3 = source.m_state3;
  m_eventWord = source.m_eventWord;
  m_eventWords = source.m_eventWords;
  m_floorIndex = source.m_floorIndex;
  if (source.HasReported()) ReportedForWrite().m_times = source.Reported().m_times;
}

CLift::~CLift() {
  const CRootB* root = m_parent ? FindRootB(this) : nullptr;
  if (!root || root->Closing) return;
  // The description the lift was entered into last (the root's, after a rebuild) and its point's
  // must not list a dead lift.
  if (CSlot* slot = CDev::Slot)
    if (auto* description = dynamic_cast<CStruct*>(slot->Document())) description->RemoveLift(*this);
  auto* point = dynamic_cast<CPunct*>(CLiftB::GetPunct());
  if (!point || point->Closing) return;
  if (point->m_curLift == this) point->m_curLift = nullptr;
  point->m_struct.RemoveLift(*this);
}

// The kind word: lift, escalator, moving walk or hoist.
std::wstring CLift::GetTypeName() const {
  if (Typ < 0 || Typ > 3) return L"????";
  return StrFromRes(kStrLift + static_cast<std::uint32_t>(Typ));
}

std::wstring CLift::GetPrefix() const { return StrFromRes(kStrPrefix); }

void CLift::XMLLoad(const vexo::XmlNode& node) {
  CLiftB::XMLLoad(node);
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  if (e.GetAttribute(L"Ident")) {
    // A number beyond the largest a unit can carry (negative ones included) leaves the old one.
    Ident.Set(static_cast<std::uint32_t>(XmlGetInt(e, kTag, L"Ident", 0)));
  }
  const std::wstring key = XmlGetText(e, kTag, L"Key");
  // Only the all-zero text stands for the installation's default key.
  m_key = key == kZeroKey ? CLinkKey::FromHex(key) : CLinkKey::FromHexDigits(key);
  if (const auto floor = MarkedFloor(NameFloor.Utf8())) m_floorIndex = *floor;
}

void CLift::XMLSave() {
  CLiftB::XMLSave();
  const CRootB* root = FindRootB(this);
  if (!root || !(root->UseCloud || root->UseDomain)) return;
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kTag);
  vexo::XmlSetAlways(e, kTag, L"Ident", IdentNumber());
  std::wstring key = m_key.ToHex();
  if (key == kZeroKey) key.clear();
  vexo::XmlSetAlways(e, kTag, L"Key", key);
}

CLift::NetAddress CLift::GetNetAddress() const {
  // The synthetic address reaches the unit through a console of its own, line controller 0,
  // slot 7 and address 1.
  if (IdentNumber() > 0) return {0x20000 + IdentNumber(), 0, 7, 1};
  if (IDPro > 0) return {0x10000 + IDPro, 0, 7, 1};
  return {SubNet, UM, Slot, Addr};
}

bool CLift::IsLineController() const {
  return Addr == kIntercomOnly && IdentNumber() < 1 && IDPro < 1 && SubNet < kFirstSyntheticSubNet;
}

std::int32_t CLift::GetAlarmKind() const {
  if (!IsLineController()) return m_alarmKind;
  if (!CDev::Slot) return 0;
  for (int fault : kControllerFaults)
    if (CDev::Slot->m_faults.Test(fault)) return kKindLineController;
  return 0;
}

std::wstring CLift::GetIdText() const {
  if (IdentNumber() > 0) return vexo::Format(L" (ID:%d)", IdentNumber());
  if (IDPro > 0) return vexo::Format(L" (Index:%d)", IDPro);
  if (SubNet == 0 && UM == 0 && Slot == 0 && Addr == 0) return {};
  return vexo::Format(L" (%d:%d:%d:%d)", SubNet, UM, Slot, Addr);
}

std::wstring CLift::GetNameWithId() const { return Name + L" - " + ID + GetIdText(); }

std::wstring CLift::GetNameWithNumber() const {
  const std::wstring number = vexo::Format(L" (%d)", IdDB);
  return m_parent ? GetAddress() + number : number;
}

std::wstring CLift::GetDisplayName() const {
  if (m_parent) return GetAddress3();
  if (IdentNumber() >= 1) return vexo::Format(L"%d", IdentNumber());
  if (IDPro < 1 && SubNet < kFirstSyntheticSubNet && Addr != 0) {
    // The route as the network description entered it; a lift not entered anywhere shows its own
    // address, which is where the description would put it.
    const CSlot* slot = CDev::Slot;
    const CUM* um = slot ? slot->UM : nullptr;
    const CPult* pult = um ? um->Pult : nullptr;
    const std::int32_t subNet = pult ? pult->Number : SubNet;
    const std::int32_t umNumber = um ? um->Number : UM;
    const std::int32_t slotNumber = slot ? slot->Number : Slot;
    if (Addr == kIntercomOnly) return vexo::Format(L"%d:%d:%d", subNet, umNumber, slotNumber);
    return vexo::Format(L"%d:%d:%d:%d", subNet, umNumber, slotNumber, Addr);
  }
  return vexo::Format(L"%d", std::max(IDPro, 0));
}

std::wstring CLift::GetDisplayName2() const { return m_parent ? GetAddress4() : GetDisplayName(); }

std::wstring CLift::GetPathName() const {
  const CPunctB* point = CLiftB::GetPunct();
  std::wstring text = (point ? point->Name : std::wstring()) + GetIdText() + L"\r\n" + GetDisplayName2();
  if (!Comment.empty()) text += L"\r\n" + Comment;
  return text;
}

std::wstring CLift::GetNameForUser() const {
  if (IdentNumber() < 1 && IDPro < 1 && SubNet < kFirstSyntheticSubNet && Addr != 0)
    return vexo::Format(L" (%d:%d:%d:%d) ", SubNet, UM, Slot, Addr);
  return vexo::Format(L" (%d) ", IdentNumber() >= 1 ? IdentNumber() : std::max(IDPro, 0));
}

bool CLift::HasMapLocation() const {
  const auto* home = dynamic_cast<const CHomeB*>(m_parent);
  // NaN is not 0 here: an unreadable own value without a house still counts as a place.
  double lat = Lat;
  if (!(lat > 0) && home) lat = home->Lat;
  if (lat != 0) return true;
  if (Long > 0) return true;
  if (!home) return false;
  return home->Long != 0;
}

std::wstring CLift::GetStateText() const {
  const std::int32_t kind = GetAlarmKind();
  if (kind < 0 || kind >= kTextKinds) return L"????";
  return StrFromRes(kStrFirstKind + static_cast<std::uint32_t>(kind));
}

std::wstring CLift::GetVersionText() const {
  std::wstring text = DevTypeName(*this);
  if (m_version != 0) {
    const int low = m_version & 0xFF;
    text += vexo::Format(L" v%d.%d.%d", low / 10, low % 10, m_version >> 8);
  }
  return text;
}

std::int32_t CLift::StateIconIndex(bool typ1or2, std::int32_t kind, std::int32_t column) {
  if (kind < 0 || kind >= kKindCount || column < 0 || column > 2) return kDefaultIconIndex;
  return ((typ1or2 ? kKindCount : 0) + kind) * 3 + column;
}

std::int32_t CLift::StateIconResource(bool typ1or2, std::int32_t kind, std::int32_t column) {
  if (kind < 0 || kind >= kKindCount || column < 0 || column > 2) return kDefaultIcon;
  if (typ1or2 && kind == kIdleKind) return kIdleIconsTyp12[column];
  return kStateIcons[kind][column];
}

std::int32_t CLift::SubStateIconResource(std::int32_t subState) {
  constexpr std::int32_t kSubStateIcons[] = {139, 243, 239, 240, 241, 242, 245};
  if (subState < 0 || subState >= static_cast<std::int32_t>(std::size(kSubStateIcons))) return kDefaultIcon;
  return kSubStateIcons[subState];
}

bool CLift::SetUnitConfig(const std::uint8_t* bytes, std::size_t count) {
  const auto config = vexo::ReadUnitConfig({bytes, count});
  if (!config) return false;
  Type = config->model;
  CDev::Model = config->subCode;
  Mode = config->voiceMode;
  Bit1_5 = config->options[0];
  Bit2_5 = config->options[1];
  Bit2_2 = config->options[2];
  if (CDev::Slot) CDev::Slot->m_stateFlag = config->options[3];
  if (config->version) m_version = *config->version;
  return true;
}

void CLift::SetServiceBytes(const std::uint8_t* bytes, std::size_t count) {
  const std::size_t n = count <= 4 ? count : 0;
  for (std::size_t i = 0; i < 4; ++i) m_stateBytes[kServiceBytes + i] = i < n ? bytes[i] : 0;
  m_stateBytes[kServiceCount] = static_cast<std::uint8_t>(n);
  m_capabilities = m_stateBytes[kServiceBytes + 1];
}

void CLift::ForceFullUnitConfig() {
  if (!IsFullUnit()) return;
  Mode = 3;
  Bit1_5 = Bit2_5 = Bit2_2 = 1;
  if (CDev::Slot) CDev::Slot->m_stateFlag = 1;
}

void CLift::ForceFullUnitOutputs() {
  if (!IsFullUnit()) return;
  m_stateBytes[kServiceBytes + 1] |= 0x12;
  m_capabilities = m_stateBytes[kServiceBytes + 1];
}
