/*
 * Loads the users document into a tree of records and writes each record back into the XML element
 * it came from. LoadXMLText parses first, then clears and refills the table; the list loads build
 * a record, let it read its element and only then add it. Once a list's users are read, their
 * source keys become pointers and the list is ordered by chain depth, which relies on those links
 * forming no cycle. Saving goes record by record: a list's XMLSave only checks its element, and a
 * new user or subscription needs XMLCreate before it can be saved.
 */
#include "console/users/TabUserDisp.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <unordered_set>

#include "common/link/errors/ErrorXML.h"
#include "console/model/XmlAttr.h"
#include "platform/text/Format.h"

namespace {

constexpr std::uint32_t kStrLoadXml = 41083;
constexpr std::uint32_t kStrAppendChild = 41081;
constexpr std::uint32_t kStrSourceCycle = 49901;

// Emptying the vector after the deletes leaves no dangling pointers, so a repeated call does
// nothing.
template <typename Node>
void DeleteAll(CNodeVector& nodes) {
  for (CNodeB* n : nodes) delete n;
  nodes.clear();
}

}  // namespace

bool NamesEqualNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// ---- the document

CTabUserDisp::CTabUserDisp() : CRootB(nullptr), Users(this), Groups(this) {}

// The body runs before the members are destroyed, so the records go while both lists and this
// table still exist.
CTabUserDisp::~CTabUserDisp() {
  Users.DeleteUsers();
  Groups.DeleteGroups();
}

// m_document, m_element and the table's own modified flag are left as they are.
void CTabUserDisp::Clear() {
  Users.DeleteUsers();
  Groups.DeleteGroups();
  DeleteAll<CProfilesP>(m_children);
  Name.clear();
  IdDB = 0;
}

// Adds to what the table already holds, so a reload has to call Clear first, as LoadXMLText does.
void CTabUserDisp::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    if (child.NameIsNoCase(CUserDispTab::kTag)) {
      Users.XMLLoad(child);
    } else if (child.NameIsNoCase(CGroupDispTab::kTag)) {
      Groups.XMLLoad(child);
    } else if (child.NameIsNoCase(CProfilesP::kTag)) {
      // Held by unique_ptr until it is fully read: if its load throws, this list is freed and the
      // ones added before it stay.
      auto list = std::make_unique<CProfilesP>(this);
      list->XMLLoad(child);
      AddChild(list.release());
    }
  }
}

void CTabUserDisp::XMLSave() { vexo::RequireElement(m_element, kTag); }

bool CTabUserDisp::IsModified() const { return m_modified || Users.IsModified() || Groups.IsModified(); }

void CTabUserDisp::ClearModified() {
  m_modified = false;
  Users.ClearModified();
  Groups.ClearModified();
}

void CTabUserDisp::LoadXMLText(std::wstring_view text) {
  // Parsed apart, so that a text the parser refuses leaves the document and the nodes as they were.
  vexo::XmlDocument parsed = vexo::XmlDocument::Create();
  if (parsed.IsNull()) throw ErrorXML::FromRes(kStrLoadXml, vexo::xmlcode::kFail);
  const vexo::XmlResult result = parsed.LoadText(text);
  if (!result) throw ErrorXML::FromRes(kStrLoadXml, result.code);
  // From here the old content is given up: an ErrorXML out of XMLLoad leaves the new document in
  // place, partly read.
  m_document = parsed;
  Clear();
  for (vexo::XmlNode n = m_document.FirstChild(); n; n = n.NextSibling())
    if (n.IsElement() && n.NameIsNoCase(kTag)) {
      XMLLoad(n);
      return;
    }
}

// A point can stand in the common list and in users' personal lists, so both are visited. The cast
// relies on Users holding nothing but CUserDisp nodes.
void CTabUserDisp::RemovePunctFromProfiles(std::int32_t idPunct) {
  if (CProfilesP* list = Profiles()) list->RemovePunct(idPunct);
  for (CNodeB* u : Users.m_children)
    if (CProfilesP* list = static_cast<CUserDisp*>(u)->Profiles()) list->RemovePunct(idPunct);
}

void CTabUserDisp::RemoveLiftFromPunct(std::int32_t idPunct, const GuidBytes& guid) {
  if (CProfilesP* list = Profiles()) list->RemoveLiftFromPunct(idPunct, guid);
  for (CNodeB* u : Users.m_children)
    if (CProfilesP* list = static_cast<CUserDisp*>(u)->Profiles()) list->RemoveLiftFromPunct(idPunct, guid);
}

// ---- users

CUserDispTab::CUserDispTab(CTabUserDisp* table) : CNodeTreeB(table), m_pTab(table) {}

void CUserDispTab::DeleteUsers() { DeleteAll<CUserDisp>(m_children); }

void CUserDispTab::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(CUserDisp::kTag)) continue;
    auto user = std::make_unique<CUserDisp>(this);
    user->XMLLoad(child);
    AddChild(user.release());
  }
  // Resolved only after the whole list is read, because a user may name a source that stands later
  // in the element.
  ResolveSources();
  std::vector<std::pair<int, CNodeB*>> byDepth;
  byDepth.reserve(m_children.size());
  for (CNodeB* c : m_children) {
    // Counts the links up to the top of the chain: if C takes from B and B from A, then A gets 0,
    // B 1 and C 2. The loop ends because ResolveSources lets no cycle through.
    int depth = 0;
    for (const CUserDisp* p = static_cast<CUserDisp*>(c)->m_pSrc; p; p = p->m_pSrc) ++depth;
    byDepth.emplace_back(depth, c);
  }
  // A source is always one level above its heir, so it ends up before it; users of equal depth
  // keep their document order.
  std::stable_sort(byDepth.begin(), byDepth.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < byDepth.size(); ++i) m_children[i] = byDepth[i].second;
}

void CUserDispTab::ResolveSources() {
  // All links are dropped first, since the cycle test below must see only links set in this pass.
  for (CNodeB* c : m_children) static_cast<CUserDisp*>(c)->m_pSrc = nullptr;
  // Links are set one by one; a link whose source already reaches the user through the links set
  // so far would close a cycle, and every chain walk would run forever: it is left out.
  for (CNodeB* c : m_children) {
    auto* user = static_cast<CUserDisp*>(c);
    // Key 0 means no source; a user that names its own key is left unlinked without a message.
    if (user->IdDBSrc == 0 || user->IdDBSrc == user->IdDB) continue;
    CUserDisp* source = nullptr;
    // With duplicate keys the first user in the list wins. A key that matches nobody leaves the
    // pointer null, while IdDBSrc keeps its value.
    for (CNodeB* s : m_children)
      if (s->IdDB == user->IdDBSrc) {
        source = static_cast<CUserDisp*>(s);
        break;
      }
    if (!source) continue;
    // If A names B and B names A, A is linked first; then B's source A already reaches B, so B
    // stays without a source and the pair is reported.
    if (source == user || source->IsInSourceChain(user)) {
      if (m_pTab) m_pTab->Message(vexo::Format(StrFromRes(kStrSourceCycle), user->Name, source->Name), false);
      continue;
    }
    user->m_pSrc = source;
  }
}

void CUserDispTab::XMLSave() { vexo::RequireElement(m_element, kTag); }

// Among names differing only in case the list order decides, which after a load favours the user
// with the shorter source chain.
CUserDisp* CUserDispTab::FindByName(std::wstring_view name) const {
  for (CNodeB* c : m_children)
    if (NamesEqualNoCase(c->Name.Wide(), name)) return static_cast<CUserDisp*>(c);
  return nullptr;
}

// ---- groups

CGroupDispTab::CGroupDispTab(CTabUserDisp* table) : CNodeTreeB(table), m_pTab(table) {}

void CGroupDispTab::DeleteGroups() { DeleteAll<CGroupDisp>(m_children); }

void CGroupDispTab::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(CGroupDisp::kTag)) continue;
    auto group = std::make_unique<CGroupDisp>(this);
    group->XMLLoad(child);
    AddChild(group.release());
  }
  // Groups that share a Number stay in document order.
  std::stable_sort(m_children.begin(), m_children.end(), [](const CNodeB* a, const CNodeB* b) {
    return static_cast<const CGroupDisp*>(a)->Number < static_cast<const CGroupDisp*>(b)->Number;
  });
}

void CGroupDispTab::XMLSave() { vexo::RequireElement(m_element, kTag); }

CGroupDisp::CGroupDisp(CGroupDispTab* owner) : CNodeTreeB(owner), m_pTab(owner) {}

void CGroupDisp::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlAttrSnapshot e(vexo::RequireElement(node, kTag));
  vexo::XmlReadKeep(e, kTag, L"IdDB", IdDB);
  vexo::XmlReadKeep(e, kTag, L"Number", Number);
  vexo::XmlReadKeep(e, kTag, L"Name", Name, true);
  vexo::XmlReadKeep(e, kTag, L"Comm", Comm, true);
  vexo::XmlReadKeep(e, kTag, L"Flags", Flags);
}

// Writes the same attributes that XMLLoad reads; a field added to only one of the two would not
// survive a save and reload.
void CGroupDisp::XMLSave() {
  vexo::XmlAttrWriter e(vexo::RequireElement(m_element, kTag));
  vexo::XmlSetAlways(e, kTag, L"IdDB", IdDB);
  vexo::XmlSetAlways(e, kTag, L"Number", Number);
  vexo::XmlSetAlways(e, kTag, L"Name", Name);
  vexo::XmlSetAlways(e, kTag, L"Comm", Comm);
  vexo::XmlSetAlwaysUnsigned(e, kTag, L"Flags", Flags);
}

// ---- alerts

CTabAlertMsg::CTabAlertMsg(CUserDisp* user) : CNodeTreeB(user), m_pUser(user) {}

void CTabAlertMsg::XMLLoad(const vexo::XmlNode& node) {
  // The first element stays the one to which XMLCreate appends new subscriptions, even when a
  // later one adds its entries here.
  if (m_element.IsNull()) m_element = node;
  const vexo::XmlNode& e = vexo::RequireElement(node, kTag);
  for (vexo::XmlNode child = e.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(CAlertMsg::kTag)) continue;
    auto alert = std::make_unique<CAlertMsg>(this);
    // The owner key is not read from the alert's element but copied from the user, so the user's
    // IdDB must be read before its alerts.
    alert->OwnerNumber = m_pUser ? m_pUser->IdDB : 0;
    alert->XMLLoad(child);
    AddChild(alert.release());
  }
}

void CTabAlertMsg::XMLSave() { vexo::RequireElement(m_element, kTag); }

CAlertMsg::CAlertMsg(CTabAlertMsg* table) : CNodeTreeB(table), m_pTab(table) {}

void CAlertMsg::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  {
    // The snapshot lives only in this block, so it is gone before the children are loaded.
    const vexo::XmlAttrSnapshot e(vexo::RequireElement(node, kTag));
    vexo::XmlReadKeep(e, kTag, L"CodAlertMsg", CodAlertMsg);
    vexo::XmlReadKeep(e, kTag, L"NumMsg", NumMsg);
    vexo::XmlReadKeep(e, kTag, L"Comment", Comment, true);
    vexo::XmlReadKeep(e, kTag, L"Filter", Filter, true);
    vexo::XmlReadKeep(e, kTag, L"Annot", Annot, true);
    vexo::XmlReadKeep(e, kTag, L"Flags", Flags);
    vexo::XmlReadKeep(e, kTag, L"GroupMask", GroupMask);
    vexo::XmlReadKeep(e, kTag, L"Test", Test);
    vexo::XmlReadKeep(e, kTag, L"DelayNext", DelayNext);
  }
  for (vexo::XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || !child.NameIsNoCase(CAlertLift::kTag)) continue;
    auto lift = std::make_unique<CAlertLift>(this);
    lift->XMLLoad(child);
    AddChild(lift.release());
  }
}

// Covers the alert's own attributes only; its AlertLift children are saved by their own XMLSave.
void CAlertMsg::XMLSave() {
  vexo::XmlAttrWriter e(vexo::RequireElement(m_element, kTag));
  vexo::XmlSetAlways(e, kTag, L"CodAlertMsg", CodAlertMsg);
  vexo::XmlSetAlways(e, kTag, L"NumMsg", NumMsg);
  XmlSetText(e, Comment, kTag, L"Comment");
  XmlSetText(e, Filter, kTag, L"Filter");
  XmlSetText(e, Annot, kTag, L"Annot");
  vexo::XmlSetAlwaysUnsigned(e, kTag, L"Flags", Flags);
  vexo::XmlSetAlwaysUnsigned(e, kTag, L"GroupMask", GroupMask);
  vexo::XmlSetAlwaysUnsigned(e, kTag, L"Test", Test);
  vexo::XmlSetAlways(e, kTag, L"DelayNext", DelayNext);
}

namespace {

// An element made in the document and appended to the parent; ErrorXML 41078 or 41081.
vexo::XmlNode CreateChild(const vexo::XmlNode& parent, std::wstring_view tag) {
  // The element is made by the parent's own document; a parent without one is reported as a failed
  // creation.
  vexo::XmlDocument doc = parent.OwnerDocument();
  const vexo::XmlNode made = doc.IsNull() ? vexo::XmlNode() : doc.CreateElement(tag);
  if (made.IsNull()) throw ErrorXML::FromResElement(kStrXmlCreate, vexo::xmlcode::kFail, tag);
  const vexo::XmlNode appended = parent.AppendChild(made);
  if (appended.IsNull()) throw ErrorXML::FromResElement(kStrAppendChild, vexo::xmlcode::kFail, tag);
  return appended;
}

}  // namespace

// The users table must already have its element, as the new one goes under it. XMLSave writes into
// m_element, so it comes last; if it throws, the appended element stays in the document.
void CUserDisp::XMLCreate() {
  if (!m_pTab) throw ErrorXML::FromResElement(kStrXmlCreate, vexo::xmlcode::kPointer, kTag);
  m_element = CreateChild(m_pTab->m_element, kTag);
  XMLSave();
}

void CAlertMsg::XMLCreate() {
  CUserDisp* user = m_pTab ? m_pTab->m_pUser : nullptr;
  if (!user) throw ErrorXML::FromResElement(kStrXmlCreate, vexo::xmlcode::kPointer, CTabAlertMsg::kTag);
  // The user's first subscription also creates the table element, which is remembered so that
  // later ones reuse it. The user needs its own element by then, so a new user's XMLCreate must
  // run earlier.
  if (m_pTab->m_element.IsNull()) {
    m_pTab->m_element = CreateChild(user->m_element, CTabAlertMsg::kTag);
    m_pTab->XMLSave();
  }
  m_element = CreateChild(m_pTab->m_element, kTag);
  XMLSave();
}

void CAlertLift::XMLLoad(const vexo::XmlNode& node) {
  m_element = node;
  const vexo::XmlAttrSnapshot e(vexo::RequireElement(node, kTag));
  vexo::XmlReadKeep(e, kTag, L"CodAlertLift", CodAlertLift);
  vexo::XmlReadKeep(e, kTag, L"Filter", Filter, true);
  vexo::XmlReadKeep(e, kTag, L"Annot", Annot, true);
  vexo::XmlReadKeep(e, kTag, L"CodLift", CodLift);
}

// Rewrites the four attributes XMLLoad reads; one left out here would keep its old text in the
// document.
void CAlertLift::XMLSave() {
  vexo::XmlAttrWriter e(vexo::RequireElement(m_element, kTag));
  vexo::XmlSetAlways(e, kTag, L"CodAlertLift", CodAlertLift);
  XmlSetText(e, Filter, kTag, L"Filter");
  XmlSetText(e, Annot, kTag, L"Annot");
  vexo::XmlSetAlways(e, kTag, L"CodLift", CodLift);
}
