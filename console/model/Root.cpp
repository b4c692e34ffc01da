/*
 * Implements the root's lookups, its choice of the current point and the texts that describe the
 * connection. The lookups share WalkTree, which visits the tree in a fixed order and ends at the
 * first match, so among nodes with equal keys the earliest one wins. m_curPunct is the state most
 * of the rest depends on: selection sets it, while HasLiftAt and GetCaption read it and accept
 * null. Messages to the operator go through the shell, and a change of view kind is posted to the
 * GUI thread.
 */
#include "console/model/Root.h"

#include "common/link/errors/ErrorXML.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Street.h"

namespace {

constexpr std::uint32_t kStrFirstProfileKind = 34196;  // TypProfil 2; 3 to 7 follow

// Every working node of the tree in walk order (point, its streets, each street then its houses,
// each house then its lifts) until the visitor says stop.
template <typename Visit>
void WalkTree(const CRootB& root, Visit visit) {
  for (CNodeB* p : root.m_children) {
    if (visit(p)) return;
    // The casts are unchecked: they hold because points, streets and houses all have children and
    // lifts sit exactly four levels below the root. A true from the visitor returns from the
    // function and so ends all the nested loops at once.
    for (CNodeB* s : static_cast<CNodeTreeB*>(p)->m_children) {
      if (visit(s)) return;
      for (CNodeB* h : static_cast<CNodeTreeB*>(s)->m_children) {
        if (visit(h)) return;
        for (CNodeB* l : static_cast<CNodeTreeB*>(h)->m_children)
          if (visit(l)) return;
      }
    }
  }
}

// The node's address-tree item; 0 for a node of no working class.
std::uint32_t TreeItem(const CNodeB* node) {
  if (const auto* p = dynamic_cast<const CPunct*>(node)) return p->m_treeItem;
  if (const auto* s = dynamic_cast<const CStreet*>(node)) return s->m_treeItem;
  if (const auto* h = dynamic_cast<const CHome*>(node)) return h->m_treeItem;
  if (const auto* l = dynamic_cast<const CLift*>(node)) return l->m_treeItem;
  return 0;
}

}  // namespace

CRoot::CRoot(RootEnv env, std::unique_ptr<IUsersTable> users) : m_users(std::move(users)), m_env(env) {
  // The network descriptions reach the server through this root unless told otherwise.
  if (!m_env.server) m_env.server = this;
}

CRoot::~CRoot() {
  // The sender's last frame leaves through the receiver's socket, which as the later member
  // would go first: a root dropped with its remote link up stops the link here.
  StopLinks();
  // No asynchronous call may outlive the root: wait for the one that is running.
  m_asyncCall.reset();
  m_struct.Clear();
  m_users.reset();
  m_events.clear();
}

void CRoot::XMLLoad(const vexo::XmlNode& node) {
  const vexo::XmlNode held = node;
  CRootB::XMLLoad(held);
  // Restarting the count makes a repeated load replace the list instead of extending it. The order
  // of the add calls is the order IndexOfProvider and ProviderKind report.
  m_providerCount = 0;
  auto add = [this](int kind) { m_providers[static_cast<std::size_t>(m_providerCount++)] = kind; };
  if (Providers == 0) {
    if (UseCloud || UseDomain) {
      add(3);
    } else {
      add(1);
      add(2);
    }
  } else {
    // Bits 1 and 2 select kinds 1 and 2, and either of the bits 4 and 8 selects kind 3. Providers
    // 5 gives the list 1, 3; Providers 12 gives a single 3, so the three places of m_providers are
    // enough.
    if (Providers & 1) add(1);
    if (Providers & 2) add(2);
    if (Providers & 12) add(3);
  }
}

void CRoot::Message(const std::wstring& text, bool show) {
  Shell().Put(text);
  if (show) Shell().StopBox(text);
}

void CRoot::MessageF(const std::wstring& text, std::uint32_t code, bool show) {
  const std::wstring line = FormatWinError(text, code);
  Shell().Put(line);
  if (show) Shell().StopBox(line);
}

int CRoot::IndexOfProvider(int kind) const {
  for (int i = 0; i < m_providerCount; ++i)
    if (m_providers[static_cast<std::size_t>(i)] == kind) return i;
  return -1;
}

// The argument is compared by address and never dereferenced; the item is read from the node found
// in the tree. A pointer to a node that is no longer there simply gives 0.
std::uint32_t CRoot::GetNodeKey(const CNodeB* node) const {
  std::uint32_t item = 0;
  WalkTree(*this, [&](const CNodeB* n) {
    if (n != node) return false;
    item = TreeItem(n);
    return true;
  });
  return item;
}

std::int32_t CRoot::GetTypeByKey(std::uint32_t item) const {
  // 0 is no item: nodes outside the address tree hold it.
  if (item == 0) return 0;
  std::int32_t type = 0;
  WalkTree(*this, [&](const CNodeB* n) {
    if (TreeItem(n) != item) return false;
    type = n->GetType();
    return true;
  });
  return type;
}

CLift* CRoot::FindLiftByUnitKey(std::uint64_t key) const {
  CLift* found = nullptr;
  WalkTree(*this, [&](CNodeB* n) {
    auto* lift = dynamic_cast<CLift*>(n);
    if (!lift) return false;
    // Both halves pass through an unsigned 32-bit value, so a negative Ident cannot spread its
    // sign over the high word. Ident 5 with IDPro 2 gives 0x0000000200000005.
    const std::uint64_t unitKey = static_cast<std::uint32_t>(lift->IdentNumber()) |
                                  (static_cast<std::uint64_t>(static_cast<std::uint32_t>(lift->IDPro)) << 32);
    if (unitKey != key) return false;
    found = lift;
    return true;
  });
  return found;
}

bool CRoot::HasLiftAt(const CLift* lift) const {
  if (!lift || !m_curPunct) return false;
  // The match is by network address, not by object: a different CLift at the same SubNet, UM, Slot
  // and Addr counts too.
  return m_curPunct->FindLiftByAddr(lift->SubNet, lift->UM, lift->Slot, lift->Addr) != nullptr;
}

void CRoot::SelectFirstPunct() {
  if (m_children.empty()) return;
  CPunct* chosen = nullptr;
  if (Shell().NoShowEventFromDisable())
    for (CNodeB* p : m_children)
      if (static_cast<CPunct*>(p)->SpeakGDP != 0) {
        chosen = static_cast<CPunct*>(p);
        break;
      }
  // Without a point whose SpeakGDP is set, the first point is taken even when the filter is on. An
  // empty tree returned earlier and left m_curPunct as it was.
  m_curPunct = chosen ? chosen : static_cast<CPunct*>(m_children.front());
}

void CRoot::SetCurObject(CPunct* point) {
  if (point == m_curPunct) return;
  CPunct* old = m_curPunct;
  // Changed before the view is told, so that a title built from the root already names the new
  // point.
  m_curPunct = point;
  using vexo::LiftViewKind;
  for (LiftViewKind kind : {LiftViewKind::State, LiftViewKind::Block, LiftViewKind::Group,
                            LiftViewKind::Street, LiftViewKind::Provider})
    if (CDrawLift* view = m_env.views->OpenView(kind)) {
      view->UpdateTitle();
      break;
    }
  // Going to or from no point posts nothing, since there are not two view kinds to compare.
  if (old && point && old->GetViewKind() != point->GetViewKind())
    m_env.gui->Post(vexo::kMsgChangeLiftView, static_cast<std::uintptr_t>(old->GetViewKind()),
                    static_cast<std::intptr_t>(point->GetViewKind()));
}

std::int32_t CRoot::CountLiftStates(std::int32_t* calls, std::int32_t* faults) const {
  return CountLiftStates(calls, faults, nullptr, nullptr);
}

std::int32_t CRoot::CountLiftStates(std::int32_t* calls, std::int32_t* faults, const CPunct* point,
                                    PointCounts* ofPoint) const {
  std::int32_t total = 0, nCalls = 0, nFaults = 0;
  // Cleared first, so a null point, or one that is not among the root's children, leaves found
  // false and all figures 0.
  if (ofPoint) *ofPoint = {};
  for (const CNodeB* p : m_children) {
    std::int32_t c = 0, f = 0, insured = 0;
    const std::int32_t lifts = static_cast<const CPunct*>(p)->CountLiftStates(&c, &f, &insured);
    if (ofPoint && p == point) *ofPoint = {true, lifts, c, f, insured};
    total += lifts;
    nCalls += c;
    nFaults += f;
  }
  if (calls) *calls = nCalls;
  if (faults) *faults = nFaults;
  return total;
}

// Kinds 2 to 7 map to consecutive string resources: kind 2 reads 34196 and kind 7 reads 34201. A
// kind above 7 has no text of its own and shows just a space and the name.
std::wstring CRoot::GetProfileText() const {
  if (TypProfil < 2) return {};
  if (TypProfil <= 7)
    return StrFromRes(kStrFirstProfileKind + static_cast<std::uint32_t>(TypProfil - 2)) + L" " +
           m_profileName;
  return L" " + m_profileName;
}

std::wstring CRoot::GetCaption(std::wstring_view title) const {
  // The separators stay even when a part is empty: connection "Net", server "S1", user "op", no
  // profile and title "State" give "Net S1/op/: State". The current lift is added only inside the
  // current point.
  std::wstring caption = m_connectionName + L" " + m_serverText + L"/" + m_userName + L"/" +
                         GetProfileText() + L": " + std::wstring(title);
  if (m_curPunct) {
    caption += L" - " + m_curPunct->Name;
    if (m_curPunct->m_curLift) caption += L": " + m_curPunct->m_curLift->GetDisplayName2();
  }
  return caption;
}

bool CRoot::BuildFromStruct(CRootS& server, const CLiftB* lift, std::wstring_view reason,
                            const std::vector<std::wstring>& faultTexts) const {
  // The leading :: is required: inside the class the plain name finds this member, which hides the
  // free function that does the work.
  return ::BuildFromStruct(*this, server, lift, reason, faultTexts, m_userName);
}
