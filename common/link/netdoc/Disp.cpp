/*
 * Loads, links, searches, sorts and saves the tree of consoles, line controllers and slots by
 * which a lift unit is reached. XMLLoadFile and XMLNew fill the DOM and go through XMLLoadDoc to
 * XMLLoad, which passes child elements down level by level. Records keep their element, and
 * XMLSave writes the fields back into it. XMLSaveFile writes the DOM and not the fields, so a
 * changed field reaches the file only after its record's XMLSave. FindRoute depends on the Linked
 * pointers that CPult::ResolveSlotLinks sets.
 */
#include "common/link/netdoc/Disp.h"

#include <algorithm>
#include <unordered_set>

#include "common/link/errors/ErrorXML.h"
#include "common/link/netdoc/Dev.h"
#include "common/link/netdoc/Slot.h"
#include "common/link/netdoc/detail/StructXml.h"
#include "platform/text/Format.h"

using vexo::XmlNode;
using vexo::detail::XmlLevel;

namespace {

constexpr XmlLevel kDispLevel{L"Disp", false};
constexpr XmlLevel kPultLevel{L"Pult", false};
constexpr XmlLevel kUmLevel{L"Um", true};

constexpr const wchar_t* kUtf8Declaration = L"version=\"1.0\" encoding=\"utf-8\"";

// The numbers a load has taken so far: a list of 160,000 connections must not compare each
// with all before it.
using TakenNumbers = std::unordered_set<std::int32_t>;

template <typename T>
void SortByNumber(std::vector<std::unique_ptr<T>>& list) {
  // Only the owning pointers move, so the records stay where they are and plain pointers to them,
  // such as a slot's Linked, remain valid. Equal numbers keep their order.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a->Number < b->Number; });
}

// Line breaks between tags, and nothing else, so the file reads well and stays what it was.
std::wstring BreakBetweenTags(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // A break goes in only where one tag directly follows another; an element with text inside
    // gets none around that text, so its value does not change.
    if (text[i] == L'>' && i + 1 < text.size() && text[i + 1] == L'<') out += L'\n';
  }
  return out;
}

bool IsDeclaration(const XmlNode& node) {
  // The DOM shows the XML declaration as a processing instruction named "xml". The name is tested
  // too, so that another instruction at the top, such as a style sheet, is not replaced.
  return node.Type() == vexo::XmlNodeType::ProcessingInstruction && node.NameIs(L"xml");
}

}  // namespace

// ---- CUM

CUM::CUM(CPult* pult) : Pult(pult) {}
// Defined here, where Slot.h is included: the header only declares CSlot, and destroying the slot
// lists needs the complete type.
CUM::~CUM() = default;

void CUM::XMLLoad(const XmlNode& element) {
  Element = element;
  const XmlNode& e = vexo::detail::ElementOf(element, kUmLevel);
  vexo::detail::ReadInt(e, kUmLevel, L"Number", Number);
  vexo::detail::ReadFlag(e, kUmLevel, L"NoAdmin", NoAdmin);
  vexo::detail::ReadText(e, kUmLevel, L"Note", Note);
  for (XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(L"Slot")) continue;
    auto slot = std::make_unique<CSlot>(this);
    slot->XMLLoad(child);
    // The number is known only after the slot has loaded itself, so the check comes here, and a
    // duplicate is destroyed at the end of this pass.
    if (FindSlot(slot->Number) != nullptr) {
      if (Pult != nullptr && Pult->Doc != nullptr)
        Pult->Doc->ReportMessage(
            vexo::Format(L"Slot %d already exist in UM %d:%d", slot->Number, Pult->Number, Number), 1);
      continue;
    }
    Slots.push_back(std::move(slot));
  }
}

void CUM::XMLSave() {
  const XmlNode& e = vexo::detail::ElementOf(Element, kUmLevel);
  vexo::detail::WriteInt(e, kUmLevel, L"Number", Number);
  vexo::detail::WriteInt(e, kUmLevel, L"NoAdmin", NoAdmin);
  vexo::detail::WriteText(e, kUmLevel, L"Note", Note);
  if (Param) Param->Save();
}

void CUM::Reset() {
  NoAdmin = 0;
  Number = 0;
  Note.clear();
  Pult = nullptr;
  // The slots are moved and not destroyed, but FindSlot no longer sees them. With Pult now null,
  // CDev::Target also refuses devices whose slot still points to this controller.
  for (auto& slot : Slots) m_detached.push_back(std::move(slot));
  Slots.clear();
}

CSlot* CUM::FindSlot(std::int32_t number) const {
  for (const auto& slot : Slots)
    if (slot->Number == number) return slot.get();
  return nullptr;
}

CSlot* CUM::FindRelaySlot() const {
  // List order decides between several linked relay slots, so CDisp::Sort can change which one a
  // route takes.
  for (const auto& slot : Slots)
    if (slot->Linked != nullptr && CSlot::IsRelayType(slot->TypSlot)) return slot.get();
  return nullptr;
}

void CUM::LoadSettings() {
  if (Param) Param->Load();
  for (const auto& slot : Slots) slot->LoadSettings();
}

bool CUM::IsModified() const {
  return Modified || std::any_of(Slots.begin(), Slots.end(), [](const auto& s) { return s->Modified; });
}

void CUM::ClearModified() {
  Modified = false;
  for (const auto& slot : Slots) {
    slot->Modified = false;
    // Lifts listed as devices carry no entry; none is made to clear a mark they never had.
    for (CDev* dev : slot->Devs.Devs)
      if (dev->Doc().Modified) dev->DocForWrite().Modified = false;
  }
}

// ---- CPult

CPult::CPult(std::int32_t number, CDisp* doc) : Number(number), Doc(doc) {}

CPult::~CPult() = default;

void CPult::XMLLoad(const XmlNode& element) {
  Element = element;
  const XmlNode& e = vexo::detail::ElementOf(element, kPultLevel);
  // Read before the children, because the duplicate warnings below them name this number.
  vexo::detail::ReadInt(e, kPultLevel, L"Number", Number);
  vexo::detail::ReadText(e, kPultLevel, L"Name", Name);
  vexo::detail::ReadFlag(e, kPultLevel, L"Default", Default);
  TakenNumbers taken;
  // Loading adds to the list without emptying it, so controllers already present count as taken.
  for (const auto& um : UMs) taken.insert(um->Number);
  for (XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(L"Um")) continue;
    auto um = std::make_unique<CUM>(this);
    um->XMLLoad(child);
    // An absent Number leaves 0, so of two controllers without one the second is dropped as a
    // duplicate of UM 0. Its slots go with it, but its element stays in the DOM and is still
    // written by XMLSaveFile.
    if (!taken.insert(um->Number).second) {
      if (Doc != nullptr)
        Doc->ReportMessage(vexo::Format(L"UM %d already exist in subnet %d", um->Number, Number), 1);
      continue;
    }
    UMs.push_back(std::move(um));
  }
}

void CPult::XMLSave() {
  const XmlNode& e = vexo::detail::ElementOf(Element, kPultLevel);
  vexo::detail::WriteInt(e, kPultLevel, L"Number", Number);
  vexo::detail::WriteText(e, kPultLevel, L"Name", Name);
  vexo::detail::WriteInt(e, kPultLevel, L"Default", Default != 0 ? 1 : 0);
  if (Param) Param->Save();
}

void CPult::XMLCreate() {
  if (Doc == nullptr) throw ErrorXML::FromTextElement(L"Error create", vexo::xmlcode::kPointer, L"Pult");
  // The element must be kept before XMLSave runs, since that writes the fields into it.
  Element = vexo::detail::CreateChild(Doc->m_XMLDOM, Doc->Element, L"Pult");
  XMLSave();
}

void CPult::ClearUMs() {
  // UMLock is an auto-reset event used as a lock: Wait takes it and Set gives it back. It knows no
  // owner, so a thread that already holds it would block here for good.
  UMLock.Wait();
  UMs.clear();
  UMLock.Set();
}

CUM* CPult::FindUM(std::int32_t number) const {
  for (const auto& um : UMs)
    if (um->Number == number) return um.get();
  return nullptr;
}

CSlot* CPult::FindSlot(std::int32_t um, std::int32_t slot) const {
  const CUM* found = FindUM(um);
  return found != nullptr ? found->FindSlot(slot) : nullptr;
}

void CPult::ResolveSlotLinks() {
  // Linked is a plain pointer into this console's own tree, so this must run again after
  // controllers or slots are added or removed. A negative LinkUM means no link. Until a link is
  // resolved, FindRelaySlot passes over its slot and routes through it are not found.
  for (const auto& um : UMs)
    for (const auto& slot : um->Slots)
      slot->Linked = slot->LinkUM >= 0 ? FindSlot(slot->LinkUM, slot->LinkSlot) : nullptr;
}

void CPult::LoadSettings() {
  if (Param) Param->Load();
  for (const auto& um : UMs) um->LoadSettings();
}

bool CPult::IsModified() const {
  return Modified || std::any_of(UMs.begin(), UMs.end(), [](const auto& u) { return u->IsModified(); });
}

void CPult::ClearModified() {
  Modified = false;
  for (const auto& um : UMs) um->ClearModified();
}

// ---- CDisp

CDisp::CDisp() = default;

CDisp::~CDisp() {
  // The element handle is let go before its document. The consoles are cleared here and not left
  // to the member destructors, so their Doc pointer still leads to an existing object while they
  // are destroyed.
  Param.reset();
  Element = {};
  m_XMLDOM = {};
  Clear();
}

// Walks from the wanted controller towards the root, one relay link at a time, and returns the
// slot where the last link lands. If controller 3 links to a slot of 2, and 2 to a slot of 1, the
// root, the second hop ends the loop and that slot of 1 is the result.
CSlot* CDisp::FindRoute(CPult& pult, std::int32_t um) {
  CUM* current = pult.FindUM(um);
  if (current == nullptr || current->Number == pult.RootUM) return nullptr;
  CSlot* linked = nullptr;
  for (int hops = 1; current->Number != pult.RootUM; ++hops) {
    // Relay links may form a ring that never meets the root; the count ends such a walk after 99
    // hops.
    if (hops > kMaxHops) return nullptr;
    const CSlot* relay = current->FindRelaySlot();
    if (relay == nullptr) return nullptr;
    // Needs no null check, because FindRelaySlot returns only slots whose link is set.
    linked = relay->Linked;
    current = linked->UM;
    if (current == nullptr) return nullptr;
  }
  return linked;
}

void CDisp::ReportMessage(const std::wstring&, int) {}

void CDisp::XMLCreateDoc() {
  m_XMLDOM = vexo::XmlDocument::Create();
  if (!m_XMLDOM) throw ErrorXML(L"Error create XML parsers", vexo::xmlcode::kFail);
  const XmlNode pi =
      m_XMLDOM.CreateProcessingInstruction(L"xml", L"version=\"1.0\" encoding=\"windows-1251\"");
  if (!pi) throw ErrorXML(L"createProcessingInstruction", vexo::xmlcode::kFail);
  if (!m_XMLDOM.AppendChild(pi)) throw ErrorXML(L"appendChild", vexo::xmlcode::kFail);
}

void CDisp::XMLLoadFile(const std::filesystem::path& path) {
  if (!m_XMLDOM) throw ErrorXML(L"m_XMLDOM->load", vexo::xmlcode::kPointer);
  const vexo::XmlResult r = m_XMLDOM.LoadFile(path);
  if (!r) throw ErrorXML(L"m_XMLDOM->load", r.code);
  XMLLoadDoc();
}

void CDisp::XMLNew() {
  if (!m_XMLDOM) throw ErrorXML(L"m_XMLDOM->loadXML", vexo::xmlcode::kPointer);
  const vexo::XmlResult r = m_XMLDOM.LoadText(kNewText);
  if (!r) throw ErrorXML(L"m_XMLDOM->loadXML", r.code);
  XMLLoadDoc();
}

void CDisp::XMLLoadDoc() {
  // XMLLoad compares new consoles with those in the list, so without this a reload would drop
  // every console whose number is already there as a duplicate.
  Clear();
  for (XmlNode n = m_XMLDOM.FirstChild(); n; n = n.NextSibling()) {
    if (n.IsElement() && n.NameIsNoCase(L"Disp")) {
      XMLLoad(n);
      return;
    }
  }
}

void CDisp::XMLLoad(const XmlNode& element) {
  Element = element;
  const XmlNode& e = vexo::detail::ElementOf(element, kDispLevel);
  vexo::detail::ReadInt(e, kDispLevel, L"Number", Number);
  vexo::detail::ReadText(e, kDispLevel, L"Name", Name);
  TakenNumbers taken;
  for (const auto& pult : Pults) taken.insert(pult->Number);
  for (XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(L"Pult")) continue;
    // The console gets its document at once, because loading its children reports duplicates
    // through it.
    auto pult = std::make_unique<CPult>(0, this);
    pult->XMLLoad(child);
    // The first console with a number wins; a later one is destroyed with everything loaded below
    // it.
    if (!taken.insert(pult->Number).second) {
      ReportMessage(vexo::Format(L"Subnet %d already exist in structure", pult->Number), 1);
      continue;
    }
    Pults.push_back(std::move(pult));
  }
}

void CDisp::XMLSave() {
  const XmlNode& e = vexo::detail::ElementOf(Element, kDispLevel);
  vexo::detail::WriteInt(e, kDispLevel, L"Number", Number);
  vexo::detail::WriteText(e, kDispLevel, L"Name", Name);
  if (Param) Param->Save();
}

// Works on a second document parsed from the text of the first, so the line breaks and the new
// declaration never enter m_XMLDOM.
void CDisp::XMLSaveFile(const std::filesystem::path& path) {
  vexo::XmlDocument out = vexo::XmlDocument::Create();
  if (!out) throw ErrorXML(L"Error create XML parsers from save", vexo::xmlcode::kFail);
  // The breaks put in below are text nodes of the copy; keeping them keeps them in the file.
  out.SetPreserveWhiteSpace(true);
  if (!m_XMLDOM) throw ErrorXML(L"Error read XML string", vexo::xmlcode::kPointer);
  std::wstring text = BreakBetweenTags(m_XMLDOM.Text(vexo::XmlLayout::Raw));
  vexo::XmlResult r = out.LoadText(text);
  if (!r) throw ErrorXML(L"loadXML", r.code);
  // An empty document ends here with an error, before anything is written to the path.
  const XmlNode first = out.FirstChild();
  if (!first) throw ErrorXML(L"get_firstChild", vexo::xmlcode::kFail);
  const XmlNode declaration = out.CreateProcessingInstruction(L"xml", kUtf8Declaration);
  if (!declaration) throw ErrorXML(L"createProcessingInstruction", vexo::xmlcode::kFail);
  if (IsDeclaration(first)) {
    // The old declaration may name another encoding, such as the windows-1251 that XMLCreateDoc
    // sets, while the file is to be declared as UTF-8.
    if (!out.Node().ReplaceChild(declaration, first)) throw ErrorXML(L"replaceChild", vexo::xmlcode::kFail);
  } else {
    // A document without a declaration keeps its first node: the declaration goes before it.
    r = out.LoadText(L"<?xml " + std::wstring(kUtf8Declaration) + L"?>" + text);
    if (!r) throw ErrorXML(L"loadXML", r.code);
  }
  r = out.Save(path, vexo::XmlLayout::Raw);
  if (!r) throw ErrorXML(L"Error save XML configuration", r.code);
  // Comes last: each failure above throws, so the marks stay set and the document still counts as
  // unsaved.
  ClearModified();
}

void CDisp::XMLCreate() {
  if (!m_XMLDOM) throw ErrorXML(L"Error query interface IXMLDOMNode from IXMLDOMDocument", 0);
  // Must be set before XMLSave, which writes Number and Name into this element.
  Element = vexo::detail::CreateChild(m_XMLDOM, m_XMLDOM.Node(), L"Disp");
  XMLSave();
}

void CDisp::GetXML(std::wstring& text) const {
  if (!m_XMLDOM) throw ErrorXML(L"Error read XML string", vexo::xmlcode::kPointer);
  text = m_XMLDOM.Text(vexo::XmlLayout::Raw);
}

void CDisp::Clear() { Pults.clear(); }

void CDisp::Sort() {
  SortByNumber(Pults);
  for (const auto& pult : Pults) {
    SortByNumber(pult->UMs);
    for (const auto& um : pult->UMs) {
      SortByNumber(um->Slots);
      for (const auto& slot : um->Slots) {
        auto& devs = slot->Devs.Devs;
        // The device list holds plain pointers, so only their order changes and no device moves.
        std::stable_sort(devs.begin(), devs.end(),
                         [](const CDev* a, const CDev* b) { return a->Addr < b->Addr; });
        SortByNumber(slot->CLLLinks.Links);
        auto& net = slot->NetLinks.Links;
        std::stable_sort(net.begin(), net.end(), [](const auto& a, const auto& b) { return a->UM < b->UM; });
      }
    }
  }
}

void CDisp::LoadSettings() {
  // Settings load from the top down, each record's own before those of the records below it.
  if (Param) Param->Load();
  for (const auto& pult : Pults) pult->LoadSettings();
}

CPult* CDisp::FindPult(std::int32_t number) const {
  for (const auto& pult : Pults)
    if (pult->Number == number) return pult.get();
  return nullptr;
}

CDev* CDisp::FindDev(std::int32_t pult, std::int32_t um, std::int32_t slot, std::int32_t addr) const {
  const CPult* p = FindPult(pult);
  // Each step searches its list from the front, and a missing console, controller or slot gives
  // null just as a missing device does.
  const CSlot* s = p != nullptr ? p->FindSlot(um, slot) : nullptr;
  if (s == nullptr) return nullptr;
  for (CDev* dev : s->Devs.Devs)
    if (dev->Addr == addr) return dev;
  return nullptr;
}

bool CDisp::IsModified() const {
  // A mark on a console or anything it reports as modified is enough; the search stops at the
  // first one found.
  return Modified || std::any_of(Pults.begin(), Pults.end(), [](const auto& p) { return p->IsModified(); });
}

void CDisp::ClearModified() {
  Modified = false;
  // The marks below must go too, since IsModified looks down the tree and a single one left would
  // keep the whole document modified.
  for (const auto& pult : Pults) pult->ClearModified();
}
