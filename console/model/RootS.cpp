/*
 * Builds a second tree from the working one and writes it as XML in the form the maintenance
 * service takes. BuildFromStruct fills the nodes, either one lift's chain or the whole park.
 * CRootS::XMLSave then walks them from the root down, and each node class saves its stored
 * attributes before stripping those that do not belong. Lifts read the cloud and domain flags, the
 * user and the document from the root while saving, so the root must be filled first.
 */
#include "console/model/RootS.h"

#include "common/link/errors/ErrorXML.h"
#include "console/model/XmlAttr.h"

namespace {

constexpr std::wstring_view kLiftTag = CLiftB::kTag;
constexpr const wchar_t* kListStatus = L"ListStatus";
constexpr const wchar_t* kStatus = L"Status";

// Removed from a point's element once the base class has saved it. A new display setting written
// there needs its name here too, or it stays in the posted text.
constexpr const wchar_t* kPointConsoleAttrs[] = {
    L"TestMoveLift", L"IDPult",      L"NameLock", L"AskLift", L"SpeakGDP",
    L"TypViewLift",  L"SizeLiftGrp", L"FonGrp",   L"AvtoGGS", L"DisGrad",
};
constexpr const wchar_t* kNetworkAttrs[] = {L"SubNet", L"UM", L"Slot", L"Addr"};

template <std::size_t N>
void RemoveAll(const vexo::XmlNode& e, const wchar_t* const (&names)[N]) {
  for (const wchar_t* n : names) e.RemoveAttribute(n);
}

// Saves the node, first giving it an element under its parent's when it has none.
template <typename Node>
void SaveNode(Node& node) {
  if (node.m_element)
    node.XMLSave();
  else
    node.XMLCreate();
}

// The lift's fields the service knows.
void CopyLift(CLiftB& to, const CLiftB& from) {
  // Copied field by field rather than by assignment, so the target keeps its own parent and
  // element. A field added to CLiftB reaches the service only if it is added here.
  to.IdDB = from.IdDB;
  to.Name = from.Name;
  to.ID = from.ID;
  to.SubNet = from.SubNet;
  to.UM = from.UM;
  to.Slot = from.Slot;
  to.Addr = from.Addr;
  to.IDPro = from.IDPro;
  // The service knows a lift of the cloud by its unit identifier.
  to.Ident = from.Ident;
  to.GUID = from.GUID;
  to.Access = from.Access;
  to.InsContr = from.InsContr;
  to.Typ = from.Typ;
  to.TotLvlUnder = from.TotLvlUnder;
  // The loop deduces one pointer-to-member type, so the list can hold only members of the same
  // type.
  for (auto field : {&CLiftB::NameLock, &CLiftB::Owner, &CLiftB::Model, &CLiftB::Wight, &CLiftB::SignalMan,
                     &CLiftB::FactoryNumLU, &CLiftB::Comment})
    to.*field = from.*field;
  to.CopyReferences(from);
}

// Carries over just IdDB and Name, which is all that points, streets and houses take from the
// working tree here. The new node passes from make() to the parent through release().
template <typename Child, typename Parent, typename Make>
Child* AddNode(Parent& parent, const CNodeB& from, Make make) {
  auto* child = static_cast<Child*>(parent.AddChild(make().release()));
  child->IdDB = from.IdDB;
  child->Name = from.Name;
  return child;
}

// The static cast holds because the server tree's houses are CHomeS, whose CreateLift makes a
// CLiftS. A house of another class must not be passed.
CLiftS* AddLift(CHomeB& home, const CLiftB& from) {
  auto* lift = static_cast<CLiftS*>(home.AddChild(home.CreateLift().release()));
  CopyLift(*lift, from);
  return lift;
}

}  // namespace

void CLiftS::XMLSave() {
  CLiftB::XMLSave();
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kLiftTag);
  const auto* root = dynamic_cast<const CRootS*>(FindRootB(this));
  // Picks one identity for the lift. With UseCloud and identifier 70001, "Ident" is set and the
  // index and network address go. With identifier 0 and IDPro 12, only the network address goes.
  // With both 0, the network address stays and "IDPro" goes. An identifier above 2147483647 turns
  // negative in the cast and counts as absent.
  const bool byIdent =
      root && (root->UseCloud || root->UseDomain) && static_cast<std::int32_t>(Ident.Number()) > 0;
  if (byIdent) {
    vexo::XmlSetAlways(e, kLiftTag, L"Ident", static_cast<std::int32_t>(Ident.Number()));
    RemoveAll(e, kNetworkAttrs);
    e.RemoveAttribute(L"IDPro");
  } else if (IDPro > 0) {
    RemoveAll(e, kNetworkAttrs);
  } else {
    e.RemoveAttribute(L"IDPro");
  }
  XmlSetText(e, Note, kLiftTag, L"Note");
  XmlSetText(e, root ? root->m_user : std::wstring(), kLiftTag, L"User");
  if (!FaultTexts.empty()) {
    const vexo::XmlDocument doc = root ? root->m_document : vexo::XmlDocument();
    const vexo::XmlNode list = CreateElementIn(doc, e, kListStatus);
    for (const std::wstring& text : FaultTexts) {
      const vexo::XmlNode status = vexo::RequireElement(CreateElementIn(doc, list, kStatus), kStatus);
      vexo::XmlSetAlways(status, kStatus, L"Name", text);
    }
  }
  e.RemoveAttribute(L"Typ");
  e.RemoveAttribute(L"Access");
}

void CStreetS::XMLSave() {
  // The base save comes first, since it would write the attribute back after an earlier removal.
  CStreetB::XMLSave();
  m_element.RemoveAttribute(L"Fon");
}

void CPunctS::XMLSave() {
  CPunctB::XMLSave();
  RemoveAll(m_element, kPointConsoleAttrs);
}

void CRootS::Message(const std::wstring& text, bool show) {
  if (m_messages) m_messages->Message(text, show);
}

void CRootS::MessageF(const std::wstring& text, std::uint32_t code, bool show) {
  if (m_messages) m_messages->MessageF(text, code, show);
}

void CRootS::XMLSave() {
  // The root must already have its element; unlike the nodes below, it is not given one here.
  const vexo::XmlNode& e = vexo::RequireElement(m_element, kTag);
  vexo::XmlSetAlways(e, kTag, L"ContentType", m_contentKind == kRequest ? L"request" : L"structure");
  CRootB::XMLSave();
  // Parents are saved before their children, because a new element is hung under the parent's and
  // that one has to exist by then.
  for (CNodeB* p : m_children) {
    auto& point = static_cast<CPunctB&>(*p);
    SaveNode(point);
    for (CNodeB* s : point.m_children) {
      auto& street = static_cast<CStreetB&>(*s);
      SaveNode(street);
      for (CNodeB* h : street.m_children) {
        auto& home = static_cast<CHomeB&>(*h);
        SaveNode(home);
        for (CNodeB* l : home.m_children) SaveNode(static_cast<CLiftB&>(*l));
      }
    }
  }
  // The console's own settings stay in its local copy.
  RemoveFields(e, kConsoleSettings);
}

bool BuildFromStruct(const CRootB& working, CRootS& server, const CLiftB* lift, std::wstring_view reason,
                     const std::vector<std::wstring>& faultTexts, std::wstring_view user) {
  if (server.m_contentKind != CRootS::kRequest && server.m_contentKind != CRootS::kStructure) return true;
  // A null lift or a gap in the chain leaves the remaining pointers null. Only a request looks at
  // them; a structure may be built with no lift at all.
  const CNodeB* home = lift ? lift->m_parent : nullptr;
  const CNodeB* street = home ? home->m_parent : nullptr;
  const CNodeB* point = street ? street->m_parent : nullptr;
  if (server.m_contentKind == CRootS::kRequest) {
    // Checked before the server tree is touched.
    if (!home) throw ErrorXML(L"Bad struct pHome == 0", 0);
    if (!street) throw ErrorXML(L"Bad strucy pStreet == 0", 0);
    if (!point) throw ErrorXML(L"Bad struct pPunct == 0", 0);
  }
  server.Clear();
  server.GUID = working.GUID;
  server.IdDB = working.IdDB;
  server.Name = working.Name;
  server.UseCloud = working.UseCloud;
  server.UseDomain = working.UseDomain;
  server.m_user = std::wstring(user);
  if (server.m_contentKind == CRootS::kRequest) {
    // Each lambda calls the factory of the node just added, so every level gets the class whose
    // save strips its attributes.
    auto* p = AddNode<CPunctB>(server, *point, [&] { return server.CreatePunct(); });
    auto* s = AddNode<CStreetB>(*p, *street, [&] { return p->CreateStreet(); });
    auto* h = AddNode<CHomeB>(*s, *home, [&] { return s->CreateHome(); });
    CLiftS* l = AddLift(*h, *lift);
    l->Note = std::wstring(reason);
    l->FaultTexts = faultTexts;
    return true;
  }
  // Lifts of a structure keep an empty Note and no fault texts, so their save makes no
  // "ListStatus"; the lift and reason arguments are not used here.
  for (const CNodeB* wp : working.m_children) {
    auto* p = AddNode<CPunctB>(server, *wp, [&] { return server.CreatePunct(); });
    for (const CNodeB* ws : static_cast<const CNodeTreeB*>(wp)->m_children) {
      auto* s = AddNode<CStreetB>(*p, *ws, [&] { return p->CreateStreet(); });
      for (const CNodeB* wh : static_cast<const CNodeTreeB*>(ws)->m_children) {
        auto* h = AddNode<CHomeB>(*s, *wh, [&] { return s->CreateHome(); });
        for (const CNodeB* wl : static_cast<const CNodeTreeB*>(wh)->m_children)
          AddLift(*h, *static_cast<const CLiftB*>(wl));
      }
    }
  }
  return true;
}
