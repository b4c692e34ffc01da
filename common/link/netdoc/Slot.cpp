/*
 * Loads and saves a slot with its link and device tables, and gathers outgoing messages into one
 * packet at the slot where the route ends. CSlot::XMLLoad reads the slot's own attributes and
 * passes the child tables on to the table classes, which build one object per matching child and
 * check it against those already listed. Slots, links and tables remember their element, and
 * XMLSave writes to that same element, so XMLLoad or XMLCreate has to come before it. AddPack,
 * Mark and Flush first find the final slot through FinalSlot, then lock that slot's packet,
 * whichever slot they were called on.
 */
#include "common/link/netdoc/Slot.h"

#include <algorithm>

#include "common/link/errors/ErrorXML.h"
#include "common/link/lu/MesLU.h"
#include "common/link/netdoc/Dev.h"
#include "common/link/netdoc/Disp.h"
#include "common/link/netdoc/detail/StructXml.h"
#include "platform/text/Format.h"

using vexo::XmlNode;
using vexo::detail::XmlLevel;

namespace {

constexpr XmlLevel kSlotLevel{L"Slot", true};
constexpr XmlLevel kTabLinkNetLevel{L"TabLinkNet", true};
constexpr XmlLevel kLinkNetLevel{L"LinkNet", true};
constexpr XmlLevel kTabLinkCLLLevel{L"TabLinkCLL", true};
constexpr XmlLevel kLinkCLLLevel{L"LinkCLL", true};
// Unlike the levels above, failures on the device table carry the English texts, not the
// string-table ones.
constexpr XmlLevel kTabDevLevel{L"TabDev", false};

// The tag of a packet nobody marked.
constexpr std::int32_t kNoTag = 255;

// The document of a slot, when the whole chain up to it exists.
CDisp* DocOf(const CSlot* slot) {
  if (slot == nullptr || slot->UM == nullptr || slot->UM->Pult == nullptr) return nullptr;
  return slot->UM->Pult->Doc;
}

// Presence is checked separately because ReadText leaves the local text empty both for an absent
// and for an empty attribute. An absent one keeps the field; a present empty one goes through
// IPv4FromText like any other text.
void ReadIPv4(const XmlNode& e, const XmlLevel& level, std::wstring_view attribute, IPv4Bytes& field) {
  std::wstring text;
  bool present = e.GetAttribute(attribute).has_value();
  vexo::detail::ReadText(e, level, attribute, text);
  if (present) field = IPv4FromText(text);
}

// ReadInt works on 32 bits, so the port passes through a local that starts with the current value;
// without the attribute the port comes out unchanged.
void ReadPort(const XmlNode& e, const XmlLevel& level, std::wstring_view attribute, std::uint16_t& field) {
  std::int32_t value = field;
  vexo::detail::ReadInt(e, level, attribute, value);
  field = static_cast<std::uint16_t>(value);
}

}  // namespace

// ---- links

void CLinkNet::XMLLoad(const XmlNode& element) {
  Element = element;
  const XmlNode& e = vexo::detail::ElementOf(element, kLinkNetLevel);
  vexo::detail::ReadInt(e, kLinkNetLevel, L"UM", UM);
  vexo::detail::ReadInt(e, kLinkNetLevel, L"Slot", Slot);
}

void CLinkNetTab::XMLLoad(const XmlNode& element) {
  Element = element;
  const XmlNode& e = vexo::detail::ElementOf(element, kTabLinkNetLevel);
  for (XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(L"LinkNet")) continue;
    auto link = std::make_unique<CLinkNet>(this);
    link->XMLLoad(child);
    // The link has to be loaded before this check, which compares UM and Slot as a pair: 3:1 and
    // 3:2 are both kept, a second 3:1 is dropped. The dropped object is deleted with its
    // unique_ptr, silently if the slot has no document.
    const bool known = std::any_of(Links.begin(), Links.end(),
                                   [&](const auto& l) { return l->UM == link->UM && l->Slot == link->Slot; });
    if (known) {
      if (CDisp* doc = DocOf(Slot))
        doc->ReportMessage(vexo::Format(L"External link (%d:%d)->(%d:%d) already exist in structure",
                                        Slot->UM->Number, Slot->Number, link->Slot, link->UM),
                           1);
      continue;
    }
    Links.push_back(std::move(link));
  }
}

void CLinkCLL::XMLLoad(const XmlNode& element) {
  Element = element;
  const XmlNode& e = vexo::detail::ElementOf(element, kLinkCLLLevel);
  vexo::detail::ReadInt(e, kLinkCLLLevel, L"Number", Number);
  vexo::detail::ReadInt(e, kLinkCLLLevel, L"UM", UM);
  vexo::detail::ReadInt(e, kLinkCLLLevel, L"Slot", Slot);
  ReadIPv4(e, kLinkCLLLevel, L"IP", IP);
  ReadIPv4(e, kLinkCLLLevel, L"IPDop1", IPDop1);
  ReadIPv4(e, kLinkCLLLevel, L"IPDop2", IPDop2);
  ReadIPv4(e, kLinkCLLLevel, L"Mask", Mask);
  ReadIPv4(e, kLinkCLLLevel, L"GTW", GTW);
  ReadPort(e, kLinkCLLLevel, L"DataPort", DataPort);
  ReadPort(e, kLinkCLLLevel, L"VoicePort", VoicePort);
  vexo::detail::ReadText(e, kLinkCLLLevel, L"Note", Note);
}

void CLinkCLL::XMLSave() {
  const XmlNode& e = vexo::detail::ElementOf(Element, kLinkCLLLevel);
  vexo::detail::WriteInt(e, kLinkCLLLevel, L"Number", Number);
  vexo::detail::WriteInt(e, kLinkCLLLevel, L"UM", UM);
  vexo::detail::WriteInt(e, kLinkCLLLevel, L"Slot", Slot);
  vexo::detail::WriteText(e, kLinkCLLLevel, L"IP", IPv4ToText(IP));
  vexo::detail::WriteText(e, kLinkCLLLevel, L"IPDop1", IPv4ToText(IPDop1));
  vexo::detail::WriteText(e, kLinkCLLLevel, L"IPDop2", IPv4ToText(IPDop2));
  vexo::detail::WriteText(e, kLinkCLLLevel, L"Mask", IPv4ToText(Mask));
  vexo::detail::WriteText(e, kLinkCLLLevel, L"GTW", IPv4ToText(GTW));
  vexo::detail::WriteInt(e, kLinkCLLLevel, L"DataPort", DataPort);
  vexo::detail::WriteInt(e, kLinkCLLLevel, L"VoicePort", VoicePort);
  vexo::detail::WriteText(e, kLinkCLLLevel, L"Note", Note);
  if (Param) Param->Save();
}

void CLinkCLLTab::XMLLoad(const XmlNode& element) {
  Element = element;
  const XmlNode& e = vexo::detail::ElementOf(element, kTabLinkCLLLevel);
  vexo::detail::ReadInt(e, kTabLinkCLLLevel, L"VolRec", VolRec);
  vexo::detail::ReadInt(e, kTabLinkCLLLevel, L"VolPlay", VolPlay);
  for (XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(L"LinkCLL")) continue;
    auto link = std::make_unique<CLinkCLL>(this);
    link->XMLLoad(child);
    // Negative numbers are left out of the comparison, so two links numbered -1 raise no warning.
    // A link without a Number attribute keeps the default 0 and does take part.
    const bool known = link->Number >= 0 && std::any_of(Links.begin(), Links.end(), [&](const auto& l) {
                         return l->Number == link->Number;
                       });
    // Numbered twice is worth a warning, yet both channels are real and kept.
    if (known)
      if (CDisp* doc = DocOf(Slot))
        doc->ReportMessage(vexo::Format(L"Internal link %d (%d:%d)->(%d:%d) already exist in structure",
                                        link->Number, Slot->UM->Number, Slot->Number, link->Slot, link->UM),
                           1);
    Links.push_back(std::move(link));
  }
}

// Writes the table's two volumes only; a link is written by its own XMLSave.
void CLinkCLLTab::XMLSave() {
  const XmlNode& e = vexo::detail::ElementOf(Element, kTabLinkCLLLevel);
  vexo::detail::WriteInt(e, kTabLinkCLLLevel, L"VolRec", VolRec);
  vexo::detail::WriteInt(e, kTabLinkCLLLevel, L"VolPlay", VolPlay);
}

// ---- devices

CDevTab::~CDevTab() = default;

void CDevTab::XMLLoad(const XmlNode& element) {
  Element = element;
  const XmlNode& e = vexo::detail::ElementOf(element, kTabDevLevel);
  for (XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(L"Dev")) continue;
    auto dev = std::make_unique<CDev>();
    dev->Slot = Slot;
    // The owner is set first so that it is known during loading. Add has to wait until afterwards,
    // because it compares Addr.
    dev->XMLLoad(child);
    if (!Add(dev.get())) {
      if (CDisp* doc = DocOf(Slot))
        doc->ReportMessage(vexo::Format(L"Device %d  already exist in slot %d:%d:%d", dev->Addr,
                                        Slot->UM->Pult->Number, Slot->UM->Number, Slot->Number),
                           1);
      continue;
    }
    // Add has already listed the raw pointer. Moving the unique_ptr does not move the device, so
    // that pointer stays valid.
    m_owned.push_back(std::move(dev));
  }
}

bool CDevTab::Add(CDev* dev) {
  if (std::any_of(Devs.begin(), Devs.end(), [&](const CDev* d) { return d->Addr == dev->Addr; }))
    return false;
  Devs.push_back(dev);
  return true;
}

// ---- CSlot

bool CSlot::IsRelayType(std::int32_t typSlot) {
  // Types 2 and 18, for which XMLSave writes LinkUM and LinkSlot, are not relay types here.
  switch (typSlot) {
    case 3:
    case 6:
    case 8:
    case 10:
    case 13:
    case 15:
    case 17:
    case 19:
      return true;
    default:
      return false;
  }
}

CSlot::CSlot(CUM* um) : UM(um) { EmptyPacket(); }

CSlot::~CSlot() = default;

CDisp* CSlot::Document() const { return DocOf(this); }

void CSlot::XMLLoad(const XmlNode& element) {
  Element = element;
  const XmlNode& e = vexo::detail::ElementOf(element, kSlotLevel);
  vexo::detail::ReadInt(e, kSlotLevel, L"Number", Number);
  vexo::detail::ReadInt(e, kSlotLevel, L"TypSlot", TypSlot);
  vexo::detail::ReadFlag(e, kSlotLevel, L"Program", Program);
  vexo::detail::ReadInt(e, kSlotLevel, L"LinkUM", LinkUM);
  vexo::detail::ReadInt(e, kSlotLevel, L"LinkSlot", LinkSlot);
  for (XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    if (child.NameIsNoCase(L"TabLinkNet"))
      NetLinks.XMLLoad(child);
    else if (child.NameIsNoCase(L"TabLinkCLL"))
      CLLLinks.XMLLoad(child);
    else if (child.NameIsNoCase(L"TabDev"))
      Devs.XMLLoad(child);
  }
}

void CSlot::XMLSave() {
  const XmlNode& e = vexo::detail::ElementOf(Element, kSlotLevel);
  vexo::detail::WriteInt(e, kSlotLevel, L"Number", Number);
  vexo::detail::WriteInt(e, kSlotLevel, L"TypSlot", TypSlot);
  vexo::detail::WriteInt(e, kSlotLevel, L"Program", Program != 0 ? 1 : 0);
  if (TypSlot == 2 || TypSlot == 18) {
    vexo::detail::WriteInt(e, kSlotLevel, L"LinkUM", LinkUM);
    vexo::detail::WriteInt(e, kSlotLevel, L"LinkSlot", LinkSlot);
  }
  if (Param) Param->Save();
}

void CSlot::XMLCreate() {
  CDisp* doc = Document();
  if (doc == nullptr || UM == nullptr) throw ErrorXML::FromResElement(41079, 0, L"Slot");
  // Element has to be set before the rest: the link table's element is created under it, and
  // XMLSave writes to it.
  Element = vexo::detail::CreateChild(doc->m_XMLDOM, UM->Element, L"Slot");
  if (!CLLLinks.Links.empty()) {
    CLLLinks.Element = vexo::detail::CreateChild(doc->m_XMLDOM, Element, L"TabLinkCLL");
    CLLLinks.XMLSave();
  }
  XMLSave();
}

// UM, both link tables, Param, Element and Modified keep their values. The packet emptied is this
// slot's own, not that of the final slot its messages go to.
void CSlot::Reset() {
  Number = 0;
  TypSlot = 0;
  Program = 0;
  Linked = nullptr;
  LinkUM = -1;
  LinkSlot = -1;
  Devs.Detach();
  m_faults = {};
  m_stateFlag = 0;
  std::lock_guard lock(m_packLock);
  EmptyPacket();
}

void CSlot::LoadSettings() {
  if (Param) Param->Load();
  for (const auto& link : CLLLinks.Links)
    if (link->Param) link->Param->Load();
  // Goes through the listed devices, not the owned ones, so devices added by a builder load their
  // settings too.
  for (CDev* dev : Devs.Devs) dev->LoadSettings();
}

// Follows the document's routes from slot to slot until one sits on the console's root line
// controller, or the console's Route is 0. With RootUM 1, a slot on controller 5 routed over
// controller 3 lists three slots in `passed`, the final one last. When the result is null,
// `passed` may still hold the slots visited so far.
CSlot* CSlot::FinalSlot(std::vector<CSlot*>* passed) {
  CSlot* current = this;
  // The step limit ends a circular route: at most kMaxHops + 1 slots are examined, the starting
  // one included.
  for (int step = 0; step <= CDisp::kMaxHops; ++step) {
    if (passed != nullptr) passed->push_back(current);
    CDisp* doc = DocOf(current);
    if (doc == nullptr) return nullptr;
    // A document was found, so UM and Pult are known to be non-null here.
    CPult& pult = *current->UM->Pult;
    if (current->UM->Number == pult.RootUM || pult.Route == 0) return current;
    current = doc->FindRoute(pult, current->UM->Number);
    if (current == nullptr) return nullptr;
  }
  return nullptr;  // a document whose routes lead on and on
}

CSlot::PackGroup::PackGroup(CSlot& slot) {
  // The mutex is recursive, so AddPack and Flush can lock it again on the thread that holds the
  // group. They look up the route anew, so it must not change while the group lasts.
  if (CSlot* final = slot.FinalSlot()) m_lock = std::unique_lock(final->m_packLock);
}

// Tags the final slot's packet only, while AddPack also tags the slots on the way.
void CSlot::Mark(std::uint8_t tag) {
  CSlot* final = FinalSlot();
  if (final == nullptr) return;
  std::lock_guard lock(final->m_packLock);
  final->SetTag(tag);
}

void CSlot::AddPack(std::uint8_t tag, const CMesLU& mes) {
  std::vector<CSlot*> passed;
  CSlot* final = FinalSlot(&passed);
  if (final == nullptr) return;
  // The final slot is locked first and held throughout; slots on the way are then locked one at a
  // time and released before the next. Keeping this order is what stops two threads from waiting
  // on each other.
  std::lock_guard lock(final->m_packLock);
  for (CSlot* slot : passed) {
    if (slot == final) {
      slot->SetTag(tag);
      continue;
    }
    std::lock_guard passing(slot->m_packLock);
    slot->SetTag(tag);
  }
  if (final->m_pack.Append(mes.Raw())) return;
  // A refused Append is taken as a full packet. Flush called on the final slot finds that same
  // slot again and re-enters the lock already held. After sending it resets the tag to kNoTag,
  // which is why the tag has to be set a second time.
  final->Flush();
  // The packet that now takes the message carries its tag too, so the reply finds its tool.
  final->SetTag(tag);
  final->m_pack.Append(mes.Raw());
}

void CSlot::Flush() {
  CSlot* final = FinalSlot();
  if (final == nullptr) return;
  std::lock_guard lock(final->m_packLock);
  if (final->m_pack.Length() <= 1) return;
  // Sent under the lock, so threads queueing on this slot wait until SendPack returns. The packet
  // is emptied only afterwards; if SendPack throws, its messages stay pending.
  final->Document()->SendPack(*final->UM->Pult, final->m_pack);
  final->EmptyPacket();
}

// Apart from the constructor, callers hold m_packLock. The words are set after the fresh packet is
// assigned, since that assignment replaces them. SetTag later changes only the low byte of the
// second word, so 255 becomes 7 for tag 7.
void CSlot::EmptyPacket() {
  m_pack = CPackLU();
  m_pack.m_words = {2, kNoTag, 0};
}
